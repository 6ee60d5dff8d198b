// .xls reading, in two halves. The child process reads the whole workbook
// with a record reader of its own: the container (a compound file, or none
// for Excel 2.x to 4.0 files, which are a bare record stream), the globals
// (sheets and their kinds, code page, number formats, cell formats, date
// system, shared strings) and every worksheet's cell records, Excel 2.x to
// Excel 97-2003 (BIFF2 to BIFF8). Before any cell is kept, a walk of the
// whole stream refuses what would make it spend without bound: sheet sizes
// no .xls holds, claimed sizes that add up past a cap, a shared strings
// count the file cannot hold, more cell records than a sheet may hold. The
// child's answer carries the worksheets' names and cells; the program
// (TXlsReader) checks it and serves the sheets.

#include "spreadsheet/uXlsReader.h"

#include "spreadsheet/uCompoundFile.h"
#include "spreadsheet/uBinaryRead.h"
#include "spreadsheet/uWorkbookReader.h"
#include "spreadsheet/uXlsAnswer.h"
#include "spreadsheet/uXlsCodePage.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uUtf8.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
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

using BinaryRead::Damaged;
using BinaryRead::F64;
using BinaryRead::U16;
using BinaryRead::U32;

// ---- BIFF records ----

// The record kinds read. BIFF2 (Excel 2.x) has kinds of its own for cells,
// with three bytes of cell attributes where later versions have a cell
// format index; FORMULA 0x0006 is BIFF2's and BIFF5's alike.
namespace Record {
constexpr uint16_t Bof2 = 0x0009, Bof3 = 0x0209, Bof4 = 0x0409, Bof = 0x0809, Eof = 0x000A, Continue = 0x003C,
                   FilePass = 0x002F, DateMode = 0x0022, CodePage = 0x0042, BoundSheet = 0x0085, BundleSheet = 0x008F,
                   Format2 = 0x001E, Format = 0x041E, Xf3 = 0x0243, Xf4 = 0x0443, Xf = 0x00E0, Sst = 0x00FC,
                   Dimension2 = 0x0000, Dimension = 0x0200, Integer2 = 0x0002, Number2 = 0x0003, Label2 = 0x0004,
                   BoolErr2 = 0x0005, Formula = 0x0006, String2 = 0x0007, Formula3 = 0x0206, Formula4 = 0x0406,
                   String = 0x0207, BoolErr = 0x0205, Number = 0x0203, Rk = 0x027E, MulRk = 0x00BD, Label = 0x0204,
                   LabelSst = 0x00FD, RString = 0x00D6;
}

bool IsBof(uint16_t type)
{
    return type == Record::Bof || type == Record::Bof2 || type == Record::Bof3 || type == Record::Bof4;
}

// Kinds of substream a BOF record begins.
constexpr uint16_t GlobalsSubstream = 0x0005, WorksheetSubstream = 0x0010, Biff4Workbook = 0x0100;

enum class TBiff : uint8_t { B2, B3, B4, B5, B8 };

struct TBoundSheet
{
    QString Name;
    uint32_t Offset;
    uint8_t Type;  // 0 a worksheet; 1 a macro sheet, 2 a chart, 6 a Visual Basic module
};

const char *ErrorText(uint8_t code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#N/A";
    }
}

double RkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// Where the cells of a sheet go: texts once each into the answer's pool, the
// cell referring to its text there.
class TCellSink
{
public:
    virtual ~TCellSink() = default;
    virtual void Text(int row, int column, std::string_view utf8) = 0;
    virtual void Shared(int row, int column, uint32_t index) = 0;  // shared string `index`
};

class TBiffWorkbook
{
public:
    TBiffWorkbook(std::string_view stream, QString soleSheetName)
        : FData(reinterpret_cast<const uint8_t *>(stream.data()))
        , FSize(stream.size())
        , FSoleSheetName(std::move(soleSheetName))
    {}

