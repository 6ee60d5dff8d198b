#pragma once
// What one worksheet holds once read: the text of every cell with a value,
// kept compactly (one string pool, one sorted cell array, one row index), and
// the number formatting that turns stored values into the text a user sees.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A pool of UTF-8 texts addressed by index. Workbooks share one for their
// shared strings; each sheet has one for its own texts.
class TStringPool
{
public:
    uint32_t Add(std::string_view text);
    std::string_view At(uint32_t index) const
    {
        return std::string_view(FBytes.data() + FOffsets[index], FOffsets[index + 1] - FOffsets[index]);
    }
    uint32_t Count() const { return uint32_t(FOffsets.size() - 1); }
    size_t Bytes() const { return FBytes.size(); }
    void Clear();
    // Gives back the room set aside when less than half of it is used.
    void Shrink();

private:
    std::string FBytes;
    std::vector<uint64_t> FOffsets{0};
};

// How a cell's number format shows a number (the value model: uSheetData.cpp).
// The low four bits are the kind; for the kinds that show seconds, bits 4 and
// 5 hold how many decimals of a second the format shows (0 to 3).
enum class TNumberKind : uint8_t {
    General,
    Date,            // yyyy-mm-dd
    DateTime,        // yyyy-mm-dd hh:mm:ss
    Time,            // hh:mm:ss, the time of day
    ElapsedHours,    // [h]:mm:ss, hours counted past 24
    ElapsedMinutes,  // [mm]:ss, minutes counted past 60
    ElapsedSeconds,  // [ss], seconds counted past 60
};
constexpr TNumberKind NumberKindBase(TNumberKind kind)
{
    return TNumberKind(uint8_t(kind) & 0x0F);
}
constexpr int NumberKindDecimals(TNumberKind kind)
{
    return (uint8_t(kind) >> 4) & 3;
}
constexpr TNumberKind WithDecimals(TNumberKind kind, int decimals)
{
    return TNumberKind(uint8_t(uint8_t(kind) & 0x0F) | uint8_t((decimals < 0 ? 0 : decimals > 3 ? 3 : decimals) << 4));
}

// A sheet kept as the text it was read from, split into cells when a row is
// asked for (a CSV file's): it knows its used range and its number of cells.
class TTextSheet
{
public:
    virtual ~TTextSheet() = default;
    // Empty when the cell is; valid until the next call. Not for two threads at once.
    virtual std::string_view CellUtf8(int row, int column) const = 0;
    // Calls visit(row, column, text) for every cell with a value, in row and column order.
    virtual void ForEachText(const std::function<void(int, int, std::string_view)> &visit) const = 0;
    virtual int FirstRow() const = 0;
    virtual int RowsCount() const = 0;
    virtual int64_t CellCount() const = 0;
};

// The cells of one sheet. Cells are added in any order; Finish() sorts them
// (a no-op for the usual row-by-row order) and builds the row index.
// Columns run from 1 to 16384 (DataConst::SpreadsheetMaxColumns).
class TSheetData
{
public:
    static constexpr uint32_t SharedBit = 0x80000000u;

    explicit TSheetData(std::shared_ptr<const TStringPool> shared = nullptr) : FShared(std::move(shared)) {}
    // A sheet of a text sheet's cells, which it holds; nothing is added to it.
    explicit TSheetData(std::unique_ptr<const TTextSheet> text);

    // Adds a cell whose text is in the sheet's own pool. Empty texts are not kept.
    // Returns false when the cell cap is reached.
    bool AddText(int row, int column, std::string_view text);
    // Adds a cell that shows shared string `index` of the workbook.
    bool AddShared(int row, int column, uint32_t index);
    // Adds a number cell, kept as its value: its text (FormatNumber) is made
    // when the cell is asked for, so that cells nobody reads cost no formatting.
    bool AddNumber(int row, int column, double value, TNumberKind kind);
    // Room for about so many cells, set aside before they are added (at most the
    // cell cap): a large sheet's cells are then never copied as they grow. Pages
    // set aside and never written take no memory.
    void Reserve(int64_t cells);
    // The date system of the numbers added by AddNumber.
    void SetDate1904(bool date1904) { FDate1904 = date1904; }
    void Finish();

