// The follower: ticks, samples into the ring, plates built by the engines and written out.
#include "LiveFollow.h"

#include "LiveSampler.h"
#include "StreamUrl.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

using TClock = std::chrono::steady_clock;

// Frame and tick times this close count as the same instant (timestamps are rounded rationals).
constexpr double kSameTime = 1e-6;
// How often a wait looks at the stop flag a signal handler sets.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

} // namespace

QString TFollowOptions::Check() const
{
    // Written as negations so that a NaN fails too; the sum is not finite when any of the three is
    // infinite.
    if (!(Window > 0) || !(Sample > 0) || !(Every > 0) || !std::isfinite(Window + Sample + Every))
        return QStringLiteral("the window, the sampling interval and the interval between plates must be more than 0");
    if (Sample > Window)
        return QStringLiteral("the sampling interval must not be longer than the window");
    // Window 600 and Sample 2 give 300 samples; a window of more than ten million samples is
    // refused.
    if (Window / Sample > 1e7)
        return QStringLiteral("the window holds too many samples (more than 10 million)");
    if (!(Stream.Timeout > 0))
        return QStringLiteral("the timeout must be more than 0 seconds");
    return {};
}

struct TFollower::TState {
    TFollowOptions Options;
    TLog Log;
    TVideoStream Stream;
    std::unique_ptr<TSampleRing> Ring;
    std::unique_ptr<TNewestFrame> Sampler; // live streams only
    QDateTime Base;                        // UTC of time 0
    TClock::time_point Start;
    std::vector<double> Ages;
    int64_t Skipped = 0;

    // Tick n samples the instant n × Sample seconds (TickTime); with Sample 2, tick 5 is at 10 s.
    int64_t Tick = 0;        // the next tick's number
    double NextPlate = 0;    // time the next plate is due at
    int64_t SinceLast = 0;   // samples since the last plate
    bool Finished = false;
    // Reading a file: the frame read last that no tick has passed yet, and the one before.
    std::shared_ptr<const TSampleImage> Pending, Prev;
    // FileEnded stops further reads; the ticks still owed to Prev are handed out before the final
    // plate.
    double PendingTime = 0, PrevTime = 0;
    bool FileEnded = false;
    // The spill message is said once per run, even when a size change restarts the ring.
    bool SaidSpill = false;

    std::mutex Lock;
    std::condition_variable Wake;
    std::atomic<bool> Stop{false};

    double TickTime(int64_t aTick) const { return double(aTick) * Options.Sample; }

    bool Stopping() const
    {
        // Both the follower's own Stop and the caller's StopFlag end the run.
        return Stop.load() || (Options.StopFlag && Options.StopFlag->load(std::memory_order_relaxed));
    }

    void Say(const QString& aLine)
    {
        if (Log)
            Log(aLine);
    }

    // Adds a sample; true when a plate is due after it.
    bool Add(double aTime, std::shared_ptr<const TSampleImage> aImage, QString& aError, bool& aFailed)
    {
        bool restarted = false;
        if (!Ring->Add(TSample{aTime, std::move(aImage)}, aError, &restarted)) {
            aFailed = true;
            return false;
        }
        if (restarted)
            Say(QStringLiteral("%1: the frame size changed at %2 s; the window starts over")
                    .arg(Stream.ShownName()).arg(aTime, 0, 'f', 1));
        if (Ring->Spilled() && !SaidSpill) {
            SaidSpill = true;
            Say(QStringLiteral("%1: the window's %2 samples need more than the memory allowed; they go to a ring file in %3")
                    .arg(Stream.ShownName())
                    .arg(Ring->Capacity())
                    .arg(QDir::toNativeSeparators(Options.SpillDir.isEmpty() ? QDir::tempPath() : Options.SpillDir)));
        }
        ++SinceLast;
        // A time within kSameTime below NextPlate still counts as due, so 29.9999999 s meets a
        // plate due at 30 s.
        if (aTime + kSameTime < NextPlate)
            return false;
        // The next plate is the next multiple of Every after aTime, so missed plates are not made
        // up: with Every 30, a sample at 31 s sets NextPlate to 60, not 30.
        NextPlate = (std::floor(aTime / Options.Every + kSameTime) + 1) * Options.Every;
        return true;
    }

