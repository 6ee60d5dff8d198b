#pragma once
// Files that reach the program from outside its dialogs: the command line
// and files dropped on the address list from a file manager. Each file is
// imported as if the user had chosen it in the matching import command.

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;
class TFmMain;

namespace FileImport {

// Imports the files in their order: a workbook (recognised by its first
// bytes, as the spreadsheet server does) through Import From Excel, whose
// picker asks for the sheet and the column; any other file through Import
// From Text. A failure is shown by the command's own error report and the
// files after it are still imported.
void ImportFiles(TFmMain *form, const QStringList &fileNames);
// The same, once control is back in the event loop (nothing when the window
// is gone by then).
void ImportFilesLater(TFmMain *form, const QStringList &fileNames);

// The files of a drop: the paths of its URLs when every one names a local
// file; empty otherwise (text, links to web pages), so that such a drop
// stays the text area's own.
QStringList DroppedFiles(const QMimeData *data);

// Lets the address list take drops of local files (see TFileDrop).
void InstallFileDrop(TFmMain *form, QWidget *listViewport);

}  // namespace FileImport

// An event filter on the viewport of the address list's text area. A drag
// of local files is taken and dropped files are imported; every other drag
// goes on to the text area, links as the text they carry. While a filter run has disabled the bars and the
// page, the list refuses every drop as the disabled bars refuse clicks: Qt
// hands no drag to a disabled widget, so the drag cursor shows that nothing
// can be dropped there, and a drop does nothing.
class TFileDrop : public QObject
{
    Q_OBJECT
public:
    TFileDrop(TFmMain *form, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFmMain *FForm;
};
