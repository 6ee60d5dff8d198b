// The main window's spreadsheet commands: Import From Excel and Import From
// CSV with their picker, and Export To Excel.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmProgress.h"
#include "spreadsheet/uColumnRead.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>

// Tests for the spreadsheet program by starting it and quitting it at once; any exception on the
// way counts as missing, is reported in a message box and gives false.
bool TFmMain::IsExcelInstalled()
{
    try {
        std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
        app->Quit();
        return true;
    } catch (...) {
        QMessageBox box(QMessageBox::Critical, DataConst::ExcelMissingCaption, DataConst::ExcelMissingText,
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ExcelMissing"));
        box.exec();
        return false;
    }
}

void TFmMain::actImportFromExcelAccept()
{
    ImportFromExcelFile(FdlgImportFromExcel->selectedFiles().value(0));
}

void TFmMain::ImportFromExcelFile(const QString &fileName)
{
    ImportColumnFile(fileName, TFileKind::Workbook);
}

void TFmMain::actImportFromCsvAccept()
{
    ImportFromCsvFile(FdlgImportFromCsv->selectedFiles().value(0));
}

void TFmMain::ImportFromCsvFile(const QString &fileName)
{
    ImportColumnFile(fileName, TFileKind::Csv);
}

// Passes the cells of the column picked by the user to keep and puts the reader's result in bytes.
// False means that the program is missing or the picker was cancelled, with bytes still 0 and keep
// never called. An exception from the read goes on to the caller.
bool TFmMain::ReadPickedColumn(const QString &fileName, TFileKind kind,
                               const std::function<void(QByteArrayView)> &keep, qint64 &bytes)
{
    bytes = 0;
    if (!IsExcelInstalled())
        return false;

    std::unique_ptr<TFmImportFromExcel> picker(new TFmImportFromExcel(this));
    FmImportFromExcel = picker.get();
    // Declared after picker, so it is destroyed first: the global pointer is cleared before the
    // dialog it points to is freed, on every way out.
    struct TResetReference
    {
        ~TResetReference() { FmImportFromExcel = nullptr; }
    } resetReference;
    picker->ExcelFile = fileName;
    picker->FileKind = kind;
    if (picker->exec() != QDialog::Accepted)
        return false;
    bytes = ColumnRead::ReadColumn(fileName, kind, {picker->SheetNumber(), picker->ColumnNumber(), picker->FirstRow()},
                                   keep);
    return true;
}

void TFmMain::ImportColumnFile(const QString &fileName, TFileKind kind)
{
    // The cells are gathered here first, so a cancelled or failed read leaves the address list as
    // it was.
    TAddressList::TPieces pieces;
    qint64 bytes = 0;
    if (!ReadPickedColumn(fileName, kind, [&](QByteArrayView cell) { pieces.Add(cell); }, bytes))
        return;
    // A column that gave no pieces skips the append, yet the count is still refreshed and the
    // finish message still shown.
    if (!pieces.IsEmpty())
        FAddressList->AppendPieces(pieces, bytes);
    UpdateEmailCount();
    QMessageBox::information(this, DataConst::HintCaption, DataConst::ImportFinished);
}

void TFmMain::actExportToExcelExecute()
{
    // Every failure of the export is dropped: the user sees no message.
    try {
        std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
        app->WorkBooksAdd();
        app->SetCells(1, 1, DataConst::SpreadsheetHeader);
        app->SetRowBold(1, true);
        app->SetColumnWidth(1, DataConst::SpreadsheetColumnWidth);

        // The one progress window, the filter runs' own.
        TFmProgress *progress = FmProgress;
        progress->SetLabel(DataConst::ExportEmailsToExcel);
        progress->show();

        const int n = FAddressList->Count();
        progress->ShowProgress(0, n);
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        for (int i = 0; i < n; ++i) {
            // Pending events run at least every 16 ms, so the window stays usable.
            if (i == 0 || sinceEvents.elapsed() >= 16) {
                // The pass at i == 0 lets the window just shown paint before the first cell is
                // written.
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
            progress->ShowProgress(i, n);
            app->SetCells(i + 2, 1, FAddressList->Line(i));
        }
        progress->close();
        // Reached only once all the rows are written; a failure earlier jumps past it to the
        // handler.
        app->SetVisible(true);
    } catch (...) {
        // The window goes away also when the export failed half-way.
        FmProgress->close();
    }
}
