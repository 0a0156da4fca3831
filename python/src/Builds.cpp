// Background builds for each kind of Python input, the GIL released while an engine runs.
#include "Builds.h"

#include "AlignFrames.h"
#include "BgsBuild.h"
#include "BgsBurst.h"
#include "BgsFileSource.h"
#include "BgsInputs.h"
#include "IterSource.h"
#include "Methods.h"
#include "StackBuild.h"
#include "UsableCpus.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace pyb {

namespace {

TBgsEngine EngineOf(const std::string& aName)
{
    if (aName == "auto")
        return TBgsEngine::Auto;
    if (aName == "memory")
        return TBgsEngine::Memory;
    if (aName == "bounded")
        return TBgsEngine::Bounded;
    // Any other name raises ValueError listing the three names.
    throw py::value_error("unknown engine '" + aName + "' (use auto, memory or bounded)");
}

TBgsBuildOptions BuildOptions(const TBuildArgs& aArgs, TPyProgress& aProgress, const std::string& aStage)
{
    TBgsBuildOptions options;
    options.MemoryBudget = aArgs.Memory;
    options.Engine = EngineOf(aArgs.Engine);
    options.Threads = aArgs.Threads;
    // The callback holds aProgress by reference, so the options must not outlive that TPyProgress.
    // Reports without a caption are dropped, and percent 0..100 becomes 0..1.
    options.OnRunningProgress = [&aProgress, aStage](const QString& aCaption, uint8_t aPercent, uint32_t*) {
        if (!aCaption.isEmpty())
            aProgress(aStage, aPercent / 100.0);
    };
    return options;
}

py::array ArrayFramesBuild(const TArrayFrames& aFrames, const TBuildArgs& aArgs)
{
    const TBGSMethod method = MethodNamed(aArgs.Method);
    // The output array is made while the GIL is held, because creating Python objects needs it.
    // The engine then writes into dst without the GIL.
    py::array_t<uint8_t> out = NewFrame(aFrames.Shape);
    uint8_t* dst = out.mutable_data();
    TPyProgress progress(aArgs.Progress);
    {
        py::gil_scoped_release release;
        BuildArrayFrames(aFrames, method, aArgs.Threads, progress.Report(), dst);
    }
    // Checked only after the release scope ends, so any Python exception is raised with the GIL
    // held again.
    progress.RaiseIfFailed();
    return out;
}

// The build's frames kept row by row into a packed array of the source's frame shape.
py::array PackedOf(const TBitmap& aBackground, const TFrameShape& aShape)
{
    // Copies RowBytes bytes of each scan line, so the background's rows must begin with the packed
    // lanes of aShape.
    py::array_t<uint8_t> out = NewFrame(aShape);
    uint8_t* dst = out.mutable_data();
    for (int32_t y = 0; y < aShape.Height; ++y)
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * aShape.RowBytes(), aBackground.ScanLine(y), aShape.RowBytes());
    return out;
}

} // namespace

py::array RgbOf(const TBitmap& aBackground)
{
    // The result is always (H, W, 3) in R, G, B order, whatever the background's format.
    const TFrameShape shape{aBackground.Height(), aBackground.Width(), 3, true};
    py::array_t<uint8_t> out = NewFrame(shape);
    uint8_t* dst = out.mutable_data();
    // These are byte offsets of each colour within a source pixel and the pixel's size. For RGB, r
    // = 0 and the step is 3. For A, the single byte fills all three channels.
    int r = 2, g = 1, b = 0, bpp = 4; // BGRA, as decoders deliver frames
    switch (aBackground.PixelFormat()) {
    case TPixelFormat::RGBA: r = 0, g = 1, b = 2, bpp = 4; break;
    case TPixelFormat::RGB: r = 0, g = 1, b = 2, bpp = 3; break;
    case TPixelFormat::BGR: r = 2, g = 1, b = 0, bpp = 3; break;
    case TPixelFormat::A: r = g = b = 0, bpp = 1; break;
    default: break;
    }
    for (int32_t y = 0; y < shape.Height; ++y) {
        const uint8_t* src = aBackground.ScanLine(y);
        for (int32_t x = 0; x < shape.Width; ++x, src += bpp, dst += 3) {
            dst[0] = src[r];
            dst[1] = src[g];
            dst[2] = src[b];
        }
    }
    return out;
}

