// The main window's filter commands: each filter declared as a kind (its
// worker, progress label and result title) and started by its command.

#include "forms/uFmMain.h"

#include "common/uDataConst.h"
#include "dns/uDomainResolver.h"
#include "filters/uAddressFilters.h"
#include "filters/uCheckFilters.h"
#include "filters/uDeadDomains.h"
#include "common/uLargeMemory.h"
#include "forms/uFmProgress.h"
#include "filters/uEmailFilterObj.h"
#include "filters/uFilterCatalog.h"
#include "textarea/uAddressList.h"
#include "forms/uFilterRun.h"
#include "forms/uFmDeleteEmails.h"
#include "forms/uFmDuplicateMailboxes.h"
#include "spreadsheet/uWorkbookReader.h"
#include "textfile/uTextFile.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QScopeGuard>
#include <QThread>

#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolBar>

void TFmMain::CreateFilterRuns()
{
    auto declare = [this](TFilterKind kind) {
        return new TFilterRun(
            std::move(kind),
            {FAddressList.get(), [this](bool enabled) { SetBarsEnabled(enabled); }, [this] { UpdateEmailCount(); }},
            this);
    };
    FInvalidRun = declare({DataConst::CheckingInvalidEmails, DataConst::TitleInvalidEmails,
                           FilterCatalog::Make(u"invalid")});
    FDuplicateRun = declare({DataConst::CheckingInvalidEmails, DataConst::TitleDuplicateEmails,
                             FilterCatalog::Make(u"duplicates")});
    FMalformedRun = declare({DataConst::CheckingEmails, DataConst::TitleMalformedEmails,
                             FilterCatalog::Make(u"malformed")});
    FExtractRun = declare({DataConst::ExtractingEmails, DataConst::TitleLinesWithoutEmails,
                           FilterCatalog::Make(u"extract")});
    // Its worker takes the user's choice from the dialog; the command makes it.
    FDeleteRun = declare({DataConst::CheckingEmails, DataConst::TitleDeletedEmails, {}});
    // Its worker takes the list read from the user's file; the command makes it.
    FListedRun = declare({DataConst::CheckingEmails, DataConst::TitleListedEmails, {}});
    // Its worker takes the domains counted for the question before the run; the command makes it.
    FDeadDomainsRun = declare({DataConst::CheckingDomains, DataConst::TitleDeadDomains, {}});
    FRoleAccountsRun = declare({DataConst::CheckingRoleAccounts, DataConst::TitleRoleAccounts,
                                FilterCatalog::Make(u"role")});
    FDisposableDomainsRun = declare({DataConst::CheckingDisposableDomains, DataConst::TitleDisposableDomains,
                                     FilterCatalog::Make(u"disposable")});
    FLookalikeDomainsRun = declare({DataConst::CheckingLookalikeDomains, DataConst::TitleLookalikeDomains,
                                    FilterCatalog::Make(u"lookalike")});
    FDomainTyposRun = declare({DataConst::FixingDomainTypos, DataConst::TitleFixedDomains,
                               FilterCatalog::Make(u"fix-typos")});
    // Its worker takes the choice made in the dialog; the command makes it.
    FDuplicateMailboxesRun = declare({DataConst::CheckingDuplicateMailboxes, DataConst::TitleDuplicateMailboxes, {}});
}

bool TFmMain::IsFilterRunning() const
{
    for (const TFilterRun *run : findChildren<TFilterRun *>(Qt::FindDirectChildrenOnly))
        if (run->IsRunning())
            return true;
    return false;
}

void TFmMain::SetBarsEnabled(bool enabled)
{
    ActionMainMenuBar1->setEnabled(enabled);
    ActionToolBar1->setEnabled(enabled);
    PageControl1->setEnabled(enabled);
}

bool TFmMain::MayStart(const TFilterRun &run)
{
    // Refused without a word while the same kind runs.
    if (run.IsRunning())
        return false;
    if (FAddressList->IsBlank()) {
        QMessageBox::information(this, DataConst::HintCaption, DataConst::EmailListBlank);
        return false;
    }
    return true;
}

void TFmMain::actFilterInvalidExecute()
{
    if (MayStart(*FInvalidRun))
        FInvalidRun->Start();
}

void TFmMain::actFilterDuplicateExecute()
{
    if (MayStart(*FDuplicateRun))
        FDuplicateRun->Start();
}

void TFmMain::actFilterMalformedExecute()
{
    if (MayStart(*FMalformedRun))
        FMalformedRun->Start();
}

void TFmMain::actExtractEmailsExecute()
{
    if (MayStart(*FExtractRun))
        FExtractRun->Start();
}

void TFmMain::actDeleteEmailsExecute()
{
    if (!MayStart(*FDeleteRun))
        return;
    // A fresh dialog for every invocation, freed however the command ends.
    std::unique_ptr<TFmDeleteEmails> dialog(new TFmDeleteEmails(this));
    FmDeleteEmails = dialog.get();
    struct TResetReference
    {
        ~TResetReference() { FmDeleteEmails = nullptr; }
    } resetReference;
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QString include = dialog->IncludeText();
    const QString exclude = dialog->ExcludeText();
    FDeleteRun->Start([&](TListText list) { return new TFilterDeleteObj(std::move(list), true, include, exclude); });
}

