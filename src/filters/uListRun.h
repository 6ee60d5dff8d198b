#pragma once
// A filter run over a list's UTF-8 text without any window: the worker walks
// its copy of the text on a thread of its own, its events come back through
// the paced hand-over on the thread that started it, and its changes to the
// list are made on the text. Only a Qt event loop is needed (QCoreApplication).
// The window's run (TFilterRun) takes the same events to the address list.

#include "common/uLineEdit.h"
#include "filters/uListText.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

class TFilterBaseObj;

// Makes a filter's worker, suspended, over this copy of the list.
using TWorkerFactory = std::function<TFilterBaseObj *(TListText list)>;

class TListRun : public QObject
{
    Q_OBJECT

public:
    // The list's text as UTF-8, with any of the three breaks.
    explicit TListRun(QByteArray utf8, QObject *parent = nullptr);
    // A worker still running is stopped, and its changes are dropped.
    ~TListRun() override;

    // Starts a worker that `create` makes over a copy of the text; Finished
    // follows once it has ended. Progress is told at most `progressSteps`
    // times and more a walk (0: for every line). One run at a time.
    void Start(const TWorkerFactory &create, int progressSteps = 0);
    bool IsRunning() const { return FWorker != nullptr; }

    // The text, with the changes of the run once it has finished (also of a
    // run that a failure ended early: the changes it made stay).
    const QByteArray &Text() const { return FText; }
    // The lines the run removed, in the order of removal, each followed by LF,
    // and what each removed line's note says (empty for filters without
    // notes); both come with the walk's end, so a run that a failure ended
    // early has neither.
    const QByteArray &RemovedLines() const { return FRemoved; }
    const QStringList &RemovedNotes() const { return FNotes; }
    // The failure that ended the run early, if any.
    std::exception_ptr Failure() const { return FFailure; }

signals:
    void Progress(int position, int max);
    void Finished();

private:
    QByteArray FText;
    QByteArray FRemoved;
    QStringList FNotes;
    std::exception_ptr FFailure;
    // A walk goes from the last line to the first, so every change it reports
    // names a line of the text as it was before the run: they are made in one
    // pass at the end.
    std::vector<TLineEdit> FEdits;
    TFilterBaseObj *FWorker = nullptr;
};
