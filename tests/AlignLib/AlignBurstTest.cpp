// Alignment of synthetic hand-held bursts with known camera motion: transforms, the aligned
// median against the clean scene, the crop, and frames that must be skipped.
#include "AlignCv.h"
#include "AlignFrames.h"
#include "RastBGSManage.h"
#include "SyntheticBurst.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/imgproc.hpp>

#include <climits>

namespace {

// Frames are 640 x 480 views of a 1024 x 768 scene, which leaves room around them for the camera
// motion.
const cv::Size kFrame(640, 480);
const cv::Size kScene(1024, 768);

const cv::Mat& Scene()
{
    // Built once and shared by every test; it uses the highway frame when the shared data folder
    // is set, and the painted texture otherwise.
    static const cv::Mat scene = MakeScene(kScene, SharedDataDir().isEmpty()
                                                       ? QString()
                                                       : QDir(SharedDataDir()).filePath(QStringLiteral("highway")));
    return scene;
}

// The per-channel median of the frames that are not null, through the program's own engine.
std::unique_ptr<TBitmap> MedianOf(std::vector<std::unique_ptr<TBitmap>> aFrames)
{
    // The history is cleared before and after the build, so frames from an earlier call never
    // enter this median and the next caller starts empty.
    RastBGSManager->ClearHistryFrames();
    RastBGSManager->SetSamplingFrameCount(INT_MAX);
    for (auto& f : aFrames)
        if (f)
            RastBGSManager->AdoptFrame(std::move(f), 0, TBGSMethod::bmMedian);
    EXPECT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    auto median = std::make_unique<TBitmap>();
    // The background is assigned into a bitmap of its own before the history is cleared again.
    median->Assign(RastBGSManager->BackGroundImage());
    RastBGSManager->ClearHistryFrames();
    return median;
}

struct TAgreement {
    double Within4 = 0; // share of colour values within 4 levels
    double MeanAbs = 0;
};

// Colour channels of aA against aB where aMask (or everywhere, when empty) is set.
TAgreement Compare(const cv::Mat& aA, const cv::Mat& aB, const cv::Mat& aMask = {})
{
    // The mats are 4-channel BGRA, but the loop below reads only channels 0 to 2, so alpha never
    // counts.
    cv::Mat diff;
    cv::absdiff(aA, aB, diff);
    int64_t close = 0, total = 0;
    double sum = 0;
    for (int y = 0; y < diff.rows; ++y)
        for (int x = 0; x < diff.cols; ++x) {
            if (!aMask.empty() && !aMask.at<uchar>(y, x))
                continue;
            const cv::Vec4b d = diff.at<cv::Vec4b>(y, x);
            for (int c = 0; c < 3; ++c) {
                close += d[c] <= 4;
                sum += d[c];
                ++total;
            }
        }
    // When the mask selects nothing, total is 0 and the result is full agreement with a mean of 0,
    // so an empty footprint always passes.
    return {total ? double(close) / total : 1.0, total ? sum / total : 0.0};
}

// Worst distance, over the four corners of a 640 x 480 frame, between a corner mapped by the found
// transform and by the true one; a found shift that is off by (0.3, 0.4) gives 0.5.
double CornerError(const THomography& aFound, const THomography& aTrue)
{
    double worst = 0;
    for (cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(639, 0), cv::Point2d(639, 479), cv::Point2d(0, 479)}) {
        std::vector<cv::Point2d> in{c}, a, b;
        cv::perspectiveTransform(in, a, cv::Mat(ToMatx(aFound)));
        cv::perspectiveTransform(in, b, cv::Mat(ToMatx(aTrue)));
        worst = std::max(worst, cv::norm(a[0] - b[0]));
    }
    return worst;
}

struct TRun {
    std::vector<TBurstFrame> Truth;
    std::vector<std::unique_ptr<TBitmap>> Frames;
    QStringList Names;
};

