#pragma once
// The frames named on the command line, image files and videos in their order, as the
// frame source the background engines read, in one pass or several. Image files are
// decoded on worker threads; videos by FFmpeg's own threads.
#include "BgsFrameSource.h"
#include "FramePool.h"
#include "OrderedDecoder.h"
#include "PhotoColour.h"
#include "VideoReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// An error's text without the "Cannot read "name": " our messages already give.
QString ErrorReason(const std::exception& e, const QString& aFile);

// Whether the engine keeps pictures now, and the files pictures opened since it asked, up
// to a share of the process's limit; the image decoders read it before every frame.
struct TPictureFiles {
    std::atomic<bool> Wanted{false};
    std::atomic<int> Opened{0};
    int Most = 0;
    // Files a decoder can stream come as pictures too (read in lockstep): those it streams
    // as fast as it reads them whole always, the others when StreamAll; one that turns out
    // unreadable then may be left out of the build.
    std::atomic<bool> StreamAll{false};
    bool KeepGoing = false;
};

// How the line said when a frame is first brought into the first frame's profile starts;
// a run over several processes says only the first process's.
inline constexpr char kProfilesConvertedNote[] = "frames carry different colour profiles";

struct TBgsInput {
    QString File;
    bool Video = false;
    // A video's part (TVideoOptions::PartFrom/PartTo) when several processes share it.
    double From = -std::numeric_limits<double>::infinity();
    double To = std::numeric_limits<double>::infinity();
};

class TBgsFileSource : public TBgsFrameSource {
public:
    // A line for the user: a problem with a file, or a warning. Given on the first pass only.
    using TSay = std::function<void(const QString&)>;
    // Frames given in this pass so far, of the pass's expected number (0: not known).
    using TProgress = std::function<void(int aPass, int64_t aGiven, int64_t aExpected)>;

    TBgsFileSource(QList<TBgsInput> aInputs, const TVideoOptions& aVideo, bool aKeepGoing, int aWorkers, TSay aSay,
                   TProgress aProgress = {});
    ~TBgsFileSource() override;

    int64_t ExpectedFrames() const override;
    bool Rewind() override;
    const TBitmap* Next() override;
    std::unique_ptr<TBitmap> TakeCurrent() override;
    void GiveBack(std::unique_ptr<TBitmap> aFrame) override;
    void Reserve(int64_t aFrames) override;
    void KeepPictures(bool aOn) override;
    void StreamAll(bool aOn) override;
    int64_t PictureBytes() const override;
    std::unique_ptr<TBgsPicture> TakePicture() override;

    // An input could not be read and the source was not asked to keep going: the pass ended early.
    bool Failed() const { return FFailed; }
    // What ended it ("cannot read NAME: why").
    const QString& FailureText() const { return FFailureText; }
    // The series' first frame lies in another share: frames of another shape than its are
    // skipped and image frames are brought into its profile, from a first pass read again;
    // the counts start over.
    void ImposeFirst(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, const TPhotoMeta& aPhoto);
    // Inputs or frames left out on the first pass.
    int Unreadable() const { return FUnreadable; }
    // Why each unreadable input was left out ("NAME: why"), in their order.
    const QStringList& UnreadableReasons() const { return FUnreadableReasons; }
    int OtherGeometry() const { return FOtherGeometry; }
    // The files those frames came from, once each, in their order.
    const QStringList& OtherGeometryFiles() const { return FOtherGeometryFiles; }
    // The file the frame Next() gave comes from, and which frame of a video.
    const QString& CurrentName() const { return FCurrentName; }
    // Frames the last complete pass gave.
    int64_t Given() const { return FGiven; }
    // The first frame's colour profile and metadata: every image frame is brought into that
    // profile (a frame without one counts as sRGB), and a background saved with it looks the same.
    const TPhotoMeta& FirstPhoto() const { return FFirstPhoto; }

