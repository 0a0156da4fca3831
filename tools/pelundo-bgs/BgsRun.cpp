#include "BgsRun.h"

#include "BgsInputs.h"
#include "BgsOptions.h"
#include "Exceptions.h"
#include "FramePool.h"
#include "MscUtility.h"
#include "OrderedDecoder.h"
#include "ProgressBar.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void Say(FILE* aStream, const QString& aText) { std::fprintf(aStream, "pelundo-bgs: %s\n", qPrintable(aText)); }

// The file the savers actually write: .jpg and .png names get their extension in lower case.
QString WrittenName(const QString& aOutput)
{
    const QString suffix = QFileInfo(aOutput).suffix();
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("bmp"))
        return aOutput;
    return aOutput.left(aOutput.size() - suffix.size()) + lower;
}

bool Writable(const QString& aOutput)
{
    const QString ext = QLatin1Char('.') + QFileInfo(aOutput).suffix().toLower();
    return !QFileInfo(aOutput).suffix().isEmpty() && TRastFileManager::WritableExtensions().contains(ext);
}

// Decodes into a pooled bitmap: the readers keep its storage when the size matches.
TDecodedFrame Decode(const QString& aFile, TFramePool& aPool)
{
    TDecodedFrame frame;
    frame.Bitmap = aPool.Take();
    try {
        if (!RastFileManager->LoadRasterFile(aFile, frame.Bitmap.get(), false))
            frame.Error = QFileInfo::exists(aFile) ? QStringLiteral("not a readable image (unknown or damaged content)")
                                                    : QStringLiteral("no such file");
        else if (frame.Bitmap->IsEmpty())
            frame.Error = QStringLiteral("the image is empty");
    } catch (const std::exception& e) {
        frame.Error = QString::fromLocal8Bit(e.what());
    }
    if (!frame.Error.isEmpty())
        aPool.Give(std::move(frame.Bitmap));
    return frame;
}

QString Geometry(const TBitmap& aBmp) { return QStringLiteral("%1 x %2").arg(aBmp.Width()).arg(aBmp.Height()); }

struct TTally {
    int Used = 0;
    int Unreadable = 0;
    int OtherGeometry = 0;
    QString SkippedText() const
    {
        const int skipped = Unreadable + OtherGeometry;
        if (skipped == 0)
            return QStringLiteral("0 skipped");
        QStringList why;
        if (Unreadable)
            why << QStringLiteral("%1 unreadable").arg(Unreadable);
        if (OtherGeometry)
            why << QStringLiteral("%1 of another size or format").arg(OtherGeometry);
        return QStringLiteral("%1 skipped: %2").arg(skipped).arg(why.join(QStringLiteral(", ")));
    }
};

} // namespace

