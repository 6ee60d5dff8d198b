#include "spreadsheet/uColumnRead.h"

#include "spreadsheet/uSpreadsheetServer.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "common/uUtf8.h"

#include <QByteArray>

#include <memory>

namespace ColumnRead {

void OpenByKind(TSpreadsheetApp &app, const QString &fileName, TFileKind kind)
{
    if (kind == TFileKind::Csv)
        app.WorkBooksOpenText(fileName);
    else
        app.WorkBooksOpen(fileName);
}

QByteArrayView TrimControls(QByteArrayView text)
{
    // Blanks and control characters are all one byte in UTF-8, and never
    // part of a longer sequence.
    qsizetype start = 0, end = text.size();
    while (start < end && uchar(text[start]) <= 0x20)
        ++start;
    while (end > start && uchar(text[end - 1]) <= 0x20)
        --end;
    return text.sliced(start, end - start);
}

qint64 ReadColumn(const QString &fileName, TFileKind kind, const TColumnChoice &choice,
                  const std::function<void(QByteArrayView cell)> &keep)
{
    std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
    OpenByKind(*app, fileName, kind);
    app->WorkSheetActivate(choice.Sheet);
    // Read to the last row of the used range, wherever that range starts.
    const int lastRow = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
    // The cells are read as the sheet stores them, UTF-8, without a string
    // each. The text the import adds is capped as a text file is.
    qint64 bytes = 0;
    QByteArray wellFormed;
    for (int row = choice.FirstRow; row <= lastRow; ++row) {
        QByteArrayView cell = TrimControls(app->CellsUtf8(row, choice.Column));
        if (cell.isEmpty())
            continue;
        // What a cell holds beyond well-formed UTF-8 is taken as the text
        // the cell shows: replacement characters.
        if (!Utf8::IsValid(cell)) {
            wellFormed = QString::fromUtf8(cell).toUtf8();
            cell = wellFormed;
        }
        bytes += cell.size() + 1;
        if (bytes > DataConst::SpreadsheetImportMaxBytes)
            throw ESorvantaError(DataConst::SpreadsheetImportTooLarge.arg(fileName, app->WorkSheetName(choice.Sheet))
                                     .arg(DataConst::SpreadsheetImportMaxBytes >> 20));
        keep(cell);
    }
    app->WorkBooksClose();
    app->Quit();
    return bytes;
}

}  // namespace ColumnRead
