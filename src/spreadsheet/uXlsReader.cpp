// .xls reading, in two halves. The child process reads the whole workbook:
// FreeXL reads the cells, but it gives formula cells as empty and booleans as
// the numbers 0 and 1, so the workbook stream is also walked here, through a
// small compound-file reader of its own, for the records that FreeXL leaves
// out: FORMULA (with its saved value, and the STRING record that follows a
// text result) and BOOLERR. Their texts overlay FreeXL's cells. The same walk
// first refuses what would make FreeXL (or this reader) spend without bound:
// sheet sizes no .xls holds, claimed sizes that add up past a cap, a shared
// strings count the file cannot hold. The child's answer carries the sheets'
// names and cells; the program (TXlsReader) checks it and serves the sheets.

#include "uXlsReader.h"

#include "uWorkbookReader.h"
#include "uXlsAnswer.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QFile>

#include <freexl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// Under AddressSanitizer every allocation costs more address space and time.
#if defined(__SANITIZE_ADDRESS__)
#define SORVANTA_XLS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVANTA_XLS_ASAN 1
#endif
#endif

namespace {

[[noreturn]] void Damaged(const QString &what) { FailWorkbook(DataConst::WorkbookDamaged.arg(what)); }

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// ---- compound file: just enough to take out one stream ----

class TCompoundFile
{
public:
    explicit TCompoundFile(const std::string &bytes)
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
            if (s < 0xFFFFFFFA)
                fatSectors.push_back(s);
        }
        uint32_t difat = U32(FData + 0x44);
        size_t guard = 0;
        while (difat < 0xFFFFFFFA) {
            if (++guard > FSectorCount)
                Damaged(DataConst::XlsSectorTableLoops);
            const uint8_t *p = Sector(difat);
            const size_t per = FSectorSize / 4 - 1;
            for (size_t i = 0; i < per; ++i) {
                const uint32_t s = U32(p + 4 * i);
                if (s < 0xFFFFFFFA)
                    fatSectors.push_back(s);
            }
            difat = U32(p + 4 * per);
        }
        if (fatSectors.size() > FSectorCount)
            Damaged(DataConst::XlsSectorTableTooLong);
        FFat.reserve(fatSectors.size() * FSectorSize / 4);
        for (uint32_t s : fatSectors) {
            const uint8_t *p = Sector(s);
            for (size_t i = 0; i < FSectorSize / 4; ++i)
                FFat.push_back(U32(p + 4 * i));
        }
        FDirectory = ReadChain(U32(FData + 0x30), FFat, FShift, nullptr, SIZE_MAX);
        if (FDirectory.size() < 128)
            Damaged(DataConst::XlsNoDirectory);
        // root entry: the mini stream
        const uint8_t *root = reinterpret_cast<const uint8_t *>(FDirectory.data());
        FMiniStream = ReadChain(U32(root + 0x74), FFat, FShift, nullptr, U32(root + 0x78));
        const std::string miniFat = ReadChain(U32(FData + 0x3C), FFat, FShift, nullptr, SIZE_MAX);
        for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            FMiniFat.push_back(U32(reinterpret_cast<const uint8_t *>(miniFat.data()) + i));
    }

    // The stream of the first directory entry with one of the names, or empty
    // when none is there. Names are matched exactly and entries of any type
    // count, as in FreeXL: both readers must read the same stream, or the
    // checks of this one would not hold for the other.
    std::string Stream(std::initializer_list<const char16_t *> names, bool &found) const
    {
        found = false;
        const uint8_t *d = reinterpret_cast<const uint8_t *>(FDirectory.data());
        for (size_t off = 0; off + 128 <= FDirectory.size(); off += 128) {
            const uint8_t *e = d + off;
            const int len = std::min<int>(U16(e + 0x40), 64) / 2;
            std::u16string name;
            for (int i = 0; i < len; ++i) {
                const char16_t c = U16(e + 2 * i);
                if (c == 0)
                    break;
                name.push_back(c);
            }
            for (const char16_t *wanted : names) {
                if (name != wanted)
                    continue;
                found = true;
                const uint32_t start = U32(e + 0x74);
                const size_t size = U32(e + 0x78);
                if (size < FMiniCutoff)
                    return ReadChain(start, FMiniFat, FMiniShift, &FMiniStream, size);
                return ReadChain(start, FFat, FShift, nullptr, size);
            }
        }
        return {};
    }

