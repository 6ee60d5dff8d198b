#include "filters/uEmailFilterObj.h"

#include "filters/uPatternText.h"

#include <QSet>

namespace {

QSet<TFilterBaseObj *> &RunningWorkers()
{
    static QSet<TFilterBaseObj *> workers;
    return workers;
}

}  // namespace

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
        const bool allowed =
            c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'@' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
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
    FHandOver.SetSink({
        .BeginRound =
            [this] {
                if (FOnBeginRound)
                    FOnBeginRound();
            },
        .Deliver = [this](const THandOverEvent &event) { Deliver(event); },
        .EndRound =
            [this] {
                if (FOnEndRound)
                    FOnEndRound();
            },
    });
    connect(this, &QThread::finished, this, &TFilterBaseObj::ThreadFinished, Qt::QueuedConnection);
    if (!CreateSuspended)
        QMetaObject::invokeMethod(this, &TFilterBaseObj::Start, Qt::QueuedConnection);
}

TFilterBaseObj::~TFilterBaseObj()
{
    RunningWorkers().remove(this);
    FHandOver.Stop();
    wait();
}

void TFilterBaseObj::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    RunningWorkers().insert(this);
    start();
    FHandOver.Start();
}

void TFilterBaseObj::ReleaseAll()
{
    const auto workers = RunningWorkers();
    for (TFilterBaseObj *worker : workers)
        worker->FHandOver.Stop();
    for (TFilterBaseObj *worker : workers) {
        worker->wait();
        delete worker;
    }
    RunningWorkers().clear();
}

// Worker thread: the walk, then what is still gathered goes to the window.
void TFilterBaseObj::run()
{
    try {
        Execute();
    } catch (...) {
        FWorkerFailure = std::current_exception();
    }
    FHandOver.Flush();
}

void TFilterBaseObj::Walk(const std::function<bool(int Index)> &Goes)
{
    using TKind = THandOverEvent::TKind;
    const int n = FEmailList.Count();
    for (int i = n - 1; i >= 0; --i) {
        if (FOnShowProgress && !FHandOver.Post({TKind::Progress, n - 1 - i, n, {}}))
            return;
        if (Goes(i)) {
            FInvalidEmailIndex = i;
            FInvalidEmail = FEmailList.Strings(i);
            FInValidList.append(FInvalidEmail);
            if (FOnExportInvalidEmail)
                FHandOver.Post({TKind::Report, FInvalidEmailIndex, 0, FInvalidEmail});
        }
        if (FHandOver.Stopped())
            return;
    }
    // The list itself is read on the GUI thread once the walk has ended.
    FHandOver.Post({TKind::FinalList, 0, 0, {}});
}

// GUI thread: one event to its handler.
void TFilterBaseObj::Deliver(const THandOverEvent &event)
{
    switch (event.Kind) {
    case THandOverEvent::TKind::Progress:
        if (FOnShowProgress)
            FOnShowProgress(event.A, event.B);
        break;
    case THandOverEvent::TKind::Report:
        if (FOnExportInvalidEmail)
            FOnExportInvalidEmail(event.A, event.Text);
        break;
    case THandOverEvent::TKind::FinalList:
        if (FonExportInvalidEmailList)
            FonExportInvalidEmailList(FInValidList);
        break;
    }
}

// GUI thread, once the worker has ended: the last events, then the terminate notification.
void TFilterBaseObj::ThreadFinished()
{
    FHandOver.Finish();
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
    Walk([this](int i) { return FEmailList.LastIndexOfFoldedLine(i) > i; });
}

TFilterDeleteObj::TFilterDeleteObj(const TStringList &EmailList, bool CreateSuspended, const QString &Include,
                                   const QString &Exclude)
    : TFilterBaseObj(EmailList, CreateSuspended)
    , FIncludeList(PatternText::Fragments(Include))
    , FExcludeList(PatternText::Fragments(Exclude))
{}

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

TFilterListedObj::TFilterListedObj(const TStringList &EmailList, bool CreateSuspended,
                                   std::shared_ptr<const TSuppressionList> Listed)
    : TFilterBaseObj(EmailList, CreateSuspended), FListed(std::move(Listed))
{}

void TFilterListedObj::Execute()
{
    Walk([this](int i) { return FListed->Listed(QStringView(FEmailList.Strings(i))); });
}
