// The main window's spreadsheet commands: Import From Excel and Import From
// CSV with their picker, and Export To Excel.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"
#include "forms/uAddressList.h"
#include "forms/uFmImportFromExcel.h"
#include "forms/uFmProgress.h"
#include "forms/uTextArea.h"
#include "spreadsheet/uSpreadsheetServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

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

bool TFmMain::ReadPickedColumn(const QString &fileName, bool csv, QStringList &kept, qint64 &bytes)
{
    kept.clear();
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
    // Cells that show one shared string share its text (QString's implicit
    // sharing), and so do the kept cells: each text is held once until the
    // list takes it. The text the import adds is capped as a text file is.
    const auto utf8Length = [](const QString &text) {
        qint64 n = 0;
        for (const QChar c : text)
            n += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
        return n;
    };
    kept.reserve(std::max(lastRow - firstRow + 1, 0));
    QString lastCell, lastKept;  // the cell before and what is kept of it
    qint64 lastBytes = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const QString cell = app->Cells(row, column);
        if (lastCell.isEmpty() || cell.constData() != lastCell.constData() || cell.size() != lastCell.size()) {
            lastCell = cell;
            lastKept = TrimControls(cell);
            lastBytes = lastKept.isEmpty() ? 0 : utf8Length(lastKept) + 1;
        }
        if (lastKept.isEmpty())
            continue;
        bytes += lastBytes;
        if (bytes > DataConst::SpreadsheetImportMaxBytes)
            throw ESorvantaError(DataConst::SpreadsheetImportTooLarge.arg(fileName, app->WorkSheetName(sheet))
                                     .arg(DataConst::SpreadsheetImportMaxBytes >> 20));
        kept.append(lastKept);
    }
    app->WorkBooksClose();
    app->Quit();
    return true;
}

void TFmMain::ImportColumnFile(const QString &fileName, bool csv)
{
    QStringList kept;
    qint64 bytes = 0;
    if (!ReadPickedColumn(fileName, csv, kept, bytes))
        return;
    // One edit that gives the text of one append per kept cell: no kept cell
    // ends with a line break, so the appends all take the same form. The list
    // takes the lines in pieces of a few megabytes, never joined into a second
    // copy of the whole.
    if (!kept.isEmpty())
        FAddressList->AppendPieces(
            [&](const TAddressList::TPieceSink &sink) {
                constexpr qsizetype PieceBytes = 4 << 20;
                QByteArray piece;
                piece.reserve(PieceBytes + 4096);
                for (qsizetype i = 0; i < kept.size(); ++i) {
                    if (i > 0)
                        piece += '\n';
                    piece += TTextArea::ToStoredText(kept[i]);
                    if (piece.size() >= PieceBytes) {
                        sink(piece);
                        piece.clear();
                    }
                }
                sink(piece);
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