    bool Build(TPlate& aPlate, bool aLast, QString& aError)
    {
        TBgsBuildOptions build;
        build.MemoryBudget = Options.Memory;
        // Once the ring spilled to its file, the bounded engine is used in place of the in-memory
        // one.
        build.Engine = Ring->Spilled() ? TBgsEngine::Bounded : TBgsEngine::Memory;
        build.Threads = Options.Threads;
        const std::unique_ptr<TBgsFrameSource> frames = Ring->Frames();
        const TBgsBuildReport report = BuildBackground(*frames, Options.Method, build, aPlate.Bitmap);
        if (!report.Ok) {
            aError = QStringLiteral("%1: the plate could not be built (%2)").arg(Stream.ShownName(), report.Error);
            return false;
        }
        aPlate.Samples = Ring->Count();
        // A plate is stamped with its newest sample's time; Utc is Base plus that time, rounded to
        // milliseconds.
        aPlate.Time = Ring->Time(Ring->Count() - 1);
        aPlate.Oldest = Ring->Time(0);
        aPlate.Utc = Base.addMSecs(std::llround(aPlate.Time * 1000));
        aPlate.Last = aLast;
        SinceLast = 0;
        return true;
    }

    bool Final(TPlate& aPlate, QString& aError)
    {
        Finished = true;
        // Finished is set first, so NextPlate answers false from now on even when no last plate is
        // made: none comes when no sample arrived since the last plate or the ring is empty.
        if (SinceLast == 0 || Ring->Count() == 0)
            return false;
        return Build(aPlate, true, aError);
    }

    // A video file: every frame decoded in order, the sample at a tick the last frame not after it.
    bool NextFromFile(TPlate& aPlate, QString& aError)
    {
        bool failed = false;
        for (;;) {
            if (Stopping())
                return Final(aPlate, aError);
            if (!Pending && !FileEnded) {
                auto image = std::make_shared<TSampleImage>();
                double time = 0;
                if (Stream.Read(image->Bgra, image->Picture, time)) {
                    // When the decoder gave a compact picture, the BGRA copy is dropped so only
                    // the compact form is held.
                    if (image->Picture)
                        image->Bgra = TBitmap();
                    Pending = std::move(image);
                    PendingTime = time;
                } else {
                    FileEnded = true;
                    // A read that stops with an error is reported but not fatal; a read ended by
                    // Stop says nothing.
                    if (!Stream.ErrorText().isEmpty() && !Stream.Stopped())
                        Say(Stream.ErrorText() + QStringLiteral("; the frames before were used"));
                }
            }
            // Ticks before the pending frame take the frame before it; at the end, the ticks up to the last frame.
            const double limit = Pending ? PendingTime - kSameTime : PrevTime + kSameTime;
            // With Prev at 1.96 s and Pending at 2.0 s, tick 1 (2 s) is not below 1.999999, so it
            // waits for the 2.0 s frame; at the end the last frame also takes a tick equal to its
            // time.
            while (Prev && (Pending ? TickTime(Tick) < limit : TickTime(Tick) <= limit)) {
                const double t = TickTime(Tick++);
                const bool due = Add(t, Prev, aError, failed);
                if (failed)
                    return false;
                // Returning mid-loop leaves Tick, Prev and Pending as they are, so the next call
                // resumes with the following tick.
                if (due)
                    return Build(aPlate, false, aError);
            }
            if (!Pending)
                return Final(aPlate, aError);
            // With the first frame at 0.5 s and Sample 2, tick 0 is skipped and sampling starts at
            // tick 1 (2 s).
            while (!Prev && TickTime(Tick) < PendingTime - kSameTime)
                ++Tick; // before the first frame there is nothing to sample
            Prev = std::move(Pending);
            PrevTime = PendingTime;
        }
    }

