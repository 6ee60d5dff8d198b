#include "filters/uEmailFilterObj.h"

#include "filters/uPatternText.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSet>

namespace {

// Events a worker gathers before it queues them for the window.
constexpr size_t LocalChunk = 256;

QSet<TFilterBaseObj *> &RunningWorkers()
{
    static QSet<TFilterBaseObj *> workers;
    return workers;
}

} // namespace

// ---------------------------------------------------------------------------
// The validity rule

bool IsValidEmail(const QString &S)
{
    const qsizetype n = S.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(S.constData());
    if (n > 0 && p[0] == u'.')
        return false;
    if (n > 0 && p[n - 1] == u'.')
        return false;
    if (!S.contains(u'@') || !S.contains(u'.'))
        return false;

    int atCount = 0;
    qsizetype atPos = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'@') {
            ++atCount;
            atPos = i;
        }
        const bool allowed = c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'@' && c <= u'Z')
                             || c == u'_' || (c >= u'a' && c <= u'z');
        if (!allowed)
            return false;
    }
    if (atCount > 1)
        return false;
    if (atPos == n - 1)
        return true;
    return p[atPos + 1] != u'.';
}

// ---------------------------------------------------------------------------
// The frame

TFilterBaseObj::TFilterBaseObj(const TStringList &EmailList, bool CreateSuspended)
{
    for (const QString &line : EmailList)
        FEmailList.Add(line);
    FDelivery.setSingleShot(true);
    FDelivery.setTimerType(Qt::PreciseTimer);
    connect(&FDelivery, &QTimer::timeout, this, &TFilterBaseObj::DeliverRound);
    connect(this, &QThread::finished, this, &TFilterBaseObj::ThreadFinished, Qt::QueuedConnection);
    if (!CreateSuspended)
        QMetaObject::invokeMethod(this, &TFilterBaseObj::Start, Qt::QueuedConnection);
}

TFilterBaseObj::~TFilterBaseObj()
{
    RunningWorkers().remove(this);
    Stop();
    wait();
}

void TFilterBaseObj::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    RunningWorkers().insert(this);
    start();
    FDelivery.start(DeliveryIntervalMs);
}

void TFilterBaseObj::ReleaseAll()
{
    const auto workers = RunningWorkers();
    for (TFilterBaseObj *worker : workers)
        worker->Stop();
    for (TFilterBaseObj *worker : workers) {
        worker->wait();
        delete worker;
    }
    RunningWorkers().clear();
}

void TFilterBaseObj::Stop()
{
    QMutexLocker lock(&FLock);
    FStopped = true;
    FQueue.clear();
    FRoom.wakeAll();
}

// --- worker thread ---------------------------------------------------------

void TFilterBaseObj::run()
{
    try {
        Execute();
    } catch (...) {
        FWorkerFailure = std::current_exception();
    }
    Flush();
}

void TFilterBaseObj::Walk(const std::function<bool(int Index)> &Goes)
{
    const int n = FEmailList.Count();
    for (int i = n - 1; i >= 0; --i) {
        if (FOnShowProgress && !Post({TEventKind::Progress, n - 1 - i, n, {}}))
            return;
        if (Goes(i)) {
            FInvalidEmailIndex = i;
            FInvalidEmail = FEmailList.Strings(i);
            FInValidList.append(FInvalidEmail);
            DoExportInvalidEmail();
        }
        if (FStopped.load(std::memory_order_relaxed))
            return;
    }
    DoExportInvalidEmailList();
}

void TFilterBaseObj::DoExportInvalidEmail()
{
    if (FOnExportInvalidEmail)
        Post({TEventKind::Report, FInvalidEmailIndex, 0, FInvalidEmail});
}

void TFilterBaseObj::DoExportInvalidEmailList()
{
    // The list itself is read on the GUI thread once the walk has ended.
    Post({TEventKind::FinalList, 0, 0, {}});
}

