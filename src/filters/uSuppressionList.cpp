#include "filters/uSuppressionList.h"

#include "common/uDataType.h"

namespace {

bool IsBlank(QChar c)
{
    return c.isSpace();
}

}  // namespace

// ---------------------------------------------------------------------------
// The folded set

void TSuppressionList::TFoldedSet::Add(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(FoldChar(text[i].unicode()));
    FHashes.push_back(FoldedHash(folded));
    FTexts.push_back(std::move(folded));
}

void TSuppressionList::TFoldedSet::Build()
{
    uint64_t size = 16;
    while (size < 2 * FTexts.size())
        size *= 2;
    FSlots.assign(size, TSlot{});
    FMask = size - 1;
    for (size_t i = 0; i < FTexts.size(); ++i) {
        const uint64_t hash = FHashes[i];
        const QString &text = FTexts[i];
        // A text already in the set is not added twice.
        if (Find(hash, [&](const QString &other) { return other == text; }))
            continue;
        uint64_t slot = hash & FMask;
        while (FSlots[slot].Index != 0)
            slot = (slot + 1) & FMask;
        FSlots[slot] = {hash, uint32_t(i + 1)};
    }
    FHashes.clear();
    FHashes.shrink_to_fit();
}

template <class TEqual>
bool TSuppressionList::TFoldedSet::Find(uint64_t hash, TEqual &&equal) const
{
    if (FSlots.empty())
        return false;
    for (uint64_t slot = hash & FMask;; slot = (slot + 1) & FMask) {
        const TSlot &s = FSlots[slot];
        if (s.Index == 0)
            return false;
        if (s.Hash == hash && equal(FTexts[s.Index - 1]))
            return true;
    }
}

bool TSuppressionList::TFoldedSet::Contains(QStringView text) const
{
    return Find(FoldedHash(text), [&](const QString &folded) {
        if (folded.size() != text.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (folded[i].unicode() != FoldChar(text[i].unicode()))
                return false;
        return true;
    });
}

bool TSuppressionList::TFoldedSet::ContainsAscii(std::string_view text) const
{
    return Find(FoldedHashAscii(text), [&](const QString &folded) {
        if (folded.size() != qsizetype(text.size()))
            return false;
        const char16_t *f = reinterpret_cast<const char16_t *>(folded.constData());
        for (size_t i = 0; i < text.size(); ++i)
            if (f[i] != FoldAscii(uchar(text[i])))
                return false;
        return true;
    });
}

// ---------------------------------------------------------------------------
// The list

TSuppressionList::TSuppressionList(const QStringList &entries)
{
    for (const QString &entry : entries) {
        qsizetype start = 0, end = entry.size();
        while (start < end && IsBlank(entry[start]))
            ++start;
        while (end > start && IsBlank(entry[end - 1]))
            --end;
        if (start == end)
            continue;
        const QStringView text = QStringView(entry).mid(start, end - start);
        FEntries.Add(text);
        // A bare domain: "@example.com", or an entry without "@".
        const qsizetype at = text.lastIndexOf(u'@');
        if (at < 0)
            FDomains.Add(text);
        else if (at == 0 && text.size() > 1)
            FDomains.Add(text.mid(1));
    }
    FEntries.Build();
    FDomains.Build();
}

bool TSuppressionList::Listed(QStringView line) const
{
    if (FEntries.Contains(line))
        return true;
    const qsizetype at = line.lastIndexOf(u'@');
    return at >= 0 && FDomains.Count() > 0 && FDomains.Contains(line.mid(at + 1));
}

bool TSuppressionList::Listed(std::string_view utf8Line) const
{
    for (const char c : utf8Line)
        if (uchar(c) >= 0x80)
            return Listed(QStringView(QString::fromUtf8(utf8Line.data(), qsizetype(utf8Line.size()))));
    if (FEntries.ContainsAscii(utf8Line))
        return true;
    if (FDomains.Count() == 0)
        return false;
    const size_t at = utf8Line.rfind('@');
    return at != std::string_view::npos && FDomains.ContainsAscii(utf8Line.substr(at + 1));
}
