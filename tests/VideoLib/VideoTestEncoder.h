#pragma once
// Small test videos made with libavcodec: lossless FFV1, lossy H.264 or MPEG-4, sound only
// (the tests and the decoding benchmark make their clips with it).
#include "Bitmap.h"
#include "FFmpegHandles.h"

#include <QString>
#include <vector>

// A PCM sound stream of a file being written.
struct TTestSound {
    ffmpeg::TCodecPtr Codec;
    AVStream* Stream = nullptr;
};
// Adds the stream (before the header is written); WriteSound then writes aSeconds of a tone.
TTestSound AddSoundStream(AVFormatContext* aOutput);
void WriteSound(TTestSound& aSound, AVFormatContext* aOutput, double aSeconds);

// Encodes BGRA frames into one video stream of a file. A frame of another size restarts the
// encoder, so the stream changes size there (for containers whose streams carry their headers).
class TTestVideoWriter {
public:
    // aContainer and aCodec are FFmpeg's muxer and encoder names ("matroska", "ffv1").
    // aPreset: libx264's speed preset (the slower, the more of H.264's tools the clip uses).
    TTestVideoWriter(const QString& aFile, const char* aContainer, const char* aCodec, int aRate = 25, int aGop = 10,
                     const char* aPreset = "ultrafast");
    ~TTestVideoWriter();
    // A sound stream of aSeconds beside the video; before the first frame.
    void AddSound(double aSeconds);
    // B-frames between the reference frames (the encoder's own choice when not set); before the first frame.
    void SetBFrames(int aFrames) { FBFrames = aFrames; }
    void Write(const TBitmap& aFrame);
    // Leaves the time of aFrames frames empty: AVI writes zero-size chunks there, which repeat the frame before.
    void Skip(int aFrames) { FPts += aFrames; }
    // Writes the trailer; the file is complete after this.
    void Finish();

private:
    void OpenEncoder(int aWidth, int aHeight);
    void Drain(bool aFlush);

    QString FFile;
    const AVCodec* FEncoder = nullptr;
    int FRate;
    int FGop;
    const char* FPreset;
    ffmpeg::TOutputFormatPtr FOutput;
    ffmpeg::TCodecPtr FCodec;
    ffmpeg::TFramePtr FFrame;
    ffmpeg::TPacketPtr FPacket;
    ffmpeg::TSwsPtr FSws;
    AVStream* FStream = nullptr;
    TTestSound FSound;
    double FSoundSeconds = 0;
    int64_t FPts = 0;
    int FBFrames = -1;
    bool FHeaderWritten = false;
};

// The lossy encoder to test with: libx264 when this FFmpeg has it, FFmpeg's own MPEG-4 Visual encoder otherwise.
const char* LossyEncoder();

// A file with one sound stream (PCM) and no video.
void WriteSoundOnly(const QString& aFile, const char* aContainer, double aSeconds);

// A 768 x 576 H.264 clip (MP4, a key frame every 8 frames, 3 B-frames) of a textured scene
// panning, aFrames long, with aBlocks blocks of 64 bytes in the middle of the file overwritten by
// noise: the same bytes on every call (a fixed seed). Damage that the decoder conceals, as a
// camera's or a network's would leave.
void WriteDamagedH264(const QString& aFile, int aFrames = 96, int aBlocks = 40);

// Frames of a moving synthetic scene: smooth, so lossy codecs keep them close.
std::vector<TBitmap> SyntheticFrames(int aCount, int aWidth, int aHeight);