TRun GoodBurst(TAlignModel aModel, unsigned aSeed)
{
    std::mt19937 rng(aSeed);
    TRun run;
    // Nine frames with index 4 as the unmoved reference, under the default motion range.
    run.Truth = MakeBurst(aModel, 9, 4, kFrame, kScene, TMotionRange(), rng);
    for (size_t i = 0; i < run.Truth.size(); ++i) {
        run.Frames.push_back(RenderFrame(Scene(), run.Truth[i], kFrame));
        // The names are one-based: shot1.png to shot9.png.
        run.Names << QStringLiteral("shot%1.png").arg(i + 1);
    }
    return run;
}

// Reference pixels that showed a mover in some frame.
cv::Mat MoverFootprint(const TRun& aRun, int aReference)
{
    // This is a union over all frames; each frame's mover rectangles are first carried into
    // reference coordinates.
    cv::Mat all = cv::Mat::zeros(kFrame, CV_8U);
    for (const TBurstFrame& f : aRun.Truth) {
        cv::Mat inFrame = cv::Mat::zeros(kFrame, CV_8U), inRef;
        for (const cv::Rect& r : f.Movers)
            cv::rectangle(inFrame, r, 255, cv::FILLED);
        // TrueTransform maps reference to frame, and WARP_INVERSE_MAP makes warpPerspective use it
        // from destination to source, so each reference pixel reads the frame mask at its mapped
        // point; nearest-neighbour sampling keeps the mask at 0 or 255.
        cv::warpPerspective(inFrame, inRef, cv::Mat(ToMatx(TrueTransform(aRun.Truth[aReference], f))), kFrame,
                            cv::INTER_NEAREST | cv::WARP_INVERSE_MAP);
        all |= inRef;
    }
    return all;
}

cv::Mat CleanReference(const TBurstFrame& aReference, const TAlignRect& aCrop)
{
    // The reference camera with its movers removed renders the still scene that the median has to
    // recover.
    TBurstFrame still = aReference;
    still.Movers.clear();
    const auto clean = RenderFrame(Scene(), still, kFrame);
    // Cloned so the returned crop owns its pixels instead of pointing into a bitmap that is freed
    // on return.
    return BitmapMat(*clean)(cv::Rect(aCrop.X, aCrop.Y, aCrop.Width, aCrop.Height)).clone();
}

} // namespace

TEST(AlignFrames, BurstsOfEveryModelLineUpAndTheirMedianIsTheCleanScene)
{
    for (TAlignModel model : {TAlignModel::Translation, TAlignModel::Euclidean, TAlignModel::Similarity,
                              TAlignModel::Homography}) {
        SCOPED_TRACE(qPrintable(AlignModelName(model)));
        // The seed changes with the model, so each model is tested on a burst of its own.
        TRun run = GoodBurst(model, 17 + unsigned(model));
        int progressCalls = 0, lastPercent = 0;
        TAlignOptions options;
        options.Model = model;
        const TAlignReport report = AlignFrames(run.Frames, run.Names, options,
                                                [&](const QString&, uint8_t aPercent, uint32_t*) {
                                                    ++progressCalls;
                                                    EXPECT_GE(aPercent, lastPercent);
                                                    lastPercent = aPercent;
                                                });
        ASSERT_TRUE(report.Error.isEmpty()) << qPrintable(report.Error);
        // With 9 frames the chosen reference must be 4, the middle one, which is also the burst's
        // unmoved frame.
        EXPECT_EQ(report.Reference, 4);
        EXPECT_EQ(report.Used, 9) << qPrintable(report.Messages.join(u'\n'));
        // 18 calls for 9 frames: twice the frame count.
        EXPECT_EQ(progressCalls, 18);
        EXPECT_EQ(lastPercent, 100);
        for (int i = 0; i < 9; ++i)
            EXPECT_LE(CornerError(report.Frames[i].Transform, TrueTransform(run.Truth[4], run.Truth[i])), 0.5)
                << "frame " << i;
        // The crop keeps at least half of the 307200-pixel frame, that is 153600 pixels.
        EXPECT_GE(report.Crop.Area(), kFrame.area() / 2);
        // Aligned frames replace the inputs and are cut to the common crop, so each one has the
        // crop's size.
        for (const auto& f : run.Frames) {
            ASSERT_TRUE(f);
            EXPECT_EQ(f->Width(), report.Crop.Width);
            EXPECT_EQ(f->Height(), report.Crop.Height);
        }

        // The footprint is worked out in full reference coordinates, then cut to the crop so that
        // it lines up with the median's pixels.
        const cv::Mat footprint = MoverFootprint(run, 4)(cv::Rect(report.Crop.X, report.Crop.Y, report.Crop.Width,
                                                                  report.Crop.Height));
        // run.Frames is emptied here; after this only run.Truth is read.
        const auto median = MedianOf(std::move(run.Frames));
        const cv::Mat clean = CleanReference(run.Truth[4], report.Crop);
        const TAgreement all = Compare(BitmapMat(*median), clean);
        // At least 97 % of colour values must be within 4 levels, with a mean absolute difference
        // of at most one level.
        EXPECT_GE(all.Within4, 0.97);
        EXPECT_LE(all.MeanAbs, 1.0);
        // Where something moved through, the median shows the scene behind it.
        const TAgreement movers = Compare(BitmapMat(*median), clean, footprint);
        EXPECT_GE(movers.Within4, 0.97);
        EXPECT_LE(movers.MeanAbs, 1.0);
    }
}

