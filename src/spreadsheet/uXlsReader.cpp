// .xls reading. FreeXL reads the cells, but it gives formula cells as empty
// and booleans as the numbers 0 and 1. So the workbook stream is also walked
// here, through a small compound-file reader of its own, for the records that
// FreeXL leaves out: FORMULA (with its saved value, and the STRING record that
// follows a text result) and BOOLERR. Their texts overlay FreeXL's cells.

#include "uWorkbookReader.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct TReadFailure
{
    QString Reason;
    bool Plain = false;  // the reason speaks for itself, whatever step found it
};
[[noreturn]] void Fail(const QString &reason) { throw TReadFailure{reason}; }
[[noreturn]] void FailPlain(const QString &reason) { throw TReadFailure{reason, true}; }

// The largest sheet a BIFF8 workbook can hold.
constexpr uint32_t XlsMaxRows = 65536;
constexpr uint32_t XlsMaxColumns = 256;

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// ---- compound file: just enough to take out one stream ----

class TCompoundFile
{
public:
    explicit TCompoundFile(const QByteArray &bytes)
        : FData(reinterpret_cast<const uint8_t *>(bytes.constData())), FSize(size_t(bytes.size()))
    {
        if (FSize < 512 || std::memcmp(FData, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            Fail(QStringLiteral("the compound file header is missing."));
        FShift = U16(FData + 0x1E);
        FMiniShift = U16(FData + 0x20);
        if ((FShift != 9 && FShift != 12) || FMiniShift != 6)
            Fail(QStringLiteral("the compound file has an unknown sector size."));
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
                Fail(QStringLiteral("the compound file's sector table loops."));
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
            Fail(QStringLiteral("the compound file's sector table is too long."));
        FFat.reserve(fatSectors.size() * FSectorSize / 4);
        for (uint32_t s : fatSectors) {
            const uint8_t *p = Sector(s);
            for (size_t i = 0; i < FSectorSize / 4; ++i)
                FFat.push_back(U32(p + 4 * i));
        }
        FDirectory = ReadChain(U32(FData + 0x30), FFat, FShift, nullptr, SIZE_MAX);
        if (FDirectory.size() < 128)
            Fail(QStringLiteral("the compound file has no directory."));
        // root entry: the mini stream
        const uint8_t *root = reinterpret_cast<const uint8_t *>(FDirectory.data());
        FMiniStream = ReadChain(U32(root + 0x74), FFat, FShift, nullptr, U32(root + 0x78));
        const std::string miniFat = ReadChain(U32(FData + 0x3C), FFat, FShift, nullptr, SIZE_MAX);
        for (size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            FMiniFat.push_back(U32(reinterpret_cast<const uint8_t *>(miniFat.data()) + i));
    }

    // The stream with one of the names, or empty when none is there.
    std::string Stream(std::initializer_list<const char16_t *> names, bool &found) const
    {
        found = false;
        const uint8_t *d = reinterpret_cast<const uint8_t *>(FDirectory.data());
        for (size_t off = 0; off + 128 <= FDirectory.size(); off += 128) {
            const uint8_t *e = d + off;
            if (e[0x42] != 2)
                continue;
            const int len = std::min<int>(U16(e + 0x40), 64) / 2;
            std::u16string name;
            for (int i = 0; i < len; ++i) {
                const char16_t c = U16(e + 2 * i);
                if (c == 0)
                    break;
                name.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
            }
            for (const char16_t *wanted : names) {
                std::u16string w(wanted);
                for (char16_t &c : w)
                    if (c >= u'a' && c <= u'z')
                        c = char16_t(c - 32);
                if (w != name)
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
            Fail(QStringLiteral("the compound file is truncated."));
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
        size_t steps = 0;
        for (uint32_t id = start; id < 0xFFFFFFFA && out.size() < size;) {
            if (id >= table.size() || ++steps > units)
                Fail(QStringLiteral("a stream's sector chain is broken."));
            if (mini) {
                const size_t off = size_t(id) << shift;
                if (off + unit > mini->size())
                    Fail(QStringLiteral("a stream lies outside the mini stream."));
                out.append(*mini, off, unit);
            } else {
                out.append(reinterpret_cast<const char *>(Sector(id)), unit);
            }
            id = table[id];
        }
        if (size != SIZE_MAX) {
            if (out.size() < size)
                Fail(QStringLiteral("a stream is shorter than its directory entry says."));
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

struct TOverlayCell
{
    int Row;
    int Column;
    std::string Text;
};

struct TBoundSheet
{
    QString Name;
    uint32_t Offset;
    uint8_t Type;
    std::vector<TOverlayCell> Cells;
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
    TBiffScanner(const std::string &stream) : FData(reinterpret_cast<const uint8_t *>(stream.data())), FSize(stream.size()) {}

    std::vector<TBoundSheet> Scan()
    {
        size_t pos = 0;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || type != 0x0809 || len < 4)
            Fail(QStringLiteral("the workbook stream does not start with a BOF record."));
        FBiff8 = U16(p) >= 0x0600;
        pos += 4 + len;
        std::map<int, QString> formats;
        std::vector<int> xfFormats;
        while (Record(pos, type, len, p)) {
            pos += 4 + len;
            if (type == 0x000A)
                break;
            switch (type) {
            case 0x002F:
                Fail(DataConst::XlsEncrypted);
            case 0x0022:
                if (len >= 2)
                    FDate1904 = U16(p) == 1;
                break;
            case 0x0085:
                if (len >= 7) {
                    TBoundSheet s;
                    s.Offset = U32(p);
                    s.Type = p[5];
                    size_t used = 0;
                    s.Name = FBiff8 ? ShortString(p + 6, len - 6, used) : Latin1(p + 7, std::min<size_t>(p[6], len - 7));
                    FSheets.push_back(std::move(s));
                }
                break;
            case 0x041E:
                if (len >= 3) {
                    size_t used = 0;
                    formats[U16(p)] = FBiff8 ? LongString(p + 2, len - 2, used, pos) : Latin1(p + 3, std::min<size_t>(p[2], len - 3));
                }
                break;
            case 0x00E0:
                if (len >= 4)
                    xfFormats.push_back(U16(p + 2));
                break;
            default:
                break;
            }
        }
        for (int id : xfFormats) {
            auto it = formats.find(id);
            FXfKinds.push_back(NumberKindOfFormat(id, it == formats.end() ? QString() : it->second));
        }
        // Each sheet's records are scanned once: sheets that claim the same start would
        // multiply them.
        std::set<uint32_t> starts;
        for (TBoundSheet &s : FSheets) {
            if (s.Type != 0)
                continue;
            if (!starts.insert(s.Offset).second)
                Fail(QStringLiteral("two sheets start at the same place."));
            ScanSheet(s);
        }
        return std::move(FSheets);
    }

private:
    bool Record(size_t pos, uint16_t &type, uint16_t &len, const uint8_t *&p) const
    {
        if (pos + 4 > FSize)
            return false;
        type = U16(FData + pos);
        len = U16(FData + pos + 2);
        if (pos + 4 + len > FSize)
            Fail(QStringLiteral("the workbook stream is truncated."));
        p = FData + pos + 4;
        return true;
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
            if (!Record(next, type, len, c) || type != 0x003C || len < 1)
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

    std::string FormulaNumber(double v, uint16_t xf) const
    {
        const TNumberKind kind = xf < FXfKinds.size() ? FXfKinds[xf] : TNumberKind::General;
        return FormatNumber(v, kind, FDate1904);
    }

    void ScanSheet(TBoundSheet &sheet)
    {
        size_t pos = sheet.Offset;
        uint16_t type, len;
        const uint8_t *p;
        if (!Record(pos, type, len, p) || type != 0x0809)
            Fail(QStringLiteral("sheet \"%1\" does not start where the workbook says.").arg(sheet.Name));
        pos += 4 + len;
        int depth = 1;
        int pendingRow = -1, pendingColumn = -1;  // a formula whose text follows in a STRING record
        while (depth > 0 && Record(pos, type, len, p)) {
            const size_t next = pos + 4 + len;
            switch (type) {
            case 0x0809:
                ++depth;  // an embedded chart's substream
                break;
            case 0x000A:
                --depth;
                break;
            case 0x0006:
            case 0x0206:
            case 0x0406:
                if (depth == 1 && len >= 14) {
                    const int row = U16(p) + 1, column = U16(p + 2) + 1;
                    const uint16_t xf = U16(p + 4);
                    const uint8_t *num = p + 6;
                    pendingRow = -1;
                    if (U16(num + 6) == 0xFFFF) {
                        switch (num[0]) {
                        case 0: pendingRow = row, pendingColumn = column; break;
                        case 1: sheet.Cells.push_back({row, column, num[2] ? "TRUE" : "FALSE"}); break;
                        case 2: sheet.Cells.push_back({row, column, ErrorText(num[2])}); break;
                        default: break;  // empty text
                        }
                    } else {
                        double v;
                        std::memcpy(&v, num, 8);
                        sheet.Cells.push_back({row, column, FormulaNumber(v, xf)});
                    }
                }
                break;
            case 0x0200:
                // The sheet's claimed size: FreeXL sets memory aside for all of it
                // before anything is read, so a size no .xls sheet can have is damage.
                if (depth == 1 && len >= (FBiff8 ? 14 : 10)) {
                    const uint32_t rows = FBiff8 ? U32(p + 4) : U16(p + 2);
                    const uint32_t columns = FBiff8 ? U16(p + 10) : U16(p + 6);
                    if (rows > XlsMaxRows || columns > XlsMaxColumns)
                        FailPlain(DataConst::WorkbookDamaged.arg(
                            QStringLiteral("sheet \"%1\" claims %2 rows and %3 columns, more than an .xls sheet holds.")
                                .arg(sheet.Name)
                                .arg(rows)
                                .arg(columns)));
                }
                break;
            case 0x0207:
                if (depth == 1 && pendingRow > 0) {
                    size_t used = 0;
                    QString text;
                    if (FBiff8)
                        text = LongString(p, len, used, next);
                    else if (len >= 2)
                        text = Latin1(p + 2, std::min<size_t>(U16(p), len - 2));
                    sheet.Cells.push_back({pendingRow, pendingColumn, text.toStdString()});
                    pendingRow = -1;
                }
                break;
            case 0x0205:
                if (depth == 1 && len >= 8) {
                    const int row = U16(p) + 1, column = U16(p + 2) + 1;
                    sheet.Cells.push_back({row, column, p[7] ? ErrorText(p[6]) : (p[6] ? "TRUE" : "FALSE")});
                }
                break;
            default:
                break;
            }
            pos = next;
        }
    }

    const uint8_t *FData;
    size_t FSize;
    bool FBiff8 = true;
    bool FDate1904 = false;
    std::vector<TNumberKind> FXfKinds;
    std::vector<TBoundSheet> FSheets;
};

// FreeXL can crash on some damaged files (it was seen writing past a heap
// buffer inside freexl_open). So it first reads the whole file in a child
// process that does nothing else and may die; only when that child finishes
// cleanly does this process hand the file to FreeXL. A child that runs past a
// minute is ended by its alarm. Returns false when the child did not finish.
bool FreeXLReadsSafely(const QByteArray &path)
{
    const pid_t pid = fork();
    if (pid < 0)
        return true;  // no child to probe with: go on as before
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        alarm(60);
        const void *handle = nullptr;
        if (freexl_open(path.constData(), &handle) == FREEXL_OK) {
            unsigned int count = 0;
            freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
            for (unsigned i = 0; i < count && i < unsigned(DataConst::SpreadsheetMaxSheets); ++i) {
                const char *name = nullptr;
                freexl_get_worksheet_name(handle, uint16_t(i), &name);
                unsigned int rows = 0;
                unsigned short columns = 0;
                if (freexl_select_active_worksheet(handle, uint16_t(i)) != FREEXL_OK
                    || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
                    continue;
                for (unsigned r = 0; r < rows; ++r)
                    for (unsigned c = 0; c < columns; ++c) {
                        FreeXL_CellValue v;
                        freexl_get_cell_value(handle, r, uint16_t(c), &v);
                    }
            }
        }
        if (handle)
            freexl_close(handle);
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString FreeXLReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("The file cannot be found.");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("Out of memory.");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("It holds no workbook stream.");
    case FREEXL_BIFF_INVALID_BOF: return DataConst::WorkbookDamaged.arg(QStringLiteral("a BOF record is invalid."));
    case FREEXL_BIFF_INVALID_SST: return DataConst::WorkbookDamaged.arg(QStringLiteral("the shared strings are invalid."));
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("Its character set is not supported.");
    case FREEXL_INVALID_CHARACTER: return DataConst::WorkbookDamaged.arg(QStringLiteral("a text holds an invalid character."));
    default: return DataConst::WorkbookDamaged.arg(QStringLiteral("FreeXL error %1.").arg(code));
    }
}

class TXlsReader : public TWorkbookReader
{
public:
    explicit TXlsReader(const QString &fileName) : FFileName(fileName)
    {
        try {
            Open();
        } catch (const TReadFailure &f) {
            Close();
            throw ESorvantaError(DataConst::CannotOpenWorkbook.arg(FFileName, f.Reason));
        }
    }
    ~TXlsReader() override { Close(); }
    const QStringList &SheetNames() const override { return FNames; }

    std::unique_ptr<TSheetData> ReadSheet(int index) override
    {
        const QString name = index >= 0 && index < FNames.size() ? FNames[index] : QString::number(index + 1);
        try {
            if (index < 0 || index >= FNames.size())
                Fail(DataConst::ServerIndexOutOfRange.arg(index + 1).arg(FNames.size()));
            if (freexl_select_active_worksheet(FHandle, uint16_t(index)) != FREEXL_OK)
                Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("the sheet cannot be selected.")));
            unsigned int rows = 0;
            unsigned short columns = 0;
            if (freexl_worksheet_dimensions(FHandle, &rows, &columns) != FREEXL_OK)
                Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("the sheet's size cannot be read.")));
            if (rows > unsigned(DataConst::SpreadsheetMaxRows) || columns > DataConst::SpreadsheetMaxColumns)
                Fail(DataConst::WorkbookTooLarge.arg(QStringLiteral("the sheet has %1 rows and %2 columns.").arg(rows).arg(columns)));
            auto sheet = std::make_unique<TSheetData>();
            for (unsigned r = 0; r < rows; ++r) {
                for (unsigned c = 0; c < columns; ++c) {
                    FreeXL_CellValue v;
                    if (freexl_get_cell_value(FHandle, r, uint16_t(c), &v) != FREEXL_OK)
                        Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("cell (%1, %2) cannot be read.").arg(r + 1).arg(c + 1)));
                    bool ok = true;
                    switch (v.type) {
                    case FREEXL_CELL_INT:
                        ok = sheet->AddText(int(r + 1), int(c + 1), FormatGeneralNumber(v.value.int_value));
                        break;
                    case FREEXL_CELL_DOUBLE:
                        ok = sheet->AddText(int(r + 1), int(c + 1), FormatGeneralNumber(v.value.double_value));
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (v.value.text_value)
                            ok = sheet->AddText(int(r + 1), int(c + 1), v.value.text_value);
                        break;
                    default:
                        break;
                    }
                    if (!ok)
                        Fail(DataConst::WorkbookTooLarge.arg(QStringLiteral("the sheet has more than %1 cells with values.")
                                                                 .arg(DataConst::SpreadsheetMaxCells)));
                }
            }
            // formula values and booleans, which FreeXL leaves out or gives as numbers
            const TBoundSheet *b = FOverlay[size_t(index)];
            if (!b)
                Fail(DataConst::XlsFormulaUnreadable.arg(QStringLiteral("the sheet's records cannot be found.")));
            {
                for (const TOverlayCell &c : b->Cells) {
                    if (c.Row > DataConst::SpreadsheetMaxRows || c.Column > DataConst::SpreadsheetMaxColumns)
                        continue;
                    if (c.Text.empty())
                        continue;
                    if (!sheet->AddText(c.Row, c.Column, c.Text))
                        Fail(DataConst::WorkbookTooLarge.arg(QStringLiteral("the sheet has more than %1 cells with values.")
                                                                 .arg(DataConst::SpreadsheetMaxCells)));
                }
            }
            sheet->Finish();
            return sheet;
        } catch (const TReadFailure &f) {
            throw ESorvantaError(DataConst::CannotReadSheet.arg(FFileName, name, f.Reason));
        }
    }

private:
    void Close()
    {
        if (FHandle)
            freexl_close(FHandle);
        FHandle = nullptr;
    }

    void Open()
    {
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly))
            Fail(file.errorString());
        if (file.size() > DataConst::SpreadsheetMaxXlsBytes)
            Fail(DataConst::WorkbookTooLarge.arg(QStringLiteral("the file has %1 bytes, more than %2.")
                                                     .arg(file.size())
                                                     .arg(DataConst::SpreadsheetMaxXlsBytes)));
        const QByteArray bytes = file.readAll();
        file.close();

        // Our own walk first: it finds encryption and damage before FreeXL sees them.
        bool found = false;
        TCompoundFile cfb(bytes);
        const std::string stream = cfb.Stream({u"Workbook", u"Book"}, found);
        if (!found)
            Fail(QStringLiteral("It is a compound document without a workbook stream (not an Excel workbook)."));
        std::vector<TBoundSheet> sheets;
        try {
            sheets = TBiffScanner(stream).Scan();
        } catch (const TReadFailure &f) {
            if (f.Plain || f.Reason == DataConst::XlsEncrypted)
                throw;
            Fail(DataConst::XlsFormulaUnreadable.arg(f.Reason));
        }

        if (!FreeXLReadsSafely(QFile::encodeName(FFileName)))
            Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("the .xls reader stops on its records.")));
        const int rc = freexl_open(QFile::encodeName(FFileName).constData(), &FHandle);
        if (rc != FREEXL_OK)
            Fail(FreeXLReason(rc));
        unsigned int info = 0;
        if (freexl_get_info(FHandle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            Fail(DataConst::XlsEncrypted);
        unsigned int count = 0;
        if (freexl_get_info(FHandle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("the sheets cannot be counted.")));
        if (count > unsigned(DataConst::SpreadsheetMaxSheets))
            Fail(DataConst::WorkbookTooLarge.arg(QStringLiteral("it has more than %1 sheets.").arg(DataConst::SpreadsheetMaxSheets)));
        for (unsigned i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(FHandle, uint16_t(i), &name) != FREEXL_OK)
                Fail(DataConst::WorkbookDamaged.arg(QStringLiteral("the name of sheet %1 cannot be read.").arg(i + 1)));
            FNames.append(QString::fromUtf8(name ? name : ""));
        }
        FSheets = std::move(sheets);
        // FreeXL's sheets in order are the workbook's worksheets; match by name, else by place.
        std::vector<const TBoundSheet *> worksheets;
        for (const TBoundSheet &b : FSheets)
            if (b.Type == 0)
                worksheets.push_back(&b);
        for (int i = 0; i < FNames.size(); ++i) {
            const TBoundSheet *match = nullptr;
            for (const TBoundSheet *b : worksheets)
                if (b->Name == FNames[i])
                    match = b;
            if (!match && worksheets.size() == size_t(FNames.size()))
                match = worksheets[size_t(i)];
            FOverlay.push_back(match);
        }
    }

    QString FFileName;
    const void *FHandle = nullptr;
    QStringList FNames;
    std::vector<TBoundSheet> FSheets;
    std::vector<const TBoundSheet *> FOverlay;
};

} // namespace

std::unique_ptr<TWorkbookReader> OpenXlsWorkbook(const QString &fileName)
{
    return std::make_unique<TXlsReader>(fileName);
}
