// Plausibility of a fitted transform, judged by where it sends the reference's corners.
#include "AlignCheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Limits well beyond a hand-held burst's motion but well short of a wrong fit.
constexpr double kMaxRotationDeg = 30;
constexpr double kMinScale = 0.67, kMaxScale = 1.5;
constexpr double kMaxCornerSkewDeg = 20;   // a corner's angle away from 90 degrees
constexpr double kMaxSideRatio = 1.4;      // opposite sides' lengths (perspective)

struct TPt {
    double X, Y;
};

TPt Sub(TPt a, TPt b) { return {a.X - b.X, a.Y - b.Y}; }
double Cross(TPt a, TPt b) { return a.X * b.Y - a.Y * b.X; }
double Dot(TPt a, TPt b) { return a.X * b.X + a.Y * b.Y; }
double Len(TPt a) { return std::hypot(a.X, a.Y); }
double Deg(double aRad) { return aRad * 180 / std::numbers::pi; }

} // namespace

QString CheckHandHeldMotion(const THomography& aH, int32_t aRefWidth, int32_t aRefHeight)
{
    for (double v : aH)
        if (!std::isfinite(v))
            return QStringLiteral("the fit failed");
    const double w = aRefWidth - 1, h = aRefHeight - 1;
    const TPt ref[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    TPt q[4];
    for (int i = 0; i < 4; ++i) {
        const double d = aH[6] * ref[i].X + aH[7] * ref[i].Y + aH[8];
        if (d <= 1e-9)
            return QStringLiteral("the fit folds the picture over (strong perspective)");
        q[i] = {(aH[0] * ref[i].X + aH[1] * ref[i].Y + aH[2]) / d, (aH[3] * ref[i].X + aH[4] * ref[i].Y + aH[5]) / d};
    }
    // Corners turn the same way as the reference's (clockwise in image coordinates), or the
    // frame is a mirror image or folded.
    for (int i = 0; i < 4; ++i) {
        const double turn = Cross(Sub(q[(i + 1) % 4], q[i]), Sub(q[(i + 2) % 4], q[(i + 1) % 4]));
        if (turn <= 0)
            return QStringLiteral("the fit mirrors or folds the picture");
    }
    const double angle = Deg(std::atan2((q[1].Y - q[0].Y) + (q[2].Y - q[3].Y), (q[1].X - q[0].X) + (q[2].X - q[3].X)));
    if (std::abs(angle) > kMaxRotationDeg)
        return QStringLiteral("the frame is turned by %1 degrees").arg(std::lround(angle));
    double area = 0;
    for (int i = 0; i < 4; ++i)
        area += Cross(q[i], q[(i + 1) % 4]);
    const double scale = std::sqrt(std::abs(area) / 2 / (w * h));
    if (scale < kMinScale || scale > kMaxScale)
        return QStringLiteral("the frame is scaled by %1").arg(1 / scale, 0, 'f', 2);
    for (int i = 0; i < 4; ++i) {
        const TPt a = Sub(q[(i + 1) % 4], q[i]), b = Sub(q[(i + 3) % 4], q[i]);
        const double skew = std::abs(90 - Deg(std::acos(std::clamp(Dot(a, b) / (Len(a) * Len(b)), -1.0, 1.0))));
        if (skew > kMaxCornerSkewDeg)
            return QStringLiteral("the fit shears the picture by %1 degrees").arg(std::lround(skew));
    }
    for (int i = 0; i < 2; ++i) {
        const double a = Len(Sub(q[i + 1], q[i])), b = Len(Sub(q[(i + 3) % 4], q[i + 2]));
        if (std::max(a, b) > kMaxSideRatio * std::min(a, b))
            return QStringLiteral("the fit has strong perspective");
    }
    return QString();
}