    // The workbook's globals: its sheets, code page, number formats, date
    // system and shared strings. Refuses a workbook protected by a password,
    // and one whose claims would make a reader set aside memory without bound
    // (CheckClaims). A stream that begins with a worksheet (every Excel 2.x
    // to 4.0 file but the rare 4.0 workbook) is that one sheet.
    void ScanGlobals()
    {
        size_t pos = 0;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || !IsBof(type) || len < 4)
            Damaged(DataConst::XlsNoBeginRecord);
        const uint16_t version = U16(p), kind = U16(p + 2);
        switch (type) {
        case Record::Bof2:
            FBiff = TBiff::B2;
            break;
        case Record::Bof3:
            FBiff = TBiff::B3;
            break;
        case Record::Bof4:
            FBiff = TBiff::B4;
            break;
        default:
            FBiff = version >= 0x0600 ? TBiff::B8 : version >= 0x0500 ? TBiff::B5 : OldLayoutOf(pos + 4 + len);
            break;
        }
        if (kind != GlobalsSubstream && kind != Biff4Workbook) {
            // one sheet, named as Excel names it: after its file; a chart or a
            // macro sheet saved alone is no worksheet
            FSheets.push_back({FSoleSheetName, 0, uint8_t(kind == 0x0020 ? 2 : kind == 0x0040 ? 1 : 0)});
            ScanFormats(0, true);
        } else {
            ScanFormats(pos + 4 + len, false);
            for (TBoundSheet &s : FSheets)
                s.Offset = SheetStart(s.Offset);
        }
        EndAtLastSheet();
        // Each sheet's records are read once: sheets that claim the same start would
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

    // The shared strings, in UTF-8.
    const TStringPool &SharedStrings() const { return FSst; }

