#pragma once
// One or several video files, one after the other, as the frame series a background engine reads.
#include "BgsFrameSource.h"
#include "VideoReader.h"

#include <QStringList>
#include <functional>

class TVideoFrameSource : public TBgsFrameSource {
public:
    // aReport receives every problem, naming its file (unreadable files, damage, skipped frames),
    // on the first pass only; later passes read the same frames again without repeating them.
    using TReport = std::function<void(const QString&)>;

    // aOptions select within each file: Frames N gives up to N frames of every video.
    TVideoFrameSource(const QStringList& aFiles, const TVideoOptions& aOptions, TReport aReport = {});

    int64_t ExpectedFrames() const override;
    bool Rewind() override;
    const TBitmap* Next() override;

    // Frames the current pass has given so far.
    int64_t FramesGiven() const { return FGiven; }

private:
    bool OpenFile(int aIndex);
    void Report(const QString& aText);

    QStringList FFiles;
    TVideoOptions FOptions;
    TReport FReport;
    TVideoReader FReader;
    TBitmap FFrame;
    int FFile = -1;
    int FPass = 0;
    int64_t FGiven = 0;
    int64_t FCounted = 0; // frames of a complete pass, once one is done
    mutable int64_t FPredicted = -1; // what the files say beforehand, once asked
    int32_t FWidth = 0;   // the first frame's size, for every file
    int32_t FHeight = 0;
};
