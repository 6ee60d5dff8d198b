#include "filters/uFoldedLineSet.h"

#include "common/uDataType.h"
#include "common/uLargeMemory.h"
#include "filters/uListText.h"

#include <QString>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A slot holds a line's offset + 1 in its low bits (texts of up to 64 GiB)
// and the high bits of its hash above them, so that most slots that are not
// the line are passed over without looking at the text.
constexpr int OffsetBits = 36;
constexpr quint64 OffsetMask = (quint64(1) << OffsetBits) - 1;

}  // namespace

void FoldedKey(std::string_view line, std::string &key)
{
    key.resize(line.size());
    char *out = key.data();
    bool ascii = true;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        ascii &= quint8(c) < 0x80;
        out[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    if (ascii)
        return;
    // Beyond ASCII a letter may fold to an ASCII one (U+0131 to "I"), so
    // the whole line takes the UTF-16 rule.
    const QByteArray folded = FoldText(QString::fromUtf8(line.data(), qsizetype(line.size()))).toUtf8();
    key.assign(folded.constData(), size_t(folded.size()));
}

TFoldedLineSet::TFoldedLineSet(const TListText &list) : FList(list)
{
    // At most three quarters full when every line differs.
    const quint64 wanted = std::max<quint64>(16, quint64(list.Count()) + quint64(list.Count()) / 3 + 1);
    const size_t count = std::bit_ceil(wanted);
    // A large table comes zeroed from the system and untouched, so it is
    // written once, by the lookups; it is asked for in huge pages, since the
    // lookups land all over it and each small page would cost a miss of the
    // address cache.
    FSlots.reset(static_cast<quint64 *>(std::calloc(count, sizeof(quint64))));
    if (!FSlots)
        throw std::bad_alloc();
    LargeMemory::AskHugePages(FSlots.get(), count * sizeof(quint64));
    FMask = count - 1;
}

void TFoldedLineSet::TFree::operator()(quint64 *table) const
{
    std::free(table);
}

void TFoldedLineSet::Prefetch(std::string_view line)
{
    char key[64];
    if (line.size() > sizeof key)
        return;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quint8(c) >= 0x80)
            return;
        key[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    __builtin_prefetch(&FSlots[Hash(std::string_view(key, line.size())) & FMask]);
}

quint64 TFoldedLineSet::Hash(std::string_view key)
{
    // Eight bytes at a time, each word mixed in by a multiplication, and
    // the length; then the finishing mix of MurmurHash3, which spreads every
    // input bit over the low bits that pick the slot and the high bits of
    // the tag.
    quint64 h = 0x243F6A8885A308D3ull ^ key.size();
    const char *p = key.data();
    size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
#ifdef SORVANTA_TEST_HASH_BITS
    // A test build narrows the hash so that different lines share one.
    h &= (quint64(1) << SORVANTA_TEST_HASH_BITS) - 1;
#endif
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

bool TFoldedLineSet::Insert(std::string_view line, qsizetype offset)
{
    FoldedKey(line, FKey);
    const quint64 hash = Hash(FKey);
    const quint64 tag = hash >> OffsetBits;
    const std::string_view text = FList.Text();
    for (quint64 slot = hash & FMask;; slot = (slot + 1) & FMask) {
        const quint64 entry = FSlots[slot];
        if (entry == 0) {
            FSlots[slot] = tag << OffsetBits | quint64(offset + 1);
            return true;
        }
        if (entry >> OffsetBits != tag)
            continue;
        const qsizetype other = qsizetype(entry & OffsetMask) - 1;
        const std::string_view otherLine = text.substr(size_t(other), size_t(FList.LineEnd(other) - other));
        FoldedKey(otherLine, FOtherKey);
        if (FOtherKey == FKey)
            return false;
    }
}
