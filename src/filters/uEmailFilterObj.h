#pragma once
// The filter workers. Each one takes a compact copy of the address list (its
// UTF-8 text, uListText) when it is created, walks it from the last line to
// the first on a thread of its own and reports every line that goes; the
// reports reach the window through the paced hand-over (uHandOver).

#include "common/uDataType.h"
#include "common/uLineEdit.h"
#include "filters/uHandOver.h"
#include "filters/uListText.h"
#include "filters/uSuppressionList.h"

#include <QHash>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TFilterBaseObj;

// The walk is about to test one more line: Position lines visited of Max.
using TShowProgressEvent = std::function<void(int Position, int Max)>;
// One line goes: its index in the address list at this moment and its text.
using TExportInValidEmail = std::function<void(int telIndex, const QString &tel)>;
// The walk has ended; the list holds every removed line in the order of removal.
// It belongs to the worker: a handler copies what it needs.
using TExportInvalidEmailList = std::function<void(const TStringList &EmailList)>;
// The same list as UTF-8, every line followed by LF, without a string per line.
using TExportInvalidEmailText = std::function<void(const QByteArray &Utf8Lines)>;
// Line telIndex becomes these lines (UTF-8, LF between them); the lines after
// it move down, the lines before it keep their indices.
using TReplaceEmail = std::function<void(int telIndex, const QByteArray &Utf8Lines)>;
// The worker has terminated; runs on the GUI thread, the worker is deleted after it.
using TNotifyEvent = std::function<void(TFilterBaseObj *Sender)>;
// The changes to the list that one round of events brings, in the order the
// walk made them; every index is a line of the list before them.
using TEditLinesEvent = std::function<void(std::vector<TLineEdit> Edits)>;

// Whether a text is an address by the program's character rule.
bool IsValidEmail(const QString &S);
// The same rule for a line given as UTF-8: the same verdict as for its text.
bool IsValidEmail(std::string_view utf8);

class TFilterBaseObj : public QThread
{
    Q_OBJECT

public:
    // Walks `List`. The worker starts only through Start(); with
    // CreateSuspended false it starts once the whole construction is done.
    TFilterBaseObj(TListText List, bool CreateSuspended);
    // Copies every line of EmailList.
    TFilterBaseObj(const TStringList &EmailList, bool CreateSuspended);
    ~TFilterBaseObj() override;

    const TShowProgressEvent &OnShowProgress() const { return FOnShowProgress; }
    // A handler that shows a bar of `steps` visible steps may say so: the
    // walk then reports only the positions where such a bar moves (the
    // first, the last, and one a step between them). 0: every position.
    void SetOnShowProgress(TShowProgressEvent e, int steps = 0)
    {
        FOnShowProgress = std::move(e);
        FProgressSteps = steps;
    }
    const TExportInValidEmail &OnExportInvalidEmail() const { return FOnExportInvalidEmail; }
    // A handler that uses only the index may say so: the line's text is then not made.
    void SetOnExportInvalidEmail(TExportInValidEmail e, bool withText = true)
    {
        FOnExportInvalidEmail = std::move(e);
        FReportText = withText;
    }
    const TExportInvalidEmailList &OnExportInvalidEmailList() const { return FonExportInvalidEmailList; }
    void SetOnExportInvalidEmailList(TExportInvalidEmailList e) { FonExportInvalidEmailList = std::move(e); }
    void SetOnExportInvalidEmailText(TExportInvalidEmailText e) { FOnExportInvalidEmailText = std::move(e); }
    void SetOnReplaceEmail(TReplaceEmail e) { FOnReplaceEmail = std::move(e); }
    // The receiver that changes a list as the walk goes: every line that goes
    // or is replaced, as one change of the list a round, the last before
    // the final list.
    void SetOnEditLines(TEditLinesEvent e) { FOnEditLines = std::move(e); }
    // What each removed line's note says, in the order of removal; empty
    // for filters that give no notes. Read once the final list has come.
    QStringList RemovedNotes() const;
    // A line of its own that the result window shows below the counts of the
    // notes; empty for none. Read once the final list has come.
    const QString &SummaryText() const { return FSummaryText; }
    // A notice that the run shows in a box in place of the result window;
    // empty for none. Read once the final list has come.
    const QString &EndNotice() const { return FEndNotice; }
    const TNotifyEvent &OnTerminate() const { return FOnTerminate; }
    void SetOnTerminate(TNotifyEvent e) { FOnTerminate = std::move(e); }
    // Around every round of events delivered on the GUI thread, so that the
    // receiver can make one round's changes as one edit.
    void SetOnDeliveryRound(std::function<void()> begin, std::function<void()> end)
    {
        FOnBeginRound = std::move(begin);
        FOnEndRound = std::move(end);
    }

    // Starts the walk and the delivery of its events on the creating thread.
    void Start();

    // The failure that ended the walk early, if any (kept until the worker is deleted).
    std::exception_ptr Failure() const { return FHandOver.Failure() ? FHandOver.Failure() : FWorkerFailure; }

    // Stops and joins every worker still running; used when the program ends.
    static void ReleaseAll();

