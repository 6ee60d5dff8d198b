#pragma once
// The filter workers. Each one copies the address list when it is created,
// walks its copy from the last line to the first on a thread of its own and
// reports every line that goes; the reports reach the window through the
// paced hand-over (uHandOver).

#include "common/uDataType.h"
#include "filters/uHandOver.h"
#include "filters/uSuppressionList.h"

#include <QThread>

#include <exception>
#include <functional>
#include <memory>

class TFilterBaseObj;

// The walk is about to test one more line: Position lines visited of Max.
using TShowProgressEvent = std::function<void(int Position, int Max)>;
// One line goes: its index in the address list at this moment and its text.
using TExportInValidEmail = std::function<void(int telIndex, const QString &tel)>;
// The walk has ended; the list holds every removed line in the order of removal.
// It belongs to the worker: a handler copies what it needs.
using TExportInvalidEmailList = std::function<void(const TStringList &EmailList)>;
// The worker has terminated; runs on the GUI thread, the worker is deleted after it.
using TNotifyEvent = std::function<void(TFilterBaseObj *Sender)>;

// Whether a text is an address by the program's character rule.
bool IsValidEmail(const QString &S);

class TFilterBaseObj : public QThread
{
    Q_OBJECT

public:
    // Copies every line of EmailList. The worker starts only through Start();
    // with CreateSuspended false it starts once the whole construction is done.
    TFilterBaseObj(const TStringList &EmailList, bool CreateSuspended);
    ~TFilterBaseObj() override;

    const TShowProgressEvent &OnShowProgress() const { return FOnShowProgress; }
    void SetOnShowProgress(TShowProgressEvent e) { FOnShowProgress = std::move(e); }
    const TExportInValidEmail &OnExportInvalidEmail() const { return FOnExportInvalidEmail; }
    void SetOnExportInvalidEmail(TExportInValidEmail e) { FOnExportInvalidEmail = std::move(e); }
    const TExportInvalidEmailList &OnExportInvalidEmailList() const { return FonExportInvalidEmailList; }
    void SetOnExportInvalidEmailList(TExportInvalidEmailList e) { FonExportInvalidEmailList = std::move(e); }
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

protected:
    // The thread body; each filter walks with its own test.
    virtual void Execute() = 0;
    // The walk from the last line to the first: progress before each line,
    // a report for each line that goes, the final list after the last line.
    void Walk(const std::function<bool(int Index)> &Goes);

    THashedStringList FEmailList;
    TStringList FInValidList;
    int FInvalidEmailIndex = -1;
    QString FInvalidEmail;

private:
    void run() override;
    void Deliver(const THandOverEvent &event);
    void ThreadFinished();

    TShowProgressEvent FOnShowProgress;
    TExportInValidEmail FOnExportInvalidEmail;
    TExportInvalidEmailList FonExportInvalidEmailList;
    TNotifyEvent FOnTerminate;
    std::function<void()> FOnBeginRound;
    std::function<void()> FOnEndRound;

    THandOver FHandOver;
    bool FStarted = false;
    std::exception_ptr FWorkerFailure;  // worker thread, read after it ended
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
    TFilterDeleteObj(const TStringList &EmailList, bool CreateSuspended, const QString &Include,
                     const QString &Exclude);

protected:
    void Execute() override;

private:
    TStringList FIncludeList;
    TStringList FExcludeList;
};

// Delete Emails Listed In File: a line goes when the suppression list lists it.
class TFilterListedObj : public TFilterBaseObj
{
    Q_OBJECT
public:
    TFilterListedObj(const TStringList &EmailList, bool CreateSuspended,
                     std::shared_ptr<const TSuppressionList> Listed);

protected:
    void Execute() override;

private:
    std::shared_ptr<const TSuppressionList> FListed;
};