    // Every cell of worksheet `sheet`, in record order. The records of a
    // substream inside the sheet (an embedded chart) are not the sheet's. A
    // sheet ends at its EOF record, and at the latest where the next sheet
    // begins: however the sheets' substreams nest, each record is walked for
    // one sheet at most.
    void ReadSheet(const TBoundSheet &sheet, TCellSink &out)
    {
        size_t limit = FSize;
        for (const TBoundSheet &s : FSheets)
            if (s.Offset > sheet.Offset)
                limit = std::min<size_t>(limit, s.Offset);
        size_t pos = sheet.Offset;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || !IsBof(type))
            Damaged(DataConst::XlsSheetMisplaced.arg(sheet.Name));
        pos += 4 + len;
        int depth = 1;
        int pendingRow = -1, pendingColumn = -1;  // a formula whose text follows in a STRING record
        const bool biff2 = FBiff == TBiff::B2;
        const auto place = [&](int &row, int &column) {
            row = U16(p) + 1;
            column = U16(p + 2) + 1;
            return column <= DataConst::XlsMaxColumns;
        };
        std::string text;
        while (depth > 0 && pos < limit && Record(pos, type, len, p)) {
            const size_t next = pos + 4 + len;
            int row, column;
            if (IsBof(type)) {
                ++depth;
            } else if (type == Record::Eof) {
                --depth;
            } else if (depth == 1) {
                switch (type) {
                case Record::Number:
                    if (len >= 14 && place(row, column))
                        Number(out, row, column, F64(p + 6), KindOfXf(U16(p + 4)));
                    break;
                case Record::Number2:
                    if (len >= 15 && place(row, column))
                        Number(out, row, column, F64(p + 7), KindOfAttributes(p + 4));
                    break;
                case Record::Integer2:
                    if (len >= 9 && place(row, column))
                        Number(out, row, column, U16(p + 7), KindOfAttributes(p + 4));
                    break;
                case Record::Rk:
                    if (len >= 10 && place(row, column))
                        Number(out, row, column, RkValue(U32(p + 6)), KindOfXf(U16(p + 4)));
                    break;
                case Record::MulRk:
                    if (len >= 6) {
                        row = U16(p) + 1;
                        const int first = U16(p + 2) + 1;
                        for (size_t k = 0; 4 + 6 * (k + 1) <= size_t(len) - 2; ++k) {
                            column = first + int(k);
                            if (column > DataConst::XlsMaxColumns)
                                break;
                            const uint8_t *q = p + 4 + 6 * k;
                            Number(out, row, column, RkValue(U32(q + 2)), KindOfXf(U16(q)));
                        }
                    }
                    break;
                case Record::LabelSst:
                    if (len >= 10 && place(row, column)) {
                        const uint32_t index = U32(p + 6);
                        if (index >= FSst.Count())
                            Damaged(DataConst::XlsBadSharedStrings);
                        out.Shared(row, column, index);
                    }
                    break;
                case Record::Label:
                case Record::RString:
                    if (len >= 8 && place(row, column)) {
                        text.clear();
                        if (FBiff == TBiff::B8)
                            TContinued(*this, p + 6, len - 6, next).LongString(text);
                        else
                            Bytes(text, p + 8, std::min<size_t>(U16(p + 6), len - 8));
                        out.Text(row, column, text);
                    }
                    break;
                case Record::Label2:
                    if (len >= 8 && place(row, column)) {
                        text.clear();
                        Bytes(text, p + 8, std::min<size_t>(p[7], len - 8));
                        out.Text(row, column, text);
                    }
                    break;
                case Record::BoolErr:
                    if (len >= 8 && place(row, column))
                        out.Text(row, column, p[7] ? ErrorText(p[6]) : (p[6] ? "TRUE" : "FALSE"));
                    break;
                case Record::BoolErr2:
                    if (len >= 9 && place(row, column))
                        out.Text(row, column, p[8] ? ErrorText(p[7]) : (p[7] ? "TRUE" : "FALSE"));
                    break;
                case Record::Formula:
                case Record::Formula3:
                case Record::Formula4: {
                    pendingRow = -1;
                    const bool old = biff2 && type == Record::Formula;
                    if (len < (old ? 15 : 14) || !place(row, column))
                        break;
                    const uint8_t *num = p + (old ? 7 : 6);
                    if (U16(num + 6) == 0xFFFF) {
                        switch (num[0]) {
                        case 0:
                            pendingRow = row, pendingColumn = column;
                            break;
                        case 1:
                            out.Text(row, column, num[2] ? "TRUE" : "FALSE");
                            break;
                        case 2:
                            out.Text(row, column, ErrorText(num[2]));
                            break;
                        default:
                            break;  // an empty text
                        }
                    } else {
                        Number(out, row, column, F64(num), old ? KindOfAttributes(p + 4) : KindOfXf(U16(p + 4)));
                    }
                    break;
                }
                case Record::String:
                case Record::String2:
                    if (pendingRow > 0) {
                        text.clear();
                        if (FBiff == TBiff::B8)
                            TContinued(*this, p, len, next).LongString(text);
                        else if (type == Record::String2 && len >= 1)
                            Bytes(text, p + 1, std::min<size_t>(p[0], len - 1));
                        else if (len >= 2)
                            Bytes(text, p + 2, std::min<size_t>(U16(p), len - 2));
                        out.Text(pendingRow, pendingColumn, text);
                        pendingRow = -1;
                    }
                    break;
                default:
                    break;
                }
            }
            pos = next;
        }
    }

