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
// Built once, then only read: any number of threads may ask at once.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <string_view>
#include <vector>

class TSuppressionList
{
public:
    explicit TSuppressionList(const QStringList &entries);

    // No entry left after trimming: nothing can be listed.
    bool IsEmpty() const { return FEntries.Count() == 0; }
    qsizetype EntryCount() const { return FEntries.Count(); }
    qsizetype DomainCount() const { return FDomains.Count(); }

    bool Listed(QStringView line) const;
    // The same for a line given as UTF-8; an ASCII line is folded and hashed
    // byte by byte, without a string made of it.
    bool Listed(std::string_view utf8Line) const;

private:
    // Folded texts found by their folded hash (open addressing).
    class TFoldedSet
    {
    public:
        void Add(QStringView text);
        void Build();
        qsizetype Count() const { return qsizetype(FTexts.size()); }
        bool Contains(QStringView text) const;
        bool ContainsAscii(std::string_view text) const;

    private:
        struct TSlot
        {
            uint64_t Hash = 0;
            uint32_t Index = 0;  // into FTexts, plus one; 0: empty
        };
        template <class TEqual>
        bool Find(uint64_t hash, TEqual &&equal) const;

        std::vector<QString> FTexts;  // folded
        std::vector<uint64_t> FHashes;
        std::vector<TSlot> FSlots;
        uint64_t FMask = 0;
    };

    TFoldedSet FEntries;
    TFoldedSet FDomains;
};