    // One image file decoded as pelundo-bgs decodes it (codec messages kept as warnings),
    // into a bitmap of aPool when given. While aPictures wants them, a plain BMP file comes as a
    // picture read from the file band by band, and an upright PNG or sequential JPEG file as a
    // picture its decoder streams, as long as aPictures allows more files open.
    static TDecodedFrame DecodeImage(const QString& aFile, TFramePool* aPool = nullptr,
                                     TPictureFiles* aPictures = nullptr);

private:
    bool StartItem();
    TVideoOptions VideoOptions(const TBgsInput& aInput) const;
    void EndItem();
    bool Accept(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, const QString& aFile);
    void Say(const QString& aText) const;
    // aWhy: "NAME: why"; said as "cannot read NAME: why".
    void Refuse(const QString& aWhy);
    // Ends the run (keeping going or not), saying "cannot read NAME: why" on any pass.
    void Fail(const QString& aWhy);
    // Whether input aItem is still the file the first pass read (stamped then, before it was
    // read); false, and the run failed, when it is not.
    bool Unchanged(int aItem, const TFileStamp& aBefore, const TFileStamp& aAfter);
    void MatchProfile(TBitmap& aFrame, const TPhotoMeta& aPhoto, const QString& aFile);
    // aPhoto as the first frame's, without a profile that cannot be used (said, naming aFile).
    void TakeFirstPhoto(TPhotoMeta&& aPhoto, const QString& aFile);

    // Frames the pool keeps for reuse beyond the decoders' own: a counting engine's batch
    // comes back whole (at most 255 frames).
    static constexpr size_t kPooledFrames = 258;

    QList<TBgsInput> FInputs;
    TVideoOptions FVideo;
    bool FKeepGoing;
    int FWorkers;
    TSay FSay;
    TProgress FProgress;

    int FPass = 0;
    int FItem = 0;         // input being read
    int FRunEnd = 0;       // images FItem .. FRunEnd-1 are decoded by FDecoder
    TPictureFiles FPictureFiles;
    // Before the decoder: its workers use the pool until it is gone.
    std::unique_ptr<TFramePool> FPool; // storage of frames no engine kept, decoded into again
    std::unique_ptr<TOrderedDecoder> FDecoder;
    std::unique_ptr<TVideoReader> FReader;
    TFileStamp FVideoBefore; // FReader's file before it was opened
    std::unique_ptr<TBitmap> FImage; // the image frame Next() gave
    TBitmap FVideoFrame;             // the video frame Next() gave (only sized when FPicture holds it)
    TBitmap FPictureShape;           // the image frame Next() gave as a picture (only sized)
    std::unique_ptr<TBgsPicture> FPicture; // the compact form of the frame Next() gave
    const TBitmap* FCurrent = nullptr;
    QString FCurrentName;
    struct TShape {
        int32_t Width = 0, Height = 0;
        TPixelFormat Format = TPixelFormat::None;
        bool operator==(const TShape&) const = default;
    };
    std::optional<TShape> FFirst;
    // Each input as the first pass found it: a file that differs on a later pass would mix two
    // series in one background (Size -1: not read yet).
    std::vector<TFileStamp> FStamps;
    TPhotoMeta FFirstPhoto;
    // By a hash of the frame's profile (the profile itself is not kept); a few at a time, dropped
    // at the end of every pass.
    std::map<QByteArray, std::unique_ptr<PhotoColour::TConverter>> FConverters;
    bool FSaidConverted = false;
    QByteArray FRefusedFirst; // the hash of the first frame's profile when it could not be used
    bool FFailed = false;
    QString FFailureText;
    int FUnreadable = 0;
    QStringList FUnreadableReasons;
    int FOtherGeometry = 0;
    QStringList FOtherGeometryFiles;
    int64_t FGiven = 0;
    int64_t FPassGiven = 0;
    int64_t FCounted = 0;          // frames of a complete pass, once one is done
    mutable int64_t FPredicted = -1;
};