    // Asks the walk to end before its next line (any thread). The run then
    // ends as any run ends: the lines reported so far, the final list of
    // them, the terminate notification.
    void RequestStop() { FStopRequested.store(true, std::memory_order_relaxed); }
    // Whether the walk ended on such a request, short of its first line; read
    // once the final list has come.
    bool WalkStopped() const { return FWalkStopped.load(std::memory_order_acquire); }

protected:
    // The thread body; each filter walks with its own test.
    virtual void Execute() = 0;
    // The walk from the last line to the first: progress before each line,
    // a report for each line that goes, the final list after the last line.
    // The copy of the list is freed when the walk ends.
    void Walk(const std::function<bool(int Index, std::string_view Line)> &Goes);
    // The same walk for filters that may also replace a line by others: Fate
    // says what becomes of the line, and for a replaced one puts the new
    // lines (UTF-8, LF between them) into Lines.
    // Corrected: the line is replaced in place by one line, and listed as it
    // was among the removed lines (the result window shows what changed).
    enum class TFate { Stays, Goes, Replaced, Corrected };
    void WalkEdits(const std::function<TFate(int Index, std::string_view Line, QByteArray &Lines)> &Fate);
    // A filter that notes why lines go gives its notes' texts once, and
    // the note of each line that goes as it goes.
    void SetNoteTexts(QStringList texts) { FNoteTexts = std::move(texts); }
    // Notes are numbers that NoteText turns into texts.
    void SetNumberedNotes() { FNumberedNotes = true; }
    void NoteRemoval(int note) { FNotes.push_back(quint32(note)); }
    // The place of a note whose text is made while walking ("Role account
    // (info)"), for NoteRemoval: each text is kept once however many lines
    // have it.
    int NoteIndex(const QString &text);
    // The text of a note; a filter whose notes are numbers ("Same mailbox
    // as line 7") makes it from the number here, once the walk has ended.
    virtual QString NoteText(quint32 note) const { return FNoteTexts.value(qsizetype(note)); }
    void SetSummaryText(QString text) { FSummaryText = std::move(text); }
    void SetEndNotice(QString text) { FEndNotice = std::move(text); }
    // For a filter that waits inside its test of a line: whether to give up
    // (a stop asked for, or the program ending).
    bool StopRequested() const { return FStopRequested.load(std::memory_order_relaxed) || FHandOver.Stopped(); }
    // Hands the events the walk has gathered to the window now, rather than
    // in the next chunk: for a filter about to wait on something else than
    // its lines, so that the lines already judged go meanwhile.
    void FlushEvents() { FHandOver.Flush(); }
    // After the walk (one ended by a stop request too), before its final
    // list goes to the window: a filter may add to the list or its notes here.
    virtual void WalkEnded() {}

    TListText FEmailList;
    QByteArray FInValidText;  // the removed lines in the order of removal, each followed by LF
    int FInvalidEmailIndex = -1;

private:
    void run() override;
    void Deliver(const THandOverEvent &event);
    void DeliverEdits();
    void ThreadFinished();

    TShowProgressEvent FOnShowProgress;
    TExportInValidEmail FOnExportInvalidEmail;
    TExportInvalidEmailList FonExportInvalidEmailList;
    TExportInvalidEmailText FOnExportInvalidEmailText;
    TReplaceEmail FOnReplaceEmail;
    TEditLinesEvent FOnEditLines;
    std::vector<TLineEdit> FEdits;  // GUI thread: this round's, not yet delivered
    QStringList FNoteTexts;
    std::vector<quint32> FNotes;
    QHash<QString, int> FNoteIndex;  // the made texts' places in FNoteTexts
    bool FNumberedNotes = false;     // NoteText makes the texts
    QString FSummaryText;
    QString FEndNotice;
    bool FReportText = true;
    int FProgressSteps = 0;
    TNotifyEvent FOnTerminate;
    std::function<void()> FOnBeginRound;
    std::function<void()> FOnEndRound;

    THandOver FHandOver;
    bool FStarted = false;
    std::exception_ptr FWorkerFailure;  // worker thread, read after it ended
    std::atomic<bool> FStopRequested = false;
    std::atomic<bool> FWalkStopped = false;
};

class TFilterInValidObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

class TFilterDuplicateObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    using TFilterBaseObj::TFilterBaseObj;

protected:
    void Execute() override;
};

class TFilterDeleteObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    TFilterDeleteObj(TListText List, bool CreateSuspended, const QString &Include, const QString &Exclude);
    TFilterDeleteObj(const TStringList &EmailList, bool CreateSuspended, const QString &Include,
                     const QString &Exclude);

protected:
    void Execute() override;

private:
    TStringList FIncludeList;
    TStringList FExcludeList;
    // The same fragments as UTF-8, for lines of ASCII only.
    std::vector<QByteArray> FIncludeUtf8;
    std::vector<QByteArray> FExcludeUtf8;
};

// Delete Emails Listed In File: a line goes when the suppression list lists it.
class TFilterListedObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    TFilterListedObj(TListText List, bool CreateSuspended, std::shared_ptr<const TSuppressionList> Listed);
    TFilterListedObj(const TStringList &EmailList, bool CreateSuspended,
                     std::shared_ptr<const TSuppressionList> Listed);

protected:
    void Execute() override;

private:
    std::shared_ptr<const TSuppressionList> FListed;
};
