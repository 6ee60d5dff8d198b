#include "filters/uSuppressionList.h"

#include "common/uLargeMemory.h"
#include "filters/uFoldedLineSet.h"

#include <QChar>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int AddressBits = 48;
constexpr uint64_t AddressMask = (uint64_t(1) << AddressBits) - 1;
constexpr int TagShift = AddressBits;
constexpr uint64_t TagMask = ((uint64_t(1) << 13) - 1) << TagShift;
// The slot's key is its record's bytes after the first: a bare domain's
// entry, whose record holds "@" and the domain for its domain slot.
constexpr uint64_t AfterAtFlag = uint64_t(1) << 61;

// Keys are kept in blocks of this size; a longer key gets a block of its own.
constexpr size_t BlockBytes = size_t(1) << 20;
// An entry as long as this is compared with the one before it before it is
// folded.
constexpr size_t LongEntryBytes = 256;
// Entries folded and hashed before the first of them is put in the table, so
// that the slots they land in are fetched from memory meanwhile.
constexpr size_t BatchKeys = 16;

inline uint64_t Rotate(uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

inline void SipRound(uint64_t &v0, uint64_t &v1, uint64_t &v2, uint64_t &v3)
{
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
}

// SipHash-1-3 (Aumasson and Bernstein's keyed hash with one compression and
// three finishing rounds) of the bytes, read as little-endian words.
uint64_t SipHash13(const uint64_t key[2], const char *p, size_t n)
{
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull;
    uint64_t v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull;
    uint64_t v3 = key[1] ^ 0x7465646279746573ull;
    const uint64_t last = uint64_t(n) << 56;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t m;
        std::memcpy(&m, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            m = __builtin_bswap64(m);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t b = last;
    for (size_t i = 0; i < n; ++i)
        b |= uint64_t(uchar(p[i])) << (8 * i);
    v3 ^= b;
    SipRound(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

inline const char *RecordOf(uint64_t slot)
{
    return reinterpret_cast<const char *>(uintptr_t(slot & AddressMask));
}

inline std::string_view KeyOf(uint64_t slot)
{
    const char *record = RecordOf(slot);
    uint32_t length;
    std::memcpy(&length, record, 4);
    const size_t skip = (slot & AfterAtFlag) ? 1 : 0;
    return {record + 4 + skip, length - skip};
}

// One code point read from the start of UTF-8 text, or from its end: its
// value and its length; a byte that starts no well-formed sequence (a cut or
// overlong one, a surrogate, a value past U+10FFFF) is U+FFFD of one byte, as
// a text made of the bytes would have it.
char32_t FirstCodePoint(std::string_view s, size_t &length)
{
    const uchar c = uchar(s[0]);
    length = 1;
    if (c < 0x80)
        return c;
    const int n = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || size_t(n) > s.size())
        return 0xFFFD;
    char32_t cp = c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((uchar(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (uchar(s[i]) & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    length = size_t(n);
    return cp;
}

char32_t LastCodePoint(std::string_view s, size_t &length)
{
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (uchar(s[start]) & 0xC0) == 0x80)
        --start;
    const char32_t cp = FirstCodePoint(s.substr(start), length);
    if (start + length != s.size()) {
        length = 1;
        return 0xFFFD;
    }
    return cp;
}

// The entry without the blanks around it (as QChar::isSpace tells them).
std::string_view TrimBlanks(std::string_view s)
{
    size_t length = 0;
    while (!s.empty() && QChar::isSpace(FirstCodePoint(s, length)))
        s.remove_prefix(length);
    while (!s.empty() && QChar::isSpace(LastCodePoint(s, length)))
        s.remove_suffix(length);
    return s;
}

// The folded form of a line of ASCII in `out`, or false when the line is not
// ASCII.
bool FoldAscii(std::string_view line, char *out)
{
    uchar any = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        any |= uchar(c);
        out[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    return any < 0x80;
}

}  // namespace

TSuppressionList::TSuppressionList()
{
    QRandomGenerator *random = QRandomGenerator::system();
    FSipKey[0] = random->generate64();
    FSipKey[1] = random->generate64();
}

TSuppressionList::TSuppressionList(const QStringList &entries) : TSuppressionList()
{
    for (const QString &entry : entries)
        Add(entry);
}

TSuppressionList::~TSuppressionList() = default;

uint64_t TSuppressionList::Hash(std::string_view key) const
{
    uint64_t h = SipHash13(FSipKey, key.data(), key.size());
#ifdef SORVANTA_TEST_HASH_BITS
    // A test build narrows the hash so that different keys share slots and
    // tags.
    h &= (uint64_t(1) << SORVANTA_TEST_HASH_BITS) - 1;
    h |= h << TagShift;
#endif
    return h;
}

const uint64_t *TSuppressionList::Find(std::string_view key, uint64_t hash) const
{
    if (!FSlots)
        return nullptr;
    const uint64_t tag = hash & TagMask;
    for (uint64_t i = hash & FMask;; i = (i + 1) & FMask) {
        const uint64_t slot = FSlots[i];
        if (slot == 0)
            return nullptr;
        if ((slot & TagMask) == tag && KeyOf(slot) == key)
            return &FSlots[i];
    }
}

const char *TSuppressionList::Store(std::string_view key)
{
    const size_t need = key.size() + 4;
    char *record;
    if (need > BlockBytes / 4) {
        FBlocks.emplace_back(new char[need]);
        record = FBlocks.back().get();
    } else {
        if (need > FFreeBytes) {
            FBlocks.emplace_back(new char[BlockBytes]);
            FFree = FBlocks.back().get();
            FFreeBytes = BlockBytes;
        }
        record = FFree;
        FFree += need;
        FFreeBytes -= need;
    }
    const uint32_t length = uint32_t(key.size());
    std::memcpy(record, &length, 4);
    std::memcpy(record + 4, key.data(), key.size());
    if ((uintptr_t(record) & ~AddressMask) != 0)
        throw std::bad_alloc();
    return record;
}

void TSuppressionList::TFree::operator()(uint64_t *table) const
{
    std::free(table);
}

void TSuppressionList::Reserve(qsizetype entries)
{
    uint64_t size = 64;
    while (size / 4 * 3 < uint64_t(entries))
        size *= 2;
    if (!FSlots || size > FMask + 1)
        Grow(size);
}

void TSuppressionList::Grow(uint64_t size)
{
    // Zeroed by the system, so that slots never written take no memory.
    std::unique_ptr<uint64_t[], TFree> table(static_cast<uint64_t *>(std::calloc(size, sizeof(uint64_t))));
    if (!table)
        throw std::bad_alloc();
    // Lookups land all over a large table: in huge pages each misses the
    // address cache less.
    LargeMemory::AskHugePages(table.get(), size * sizeof(uint64_t));
    const uint64_t mask = size - 1;
    if (FSlots)
        for (uint64_t i = 0; i <= FMask; ++i) {
            const uint64_t slot = FSlots[i];
            if (slot == 0)
                continue;
            uint64_t j = Hash(KeyOf(slot)) & mask;
            while (table[j] != 0)
                j = (j + 1) & mask;
            table[j] = slot;
        }
    FSlots = std::move(table);
    FMask = mask;
}

uint64_t TSuppressionList::Insert(std::string_view key, uint64_t hash, uint64_t flags, uint64_t atRecordOf)
{
    if (key.size() > UINT32_MAX)
        throw std::bad_alloc();
    if (const uint64_t *found = Find(key, hash)) {
        uint64_t &slot = FSlots[found - FSlots.get()];
        FEntryCount += (flags & EntryFlag) && !(slot & EntryFlag);
        FDomainCount += (flags & DomainFlag) && !(slot & DomainFlag);
        slot |= flags;
        return slot;
    }
    // At most three quarters full, so that a key that is not there is told
    // after a few probes.
    if (!FSlots)
        Grow(64);
    else if (uint64_t(FUsed + 1) > (FMask + 1) / 4 * 3)
        Grow((FMask + 1) * 2);
    uint64_t i = hash & FMask;
    while (FSlots[i] != 0)
        i = (i + 1) & FMask;
    const uint64_t record =
        atRecordOf != 0 ? (atRecordOf & AddressMask) | AfterAtFlag : uint64_t(uintptr_t(Store(key)));
    FSlots[i] = record | (hash & TagMask) | flags;
    ++FUsed;
    FEntryCount += (flags & EntryFlag) != 0;
    FDomainCount += (flags & DomainFlag) != 0;
    return FSlots[i];
}

void TSuppressionList::AddTrimmed(std::string_view entry)
{
    if (entry.empty())
        return;
    // Folded into the batch after an "@" (which makes the key of a bare
    // domain), its slots fetched while the others are made.
    const size_t at = FBatch.size();
    FBatch += '@';
    const size_t start = FBatch.size();
    FBatch.resize(start + entry.size());
    if (!FoldAscii(entry, FBatch.data() + start)) {
        FoldedKey(entry, FKey);
        FBatch.resize(start);
        FBatch += FKey;
    }
    const std::string_view key(FBatch.data() + start, FBatch.size() - start);
    TPending pending{start, key.size(), Hash(key), 0};
    if (key.find('@') == std::string_view::npos)
        pending.DomainHash = Hash(std::string_view(FBatch.data() + at, key.size() + 1));
    if (FSlots) {
        __builtin_prefetch(&FSlots[pending.Hash & FMask]);
        if (pending.DomainHash != 0)
            __builtin_prefetch(&FSlots[pending.DomainHash & FMask]);
    }
    FPending.push_back(pending);
    if (FPending.size() >= BatchKeys)
        AddBatch();
}

void TSuppressionList::AddBatch()
{
    for (const TPending &pending : FPending) {
        const std::string_view key(FBatch.data() + pending.Start, pending.Length);
        // A bare domain: "@example.com", or an entry without "@"; it is kept
        // as "@" and the domain, which is what a line's text from its last
        // "@" on is compared with.
        const size_t at = key.rfind('@');
        if (at == 0 && key.size() > 1) {
            Insert(key, pending.Hash, EntryFlag | DomainFlag);
        } else if (at == std::string_view::npos) {
            // One record, "@" and the domain, for both: the entry is its
            // bytes after the "@".
            const std::string_view domainKey(FBatch.data() + pending.Start - 1, pending.Length + 1);
            const uint64_t domain = Insert(domainKey, pending.DomainHash, DomainFlag);
            Insert(key, pending.Hash, EntryFlag, domain);
        } else {
            Insert(key, pending.Hash, EntryFlag);
        }
    }
    FPending.clear();
    FBatch.clear();
}

void TSuppressionList::AddUtf8(QByteArrayView entry)
{
    const std::string_view trimmed = TrimBlanks(std::string_view(entry.data(), size_t(entry.size())));
    if (trimmed.size() >= LongEntryBytes) {
        if (trimmed == FLastRaw)
            return;
        FLastRaw.assign(trimmed);
    }
    AddTrimmed(trimmed);
    if (!FInLines)
        AddBatch();
}

void TSuppressionList::Add(QStringView entry)
{
    // Lone surrogates, which UTF-8 cannot hold, become U+FFFD, as in every
    // line of the list.
    const QByteArray utf8 = entry.toUtf8();
    AddUtf8(utf8);
}

void TSuppressionList::AddLines(QByteArrayView text)
{
    if (FExpectedTextBytes > 0 && !text.isEmpty()) {
        // Keys per byte of this piece: a line each, two for a bare domain.
        qint64 keys = 0;
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = text.indexOf('\n', start);
            if (end < 0)
                end = text.size();
            keys += text.sliced(start, end - start).contains('@') ? 1 : 2;
            start = end + 1;
        }
        const double perByte = double(keys) / double(text.size());
        Reserve(qsizetype(std::min(perByte * double(FExpectedTextBytes) * 1.05, double(INT32_MAX))));
        FExpectedTextBytes = 0;
    }
    FInLines = true;
    struct TEnd
    {
        TSuppressionList *List;
        ~TEnd() { List->FInLines = false; }
    } end{this};
    std::string_view rest(text.data(), size_t(text.size()));
    for (size_t lf; (lf = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(lf + 1)) {
        if (FOpenLine.empty()) {
            AddUtf8(QByteArrayView(rest.data(), qsizetype(lf)));
        } else {
            FOpenLine.append(rest.data(), lf);
            AddUtf8(QByteArrayView(FOpenLine.data(), qsizetype(FOpenLine.size())));
            FOpenLine.clear();
        }
    }
    FOpenLine.append(rest);
    AddBatch();
}

void TSuppressionList::FinishLines()
{
    if (!FOpenLine.empty())
        AddUtf8(QByteArrayView(FOpenLine.data(), qsizetype(FOpenLine.size())));
    FOpenLine = std::string();
    FLastRaw = std::string();
    FKey = std::string();
    FBatch = std::string();
}

bool TSuppressionList::ListedKey(std::string_view key) const
{
    const uint64_t *entry = Find(key, Hash(key));
    if (entry && (*entry & EntryFlag))
        return true;
    if (FDomainCount == 0)
        return false;
    const size_t at = key.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view domain = key.substr(at);
    const uint64_t *found = Find(domain, Hash(domain));
    return found && (*found & DomainFlag);
}

bool TSuppressionList::Listed(std::string_view utf8Line) const
{
    if (FUsed == 0)
        return false;
    char small[256];
    if (utf8Line.size() <= sizeof small && FoldAscii(utf8Line, small))
        return ListedKey(std::string_view(small, utf8Line.size()));
    std::string key;
    FoldedKey(utf8Line, key);
    return ListedKey(key);
}

bool TSuppressionList::Listed(QStringView line) const
{
    const QByteArray utf8 = line.toUtf8();
    return Listed(std::string_view(utf8.constData(), size_t(utf8.size())));
}
