#pragma once
// What the workbook fuzz targets share: the input written to a file of its
// own (the readers open files by name) and the walk the import makes.

#include "fuzz_support.h"

#include "spreadsheet/uWorkbookReader.h"
#include "support/uWorkbookWalk.h"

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

// A promise of a reader: a broken one aborts, so that libFuzzer keeps the input.
inline void Promise(bool held, const char *promise)
{
    if (!held) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Reads every sheet as the import does (support/uWorkbookWalk.h).
inline void ReadEverySheet(TWorkbookReader &reader)
{
    WorkbookWalk::ReadEverySheet(reader, Promise);
}

// Opens the fuzz bytes as a workbook with `open` and reads every sheet; a
// refusal must name the file.
template <class TOpen>
int FuzzWorkbook(const uint8_t *data, size_t size, const char *suffix, TOpen open)
{
    WorkbookWalk::OpenAndReadEverySheet(WriteInput(data, size, suffix), open, Promise);
    return 0;
}

}  // namespace FuzzSupport