TEST(AlignFrames, FramesThatDoNotFitAreSkippedAndNamed)
{
    TRun run = GoodBurst(TAlignModel::Homography, 5);
    // Another scene, a blank frame and a frame turned by 90 degrees, among the good ones; the
    // good reference stays in the middle.
    const cv::Mat other = MakeScene(kScene, QString(), 99);
    // A 0-degree turn is the centred, unmoved crop, so this frame sits where the reference does
    // but shows the other scene.
    TBurstFrame centred = TurnedFrame(kFrame, kScene, 0);
    auto blank = std::make_unique<TBitmap>(kFrame.width, kFrame.height);
    blank->Clear(0xFF808080);
    struct TBad {
        int At;
        QString Name;
        std::unique_ptr<TBitmap> Frame;
    };
    // Frames are inserted in ascending order and each index counts the insertions before it, so
    // the bad frames end up at 1, 4 and 9 of 12.
    TBad bad[] = {{1, QStringLiteral("blank.png"), std::move(blank)},
                  {4, QStringLiteral("elsewhere.png"), RenderFrame(other, centred, kFrame)},
                  {9, QStringLiteral("turned.png"), RenderFrame(Scene(), TurnedFrame(kFrame, kScene, 90), kFrame)}};
    for (TBad& b : bad) {
        run.Frames.insert(run.Frames.begin() + b.At, std::move(b.Frame));
        run.Names.insert(b.At, b.Name);
    }
    ASSERT_EQ(run.Frames.size(), 12u);

    const TAlignReport report = AlignFrames(run.Frames, run.Names, TAlignOptions());
    ASSERT_TRUE(report.Error.isEmpty()) << qPrintable(report.Error);
    // The good reference was frame 4; the insertions at 1 and 4 push it to 6.
    EXPECT_EQ(report.Reference, 6);
    EXPECT_EQ(report.Used, 9);
    // There is one message per skipped frame, in frame order, each naming its file.
    ASSERT_EQ(report.Messages.size(), 3) << qPrintable(report.Messages.join(u'\n'));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(report.Messages[i].contains(bad[i].Name)) << qPrintable(report.Messages[i]);
        EXPECT_FALSE(report.Frames[bad[i].At].Used);
        // A skipped frame is nulled in the caller's vector.
        EXPECT_FALSE(run.Frames[bad[i].At]);
    }
    EXPECT_TRUE(report.Messages[0].contains(QStringLiteral("blank")));
    EXPECT_TRUE(report.Messages[2].contains(QStringLiteral("turned"))) << qPrintable(report.Messages[2]);
    // The good frames still line up.
    for (int i = 0, good = 0; i < 12; ++i) {
        // good counts the burst index of each good frame, so Truth[good] is that frame's own
        // camera.
        if (i == 1 || i == 4 || i == 9)
            continue;
        EXPECT_TRUE(report.Frames[i].Used) << i;
        EXPECT_LE(CornerError(report.Frames[i].Transform, TrueTransform(run.Truth[4], run.Truth[good])), 0.5) << i;
        ++good;
    }
}

