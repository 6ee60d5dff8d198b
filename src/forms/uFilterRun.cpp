#include "forms/uFilterRun.h"

#include "common/uLargeMemory.h"
#include "filters/uEmailFilterObj.h"
#include "textarea/uAddressList.h"
#include "forms/uApplication.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "textarea/uTextArea.h"

#include <QScopeGuard>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>

TFilterRun::TFilterRun(TFilterKind kind, TFilterRunWindow window, QObject *parent)
    : QObject(parent), FKind(std::move(kind)), FWindow(std::move(window))
{}

void TFilterRun::Start(const TWorkerFactory &create)
{
    FWindow.SetBarsEnabled(false);
    FRunning = true;
    TFilterBaseObj *worker = nullptr;
    try {
        worker =
            (create ? create : FKind.CreateWorker)(TListText::FromUtf8(LargeMemory::Copy(FWindow.List->Utf8Text())));
    } catch (...) {
        FRunning = false;
        FWindow.SetBarsEnabled(true);
        throw;
    }
    TFmProgress *progress = FmProgress;
    FShownMax = -1;
    FPending.clear();
    // The worker reports only the positions where the bar can move: as many
    // as it has pixels, or more while it is not laid out yet.
    worker->SetOnShowProgress([this](int P, int M) { ShowProgress(P, M); }, std::max(progress->BarSteps(), 1024));
    worker->SetOnExportInvalidEmail([this](int i, const QString &t) { ExportInvalidEmail(i, t); }, false);
    worker->SetOnReplaceEmail([this](int i, const QByteArray &lines) { ReplaceEmail(i, lines); });
    worker->SetOnExportInvalidEmailText(
        [this, worker](const QByteArray &lines) { ExportInvalidEmailText(lines, worker->RemovedNotes()); });
    // A run that a failure ended early is reported once the window is usable again.
    worker->SetOnTerminate([this](TFilterBaseObj *Sender) {
        TApplication::RunGuarded([&] {
            Terminate(Sender);
            if (const std::exception_ptr failure = Sender->Failure())
                std::rethrow_exception(failure);
        });
    });
    // The lines reported in one round of events leave the list as one
    // change of its text, with one repaint and one count.
    TAddressList *list = FWindow.List;
    worker->SetOnDeliveryRound([list] { list->BeginUpdate(); },
                               [this, list] {
                                   const auto endUpdate = qScopeGuard([list] { list->EndUpdate(); });
                                   DeletePending();
                               });
    worker->Start();
    progress->SetLabel(FKind.ProgressLabel);
    progress->show();
    progress->raise();
}

void TFilterRun::ShowProgress(int Position, int Max)
{
    // The bar is told at most once per pixel it can move, and always of the
    // first and the last position of a walk.
    if (Max != FShownMax) {
        FShownMax = Max;
        FStep = std::max(1, Max / std::max(1, FmProgress->BarSteps()));
        FShownPosition = Position;
        FmProgress->ShowProgress(Position, Max);
        return;
    }
    if (Position - FShownPosition >= FStep || Position >= Max - 1) {
        FShownPosition = Position;
        FmProgress->ShowProgress(Position, Max);
    }
}

void TFilterRun::ExportInvalidEmail(int telIndex, const QString &)
{
    FPending.push_back({telIndex});
}

void TFilterRun::ReplaceEmail(int telIndex, const QByteArray &Utf8Lines)
{
    FPending.push_back({telIndex, true, Utf8Lines});
}

void TFilterRun::DeletePending()
{
    if (FPending.empty())
        return;
    std::vector<TAddressList::TLineEdit> pending;
    pending.swap(FPending);
    FWindow.List->EditLines(std::move(pending));
}

void TFilterRun::ExportInvalidEmailText(const QByteArray &Utf8Lines, const QStringList &notes)
{
    // Every line reported before the final list is gone when it shows.
    DeletePending();
    FmInvalidEmails->SetUtf8Lines(Utf8Lines, notes);
    FmInvalidEmails->show();
    FmInvalidEmails->raise();
    FmInvalidEmails->setWindowTitle(FKind.ResultTitle);
}

void TFilterRun::Terminate(TFilterBaseObj *)
{
    FRunning = false;
#ifdef __GLIBC__
    // The worker's copy of the list and its tables were freed in large
    // pieces; the system gets them back now rather than at some later time.
    malloc_trim(0);
#endif
    FWindow.List->Editor()->HandBackUnusedRoom();
    FmProgress->close();
    FWindow.SetBarsEnabled(true);
    FWindow.UpdateEmailCount();
}
