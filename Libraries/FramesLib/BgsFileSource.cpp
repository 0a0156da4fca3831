// Image files and videos read in their order as one frame series: decoding, damage and size checks, messages.
#include "BgsFileSource.h"

#include "BmpReader.h"
#include "CodecMessages.h"
#include "FileKind.h"
#include "FileStamp.h"
#include "PhotoScan.h"
#include "RastFileManage.h"
#include "RowDecoder.h"
#include "StreamPicture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <sys/resource.h>
#include <algorithm>

QString ErrorReason(const std::exception& e, const QString& aFile)
{
    const QString text = QString::fromLocal8Bit(e.what());
    for (const char* verb : {"Cannot read", "Cannot write"}) {
        const QString prefix = QStringLiteral("%1 \"%2\": ").arg(QLatin1String(verb), aFile);
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return text;
}

namespace {

// A kept frame over what gives its rows again as the band they belong to is built: a video's
// decoded picture, a plain BMP file.
template <class TRows>
class TRowsPicture : public TBgsPicture {
public:
    explicit TRowsPicture(std::unique_ptr<TRows> aRows) : FRows(std::move(aRows)) {}
    int32_t Width() const override { return FRows->Width(); }
    int32_t Height() const override { return FRows->Height(); }
    int32_t RowStep() const override { return TRows::kRowStep; }
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const override
    {
        return FRows->ExpandRows(aY0, aY1, aRows, aPitch);
    }
    // A BMP file's pages serve it from the page cache.
    int64_t Bytes() const override { return FRows->Bytes(); }

private:
    std::unique_ptr<TRows> FRows;
};

bool IsBmpName(const QString& aFile) { return QFileInfo(aFile).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0; }

// The names RowDecoders::Open may stream, as this source is asked to.
bool IsStreamName(const QString& aFile, const TPictureFiles& aPictures)
{
    const QString suffix = QFileInfo(aFile).suffix().toLower();
    return (suffix == QLatin1String("png") && aPictures.StreamAll) || RowDecoders::AsFastAsWhole(aFile);
}

// An upright PNG or sequential JPEG file as a picture its decoder streams; null for what
// must be decoded whole (a turned photo cannot come by rows).
std::unique_ptr<TBgsPicture> StreamedPicture(const QString& aFile, bool aKeepGoing, TPhotoMeta& aPhoto)
{
    std::unique_ptr<TRowDecoder> rows = RowDecoders::Open(aFile);
    if (!rows || !PhotoScan::Read(aFile, aPhoto) || (aPhoto.Orientation >= 2 && aPhoto.Orientation <= 8))
        return nullptr;
    return std::make_unique<TStreamPicture>(
        aFile, std::move(rows), [aFile] { return TBgsFileSource::DecodeImage(aFile); }, aKeepGoing);
}

// Half of what the process may open, for pictures: decoders and libraries keep the rest.
int MostPictureFiles()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 256;
    return static_cast<int>(std::min<rlim_t>(4096, limit.rlim_cur / 2));
}

} // namespace

TDecodedFrame TBgsFileSource::DecodeImage(const QString& aFile, TFramePool* aPool, TPictureFiles* aPictures)
{
    TDecodedFrame frame;
    if (const QString kind = SpecialFileKind(aFile); !kind.isEmpty()) {
        frame.Error = QStringLiteral("it is %1, not an image file").arg(kind);
        return frame;
    }
    if (aPictures && aPictures->Wanted && IsBmpName(aFile) && ++aPictures->Opened <= aPictures->Most) {
        auto rows = std::make_unique<TPlainBmpRows>();
        if (rows->Open(aFile)) {
            frame.Picture = std::make_unique<TRowsPicture<TPlainBmpRows>>(std::move(rows));
            return frame;
        }
    }
    if (aPictures && aPictures->Wanted && IsStreamName(aFile, *aPictures) && ++aPictures->Opened <= aPictures->Most) {
        frame.Picture = StreamedPicture(aFile, aPictures->KeepGoing, frame.Photo);
        if (frame.Picture)
            return frame;
        frame.Photo = TPhotoMeta{};
    }
    frame.Bitmap = aPool ? aPool->Take() : std::make_unique<TBitmap>();
    // What the codecs print while this frame decodes belongs to this frame's message.
    TCodecMessages messages;
    try {
        // Decoded over the bitmap's storage: a pooled bitmap of the right size is reused.
        if (!RastFileManager->LoadRasterFile(aFile, frame.Bitmap.get(), false, &frame.Photo)) {
            const QString why = TRastFileManager::LastLoadError();
            frame.Error = !why.isEmpty()            ? why
                          : QFileInfo::exists(aFile) ? QStringLiteral("not a readable image (unknown or damaged content)")
                                                     : QStringLiteral("no such file");
        } else if (frame.Bitmap->IsEmpty())
            frame.Error = QStringLiteral("the image is empty");
    } catch (const std::exception& e) {
        frame.Error = ErrorReason(e, aFile);
    }
    frame.Warnings = messages.Take();
    if (!frame.Error.isEmpty()) {
        if (aPool)
            aPool->Give(std::move(frame.Bitmap));
        frame.Bitmap.reset();
    }
    return frame;
}

