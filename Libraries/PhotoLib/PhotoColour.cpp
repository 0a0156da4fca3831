// Profile conversion over lcms2: one transform per pair of profiles, applied row by row.
#include "PhotoColour.h"

#include "Bitmap.h"

#include <lcms2.h>

namespace {

// An empty profile means sRGB, which lcms2 builds itself; a non-empty profile that lcms2 cannot
// parse gives null.
cmsHPROFILE OpenProfile(const QByteArray& aIcc)
{
    if (aIcc.isEmpty())
        return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(aIcc.constData(), static_cast<cmsUInt32Number>(aIcc.size()));
}

} // namespace

namespace PhotoColour {

QString ProfileProblem(const QByteArray& aIcc)
{
    // The size is checked before any parsing, so an oversized profile never reaches lcms2.
    if (aIcc.size() > kMostProfileBytes)
        return QStringLiteral("it is %1 bytes, more than %2").arg(aIcc.size()).arg(kMostProfileBytes);
    const cmsHPROFILE profile = OpenProfile(aIcc);
    if (!profile)
        return QStringLiteral("it is damaged");
    // The handle is closed on both outcomes; only RGB profiles pass, because the converter works
    // on BGRA pixels.
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return rgb ? QString() : QStringLiteral("it is not an RGB profile");
}

TConverter::TConverter(const QByteArray& aFrom, const QByteArray& aTo)
{
    cmsHPROFILE from = OpenProfile(aFrom);
    cmsHPROFILE to = OpenProfile(aTo);
    // Both profiles must open and both must be RGB; otherwise FTransform stays null and Valid
    // returns false. Input and output use the same 8-bit BGRA layout, so pixels can be converted
    // in place.
    if (from && to && cmsGetColorSpace(from) == cmsSigRgbData && cmsGetColorSpace(to) == cmsSigRgbData)
        FTransform = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    // Each profile that opened is closed here, whether or not a transform was built.
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
}

TConverter::~TConverter()
{
    if (FTransform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
}

void TConverter::Convert(TBitmap& aBitmap) const
{
    // Does nothing without a transform, or when a pixel is not 4 bytes, since the transform reads
    // 8-bit BGRA.
    if (!FTransform || BitmapStorageBytes(aBitmap.PixelFormat()) != 4)
        return;
    // One row per call, Width pixels each, in place, so any bytes past a row's pixels are left
    // alone.
    for (int32_t y = 0; y < aBitmap.Height(); ++y)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), aBitmap.ScanLine(y), aBitmap.ScanLine(y),
                       static_cast<cmsUInt32Number>(aBitmap.Width()));
}

} // namespace PhotoColour
