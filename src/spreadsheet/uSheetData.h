#pragma once
// What one worksheet holds once read: the text of every cell with a value,
// kept compactly (one string pool, one sorted cell array, one row index), and
// the number formatting that turns stored values into the text a user sees.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    void Shrink();

private:
    std::string FBytes;
    std::vector<uint64_t> FOffsets{0};
};

// The cells of one sheet. Cells are added in any order; Finish() sorts them
// (a no-op for the usual row-by-row order) and builds the row index.
class TSheetData
{
public:
    static constexpr uint32_t SharedBit = 0x80000000u;

    explicit TSheetData(std::shared_ptr<const TStringPool> shared = nullptr) : FShared(std::move(shared)) {}

    // Adds a cell whose text is in the sheet's own pool. Empty texts are not kept.
    // Returns false when the cell cap is reached.
    bool AddText(int row, int column, std::string_view text);
    // Adds a cell that shows shared string `index` of the workbook.
    bool AddShared(int row, int column, uint32_t index);
    void Finish();

    QString Cell(int row, int column) const;     // "" when empty
    int FirstRow() const { return FFirstRow; }   // 1 and 1 for a sheet without values,
    int RowsCount() const { return FRowsCount; } // as a spreadsheet's used range is then A1
    int64_t CellCount() const { return int64_t(FCells.size()); }
    // Calls visit(row, column, text) for every cell, in row and column order
    // (after Finish); text is SharedBit | an index into the shared pool, or an
    // index for OwnText.
    template <class F> void ForEachCell(F &&visit) const
    {
        for (const TCell &c : FCells)
            visit(int(c.Row), int(c.Column), c.Text);
    }
    std::string_view OwnText(uint32_t index) const { return FOwn.At(index); }

private:
    struct TCell
    {
        int32_t Row;
        int32_t Column;
        uint32_t Text;  // SharedBit set: index into the shared pool, else into FOwn
    };
    bool Push(int row, int column, uint32_t text);

    std::shared_ptr<const TStringPool> FShared;
    TStringPool FOwn;
    std::vector<TCell> FCells;
    std::vector<uint32_t> FRowStart;  // for row FFirstRow + k: first cell index; one extra at the end
    bool FSorted = true;
    int FFirstRow = 1;
    int FRowsCount = 1;
};

// How a cell's number format shows a number.
enum class TNumberKind : uint8_t { General, Date, DateTime, Time };

// The kind of a number format: built-in format ids and custom format codes.
TNumberKind NumberKindOfFormat(int numFmtId, const QString &formatCode);
// A number as the general format shows it: up to 15 significant digits, no
// trailing zeros, "E" notation for very large and very small magnitudes.
std::string FormatGeneralNumber(double value);
// A date serial as ISO text: yyyy-mm-dd, yyyy-mm-dd hh:mm:ss or hh:mm:ss.
// Falls back to the general number when the serial lies outside the calendar.
std::string FormatDateSerial(double serial, TNumberKind kind, bool date1904);
// A stored number as its cell shows it.
std::string FormatNumber(double value, TNumberKind kind, bool date1904);