TBgsFileSource::TBgsFileSource(QList<TBgsInput> aInputs, const TVideoOptions& aVideo, bool aKeepGoing, int aWorkers,
                               TSay aSay, TProgress aProgress)
    : FInputs(std::move(aInputs)), FVideo(aVideo), FKeepGoing(aKeepGoing), FWorkers(std::max(1, aWorkers)),
      FSay(std::move(aSay)), FProgress(std::move(aProgress)),
      FPool(std::make_unique<TFramePool>(kPooledFrames + static_cast<size_t>(FWorkers))),
      FStamps(static_cast<size_t>(FInputs.size()))
{
    FPictureFiles.Most = MostPictureFiles();
    FPictureFiles.KeepGoing = FKeepGoing;
}

TBgsFileSource::~TBgsFileSource() = default;

int64_t TBgsFileSource::ExpectedFrames() const
{
    if (FCounted > 0)
        return FCounted;
    if (FPredicted < 0) {
        // Every image file is a frame; a video counts only when its container says how many it
        // holds, and one that cannot be opened gives none (it is refused when its turn comes).
        int64_t total = 0;
        for (const TBgsInput& input : FInputs) {
            if (!input.Video) {
                ++total;
                continue;
            }
            TVideoReader probe;
            if (!probe.Open(input.File, VideoOptions(input)))
                continue;
            const int64_t n = probe.ExpectedFrames();
            if (n <= 0) {
                total = 0;
                break;
            }
            total += n;
        }
        FPredicted = total;
    }
    return FPredicted;
}

void TBgsFileSource::Say(const QString& aText) const
{
    if (FPass == 1 && FSay)
        FSay(aText);
}

void TBgsFileSource::Refuse(const QString& aWhy)
{
    // Later passes say nothing of what the first said; what stops one now is new.
    if (FPass > 1 && !FKeepGoing)
        return Fail(aWhy);
    const QString text = QStringLiteral("cannot read %1").arg(aWhy);
    Say(text);
    if (FPass == 1) {
        ++FUnreadable;
        FUnreadableReasons << aWhy;
    }
    if (!FKeepGoing) {
        FFailed = true;
        FFailureText = text;
    }
}

void TBgsFileSource::Fail(const QString& aWhy)
{
    FFailed = true;
    FFailureText = QStringLiteral("cannot read %1").arg(aWhy);
    if (FSay)
        FSay(FFailureText);
}

bool TBgsFileSource::Unchanged(int aItem, const TFileStamp& aBefore, const TFileStamp& aAfter)
{
    TFileStamp& first = FStamps[static_cast<size_t>(aItem)];
    if (first.Size < 0) {
        if (FPass > 1 || aBefore.Size < 0)
            return true; // not there when the first pass came: refused then
        first = aBefore;
    }
    QString change = FileChange(first, aBefore);
    if (change.isEmpty())
        change = FileChange(first, aAfter);
    if (change.isEmpty())
        return true;
    const QString& file = FInputs[aItem].File;
    Fail(FPass == 1 ? QStringLiteral("%1: it changed while it was read (%2)").arg(file, change)
                    : QStringLiteral("%1: it changed after the first pass read it (%2); the frames must stay as "
                                     "they are until the background is built")
                          .arg(file, change));
    return false;
}

