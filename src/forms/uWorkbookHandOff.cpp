/*
 * Offers a workbook to outside programs one after another, each attempt carrying the next as a
 * callback. HandWorkbookToDesktop tries soffice with the plain workbook; OpenWithDesktop is its
 * fallback and makes the template only when it is reached. No step waits for an opener: process
 * signals and a timer decide, so later steps run from the Qt event loop.
 */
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
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// In milliseconds, read as each opener starts: a change does not touch timers already running.
int Patience = 10000;

// One opener at work: `next` runs when it did not take the workbook.
void TryOpener(const QString &program, const QStringList &arguments, std::function<void()> next)
{
    // No parent, and never deleted while the opener runs: deleting a QProcess
    // kills its process, and the opener must outlive this program.
    auto *process = new QProcess;
    // On the null device the opener holds no pipes to this program that would break when it ends.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by all copies of `decide`, so the first verdict stands: with a patience of 10000, an
    // opener that exits with status 1 after 12 seconds already counts as having taken the
    // workbook, and `next` stays unused.
    auto decided = std::make_shared<bool>(false);
    auto decide = [decided, next](bool taken) {
        if (*decided)
            return;
        *decided = true;
        if (!taken)
            next();
    };
    // A program that never started sends no finished signal, so it is settled here; a crash also
    // arrives as finished, with CrashExit.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, decide](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            decide(false);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, decide](int exitCode, QProcess::ExitStatus status) {
                         decide(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    // Still running after a while: it has the workbook open.
    QTimer::singleShot(Patience, process, [decide] { decide(true); });
    // Started only after the connections are made, so that an early failure is not missed.
    process->start(program, arguments);
}

void TellWhereItIs(const QString &path)
{
    QMessageBox::information(QApplication::activeWindow(), DataConst::AppName,
                             DataConst::WorkbookSavedAt.arg(QDir::toNativeSeparators(path)));
}

void OpenWithDesktop(const QString &workbookPath)
{
    QString shown = workbookPath;
    try {
        shown = MakeWorkbookTemplate(workbookPath);
    } catch (const ESorvantaError &) {
        // the plain workbook is still there; offer that one
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        // `shown` is captured by value because the callback can run after this function has
        // returned.
        TryOpener(xdgOpen, {shown}, [shown] { TellWhereItIs(shown); });
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(shown)))
        TellWhereItIs(shown);
}

}  // namespace

void HandWorkbookToDesktop(const QString &workbookPath)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        OpenWithDesktop(workbookPath);
        return;
    }
    TryOpener(soffice, {QStringLiteral("--calc"), QStringLiteral("-n"), workbookPath},
              [workbookPath] { OpenWithDesktop(workbookPath); });
}

void InstallDesktopWorkbookHandOff()
{
    SetWorkbookHandOff(HandWorkbookToDesktop);
}

void SetHandOffPatience(int milliseconds)
{
    Patience = milliseconds;
}