int RunBgs(const QStringList& aArgs, FILE* aOut, FILE* aErr)
{
    TBgsOptions options;
    QString error;
    if (!ParseBgsOptions(aArgs, options, error)) {
        Say(aErr, error);
        std::fprintf(aErr, "Try 'pelundo-bgs --help'.\n");
        return kUsageError;
    }
    if (options.Help) {
        std::fprintf(aOut, "%s", qPrintable(BgsUsageText()));
        return 0;
    }
    if (options.Version) {
        std::fprintf(aOut, "pelundo-bgs %s\n", qPrintable(GetAppVersionText()));
        return 0;
    }
    if (!Writable(options.Output)) {
        Say(aErr, QStringLiteral("cannot write '%1': the output must end in %2")
                      .arg(options.Output, TRastFileManager::WritableExtensions().join(QStringLiteral(", "))));
        return kFailure;
    }

    QElapsedTimer clock;
    clock.start();
    TTally tally;
    QStringList files;
    for (const QString& input : std::as_const(options.Inputs)) {
        if (ExpandInput(input, files, error))
            continue;
        Say(aErr, error);
        if (!options.KeepGoing)
            return kFailure;
        ++tally.Unreadable;
    }
    if (files.isEmpty()) {
        Say(aErr, QStringLiteral("no frames to build from"));
        return kFailure;
    }

    TProgressBar bar(aErr, !options.Quiet && IsTerminal(aErr));
    const QString methodName = options.Method == TBGSMethod::bmMedian ? QStringLiteral("median")
                                                                      : QStringLiteral("average");
    RastBGSManager->ClearHistryFrames();
    // The incremental rule rebuilds every K frames; the session length never ends it early.
    RastBGSManager->SetSamplingFrameCount(INT_MAX);
    RastBGSManager->SetOnRunningProgress([&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
        if (!aCaption.isEmpty() && options.Every == 0)
            bar.Show(QStringLiteral("Building %1").arg(methodName), aPercent);
    });
    struct TResetProgress {
        ~TResetProgress() { RastBGSManager->SetOnRunningProgress({}); }
    } resetProgress;

    const int workers = std::max(1, QThread::idealThreadCount());
    TFramePool pool(static_cast<size_t>(workers));
    TOrderedDecoder decoder(static_cast<int>(files.size()), workers,
                            [&files, &pool](int aIndex) { return Decode(files[aIndex], pool); });
    // The first usable frame fixes the size and format; the builder skips the others too.
    struct TShape {
        int32_t Width = 0, Height = 0;
        TPixelFormat Format = TPixelFormat::None;
        bool operator==(const TShape&) const = default;
    };
    std::optional<TShape> first;
    const int32_t every = options.Every >= 2 ? options.Every : 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        TDecodedFrame frame = decoder.Next();
        bar.Show(QStringLiteral("Reading frames"), static_cast<int>((i + 1) * 100 / files.size()),
                 QStringLiteral("%1/%2").arg(i + 1).arg(files.size()));
        if (!frame.Error.isEmpty()) {
            bar.Clear();
            Say(aErr, QStringLiteral("cannot read %1: %2").arg(files[i], frame.Error));
            if (!options.KeepGoing)
                return kFailure;
            ++tally.Unreadable;
            continue;
        }
        const TShape shape{frame.Bitmap->Width(), frame.Bitmap->Height(), frame.Bitmap->PixelFormat()};
        if (!first)
            first = shape;
        if (!(shape == *first)) {
            bar.Clear();
            const QString why = shape.Format == first->Format
                                    ? QStringLiteral("its size %1 x %2 differs from the first frame's %3 x %4")
                                          .arg(shape.Width).arg(shape.Height).arg(first->Width).arg(first->Height)
                                    : QStringLiteral("its pixel format differs from the first frame's");
            Say(aErr, QStringLiteral("skipped %1: %2").arg(files[i], why));
            ++tally.OtherGeometry;
            pool.Give(std::move(frame.Bitmap));
            continue;
        }
        RastBGSManager->AdoptFrame(std::move(frame.Bitmap), every, options.Method);
        ++tally.Used;
    }
    bool built = tally.Used > 0;
    // Frames added since the last incremental rebuild (or all of them) still need a build.
    if (built && (every == 0 || tally.Used % every != 0))
        built = RastBGSManager->BuildBackGroundImage(options.Method);
    bar.Clear();
    if (!built) {
        Say(aErr, QStringLiteral("no usable frames (%1)").arg(tally.SkippedText()));
        return kFailure;
    }
    const TBitmap* background = RastBGSManager->BackGroundImage();
    try {
        if (!RastFileManager->SaveRasterFile(options.Output, background))
            throw EInOutError(QStringLiteral("the format cannot be written"));
    } catch (const std::exception& e) {
        Say(aErr, QStringLiteral("cannot write %1: %2").arg(options.Output, QString::fromLocal8Bit(e.what())));
        return kFailure;
    }
    if (!options.Quiet)
        std::fprintf(aOut, "%s: %s of %d frames (%s), %s, %.2f s\n", qPrintable(WrittenName(options.Output)),
                     qPrintable(methodName), tally.Used, qPrintable(tally.SkippedText()),
                     qPrintable(Geometry(*background)), clock.elapsed() / 1000.0);
    RastBGSManager->ClearHistryFrames();
    return 0;
}
