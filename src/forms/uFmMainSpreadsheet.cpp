// The main window's spreadsheet commands: Import From Excel with its picker,
// and Export To Excel.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "forms/uAddressList.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmProgress.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString TrimControls(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

} // namespace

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
    if (!IsExcelInstalled())
        return;

    std::unique_ptr<TFmImportFromExcel> picker(new TFmImportFromExcel(this));
    FmImportFromExcel = picker.get();
    struct TResetReference
    {
        ~TResetReference() { FmImportFromExcel = nullptr; }
    } resetReference;
    picker->ExcelFile = fileName;
    if (picker->exec() != QDialog::Accepted)
        return;
    const int sheet = picker->SheetNumber();
    const int column = picker->ColumnNumber();
    const int firstRow = picker->FirstRow();

    std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
    app->WorkBooksOpen(fileName);
    app->WorkSheetActivate(sheet);
    // Read to the last row of the used range, wherever that range starts.
    const int lastRow = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
    QStringList kept;
    for (int row = firstRow; row <= lastRow; ++row) {
        const QString cell = TrimControls(app->Cells(row, column));
        if (!cell.isEmpty())
            kept.append(cell);
    }
    // One edit that gives the text of one append per kept cell: no kept cell
    // ends with a line break, so the appends all take the same form.
    if (!kept.isEmpty())
        FAddressList->AppendLines(kept);
    app->WorkBooksClose();
    app->Quit();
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
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
            progress->ShowProgress(i, n);
            app->SetCells(i + 2, 1, FAddressList->Line(i));
        }
        progress->close();
        app->SetVisible(true);
    } catch (...) {
        // The window goes away also when the export failed half-way.
        FmProgress->close();
    }
}
