#include "forms/uFileImport.h"

#include "forms/uApplication.h"
#include "forms/uFmMain.h"
#include "spreadsheet/uWorkbookReader.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace FileImport {

void ImportFiles(TFmMain *form, const QStringList &fileNames)
{
    // A picker or an error box runs events; the window may be gone after it.
    QPointer<TFmMain> window(form);
    for (const QString &fileName : fileNames) {
        if (!window)
            return;
        // a CSV file given or dropped is read as the text file it is
        if (FileKindOf(fileName) == TFileKind::Workbook)
            TApplication::RunGuarded([&] { window->ImportFromExcelFile(fileName); });
        else
            TApplication::RunGuarded([&] { window->ImportFromTextFile(fileName); });
    }
}

void ImportFilesLater(TFmMain *form, const QStringList &fileNames)
{
    QTimer::singleShot(0, form, [form, fileNames] { ImportFiles(form, fileNames); });
}

QStringList DroppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

void InstallFileDrop(TFmMain *form, QWidget *listViewport)
{
    // Drag events reach the viewport only when it takes drops itself.
    listViewport->setAcceptDrops(true);
    listViewport->installEventFilter(new TFileDrop(form, listViewport));
}

}  // namespace FileImport

TFileDrop::TFileDrop(TFmMain *form, QObject *parent) : QObject(parent), FForm(form)
{}

bool TFileDrop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto *drag = static_cast<QDropEvent *>(event);
    const QMimeData *data = drag->mimeData();
    const QStringList files = FileImport::DroppedFiles(data);
    if (files.isEmpty()) {
        // Links (a web page, a mail address) come with their text; the text
        // area takes that text as it takes any other, where the editor alone
        // would only report the links.
        if (type == QEvent::Drop && data && data->hasUrls() && data->hasText()) {
            QMimeData text;
            text.setText(data->text());
            QDropEvent textDrop(drag->position(), drag->possibleActions(), &text, drag->buttons(), drag->modifiers());
            QCoreApplication::sendEvent(watched, &textDrop);
            drag->setDropAction(textDrop.dropAction());
            drag->setAccepted(textDrop.isAccepted());
            return true;
        }
        return false;
    }
    // The files are read, never moved: a file manager removes the source of a
    // move once the drop is done. A drag that offers neither a copy nor a
    // link is refused.
    if (drag->possibleActions() & Qt::CopyAction)
        drag->setDropAction(Qt::CopyAction);
    else if (drag->possibleActions() & Qt::LinkAction)
        drag->setDropAction(Qt::LinkAction);
    else {
        drag->ignore();
        return true;
    }
    drag->accept();
    // The drop returns to the file manager at once; the imports, with their
    // picker and boxes, run after it.
    if (type == QEvent::Drop)
        FileImport::ImportFilesLater(FForm, files);
    return true;
}
