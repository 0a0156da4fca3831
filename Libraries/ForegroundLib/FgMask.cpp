// The per-frame mask: OpenCV's vector kernels for the difference and the comparison, one
// loop that joins the channels (and finds shadows), connected components for the cleanup.
#include "FgMask.h"

#include "FgPixels.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace fg {
namespace {

// Darker than the background by a like factor in every colour channel: the light is dimmed,
// the surface the same. Gray frames: darker by a factor in the shadow's range.
bool IsShadow(const uint8_t* aFrame, const uint8_t* aBack, int aColours)
{
    constexpr float kDarkest = 0.35f, kLightest = 0.93f, kChroma = 0.09f;
    float lo = 1, hi = 0;
    for (int c = 0; c < aColours; ++c) {
        if (aBack[c] < 24)
            return false; // too dark to tell a shadow from a dark object
        const float r = static_cast<float>(aFrame[c]) / aBack[c];
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return lo >= kDarkest && hi <= kLightest && hi - lo <= kChroma;
}

// Working matrices kept from frame to frame: a frame's worth of fresh memory per call costs more
// (the system maps and unmaps it) than the mask itself.
struct TScratch {
    cv::Mat Over, Above, On, Labels;
    std::vector<int32_t> Area;
    std::vector<uint8_t> Set;
};

TScratch& Scratch()
{
    thread_local TScratch scratch;
    return scratch;
}

// Components of aOn (0 / non-0) of at most aMost pixels, and (aInside) not touching the frame's
// edge, are set to aValue in aMask; the others are kept as they are. The labels alone come from
// OpenCV (its statistics cost several times the labelling); sizes and edges are counted here.
void SetSmallComponents(const cv::Mat& aOn, int32_t aMost, bool aInside, uint8_t aValue, cv::Mat& aMask)
{
    TScratch& scratch = Scratch();
    cv::Mat& labels = scratch.Labels;
    const int n = cv::connectedComponents(aOn, labels, 8, CV_32S);
    if (n <= 1)
        return;
    std::vector<int32_t>& area = scratch.Area;
    area.assign(static_cast<size_t>(n), 0);
    // Counted a run of one label at a time: one counter bumped pixel after pixel would wait on
    // its own store.
    for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        int current = l[0], run = 0;
        for (int x = 0; x < labels.cols; ++x) {
            if (l[x] == current) {
                ++run;
                continue;
            }
            area[static_cast<size_t>(current)] += run;
            current = l[x];
            run = 1;
        }
        area[static_cast<size_t>(current)] += run;
    }
    if (aInside) {
        // A component on the edge may go on beyond the frame: never a hole.
        const auto edge = [&](int y, int x) { area[static_cast<size_t>(labels.at<int>(y, x))] = INT32_MAX; };
        for (int x = 0; x < labels.cols; ++x)
            edge(0, x), edge(labels.rows - 1, x);
        for (int y = 0; y < labels.rows; ++y)
            edge(y, 0), edge(y, labels.cols - 1);
    }
    std::vector<uint8_t>& set = scratch.Set;
    set.assign(static_cast<size_t>(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        set[static_cast<size_t>(i)] = area[static_cast<size_t>(i)] <= aMost;
        any = any || set[static_cast<size_t>(i)];
    }
    if (!any)
        return;
    for (int y = 0; y < aMask.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uint8_t* m = aMask.ptr<uint8_t>(y);
        for (int x = 0; x < aMask.cols; ++x)
            if (set[static_cast<size_t>(l[x])])
                m[x] = aValue;
    }
}

} // namespace

int32_t MinBlobFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight)
{
    return aOptions.MinBlob >= 0 ? aOptions.MinBlob
                                 : std::max<int32_t>(4, static_cast<int32_t>(int64_t(aWidth) * aHeight / 3000));
}

int32_t MaxHoleFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight)
{
    return aOptions.MaxHole >= 0 ? aOptions.MaxHole
                                 : std::max<int32_t>(4, static_cast<int32_t>(int64_t(aWidth) * aHeight / 300));
}

