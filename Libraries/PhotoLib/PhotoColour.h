#pragma once
// Colour profiles: frames brought from their profile into another through lcms2.
#include <QByteArray>
#include <memory>

class TBitmap;

namespace PhotoColour {

// Converts 32-bit BGRA pixels from one profile into another (empty: sRGB), alpha kept.
class TConverter {
public:
    TConverter(const QByteArray& aFrom, const QByteArray& aTo);
    ~TConverter();
    // False when lcms2 cannot use one of the profiles (damaged, or not an RGB profile).
    bool Valid() const { return FTransform != nullptr; }
    void Convert(TBitmap& aBitmap) const;

private:
    void* FTransform = nullptr; // cmsHTRANSFORM
};

} // namespace PhotoColour
