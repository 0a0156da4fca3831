// The live library's pieces without a server: addresses shown without secrets, durations and
// plate names, and the ring of samples giving the same bytes and plates from memory and from its file.
#include "LiveCamera.h"
#include "LiveFollow.h"
#include "LiveRing.h"
#include "StreamUrl.h"
#include "TestSupport.h"
#include "VideoStream.h"
#include "VideoTestEncoder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

TEST(StreamUrl, PasswordsNeverShow)
{
    const struct {
        const char* Url;
        const char* Shown;
    } cases[] = {
        {"rtsp://user:secret@cam.local:554/stream1", "rtsp://user:***@cam.local:554/stream1"},
        {"rtsp://user@cam.local/s", "rtsp://user@cam.local/s"},
        {"http://a:b:c@host/x?y=1", "http://a:***@host/x?y=1"},
        {"http://host/x.mjpg?user=admin&password=pw&fps=5", "http://host/x.mjpg?user=admin&password=***&fps=5"},
        {"https://u:p@host?token=abc#frag", "https://u:***@host?token=***#frag"},
        {"http://host/p@th", "http://host/p@th"}, // an @ past the host is no user name
        {"/videos/cam:1@night.mp4", "/videos/cam:1@night.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactUrl(QString::fromUtf8(c.Url)), QString::fromUtf8(c.Shown)) << c.Url;
    EXPECT_TRUE(IsStreamUrl(QStringLiteral("RTSP://host/x")));
    EXPECT_TRUE(IsStreamUrl(QStringLiteral("udp://@:1234")));
    EXPECT_FALSE(IsStreamUrl(QStringLiteral("file:///tmp/x.mp4")));
    EXPECT_FALSE(IsStreamUrl(QStringLiteral("clip.mp4")));
}

TEST(LiveFollow, DurationsAndPlateNames)
{
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("10m")), 600);
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("2s")), 2);
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("1.5h")), 5400);
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("250ms")), 0.25);
    EXPECT_DOUBLE_EQ(ParseDuration(QStringLiteral("30")), 30);
    for (const char* bad : {"", "0", "-1s", "ten", "5x", "nan"})
        EXPECT_LT(ParseDuration(QString::fromUtf8(bad)), 0) << bad;
    const QDateTime t(QDate(2024, 1, 31), QTime(14, 25, 1, 700), Qt::UTC);
    EXPECT_EQ(PlateFileName(QStringLiteral("plates/{time}.png"), t), QStringLiteral("plates/20240131T142501Z.png"));
    EXPECT_EQ(PlateFileName(QStringLiteral("plate.png"), t), QStringLiteral("plate.png"));
}

namespace {

bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t row = size_t(a.Width()) * 4;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0)
            return false;
    return true;
}

// Every frame of a small lossy clip, as the follower samples them.
std::vector<TSample> ClipSamples(const QString& aFolder)
{
    const QString file = aFolder + QStringLiteral("/clip.mkv");
    {
        TTestVideoWriter writer(file, "matroska", LossyEncoder());
        for (const TBitmap& frame : SyntheticFrames(30, 64, 48))
            writer.Write(frame);
        writer.Finish();
    }
    TVideoStream stream;
    EXPECT_TRUE(stream.Open(file, {})) << stream.ErrorText().toStdString();
    std::vector<TSample> samples;
    for (;;) {
        auto image = std::make_shared<TSampleImage>();
        double time = 0;
        if (!stream.Read(image->Bgra, image->Picture, time))
            break;
        samples.push_back({time, std::move(image)});
    }
    return samples;
}

} // namespace

