// Keeping every frame and building from them, whole bitmaps or pictures expanded band by band,
// or in lockstep with pictures that stream their files.
#include "BgsMemoryBuild.h"

#include "CaptionWords.h"
#include "RastBGSWorkers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

namespace bgsb {

namespace {

// Rows between two progress reports, and the upper bound on rows per band.
constexpr int32_t kProgressRows = 100;
// Expanded rows of a band, all pictures together: within a core's share of the caches.
constexpr size_t kBandBytes = 1 << 20;
// A lockstep band, all pictures together: enough rows that handing every file's decoder
// its rows costs little beside decoding them, few enough that the band is still in cache
// when it is built (4 MiB measured 5% faster than 32 MiB on 25 full-HD PNG frames).
constexpr size_t kLockstepBandBytes = size_t(4) << 20;

// Fills only what every build shares, with the destination at row 0. Each caller sets the frame
// pointers and, per band, the height and destination row.
bgs::TBuildJob JobFor(const TFrameShape& aShape, const TBgsBuildOptions& aOptions, TBitmap& aBackground)
{
    bgs::TBuildJob job;
    job.Layout = aShape.Layout;
    job.Width = aShape.Width;
    job.Height = aShape.Height;
    job.Threads = aOptions.Threads;
    job.Isa = aOptions.Isa;
    job.DstScan0 = aBackground.ScanLine(0);
    job.DstPitch = aBackground.Pitch();
    return job;
}

// Rows in chunks of aChunkRows, each chunk's progress reported before it runs.
template <typename TRows>
void InChunks(int32_t aHeight, int32_t aChunkRows, const TBgsBuildOptions& aOptions, TRows aRows)
{
    // The chunk's progress is reported before aRows runs on it, and an empty caption at 0 ends the
    // display once every chunk is done.
    const QString caption = QString::asprintf("%s %s...", qPrintable(ActionWords[12]), "BGS");
    for (int32_t y = 0; y < aHeight; y += aChunkRows) {
        if (aOptions.OnRunningProgress)
            aOptions.OnRunningProgress(caption, static_cast<uint8_t>(std::lrint(100.0 * (y + 1) / aHeight)), nullptr);
        aRows(y, std::min(aHeight, y + aChunkRows));
    }
    if (aOptions.OnRunningProgress)
        aOptions.OnRunningProgress(QString(), 0, nullptr);
}

// Called only when no frame holds a picture, so each kept frame's Bitmap is set.
void BuildFromBitmaps(const std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                      const TBgsBuildOptions& aOptions, TBitmap& aBackground)
{
    bgs::TBuildJob job = JobFor(aShape, aOptions, aBackground);
    for (const TKeptFrame& frame : aFrames) {
        job.FrameScan0.push_back(frame.Bitmap->ScanLine(0));
        job.FramePitch.push_back(frame.Bitmap->Pitch());
    }
    InChunks(job.Height, kProgressRows, aOptions, [&](int32_t y0, int32_t y1) { BuildRows(job, aMethod, y0, y1); });
}

// Least common multiple of the pictures' row steps, so that every band boundary falls on each
// picture's step: steps 2 and 8 give 8, steps 2 and 3 give 6. A step below 1 counts as 1.
int32_t RowStepOf(const std::vector<TKeptFrame>& aFrames)
{
    int32_t step = 1;
    for (const TKeptFrame& frame : aFrames)
        if (frame.Picture)
            step = std::lcm(step, std::max<int32_t>(1, frame.Picture->RowStep()));
    return step;
}

// Bands of a whole number of the pictures' row steps: every picture's rows of a band are
// expanded into scratch that stays in cache while the band is built from it and the
// bitmaps' own rows.
bool BuildFromPictures(const std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                       const TBgsBuildOptions& aOptions, TBitmap& aBackground)
{
    // Called only when at least one frame holds a picture, so the division below never sees zero
    // pictures.
    const int32_t step = RowStepOf(aFrames);
    const auto pictures = static_cast<size_t>(
        std::count_if(aFrames.begin(), aFrames.end(), [](const TKeptFrame& f) { return !!f.Picture; }));
    const bgs::TBuildJob whole = JobFor(aShape, aOptions, aBackground);
    const int32_t rowBytes = aShape.Width * static_cast<int32_t>(aShape.Layout);
    // Scratch rows are padded to a multiple of 64: a row of 3000 becomes 3008, while 7680 stays
    // 7680.
    const int32_t pitch = (rowBytes + 63) & ~63;
    // Band height from the cache share, in whole steps clamped to 1..100. With 25 pictures, pitch
    // 7680 and step 1: 1048576 / 192000 = 5 rows.
    const int32_t steps = static_cast<int32_t>(
        std::clamp<size_t>(kBandBytes / (pictures * static_cast<size_t>(pitch) * step), 1, kProgressRows));
    const int32_t bandRows = steps * step;
    const size_t pictureBytes = static_cast<size_t>(pitch) * bandRows;
    const int32_t threads = aOptions.Threads > 0 ? aOptions.Threads : bgs::HardwareThreads();
    std::atomic<bool> failed{false};
    // Every chunk starts a band.
    InChunks(aShape.Height, std::max(1, kProgressRows / bandRows) * bandRows, aOptions, [&](int32_t y0, int32_t y1) {
        const int32_t bands = (y1 - y0 + bandRows - 1) / bandRows;
        // Each worker allocates one scratch for all pictures of a band and reuses it across its
        // bands. Parallelism is across bands, so each band job runs single-threaded.
        bgs::ParallelFor(bands, threads, [&](int32_t aFirst, int32_t aLast) {
            std::unique_ptr<uint8_t[]> scratch(new uint8_t[pictures * pictureBytes]);
            bgs::TBuildJob band = whole;
            band.Threads = 1;
            band.FrameScan0.resize(aFrames.size());
            band.FramePitch.resize(aFrames.size());
            for (int32_t b = aFirst; b < aLast; ++b) {
                const int32_t top = y0 + b * bandRows;
                const int32_t bottom = std::min(y1, top + bandRows);
                size_t p = 0;
                for (size_t i = 0; i < aFrames.size(); ++i) {
                    const TKeptFrame& frame = aFrames[i];
                    if (frame.Picture) {
                        uint8_t* rows = scratch.get() + p++ * pictureBytes;
                        // A failed expansion only sets the flag; the remaining bands still run,
                        // and the call returns false at the end.
                        if (!frame.Picture->ExpandRows(top, bottom, rows, pitch))
                            failed = true;
                        band.FrameScan0[i] = rows;
                        band.FramePitch[i] = pitch;
                    } else {
                        band.FrameScan0[i] = frame.Bitmap->ScanLine(top);
                        band.FramePitch[i] = frame.Bitmap->Pitch();
                    }
                }
                // Height and destination are rebased to the band's top, so BuildRows always runs
                // rows 0 up to Height.
                band.Height = bottom - top;
                band.DstScan0 = aBackground.ScanLine(top);
                BuildRows(band, aMethod, 0, band.Height);
            }
        });
    });
    return !failed;
}

// Done: every band is built. Again: some picture failed, but each failure can be read another way
// or left out. Failed: aError is set.
enum class TLockstep { Done, Again, Failed };

// One band after another from the top: every picture's rows of the band first, the files
// split among the threads (a streaming decoder serves one band at a time, in order), then
// the band built with all threads. Again when a picture failed and can now be read another
// way or left out: the build must start over.
TLockstep BuildInLockstep(const std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                          const TBgsBuildOptions& aOptions, TBitmap& aBackground, QString& aError)
{
    // Scratch slot p belongs to frame pictures[p]. There is at least one, since this runs only
    // when a sequential picture exists.
    std::vector<size_t> pictures;
    for (size_t i = 0; i < aFrames.size(); ++i)
        if (aFrames[i].Picture)
            pictures.push_back(i);
    const int32_t step = RowStepOf(aFrames);
    const int32_t rowBytes = aShape.Width * static_cast<int32_t>(aShape.Layout);
    const int32_t pitch = (rowBytes + 63) & ~63;
    // Band height from the 4 MiB share, in whole steps, kept to at most about 100 rows. With 25
    // pictures, pitch 7680 and step 1, that is 21 rows.
    const int32_t steps = static_cast<int32_t>(std::clamp<size_t>(
        kLockstepBandBytes / (pictures.size() * static_cast<size_t>(pitch) * step), 1, std::max(1, kProgressRows / step)));
    const int32_t bandRows = steps * step;
    const size_t pictureBytes = static_cast<size_t>(pitch) * bandRows;
    // The scratch is not zeroed; ExpandRows overwrites a band's rows before they are built from.
    const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(pictures.size() * pictureBytes);
    const int32_t threads = aOptions.Threads > 0 ? aOptions.Threads : bgs::HardwareThreads();
    bgs::TBuildJob band = JobFor(aShape, aOptions, aBackground);
    band.FrameScan0.resize(aFrames.size());
    band.FramePitch.resize(aFrames.size());
    // Picture slots stay fixed for the whole build; only the bitmaps' pointers move per band.
    for (size_t p = 0; p < pictures.size(); ++p) {
        band.FrameScan0[pictures[p]] = scratch.get() + p * pictureBytes;
        band.FramePitch[pictures[p]] = pitch;
    }
    std::vector<uint8_t> failed(pictures.size(), 0), streamed(pictures.size(), 0);
    // Recorded beforehand so that, after a failure, a picture that stopped being sequential shows
    // it can be read another way.
    for (size_t p = 0; p < pictures.size(); ++p)
        streamed[p] = aFrames[pictures[p]].Picture->Sequential();
    bool stopped = false;
    // Each chunk is one band, visited from the top down, which a streaming decoder needs.
    InChunks(aShape.Height, bandRows, aOptions, [&](int32_t aTop, int32_t aBottom) {
        // After a failure, the remaining chunks do nothing, but InChunks still walks them and
        // reports progress.
        if (stopped)
            return;
        // Files are split among the threads, and each thread writes only its own pictures' slots
        // and failure flags.
        bgs::ParallelFor(static_cast<int32_t>(pictures.size()), threads, [&](int32_t aFirst, int32_t aLast) {
            for (int32_t p = aFirst; p < aLast; ++p)
                if (!aFrames[pictures[p]].Picture->ExpandRows(aTop, aBottom, scratch.get() + p * pictureBytes, pitch))
                    failed[p] = 1;
        });
        stopped = std::find(failed.begin(), failed.end(), 1) != failed.end();
        if (stopped)
            return;
        for (size_t i = 0; i < aFrames.size(); ++i)
            if (!aFrames[i].Picture) {
                band.FrameScan0[i] = aFrames[i].Bitmap->ScanLine(aTop);
                band.FramePitch[i] = aFrames[i].Bitmap->Pitch();
            }
        band.Height = aBottom - aTop;
        band.DstScan0 = aBackground.ScanLine(aTop);
        BuildRows(band, aMethod, 0, band.Height);
    });
    if (!stopped)
        return TLockstep::Done;
    // A failed picture with no error text and no other way to read it, or with an error but not
    // allowed to be left out, ends the build. Any other failure asks for a restart.
    for (size_t p = 0; p < pictures.size(); ++p) {
        if (!failed[p])
            continue;
        const TBgsPicture& picture = *aFrames[pictures[p]].Picture;
        const QString why = picture.Error();
        const bool readOtherwise = streamed[p] && !picture.Sequential();
        if (why.isEmpty() && !readOtherwise)
            aError = QStringLiteral("a kept frame could not be read again");
        else if (!why.isEmpty() && !picture.MayLeaveOut())
            aError = QStringLiteral("cannot read %1").arg(why);
        if (!aError.isEmpty())
            return TLockstep::Failed;
    }
    return TLockstep::Again;
}

// The lockstep build until it completes: frames that failed are read another way or left
// out, and every streaming picture starts over.
bool BuildWithStreams(std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                      const TBgsBuildOptions& aOptions, TBitmap& aBackground, QStringList& aLeftOut, QString& aError)
{
    // Each restart drops the pictures that report an error, listing their errors in aLeftOut, and
    // restarts every still-sequential picture. The next round rewrites every band of the
    // background from the top.
    for (;;) {
        switch (BuildInLockstep(aFrames, aShape, aMethod, aOptions, aBackground, aError)) {
        case TLockstep::Done:
            return true;
        case TLockstep::Failed:
            return false;
        case TLockstep::Again:
            break;
        }
        std::erase_if(aFrames, [&](const TKeptFrame& aFrame) {
            if (!aFrame.Picture || aFrame.Picture->Error().isEmpty())
                return false;
            aLeftOut << aFrame.Picture->Error();
            return true;
        });
        // If every frame was left out, there is nothing left to build from.
        if (aFrames.empty()) {
            aError = QStringLiteral("no frames to build from");
            return false;
        }
        for (TKeptFrame& frame : aFrames)
            if (frame.Picture && frame.Picture->Sequential() && !frame.Picture->Restart()) {
                aError = frame.Picture->Error().isEmpty()
                             ? QStringLiteral("a kept frame could not be read again")
                             : QStringLiteral("cannot read %1").arg(frame.Picture->Error());
                return false;
            }
    }
}

} // namespace

// The byte count starts at one frame for the background, and aBytes holds the running total even
// when the limit is exceeded.
bool ReadAll(TBgsFrameSource& aSource, const TBitmap& aFirst, int64_t aLimit, int64_t aFrameBytes,
             std::vector<TKeptFrame>& aFrames, int64_t& aBytes)
{
    const int32_t width = aFirst.Width(), height = aFirst.Height();
    const TPixelFormat format = aFirst.PixelFormat();
    int64_t& bytes = aBytes = aFrameBytes; // the background
    for (const TBitmap* frame = &aFirst; frame; frame = aSource.Next()) {
        if (frame->Width() != width || frame->Height() != height || frame->PixelFormat() != format)
            continue;
        TKeptFrame kept;
        // A compact picture is preferred; a bitmap is kept only when the source hands none. With 8
        // MiB frames and 3 MiB pictures under a 100 MiB limit, 8 + 3n fits up to n = 30.
        kept.Picture = aSource.TakePicture();
        bytes += kept.Picture ? kept.Picture->Bytes() : aFrameBytes;
        // Checked before any bitmap is taken or copied, so the frame that breaks the limit is
        // never copied.
        if (aLimit > 0 && bytes > aLimit) {
            aFrames.clear();
            return false;
        }
        if (!kept.Picture) {
            kept.Bitmap = aSource.TakeCurrent();
            if (!kept.Bitmap) {
                kept.Bitmap = std::make_unique<TBitmap>();
                kept.Bitmap->Assign(frame);
            }
        }
        aFrames.push_back(std::move(kept));
    }
    return true;
}

// Takes precedence in this order: any sequential picture builds in lockstep, any other picture
// builds band by band, and otherwise plain bitmaps are used. aFrames can shrink, since the
// lockstep build may leave frames out.
bool BuildInMemory(std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                   const TBgsBuildOptions& aOptions, TBitmap& aBackground, QStringList& aLeftOut, QString& aError)
{
    aBackground.SetSize(0, 0);
    aBackground.SetPixelFormat(aShape.Format);
    aBackground.SetSize(aShape.Width, aShape.Height);
    const auto has = [&](auto aWhich) { return std::any_of(aFrames.begin(), aFrames.end(), aWhich); };
    if (has([](const TKeptFrame& f) { return f.Picture && f.Picture->Sequential(); }))
        return BuildWithStreams(aFrames, aShape, aMethod, aOptions, aBackground, aLeftOut, aError);
    if (has([](const TKeptFrame& f) { return !!f.Picture; })) {
        if (BuildFromPictures(aFrames, aShape, aMethod, aOptions, aBackground))
            return true;
        aError = QStringLiteral("a kept frame could not be read again");
        return false;
    }
    BuildFromBitmaps(aFrames, aShape, aMethod, aOptions, aBackground);
    return true;
}

} // namespace bgsb
