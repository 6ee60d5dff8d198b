#include "forms/uFilterRun.h"

#include "common/uDataConst.h"
#include "common/uLargeMemory.h"
#include "filters/uEmailFilterObj.h"
#include "forms/uApplication.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"
#include "textarea/uAddressList.h"

#include <QMessageBox>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <utility>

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
    // Everything the run changes is one step of the undo history.
    FWindow.List->BeginUndoStep();
    FWorker = worker;
    TFmProgress *progress = FmProgress;
    FEndNotice.clear();
    progress->SetLabel(FKind.ProgressLabel);
    // Stop ends the walk at its next line; the run then ends as usual.
    progress->SetStopHandler([this] {
        if (FWorker)
            FWorker->RequestStop();
    });
    progress->show();
    progress->raise();
    progress->activateWindow();
    // The worker reports only the positions where the bar, laid out now that
    // it shows, can move: one a pixel.
    worker->SetOnShowProgress([progress](int P, int M) { progress->ShowProgress(P, M); },
                              std::max(progress->BarSteps(), 1));
    // A round's changes are one change of the list's text, with one repaint
    // and one count.
    TAddressList *list = FWindow.List;
    worker->SetOnEditLines([list](std::vector<TLineEdit> edits) { list->EditLines(std::move(edits)); });
    worker->SetOnExportInvalidEmailText(
        [this, worker](const QByteArray &lines) { ExportInvalidEmailText(lines, *worker); });
    // A run that a failure ended early is reported once the window is usable again.
    worker->SetOnTerminate([this](TFilterBaseObj *Sender) {
        TApplication::RunGuarded([&] {
            Terminate(Sender);
            if (const std::exception_ptr failure = Sender->Failure())
                std::rethrow_exception(failure);
        });
    });
    worker->Start();
}

void TFilterRun::ExportInvalidEmailText(const QByteArray &Utf8Lines, const TFilterBaseObj &worker)
{
    // Every line the walk changed is changed in the list when this shows.
    FEndNotice = worker.EndNotice();
    if (!FEndNotice.isEmpty())
        return;
    FmInvalidEmails->SetUtf8Lines(Utf8Lines, worker.RemovedNotes(), worker.SummaryText());
    FmInvalidEmails->ShowResult(FKind.ResultTitle + (worker.WalkStopped() ? DataConst::TitleStoppedSuffix : QString()));
}

void TFilterRun::Terminate(TFilterBaseObj *)
{
    FRunning = false;
#ifdef __GLIBC__
    // The worker's copy of the list and its tables were freed in large
    // pieces; the system gets them back now rather than at some later time.
    malloc_trim(0);
#endif
    FWindow.List->HandBackUnusedRoom();
    FWindow.List->EndUndoStep();
    FmProgress->SetStopHandler({});
    FmProgress->close();
    FWindow.SetBarsEnabled(true);
    FWindow.UpdateEmailCount();
    if (!FEndNotice.isEmpty()) {
        const QString notice = std::exchange(FEndNotice, QString());
        QMessageBox::information(qobject_cast<QWidget *>(parent()), DataConst::HintCaption, notice);
    }
}
