// The main window's spreadsheet commands: Import From Excel and Import From
// CSV with their picker, and Export To Excel.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "textarea/uAddressList.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"
#include "spreadsheet/uSpreadsheetServer.h"
#include "textfile/uTextFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>

#include <vector>

namespace {

// A cell's text without the blanks and control characters around it: those
// are all one byte in UTF-8, and never part of a longer sequence.
QByteArrayView TrimControls(QByteArrayView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && uchar(text[start]) <= 0x20)
        ++start;
    while (end > start && uchar(text[end - 1]) <= 0x20)
        --end;
    return text.sliced(start, end - start);
}

}  // namespace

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
    ImportColumnFile(fileName, false);
}

void TFmMain::actImportFromCsvAccept()
{
    ImportFromCsvFile(FdlgImportFromCsv->selectedFiles().value(0));
}

void TFmMain::ImportFromCsvFile(const QString &fileName)
{
    ImportColumnFile(fileName, true);
}

bool TFmMain::ReadPickedColumn(const QString &fileName, bool csv, const std::function<void(QByteArrayView)> &keep,
                               qint64 &bytes)
{
    bytes = 0;
    if (!IsExcelInstalled())
        return false;

    std::unique_ptr<TFmImportFromExcel> picker(new TFmImportFromExcel(this));
    FmImportFromExcel = picker.get();
    struct TResetReference
    {
        ~TResetReference() { FmImportFromExcel = nullptr; }
    } resetReference;
    picker->ExcelFile = fileName;
    picker->CsvFile = csv;
    if (picker->exec() != QDialog::Accepted)
        return false;
    const int sheet = picker->SheetNumber();
    const int column = picker->ColumnNumber();
    const int firstRow = picker->FirstRow();

    std::unique_ptr<TSpreadsheetApp> app = CreateSpreadsheetApp();
    if (csv)
        app->WorkBooksOpenText(fileName);
    else
        app->WorkBooksOpen(fileName);
    app->WorkSheetActivate(sheet);
    // Read to the last row of the used range, wherever that range starts.
    const int lastRow = app->UsedRangeFirstRow() + app->UsedRangeRowsCount() - 1;
    // The cells are read as the sheet stores them, UTF-8, without a string
    // each. The text the import adds is capped as a text file is.
    QByteArray wellFormed;
    for (int row = firstRow; row <= lastRow; ++row) {
        QByteArrayView cell = TrimControls(app->CellsUtf8(row, column));
        if (cell.isEmpty())
            continue;
        // What a cell holds beyond well-formed UTF-8 is taken as the text
        // the cell shows: replacement characters.
        if (TextFile::FirstInvalidUtf8(cell) >= 0) {
            wellFormed = QString::fromUtf8(cell).toUtf8();
            cell = wellFormed;
        }
        bytes += cell.size() + 1;
        if (bytes > DataConst::SpreadsheetImportMaxBytes)
            throw ESorvantaError(DataConst::SpreadsheetImportTooLarge.arg(fileName, app->WorkSheetName(sheet))
                                     .arg(DataConst::SpreadsheetImportMaxBytes >> 20));
        keep(cell);
    }
    app->WorkBooksClose();
    app->Quit();
    return true;
}

void TFmMain::ImportColumnFile(const QString &fileName, bool csv)
{
    // The kept cells are joined into the list's text form in pieces of a few
    // megabytes, which the list then takes one by one: one line each, or more
    // where a cell holds line breaks.
    constexpr qsizetype PieceBytes = 4 << 20;
    std::vector<QByteArray> pieces(1);
    bool first = true;
    qint64 bytes = 0;
    const auto keep = [&](QByteArrayView cell) {
        if (pieces.back().size() >= PieceBytes)
            pieces.emplace_back();
        QByteArray &piece = pieces.back();
        if (piece.capacity() < PieceBytes)
            piece.reserve(PieceBytes + 4096);
        if (!first)
            piece += '\n';
        first = false;
        TTextArea::AppendStoredText(piece, cell);
    };
    if (!ReadPickedColumn(fileName, csv, keep, bytes))
        return;
    if (!first)
        FAddressList->AppendPieces(
            [&](const TAddressList::TPieceSink &sink) {
                for (QByteArray &piece : pieces) {
                    sink(piece);
                    piece = QByteArray();
                }
            },
            bytes);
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