private:
    // The layout of a substream (from `pos` to its EOF) whose BOF has the
    // later versions' id but a version before Excel 5: its records say which
    // of Excel 2.x to 4.0 wrote it. The kind of its cell formats decides, else
    // Excel 2.x's own cell records; Excel 4.0 when neither tells.
    TBiff OldLayoutOf(size_t pos) const
    {
        bool biff2Cells = false;
        while (pos + 4 <= FSize) {
            const uint16_t type = U16(FData + pos), len = U16(FData + pos + 2);
            if (type == Record::Eof)
                break;
            if (type == Record::Xf3)
                return TBiff::B3;
            if (type == Record::Xf4)
                return TBiff::B4;
            biff2Cells = biff2Cells || type == Record::Label2 || type == Record::Number2 || type == Record::Integer2
                         || type == Record::BoolErr2;
            pos += 4 + len;
        }
        return biff2Cells ? TBiff::B2 : TBiff::B4;
    }

    // Where a sheet whose BOUNDSHEET record gives `offset` begins: there, or,
    // where a writer counted the offset past the sheet's BOF record and it lands
    // on the record after it, at that BOF.
    uint32_t SheetStart(uint32_t offset) const
    {
        if (offset < 4 + 4 || size_t(offset) + 4 > FSize || IsBof(U16(FData + offset)))
            return offset;
        for (uint32_t len = 4; len <= 20 && len + 4 < offset; len += 2) {
            const uint8_t *bof = FData + offset - 4 - len;
            if (IsBof(U16(bof)) && U16(bof + 2) == len && U16(bof + 6) != GlobalsSubstream)
                return offset - 4 - len;
        }
        return offset;
    }

    // The workbook ends at the EOF record that closes its last sheet (the
    // substream that begins last; the globals when there is no sheet, the one
    // sheet of a bare stream). Some writers leave bytes after it that are no
    // records, in a stream that goes on to a whole number of sectors or
    // further: they are not read. A last sheet that never ends leaves the
    // stream as it is.
    void EndAtLastSheet()
    {
        size_t pos = 0;
        for (const TBoundSheet &s : FSheets)
            pos = std::max<size_t>(pos, s.Offset);
        int depth = 0;
        while (pos + 4 <= FSize) {
            const uint16_t type = U16(FData + pos), len = U16(FData + pos + 2);
            if (pos + 4 + len > FSize)
                return;  // cut inside a record: the walk reports it
            if (IsBof(type)) {
                ++depth;
            } else if (depth == 0) {
                return;  // not the start of a substream
            } else if (type == Record::Eof && --depth == 0) {
                FSize = pos + 4 + len;
                return;
            }
            pos += 4 + len;
        }
    }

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

    // 8-bit text in the workbook's code page.
    void Bytes(std::string &out, const uint8_t *p, size_t n) { FCodePage.Append(out, p, n); }

    // A record's body read on into the CONTINUE records that follow it (a
    // record holds at most 8,224 bytes). Characters of a BIFF8 string that
    // run on into the next record start there with a flags byte of their own,
    // saying whether they are one or two bytes each; other data runs on
    // without one.
    class TContinued
    {
    public:
        TContinued(const TBiffWorkbook &book, const uint8_t *p, size_t len, size_t next)
            : FBook(book), FP(p), FLen(len), FNext(next)
        {}
        bool AtEnd()
        {
            while (FOff >= FLen)
                if (!NextRecord())
                    return true;
            return false;
        }
        bool Byte(uint8_t &v)
        {
            if (AtEnd())
                return false;
            v = FP[FOff++];
            return true;
        }
        bool Word(uint32_t &v, int bytes)
        {
            v = 0;
            for (int i = 0; i < bytes; ++i) {
                uint8_t b;
                if (!Byte(b))
                    return false;
                v |= uint32_t(b) << (8 * i);
            }
            return true;
        }
        void Skip(uint64_t n)
        {
            while (n > 0 && !AtEnd()) {
                const size_t step = size_t(std::min<uint64_t>(n, FLen - FOff));
                FOff += step;
                n -= step;
            }
        }
        // An XLUnicodeRichExtendedString (or a plain XLUnicodeString): its
        // characters in UTF-8; rich-text runs and phonetic data skipped.
        // Returns false when the data ends before the string's header.
        bool LongString(std::string &out)
        {
            uint32_t cch, flags;
            if (!Word(cch, 2) || !Word(flags, 1))
                return false;
            uint32_t runs = 0, ext = 0;
            if ((flags & 0x08) && !Word(runs, 2))
                return false;
            if ((flags & 0x04) && !Word(ext, 4))
                return false;
            FUnits.clear();
            bool wide = flags & 1;
            while (cch > 0) {
                if (FOff >= FLen) {
                    // An empty CONTINUE record holds no part of the string: the
                    // next one that holds bytes goes on with it.
                    bool more;
                    while ((more = NextRecord()) && FLen == 0) {
                    }
                    if (!more)
                        break;
                    wide = FP[FOff++] & 1;  // each continuation says how its characters are stored
                }
                if (wide) {
                    while (cch > 0 && FOff + 2 <= FLen) {
                        FUnits.push_back(char16_t(U16(FP + FOff)));
                        FOff += 2;
                        --cch;
                    }
                    if (cch > 0 && FOff < FLen)
                        FOff = FLen;  // half a character: the record is damaged there
                } else {
                    while (cch > 0 && FOff < FLen) {
                        FUnits.push_back(char16_t(FP[FOff++]));
                        --cch;
                    }
                }
            }
            AppendUtf16AsUtf8(out, FUnits.data(), FUnits.size());
            Skip(uint64_t(runs) * 4 + ext);
            return true;
        }

    private:
        bool NextRecord()
        {
            uint16_t type, len;
            const uint8_t *p;
            if (!FBook.Record(FNext, type, len, p) || type != Record::Continue)
                return false;
            FNext += 4 + len;
            FP = p;
            FLen = len;
            FOff = 0;
            return true;
        }

        const TBiffWorkbook &FBook;
        const uint8_t *FP;
        size_t FLen, FOff = 0, FNext;
        std::u16string FUnits;
    };

    // The globals' records (from `pos`): sheets, code page, date system,
    // number and cell formats, shared strings. `sole` for a stream that is
    // one sheet, whose own records hold them.
    void ScanFormats(size_t pos, bool sole)
    {
        uint16_t type, len;
        const uint8_t *p;
        // The kind of each number format is found once per FORMAT record, however
        // many cell formats share it.
        std::map<int, TNumberKind> formatKinds;
        std::vector<TNumberKind> formatsInOrder;  // BIFF2 to BIFF4 number formats by their place
        std::vector<int> xfFormats;
        std::string text;
        while (Record(pos, type, len, p)) {
            const size_t next = pos + 4 + len;
            pos = next;
            if (type == Record::Eof)
                break;
            switch (type) {
            case Record::FilePass:
                FailWorkbook(DataConst::XlsEncrypted);
            case Record::DateMode:
                if (len >= 2)
                    FDate1904 = U16(p) == 1;
                break;
            case Record::CodePage:
                if (len >= 2)
                    FCodePage.Set(U16(p));
                break;
            case Record::BoundSheet:
            case Record::BundleSheet:
                if (!sole && len >= 7) {
                    if (FSheets.size() >= size_t(DataConst::SpreadsheetMaxSheets))
                        FailWorkbook(DataConst::WorkbookTooManySheets);
                    TBoundSheet s;
                    s.Offset = U32(p);
                    s.Type = p[5];
                    text.clear();
                    if (FBiff == TBiff::B8) {
                        const size_t cch = p[6];
                        const bool wide = len >= 8 && (p[7] & 1);
                        const size_t avail = len >= 8 ? len - 8u : 0;
                        const size_t n = std::min(cch, wide ? avail / 2 : avail);
                        std::u16string units;
                        for (size_t i = 0; i < n; ++i)
                            units.push_back(wide ? char16_t(U16(p + 8 + 2 * i)) : char16_t(p[8 + i]));
                        AppendUtf16AsUtf8(text, units.data(), units.size());
                    } else {
                        Bytes(text, p + 7, std::min<size_t>(p[6], len - 7));
                    }
                    s.Name = QString::fromStdString(text);
                    FSheets.push_back(std::move(s));
                }
                break;
            case Record::Format2:
                if (len >= 1) {
                    text.clear();
                    Bytes(text, p + 1, std::min<size_t>(p[0], len - 1));
                    formatsInOrder.push_back(NumberKindOfFormat(0, QString::fromStdString(text)));
                }
                break;
            case Record::Format:
                if (len >= 3) {
                    text.clear();
                    if (FBiff == TBiff::B8)
                        TContinued(*this, p + 2, len - 2, next).LongString(text);
                    else
                        Bytes(text, p + 3, std::min<size_t>(p[2], len - 3));
                    const int id = U16(p);
                    const TNumberKind kind =
                        NumberKindOfFormat(FBiff == TBiff::B4 ? 0 : id, QString::fromStdString(text));
                    formatKinds[id] = kind;
                    formatsInOrder.push_back(kind);
                }
                break;
            case Record::Xf3:
            case Record::Xf4:
                if (len >= 2)
                    xfFormats.push_back(p[1]);
                break;
            case Record::Xf:
                if (len >= 4)
                    xfFormats.push_back(U16(p + 2));
                break;
            case Record::Sst:
                if (len >= 8)
                    ReadSharedStrings(p, len, next);
                break;
            default:
                break;
            }
        }
        const bool byPlace = FBiff == TBiff::B2 || FBiff == TBiff::B3 || FBiff == TBiff::B4;
        FFormatsInOrder = formatsInOrder;
        FXfKinds.reserve(xfFormats.size());
        for (int id : xfFormats) {
            if (byPlace) {
                FXfKinds.push_back(size_t(id) < formatsInOrder.size() ? formatsInOrder[size_t(id)]
                                                                      : TNumberKind::General);
            } else {
                auto it = formatKinds.find(id);
                FXfKinds.push_back(it == formatKinds.end() ? NumberKindOfFormat(id, QString()) : it->second);
            }
        }
    }

    // The SST record and its CONTINUE records: strings that may run from one
    // record into the next, each character part saying how it is stored.
    void ReadSharedStrings(const uint8_t *p, size_t len, size_t next)
    {
        const uint32_t count = U32(p + 4);
        if (count > FSize / 3)  // a string takes at least three bytes
            Damaged(DataConst::XlsStringCountTooLarge.arg(count));
        TContinued in(*this, p + 8, len - 8, next);
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            text.clear();
            if (!in.LongString(text))
                break;  // fewer strings than counted: a cell that shows a missing one is refused
            if (text.size() > size_t(DataConst::XlsMaxTextBytes))
                Damaged(DataConst::XlsBadCharacter);
            FSst.Add(text);
        }
    }

    TNumberKind KindOfXf(uint16_t xf) const { return xf < FXfKinds.size() ? FXfKinds[xf] : TNumberKind::General; }
    // BIFF2 cells give their number format's place in their attributes.
    TNumberKind KindOfAttributes(const uint8_t *attributes) const
    {
        const size_t format = attributes[1] & 0x3F;
        return format < FFormatsInOrder.size() ? FFormatsInOrder[format] : TNumberKind::General;
    }

    void Number(TCellSink &out, int row, int column, double value, TNumberKind kind)
    {
        out.Text(row, column, FormatNumber(value, kind, FDate1904));
    }

    // Walks the whole stream record by record. Every DIMENSIONS record of a
    // substream that begins where a sheet starts must fit an .xls sheet. What a
    // sheet claims is checked against what its records hold: the rows and
    // columns its cell records reach (to column 256, the last one read) are
    // added up over the sheets, against the workbook's cap, so a DIMENSIONS
    // record that claims the whole sheet for a few cells is no reason to refuse
    // it. Counts each sheet's cell records too.
    void CheckClaims()
    {
        std::map<uint32_t, const TBoundSheet *> byStart;
        for (const TBoundSheet &s : FSheets)
            byStart.emplace(s.Offset, &s);
        qint64 claimed = 0;
        const auto legal = [&](const TBoundSheet &sheet, uint64_t rows, uint64_t columns) {
            if (rows > uint64_t(DataConst::XlsMaxRows) || columns > uint64_t(DataConst::XlsMaxColumns))
                Damaged(DataConst::XlsSheetClaimTooLarge.arg(sheet.Name).arg(rows).arg(columns));
        };
        const auto claim = [&](uint64_t rows, uint64_t columns) {
            claimed += qint64(rows * std::min<uint64_t>(columns, DataConst::XlsMaxColumns));
            if (claimed > DataConst::XlsMaxClaimedCells)
                FailWorkbook(DataConst::XlsClaimedCellsTooMany);
        };
        const TBoundSheet *active = nullptr;
        bool inside = false;
        int depth = 0;
        uint64_t reachRows = 0, reachColumns = 0;
        qint64 records = 0;
        size_t pos = 0;
        uint16_t type, len;
        const uint8_t *p;
        while (Record(pos, type, len, p)) {
            if (IsBof(type)) {
                // a sheet begins where the workbook says, whether or not the one
                // before it was closed by its EOF record
                auto it = byStart.find(uint32_t(pos));
                if (!inside || it != byStart.end()) {
                    if (inside && active)
                        claim(reachRows, reachColumns);
                    active = it == byStart.end() ? nullptr : it->second;
                    inside = true;
                    depth = 0;
                    reachRows = reachColumns = 0;
                    records = 0;
                }
                ++depth;
            } else if (type == Record::Eof) {
                if (inside && --depth == 0) {
                    if (active)
                        claim(reachRows, reachColumns);
                    inside = false;
                }
            } else if (active && depth == 1) {
                switch (type) {
                case Record::Dimension2:
                    if (FBiff != TBiff::B2)
                        break;  // zeros, not a BIFF2 record
                    [[fallthrough]];
                case Record::Dimension:
                    if (len < (FBiff == TBiff::B8 ? 14 : 8))
                        Damaged(DataConst::XlsSheetUnreadable);
                    legal(*active, FBiff == TBiff::B8 ? U32(p + 4) : U16(p + 2),
                          FBiff == TBiff::B8 ? U16(p + 10) : U16(p + 6));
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
                case Record::Integer2:
                case Record::Number2:
                case Record::Label2:
                case Record::BoolErr2:
                    if (len >= 4) {
                        records += type == Record::MulRk ? std::max<qint64>(1, (qint64(len) - 6) / 6) : 1;
                        if (records > DataConst::SpreadsheetMaxCells)
                            FOverfull.insert(active->Offset);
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
            }
            pos += 4 + len;
        }
        if (inside && active)
            claim(reachRows, reachColumns);
    }

    const uint8_t *FData;
    size_t FSize;
    QString FSoleSheetName;
    TBiff FBiff = TBiff::B8;
    bool FDate1904 = false;
    TXlsCodePage FCodePage;
    std::vector<TNumberKind> FXfKinds, FFormatsInOrder;
    std::vector<TBoundSheet> FSheets;
    std::set<uint32_t> FOverfull;
    TStringPool FSst;
};

// A sheet's cells for the answer: every text in the answer's pool, where a
// shared string goes once however many cells show it.
class TAnswerSheet : public TCellSink
{
public:
    TAnswerSheet(TStringPool &answerTexts, const TStringPool &sst, std::vector<uint32_t> &sstIndex, TSheetData &sheet)
        : FTexts(answerTexts), FSst(sst), FSstIndex(sstIndex), FSheet(sheet)
    {}
    void Text(int row, int column, std::string_view text) override
    {
        if (text.empty())
            return;
        if (text.size() > size_t(DataConst::XlsMaxTextBytes) || !Utf8::IsValid(text))
            Damaged(DataConst::XlsBadCharacter);
        Add(row, column, FTexts.Add(text));
    }
    void Shared(int row, int column, uint32_t index) override
    {
        if (FSstIndex.empty())
            FSstIndex.assign(FSst.Count(), UINT32_MAX);
        uint32_t &sent = FSstIndex[index];
        if (sent == UINT32_MAX) {
            const std::string_view text = FSst.At(index);
            if (text.empty())
                return;  // an empty string shows as an empty cell
            if (!Utf8::IsValid(text))
                Damaged(DataConst::XlsBadCharacter);
            sent = FTexts.Add(text);
        }
        Add(row, column, sent);
    }

private:
    void Add(int row, int column, uint32_t index)
    {
        if (!FSheet.AddShared(row, column, index))
            FailWorkbook(DataConst::SheetTooManyCells);
    }

    TStringPool &FTexts;
    const TStringPool &FSst;
    std::vector<uint32_t> &FSstIndex;
    TSheetData &FSheet;
};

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

// The file's name without its folder and its last extension: the name Excel
// gives the one sheet of an Excel 2.x to 4.0 file.
QString SoleSheetName(const QByteArray &path)
{
    QString name = QFile::decodeName(path);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// The workbook stream: the file itself when it is a bare record stream (Excel
// 2.x to 4.0), else the compound file's "Workbook" (Excel 97 and later) or
// "Book" (Excel 5 and 95) stream. A file saved for both (Excel's "Excel
// 97-2003 & 5.0/95") holds both: the Excel 97 stream, whose texts are
// Unicode, is read, in whatever letter case its name is written.
std::string WorkbookStream(std::string bytes)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0
        && WorkbookFormatOf(QByteArray::fromRawData(bytes.data(), 8)) == TWorkbookFormat::Xls)
        return bytes;
    const TCompoundFile file(bytes);
    bool found = false;
    std::string stream = file.Stream({u"Workbook", u"Book"}, found);
    if (!found) {
        // an .xlsx protected by a password is a compound file of these streams
        if (file.Has(u"EncryptedPackage") || file.Has(u"EncryptionInfo"))
            FailWorkbook(DataConst::XlsEncrypted);
        FailWorkbook(DataConst::XlsNoWorkbookStream);
    }
    return stream;
}

