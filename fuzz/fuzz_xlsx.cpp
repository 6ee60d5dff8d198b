// Fuzz target: a .xlsx workbook opened by the program's own reader; every sheet is
// read whole and its used range walked cell by cell.

#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzSupport::FuzzWorkbook(data, size, ".xlsx", [](const QString &path) { return OpenXlsxWorkbook(path); });
}