bool TFilterBaseObj::Post(TEvent &&event)
{
    if (event.Kind == TEventKind::Report)
        ++FLocalReports;
    FLocal.push_back(std::move(event));
    if (FLocal.size() < LocalChunk && FLocalReports < MaxQueuedReports / 4)
        return true;
    return Flush();
}

bool TFilterBaseObj::Flush()
{
    QMutexLocker lock(&FLock);
    while (!FStopped
           && (FQueue.size() >= size_t(MaxQueuedEvents) || FQueuedReports >= MaxQueuedReports))
        FRoom.wait(&FLock);
    if (FStopped) {
        FLocal.clear();
        return false;
    }
    if (FQueue.empty()) {
        FQueue.swap(FLocal);
    } else {
        FQueue.insert(FQueue.end(), std::make_move_iterator(FLocal.begin()),
                      std::make_move_iterator(FLocal.end()));
        FLocal.clear();
    }
    FQueuedReports += FLocalReports;
    FLocalReports = 0;
    return true;
}

// --- GUI thread ------------------------------------------------------------

void TFilterBaseObj::DeliverRound()
{
    std::vector<TEvent> batch;
    bool wasFull;
    {
        QMutexLocker lock(&FLock);
        wasFull = FQueue.size() >= size_t(MaxQueuedEvents) || FQueuedReports >= MaxQueuedReports;
        batch.swap(FQueue);
        FQueuedReports = 0;
        FRoom.wakeAll();
    }
    Dispatch(batch);
    if (isRunning())
        FDelivery.start(wasFull ? 0 : DeliveryIntervalMs);
}

void TFilterBaseObj::Dispatch(std::vector<TEvent> &batch)
{
    if (batch.empty() || FFailed)
        return;
    try {
        if (FOnBeginRound)
            FOnBeginRound();
        for (TEvent &event : batch) {
            switch (event.Kind) {
            case TEventKind::Progress:
                if (FOnShowProgress)
                    FOnShowProgress(event.A, event.B);
                break;
            case TEventKind::Report:
                if (FOnExportInvalidEmail)
                    FOnExportInvalidEmail(event.A, event.Text);
                break;
            case TEventKind::FinalList:
                if (FonExportInvalidEmailList)
                    FonExportInvalidEmailList(FInValidList);
                break;
            }
        }
    } catch (...) {
        // A failing handler ends the run: the worker stops, later events are
        // dropped, and no final list is handed over.
        FFailed = true;
        FHandlerFailure = std::current_exception();
        Stop();
    }
    if (FOnEndRound)
        FOnEndRound();
}

void TFilterBaseObj::ThreadFinished()
{
    FDelivery.stop();
    DeliverRound();
    RunningWorkers().remove(this);
    deleteLater();
    if (FOnTerminate)
        FOnTerminate(this);
}

// ---------------------------------------------------------------------------
// The three filters

void TFilterInValidObj::Execute()
{
    Walk([this](int i) { return !IsValidEmail(FEmailList.Strings(i)); });
}

void TFilterDuplicateObj::Execute()
{
    Walk([this](int i) {
        return FEmailList.LastIndexOfFoldedLine(i) > i;
    });
}

TFilterDeleteObj::TFilterDeleteObj(const TStringList &EmailList, bool CreateSuspended,
                                   const QString &Include, const QString &Exclude)
    : TFilterBaseObj(EmailList, CreateSuspended),
      FIncludeList(PatternText::Fragments(Include)),
      FExcludeList(PatternText::Fragments(Exclude))
{
}

void TFilterDeleteObj::Execute()
{
    Walk([this](int i) {
        const QString line = PatternText::LowerAscii(FEmailList.Strings(i));
        for (const QString &fragment : FIncludeList)
            if (PatternText::Occurs(fragment, line))
                return true;
        for (const QString &fragment : FExcludeList)
            if (!PatternText::Occurs(fragment, line))
                return true;
        return false;
    });
}