private:
    const uint8_t *Sector(uint32_t id) const
    {
        const size_t off = (size_t(id) + 1) << FShift;
        if (off + FSectorSize > FSize)
            Damaged(DataConst::XlsCompoundTruncated);
        return FData + off;
    }

    std::string ReadChain(uint32_t start, const std::vector<uint32_t> &table, unsigned shift,
                          const std::string *mini, size_t size) const
    {
        std::string out;
        const size_t unit = size_t(1) << shift;
        // A chain visits each sector at most once, so it is never longer than the sectors
        // there are: a chain that loops cannot grow a stream past the file's size.
        const size_t units = std::min(table.size(), mini ? mini->size() >> shift : FSectorCount);
        if (size != SIZE_MAX)
            out.reserve(std::min(size, units * unit));
        size_t steps = 0;
        for (uint32_t id = start; id < 0xFFFFFFFA && out.size() < size;) {
            if (id >= table.size() || ++steps > units)
                Damaged(DataConst::XlsChainBroken);
            if (mini) {
                const size_t off = size_t(id) << shift;
                if (off + unit > mini->size())
                    Damaged(DataConst::XlsOutsideMiniStream);
                out.append(*mini, off, unit);
            } else {
                out.append(reinterpret_cast<const char *>(Sector(id)), unit);
            }
            id = table[id];
        }
        if (size != SIZE_MAX) {
            if (out.size() < size)
                Damaged(DataConst::XlsStreamShort);
            out.resize(size);
        }
        return out;
    }

    const uint8_t *FData;
    size_t FSize;
    unsigned FShift = 9, FMiniShift = 6;
    size_t FSectorSize = 512, FSectorCount = 0;
    uint32_t FMiniCutoff = 4096;
    std::vector<uint32_t> FFat, FMiniFat;
    std::string FDirectory, FMiniStream;
};

// ---- BIFF records ----

namespace Record {
constexpr uint16_t Bof = 0x0809, Eof = 0x000A, Continue = 0x003C, FilePass = 0x002F, DateMode = 0x0022,
                   BoundSheet = 0x0085, Format = 0x041E, Xf = 0x00E0, Sst = 0x00FC, Dimension = 0x0200,
                   Formula = 0x0006, Formula3 = 0x0206, Formula4 = 0x0406, String = 0x0207, BoolErr = 0x0205,
                   Number = 0x0203, Rk = 0x027E, MulRk = 0x00BD, Label = 0x0204, LabelSst = 0x00FD, RString = 0x00D6;
}

struct TBoundSheet
{
    QString Name;
    uint32_t Offset;
    uint8_t Type;  // 0 for a worksheet
};

