#pragma once
// Hands a frame event from a capture thread to the receiver's thread and waits until
// the receiver has taken it. Shared (std::shared_ptr) by the receiver and the frame
// handler it installs, so a handler still running when the receiver goes away finds
// the hand-over closed instead of a dead object.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TFrameHandOver {
public:
    // aSlot: a slot of aReceiver without arguments; it must call Done() once per call.
    TFrameHandOver(QObject* aReceiver, const char* aSlot);

    // Capture thread: runs the slot on the receiver's thread (directly when already
    // there) and waits for it. Returns early, the call left queued, once aAbandon()
    // holds or the hand-over is closed: a receiver that is switching the camera must
    // not be waited for.
    void DeliverAndWait(const std::function<bool()>& aAbandon);
    // Receiver's thread, at the end of each slot call.
    void Done();
    // Receiver's thread, before the receiver goes away.
    void Close();

    // True from a change of the camera's state until the next frame arrives; frames
    // arriving meanwhile are dropped. Read and written on both threads.
    bool StopCaptureImage() const { return FStopCaptureImage; }
    void SetStopCaptureImage(bool aValue) { FStopCaptureImage = aValue; }

private:
    std::atomic<bool> FStopCaptureImage{false};
    std::mutex FMutex; // guards everything below
    std::condition_variable FDoneCv;
    QObject* FReceiver;
    const char* FSlot;
    uint64_t FPosted = 0;
    uint64_t FDone = 0;
};
