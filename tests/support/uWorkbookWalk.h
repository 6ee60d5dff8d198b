#pragma once
// The walk over a workbook that the fuzz targets and the fuzz regressions
// share: opened by a reader, every sheet read whole and its used range walked
// as the import walks it, with the checks of what a reader promises. Each
// check goes to `check(held, promise)`: a fuzz target aborts on a broken
// promise, a test notes it.

#include "common/uErrors.h"
#include "spreadsheet/uSheetData.h"
#include "spreadsheet/uWorkbookReader.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace WorkbookWalk {

// Reads every sheet as the import does: its used range, and in every row of
// it the columns the column picker offers.
template <class TCheck>
void ReadEverySheet(TWorkbookReader &reader, TCheck &&check)
{
    const int sheets = int(reader.SheetNames().size());
    for (int i = 0; i < sheets; ++i) {
        std::unique_ptr<TSheetData> sheet;
        try {
            sheet = reader.ReadSheet(i);
        } catch (const ESorvantaError &e) {
            check(!e.Message().isEmpty(), "a sheet refused says why");
            continue;
        }
        check(sheet != nullptr, "a sheet read is there");
        if (!sheet)
            continue;
        const int first = sheet->FirstRow(), rows = sheet->RowsCount();
        check(first >= 1 && rows >= 1 && int64_t(first) + rows - 1 <= 1048576, "the used range lies in the sheet");
        check(sheet->CellCount() <= int64_t(rows) * 16384, "no more cells than the used range holds");
        // Rows past the first few thousand add time, not coverage.
        const int last = first + std::min(rows, 4096) - 1;
        int64_t seen = 0;
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= 100; ++c)
                seen += sheet->Cell(r, c).isEmpty() ? 0 : 1;
        check(seen <= sheet->CellCount(), "no more cells seen than the sheet counts");
        check(sheet->Cell(first - 1, 1).isEmpty() && sheet->Cell(first + rows, 1).isEmpty(),
              "nothing outside the used range");
    }
    // an index past the last sheet is refused, not read
    bool refused = false;
    try {
        reader.ReadSheet(sheets);
    } catch (const ESorvantaError &) {
        refused = true;
    }
    check(refused, "a sheet past the last is refused");
}

// Opens the workbook at `path` with `open` and reads every sheet; a refusal
// must name the file.
template <class TOpen, class TCheck>
void OpenAndReadEverySheet(const QString &path, TOpen &&open, TCheck &&check)
{
    std::unique_ptr<TWorkbookReader> reader;
    try {
        reader = open(path);
    } catch (const ESorvantaError &e) {
        check(e.Message().contains(path), "a refused workbook is named");
        return;
    }
    check(reader != nullptr, "an opened workbook has a reader");
    if (reader)
        ReadEverySheet(*reader, check);
}

}  // namespace WorkbookWalk