const char *ErrorText(uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

class TBiffScanner
{
public:
    explicit TBiffScanner(const std::string &stream)
        : FData(reinterpret_cast<const uint8_t *>(stream.data())), FSize(stream.size())
    {
    }

    // The workbook's globals: its sheets, number formats and date system.
    // Refuses a workbook protected by a password, and one whose claims would
    // make a reader set aside memory without bound (CheckClaims).
    void ScanGlobals()
    {
        size_t pos = 0;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || type != Record::Bof || len < 4)
            Damaged(DataConst::XlsNoBeginRecord);
        FBiff8 = U16(p) >= 0x0600;
        pos += 4 + len;
        // The kind of each number format is found once per FORMAT record, however
        // many cell formats share it.
        std::map<int, TNumberKind> formatKinds;
        std::vector<int> xfFormats;
        while (Record(pos, type, len, p)) {
            pos += 4 + len;
            if (type == Record::Eof)
                break;
            switch (type) {
            case Record::FilePass:
                FailWorkbook(DataConst::XlsEncrypted);
            case Record::DateMode:
                if (len >= 2)
                    FDate1904 = U16(p) == 1;
                break;
            case Record::BoundSheet:
                if (len >= 7) {
                    if (FSheets.size() >= size_t(DataConst::SpreadsheetMaxSheets))
                        FailWorkbook(DataConst::WorkbookTooManySheets);
                    TBoundSheet s;
                    s.Offset = U32(p);
                    s.Type = p[5];
                    size_t used = 0;
                    s.Name = FBiff8 ? ShortString(p + 6, len - 6, used) : Latin1(p + 7, std::min<size_t>(p[6], len - 7));
                    FSheets.push_back(std::move(s));
                }
                break;
            case Record::Format:
                if (len >= 3) {
                    size_t used = 0;
                    const int id = U16(p);
                    const QString code = FBiff8 ? LongString(p + 2, len - 2, used, pos) : Latin1(p + 3, std::min<size_t>(p[2], len - 3));
                    formatKinds[id] = NumberKindOfFormat(id, code);
                }
                break;
            case Record::Xf:
                if (len >= 4)
                    xfFormats.push_back(U16(p + 2));
                break;
            default:
                break;
            }
        }
        FXfKinds.reserve(xfFormats.size());
        for (int id : xfFormats) {
            auto it = formatKinds.find(id);
            FXfKinds.push_back(it == formatKinds.end() ? NumberKindOfFormat(id, QString()) : it->second);
        }
        // Each sheet's records are scanned once: sheets that claim the same start would
        // multiply them.
        std::set<uint32_t> starts;
        for (const TBoundSheet &s : FSheets)
            if (s.Type == 0 && !starts.insert(s.Offset).second)
                Damaged(DataConst::XlsSharedStart);
        CheckClaims();
    }

    const std::vector<TBoundSheet> &Sheets() const { return FSheets; }
    // Whether the sheet's cell records are more than a sheet may hold: they are
    // counted as the stream is walked, before any is kept.
    bool Overfull(const TBoundSheet &sheet) const { return FOverfull.count(sheet.Offset) != 0; }

    // The saved values of the formula cells and the booleans and errors of
    // worksheet `sheet`, handed to add(row, column, text) in record order.
    template <class TAdd> void ScanSheet(const TBoundSheet &sheet, TAdd add) const
    {
        size_t pos = sheet.Offset;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || type != Record::Bof)
            Damaged(DataConst::XlsSheetMisplaced.arg(sheet.Name));
        pos += 4 + len;
        int depth = 1;
        int pendingRow = -1, pendingColumn = -1;  // a formula whose text follows in a STRING record
        while (depth > 0 && Record(pos, type, len, p)) {
            const size_t next = pos + 4 + len;
            switch (type) {
            case Record::Bof:
                ++depth;  // an embedded chart's substream
                break;
            case Record::Eof:
                --depth;
                break;
            case Record::Formula:
            case Record::Formula3:
            case Record::Formula4:
                if (depth == 1 && len >= 14) {
                    const int row = U16(p) + 1, column = U16(p + 2) + 1;
                    const uint16_t xf = U16(p + 4);
                    const uint8_t *num = p + 6;
                    pendingRow = -1;
                    if (U16(num + 6) == 0xFFFF) {
                        switch (num[0]) {
                        case 0: pendingRow = row, pendingColumn = column; break;
                        case 1: add(row, column, num[2] ? "TRUE" : "FALSE"); break;
                        case 2: add(row, column, ErrorText(num[2])); break;
                        default: break;  // empty text
                        }
                    } else {
                        double v;
                        std::memcpy(&v, num, 8);
                        const TNumberKind kind = xf < FXfKinds.size() ? FXfKinds[xf] : TNumberKind::General;
                        add(row, column, FormatNumber(v, kind, FDate1904));
                    }
                }
                break;
            case Record::String:
                if (depth == 1 && pendingRow > 0) {
                    size_t used = 0;
                    QString text;
                    if (FBiff8)
                        text = LongString(p, len, used, next);
                    else if (len >= 2)
                        text = Latin1(p + 2, std::min<size_t>(U16(p), len - 2));
                    add(pendingRow, pendingColumn, text.toStdString());
                    pendingRow = -1;
                }
                break;
            case Record::BoolErr:
                if (depth == 1 && len >= 8) {
                    const int row = U16(p) + 1, column = U16(p + 2) + 1;
                    add(row, column, p[7] ? ErrorText(p[6]) : (p[6] ? "TRUE" : "FALSE"));
                }
                break;
            default:
                break;
            }
            pos = next;
        }
    }

