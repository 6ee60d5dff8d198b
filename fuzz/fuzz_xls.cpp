// Fuzz target: a .xls workbook opened by the program's own reader; every sheet is
// read whole and its used range walked cell by cell.

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, ".xls");
    std::unique_ptr<TWorkbookReader> reader;
    try {
        reader = OpenXlsWorkbook(path);
    } catch (const ESorvantaError &e) {
        // every refusal names the file
        FUZZ_CHECK(e.Message().contains(path));
        return 0;
    }
    FUZZ_CHECK(reader);
    FuzzSupport::ReadEverySheet(*reader);
    return 0;
}
