#include "forms/uFilterRun.h"

#include "filters/uEmailFilterObj.h"
#include "forms/uAddressList.h"
#include "forms/uApplication.h"
#include "forms/uFmInvalidEmails.h"
#include "forms/uFmProgress.h"

#include <exception>

TFilterRun::TFilterRun(TFilterKind kind, TFilterRunWindow window, QObject *parent)
    : QObject(parent), FKind(std::move(kind)), FWindow(std::move(window))
{
}

void TFilterRun::Start(const TWorkerFactory &create)
{
    FWindow.SetBarsEnabled(false);
    FRunning = true;
    TFilterBaseObj *worker = nullptr;
    try {
        worker = (create ? create : FKind.CreateWorker)(FWindow.List->Lines());
    } catch (...) {
        FRunning = false;
        FWindow.SetBarsEnabled(true);
        throw;
    }
    // Progress goes to the progress window in use as the run starts.
    TFmProgress *progress = FmProgress;
    worker->SetOnShowProgress([progress](int P, int M) { progress->ShowProgress(P, M); });
    worker->SetOnExportInvalidEmail([this](int i, const QString &t) { ExportInvalidEmail(i, t); });
    worker->SetOnExportInvalidEmailList([this](const TStringList &l) { ExportInvalidEmailList(l); });
    // A run that a failure ended early is reported once the window is usable again.
    worker->SetOnTerminate([this](TFilterBaseObj *Sender) {
        TApplication::RunGuarded([&] {
            Terminate(Sender);
            if (const std::exception_ptr failure = Sender->Failure())
                std::rethrow_exception(failure);
        });
    });
    // The deletions of one round of events form one edit of the list.
    TAddressList *list = FWindow.List;
    worker->SetOnDeliveryRound([list] { list->BeginUpdate(); }, [list] { list->EndUpdate(); });
    worker->Start();
    progress->SetLabel(FKind.ProgressLabel);
    progress->show();
    progress->raise();
}

void TFilterRun::ExportInvalidEmail(int telIndex, const QString &)
{
    FWindow.List->Delete(telIndex);
}

void TFilterRun::ExportInvalidEmailList(const TStringList &EmailList)
{
    FmInvalidEmails->SetLines(EmailList);
    FmInvalidEmails->show();
    FmInvalidEmails->raise();
    FmInvalidEmails->setWindowTitle(FKind.ResultTitle);
}

void TFilterRun::Terminate(TFilterBaseObj *)
{
    FRunning = false;
    FmProgress->close();
    FWindow.SetBarsEnabled(true);
    FWindow.UpdateEmailCount();
}
