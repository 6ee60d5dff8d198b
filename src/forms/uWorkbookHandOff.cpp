#include "forms/uWorkbookHandOff.h"

#include "spreadsheet/uSpreadsheetServer.h"
#include "spreadsheet/uWorkbookWriter.h"

#include "common/uDataConst.h"
#include "common/uErrors.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void HandWorkbookToDesktop(const QString &workbookPath)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty()
        && QProcess::startDetached(soffice, {QStringLiteral("--calc"), QStringLiteral("-n"), workbookPath}))
        return;

    QString shown = workbookPath;
    try {
        shown = MakeWorkbookTemplate(workbookPath);
    } catch (const ESorvantaError &) {
        // the plain workbook is still there; offer that one
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(shown)))
        return;
    QMessageBox::information(QApplication::activeWindow(), DataConst::AppName,
                             DataConst::WorkbookSavedAt.arg(QDir::toNativeSeparators(shown)));
}

void InstallDesktopWorkbookHandOff()
{
    SetWorkbookHandOff(HandWorkbookToDesktop);
}
