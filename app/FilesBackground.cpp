// Reads a file session's files once and builds their exact median or average, reporting as it goes.
#include "FilesBackground.h"

#include "AlignFrames.h"
#include "BgsBuild.h"
#include "BgsBurst.h"
#include "BgsFileSource.h"
#include "BgsInputs.h"
#include "UsableCpus.h"
#include "VideoReader.h"

namespace {

std::unique_ptr<TBitmap> Copy(const TBitmap& aFrame)
{
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(&aFrame);
    return copy;
}

// The command line's source, ended early when the caller asks to stop, handing a copy of a
// frame of the first reading to the caller when asked for one.
class TWatchedSource : public TBgsFileSource {
public:
    TWatchedSource(const QList<TBgsInput>& aInputs, const TFilesBuildHooks& aHooks)
        : TBgsFileSource(aInputs, {}, true, UsableCpus(), {}), FHooks(aHooks)
    {
    }
    bool Rewind() override
    {
        FPending = nullptr;
        ++FPass;
        return TBgsFileSource::Rewind();
    }
    const TBitmap* Next() override
    {
        // A frame asked for and read where it lies (neither taken nor kept compact) is still valid here.
        if (FPending)
            Deliver(Copy(*FPending));
        if (StopAsked())
            return nullptr;
        const TBitmap* frame = TBgsFileSource::Next();
        if (FPass != 1)
            return frame;
        if (!frame) {
            if (!FReadDone && FHooks.OnReadDone)
                FHooks.OnReadDone(FRead);
            FReadDone = true;
            return nullptr;
        }
        if (FRead++ == 0)
            FFirstSize = QSize(frame->Width(), frame->Height());
        if (FHooks.OnRead && FHooks.OnRead(FRead) && FHooks.OnFrame)
            FPending = frame;
        return frame;
    }
    std::unique_ptr<TBitmap> TakeCurrent() override
    {
        std::unique_ptr<TBitmap> frame = TBgsFileSource::TakeCurrent();
        if (FPending && frame)
            Deliver(Copy(*frame));
        return frame;
    }
    std::unique_ptr<TBgsPicture> TakePicture() override
    {
        std::unique_ptr<TBgsPicture> picture = TBgsFileSource::TakePicture();
        if (FPending && picture) {
            // A frame kept as decoded: its bitmap only has the size, the picture has the pixels.
            auto frame = std::make_unique<TBitmap>();
            frame->SetSizeForOverwrite(picture->Width(), picture->Height(), TPixelFormat::BGRA);
            if (picture->ExpandRows(0, picture->Height(), frame->ScanLine(0), frame->Pitch()))
                Deliver(std::move(frame));
            else
                FPending = nullptr; // the engine finds out on its own when it expands it
        }
        return picture;
    }
    bool StopAsked()
    {
        if (!FStopped && FHooks.Stopped && FHooks.Stopped())
            FStopped = true;
        return FStopped;
    }
    int Pass() const { return FPass; }
    QSize FirstSize() const { return FFirstSize; }

private:
    void Deliver(std::unique_ptr<TBitmap> aFrame)
    {
        FPending = nullptr;
        FHooks.OnFrame(std::move(aFrame));
    }

    const TFilesBuildHooks& FHooks;
    const TBitmap* FPending = nullptr; // the frame of the last Next() the caller wants a copy of
    int FPass = 0;
    int64_t FRead = 0;
    bool FReadDone = false;
    bool FStopped = false;
    QSize FFirstSize;
};

// Thrown from the build's progress to leave it when the caller stops: the engine would
// otherwise first build what it read so far.
struct TBuildStopped {};

TBgsBuildOptions BuildOptions(const TFilesBuildHooks& aHooks, TWatchedSource& aSource)
{
    TBgsBuildOptions options;
    options.OnRunningProgress = [&aHooks, &aSource](const QString& aCaption, uint8_t aPercent, uint32_t*) {
        if (aSource.StopAsked())
            throw TBuildStopped();
        if (aHooks.OnBuild)
            aHooks.OnBuild(aCaption.isEmpty() ? 100 : aPercent, aSource.Pass());
    };
    return options;
}

TFilesBuildResult Build(TWatchedSource& aSource, TBGSMethod aMethod, bool aAlign, const TFilesBuildHooks& aHooks,
                        TBitmap& aBackground)
{
    TFilesBuildResult result;
    const auto finish = [&](const TBgsBuildReport& aReport) {
        result.FirstSize = aSource.FirstSize();
        result.Photo = aSource.FirstPhoto();
        result.OtherSize = aSource.OtherGeometryFiles();
        // Files the reading took, then found damaged while the build streamed them, come last.
        result.Unreadable = aSource.UnreadableReasons() + aReport.LeftOut;
        result.Built = aReport.Ok && !aSource.StopAsked();
        result.Frames = result.Built ? aReport.Frames : 0;
        return result;
    };
    if (!aAlign)
        return finish(BuildBackground(aSource, aMethod, BuildOptions(aHooks, aSource), aBackground));

    TBgsBurst burst = ReadBurst(aSource);
    if (aSource.StopAsked() || burst.Frames.empty())
        return finish({});
    const TRunningProgressProc aligning = [&aHooks](const QString&, uint8_t aPercent, uint32_t*) {
        if (aHooks.OnAlign)
            aHooks.OnAlign(aPercent);
    };
    // Esc is heard between frames, not once every frame is aligned.
    TAlignOptions options;
    options.Stopped = [&aSource] { return aSource.StopAsked(); };
    const TAlignReport report = AlignFrames(burst.Frames, burst.Names, options, aligning);
    if (aSource.StopAsked())
        return finish({});
    if (!report.Error.isEmpty()) {
        // As the command line says it: the frames are named, the build does not start.
        finish({});
        result.Error = QStringLiteral("cannot align: %1").arg(report.Error);
        return result;
    }
    const std::unique_ptr<TBgsBitmapSource> aligned = BurstSource(burst);
    finish(BuildBackground(*aligned, aMethod, BuildOptions(aHooks, aSource), aBackground));
    result.NotAligned = report.Messages;
    return result;
}

} // namespace

TFramesCount CountFrames(const QStringList& aFiles)
{
    TFramesCount count;
    for (const QString& file : aFiles) {
        if (!IsVideoInput(file)) {
            ++count.Frames;
            continue;
        }
        TVideoReader probe;
        if (!probe.Open(file))
            continue; // left out when read, as an unreadable file is
        const TVideoInfo& info = probe.Info();
        if (info.FrameCount <= 0 && info.EstimatedFrames <= 0)
            return {};
        count.Frames += info.FrameCount > 0 ? info.FrameCount : info.EstimatedFrames;
        count.Estimated = count.Estimated || info.FrameCount <= 0;
    }
    return count;
}

TFilesBuildResult BuildFilesBackground(const QStringList& aFiles, TBGSMethod aMethod, bool aAlign,
                                       const TFilesBuildHooks& aHooks, TBitmap& aBackground)
{
    QList<TBgsInput> inputs;
    for (const QString& file : aFiles)
        inputs.append({file, IsVideoInput(file)});
    TWatchedSource source(inputs, aHooks);
    try {
        return Build(source, aMethod, aAlign, aHooks, aBackground);
    } catch (const TBuildStopped&) {
        return {};
    }
}
