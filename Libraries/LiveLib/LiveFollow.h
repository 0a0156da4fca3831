#pragma once
// A background kept current from a live stream (or a video file read as one): samples of the
// newest frame at every tick, the last window of them in a ring, and every so often the exact
// median (or average) of the ring as a plate.
//
// The promise: every plate is byte for byte what BuildBackground gives over the samples its window
// held, oldest first, whether the ring sat in memory or in a ring file; no wait on the stream
// lasts longer than its timeout, and a stream that drops is read again when it comes back.
//
// Who calls what:
// - pelundo-bgs --follow and the Python module's follow() make a TFollower, Open() it (false:
//   one line naming the stream, for exit status 1) and call NextPlate() until it is false.
// - A signal handler (or another thread) sets TFollowOptions::StopFlag: the follower then hands
//   out the last plate of what it holds (when a sample came since the one before) and ends.
// - FollowToFiles() is that loop writing each plate to a pattern's file, atomically.
#include "BgsBuild.h"
#include "LiveRing.h"
#include "PhotoSave.h"
#include "VideoStream.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct TFollowOptions {
    QString Source;          // a stream address or a video file
    TStreamOptions Stream;   // transport, timeout
    double Window = 600;     // seconds of samples a plate is made of
    double Sample = 2;       // seconds between samples
    double Every = 30;       // seconds between plates
    TBGSMethod Method = TBGSMethod::bmMedian;
    int64_t Memory = 0;      // bytes for the samples; 0: DefaultMemoryBudget(); more spills
    QString SpillDir;        // the ring file's folder; empty: the system's temporary folder
    int32_t Threads = 0;     // build threads; 0: every hardware thread
    const std::atomic<bool>* StopFlag = nullptr; // set (by a signal handler, say) to stop

    // Empty when the options make sense, otherwise why not (a usage error).
    QString Check() const;
};

struct TPlate {
    TBitmap Bitmap;
    double Time = 0;     // the newest sample's time, seconds from the start
    QDateTime Utc;       // the same in UTC
    int64_t Samples = 0; // samples it was built from
    double Oldest = 0;   // the oldest sample's time
    bool Last = false;   // handed out at the end (stopped, or the file's end)
};

class TFollower {
public:
    using TLog = std::function<void(const QString&)>;

    TFollower();
    ~TFollower();
    TFollower(const TFollower&) = delete;
    TFollower& operator=(const TFollower&) = delete;

    // Opens the source; false with aError one line naming it (password hidden).
    bool Open(const TFollowOptions& aOptions, TLog aLog, QString& aError);
    // Samples until the next plate is due and builds it. False when there is none to come:
    // aError empty at the end (stopped, or the file's end), set when reading or building failed.
    bool NextPlate(TPlate& aPlate, QString& aError);
    // From any thread: NextPlate soon hands out the last plate and ends.
    void Stop();

    const TSampleRing& Ring() const;
    // Live streams: how old each sampled frame was when it was taken, in seconds.
    const std::vector<double>& SampleAges() const;
    // Ticks that took no sample (the stream was down, or a plate was being built).
    int64_t SkippedTicks() const;
    const QString& ShownName() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// "10m", "2s", "1h", "500ms", "30" (seconds): seconds, or -1 for anything else.
double ParseDuration(const QString& aText);

// aPattern with {time} replaced by aUtc in ISO 8601 without colons ("20240131T142501Z").
QString PlateFileName(const QString& aPattern, const QDateTime& aUtc);

// Opens aOptions.Source and writes every plate to PlateFileName(aPattern, its time) through a
// temporary file and a rename, one log line each, until stopped or the file's end. Returns the
// exit status: 0 done or stopped, 1 when the source cannot be read or a plate cannot be written
// (aError says why).
int FollowToFiles(const TFollowOptions& aOptions, const QString& aPattern, const TPhotoSaveOptions& aSave,
                  TFollower::TLog aLog, QString& aError);
