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

constexpr quint64 HashStart = 1469598103934665603ull;
constexpr quint64 HashFactor = 1099511628211ull;

}  // namespace

quint64 FoldedHash(QStringView text)
{
    quint64 h = HashStart;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.data());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        h = (h ^ FoldChar(p[i])) * HashFactor;
    return h;
}

quint64 FoldedHashAscii(std::string_view text)
{
    quint64 h = HashStart;
    for (const char c : text)
        h = (h ^ FoldAscii(uchar(c))) * HashFactor;
    return h;
}

namespace {

// The hash the list's index sorts by.
quint64 IndexHash(const QString &text)
{
    quint64 h = FoldedHash(text);
    h ^= h >> 29;
#ifdef SORVANTA_TEST_HASH_BITS
    // A test build narrows the hash so that different texts share one.
    h &= (quint64(1) << SORVANTA_TEST_HASH_BITS) - 1;
#endif
    return h;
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

}  // namespace

void THashedStringList::Add(const QString &text)
{
    FItems.append(text);
    FIndexBuilt = false;
}

void THashedStringList::BuildIndex() const
{
    // Sorting (hash, index) pairs keeps the work cache-friendly for a million
    // lines: lines with one hash end up next to each other, in ascending index
    // order, and the last of them is the candidate for all of them.
    const int n = int(FItems.size());
    FSorted.resize(n);
    for (int i = 0; i < n; ++i)
        FSorted[i] = {IndexHash(FItems[i]), i};
    std::sort(FSorted.begin(), FSorted.end());

    FLastEqual.assign(n, -1);
    for (int end = n; end > 0;) {
        int begin = end - 1;
        while (begin > 0 && FSorted[begin - 1].first == FSorted[end - 1].first)
            --begin;
        for (int k = begin; k < end; ++k)
            FLastEqual[FSorted[k].second] = FSorted[end - 1].second;
        end = begin;
    }

    // Confirm every candidate by comparing the folded texts, in line order so
    // that one side of each comparison is read in sequence. A hash shared by
    // different texts is sorted out exactly.
    std::vector<quint64> sharedHashes;
    for (int i = 0; i < n; ++i) {
        const int candidate = FLastEqual[i];
        if (candidate != i && !FoldedEqual(FItems[i], FItems[candidate]))
            sharedHashes.push_back(IndexHash(FItems[i]));
    }
    std::sort(sharedHashes.begin(), sharedHashes.end());
    sharedHashes.erase(std::unique(sharedHashes.begin(), sharedHashes.end()), sharedHashes.end());
    std::vector<int> distinct;  // greatest index of each different text within one hash
    for (quint64 hash : sharedHashes) {
        const auto first = std::lower_bound(FSorted.begin(), FSorted.end(), std::pair<quint64, int>{hash, INT_MIN});
        auto it = std::upper_bound(first, FSorted.end(), std::pair<quint64, int>{hash, INT_MAX});
        distinct.clear();
        while (it != first) {
            const int index = (--it)->second;
            int last = -1;
            for (int d : distinct)
                if (FoldedEqual(FItems[d], FItems[index])) {
                    last = d;
                    break;
                }
            if (last < 0) {
                distinct.push_back(index);
                last = index;
            }
            FLastEqual[index] = last;
        }
    }
    FIndexBuilt = true;
}

int THashedStringList::LastIndexOfFolded(const QString &text) const
{
    if (!FIndexBuilt)
        BuildIndex();
    const quint64 hash = IndexHash(text);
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