void TFmMain::actDeleteListedExecute()
{
    if (MayStart(*FListedRun))
        RunFileCommand(FdlgDeleteListed, &TFmMain::actDeleteListedAccept);
}

void TFmMain::actDeleteListedAccept()
{
    const QString fileName = FdlgDeleteListed->selectedFiles().value(0);
    // The file is read whole before the run, by the reader of its kind: a
    // workbook or a CSV file through the picker for its column, a text file
    // as one entry a line.
    auto listed = std::make_shared<TSuppressionList>();
    if (const TFileKind kind = FileKindOf(fileName); kind != TFileKind::Text) {
        qint64 bytes = 0;
        // Each cell as the sheet keeps it: a text that many cells show is
        // folded once.
        const auto keep = [&](QByteArrayView cell) { listed->AddUtf8(cell); };
        if (!ReadPickedColumn(fileName, kind, keep, bytes))
            return;
    } else {
        // Line by line as the file is read: the file is never held whole.
        TextFile::TTextReader reader(fileName);
        // The table is set aside for the whole file from its first piece.
        listed->ExpectText(reader.Size());
        reader.Read([&](QByteArrayView piece) { listed->AddLines(piece); });
    }
    listed->FinishLines();
    if (listed->IsEmpty()) {
        QMessageBox::information(this, DataConst::HintCaption,
                                 DataConst::ListedFileEmpty.arg(TextFile::FullPath(fileName)));
        return;
    }
    // The list may have changed while the file was chosen and read.
    if (MayStart(*FListedRun))
        FListedRun->Start([listed = std::shared_ptr<const TSuppressionList>(std::move(listed))](TListText list) {
            return new TFilterListedObj(std::move(list), true, listed);
        });
}

void TFmMain::actFilterDeadDomainsExecute()
{
    if (FCountingDomains || !MayStart(*FDeadDomainsRun))
        return;
    // The distinct domains are counted before anything is sent, so that the
    // user knows what goes to the server; the run then asks these. A long
    // list is counted on a thread of its own while the window goes on.
    TDomainPlan plan;
    {
        FCountingDomains = true;
        SetBarsEnabled(false);
        FmProgress->SetLabel(DataConst::CountingDomains);
        FmProgress->ShowProgress(0, 1);
        const auto restore = qScopeGuard([this] {
            FmProgress->close();
            SetBarsEnabled(true);
            FCountingDomains = false;
        });
        QByteArray text = LargeMemory::Copy(FAddressList->Utf8Text());
        if (text.size() > 1 << 20) {
            FmProgress->show();
            FmProgress->raise();
        }
        std::exception_ptr failure;
        QEventLoop counted;
        std::unique_ptr<QThread> counter(QThread::create([&] {
            try {
                plan = TDomainPlan::OfText(std::move(text));
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&counted, &QEventLoop::quit, Qt::QueuedConnection);
        }));
        counter->start();
        counted.exec();
        counter->wait();
        if (failure)
            std::rethrow_exception(failure);
    }
    if (plan.Domains.empty()) {
        QMessageBox::information(this, DataConst::HintCaption, DataConst::NoDomainsToCheck);
        return;
    }
    const TResolverOptions options;
    const QString servers = TDomainResolver::Servers(options).join(QStringLiteral(", "));
    const qsizetype count = qsizetype(plan.Domains.size());
    const QString question = count == 1 ? DataConst::ConfirmDeadDomainsOne.arg(servers)
                                        : DataConst::ConfirmDeadDomains.arg(count).arg(servers);
    if (QMessageBox::question(this, DataConst::HintCaption, question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // The list may have changed while it was counted or asked: the worker
    // then counts again over what it is given.
    if (MayStart(*FDeadDomainsRun))
        FDeadDomainsRun->Start(
            [&](TListText list) { return new TFilterDeadDomainsObj(std::move(list), true, options, std::move(plan)); });
}

void TFmMain::actFilterRoleAccountsExecute()
{
    if (MayStart(*FRoleAccountsRun))
        FRoleAccountsRun->Start();
}

void TFmMain::actFilterDisposableDomainsExecute()
{
    if (MayStart(*FDisposableDomainsRun))
        FDisposableDomainsRun->Start();
}

void TFmMain::actFilterLookalikeDomainsExecute()
{
    if (MayStart(*FLookalikeDomainsRun))
        FLookalikeDomainsRun->Start();
}

void TFmMain::actFixDomainTyposExecute()
{
    if (MayStart(*FDomainTyposRun))
        FDomainTyposRun->Start();
}

void TFmMain::actFilterDuplicateMailboxesExecute()
{
    if (!MayStart(*FDuplicateMailboxesRun))
        return;
    TFmDuplicateMailboxes dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool gmailRules = dialog.GmailRules();
    FDuplicateMailboxesRun->Start(
        [gmailRules](TListText list) { return new TFilterMailboxObj(std::move(list), true, gmailRules); });
}
