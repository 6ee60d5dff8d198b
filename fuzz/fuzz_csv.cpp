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
#include <tuple>
#include <vector>

namespace {

using TCells = std::vector<std::tuple<int, int, std::string>>;

TCells CellsOf(const TSheetData &sheet)
{
    TCells cells;
    sheet.ForEachCell([&](int row, int column, uint32_t text) {
        FUZZ_CHECK(!(text & TSheetData::SharedBit));
        cells.emplace_back(row, column, std::string(sheet.OwnText(text)));
    });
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
