#pragma once
// One filter kind's runs as the window sees them: the running flag, the
// worker it makes, the worker's changes made to the live list round by round,
// the progress window while it works, the result window at the end, and the
// window restored when the worker has terminated. The same events without a
// window: TListRun.
//
// A filter is declared by its kind (a worker factory, a progress label, a
// result title) and started by its command; the run does the rest.

#include "filters/uListRun.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TAddressList;
class TFilterBaseObj;

// What sets one filter apart from the others.
struct TFilterKind
{
    QString ProgressLabel;  // the progress window's line while the worker walks
    QString ResultTitle;    // the result window's title once it is done
    TWorkerFactory CreateWorker;
};

// What a run needs of the window that starts it.
struct TFilterRunWindow
{
    TAddressList *List = nullptr;
    // Disables (false) or enables (true) the window's bars and page.
    std::function<void(bool enabled)> SetBarsEnabled;
    std::function<void()> UpdateEmailCount;
};

class TFilterRun : public QObject
{
    Q_OBJECT

public:
    TFilterRun(TFilterKind kind, TFilterRunWindow window, QObject *parent);

    const TFilterKind &Kind() const { return FKind; }
    bool IsRunning() const { return FRunning; }

    // Starts a run: the bars and the page go off, the worker (made by
    // `create`, or by the kind's own factory when none is given) starts, and
    // the progress window shows the kind's label. The caller has made sure
    // that no run of this kind is under way and that the list is not blank.
    void Start(const TWorkerFactory &create = {});

private:
    // The worker's events, on the GUI thread.
    void ExportInvalidEmailText(const QByteArray &Utf8Lines, const TFilterBaseObj &worker);
    void Terminate(TFilterBaseObj *Sender);

    TFilterKind FKind;
    TFilterRunWindow FWindow;
    bool FRunning = false;
    QString FEndNotice;  // shown once the run has ended, in place of the result window
    QPointer<TFilterBaseObj> FWorker;  // the worker of the run under way
};
