#pragma once
// Loading and saving raster files by extension: the in-house two-level formats (RLE,
// RLEX, MVI) are decoded here, photos (upright, with their profile and metadata) through PhotoLib.
#include "Manager.h"
#include "PhotoMeta.h"
#include "PhotoSave.h"
#include "RastTypes.h"

namespace RastRLE {
struct TRunStreamLayout;
}

class TRastFileManager;
class TAbstractRastFileManager : public TManager<TRastFileManager> {};

class TRastFileManager : public TAbstractRastFileManager {
public:
    TRastFileManager();

    const TRunningProgressProc& OnRunningProgress() const { return FOnRunningProgress; }
    void SetOnRunningProgress(const TRunningProgressProc& v) { FOnRunningProgress = v; }

    // False for a missing file or an absent bitmap (left as it was); a FIFO or device is
    // no file here and is never opened. A file the codec cannot read raises EInOutError;
    // a malformed RLE number raises EConvertError.
    bool LoadRasterFile(const QString& fn, TBitmap* aBmp, bool aFreeBmpDataFirst);
    // The same, with a photo's colour profile, EXIF and XMP in aPhoto (empty for the in-house formats).
    bool LoadRasterFile(const QString& fn, TBitmap* aBmp, bool aFreeBmpDataFirst, TPhotoMeta* aPhoto);
    // Text runs "y x n x n ..." under a "W"/"H" header; false without a usable size.
    bool LoadRleFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst);
    // No layout is defined for RLEB: always false.
    bool LoadRleFile_RLEB(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst);
    // Signed 16-bit runs after a 34-byte header; any read error gives false and an empty bitmap.
    bool LoadRleFile_RLEX(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst);
    // The same runs after a 32-byte header.
    bool LoadMviFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst);

    // By extension, to fn as named: .bmp, .jpg (.jpeg, .jpe, .jfif), .png, .tif, .tiff and
    // .webp in any case; anything else false. The folder is created first; codec errors raise
    // EInOutError.
    bool SaveRasterFile(const QString& fn, const TBitmap* aBmp);
    // The same, carrying aPhoto's profile and metadata as PhotoSave says (the window and
    // pelundo-bgs save backgrounds through this one writer).
    bool SaveRasterFile(const QString& fn, const TBitmap* aBmp, const TPhotoMeta* aPhoto,
                        const TPhotoSaveOptions& aOptions);
    bool SaveBmp(const QString& fn, const TBitmap* aBmp);
    bool SaveJpg(const QString& fn, const TBitmap* aBmp);
    bool SavePng(const QString& fn, const TBitmap* aBmp);
    // No writers exist for these formats: nothing is written, false.
    bool SaveGif(const QString& fn, const TBitmap* aBmp);
    bool SaveMviFile(const QString& fn, const TBitmap* aBmp);
    bool SaveRleFile_RLEB(const QString& fn, const TBitmap* aBmp);
    bool SaveRleFile_RLEX(const QString& fn, const TBitmap* aBmp);

    // The extensions SaveRasterFile writes, lower case with the dot.
    static QStringList WritableExtensions();

    // Why the last load on the calling thread answered false, when the reader knows (an
    // image above the size limit, a damaged run stream); empty otherwise. Loads run on
    // several threads at once in the command-line builder, so this is kept per thread.
    static QString LastLoadError();

private:
    // The progress protocol: captions "%s %s..." with a percentage; ("", 0, null) ends.
    void Progress(const QString& aVerb, const QString& aNoun, uint8_t aPercent) const;
    void ProgressEnd() const;
    bool LoadRunStreamFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst,
                           const RastRLE::TRunStreamLayout& aLayout);

    TRunningProgressProc FOnRunningProgress;
};

extern TRastFileManager* RastFileManager;