void MakeReference(const TBitmap& aBackground, const TBitmap& aSpread, const TMaskOptions& aOptions,
                   TMaskReference& aReference)
{
    const int channels = Channels(aSpread);
    if (aBackground.Width() != aSpread.Width() || aBackground.Height() != aSpread.Height() ||
        aBackground.PixelFormat() != aSpread.PixelFormat())
        throw std::invalid_argument("the background and its spread differ in size or format");
    TBitmap thresholds;
    thresholds.SetSizeForOverwrite(aSpread.Width(), aSpread.Height(), aSpread.PixelFormat());
    const int colours = std::min(channels, 3);
    for (int32_t y = 0; y < aSpread.Height(); ++y) {
        const uint8_t* s = aSpread.ScanLine(y);
        uint8_t* t = thresholds.ScanLine(y);
        for (int32_t x = 0; x < aSpread.Width(); ++x, s += channels, t += channels) {
            for (int c = 0; c < colours; ++c)
                t[c] = static_cast<uint8_t>(
                    std::clamp<double>(std::max<double>(aOptions.Floor, std::ceil(aOptions.Spread * s[c])), 0, 255));
            if (channels == 4)
                t[3] = 255;
        }
    }
    aReference.Background.Assign(&aBackground);
    for (TBitmap* b : {&aReference.Low, &aReference.High})
        b->SetSizeForOverwrite(aBackground.Width(), aBackground.Height(), aBackground.PixelFormat());
    cv::Mat low = Wrap(aReference.Low), high = Wrap(aReference.High);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    cv::erode(Wrap(aBackground), low, square, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::dilate(Wrap(aBackground), high, square, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::subtract(low, Wrap(thresholds), low);
    cv::add(high, Wrap(thresholds), high); // the fourth byte: 255, so never below it
    if (channels == 4)
        for (int32_t y = 0; y < aBackground.Height(); ++y)
            for (int32_t x = 0; x < aBackground.Width(); ++x)
                aReference.Low.ScanLine(y)[4 * x + 3] = 0;
}

void MaskFrame(const TBitmap& aFrame, const TMaskReference& aReference, const TMaskOptions& aOptions, TBitmap& aMask)
{
    const int channels = Channels(aFrame);
    const TBitmap& back = aReference.Low;
    if (back.Width() != aFrame.Width() || back.Height() != aFrame.Height() || back.PixelFormat() != aFrame.PixelFormat())
        throw std::invalid_argument("the frame and its background differ in size or format");
    const int32_t w = aFrame.Width(), h = aFrame.Height();
    if (aMask.Width() != w || aMask.Height() != h || aMask.PixelFormat() != TPixelFormat::A)
        aMask.SetSizeForOverwrite(w, h, TPixelFormat::A);
    const cv::Mat frame = Wrap(aFrame);
    cv::Mat mask(h, w, CV_8UC1, aMask.ScanLine(0), static_cast<size_t>(aMask.Pitch()));

    // Saturated: non-zero where the frame lies outside [Low, High].
    cv::Mat& over = Scratch().Over;
    cv::Mat& above = Scratch().Above;
    cv::subtract(Wrap(aReference.Low), frame, over);
    cv::subtract(frame, Wrap(aReference.High), above);
    cv::bitwise_or(over, above, over);
    const int colours = std::min(channels, 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* o = over.ptr<uint8_t>(y);
        uint8_t* m = mask.ptr<uint8_t>(y);
        if (channels == 1) {
            for (int32_t x = 0; x < w; ++x)
                m[x] = o[x] != 0 ? kForeground : kBackground;
        } else if (channels == 4) {
            const uint32_t* o32 = reinterpret_cast<const uint32_t*>(o);
            for (int32_t x = 0; x < w; ++x)
                m[x] = o32[x] != 0 ? kForeground : kBackground; // the fourth byte's threshold is 255: never over
        } else {
            for (int32_t x = 0; x < w; ++x)
                m[x] = (o[3 * x] | o[3 * x + 1] | o[3 * x + 2]) != 0 ? kForeground : kBackground;
        }
        if (aOptions.Shadows) {
            const uint8_t* f = aFrame.ScanLine(y);
            const uint8_t* b = aReference.Background.ScanLine(y);
            for (int32_t x = 0; x < w; ++x)
                if (m[x] && IsShadow(f + x * channels, b + x * channels, colours))
                    m[x] = kShadow;
        }
    }

    // Specks of noise go; gaps inside an object (where it looks like the background) close.
    const int32_t minBlob = MinBlobFor(aOptions, w, h), maxHole = MaxHoleFor(aOptions, w, h);
    cv::Mat& on = Scratch().On;
    if (minBlob > 1) {
        cv::compare(mask, kBackground, on, cv::CMP_NE);
        SetSmallComponents(on, minBlob - 1, false, kBackground, mask);
    }
    if (maxHole > 0) {
        cv::compare(mask, kForeground, on, cv::CMP_NE);
        SetSmallComponents(on, maxHole, true, kForeground, mask);
    }
}

} // namespace fg
