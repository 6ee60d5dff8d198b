#pragma once
// What the two workbook fuzz targets share: the input written to a file of
// its own (the readers open files by name) and the walk the import makes.

#include "fuzz_support.h"

#include "spreadsheet/uWorkbookReader.h"

#include <QString>

#include <string>
#include <unistd.h>

namespace FuzzSupport {

// The readers open files by name: the input goes to one file of this process,
// rewritten for every input (in /dev/shm when there is one, so it stays in memory).
inline QString WriteInput(const uint8_t *data, size_t size, const char *suffix)
{
    static const std::string path = [suffix] {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        return std::string(dir) + "/sorvanta-fuzz-" + std::to_string(getpid()) + suffix;
    }();
    static const bool removedAtExit = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)removedAtExit;
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
    return QString::fromStdString(path);
}

// Reads every sheet of a workbook as the import does: its used range, and in
// every row of it the columns the column picker offers.
inline void ReadEverySheet(TWorkbookReader &reader)
{
    const int sheets = int(reader.SheetNames().size());
    for (int i = 0; i < sheets; ++i) {
        std::unique_ptr<TSheetData> sheet;
        try {
            sheet = reader.ReadSheet(i);
        } catch (const ESorvantaError &e) {
            FUZZ_CHECK(!e.Message().isEmpty());
            continue;
        }
        FUZZ_CHECK(sheet);
        const int first = sheet->FirstRow(), rows = sheet->RowsCount();
        FUZZ_CHECK(first >= 1 && rows >= 1 && int64_t(first) + rows - 1 <= 1048576);
        FUZZ_CHECK(sheet->CellCount() <= int64_t(rows) * 16384);
        // Rows past the first few thousand add time, not coverage.
        const int last = first + std::min(rows, 4096) - 1;
        int64_t seen = 0;
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= 100; ++c)
                seen += sheet->Cell(r, c).isEmpty() ? 0 : 1;
        FUZZ_CHECK(seen <= sheet->CellCount());
        FUZZ_CHECK(sheet->Cell(first - 1, 1).isEmpty() && sheet->Cell(first + rows, 1).isEmpty());
    }
    // an index past the last sheet is refused, not read
    bool refused = false;
    try {
        reader.ReadSheet(sheets);
    } catch (const ESorvantaError &) {
        refused = true;
    }
    FUZZ_CHECK(refused);
}

// Opens the fuzz bytes as a workbook with `open` and reads every sheet; a
// refusal must name the file.
template <class TOpen>
int FuzzWorkbook(const uint8_t *data, size_t size, const char *suffix, TOpen open)
{
    const QString path = WriteInput(data, size, suffix);
    std::unique_ptr<TWorkbookReader> reader;
    try {
        reader = open(path);
    } catch (const ESorvantaError &e) {
        FUZZ_CHECK(e.Message().contains(path));
        return 0;
    }
    FUZZ_CHECK(reader);
    ReadEverySheet(*reader);
    return 0;
}

}  // namespace FuzzSupport