    // "" when empty. Not for two threads at once: it keeps the long shared
    // strings it has made into text.
    QString Cell(int row, int column) const;
    // The same text as UTF-8: a view of the stored text, or of `scratch` for a
    // number, valid while both are. Empty when the cell is.
    std::string_view CellUtf8(int row, int column, std::string &scratch) const;
    int FirstRow() const { return FFirstRow; }    // 1 and 1 for a sheet without values,
    int RowsCount() const { return FRowsCount; }  // as a spreadsheet's used range is then A1
    int64_t CellCount() const { return FText ? FText->CellCount() : int64_t(FCells.size()); }
    // Calls visit(row, column, text) for every cell with a value, in row and
    // column order (after Finish), with its text as CellUtf8 gives it.
    void ForEachText(const std::function<void(int, int, std::string_view)> &visit) const;
    // Calls visit(row, column, text) for every cell, in row and column order
    // (after Finish); text is SharedBit | an index into the shared pool, or an
    // index for OwnText. For sheets built by AddText and AddShared only (the
    // .xls reader's): a number cell of AddNumber has no such index, and a
    // sheet of a text sheet no cell records.
    template <class F>
    void ForEachCell(F &&visit) const
    {
        for (const TCell &c : FCells)
            visit(int(c.Row), int(c.Column),
                  c.Kind == OwnKind      ? c.Value
                  : c.Kind == SharedKind ? c.Value | SharedBit
                                         : 0u);
    }
    std::string_view OwnText(uint32_t index) const { return FOwn.At(index); }

private:
    // TCell::Kind: a text of the own pool, a shared string, or a number of one
    // of these kinds; a number is the whole number in Value, or FNumbers[Value].
    static constexpr uint8_t OwnKind = 0, SharedKind = 1, WholeNumberKind = 2, NumberKind = 3;
    struct TCell
    {
        int32_t Row;
        uint16_t Column;
        uint8_t Kind;
        TNumberKind Format;  // of a number
        uint32_t Value;
    };
    static_assert(sizeof(TCell) == 12);
    bool Push(const TCell &cell);
    // The cell at a place, or null.
    const TCell *Find(int row, int column) const;
    // A cell's text (empty for none); a number's is made in scratch.
    std::string_view TextOf(const TCell *cell, std::string &scratch) const;

    std::shared_ptr<const TStringPool> FShared;
    TStringPool FOwn;
    std::vector<double> FNumbers;
    std::vector<TCell> FCells;
    std::vector<uint32_t> FRowStart;  // for row FFirstRow + k: first cell index; one extra at the end
    std::unique_ptr<const TTextSheet> FText;
    // Long shared strings as texts, made once however many cells show them:
    // every cell's text shares the one copy (QString's implicit sharing).
    mutable std::unordered_map<uint32_t, QString> FLongShared;
    bool FSorted = true;
    bool FDate1904 = false;
    int FFirstRow = 1;
    int FRowsCount = 1;
};

// The kind of a number format: built-in format ids and custom format codes.
TNumberKind NumberKindOfFormat(int numFmtId, const QString &formatCode);
// A number as the general format shows it: up to 15 significant digits, no
// trailing zeros, "E" notation for very large and very small magnitudes.
std::string FormatGeneralNumber(double value);
// A date serial as text of the kind's shape (yyyy-mm-dd, yyyy-mm-dd hh:mm:ss,
// hh:mm:ss, or an elapsed time such as 36:00:00), seconds with the kind's
// decimals. Falls back to the general number when the serial is negative or
// lies past the calendar's last day (9999-12-31).
std::string FormatDateSerial(double serial, TNumberKind kind, bool date1904);
// A stored number as its cell shows it: the one place where both readers turn
// a number into text (the value model, decision 15).
std::string FormatNumber(double value, TNumberKind kind, bool date1904);
// The texts of the other stored values, the same for both readers.
inline constexpr std::string_view BooleanText(bool value)
{
    return value ? "TRUE" : "FALSE";
}