private:
    bool Record(size_t pos, uint16_t &type, uint16_t &len, const uint8_t *&p) const
    {
        if (pos + 4 > FSize)
            return false;
        type = U16(FData + pos);
        len = U16(FData + pos + 2);
        if (pos + 4 + len > FSize)
            Damaged(DataConst::XlsStreamTruncated);
        p = FData + pos + 4;
        return true;
    }

    // Walks the whole stream record by record, as FreeXL does, and adds up the
    // sheet sizes a cells library would set memory aside for: every DIMENSION
    // record of a substream that begins where a sheet starts, or, for a sheet
    // without one, the reach of its cell records. Each claim must fit an .xls
    // sheet and all of them together the workbook's cap; a shared strings
    // table may not claim more strings than the stream has room for. Counts
    // each sheet's cell records too.
    void CheckClaims()
    {
        std::map<uint32_t, const TBoundSheet *> byStart;
        for (const TBoundSheet &s : FSheets)
            byStart.emplace(s.Offset, &s);
        qint64 claimed = 0;
        const auto claim = [&](const TBoundSheet &sheet, uint64_t rows, uint64_t columns) {
            if (rows > uint64_t(DataConst::XlsMaxRows) || columns > uint64_t(DataConst::XlsMaxColumns))
                Damaged(DataConst::XlsSheetClaimTooLarge.arg(sheet.Name).arg(rows).arg(columns));
            claimed += qint64(rows * columns);
            if (claimed > DataConst::XlsMaxClaimedCells)
                FailWorkbook(DataConst::XlsClaimedCellsTooMany);
        };
        const TBoundSheet *active = nullptr;
        bool inside = false, dimensioned = false;
        uint64_t reachRows = 0, reachColumns = 0;
        qint64 records = 0;
        const auto endSubstream = [&] {
            if (active && !dimensioned && reachRows > 0)
                claim(*active, reachRows, reachColumns);
            inside = false;
        };
        size_t pos = 0;
        uint16_t type, len;
        const uint8_t *p;
        while (Record(pos, type, len, p)) {
            switch (type) {
            case Record::Bof:
                if (!inside) {
                    auto it = byStart.find(uint32_t(pos));
                    active = it == byStart.end() ? nullptr : it->second;
                    inside = true;
                    dimensioned = false;
                    reachRows = reachColumns = 0;
                    records = 0;
                }
                break;
            case Record::Eof:
                if (inside)
                    endSubstream();
                break;
            case Record::Sst:
                if (len >= 8 && U32(p + 4) > FSize / 3)  // a string takes at least three bytes
                    Damaged(DataConst::XlsStringCountTooLarge.arg(U32(p + 4)));
                break;
            case Record::Dimension:
                if (active) {
                    if (len < (FBiff8 ? 14 : 10))
                        Damaged(DataConst::XlsSheetUnreadable);
                    dimensioned = true;
                    claim(*active, FBiff8 ? U32(p + 4) : U16(p + 2), FBiff8 ? U16(p + 10) : U16(p + 6));
                }
                break;
            case Record::Number:
            case Record::Rk:
            case Record::MulRk:
            case Record::Label:
            case Record::LabelSst:
            case Record::RString:
            case Record::BoolErr:
            case Record::Formula:
            case Record::Formula3:
            case Record::Formula4:
                if (active && len >= 4) {
                    records += type == Record::MulRk ? std::max<qint64>(1, (qint64(len) - 6) / 6) : 1;
                    if (records > DataConst::SpreadsheetMaxCells)
                        FOverfull.insert(active->Offset);
                }
                if (active && !dimensioned && len >= 4) {
                    uint64_t last = U16(p + 2);
                    if (type == Record::MulRk && len >= 6)
                        last = std::max<uint64_t>(last, U16(p + len - 2));
                    reachRows = std::max<uint64_t>(reachRows, uint64_t(U16(p)) + 1);
                    reachColumns = std::max<uint64_t>(reachColumns, last + 1);
                }
                break;
            default:
                break;
            }
            pos += 4 + len;
        }
        if (inside)
            endSubstream();
    }

    static QString Latin1(const uint8_t *p, size_t n) { return QString::fromLatin1(reinterpret_cast<const char *>(p), qsizetype(n)); }

    // BIFF8 string with an 8-bit length (sheet names).
    static QString ShortString(const uint8_t *p, size_t avail, size_t &used)
    {
        if (avail < 2)
            return {};
        const size_t cch = p[0];
        const bool wide = p[1] & 1;
        const size_t bytes = std::min(cch * (wide ? 2 : 1), avail - 2);
        used = 2 + bytes;
        if (!wide)
            return Latin1(p + 2, bytes);
        QString s;
        for (size_t i = 0; i + 1 < bytes; i += 2)
            s.append(QChar(char16_t(U16(p + 2 + i))));
        return s;
    }

    // BIFF8 string with a 16-bit length, whose characters may run on into
    // CONTINUE records after the record at `next` - 4 - len; each of those
    // starts with its own flags byte.
    QString LongString(const uint8_t *p, size_t avail, size_t &used, size_t next) const
    {
        if (avail < 3)
            return {};
        size_t cch = U16(p);
        uint8_t flags = p[2];
        size_t off = 3;
        if (flags & 0x08)
            off += 2;
        if (flags & 0x04)
            off += 4;
        QString s;
        const uint8_t *q = p;
        size_t qlen = avail;
        for (;;) {
            const bool wide = flags & 1;
            while (cch > 0 && off + (wide ? 2 : 1) <= qlen) {
                s.append(wide ? QChar(char16_t(U16(q + off))) : QChar(char16_t(q[off])));
                off += wide ? 2 : 1;
                --cch;
            }
            if (cch == 0)
                break;
            uint16_t type, len;
            const uint8_t *c;
            if (!Record(next, type, len, c) || type != Record::Continue || len < 1)
                break;
            next += 4 + len;
            q = c;
            qlen = len;
            flags = c[0];
            off = 1;
        }
        used = off;
        return s;
    }

    const uint8_t *FData;
    size_t FSize;
    bool FBiff8 = true;
    bool FDate1904 = false;
    std::vector<TNumberKind> FXfKinds;
    std::vector<TBoundSheet> FSheets;
    std::set<uint32_t> FOverfull;
};

