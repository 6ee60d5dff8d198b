#include "common/uDataType.h"

#include <QChar>

#include <algorithm>
#include <climits>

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
    // Sorting by hash keeps the work cache-friendly for a million lines; equal
    // lines end up next to each other, in ascending index order.
    const int n = int(FItems.size());
    FSorted.resize(n);
    for (int i = 0; i < n; ++i)
        FSorted[i] = {FoldedHash(FItems[i]), i};
    std::sort(FSorted.begin(), FSorted.end());

    FLastEqual.assign(n, -1);
    std::vector<int> distinct;  // greatest index of each different text within one hash
    for (int end = n; end > 0;) {
        int begin = end - 1;
        while (begin > 0 && FSorted[begin - 1].first == FSorted[end - 1].first)
            --begin;
        distinct.clear();
        for (int k = end - 1; k >= begin; --k) {
            const int index = FSorted[k].second;
            int last = -1;
            for (int candidate : distinct)
                if (FoldedEqual(FItems[candidate], FItems[index])) {
                    last = candidate;
                    break;
                }
            if (last < 0) {
                distinct.push_back(index);
                last = index;
            }
            FLastEqual[index] = last;
        }
        end = begin;
    }
    FIndexBuilt = true;
}

int THashedStringList::LastIndexOfFolded(const QString &text) const
{
    if (!FIndexBuilt)
        BuildIndex();
    const quint64 hash = FoldedHash(text);
    auto it = std::upper_bound(FSorted.begin(), FSorted.end(), std::pair<quint64, int>{hash, INT_MAX});
    while (it != FSorted.begin() && (it - 1)->first == hash) {
        --it;
        if (FoldedEqual(FItems[it->second], text))
            return FLastEqual[it->second];
    }
    return -1;
}

int THashedStringList::LastIndexOfFoldedLine(int index) const
{
    if (!FIndexBuilt)
        BuildIndex();
    return FLastEqual[index];
}
