/*
 * Runs a filter over its copy of the list on a worker thread and brings the outcome to the GUI
 * thread. Start launches the thread, run calls the filter's Execute, and that hands a test of one
 * line to Walk or WalkEdits, which record the lines that go and post events to FHandOver. Deliver
 * passes the events to the handlers, gathering edits until the round ends or the final list comes.
 * ThreadFinished then empties the hand-over and has the worker deleted. Handlers must be set
 * before Start, since the walk reads them without a lock.
 */
#include "filters/uEmailFilterObj.h"

#include "filters/uFoldedLineSet.h"
#include "filters/uPatternText.h"

#include <QSet>

#include <cstring>
#include <utility>

namespace {

// No lock guards this set, so Start, ThreadFinished, ReleaseAll and the destructor must all run on
// the same thread.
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
    // Needing both characters also turns away the empty text, so the code after the loop can count
    // on at least one '@'.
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
    // Keeps the read of the next character inside the text. The dot may be on either side of '@':
    // "a.b@c" passes, while "a@.com" fails on the last test.
    if (atPos == n - 1)
        return true;
    return p[atPos + 1] != u'.';
}

bool IsValidEmail(std::string_view utf8)
{
    // Every character beyond ASCII fails the rule, and so does every byte of
    // one in UTF-8 (a byte that is not UTF-8 reads as U+FFFD): for lines of
    // ASCII, bytes and code units are the same.
    const qsizetype n = qsizetype(utf8.size());
    const char *p = utf8.data();
    // The length is tested first, so an empty line never reaches the reads of its first and last
    // byte.
    if (n == 0 || p[0] == '.' || p[n - 1] == '.')
        return false;
    int atCount = 0;
    qsizetype atPos = -1;
    bool dot = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '@') {
            ++atCount;
            atPos = i;
        }
        dot |= c == '.';
        const bool allowed =
            c == '.' || (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
        if (!allowed)
            return false;
    }
    if (atCount != 1 || !dot)
        return false;
    return atPos == n - 1 || p[atPos + 1] != '.';
}

// ---------------------------------------------------------------------------
// The frame

TFilterBaseObj::TFilterBaseObj(const TStringList &EmailList, bool CreateSuspended)
    : TFilterBaseObj(TListText::FromLines(EmailList), CreateSuspended)
{}

TFilterBaseObj::TFilterBaseObj(TListText List, bool CreateSuspended) : FEmailList(std::move(List))
{
    FHandOver.SetSink({
        .BeginRound =
            [this] {
                if (FOnBeginRound)
                    FOnBeginRound();
            },
        .Deliver = [this](const THandOverEvent &event) { Deliver(event); },
        .EndRound =
            [this] {
                // Comes before FOnEndRound so that the round's edits still fall between the
                // receiver's begin and end calls.
                DeliverEdits();
                if (FOnEndRound)
                    FOnEndRound();
            },
    });
    // The thread emits finished from itself; the queued connection moves ThreadFinished to the
    // thread that owns this object.
    connect(this, &QThread::finished, this, &TFilterBaseObj::ThreadFinished, Qt::QueuedConnection);
    // Queued because the derived part does not exist yet: a thread started right here could call
    // Execute while it is still pure virtual.
    if (!CreateSuspended)
        QMetaObject::invokeMethod(this, &TFilterBaseObj::Start, Qt::QueuedConnection);
}

TFilterBaseObj::~TFilterBaseObj()
{
    RunningWorkers().remove(this);
    // The stop must precede the wait: WalkEdits looks at the hand-over after each line and gives
    // up, where otherwise the wait could last for the rest of the walk.
    FHandOver.Stop();
    wait();
}

void TFilterBaseObj::Start()
{
    // A worker walks once only, as the walk releases its list at the end.
    if (FStarted)
        return;
    FStarted = true;
    RunningWorkers().insert(this);
    start();
    FHandOver.Start();
}

