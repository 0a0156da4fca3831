/*
 * Rotation, angle normalisation and rectangle ordering for the 2D manager, all static, with one
 * global instance built by the module setup. Turns by an angle reduce to RotateXY with a cosine
 * and sine worked out once; RotateRect_Degree turns the four corners with one such pair and
 * returns their bounding box.
 */
#include "M2dManage.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Null until InitializeMath2dModules creates it, and null again after FinalizeMath2dModules.
TM2dManager* M2dManager = nullptr;

TM2dManager::TM2dManager() { RegisterUnitFileName(QStringLiteral("TM2dManager")); }

TFPoint TM2dManager::RotateXY_Radian(double cX, double cY, double aX, double aY, double aRadian)
{
    return RotateXY(cX, cY, aX, aY, std::cos(aRadian), std::sin(aRadian));
}

TFPoint TM2dManager::RotateXY_Degree(double cX, double cY, double aX, double aY, double aDegree)
{
    return RotateXY_Radian(cX, cY, aX, aY, DegreeToRadian(aDegree));
}

TFRect TM2dManager::RotateRect_Degree(double cX, double cY, const TFRect& aRect, double aDegree)
{
    // The cosine and sine are computed once and shared by all four corners.
    const double r = DegreeToRadian(aDegree);
    const double c = std::cos(r);
    const double s = std::sin(r);
    const TFPoint corners[4] = {
        RotateXY(cX, cY, aRect.Left, aRect.Top, c, s),
        RotateXY(cX, cY, aRect.Right, aRect.Top, c, s),
        RotateXY(cX, cY, aRect.Right, aRect.Bottom, c, s),
        RotateXY(cX, cY, aRect.Left, aRect.Bottom, c, s),
    };
    // Seeded with the first corner rather than zeros, so a box away from the origin is not
    // stretched to reach it.
    TFRect box{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
    for (const TFPoint& p : corners) {
        box.Left = std::min(box.Left, p.X);
        box.Right = std::max(box.Right, p.X);
        box.Top = std::max(box.Top, p.Y);
        // Example: Left 0, Top 0, Right 4, Bottom 2 turned 90 degrees about (0, 0) gives corners
        // near (0,0), (0,4), (-2,4), (-2,0), so the box is Left -2, Right 0, Top 4, Bottom 0.
        box.Bottom = std::min(box.Bottom, p.Y);
    }
    return box;
}

double TM2dManager::RegularDegree_Float(double aDegree)
{
    if (!std::isfinite(aDegree))
        return 0.0; // an endless loop is no answer for an angle that is not a number
    // fmod first, so a huge angle takes no million iterations; the loops keep the edges exact.
    if (aDegree >= 360.0 || aDegree < -360.0)
        aDegree = std::fmod(aDegree, 360.0);
    if (aDegree >= 0) {
        while (aDegree >= 360.0)
            aDegree -= 360.0;
    } else {
        // Example: -725 becomes -5 after fmod, and one pass of this loop gives 355.
        while (aDegree < 0)
            aDegree += 360.0;
        if (aDegree >= 360.0)
            aDegree = 0.0; // -1e-20 + 360 rounds to 360
    }
    return aDegree;
}

TRect TM2dManager::Regular_TRect(const TRect& aRect)
{
    TRect r = aRect;
    // Example: Left 5, Right 1 becomes Left 1, Right 5; equal sides are left as they are.
    if (r.Right < r.Left)
        std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top)
        std::swap(r.Top, r.Bottom);
    return r;
}
