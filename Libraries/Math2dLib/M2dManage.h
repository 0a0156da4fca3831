#pragma once
// The small 2D operations the view controller and the painter rest on: rotation about
// a centre, degree handling and rectangle ordering. Angles are in degrees unless named.
#include "M2dTypes.h"
#include "Manager.h"

class TM2dManager;
class TAbstractM2dManager : public TManager<TM2dManager> {};

class TM2dManager : public TAbstractM2dManager {
public:
    TM2dManager();

    static double DegreeToRadian(double aDegree) { return aDegree * 0.017453292519943295; }

    // Turns (aX, aY) about (cX, cY) by the angle whose cosine and sine are given.
    static TFPoint RotateXY(double cX, double cY, double aX, double aY, double aCos, double aSin)
    {
        const double dx = aX - cX;
        const double dy = aY - cY;
        return {dx * aCos - dy * aSin + cX, dy * aCos + dx * aSin + cY};
    }
    static TFPoint RotateXY_Radian(double cX, double cY, double aX, double aY, double aRadian);
    static TFPoint RotateXY_Degree(double cX, double cY, double aX, double aY, double aDegree);

    // Bounding box of the turned corners: Top holds the largest Y, Bottom the smallest.
    static TFRect RotateRect_Degree(double cX, double cY, const TFRect& aRect, double aDegree);

    // Brings an angle into [0, 360).
    static double RegularDegree_Float(double aDegree);

    // Swaps the sides so that Left <= Right and Top <= Bottom.
    static TRect Regular_TRect(const TRect& aRect);

    static TFPoint FPoint(double x, double y) { return {x, y}; }
    static TPoint TFPoint_To_TPoint(const TFPoint& p) { return {M2dRound(p.X), M2dRound(p.Y)}; }
};

extern TM2dManager* M2dManager;
