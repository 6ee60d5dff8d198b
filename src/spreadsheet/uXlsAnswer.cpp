/*
 * Carries the contents of an .xls workbook between two processes as one byte string. On the
 * writing side, AddSheet and AddRefusedSheet collect sheet records while the texts gather in a
 * shared pool; Finish then puts the texts ahead of the sheets, so the reader knows every text
 * before a cell refers to one. DecodeXlsAnswer checks the whole string once and keeps it, with the
 * offset and count of each sheet's cells. TXlsBook::Sheet later unpacks one sheet from there
 * without checking again, so a rule dropped from the decoder is enforced nowhere else here.
 */
#include "spreadsheet/uXlsAnswer.h"

#include "spreadsheet/uWorkbookReader.h"

#include "common/uDataConst.h"
#include "common/uUtf8.h"

#include <cstring>

namespace {

constexpr char Magic[4] = {'S', 'V', 'X', 'A'};
constexpr uint8_t KindWorkbook = 0, KindRefused = 1;
constexpr uint8_t SheetCells = 0, SheetRefused = 1;
// Row, column and text index, 10 bytes in all. AddSheet writes this layout, and both the decoder's
// count limit and the steps of TXlsBook::Sheet depend on it.
constexpr size_t CellBytes = 4 + 2 + 4;

void PutU8(std::string &out, uint8_t v)
{
    out.push_back(char(v));
}
// Numbers are taken apart by shifts, so the bytes do not depend on the machine's own order: 0x0102
// is sent as 02 01.
void PutU16(std::string &out, uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}
void PutU32(std::string &out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}
void PutStr(std::string &out, std::string_view s)
{
    PutU32(out, uint32_t(s.size()));
    out.append(s);
}

// At most `max` bytes of UTF-8, cut before a character rather than inside one.
std::string Clip(const QString &text, int max)
{
    std::string s = text.toStdString();
    if (s.size() > size_t(max)) {
        size_t n = size_t(max);
        // Steps back while the first byte cut off continues a character. With max 4, "abcé" has 5
        // bytes and the cut would split the é, so "abc" remains; half a character would make the
        // reader refuse the answer.
        while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

[[noreturn]] void Malformed()
{
    FailWorkbook(DataConst::WorkbookDamaged.arg(DataConst::XlsAnswerMalformed));
}

// A cursor over the answer that checks what is left before each read, so the position never passes
// the end and Left cannot wrap below zero. It holds only a view: the string must stay alive and
// unchanged meanwhile.
class TAnswerReader
{
public:
    explicit TAnswerReader(std::string_view data) : FData(data) {}
    size_t Pos() const { return FPos; }
    size_t Left() const { return FData.size() - FPos; }
    void Need(size_t n) const
    {
        if (Left() < n)
            Malformed();
    }
    uint8_t U8()
    {
        Need(1);
        return uint8_t(FData[FPos++]);
    }
    uint16_t U16()
    {
        Need(2);
        const auto *p = reinterpret_cast<const uint8_t *>(FData.data() + FPos);
        FPos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32()
    {
        Need(4);
        const auto *p = reinterpret_cast<const uint8_t *>(FData.data() + FPos);
        FPos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    // A text of at most `max` bytes, checked as UTF-8.
    std::string_view Str(size_t max)
    {
        // The length comes from the answer itself, so it is held against the cap and then against
        // the bytes left before it is used. The result points into the answer and is not a copy.
        const uint32_t n = U32();
        if (n > max)
            Malformed();
        Need(n);
        const std::string_view s = FData.substr(FPos, n);
        FPos += n;
        if (!Utf8::IsValid(s))
            Malformed();
        return s;
    }
    QString Text(size_t max)
    {
        const std::string_view s = Str(max);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    void Skip(size_t n)
    {
        Need(n);
        FPos += n;
    }

private:
    std::string_view FData;
    size_t FPos = 0;
};

// Reads without a bounds check, for cells whose extent DecodeXlsAnswer has already verified.
uint32_t ReadU32(const char *p)
{
    const auto *b = reinterpret_cast<const uint8_t *>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

}  // namespace

// ---- the child's side ----

void TXlsAnswerWriter::CheckSize() const
{
    // each text costs its bytes and its length
    if (qint64(FTexts->Bytes() + 4 * size_t(FTexts->Count()) + FSheets.size()) > FMaxBytes)
        FailWorkbook(DataConst::XlsAnswerTooLarge.arg(FMaxBytes));
}

// The sheet must be built on the pool that Texts() returns, because its shared indexes are sent
// unchanged. The sheet's own texts are added to the pool here and sent under their new index.
// DecodeXlsAnswer accepts the cells only in ascending order of row, then column.
void TXlsAnswerWriter::AddSheet(const QString &name, const TSheetData &sheet)
{
    PutStr(FSheets, Clip(name, DataConst::XlsMaxNameBytes));
    PutU8(FSheets, SheetCells);
    PutU32(FSheets, uint32_t(sheet.CellCount()));
    int64_t written = 0;
    sheet.ForEachCell([&](int row, int column, uint32_t text) {
        const uint32_t index =
            (text & TSheetData::SharedBit) ? text & ~TSheetData::SharedBit : FTexts->Add(sheet.OwnText(text));
        PutU32(FSheets, uint32_t(row));
        PutU16(FSheets, uint16_t(column));
        PutU32(FSheets, index);
        // Checked every 65536 cells, which is 655360 bytes of cell records, so an oversized sheet
        // stops early instead of growing to its end.
        if ((++written & 0xFFFF) == 0)
            CheckSize();
    });
    ++FSheetCount;
    CheckSize();
}

// The reason must not be empty: the decoder refuses an empty one, since an empty Refusal marks a
// readable sheet.
void TXlsAnswerWriter::AddRefusedSheet(const QString &name, const QString &reason)
{
    PutStr(FSheets, Clip(name, DataConst::XlsMaxNameBytes));
    PutU8(FSheets, SheetRefused);
    PutStr(FSheets, Clip(reason, DataConst::XlsMaxReasonBytes));
    ++FSheetCount;
    CheckSize();
}

std::string TXlsAnswerWriter::Finish()
{
    std::string out(Magic, sizeof Magic);
    PutU8(out, KindWorkbook);
    const uint32_t count = FTexts->Count();
    // Reserves the exact size, so the string need not grow by copying. Texts "ab" and "cde" take 5
    // + 4 + 5 + 8 + 4 = 26 bytes before the sheets.
    out.reserve(out.size() + 4 + FTexts->Bytes() + 4 * size_t(count) + 4 + FSheets.size());
    PutU32(out, count);
    for (uint32_t i = 0; i < count; ++i)
        PutStr(out, FTexts->At(i));
    // Frees the texts once they are copied, before the sheets are appended; the writer is of no
    // further use after this.
    FTexts->Clear();
    PutU32(out, FSheetCount);
    out += FSheets;
    return out;
}

std::string TXlsAnswerWriter::Refusal(const QString &reason)
{
    std::string out(Magic, sizeof Magic);
    PutU8(out, KindRefused);
    PutStr(out, Clip(reason, DataConst::XlsMaxReasonBytes));
    return out;
}

// ---- the program's side ----

TXlsBook DecodeXlsAnswer(std::string answer)
{
    TXlsBook book;
    // The answer moves into the book before it is read. Sheets keep offsets and not pointers into
    // it, so they stay right when the book itself is moved.
    book.FAnswer = std::move(answer);
    TAnswerReader in(book.FAnswer);
    in.Need(sizeof Magic);
    if (std::memcmp(book.FAnswer.data(), Magic, sizeof Magic) != 0)
        Malformed();
    in.Skip(sizeof Magic);
    const uint8_t kind = in.U8();
    if (kind == KindRefused) {
        const QString reason = in.Text(DataConst::XlsMaxReasonBytes);
        // A refusal has to give a reason and be the whole answer.
        if (reason.isEmpty() || in.Left() != 0)
            Malformed();
        FailWorkbook(reason);
    }
    if (kind != KindWorkbook)
        Malformed();

    const uint32_t textCount = in.U32();
    if (textCount > in.Left() / 5)  // a text takes its length and at least one byte
        Malformed();
    book.FTexts = std::make_shared<TStringPool>();
    // Cells name a text by its place in this list, so the texts must enter the pool in the order
    // they arrive.
    for (uint32_t i = 0; i < textCount; ++i) {
        const std::string_view text = in.Str(DataConst::XlsMaxTextBytes);
        if (text.empty())
            Malformed();
        book.FTexts->Add(text);
    }
    book.FTexts->Shrink();

    const uint32_t sheetCount = in.U32();
    if (sheetCount > uint32_t(DataConst::SpreadsheetMaxSheets))
        Malformed();
    for (uint32_t s = 0; s < sheetCount; ++s) {
        // Refused sheets are listed as well, so one index serves both FNames and FSheets.
        book.FNames.append(in.Text(DataConst::XlsMaxNameBytes));
        TXlsBook::TSheet sheet;
        const uint8_t state = in.U8();
        if (state == SheetRefused) {
            sheet.Refusal = in.Text(DataConst::XlsMaxReasonBytes);
            if (sheet.Refusal.isEmpty())
                Malformed();
        } else if (state == SheetCells) {
            const uint32_t count = in.U32();
            // Dividing what is left avoids a product that could overflow: 25 bytes left allow at
            // most 2 cells.
            if (count > DataConst::SpreadsheetMaxCells || count > in.Left() / CellBytes)
                Malformed();
            sheet.Cells = in.Pos();
            sheet.Count = count;
            uint32_t lastRow = 0, lastColumn = 0;
            for (uint32_t c = 0; c < count; ++c) {
                const uint32_t row = in.U32();
                const uint32_t column = in.U16();
                const uint32_t text = in.U32();
                if (row < 1 || row > uint32_t(DataConst::XlsMaxRows) || column < 1
                    || column > uint32_t(DataConst::XlsMaxColumns) || text >= textCount)
                    Malformed();
                // Within a row the column must grow, so no cell comes twice: after row 2, column
                // 5, another 2, 5 or a 2, 4 is refused, while 3, 1 passes.
                if (c > 0 && (row < lastRow || (row == lastRow && column <= lastColumn)))
                    Malformed();
                lastRow = row;
                lastColumn = column;
            }
        } else {
            Malformed();
        }
        book.FSheets.push_back(std::move(sheet));
    }
    // Bytes after the last sheet mean that the counts and the contents disagree.
    if (in.Left() != 0)
        Malformed();
    return book;
}

// The index is not checked and must be that of a listed sheet. A refused sheet has a count of 0
// and would come out empty, so Refusal has to be asked first. The sheet shares the book's text
// pool instead of copying the texts.
std::unique_ptr<TSheetData> TXlsBook::Sheet(int index) const
{
    const TSheet &s = FSheets[size_t(index)];
    auto sheet = std::make_unique<TSheetData>(FTexts);
    const char *p = FAnswer.data() + s.Cells;
    for (uint32_t c = 0; c < s.Count; ++c, p += CellBytes) {
        // Within a record the row starts at byte 0, the column at byte 4 and the text index at
        // byte 6.
        const int column = int(uint8_t(p[4]) | (uint8_t(p[5]) << 8));
        sheet->AddShared(int(ReadU32(p)), column, ReadU32(p + 6));
    }
    sheet->Finish();
    return sheet;
}