void TFilterBaseObj::ReleaseAll()
{
    // Works on a copy, because deleting a worker takes it out of the set while the loop is still
    // running.
    const auto workers = RunningWorkers();
    // All are told to stop before any is waited for, so that they wind down side by side.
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
    // An exception leaving run would end the program, so it is kept for Failure(). The walk's last
    // steps are then skipped: no WalkEnded and no final list, but the events gathered before it
    // are still flushed.
    try {
        Execute();
    } catch (...) {
        FWorkerFailure = std::current_exception();
    }
    FHandOver.Flush();
}

void TFilterBaseObj::Walk(const std::function<bool(int Index, std::string_view Line)> &Goes)
{
    WalkEdits([&](int i, std::string_view line, QByteArray &) { return Goes(i, line) ? TFate::Goes : TFate::Stays; });
}

void TFilterBaseObj::WalkEdits(const std::function<TFate(int Index, std::string_view Line, QByteArray &Lines)> &Fate)
{
    using TKind = THandOverEvent::TKind;
    const int n = FEmailList.Count();
    // With 1000 lines and 100 steps the step is 10: positions 0, 10 and so on to 990 are reported,
    // then 999. With 50 lines the division gives 0, which is raised to 1, so every position is
    // reported.
    const int step = FProgressSteps > 0 ? std::max(1, n / FProgressSteps) : 1;
    int nextProgress = 0;  // the next position reported besides the last
    bool completed = true;
    QByteArray replacement;
    FEmailList.WalkBackward([&](int i, std::string_view line, qsizetype) {
        // A stop noticed here leaves `completed` true, so WalkEnded and the final list still
        // follow; a refused progress event or the check after the line sets it false and skips
        // both.
        if (StopRequested()) {
            FWalkStopped.store(true, std::memory_order_release);
            return false;
        }
        const int position = n - 1 - i;
        if (FOnShowProgress && (position == nextProgress || position == n - 1)) {
            if (position == nextProgress)
                nextProgress += step;
            if (!FHandOver.Post({TKind::Progress, position, n, {}}))
                return completed = false;
        }
        switch (Fate(i, line, replacement)) {
        case TFate::Stays:
            break;
        case TFate::Goes:
            FInvalidEmailIndex = i;
            FInValidText.append(line.data(), qsizetype(line.size()));
            FInValidText.append('\n');
            if (FOnExportInvalidEmail || FOnEditLines)
                FHandOver.Post({TKind::Edit, 0, 0, {FInvalidEmailIndex},
                                FOnExportInvalidEmail && FReportText
                                    ? QString::fromUtf8(line.data(), qsizetype(line.size()))
                                    : QString()});
            break;
        case TFate::Replaced:
            if (FOnReplaceEmail || FOnEditLines)
                FHandOver.Post({TKind::Edit, 0, 0, {i, true, std::exchange(replacement, QByteArray())}});
            break;
        case TFate::Corrected:
            FInValidText.append(line.data(), qsizetype(line.size()));
            FInValidText.append('\n');
            if (FOnReplaceEmail || FOnEditLines)
                FHandOver.Post({TKind::Edit, 0, 0, {i, true, std::exchange(replacement, QByteArray())}});
            break;
        }
        return completed = !FHandOver.Stopped();
    });
    // The copy is not needed any more; the removed lines are kept compactly.
    FEmailList.Release();
    FInValidText.squeeze();
    if (!completed)
        return;
    // Must stay ahead of the post: the GUI thread reads FInValidText without a lock when that
    // event arrives, so the worker may not touch it afterwards.
    WalkEnded();
    // The list itself is read on the GUI thread once the walk has ended.
    FHandOver.Post({TKind::FinalList, 0, 0, {}});
}

int TFilterBaseObj::NoteIndex(const QString &text)
{
    auto it = FNoteIndex.constFind(text);
    if (it == FNoteIndex.constEnd()) {
        // The size is taken before the append, so it is the new text's own place: 0 for the first
        // text in an empty list, 1 for the next.
        it = FNoteIndex.insert(text, int(FNoteTexts.size()));
        FNoteTexts.append(text);
    }
    return it.value();
}

