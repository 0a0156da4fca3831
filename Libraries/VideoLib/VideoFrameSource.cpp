// The files of a video frame source, read in turn, each frame checked against the first one's size.
#include "VideoFrameSource.h"

TVideoFrameSource::TVideoFrameSource(const QStringList& aFiles, const TVideoOptions& aOptions, TReport aReport)
    : FFiles(aFiles), FOptions(aOptions), FReport(std::move(aReport))
{
}

int64_t TVideoFrameSource::ExpectedFrames() const
{
    if (FCounted > 0)
        return FCounted;
    if (FPredicted < 0) {
        // Known beforehand only when every file says.
        FPredicted = 0;
        int64_t total = 0;
        for (const QString& file : FFiles) {
            TVideoReader probe;
            const int64_t n = probe.Open(file, FOptions) ? probe.ExpectedFrames() : 0;
            if (n <= 0)
                return 0;
            total += n;
        }
        FPredicted = total;
    }
    return FPredicted;
}

void TVideoFrameSource::Report(const QString& aText)
{
    if (FPass == 1 && FReport)
        FReport(aText);
}

bool TVideoFrameSource::OpenFile(int aIndex)
{
    FFile = aIndex;
    if (FReader.Open(FFiles[aIndex], FOptions))
        return true;
    Report(FReader.ErrorText());
    return false;
}

bool TVideoFrameSource::Rewind()
{
    ++FPass;
    FGiven = 0;
    FReader.Close();
    FFile = -1;
    return true;
}

const TBitmap* TVideoFrameSource::Next()
{
    if (FPass == 0)
        Rewind();
    while (FFile < int(FFiles.size())) {
        if (!FReader.IsOpen()) {
            if (FFile + 1 >= int(FFiles.size())) {
                FFile = int(FFiles.size());
                break;
            }
            if (!OpenFile(FFile + 1))
                continue;
        }
        if (!FReader.Read(FFrame)) {
            for (const QString& text : FReader.Messages())
                Report(text);
            FReader.Close();
            continue;
        }
        if (FWidth == 0) {
            FWidth = FFrame.Width();
            FHeight = FFrame.Height();
        }
        if (FFrame.Width() != FWidth || FFrame.Height() != FHeight) {
            Report(QStringLiteral("%1: its frames are %2 x %3, not %4 x %5 like the first frame; the file is skipped")
                       .arg(FFiles[FFile])
                       .arg(FFrame.Width())
                       .arg(FFrame.Height())
                       .arg(FWidth)
                       .arg(FHeight));
            FReader.Close();
            continue;
        }
        ++FGiven;
        return &FFrame;
    }
    if (FPass == 1)
        FCounted = FGiven;
    return nullptr;
}