bool TBgsFileSource::Rewind()
{
    if (FPass > 0 && FItem >= FInputs.size() && !FFailed)
        FCounted = FPassGiven;
    ++FPass;
    FItem = 0;
    FRunEnd = 0;
    FDecoder.reset();
    FReader.reset();
    FImage.reset();
    FPicture.reset();
    FCurrent = nullptr;
    FPassGiven = 0;
    FConverters.clear(); // made again when needed: a profile's transform is not kept from pass to pass
    return !FFailed;
}

TVideoOptions TBgsFileSource::VideoOptions(const TBgsInput& aInput) const
{
    TVideoOptions options = FVideo;
    options.PartFrom = aInput.From;
    options.PartTo = aInput.To;
    return options;
}

void TBgsFileSource::ImposeFirst(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, const TPhotoMeta& aPhoto)
{
    FFirst = TShape{aWidth, aHeight, aFormat};
    FFirstPhoto = aPhoto;
    FConverters.clear(); // they converted into this share's own first profile
    FSaidConverted = false;
    FRefusedFirst.clear();
    FPass = 0;
    FUnreadable = FOtherGeometry = 0;
    FCounted = FGiven = FPassGiven = 0;
}

bool TBgsFileSource::StartItem()
{
    const TBgsInput& input = FInputs[FItem];
    if (!input.Video) {
        FRunEnd = FItem;
        while (FRunEnd < FInputs.size() && !FInputs[FRunEnd].Video)
            ++FRunEnd;
        const int first = FItem;
        QStringList files;
        for (int i = first; i < FRunEnd; ++i)
            files << FInputs[i].File;
        TFramePool* pool = FPool.get();
        FDecoder = std::make_unique<TOrderedDecoder>(static_cast<int>(files.size()), FWorkers,
                                                     [files, pool, pictures = &FPictureFiles](int aIndex) {
                                                         const TFileStamp before = FileStampOf(files[aIndex]);
                                                         TDecodedFrame frame = DecodeImage(files[aIndex], pool, pictures);
                                                         frame.Before = before;
                                                         frame.After = FileStampOf(files[aIndex]);
                                                         return frame;
                                                     });
        return true;
    }
    FVideoBefore = FileStampOf(input.File);
    if (!Unchanged(FItem, FVideoBefore, FVideoBefore))
        return false;
    FReader = std::make_unique<TVideoReader>();
    if (const QString kind = SpecialFileKind(input.File); !kind.isEmpty()) {
        Refuse(QStringLiteral("%1: it is %2, not a video file").arg(input.File, kind));
        FReader.reset();
        return false;
    }
    if (!FReader->Open(input.File, VideoOptions(input))) {
        Refuse(FReader->ErrorText());
        FReader.reset();
        return false;
    }
    return true;
}

void TBgsFileSource::EndItem()
{
    if (FDecoder) {
        FDecoder.reset();
        FItem = FRunEnd;
    } else {
        if (FReader) {
            for (const QString& text : FReader->Messages())
                Say(QStringLiteral("warning: %1").arg(text));
            Unchanged(FItem, FVideoBefore, FileStampOf(FInputs[FItem].File));
        }
        FReader.reset();
        ++FItem;
    }
}

void TBgsFileSource::TakeFirstPhoto(TPhotoMeta&& aPhoto, const QString& aFile)
{
    FFirstPhoto = std::move(aPhoto);
    if (FFirstPhoto.Icc.isEmpty())
        return;
    if (const QString why = PhotoColour::ProfileProblem(FFirstPhoto.Icc); !why.isEmpty()) {
        Say(QStringLiteral("warning: %1: its colour profile cannot be used (%2); the frames are taken as sRGB")
                .arg(aFile, why));
        FRefusedFirst = QCryptographicHash::hash(FFirstPhoto.Icc, QCryptographicHash::Sha1);
        FFirstPhoto.Icc.clear();
    }
}