// ---- FreeXL ----

// What a FreeXL failure means for the user.
QString FreeXLReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return DataConst::XlsNoWorkbookStream;
    case FREEXL_UNSUPPORTED_CHARSET:
        return DataConst::XlsCharsetUnsupported;
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsCompoundTruncated);
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsSectorTablesBroken);
    case FREEXL_BIFF_INVALID_BOF:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsBadBeginRecord);
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsBadSharedStrings);
    case FREEXL_INVALID_CHARACTER:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsBadCharacter);
    case FREEXL_ILLEGAL_CELL_ROW_COL:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsCellOutsideSheet);
    case FREEXL_ILLEGAL_RK_VALUE:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsBadNumber);
    case FREEXL_CRAFTED_FILE:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsInconsistent);
    case FREEXL_INSUFFICIENT_MEMORY:
        throw std::bad_alloc();  // the child's memory limit: ReadXlsAnswer says so
    default:
        return DataConst::WorkbookDamaged.arg(DataConst::XlsUnreadable);
    }
}

struct TFreeXL
{
    const void *Handle = nullptr;
    ~TFreeXL()
    {
        if (Handle)
            freexl_close(Handle);
    }
};

// A cell text for the answer: UTF-8 of a length an .xls text can have.
void AddCell(TSheetData &sheet, int row, int column, std::string_view text)
{
    if (text.size() > size_t(DataConst::XlsMaxTextBytes) || !IsValidUtf8(text))
        Damaged(DataConst::XlsBadCharacter);
    if (!sheet.AddText(row, column, text))
        FailWorkbook(DataConst::SheetTooManyCells);
}

