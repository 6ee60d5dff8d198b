#pragma once
// A compound file (the container of an .xls, and of an encrypted .xlsx),
// held whole in memory: its sector tables, its directory and the streams
// named there. Every chain it follows is bounded by the sectors the file
// has, so a chain that loops or points past the end is refused, never
// followed for ever. Throws EWorkbookFailure (uWorkbookReader.h) with what
// is damaged.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TCompoundFile
{
public:
    // `bytes` must outlive the object.
    explicit TCompoundFile(std::string_view bytes);

    // Whether the directory holds a stream of that name (compared as
    // compound files compare names: upper case, letter by letter).
    bool Has(std::u16string_view name) const { return Find({name}) != nullptr; }

    // The stream of the first name found, trying each name in turn, first as
    // written, then in any letter case, before the next name. `found` says
    // whether there was one.
    std::string Stream(std::initializer_list<std::u16string_view> names, bool &found) const;

private:
    struct TEntry
    {
        std::u16string Name;
        uint8_t Type;  // 1 storage, 2 stream, 5 root
        uint32_t Start;
        uint64_t Size;
    };
    const TEntry *Find(std::initializer_list<std::u16string_view> names, bool exact = false) const;
    // A whole sector of the file; the second form also takes the file's last
    // one where the file ends inside it, saying how many of its bytes there are.
    const uint8_t *Sector(uint32_t id) const;
    const uint8_t *Sector(uint32_t id, size_t &available) const;
    std::string ReadChain(uint32_t start, const std::vector<uint32_t> &table, unsigned shift, const std::string *mini,
                          uint64_t size) const;

    const uint8_t *FData;
    size_t FSize;
    unsigned FShift = 9, FMiniShift = 6;
    size_t FSectorSize = 512, FSectorCount = 0;
    uint32_t FMiniCutoff = 4096;
    std::vector<uint32_t> FFat, FMiniFat;
    std::vector<TEntry> FEntries;
    std::string FMiniStream;
    bool FMiniFatClaimed = false;  // the header counts mini sector table sectors at no sector
};