    // A live stream: at every tick of the wall clock, the newest decoded frame.
    bool NextFromStream(TPlate& aPlate, QString& aError)
    {
        bool failed = false;
        for (;;) {
            // Ticks are placed on Start plus n × Sample, not after the previous sample, so waits
            // do not drift.
            const auto due = Start + std::chrono::duration_cast<TClock::duration>(
                                         std::chrono::duration<double>(TickTime(Tick)));
            for (;;) {
                if (Stopping())
                    return Final(aPlate, aError);
                QString why;
                // Only an end with a reason fails the run; an end without one keeps ticking,
                // counting each tick as skipped.
                if (Sampler->Ended(why) && !why.isEmpty()) {
                    aError = why;
                    return false;
                }
                const auto now = TClock::now();
                if (now >= due)
                    break;
                std::unique_lock lock(Lock);
                // Waits last at most kStopPoll, since the StopFlag a signal handler sets sends no
                // notification; Stop() wakes the wait at once through the predicate.
                Wake.wait_for(lock, std::min<TClock::duration>(due - now, kStopPoll), [&] { return Stop.load(); });
            }
            const auto now = TClock::now();
            const double t = TickTime(Tick);
            // Ticks a plate's build overran are not made up: the next tick is the next one to come.
            const auto elapsed = std::chrono::duration<double>(now - Start).count();
            // With Sample 2, tick 5 due at 10 s and a build that ran until 17.3 s, next is max(6,
            // floor(8.65)+1) = 9, so ticks 6, 7 and 8 are counted as skipped.
            const int64_t next = std::max<int64_t>(Tick + 1, int64_t(std::floor(elapsed / Options.Sample)) + 1);
            Skipped += next - Tick - 1;
            Tick = next;
            std::shared_ptr<const TSampleImage> image;
            TClock::time_point decodedAt;
            if (!Sampler->Take(image, decodedAt)
                || std::chrono::duration<double>(now - decodedAt).count() > std::max(Options.Stream.Timeout, Options.Sample)) {
                ++Skipped; // nothing new: the stream is down, its gap is the ring's too
                continue;
            }
            Ages.push_back(std::chrono::duration<double>(now - decodedAt).count());
            // The sample keeps its tick's time t, not the moment it was taken, so plate times stay
            // on the tick grid.
            const bool plateDue = Add(t, std::move(image), aError, failed);
            if (failed)
                return false;
            if (plateDue)
                return Build(aPlate, false, aError);
        }
    }
};

TFollower::TFollower() : F(std::make_unique<TState>()) {}

TFollower::~TFollower() = default;

bool TFollower::Open(const TFollowOptions& aOptions, TLog aLog, QString& aError)
{
    if (const QString why = aOptions.Check(); !why.isEmpty()) {
        aError = why;
        return false;
    }
    F->Options = aOptions;
    F->Log = std::move(aLog);
    if (!IsStreamUrl(aOptions.Source) && !QFileInfo(aOptions.Source).isFile()) {
        aError = QStringLiteral("%1: no such file").arg(aOptions.Source);
        return false;
    }
    if (!F->Stream.Open(aOptions.Source, aOptions.Stream, F->Log)) {
        aError = F->Stream.ErrorText();
        return false;
    }
    const int64_t memory = aOptions.Memory > 0 ? aOptions.Memory : DefaultMemoryBudget();
    // kSameTime keeps a quotient just above a whole number from adding a slot: 600/2 gives 300,
    // 601/2 gives 301.
    const auto capacity = int64_t(std::ceil(aOptions.Window / aOptions.Sample - kSameTime));
    F->Ring = std::make_unique<TSampleRing>(capacity, memory, aOptions.SpillDir);
    // The first plate is due Every seconds after time 0.
    F->NextPlate = aOptions.Every;
    F->Start = TClock::now();
    if (F->Stream.IsLive()) {
        F->Base = QDateTime::currentDateTimeUtc();
        F->Sampler = std::make_unique<TNewestFrame>(F->Stream);
    } else {
        // A recording ends when its file was last written.
        const double length = F->Stream.Info().Duration;
        F->Base = QFileInfo(aOptions.Source).lastModified().toUTC().addMSecs(-std::llround(length * 1000));
        // The base is cut down to a whole second: 12:00:05.730 becomes 12:00:05.000.
        F->Base = F->Base.addMSecs(-(F->Base.toMSecsSinceEpoch() % 1000));
    }
    return true;
}