void TBgsFileSource::MatchProfile(TBitmap& aFrame, const TPhotoMeta& aPhoto, const QString& aFile)
{
    if (aPhoto.Icc == FFirstPhoto.Icc)
        return;
    constexpr size_t kMostConverters = 8;
    if (FConverters.size() >= kMostConverters)
        FConverters.clear();
    const QByteArray key = QCryptographicHash::hash(aPhoto.Icc, QCryptographicHash::Sha1);
    if (key == FRefusedFirst)
        return; // said for the first frame
    std::unique_ptr<PhotoColour::TConverter>& converter = FConverters[key];
    if (!converter) {
        const QString why = PhotoColour::ProfileProblem(aPhoto.Icc);
        converter = why.isEmpty() ? std::make_unique<PhotoColour::TConverter>(aPhoto.Icc, FFirstPhoto.Icc)
                                  : std::make_unique<PhotoColour::TConverter>();
        if (!converter->Valid())
            Say(QStringLiteral("warning: %1: its colour profile cannot be used (%2); its frames are taken as they are")
                    .arg(aFile, why.isEmpty() ? QStringLiteral("no conversion into the first frame's") : why));
        else if (!FSaidConverted) {
            FSaidConverted = true;
            Say(QStringLiteral("%1: each is converted to the first frame's (%2 is the first so converted)")
                    .arg(QLatin1String(kProfilesConvertedNote), aFile));
        }
    }
    converter->Convert(aFrame); // nothing when the profile cannot be used
}

bool TBgsFileSource::Accept(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, const QString& aFile)
{
    const TShape shape{aWidth, aHeight, aFormat};
    if (!FFirst)
        FFirst = shape;
    if (!(shape == *FFirst)) {
        const QString why = shape.Format == FFirst->Format
                                ? QStringLiteral("its size %1 x %2 differs from the first frame's %3 x %4")
                                      .arg(shape.Width).arg(shape.Height).arg(FFirst->Width).arg(FFirst->Height)
                                : QStringLiteral("its pixel format differs from the first frame's");
        Say(QStringLiteral("skipped %1: %2").arg(aFile, why));
        if (FPass == 1) {
            ++FOtherGeometry;
            if (FOtherGeometryFiles.isEmpty() || FOtherGeometryFiles.back() != aFile)
                FOtherGeometryFiles << aFile;
        }
        return false;
    }
    ++FPassGiven;
    FGiven = FPassGiven;
    if (FProgress)
        FProgress(FPass, FPassGiven, ExpectedFrames());
    return true;
}

const TBitmap* TBgsFileSource::Next()
{
    if (FPass == 0)
        Rewind();
    if (FImage) // not taken by the engine: its storage serves the next frames
        FPool->Give(std::move(FImage));
    FPicture.reset();
    FCurrent = nullptr;
    while (!FFailed && FItem < FInputs.size()) {
        if (!FDecoder && !FReader && !StartItem()) {
            ++FItem;
            continue;
        }
        if (FDecoder) {
            TDecodedFrame frame = FDecoder->Next();
            if (frame.Index < 0) {
                EndItem();
                continue;
            }
            const QString& file = FInputs[FItem + frame.Index].File;
            if (!Unchanged(FItem + frame.Index, frame.Before, frame.After)) {
                if (frame.Bitmap)
                    FPool->Give(std::move(frame.Bitmap));
                continue;
            }
            // A streamed frame has no rows to convert: one of another profile is decoded whole.
            if (dynamic_cast<const TStreamPicture*>(frame.Picture.get()) && FFirst && frame.Photo.Icc != FFirstPhoto.Icc) {
                const int index = frame.Index;
                frame = DecodeImage(file, FPool.get());
                frame.Index = index;
            }
            if (!frame.Warnings.isEmpty()) {
                frame.Warnings.removeDuplicates();
                Say(QStringLiteral("warning: %1: %2").arg(file, frame.Warnings.join(QStringLiteral("; "))));
            }
            if (!frame.Error.isEmpty()) {
                Refuse(QStringLiteral("%1: %2").arg(file, frame.Error));
                continue;
            }
            if (frame.Picture) {
                const bool first = !FFirst;
                if (!Accept(frame.Picture->Width(), frame.Picture->Height(), TPixelFormat::BGRA, file))
                    continue;
                if (first)
                    TakeFirstPhoto(std::move(frame.Photo), file);
                FCurrentName = file;
                FPictureShape.SetSizeForOverwrite(frame.Picture->Width(), frame.Picture->Height(), TPixelFormat::BGRA);
                FPicture = std::move(frame.Picture);
                return FCurrent = &FPictureShape;
            }
            const bool first = !FFirst;
            if (Accept(frame.Bitmap->Width(), frame.Bitmap->Height(), frame.Bitmap->PixelFormat(), file)) {
                if (first)
                    TakeFirstPhoto(std::move(frame.Photo), file);
                else
                    MatchProfile(*frame.Bitmap, frame.Photo, file);
                FCurrentName = file;
                FImage = std::move(frame.Bitmap);
                return FCurrent = FImage.get();
            }
            FPool->Give(std::move(frame.Bitmap));
            continue;
        }
        if (FVideoFrame.IsEmpty()) // taken by the engine: decode into storage it gave back
            FVideoFrame = std::move(*FPool->Take());
        std::unique_ptr<TVideoPicture> picture;
        if (!(FPictureFiles.Wanted ? FReader->ReadPicture(FVideoFrame, picture) : FReader->Read(FVideoFrame))) {
            EndItem();
            continue;
        }
        if (picture)
            FPicture = std::make_unique<TRowsPicture<TVideoPicture>>(std::move(picture));
        if (Accept(FVideoFrame.Width(), FVideoFrame.Height(), FVideoFrame.PixelFormat(), FInputs[FItem].File)) {
            FCurrentName = QStringLiteral("%1 (frame at %2 s)").arg(FInputs[FItem].File).arg(FReader->LastFrameTime(), 0, 'f', 2);
            return FCurrent = &FVideoFrame;
        }
        EndItem(); // a video's frames share one size: the rest would be skipped one by one
    }
    if (!FFailed) // a complete pass: later passes give as many frames
        FCounted = FPassGiven;
    return nullptr;
}

