// Fuzz target: the bytes of a CSV file through the decoder, the delimiter
// rule and the record parser into a sheet. A read either fails with a
// message naming the file, or gives cells that, written back as RFC 4180
// with every field quoted, read back the same.

#include "fuzz_support.h"

#include "common/uErrors.h"
#include "spreadsheet/uCsvReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using TCells = std::vector<std::tuple<int, int, std::string>>;

// Every cell, each also asked for on its own; they fill the used range and
// are as many as the sheet counts.
TCells CellsOf(const TSheetData &sheet)
{
    TCells cells;
    sheet.ForEachText(
        [&](int row, int column, std::string_view text) { cells.emplace_back(row, column, std::string(text)); });
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const auto &[row, column, text] = *it;
        FUZZ_CHECK(sheet.Cell(row, column) == QString::fromStdString(text));
        FUZZ_CHECK(row >= sheet.FirstRow() && row < sheet.FirstRow() + sheet.RowsCount());
    }
    FUZZ_CHECK(int64_t(cells.size()) == sheet.CellCount());
    if (!cells.empty())
        FUZZ_CHECK(std::get<0>(cells.front()) == sheet.FirstRow()
                   && std::get<0>(cells.back()) == sheet.FirstRow() + sheet.RowsCount() - 1);
    return cells;
}

// The cells as a CSV text: rows from 1 to the last with a cell, every field
// quoted, CR LF between rows.
QByteArray Written(const TCells &cells)
{
    QByteArray text;
    int row = 1, written = 0;  // fields written in this row
    for (const auto &[r, c, value] : cells) {
        for (; row < r; ++row, written = 0)
            text += "\r\n";
        for (; written + 1 < c; ++written)
            text += written ? ",\"\"" : "\"\"";
        text += written ? ",\"" : "\"";
        for (const char ch : value)
            text += ch == '"' ? QByteArray("\"\"") : QByteArray(1, ch);
        text += '"';
        ++written;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("fuzz.csv");
    std::unique_ptr<TSheetData> sheet;
    try {
        sheet = ReadCsvBytes(bytes, name);
    } catch (const ESorvantaError &e) {
        FUZZ_CHECK(e.Message().contains(name));
        return 0;
    }
    const TCells cells = CellsOf(*sheet);
    size_t chars = 0;
    for (const auto &cell : cells) {
        FUZZ_CHECK(!std::get<2>(cell).empty());
        FUZZ_CHECK(std::get<2>(cell).find('\0') == std::string::npos);
        chars += std::get<2>(cell).size();
    }
    // UTF-8 of UTF-16 input takes at most 3 bytes per 2; of other input, as
    // many bytes or 3 per invalid byte (U+FFFD).
    FUZZ_CHECK(chars <= 3 * size);
    std::unique_ptr<TSheetData> again;
    try {
        again = ReadCsvBytes(Written(cells), name);
    } catch (const ESorvantaError &) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(CellsOf(*again) == cells);
    return 0;
}