namespace {

// An input that cannot be read: OSError, its text naming the file.
[[noreturn]] void RaiseInput(const QString& aText)
{
    // The OSError is set first and then error_already_set is thrown, so pybind11 passes that
    // exception on unchanged.
    PyErr_SetString(PyExc_OSError, aText.toUtf8().constData());
    throw py::error_already_set();
}

} // namespace

py::array BuildStack(const py::array& aStack, const TBuildArgs& aArgs)
{
    return ArrayFramesBuild(FramesOfStack(aStack), aArgs);
}

py::array BuildList(const py::sequence& aFrames, const TBuildArgs& aArgs)
{
    return ArrayFramesBuild(FramesOfList(aFrames), aArgs);
}

py::array BuildIterable(const py::object& aIterable, int64_t aExpected, const TBuildArgs& aArgs)
{
    // The method name is resolved before iteration starts, so an unknown name fails without
    // consuming the iterable.
    const TBGSMethod method = MethodNamed(aArgs.Method);
    TPyProgress progress(aArgs.Progress);
    const TBgsBuildOptions options = BuildOptions(aArgs, progress, aArgs.Method);
    TPyIterSource source(aIterable, aExpected);
    TBitmap background;
    TBgsBuildReport report;
    {
        py::gil_scoped_release release;
        report = BuildBackground(source, method, options, background);
    }
    // Problems are raised in this order: the source's, then the progress callback's, then the
    // engine's report as RuntimeError.
    source.RaiseIfFailed();
    progress.RaiseIfFailed();
    if (!report.Ok)
        throw std::runtime_error(report.Error.toStdString());
    // The result takes the frame shape the source saw in the iterated frames.
    return PackedOf(background, source.Shape());
}

