// The masks' run: the spread through the engine, then one read that masks and writes each frame.
#include "BgsMasks.h"

#include "Exceptions.h"
#include "FgBuild.h"
#include "FgMaskFiles.h"

#include <QDir>
#include <QFileInfo>

// Reads aSource twice. First BuildForegroundSpread measures each pixel's spread against the
// background. Then, after Rewind, each frame is masked against model.Reference and written to the
// pattern's next file.
bool WriteMasks(const TBgsOptions& aOptions, TBgsFrameSource& aSource, const TBitmap& aBackground,
                TBgsLines& aLines, TProgressBar& aBar, int64_t& aWritten)
{
    aWritten = 0;
    fg::TMaskOptions mask;
    // A negative threshold means none was given, leaving the mask options' own floor.
    if (aOptions.MaskThreshold >= 0)
        mask.Floor = aOptions.MaskThreshold;
    mask.Shadows = aOptions.Shadows;
    TFgModel model;
    model.Background.Assign(&aBackground);
    TBgsBuildOptions build;
    build.MemoryBudget = aOptions.Memory;
    build.Engine = aOptions.Engine;
    build.OnRunningProgress = [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
        // Only progress that carries a caption moves the bar, and it is shown under a fixed
        // caption of its own.
        if (!aCaption.isEmpty())
            aBar.Show(QStringLiteral("Measuring each pixel's spread"), aPercent);
    };
    const TFgModelReport report = BuildForegroundSpread(aSource, build, mask, model);
    if (!report.Ok) {
        aLines.Message(QStringLiteral("cannot make the masks: %1").arg(report.Error));
        return false;
    }
    // Taken before Rewind; without a rewind the second read cannot happen.
    const int64_t expected = aSource.ExpectedFrames();
    if (!aSource.Rewind()) {
        aLines.Message(QStringLiteral("cannot read the frames again for the masks"));
        return false;
    }
    TBitmap frameMask;
    QString folderMade;
    while (const TBitmap* frame = aSource.Next()) {
        // File numbers start at 1: the first frame's mask is number 1.
        const QString file = fg::MaskFileName(aOptions.Masks, aWritten + 1);
        try {
            fg::MaskFrame(*frame, model.Reference, mask, frameMask);
            const QString folder = QFileInfo(file).path();
            // mkpath runs only when the folder differs from the last one made, so a pattern with
            // one folder makes it once.
            if (folder != folderMade && !QDir().mkpath(folder))
                throw EInOutError(QStringLiteral("Cannot write \"%1\": its folder cannot be made").arg(file));
            folderMade = folder;
            fg::WriteMask(file, frameMask);
        } catch (const std::exception& e) {
            aLines.Message(QStringLiteral("cannot write %1: %2").arg(file, ErrorReason(e, file)));
            return false;
        }
        ++aWritten;
        if (expected > 0)
            aBar.Show(QStringLiteral("Writing masks"), static_cast<int>(std::min<int64_t>(100, aWritten * 100 / expected)),
                      QStringLiteral("%1/%2").arg(aWritten).arg(expected));
    }
    return true;
}
