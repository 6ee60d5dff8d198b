#include "filters/uHandOver.h"

#include <QMutexLocker>

THandOver::THandOver()
{
    FDelivery.setSingleShot(true);
    FDelivery.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FDelivery, &QTimer::timeout, &FDelivery, [this] { DeliverRound(); });
}

// --- worker thread ---------------------------------------------------------

bool THandOver::Flush()
{
    QMutexLocker lock(&FLock);
    while (!FStopped && Full())
        FRoom.wait(&FLock);
    if (FStopped) {
        FLocal.clear();
        FLocalReports = 0;
        return false;
    }
    if (FQueue.empty()) {
        FQueue.swap(FLocal);
    } else {
        FQueue.insert(FQueue.end(), std::make_move_iterator(FLocal.begin()), std::make_move_iterator(FLocal.end()));
        FLocal.clear();
    }
    FQueuedReports += FLocalReports;
    FLocalReports = 0;
    // A full backlog is taken up at once, not at the end of the interval
    // the window is waiting out.
    if (Full())
        if (const int round = FWakeOnFull.exchange(0))
            QMetaObject::invokeMethod(
                &FDelivery, [this, round] { DeliverEarly(round); }, Qt::QueuedConnection);
    return true;
}

// --- any thread ------------------------------------------------------------

void THandOver::Stop()
{
    QMutexLocker lock(&FLock);
    FStopped = true;
    FQueue.clear();
    FQueuedReports = 0;
    FRoom.wakeAll();
}

bool THandOver::Full() const
{
    return FQueue.size() >= size_t(MaxQueuedEvents) || FQueuedReports >= MaxQueuedReports;
}

// --- GUI thread ------------------------------------------------------------

void THandOver::Start()
{
    FDelivery.start(DeliveryIntervalMs);
}

void THandOver::Finish()
{
    FFinished = true;
    FDelivery.stop();
    DeliverRound();
}

void THandOver::DeliverEarly(int round)
{
    // Only the interval after that round is cut short: the call was queued
    // behind whatever that round left for the event loop.
    if (!FFinished && round == FRound && FDelivery.isActive())
        FDelivery.start(0);
}

void THandOver::DeliverRound()
{
    std::vector<THandOverEvent> round;
    bool wasFull;
    ++FRound;
    FWakeOnFull = 0;
    {
        QMutexLocker lock(&FLock);
        wasFull = Full();
        round.swap(FQueue);
        FQueuedReports = 0;
        FRoom.wakeAll();
    }
    Dispatch(round);
    // The next round comes after the event loop has run once: at once when the
    // worker was waiting for room, else after the interval.
    if (FFinished)
        return;
    if (wasFull) {
        FDelivery.start(0);
    } else {
        FWakeOnFull = FRound;
        FDelivery.start(DeliveryIntervalMs);
    }
}

void THandOver::Dispatch(std::vector<THandOverEvent> &round)
{
    if (round.empty() || FFailure)
        return;
    try {
        if (FSink.BeginRound)
            FSink.BeginRound();
        if (FSink.Deliver)
            for (const THandOverEvent &event : round)
                FSink.Deliver(event);
    } catch (...) {
        // The worker stops, the events after the failing one are dropped.
        FFailure = std::current_exception();
        Stop();
    }
    if (FSink.EndRound)
        FSink.EndRound();
}