// FreeXL's shared strings, each sent once however many cells show it: by
// the address FreeXL keeps it at, its index in the answer's texts.
struct TSharedTexts
{
    TStringPool &Pool;
    std::unordered_map<const char *, uint32_t> Index;
};

// FreeXL's cells of the active sheet, `rows` by `columns`.
void ReadFreeXLCells(const void *handle, unsigned rows, unsigned columns, TSheetData &sheet, TSharedTexts &shared)
{
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, uint16_t(c), &v) != FREEXL_OK)
                Damaged(DataConst::XlsSheetUnreadable);
            const int row = int(r + 1), column = int(c + 1);
            switch (v.type) {
            case FREEXL_CELL_INT:
                AddCell(sheet, row, column, FormatGeneralNumber(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                AddCell(sheet, row, column, FormatGeneralNumber(v.value.double_value));
                break;
            case FREEXL_CELL_SST_TEXT:
                if (v.value.text_value && v.value.text_value[0]) {
                    auto it = shared.Index.find(v.value.text_value);
                    if (it == shared.Index.end()) {
                        const std::string_view text(v.value.text_value);
                        if (text.size() > size_t(DataConst::XlsMaxTextBytes) || !IsValidUtf8(text))
                            Damaged(DataConst::XlsBadCharacter);
                        it = shared.Index.emplace(v.value.text_value, shared.Pool.Add(text)).first;
                    }
                    if (!sheet.AddShared(row, column, it->second))
                        FailWorkbook(DataConst::SheetTooManyCells);
                }
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value)
                    AddCell(sheet, row, column, v.value.text_value);
                break;
            default:
                break;
            }
        }
    }
}