std::string ReadWorkbook(const QByteArray &path, const TChildLimits &limits)
{
    const std::string stream = WorkbookStream(ReadWholeFile(path));
    TBiffWorkbook book(stream, SoleSheetName(path));
    book.ScanGlobals();

    TXlsAnswerWriter answer(limits.MaxAnswerBytes);
    std::vector<uint32_t> sstIndex;  // each shared string's index in the answer, once sent
    for (const TBoundSheet &records : book.Sheets()) {
        if (records.Type != 0)
            continue;  // chart sheets, macro sheets and modules hold no cells to pick
        TSheetData sheet(answer.Texts());
        QString refusal;
        try {
            if (book.Overfull(records))
                FailWorkbook(DataConst::SheetTooManyCells);
            TAnswerSheet cells(*answer.Texts(), book.SharedStrings(), sstIndex, sheet);
            book.ReadSheet(records, cells);
            sheet.Finish();
        } catch (const EWorkbookFailure &f) {
            refusal = f.Reason;  // this sheet cannot be read; the others may
        }
        if (refusal.isEmpty())
            answer.AddSheet(records.Name, sheet);
        else
            answer.AddRefusedSheet(records.Name, refusal);
    }
    return answer.Finish();
}

}  // namespace

TChildLimits XlsChildLimits(qint64 fileBytes)
{
    TChildLimits limits;
    limits.AddressSpace = DataConst::XlsChildMemoryBase + DataConst::XlsChildMemoryPerFileByte * fileBytes;
    // The work a file can need is bounded in processor time; the wall clock,
    // a few times that, ends a child that hangs without starving one that
    // shares a busy machine.
    limits.CpuMilliseconds = int(DataConst::XlsChildMillisecondsBase
                                 + DataConst::XlsChildMillisecondsPerMB * ((fileBytes + (1 << 20) - 1) >> 20));
    limits.WallMilliseconds = limits.CpuMilliseconds * DataConst::XlsChildWallPerProcessorTime;
    limits.MaxAnswerBytes = DataConst::XlsAnswerBase + DataConst::XlsAnswerPerFileByte * fileBytes;
#ifdef SORVANTA_XLS_ASAN
    // redzones, the quarantine of freed blocks and slower code
    limits.AddressSpace += qint64(1) << 30;
    limits.CpuMilliseconds *= 4;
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
            Damaged(DataConst::XlsReaderTimedOut.arg(limits.CpuMilliseconds / 1000.0));
        case TChildEnd::AnswerTooLarge:
            FailWorkbook(DataConst::XlsAnswerTooLarge.arg(limits.MaxAnswerBytes));
        }
        FBook = DecodeXlsAnswer(std::move(child.Answer));
    }

    QString FFileName;
    TXlsBook FBook;
};

}  // namespace

std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(const QString &fileName)
{
    return std::make_unique<TXlsReader>(fileName);
}

std::unique_ptr<TWorkbookReader> OpenXlsAnswer(const QString &fileName, std::string answer)
{
    return std::make_unique<TXlsReader>(fileName, std::move(answer));
}
