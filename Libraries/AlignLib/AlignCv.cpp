// Matrix views over bitmaps and the transform conversions alignment shares.
#include "AlignCv.h"

#include "Exceptions.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <ctime>

namespace {

// Both 32-bit channel orders pass. Any other pixel format throws EConvertError before a matrix
// view is built over its rows.
void RequireBgra(const TBitmap& aBmp)
{
    if (aBmp.PixelFormat() != TPixelFormat::BGRA && aBmp.PixelFormat() != TPixelFormat::RGBA)
        throw EConvertError(QStringLiteral("alignment needs 32-bit frames"));
}

} // namespace

cv::Mat BitmapMat(TBitmap& aBmp)
{
    RequireBgra(aBmp);
    // The matrix shares the bitmap's own storage and steps rows by its Pitch, so padded rows are
    // skipped. The view is valid only while the bitmap lives and keeps its size.
    return cv::Mat(aBmp.Height(), aBmp.Width(), CV_8UC4, aBmp.ScanLine(0), static_cast<size_t>(aBmp.Pitch()));
}

cv::Mat BitmapMat(const TBitmap& aBmp)
{
    // OpenCV has no read-only matrix; callers of this overload only read it.
    return BitmapMat(const_cast<TBitmap&>(aBmp));
}

cv::Mat GrayOf(const TBitmap& aBmp)
{
    cv::Mat gray;
    // cvtColor writes into a new matrix, so the grey copy owns its pixels and outlives the
    // temporary view.
    cv::cvtColor(BitmapMat(aBmp), gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

cv::Matx33d ToMatx(const THomography& aH)
{
    return cv::Matx33d(aH.data());
}

THomography FromMatx(const cv::Matx33d& aM)
{
    // Dividing by the bottom-right entry makes the last element 1, as in kIdentityHomography, so
    // equal transforms also have equal entries.
    const cv::Matx33d n = aM * (1.0 / aM(2, 2));
    THomography h;
    for (int i = 0; i < 9; ++i)
        h[i] = n.val[i];
    return h;
}

cv::Matx33d ResizeMap(cv::Size aFrom, cv::Size aTo)
{
    const double sx = double(aTo.width) / aFrom.width;
    const double sy = double(aTo.height) / aFrom.height;
    // Worked: for 1000 to 500 wide, sx = 0.5 and the offset is -0.25, so pixel 1 maps to 0.25.
    return cv::Matx33d(sx, 0, 0.5 * sx - 0.5, 0, sy, 0.5 * sy - 0.5, 0, 0, 1);
}

cv::Matx33d ScaledHomography(const cv::Matx33d& aH, cv::Size aRefFull, cv::Size aRefScaled,
                             cv::Size aFrameFull, cv::Size aFrameScaled)
{
    // Read right to left: a scaled reference pixel is taken back to full size, sent through aH,
    // then taken into the scaled frame.
    const cv::Matx33d m = ResizeMap(aFrameFull, aFrameScaled) * aH * ResizeMap(aRefFull, aRefScaled).inv();
    return m * (1.0 / m(2, 2));
}

cv::Size FitSide(cv::Size aSize, int aSide)
{
    const int longSide = std::max(aSize.width, aSize.height);
    if (aSide <= 0 || longSide <= aSide)
        return aSize;
    const double s = double(aSide) / longSide;
    return cv::Size(std::max(1, int(std::lround(aSize.width * s))), std::max(1, int(std::lround(aSize.height * s))));
}

double ThreadCpuSeconds()
{
    timespec t{};
    // This is the calling thread's own processor clock, not wall time.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}