// The whole file, read with the system's calls (the child uses nothing that
// another thread of the program might hold locked).
std::string ReadWholeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailWorkbook(QString::fromLocal8Bit(std::strerror(errno)));
    struct TClose
    {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0)
        FailWorkbook(QString::fromLocal8Bit(std::strerror(errno)));
    if (st.st_size > DataConst::SpreadsheetMaxXlsBytes)
        FailWorkbook(DataConst::XlsFileTooLarge.arg(qint64(st.st_size)).arg(DataConst::SpreadsheetMaxXlsBytes));
    std::string bytes;
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailWorkbook(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string ReadWorkbook(const QByteArray &path, const TChildLimits &limits)
{
    std::string stream;
    {
        const std::string bytes = ReadWholeFile(path);
        bool found = false;
        stream = TCompoundFile(bytes).Stream({u"Workbook", u"Book"}, found);
        if (!found)
            FailWorkbook(DataConst::XlsNoWorkbookStream);
    }
    // The record walk first: it finds encryption, damage and hostile claims before FreeXL sees them.
    TBiffScanner scanner(stream);
    scanner.ScanGlobals();

    TFreeXL book;
    const int rc = freexl_open(path.constData(), &book.Handle);
    if (rc != FREEXL_OK)
        FailWorkbook(FreeXLReason(rc));
    if (!book.Handle)  // FreeXL stopped on a record and says nothing more
        Damaged(DataConst::XlsUnreadable);
    unsigned int info = 0;
    if (freexl_get_info(book.Handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        FailWorkbook(DataConst::XlsEncrypted);
    unsigned int count = 0;
    if (freexl_get_info(book.Handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        Damaged(DataConst::XlsUnreadable);
    if (count > unsigned(DataConst::SpreadsheetMaxSheets))
        FailWorkbook(DataConst::WorkbookTooManySheets);
    QStringList names;
    for (unsigned i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(book.Handle, uint16_t(i), &name) != FREEXL_OK)
            Damaged(DataConst::XlsUnreadable);
        names.append(QString::fromUtf8(name ? name : ""));
    }
    // FreeXL's sheets in order are the workbook's worksheets; match by name, else by place.
    std::vector<const TBoundSheet *> worksheets;
    for (const TBoundSheet &b : scanner.Sheets())
        if (b.Type == 0)
            worksheets.push_back(&b);

    TXlsAnswerWriter answer(limits.MaxAnswerBytes);
    TSharedTexts shared{*answer.Texts(), {}};
    qint64 claimed = 0;
    for (unsigned i = 0; i < count; ++i) {
        const QString &name = names[int(i)];
        const TBoundSheet *records = nullptr;
        for (const TBoundSheet *b : worksheets)
            if (b->Name == name)
                records = b;
        if (!records && worksheets.size() == size_t(count))
            records = worksheets[i];
        // The sizes FreeXL gives count against the workbook's cap as the claims did.
        unsigned int rows = 0;
        unsigned short columns = 0;
        const bool sized = freexl_select_active_worksheet(book.Handle, uint16_t(i)) == FREEXL_OK
                           && freexl_worksheet_dimensions(book.Handle, &rows, &columns) == FREEXL_OK;
        const bool fits = sized && rows <= unsigned(DataConst::XlsMaxRows) && columns <= DataConst::XlsMaxColumns;
        if (fits) {
            claimed += qint64(rows) * columns;
            if (claimed > DataConst::XlsMaxClaimedCells)
                FailWorkbook(DataConst::XlsClaimedCellsTooMany);
        }
        TSheetData sheet(answer.Texts());
        QString refusal;
        try {
            if (!sized)
                Damaged(DataConst::XlsSheetUnreadable);
            if (!fits)
                Damaged(DataConst::XlsSheetClaimTooLarge.arg(name).arg(rows).arg(columns));
            if (records && scanner.Overfull(*records))
                FailWorkbook(DataConst::SheetTooManyCells);
            ReadFreeXLCells(book.Handle, rows, columns, sheet, shared);
            // formula values and booleans, which FreeXL leaves out or gives as numbers
            if (!records)
                Damaged(DataConst::XlsSheetRecordsMissing);
            scanner.ScanSheet(*records, [&](int row, int column, std::string_view text) {
                if (row <= DataConst::XlsMaxRows && column <= DataConst::XlsMaxColumns && !text.empty())
                    AddCell(sheet, row, column, text);
            });
            sheet.Finish();
        } catch (const EWorkbookFailure &f) {
            refusal = f.Reason;  // this sheet cannot be read; the others may
        }
        if (refusal.isEmpty())
            answer.AddSheet(name, sheet);
        else
            answer.AddRefusedSheet(name, refusal);
    }
    return answer.Finish();
}

} // namespace

TChildLimits XlsChildLimits(qint64 fileBytes)
{
    TChildLimits limits;
    limits.AddressSpace = DataConst::XlsChildMemoryBase + DataConst::XlsChildMemoryPerFileByte * fileBytes;
    limits.WallMilliseconds = int(DataConst::XlsChildMillisecondsBase
                                  + DataConst::XlsChildMillisecondsPerMB * ((fileBytes + (1 << 20) - 1) >> 20));
    limits.MaxAnswerBytes = DataConst::XlsAnswerBase + DataConst::XlsAnswerPerFileByte * fileBytes;
#ifdef SORVANTA_XLS_ASAN
    // redzones, the quarantine of freed blocks and slower code
    limits.AddressSpace += qint64(1) << 30;
    limits.WallMilliseconds *= 4;
#endif
    return limits;
}

std::string ReadXlsAnswer(const QByteArray &path, const TChildLimits &limits)
{
    try {
        return ReadWorkbook(path, limits);
    } catch (const EWorkbookFailure &f) {
        return TXlsAnswerWriter::Refusal(f.Reason);
    } catch (const std::bad_alloc &) {
        return TXlsAnswerWriter::Refusal(
            DataConst::WorkbookDamaged.arg(DataConst::XlsReaderOutOfMemory.arg(limits.AddressSpace >> 20)));
    }
}

// ---- the program's side ----

namespace {

class TXlsReader : public TWorkbookReader
{
public:
    explicit TXlsReader(const QString &fileName) : FFileName(fileName)
    {
        try {
            Open();
        } catch (const EWorkbookFailure &f) {
            throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(FFileName, f.Reason));
        }
    }
    TXlsReader(const QString &fileName, std::string answer) : FFileName(fileName)
    {
        try {
            FBook = DecodeXlsAnswer(std::move(answer));
        } catch (const EWorkbookFailure &f) {
            throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(FFileName, f.Reason));
        }
    }
    const QStringList &SheetNames() const override { return FBook.Names(); }

    std::unique_ptr<TSheetData> ReadSheet(int index) override
    {
        const QStringList &names = FBook.Names();
        const QString name = index >= 0 && index < names.size() ? names[index] : QString::number(index + 1);
        try {
            if (index < 0 || index >= names.size())
                FailWorkbook(DataConst::ServerIndexOutOfRange.arg(index + 1).arg(names.size()));
            if (!FBook.Refusal(index).isEmpty())
                FailWorkbook(FBook.Refusal(index));
            return FBook.Sheet(index);
        } catch (const EWorkbookFailure &f) {
            throw ESorvantaError(DataConst::CannotReadSheet.arg(FFileName, name, f.Reason));
        }
    }

private:
    void Open()
    {
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly))
            FailWorkbook(file.errorString());
        const qint64 size = file.size();
        file.close();
        if (size > DataConst::SpreadsheetMaxXlsBytes)
            FailWorkbook(DataConst::XlsFileTooLarge.arg(size).arg(DataConst::SpreadsheetMaxXlsBytes));

        const TChildLimits limits = XlsChildLimits(size);
        const QByteArray path = QFile::encodeName(FFileName);
        TChildResult child = RunLimitedChild([&] { return ReadXlsAnswer(path, limits); }, limits);
        switch (child.End) {
        case TChildEnd::Answered:
            break;
        case TChildEnd::NotStarted:
            FailWorkbook(DataConst::XlsReaderCannotStart.arg(child.Error));
        case TChildEnd::Crashed:
            Damaged(DataConst::XlsReaderCrashed);
        case TChildEnd::TimedOut:
            Damaged(DataConst::XlsReaderTimedOut.arg(limits.WallMilliseconds / 1000.0));
        case TChildEnd::AnswerTooLarge:
            FailWorkbook(DataConst::XlsAnswerTooLarge.arg(limits.MaxAnswerBytes));
        }
        FBook = DecodeXlsAnswer(std::move(child.Answer));
    }

    QString FFileName;
    TXlsBook FBook;
};

} // namespace

std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(const QString &fileName)
{
    return std::make_unique<TXlsReader>(fileName);
}

std::unique_ptr<TWorkbookReader> OpenXlsAnswer(const QString &fileName, std::string answer)
{
    return std::make_unique<TXlsReader>(fileName, std::move(answer));
}
