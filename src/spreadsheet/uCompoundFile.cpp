#include "spreadsheet/uCompoundFile.h"

#include "spreadsheet/uBinaryRead.h"
#include "spreadsheet/uWorkbookReader.h"

#include "common/uDataConst.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {

using BinaryRead::Damaged;
using BinaryRead::U16;
using BinaryRead::U32;

constexpr uint32_t LastRegularSector = 0xFFFFFFF9;  // above: free, end of chain, table sectors

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (QChar::toUpper(char32_t(a[i])) != QChar::toUpper(char32_t(b[i])))
            return false;
    return true;
}

}  // namespace

TCompoundFile::TCompoundFile(std::string_view bytes)
    : FData(reinterpret_cast<const uint8_t *>(bytes.data())), FSize(bytes.size())
{
    if (FSize < 512 || std::memcmp(FData, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        Damaged(DataConst::XlsNoCompoundHeader);
    FShift = U16(FData + 0x1E);
    FMiniShift = U16(FData + 0x20);
    if ((FShift != 9 && FShift != 12) || FMiniShift != 6)
        Damaged(DataConst::XlsUnknownSectorSize);
    FSectorSize = size_t(1) << FShift;
    FSectorCount = (FSize + FSectorSize - 1) / FSectorSize;  // an upper bound that limits every chain
    FMiniCutoff = U32(FData + 0x38);

    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const uint32_t s = U32(FData + 0x4C + 4 * i);
        if (s <= LastRegularSector)
            fatSectors.push_back(s);
    }
    uint32_t difat = U32(FData + 0x44);
    size_t guard = 0;
    while (difat <= LastRegularSector) {
        if (++guard > FSectorCount)
            Damaged(DataConst::XlsSectorTableLoops);
        const uint8_t *p = Sector(difat);
        const size_t per = FSectorSize / 4 - 1;
        for (size_t i = 0; i < per; ++i) {
            const uint32_t s = U32(p + 4 * i);
            if (s <= LastRegularSector)
                fatSectors.push_back(s);
        }
        difat = U32(p + 4 * per);
        if (fatSectors.size() > FSectorCount)
            Damaged(DataConst::XlsSectorTableTooLong);
    }
    if (fatSectors.size() > FSectorCount)
        Damaged(DataConst::XlsSectorTableTooLong);
    FFat.reserve(fatSectors.size() * FSectorSize / 4);
    for (uint32_t s : fatSectors) {
        const uint8_t *p = Sector(s);
        for (size_t i = 0; i < FSectorSize / 4; ++i)
            FFat.push_back(U32(p + 4 * i));
    }

    const std::string directory = ReadChain(U32(FData + 0x30), FFat, FShift, nullptr, UINT64_MAX);
    if (directory.size() < 128)
        Damaged(DataConst::XlsNoDirectory);
    const auto *d = reinterpret_cast<const uint8_t *>(directory.data());
    for (size_t off = 0; off + 128 <= directory.size(); off += 128) {
        const uint8_t *e = d + off;
        TEntry entry;
        entry.Type = e[0x42];
        if (entry.Type != 1 && entry.Type != 2 && entry.Type != 5)
            continue;  // unused
        const int len = std::min<int>(U16(e + 0x40), 64) / 2;
        for (int i = 0; i < len; ++i) {
            const char16_t c = U16(e + 2 * i);
            if (c == 0)
                break;
            entry.Name.push_back(c);
        }
        entry.Start = U32(e + 0x74);
        entry.Size = U32(e + 0x78);  // the high half is not used by files of 512-byte sectors
        FEntries.push_back(std::move(entry));
    }
    // The first entry is the root, whose chain is the mini stream of all small
    // streams. Its stated size may run past the sectors it has; what lies past
    // them is reported when a stream lies there.
    if (!FEntries.empty() && FEntries.front().Type == 5) {
        FMiniStream = ReadChain(FEntries.front().Start, FFat, FShift, nullptr, UINT64_MAX);
        if (FMiniStream.size() > FEntries.front().Size)
            FMiniStream.resize(size_t(FEntries.front().Size));
    }

    // The mini sector table is the chain that starts where the header says. A
    // header may count sectors of it where that chain is empty: the empty chain
    // decides, and only a small stream, which needs the table, finds it missing.
    const uint32_t miniFatStart = U32(FData + 0x3C);
    FMiniFatClaimed = U32(FData + 0x40) > 0 && miniFatStart > LastRegularSector;
    const std::string miniFat = ReadChain(miniFatStart, FFat, FShift, nullptr, UINT64_MAX);
    FMiniFat.reserve(miniFat.size() / 4);
    for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
        FMiniFat.push_back(U32(reinterpret_cast<const uint8_t *>(miniFat.data()) + i));
}

const TCompoundFile::TEntry *TCompoundFile::Find(std::initializer_list<std::u16string_view> names, bool exact) const
{
    for (std::u16string_view name : names)
        for (const TEntry &e : FEntries)
            if (e.Type == 2 && (e.Name == name || (!exact && SameName(e.Name, name))))
                return &e;
    return nullptr;
}

std::string TCompoundFile::Stream(std::initializer_list<std::u16string_view> names, bool &found) const
{
    // Each name in turn, as written and then in any letter case, before the
    // next: of two streams whose names differ in case only, the one named as
    // written is read, and the first name wins over the second in any case.
    const TEntry *e = nullptr;
    for (std::u16string_view name : names) {
        e = Find({name}, true);
        if (!e)
            e = Find({name});
        if (e)
            break;
    }
    found = e != nullptr;
    if (!e)
        return {};
    if (e->Size < FMiniCutoff) {
        if (e->Size > 0 && FMiniFatClaimed)
            Damaged(DataConst::XlsSectorTablesBroken);
        return ReadChain(e->Start, FMiniFat, FMiniShift, &FMiniStream, e->Size);
    }
    return ReadChain(e->Start, FFat, FShift, nullptr, e->Size);
}

const uint8_t *TCompoundFile::Sector(uint32_t id) const
{
    size_t available = 0;
    const uint8_t *p = Sector(id, available);
    if (available < FSectorSize)
        Damaged(DataConst::XlsCompoundTruncated);
    return p;
}

const uint8_t *TCompoundFile::Sector(uint32_t id, size_t &available) const
{
    const size_t off = (size_t(id) + 1) << FShift;
    if (off >= FSize)
        Damaged(DataConst::XlsCompoundTruncated);
    available = std::min(FSectorSize, FSize - off);
    return FData + off;
}

std::string TCompoundFile::ReadChain(uint32_t start, const std::vector<uint32_t> &table, unsigned shift,
                                     const std::string *mini, uint64_t size) const
{
    std::string out;
    const size_t unit = size_t(1) << shift;
    // A chain visits each sector at most once, so it is never longer than the sectors
    // there are: a chain that loops cannot grow a stream past the file's size.
    const size_t units = std::min(table.size(), mini ? (mini->size() + unit - 1) >> shift : FSectorCount);
    if (size != UINT64_MAX)
        out.reserve(size_t(std::min<uint64_t>(size, uint64_t(units) * unit)));
    size_t steps = 0;
    // Where the data ends inside a sector (the file's last one, when the file
    // ends where its last stream does; the mini stream's last, when the root
    // entry's size ends where its last small stream does), the sector is taken
    // as far as it goes: the stream's size then says whether a byte it needs is missing.
    bool cut = false;
    for (uint32_t id = start; id <= LastRegularSector && out.size() < size;) {
        if (cut)  // the chain goes on past where the data ends
            Damaged(mini ? DataConst::XlsOutsideMiniStream : DataConst::XlsCompoundTruncated);
        if (id >= table.size() || ++steps > units)
            Damaged(DataConst::XlsChainBroken);
        size_t available = unit;
        if (mini) {
            const size_t off = size_t(id) << shift;
            if (off >= mini->size())
                Damaged(DataConst::XlsOutsideMiniStream);
            available = std::min(unit, mini->size() - off);
            out.append(*mini, off, available);
        } else {
            const uint8_t *p = Sector(id, available);
            out.append(reinterpret_cast<const char *>(p), available);
        }
        cut = available < unit;
        id = table[id];
    }
    if (size != UINT64_MAX) {
        if (out.size() < size)
            Damaged(!cut   ? DataConst::XlsStreamShort
                    : mini ? DataConst::XlsOutsideMiniStream
                           : DataConst::XlsCompoundTruncated);
        out.resize(size_t(size));
    }
    return out;
}
