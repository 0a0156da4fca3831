#pragma once
// Tolerant comparisons of the 2D library.
#include "M2dTypes.h"
#include "Manager.h"

class TM2dQueryer;
class TAbstractM2dQueryer : public TManager<TM2dQueryer> {};

class TM2dQueryer : public TAbstractM2dQueryer {
public:
    TM2dQueryer();
    // True when a and b differ by at most kM2dTolerance.
    static bool IsEqual_Float(double a, double b)
    {
        const double d = a - b;
        return d >= -kM2dTolerance && d <= kM2dTolerance;
    }
};

extern TM2dQueryer* M2dQueryer;
