/*
 * Pairs a ticket count with a done count: each delivery takes the next ticket from FPosted, Done
 * advances FDone, and a waiting capture thread returns once FDone reaches its ticket, the receiver
 * is closed, or aAbandon holds.
 */
#include "FrameHandOver.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>

TFrameHandOver::TFrameHandOver(QObject* aReceiver, const char* aSlot) : FReceiver(aReceiver), FSlot(aSlot) {}

void TFrameHandOver::DeliverAndWait(const std::function<bool()>& aAbandon)
{
    std::unique_lock lock(FMutex);
    if (!FReceiver)
        return;
    const uint64_t ticket = ++FPosted;
    // On the receiver's own thread the slot runs directly, after the lock is released, because the
    // slot's Done() takes the same mutex.
    if (QThread::currentThread() == FReceiver->thread()) {
        QObject* receiver = FReceiver;
        lock.unlock();
        QMetaObject::invokeMethod(receiver, FSlot, Qt::DirectConnection);
        return;
    }
    // Posted under the lock, so Close() cannot complete while the receiver is addressed.
    QMetaObject::invokeMethod(FReceiver, FSlot, Qt::QueuedConnection);
    // Wakes every 5 ms to test aAbandon again, which nothing signals.
    while (FDone < ticket && FReceiver) {
        FDoneCv.wait_for(lock, std::chrono::milliseconds(5));
        if (FDone < ticket && aAbandon())
            return;
    }
}

void TFrameHandOver::Done()
{
    {
        std::lock_guard lock(FMutex);
        ++FDone;
    }
    FDoneCv.notify_all();
}

void TFrameHandOver::Close()
{
    {
        std::lock_guard lock(FMutex);
        FReceiver = nullptr;
    }
    FDoneCv.notify_all();
}
