// TVideoReader over the video module, which is loaded by the first video opened.
#include "VideoReader.h"

#include "VideoBackend.h"

struct TVideoReader::TState {
    std::unique_ptr<TVideoReaderBackend> Reader; // once a video was opened with the module loaded
    // What a reader without the module answers.
    TVideoInfo NoInfo;
    QString Error;
    QStringList NoMessages;

    // The module's reader, or false with Error naming aName and why the module is missing.
    bool Prepare(const QString& aName)
    {
        if (Reader)
            return true;
        QString why;
        if (const TVideoBackend* backend = LoadVideoBackend(&why)) {
            Reader = backend->NewReader();
            return true;
        }
        Error = QStringLiteral("%1: video support is not available (%2)").arg(aName, why);
        return false;
    }
};

TVideoReader::TVideoReader() : F(std::make_unique<TState>()) {}

TVideoReader::~TVideoReader() = default;

bool TVideoReader::Open(const QString& aFileName, const TVideoOptions& aOptions)
{
    return F->Prepare(aFileName) && F->Reader->Open(aFileName, aOptions);
}

bool TVideoReader::OpenMemory(const uint8_t* aData, size_t aSize, const QString& aName, const TVideoOptions& aOptions)
{
    return F->Prepare(aName) && F->Reader->OpenMemory(aData, aSize, aName, aOptions);
}

void TVideoReader::Close()
{
    if (F->Reader)
        F->Reader->Close();
    F->Error.clear();
}

bool TVideoReader::IsOpen() const { return F->Reader && F->Reader->IsOpen(); }

const TVideoInfo& TVideoReader::Info() const { return F->Reader ? F->Reader->Info() : F->NoInfo; }

const QString& TVideoReader::ErrorText() const { return F->Reader ? F->Reader->ErrorText() : F->Error; }

const QStringList& TVideoReader::Messages() const { return F->Reader ? F->Reader->Messages() : F->NoMessages; }

bool TVideoReader::Read(TBitmap& aTarget) { return F->Reader && F->Reader->Read(aTarget); }

bool TVideoReader::ReadPicture(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture)
{
    aPicture.reset();
    return F->Reader && F->Reader->ReadPicture(aShape, aPicture);
}

void TVideoReader::ReservePictures(int64_t aPictures)
{
    if (F->Reader)
        F->Reader->ReservePictures(aPictures);
}

bool TVideoReader::Rewind() { return F->Reader && F->Reader->Rewind(); }

int64_t TVideoReader::ExpectedFrames() const { return F->Reader ? F->Reader->ExpectedFrames() : 0; }

int64_t TVideoReader::FramesRead() const { return F->Reader ? F->Reader->FramesRead() : 0; }

int64_t TVideoReader::PictureBytes() const { return F->Reader ? F->Reader->PictureBytes() : 0; }

int64_t TVideoReader::FramesDecoded() const { return F->Reader ? F->Reader->FramesDecoded() : 0; }

double TVideoReader::LastFrameTime() const { return F->Reader ? F->Reader->LastFrameTime() : 0; }

int64_t TVideoReader::Seeks() const { return F->Reader ? F->Reader->Seeks() : 0; }
