// Fuzz target: the program's check of the .xls reader child's answer, fed
// any bytes. Whatever a child writes, the program either refuses it with its
// message or reads sheets that keep every promise of a sheet.

#include "fuzz_workbook.h"

#include "spreadsheet/uXlsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/fuzz/answer.xls");
    std::unique_ptr<TWorkbookReader> reader;
    try {
        reader = OpenXlsAnswer(path, std::string(reinterpret_cast<const char *>(data), size));
    } catch (const ESorvantaError &e) {
        FUZZ_CHECK(e.Message().startsWith(QStringLiteral("Cannot open workbook \"%1\". ").arg(path)));
        return 0;
    }
    FUZZ_CHECK(reader);
    FuzzSupport::ReadEverySheet(*reader);
    return 0;
}
