#pragma once
// The paced hand-over of a filter run's events from its worker thread to the
// GUI thread.
//
// The worker posts its events in order and waits only while the backlog is
// full. The GUI thread takes up everything queued at least every
// DeliveryIntervalMs (and as soon as the backlog is full), hands it to a
// sink in one round (begin round, the
// events in order, end round) and goes back to its event loop before the next
// round, so that the window repaints and answers the user while a long run
// goes on. A sink that fails ends the hand-over: the worker is stopped, the
// events after the failing one are dropped, and the failure is kept.

#include "common/uLineEdit.h"

#include <QMutex>
#include <QString>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <functional>
#include <vector>

// One event of a run, as it travels from the worker to the window.
struct THandOverEvent
{
    enum class TKind : quint8 {
        Progress,   // A lines visited of B
        Edit,       // line Edit.Index goes or is replaced; the list makes the change
        FinalList,  // the walk has ended
    };
    TKind Kind;
    int A = 0;
    int B = 0;
    TLineEdit Edit = {0};
    QString Text = {};  // the text of a line that goes, when the receiver asked for it
};

class THandOver
{
public:
    // Where the events go, on the GUI thread; unset parts are skipped. A round
    // opens with BeginRound and closes with EndRound, also when it failed. An
    // exception from BeginRound or Deliver ends the hand-over.
    struct TSink
    {
        std::function<void()> BeginRound;
        std::function<void(const THandOverEvent &)> Deliver;
        std::function<void()> EndRound;
    };

    // Caps, and why each is what it is:
    //
    // The backlog holds at most this many events before the worker waits. A
    // worker is far faster than the window, so without a cap it would queue
    // its whole run (two million events for a million lines) while the window
    // is busy or a modal box is open; 65,536 events take a few megabytes.
    static constexpr int MaxQueuedEvents = 1 << 16;
    // ... and at most this many reports. The window takes a round's reported
    // lines out of its text in one edit, which costs about a microsecond or
    // two a report, so this cap keeps a round under ten milliseconds or so
    // and lets the window answer the user between rounds; a smaller cap
    // makes a run wait on the rounds themselves.
    static constexpr int MaxQueuedReports = 4096;
    // The worker gathers this many events before it takes the lock once to
    // queue them all: a lock per event would cost as much as testing the line.
    // Kept to a quarter of the report cap, so that a full chunk of reports
    // never passes the cap by much and removals reach the window in steps.
    static constexpr int LocalChunk = 256;
    static_assert(LocalChunk <= MaxQueuedReports / 4);
    // The GUI thread takes up the backlog at least this often: one frame of a
    // 60 Hz display, so lines vanish and the bar moves smoothly.
    static constexpr int DeliveryIntervalMs = 16;

    // A chunk may join a backlog just below a cap, so one round is at most this large.
    static constexpr int MaxRoundEvents = MaxQueuedEvents - 1 + LocalChunk;
    static constexpr int MaxRoundReports = MaxQueuedReports - 1 + LocalChunk;

    THandOver();
    THandOver(const THandOver &) = delete;
    THandOver &operator=(const THandOver &) = delete;

    // Set before Start().
    void SetSink(TSink sink) { FSink = std::move(sink); }

    // --- worker thread ---
    // Queues one event; false once the hand-over is stopped (the event is dropped).
    bool Post(THandOverEvent &&event)
    {
        if (event.Kind == THandOverEvent::TKind::Edit)
            ++FLocalReports;
        FLocal.push_back(std::move(event));
        if (FLocal.size() < size_t(LocalChunk))
            return true;
        return Flush();
    }
    // Queues what has been gathered, waiting while the backlog is full; false
    // once the hand-over is stopped. The worker calls it once more at its end.
    bool Flush();
    // Whether the hand-over has been stopped; cheap enough to ask for every line.
    bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }

    // --- any thread ---
    // Stops the worker's posting, drops the backlog and wakes a waiting worker.
    void Stop();

    // --- GUI thread ---
    // Starts the rounds.
    void Start();
    // Once the worker has ended: delivers what is left, with no further rounds.
    void Finish();
    // The failure of the sink that ended the hand-over, if any.
    std::exception_ptr Failure() const { return FFailure; }

private:
    void DeliverRound();
    void DeliverEarly(int round);
    void Dispatch(std::vector<THandOverEvent> &round);
    bool Full() const;

    TSink FSink;

    // Worker side: events gathered before they are queued in one go.
    std::vector<THandOverEvent> FLocal;
    int FLocalReports = 0;

    // Shared between the worker and the GUI thread.
    QMutex FLock;
    QWaitCondition FRoom;
    std::vector<THandOverEvent> FQueue;
    int FQueuedReports = 0;
    std::atomic<bool> FStopped = false;
    // The round whose interval the window waits out, 0 for none: the
    // worker that fills the backlog then calls the next round at once.
    std::atomic<int> FWakeOnFull = 0;

    // GUI side.
    QTimer FDelivery;
    int FRound = 0;  // rounds begun
    bool FFinished = false;
    std::exception_ptr FFailure;
};