QStringList TFilterBaseObj::RemovedNotes() const
{
    QStringList notes;
    if (FNoteTexts.isEmpty() && !FNumberedNotes)
        return notes;
    notes.reserve(qsizetype(FNotes.size()));
    for (const quint32 note : FNotes)
        notes.append(NoteText(note));
    return notes;
}

// GUI thread: one event to its handler.
void TFilterBaseObj::Deliver(const THandOverEvent &event)
{
    switch (event.Kind) {
    case THandOverEvent::TKind::Progress:
        if (FOnShowProgress)
            FOnShowProgress(event.A, event.B);
        break;
    case THandOverEvent::TKind::Edit:
        // A replaced line without a FOnReplaceEmail handler is not reported as a removal instead.
        // FOnEditLines gets the change besides these handlers, so a receiver that sets both kinds
        // hears of it twice.
        if (event.Edit.Replace) {
            if (FOnReplaceEmail)
                FOnReplaceEmail(event.Edit.Index, event.Edit.Text);
        } else if (FOnExportInvalidEmail) {
            FOnExportInvalidEmail(event.Edit.Index, event.Text);
        }
        if (FOnEditLines)
            FEdits.push_back(event.Edit);
        break;
    case THandOverEvent::TKind::FinalList:
        // Every change the walk made is in the list when its final list comes.
        DeliverEdits();
        if (FonExportInvalidEmailList) {
            TStringList lines;
            // Relies on the LF after every line: "a\nb\n" gives "a" and "b" with no empty text at
            // the end. Text added in WalkEnded must keep to this, as a missing last LF makes
            // indexOf return -1 and the loop start over.
            for (qsizetype start = 0, end; start < FInValidText.size(); start = end + 1) {
                end = FInValidText.indexOf('\n', start);
                lines.append(QString::fromUtf8(FInValidText.constData() + start, end - start));
            }
            FonExportInvalidEmailList(lines);
        }
        if (FOnExportInvalidEmailText)
            FOnExportInvalidEmailText(FInValidText);
        break;
    }
}

// GUI thread: the round's changes to the list, as one.
void TFilterBaseObj::DeliverEdits()
{
    if (FEdits.empty() || !FOnEditLines)
        return;
    std::vector<TLineEdit> edits;
    // Emptied before the call, so the end of the round finds nothing left to send again after the
    // final list has already brought the edits.
    edits.swap(FEdits);
    FOnEditLines(std::move(edits));
}

// GUI thread, once the worker has ended: the last events, then the terminate notification.
void TFilterBaseObj::ThreadFinished()
{
    FHandOver.Finish();
    RunningWorkers().remove(this);
    // The deletion waits for the event loop, so the worker is still there for the FOnTerminate
    // call below.
    deleteLater();
    if (FOnTerminate)
        FOnTerminate(this);
}

// ---------------------------------------------------------------------------
// Each filter's test of a line

void TFilterInValidObj::Execute()
{
    Walk([](int, std::string_view line) { return !IsValidEmail(line); });
}