TEST(LiveRing, TheRingFileHoldsTheSameBytesAndGivesTheSamePlate)
{
    QTemporaryDir dir;
    const std::vector<TSample> samples = ClipSamples(dir.path());
    ASSERT_EQ(samples.size(), 30u);
    ASSERT_TRUE(samples[0].Image->Picture) << "4:2:0 frames are kept as decoded";

    TSampleRing memory(8, int64_t(1) << 30, dir.path());
    TSampleRing spilled(8, 1, dir.path());
    QString error;
    for (const TSample& s : samples) { // 30 samples through 8 slots: the file wraps round
        ASSERT_TRUE(memory.Add(s, error)) << error.toStdString();
        ASSERT_TRUE(spilled.Add(s, error)) << error.toStdString();
    }
    EXPECT_FALSE(memory.Spilled());
    EXPECT_TRUE(spilled.Spilled());
    ASSERT_EQ(memory.Count(), 8);
    ASSERT_EQ(spilled.Count(), 8);
    EXPECT_EQ(spilled.MemoryBytes(), 0);
    for (int64_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(memory.Packed(i, a, error));
        ASSERT_TRUE(spilled.Packed(i, b, error)) << error.toStdString();
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(memory.Time(i), samples[22 + size_t(i)].Time);
        EXPECT_EQ(spilled.Time(i), memory.Time(i));
    }

    // A packed sample comes back converting to the same BGRA as the decoded one.
    const TSampleImage& original = *samples[3].Image;
    const std::vector<uint8_t> packed = original.Pack();
    const std::unique_ptr<TSampleImage> back = TSampleImage::Unpack(packed.data(), int64_t(packed.size()));
    ASSERT_TRUE(back);
    TBitmap x(64, 48), y(64, 48);
    ASSERT_TRUE(original.ExpandRows(0, 48, x.ScanLine(0), x.Pitch()));
    ASSERT_TRUE(back->ExpandRows(0, 48, y.ScanLine(0), y.Pitch()));
    EXPECT_TRUE(SameBytes(x, y));
    EXPECT_FALSE(TSampleImage::Unpack(packed.data(), int64_t(packed.size()) - 1));

    for (const TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage}) {
        TBitmap fromMemory, fromFile;
        TBgsBuildOptions options;
        options.Engine = TBgsEngine::Memory;
        ASSERT_TRUE(BuildBackground(*memory.Frames(), method, options, fromMemory).Ok);
        options.Engine = TBgsEngine::Bounded;
        options.MemoryBudget = 64 << 10;
        const TBgsBuildReport report = BuildBackground(*spilled.Frames(), method, options, fromFile);
        ASSERT_TRUE(report.Ok) << report.Error.toStdString();
        EXPECT_EQ(report.Frames, 8);
        EXPECT_TRUE(SameBytes(fromMemory, fromFile));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("pelundo-ring-*")}).isEmpty());
}

TEST(LiveCamera, PelundoCameraNamesAStreamThatRunsAsACamera)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/cam.mkv");
    {
        TTestVideoWriter writer(file, "matroska", LossyEncoder());
        for (const TBitmap& frame : SyntheticFrames(20, 64, 48))
            writer.Write(frame);
        writer.Finish();
    }
    RegisterNetworkCamera();
    const QByteArray saved = qgetenv("PELUNDO_CAMERA");
    qputenv("PELUNDO_CAMERA", QFile::encodeName(QStringLiteral("file://") + file));
    std::unique_ptr<TCameraComponent> camera = CreateCameraComponent();
    if (saved.isNull())
        qunsetenv("PELUNDO_CAMERA");
    else
        qputenv("PELUNDO_CAMERA", saved);
    ASSERT_TRUE(dynamic_cast<TStreamCamera*>(camera.get()));
    std::atomic<int> frames{0};
    camera->SetOnSampleBufferReady([&](TCameraComponent*, int64_t) { ++frames; });
    camera->SetActive(true);
    for (int i = 0; i < 200 && frames < 20; ++i)
        QThread::msleep(20);
    EXPECT_EQ(frames, 20);
    TBitmap frame;
    EXPECT_TRUE(camera->SampleBufferToBitmap(&frame, true));
    EXPECT_EQ(frame.Width(), 64);
    EXPECT_EQ(frame.Height(), 48);
    ASSERT_EQ(camera->GetDefaultCanvasCaptureSettings().size(), 1u);
    EXPECT_EQ(camera->CaptureSetting().Width, 64);
    camera->SetActive(false);
    EXPECT_FALSE(camera->Active());
    EXPECT_TRUE(static_cast<TStreamCamera*>(camera.get())->ErrorText().isEmpty());

    // A stream that cannot be opened leaves the camera inactive with one line saying why.
    TStreamCamera refused(QStringLiteral("http://user:pw@127.0.0.1:1/cam"), {});
    refused.SetActive(true);
    for (int i = 0; i < 250 && refused.Active(); ++i)
        QThread::msleep(20);
    EXPECT_FALSE(refused.Active());
    EXPECT_EQ(refused.ErrorText(), QStringLiteral("http://user:***@127.0.0.1:1/cam: the connection was refused (nothing "
                                                  "listens on that port)"));
}
