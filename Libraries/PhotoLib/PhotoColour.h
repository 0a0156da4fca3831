#pragma once
// Colour profiles: frames brought from their profile into another through lcms2.
#include <QByteArray>
#include <memory>

class TBitmap;

#include <QString>

namespace PhotoColour {

// Profiles larger than this are not a camera's or an editor's: refused rather than carried
// from frame to frame and into the background.
inline constexpr qsizetype kMostProfileBytes = qsizetype(4) << 20;

// Empty when aIcc (not empty) is an RGB profile lcms2 opens, within kMostProfileBytes;
// otherwise why it cannot be used.
QString ProfileProblem(const QByteArray& aIcc);

// Converts 32-bit BGRA pixels from one profile into another (empty: sRGB), alpha kept.
class TConverter {
public:
    TConverter() = default; // converts nothing
    TConverter(const QByteArray& aFrom, const QByteArray& aTo);
    ~TConverter();
    // False when lcms2 cannot use one of the profiles (damaged, or not an RGB profile).
    bool Valid() const { return FTransform != nullptr; }
    void Convert(TBitmap& aBitmap) const;

private:
    void* FTransform = nullptr; // cmsHTRANSFORM
};

} // namespace PhotoColour
