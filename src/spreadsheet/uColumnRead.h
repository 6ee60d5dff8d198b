#pragma once
// The column an import takes from a workbook or a CSV file, read through the
// spreadsheet server as the window's commands read it: the file opened by
// its kind, the picked sheet's used range walked down one column, each cell
// trimmed and made well-formed, the whole capped as a text file is.

#include "spreadsheet/uWorkbookReader.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class TSpreadsheetApp;

namespace ColumnRead {

// Opens the file in `app` as its kind says: a CSV file as a workbook of one
// sheet, anything else as a workbook.
void OpenByKind(TSpreadsheetApp &app, const QString &fileName, TFileKind kind);

// Which cells an import takes: sheet and column counted from 1, from
// FirstRow to the last row of the sheet's used range.
struct TColumnChoice
{
    int Sheet = 1;
    int Column = 1;
    int FirstRow = 1;
};

// A cell's text without the blanks and control characters around it.
QByteArrayView TrimControls(QByteArrayView text);

// Opens the file in a server instance of its own and hands each cell of the
// chosen column that is not empty once trimmed to `keep`, in order, as UTF-8
// (what a cell holds beyond well-formed UTF-8 comes as replacement
// characters). Gives the cells' length with a break after each; throws
// ESorvantaError once that passes the import's cap, and whatever the server
// throws for a file it cannot read.
qint64 ReadColumn(const QString &fileName, TFileKind kind, const TColumnChoice &choice,
                  const std::function<void(QByteArrayView cell)> &keep);

}  // namespace ColumnRead
