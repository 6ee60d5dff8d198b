// Fuzz target: a .xls workbook read as the program reads it, on the whole
// path but the fork: the child's work (ReadXlsAnswer: the record reader
// and the answer) runs in this process, so that its coverage guides the
// fuzzer and its memory and time count against libFuzzer's limits; then the
// program's half checks the answer, and every sheet is read whole and its used
// range walked cell by cell. A refusal names the file and says in a sentence
// what is wrong.

#include "fuzz_workbook.h"

#include "spreadsheet/uXlsReader.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzSupport::FuzzWorkbook(data, size, ".xls", [size](const QString &path) {
        try {
            return OpenXlsAnswer(path, ReadXlsAnswer(QFile::encodeName(path), XlsChildLimits(qint64(size))));
        } catch (const ESorvantaError &e) {
            const QString opening = QStringLiteral("Cannot open workbook \"%1\". ").arg(path);
            FUZZ_CHECK(e.Message().startsWith(opening) && e.Message().size() > opening.size());
            FUZZ_CHECK(e.Message()[opening.size()].isUpper());
            throw;
        }
    });
}