TEST(AlignFrames, BlankReferenceIsAnErrorAndLeavesTheFrames)
{
    std::vector<std::unique_ptr<TBitmap>> frames;
    // Three featureless frames of the same size; the middle one serves as reference.
    for (int i = 0; i < 3; ++i)
        frames.push_back(std::make_unique<TBitmap>(64, 48));
    // The names list is empty, so the error names the frame by its number.
    const TAlignReport report = AlignFrames(frames, {}, TAlignOptions());
    EXPECT_TRUE(report.Error.contains(QStringLiteral("frame 2"))) << qPrintable(report.Error);
    EXPECT_EQ(report.Used, 0);
    // On error no frame is nulled.
    for (const auto& f : frames)
        EXPECT_TRUE(f);
}

TEST(AlignFrames, StoppedSkipsTheFramesLeftAndLeavesThem)
{
    TRun run = GoodBurst(TAlignModel::Homography, 5);
    const TBitmap* first = run.Frames[0].get();
    std::atomic<int> asked{0};
    TAlignOptions options;
    // Stopped as the fitting starts: no frame is fitted or warped.
    options.Stopped = [&asked] { return ++asked > 0; };
    std::atomic<int> steps{0};
    const TAlignReport report = AlignFrames(run.Frames, run.Names, options, [&](const QString&, uint8_t, uint32_t*) {
        ++steps;
    });
    EXPECT_EQ(report.Error, QStringLiteral("stopped"));
    EXPECT_EQ(report.Used, 0);
    // The pointer is unchanged, so frame 0 was not replaced by a warped copy.
    EXPECT_EQ(run.Frames[0].get(), first);
    for (const auto& f : run.Frames)
        EXPECT_TRUE(f);
    // At most one step per frame; a warping stage would have added more.
    EXPECT_LE(steps.load(), int(run.Frames.size())); // no warping stage
}

// Writes the README's before/after pictures when PELUNDO_ALIGN_PICTURES names a folder.
TEST(AlignFrames, BeforeAndAfterPictures)
{
    const QString dir = qEnvironmentVariable("PELUNDO_ALIGN_PICTURES");
    if (dir.isEmpty())
        GTEST_SKIP() << "set PELUNDO_ALIGN_PICTURES to a folder to write them";
    // This uses the same seed as the homography case of the first test, so the pictures show that
    // burst.
    TRun run = GoodBurst(TAlignModel::Homography, 17 + unsigned(TAlignModel::Homography));
    std::vector<std::unique_ptr<TBitmap>> copies;
    for (const auto& f : run.Frames) {
        copies.push_back(std::make_unique<TBitmap>());
        // The copies keep the unaligned frames, because AlignFrames replaces those in run.Frames.
        copies.back()->Assign(f.get());
    }
    const auto before = MedianOf(std::move(copies));
    // The report is not needed; only the aligned frames matter here.
    AlignFrames(run.Frames, run.Names, TAlignOptions());
    const auto after = MedianOf(std::move(run.Frames));
    const auto save = [&](const TBitmap& aBmp, const char* aName) {
        // Pictures are scaled to 480 pixels wide and converted to RGB888, which drops alpha,
        // before saving.
        const QImage small = aBmp.AsQImage().scaledToWidth(480, Qt::SmoothTransformation);
        ASSERT_TRUE(small.convertToFormat(QImage::Format_RGB888).save(QDir(dir).filePath(QLatin1String(aName))));
    };
    save(*before, "align-before.png");
    save(*after, "align-after.png");
}