void TBgsFileSource::GiveBack(std::unique_ptr<TBitmap> aFrame)
{
    FPool->Give(std::move(aFrame));
}

void TBgsFileSource::Reserve(int64_t aFrames)
{
    // The video being read keeps its pictures in storage its reader makes ready.
    if (FPictureFiles.Wanted && FReader && FReader->PictureBytes() > 0)
        FReader->ReservePictures(std::min(aFrames, FReader->ExpectedFrames() - FReader->FramesRead()));
    // Videos' frames are kept as decoded, plain BMP files' in their files, streamed ones not at all.
    if (FPictureFiles.Wanted)
        aFrames = std::min<int64_t>(aFrames, std::count_if(FInputs.begin(), FInputs.end(), [&](const TBgsInput& aInput) {
                                        return !aInput.Video && !IsBmpName(aInput.File)
                                               && !IsStreamName(aInput.File, FPictureFiles);
                                    }));
    if (FFirst && aFrames > 0)
        FPool->Prepare(FFirst->Width, FFirst->Height, FFirst->Format, aFrames);
}

void TBgsFileSource::KeepPictures(bool aOn)
{
    // The pictures of an earlier build have closed their files by the time a new one asks.
    if (aOn)
        FPictureFiles.Opened = 0;
    FPictureFiles.Wanted = aOn;
}

void TBgsFileSource::StreamAll(bool aOn) { FPictureFiles.StreamAll = aOn; }

int64_t TBgsFileSource::PictureBytes() const
{
    // A series of videos alone, or of files that stream, is kept wholly as pictures.
    const bool videos = std::all_of(FInputs.begin(), FInputs.end(), [](const TBgsInput& aInput) { return aInput.Video; });
    if (videos)
        return FReader ? FReader->PictureBytes() : 0;
    const bool streams = std::all_of(FInputs.begin(), FInputs.end(), [&](const TBgsInput& aInput) {
        return !aInput.Video && IsStreamName(aInput.File, FPictureFiles);
    });
    // A decoder's state and a few of its rows; files that turn out not to stream are counted
    // whole as they are read, and the build turns to counting if they outgrow the budget.
    return streams && FFirst ? int64_t(FFirst->Width) * 4 * 16 + (int64_t(128) << 10) : 0;
}

std::unique_ptr<TBgsPicture> TBgsFileSource::TakePicture()
{
    if (!FCurrent || !FPicture)
        return nullptr;
    FCurrent = nullptr;
    return std::move(FPicture);
}

std::unique_ptr<TBitmap> TBgsFileSource::TakeCurrent()
{
    if (!FCurrent || FPicture) // a kept picture's bitmap holds no pixels
        return nullptr;
    std::unique_ptr<TBitmap> taken;
    if (FCurrent == FImage.get())
        taken = std::move(FImage);
    else {
        taken = std::make_unique<TBitmap>(std::move(FVideoFrame));
        FVideoFrame = TBitmap(); // a moved-from bitmap keeps its size but no storage
    }
    FCurrent = nullptr;
    return taken;
}