bool TFollower::NextPlate(TPlate& aPlate, QString& aError)
{
    aError.clear();
    if (F->Finished)
        return false;
    // A sampler exists only for live streams, so its presence picks wall-clock ticks over reading
    // the file.
    return F->Sampler ? F->NextFromStream(aPlate, aError) : F->NextFromFile(aPlate, aError);
}

void TFollower::Stop()
{
    {
        // The flag is set under the lock the waiter holds, so a wait that has just checked its
        // predicate cannot miss the notification.
        std::lock_guard lock(F->Lock);
        F->Stop = true;
    }
    F->Wake.notify_all();
    // Stopping the stream interrupts a read that is blocked on it.
    F->Stream.Stop();
}

const TSampleRing& TFollower::Ring() const { return *F->Ring; }

const std::vector<double>& TFollower::SampleAges() const { return F->Ages; }

int64_t TFollower::SkippedTicks() const { return F->Skipped; }

const QString& TFollower::ShownName() const { return F->Stream.ShownName(); }

double ParseDuration(const QString& aText)
{
    QString text = aText.trimmed().toLower();
    double unit = 1;
    // "ms" is checked before the one-letter units, because its final "s" would otherwise read as
    // seconds: "500ms" gives 0.5.
    if (text.endsWith(QLatin1String("ms"))) {
        unit = 0.001;
        text.chop(2);
    } else if (!text.isEmpty() && QStringLiteral("smhd").contains(text.back())) {
        // "10m" gives 600 and "1.5h" gives 5400; a plain number is seconds.
        unit = text.back() == u's' ? 1 : text.back() == u'm' ? 60 : text.back() == u'h' ? 3600 : 86400;
        text.chop(1);
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 && std::isfinite(value * unit) ? value * unit : -1;
}

QString PlateFileName(const QString& aPattern, const QDateTime& aUtc)
{
    // Copied because QString::replace changes the string it is called on.
    QString name = aPattern;
    return name.replace(QLatin1String("{time}"), aUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
}

int FollowToFiles(const TFollowOptions& aOptions, const QString& aPattern, const TPhotoSaveOptions& aSave,
                  TFollower::TLog aLog, QString& aError)
{
    TFollower follower;
    if (!follower.Open(aOptions, aLog, aError))
        return 1;
    TPlate plate;
    while (follower.NextPlate(plate, aError)) {
        const QString file = PlateFileName(aPattern, plate.Utc);
        try {
            const QString dir = QFileInfo(file).absolutePath();
            // A folder is made only when the pattern carries {time}.
            if (aPattern.contains(QLatin1String("{time}")) && !QDir().mkpath(dir))
                throw std::runtime_error(QStringLiteral("cannot make the folder %1").arg(dir).toStdString());
            PhotoSave::Save(file, plate.Bitmap, nullptr, aSave);
        } catch (const std::exception& e) {
            aError = QString::fromUtf8(e.what());
            return 1;
        }
        if (aLog)
            aLog(QStringLiteral("%1: plate of %2 samples (%3 s to %4 s)%5")
                     .arg(file)
                     .arg(plate.Samples)
                     .arg(plate.Oldest, 0, 'f', 3)
                     .arg(plate.Time, 0, 'f', 3)
                     .arg(plate.Last ? QStringLiteral(", the last") : QString()));
    }
    // NextPlate leaves aError empty when it ends by a stop or at the file's end, which gives 0.
    return aError.isEmpty() ? 0 : 1;
}
