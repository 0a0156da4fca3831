#pragma once
// What alignment is asked to do and what it reports: the motion model, the reference, and per
// frame whether it was used, its transform, or why it was skipped.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

// How a frame may move against the reference, from the most constrained to the most general.
enum class TAlignModel : uint8_t { Translation, Euclidean, Similarity, Homography };

QString AlignModelName(TAlignModel aModel);
// The model named aName (as AlignModelName spells it), or nothing.
std::optional<TAlignModel> AlignModelFromName(const QString& aName);
// "translation, euclidean, similarity, homography"
QString AlignModelNames();

// Row-major 3 x 3 matrix that maps a reference pixel (x, y, 1) to the frame's pixel.
using THomography = std::array<double, 9>;
constexpr THomography kIdentityHomography{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct TAlignOptions {
    TAlignModel Model = TAlignModel::Homography;
    int32_t ReferenceIndex = -1; // -1: the middle frame
    // Features are found on the frames scaled so that their long side is at most this.
    int32_t FeatureSide = 1024;
    // The intensity refinement ends on frames scaled to at most this long side (0: full size).
    int32_t RefineSide = 1024;
    int32_t Threads = 0; // 0: every processor the process may use
    // Polled before each frame; true skips what is left and the report's Error is "stopped".
    std::function<bool()> Stopped;
};

struct TAlignRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    int64_t Area() const { return int64_t(Width) * Height; }
};

struct TAlignFrameReport {
    QString Name;
    bool Used = false;
    QString Reason;             // why the frame was skipped
    THomography Transform = kIdentityHomography;
    int32_t Inliers = 0;        // features that agree with the first estimate
    double Correlation = 0;     // of the refined fit, 1 = identical
};

struct TAlignReport {
    TAlignModel Model = TAlignModel::Homography;
    int32_t Reference = -1;
    std::vector<TAlignFrameReport> Frames;
    TAlignRect Crop;            // in the reference's pixels
    int32_t Used = 0;
    // Seconds of processor time summed over frames, per stage.
    double FeatureSeconds = 0, RefineSeconds = 0, WarpSeconds = 0;
    // One line per skipped frame, naming it and why.
    QStringList Messages;
    QString Error;              // set when nothing could be aligned
};