void TFilterDuplicateObj::Execute()
{
    // Walking from the last line, a line goes when an equal one comes after it.
    TFoldedLineSet later(FEmailList);
    const std::string_view text = FEmailList.Text();
    // The lines a few steps ahead of the walk are hinted to the set, so that
    // their lookups do not wait for memory. Lines are found from LF alone
    // here: where that finds a wrong line, only its hint is lost.
    constexpr int Ahead = 12;
    qsizetype hinted = -1;  // start of the last line hinted
    // Takes the start of a line, hints the line before it and returns that one's start. In
    // "ab\r\ncd" a start of 4 puts `end` on the LF at 3, steps back over the CR to 2, hints "ab"
    // and returns 0.
    const auto hintBefore = [&](qsizetype start) {
        if (start <= 0)
            return qsizetype(0);
        qsizetype end = start - 1;
        if (end > 0 && text[size_t(end)] == '\n' && text[size_t(end) - 1] == '\r')
            --end;
        const char *lf = LastLf(text.data(), end);
        const qsizetype previous = lf ? lf - text.data() + 1 : 0;
        later.Prefetch(text.substr(size_t(previous), size_t(end - previous)));
        return previous;
    };
    Walk([&](int, std::string_view line) {
        const qsizetype offset = line.data() - text.data();
        // On the first line, or when the walk has overtaken the hints, twelve lines are hinted at
        // once; after that one more per line keeps the distance.
        if (hinted < 0 || hinted > offset) {
            hinted = offset;
            for (int k = 0; k < Ahead; ++k)
                hinted = hintBefore(hinted);
        } else {
            hinted = hintBefore(hinted);
        }
        return !later.Insert(line, offset);
    });
}

TFilterDeleteObj::TFilterDeleteObj(TListText List, bool CreateSuspended, const QString &Include, const QString &Exclude)
    : TFilterBaseObj(std::move(List), CreateSuspended)
    , FIncludeList(PatternText::Fragments(Include))
    , FExcludeList(PatternText::Fragments(Exclude))
{
    for (const QString &fragment : FIncludeList)
        FIncludeUtf8.push_back(fragment.toUtf8());
    for (const QString &fragment : FExcludeList)
        FExcludeUtf8.push_back(fragment.toUtf8());
}

TFilterDeleteObj::TFilterDeleteObj(const TStringList &EmailList, bool CreateSuspended, const QString &Include,
                                   const QString &Exclude)
    : TFilterDeleteObj(TListText::FromLines(EmailList), CreateSuspended, Include, Exclude)
{}

void TFilterDeleteObj::Execute()
{
    std::string lower;
    Walk([&](int, std::string_view line) {
        bool ascii = true;
        lower.resize(line.size());
        for (size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            ascii &= quint8(c) < 0x80;
            lower[k] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        if (!ascii) {
            // Beyond ASCII the fragments are matched as texts, as typed.
            const QString text = PatternText::LowerAscii(QString::fromUtf8(line.data(), qsizetype(line.size())));
            for (const QString &fragment : FIncludeList)
                if (PatternText::Occurs(fragment, text))
                    return true;
            for (const QString &fragment : FExcludeList)
                if (!PatternText::Occurs(fragment, text))
                    return true;
            return false;
        }
        // A line of ASCII holds a fragment exactly when it holds its UTF-8
        // bytes (a fragment beyond ASCII is in no such line).
        const auto occurs = [&](const QByteArray &fragment) {
            // An empty line counts as holding no fragment, so it goes as soon as there is an
            // Exclude fragment.
            return !lower.empty()
                   && std::string_view(lower).find(std::string_view(fragment.constData(), size_t(fragment.size())))
                          != std::string_view::npos;
        };
        for (const QByteArray &fragment : FIncludeUtf8)
            if (occurs(fragment))
                return true;
        for (const QByteArray &fragment : FExcludeUtf8)
            if (!occurs(fragment))
                return true;
        return false;
    });
}

TFilterListedObj::TFilterListedObj(TListText List, bool CreateSuspended, std::shared_ptr<const TSuppressionList> Listed)
    : TFilterBaseObj(std::move(List), CreateSuspended), FListed(std::move(Listed))
{}

TFilterListedObj::TFilterListedObj(const TStringList &EmailList, bool CreateSuspended,
                                   std::shared_ptr<const TSuppressionList> Listed)
    : TFilterListedObj(TListText::FromLines(EmailList), CreateSuspended, std::move(Listed))
{}

void TFilterListedObj::Execute()
{
    // FListed is used without a null test, so the constructor must be given a list; the shared
    // pointer keeps that list alive as long as the worker.
    Walk([this](int, std::string_view line) { return FListed->Listed(line); });
}