py::array BuildFiles(const std::vector<std::string>& aPaths, const TFileArgs& aFiles, const TBuildArgs& aArgs)
{
    const TBGSMethod method = MethodNamed(aArgs.Method);
    TVideoOptions video;
    video.Step = aFiles.Step;
    video.Frames = aFiles.Frames;
    video.Start = aFiles.Start;
    video.Duration = aFiles.Duration;
    // The video options are validated before any path is expanded.
    if (const QString why = video.Check(); !why.isEmpty())
        throw py::value_error(why.toStdString());
    std::optional<TAlignModel> model;
    if (aFiles.Align) {
        // An alignment given as an empty name selects Homography. A named model must be known, or
        // ValueError lists the valid names.
        model = aFiles.Align->empty() ? std::optional(TAlignModel::Homography)
                                      : AlignModelFromName(QString::fromStdString(*aFiles.Align));
        if (!model)
            throw py::value_error("unknown alignment model '" + *aFiles.Align + "' (use " +
                                  AlignModelNames().toStdString() + ")");
    }

    QList<TBgsInput> inputs;
    for (const std::string& path : aPaths) {
        QStringList files, unnamable;
        QString error;
        const QString name = QString::fromStdString(path);
        // An unnamable entry or a failed expansion raises OSError unless KeepGoing is set. With
        // KeepGoing, a failed expansion becomes a UserWarning and that path adds no files.
        const bool expanded = ExpandInput(name, files, error, &unnamable);
        if (!unnamable.isEmpty() && !aFiles.KeepGoing)
            RaiseInput(unnamable.first());
        if (!expanded) {
            if (!aFiles.KeepGoing)
                RaiseInput(error);
            PyErr_WarnEx(PyExc_UserWarning, error.toUtf8().constData(), 1);
        }
        for (const QString& file : std::as_const(files))
            inputs.append({file, IsVideoInput(file)});
    }
    if (inputs.isEmpty())
        throw py::value_error("no frames to build from");

    TPyProgress progress(aArgs.Progress);
    std::mutex linesLock;
    QStringList lines;
    // The line callback may run on reading threads, hence linesLock. A pass with no known total
    // reports -1; 50 frames of 200 report 0.25.
    TBgsFileSource source(
        inputs, video, aFiles.KeepGoing, UsableCpus(),
        [&](const QString& aLine) {
            std::lock_guard<std::mutex> lock(linesLock);
            lines << aLine;
        },
        [&](int aPass, int64_t aGiven, int64_t aExpected) {
            const std::string stage = "reading frames, pass " + std::to_string(aPass);
            progress(stage, aExpected > 0 ? std::min(1.0, static_cast<double>(aGiven) / aExpected) : -1.0);
        });
    TBgsBuildOptions options = BuildOptions(aArgs, progress, aArgs.Method);
    TBitmap background;
    TBgsBuildReport report;
    QString alignError;
    {
        py::gil_scoped_release release;
        TBgsBurst burst;
        std::unique_ptr<TBgsBitmapSource> aligned;
        if (model) {
            // With alignment, the whole burst is read into memory, aligned, and then built from
            // BurstSource rather than from the files.
            burst = ReadBurst(source);
            if (!source.Failed() && !burst.Frames.empty()) {
                TAlignOptions alignOptions;
                alignOptions.Model = *model;
                alignOptions.Threads = aArgs.Threads;
                const TAlignReport align = AlignFrames(burst.Frames, burst.Names, alignOptions,
                                                       [&](const QString&, uint8_t aPercent, uint32_t*) {
                                                           progress("aligning", aPercent / 100.0);
                                                       });
                {
                    std::lock_guard<std::mutex> lock(linesLock);
                    lines << align.Messages;
                }
                alignError = align.Error;
            }
            aligned = BurstSource(burst);
        }
        // The build is skipped when reading failed or alignment gave an error, and report then
        // keeps its defaults.
        if (!source.Failed() && alignError.isEmpty())
            report = BuildBackground(aligned ? static_cast<TBgsFrameSource&>(*aligned) : source, method, options,
                                     background);
    }
    // Exceptions from the progress callback take precedence over everything the source or the
    // build reported.
    progress.RaiseIfFailed();
    // What the source said: the first problem is the error when it stopped the run, the rest warnings.
    for (const QString& line : std::as_const(lines))
        if (source.Failed() && !line.startsWith(QLatin1String("warning: ")))
            RaiseInput(line);
    // Frames the build itself found damaged (files streamed while it ran) were left out as
    // the reading leaves out unreadable files.
    for (const QString& why : std::as_const(report.LeftOut))
        lines << QStringLiteral("cannot read %1").arg(why);
    // PyErr_WarnEx returns a negative value when a warnings filter turns the warning into an
    // exception, which is then propagated.
    for (const QString& line : std::as_const(lines))
        if (PyErr_WarnEx(PyExc_UserWarning, line.toUtf8().constData(), 1) < 0)
            throw py::error_already_set();
    // Reached when the source failed but every line it gave was a warning.
    if (source.Failed())
        RaiseInput(QStringLiteral("an input could not be read"));
    if (!alignError.isEmpty())
        throw py::value_error("cannot align: " + alignError.toStdString());
    // A file found damaged while the build streamed it stops the run as an unreadable input does.
    if (!report.Ok && report.Error.startsWith(QLatin1String("cannot read ")))
        RaiseInput(report.Error);
    // Any other build failure is a ValueError carrying the engine's text.
    if (!report.Ok)
        throw py::value_error(report.Error.toStdString());
    // The background is returned as RGB in (H, W, 3) form, unlike PackedOf, which keeps the
    // source's frame shape.
    return RgbOf(background);
}

} // namespace pyb
