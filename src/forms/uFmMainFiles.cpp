// The main window's text file commands, Import From Text and Export To Text,
// and the file dialogs of the file commands.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "textarea/uAddressList.h"
#include "textfile/uTextFile.h"

#include <QFileDialog>
#include <QFileInfo>

void TFmMain::CreateFileDialogs()
{
    auto makeDialog = [this](const char *name, QFileDialog::AcceptMode mode, const QString &filter,
                             const QString &suffix) {
        auto *dialog = new QFileDialog(this);
        dialog->setObjectName(QString::fromLatin1(name));
        dialog->setAcceptMode(mode);
        dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog->setNameFilter(filter);
        dialog->setDefaultSuffix(suffix);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setOption(QFileDialog::ReadOnly, false);
        dialog->setSizeGripEnabled(true);
        return dialog;
    };
    FdlgImportFromText = makeDialog("dlgImportFromText", QFileDialog::AcceptOpen, DataConst::TextFileFilter,
                                    DataConst::TextFileDefaultSuffix);
    FdlgImportFromExcel = makeDialog("dlgImportFromExcel", QFileDialog::AcceptOpen, DataConst::ExcelFileFilter,
                                     DataConst::ExcelFileDefaultSuffix);
    FdlgExportToText = makeDialog("dlgExportToText", QFileDialog::AcceptSave, DataConst::TextFileFilter,
                                  DataConst::TextFileDefaultSuffix);
    FdlgImportFromCsv = makeDialog("dlgImportFromCsv", QFileDialog::AcceptOpen, DataConst::CsvFileFilter,
                                   DataConst::CsvFileDefaultSuffix);
    FdlgDeleteListed = makeDialog("dlgDeleteListed", QFileDialog::AcceptOpen, DataConst::ListedFileFilter,
                                  DataConst::TextFileDefaultSuffix);
}

void TFmMain::RunFileCommand(QFileDialog *dialog, void (TFmMain::*accept)())
{
    // The dialog opens with the file last confirmed in it.
    const QStringList last = dialog->selectedFiles();
    if (!last.isEmpty() && !last.first().isEmpty() && !QFileInfo(last.first()).isDir())
        dialog->selectFile(last.first());
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        (this->*accept)();
}

void TFmMain::actImportFromTextExecute()
{
    RunFileCommand(FdlgImportFromText, &TFmMain::actImportFromTextAccept);
}

void TFmMain::actImportFromExcelExecute()
{
    RunFileCommand(FdlgImportFromExcel, &TFmMain::actImportFromExcelAccept);
}

void TFmMain::actImportFromCsvExecute()
{
    RunFileCommand(FdlgImportFromCsv, &TFmMain::actImportFromCsvAccept);
}

void TFmMain::actExportToTextExecute()
{
    RunFileCommand(FdlgExportToText, &TFmMain::actExportToTextAccept);
}

void TFmMain::actImportFromTextAccept()
{
    ImportFromTextFile(FdlgImportFromText->selectedFiles().value(0));
}

void TFmMain::ImportFromTextFile(const QString &fileName)
{
    // Every line followed by a line break, appended as one text; a file
    // without lines gives the empty text. The file goes to the list piece by
    // piece as it is read.
    TextFile::TTextReader reader(fileName);
    FAddressList->AppendPieces([&](const TAddressList::TPieceSink &sink) { reader.Read(sink); }, reader.Size());
    UpdateEmailCount();
}

void TFmMain::actExportToTextAccept()
{
    const QString fileName = FdlgExportToText->selectedFiles().value(0);
    TextFile::SaveUtf8Lines(fileName, FAddressList->Utf8Text(), FAddressList->Count());
}
