#pragma once
// The list of Delete Emails Listed In File: the addresses and the bare
// domains of a suppression file (people who unsubscribed, addresses that
// bounced), asked about one line of the address list at a time.
//
// Entries are trimmed of blanks; empty entries are ignored. A line is listed
// when it equals an entry ignoring case by the duplicate filter's rule
// (FoldText: every UTF-16 code unit upper-cased on its own), or when its
// domain, the text after its last "@", equals a bare domain entry in the same
// way: "@example.com", or "example.com" (an entry without "@"). A domain is
// compared whole: "@example.com" lists neither "mail.example.com" nor
// "example.com.au".
//
// Each distinct entry is kept once, folded, as UTF-8 in blocks of its own
// (its bytes and four more), found through one open-addressing table of
// 8-byte slots that is at most three quarters full (11 to 21 bytes an entry).
// The slots are chosen by SipHash-1-3 under a key drawn at random for each
// list, so no file can be made whose entries crowd into one part of the
// table: each entry and each lookup takes a few probes, whatever the entries.
//
// Built by one thread, then only read: any number of threads may ask at once.

#include <QByteArrayView>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSuppressionList
{
public:
    TSuppressionList();
    // The list of these entries.
    explicit TSuppressionList(const QStringList &entries);
    ~TSuppressionList();
    TSuppressionList(const TSuppressionList &) = delete;
    TSuppressionList &operator=(const TSuppressionList &) = delete;

    // Room for about so many distinct entries, set aside before they are
    // added, so that the table is not built again as it grows. Its pages are
    // taken only as entries land in them.
    void Reserve(qsizetype entries);
    // The same for a text of about so many bytes given to AddLines: its
    // first piece tells how many entries (and keys of bare domains) a byte
    // brings, and room for the whole text is set aside from it.
    void ExpectText(qint64 bytes) { FExpectedTextBytes = bytes; }
    // Adds one entry: as text, or as UTF-8 (a sequence that is not UTF-8
    // reads as U+FFFD, as a text made of it would). An entry equal to one the
    // list holds costs no memory; a long one equal to the entry added just
    // before it is not even folded again (a column whose cells all show one
    // long text).
    void Add(QStringView entry);
    void AddUtf8(QByteArrayView entry);
    // Adds the lines of a UTF-8 text given piece by piece, every line ending
    // in LF; a piece may end inside a line, which the next piece goes on
    // with. FinishLines adds a last line that no LF ended.
    void AddLines(QByteArrayView text);
    void FinishLines();

    // No entry left after trimming: nothing can be listed.
    bool IsEmpty() const { return FEntryCount == 0; }
    // Distinct entries, and distinct bare domains among them.
    qsizetype EntryCount() const { return FEntryCount; }
    qsizetype DomainCount() const { return FDomainCount; }

    bool Listed(QStringView line) const;
    // The same for a line given as UTF-8; an ASCII line is folded on the
    // stack, without a string made of it.
    bool Listed(std::string_view utf8Line) const;

private:
    // A slot: 0 when free, else the address of the key's record (its length
    // in four bytes, then its bytes) in the low 48 bits, 13 bits of its hash
    // above them, whether the key leaves out the record's first byte, and
    // what the key stands for in the top two.
    static constexpr uint64_t EntryFlag = uint64_t(1) << 62;
    static constexpr uint64_t DomainFlag = uint64_t(1) << 63;

    uint64_t Hash(std::string_view key) const;
    // The slot that holds `key`, or nullptr.
    const uint64_t *Find(std::string_view key, uint64_t hash) const;
    // Puts `key` in the table with these flags, or adds them to its slot;
    // gives the slot. A new key is stored, or, with `atRecordOf`, is the
    // bytes after the first of that slot's key ("@" and the same key).
    uint64_t Insert(std::string_view key, uint64_t hash, uint64_t flags, uint64_t atRecordOf = 0);
    void Grow(uint64_t size);
    const char *Store(std::string_view key);
    void AddTrimmed(std::string_view utf8);
    void AddBatch();
    bool ListedKey(std::string_view key) const;

    uint64_t FSipKey[2] = {};
    struct TFree
    {
        void operator()(uint64_t *table) const;
    };
    std::unique_ptr<uint64_t[], TFree> FSlots;
    uint64_t FMask = 0;
    qsizetype FUsed = 0;  // slots in use: distinct keys
    qsizetype FEntryCount = 0;
    qsizetype FDomainCount = 0;
    // Where the keys are kept; none is ever moved.
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char *FFree = nullptr;
    size_t FFreeBytes = 0;
    // While the list is built: the last long entry as given, the key being
    // made, and a line cut by the end of a piece.
    std::string FLastRaw, FKey, FOpenLine;
    // Entries folded into FBatch, each after an "@", not in the table yet;
    // for a bare domain also the hash of "@" and the domain (else 0).
    struct TPending
    {
        size_t Start, Length;
        uint64_t Hash, DomainHash;
    };
    std::vector<TPending> FPending;
    std::string FBatch;
    bool FInLines = false;
    qint64 FExpectedTextBytes = 0;
};
