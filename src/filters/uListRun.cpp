/*
 * Runs a filter worker over a copy of the text and gathers what it reports through callbacks.
 * FText stays as it was while the worker runs; the gathered edits are made on it in one pass when
 * the worker ends, just before Finished is emitted.
 */
#include "filters/uListRun.h"

#include "common/uLargeMemory.h"
#include "filters/uEmailFilterObj.h"

TListRun::TListRun(QByteArray utf8, QObject *parent) : QObject(parent), FText(std::move(utf8))
{}

TListRun::~TListRun()
{
    delete FWorker;
}

void TListRun::Start(const TWorkerFactory &create, int progressSteps)
{
    if (FWorker)
        return;
    TFilterBaseObj *worker = create(TListText::FromUtf8(LargeMemory::Copy(FText)));
    FRemoved.clear();
    FNotes.clear();
    FFailure = nullptr;
    FEdits.clear();
    worker->SetOnShowProgress([this](int position, int max) { emit Progress(position, max); }, progressSteps);
    worker->SetOnEditLines([this](std::vector<TLineEdit> edits) {
        FEdits.insert(FEdits.end(), std::make_move_iterator(edits.begin()), std::make_move_iterator(edits.end()));
    });
    worker->SetOnExportInvalidEmailText([this, worker](const QByteArray &lines) {
        FRemoved = lines;
        FNotes = worker->RemovedNotes();
    });
    worker->SetOnTerminate([this](TFilterBaseObj *sender) {
        // Cleared before Finished is emitted, so a slot called by it sees IsRunning() false and
        // may call Start again.
        FWorker = nullptr;
        FFailure = sender->Failure();
        std::vector<TLineEdit> edits;
        edits.swap(FEdits);
        FText = EditedText(FText, std::move(edits));
        emit Finished();
    });
    FWorker = worker;
    worker->Start();
}
