#include "common/uDataType.h"

#include <QChar>

char16_t FoldChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toUpper(char32_t(c)));
}

QString FoldText(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *dst = reinterpret_cast<char16_t *>(folded.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = FoldChar(src[i]);
    return folded;
}

namespace {

quint64 FoldedHash(const QString &text)
{
    // FNV-1a over the folded code units, so no folded copy is made.
    quint64 h = 1469598103934665603ull;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        h ^= FoldChar(p[i]);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

bool FoldedEqual(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        if (pa[i] != pb[i] && FoldChar(pa[i]) != FoldChar(pb[i]))
            return false;
    return true;
}

} // namespace

void THashedStringList::Add(const QString &text)
{
    FItems.append(text);
    FIndexBuilt = false;
}

void THashedStringList::BuildIndex() const
{
    size_t size = 16;
    while (size < size_t(FItems.size()) * 2)
        size <<= 1;
    FSlots.assign(size, 0);
    const size_t mask = size - 1;
    // Ascending order: a later equal line replaces the entry of an earlier one.
    for (int i = 0; i < FItems.size(); ++i) {
        size_t slot = FoldedHash(FItems[i]) & mask;
        while (FSlots[slot] != 0 && !FoldedEqual(FItems[FSlots[slot] - 1], FItems[i]))
            slot = (slot + 1) & mask;
        FSlots[slot] = i + 1;
    }
    FIndexBuilt = true;
}

int THashedStringList::LastIndexOfFolded(const QString &text) const
{
    if (!FIndexBuilt)
        BuildIndex();
    const size_t mask = FSlots.size() - 1;
    size_t slot = FoldedHash(text) & mask;
    while (FSlots[slot] != 0) {
        const int index = FSlots[slot] - 1;
        if (FoldedEqual(FItems[index], text))
            return index;
        slot = (slot + 1) & mask;
    }
    return -1;
}
