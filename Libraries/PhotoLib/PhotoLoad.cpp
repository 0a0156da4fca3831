// Photo loading: the decoder by extension or content, then the metadata and the orientation.
#include "PhotoLoad.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "PhotoExif.h"
#include "PhotoHeif.h"
#include "PhotoOrient.h"
#include "PhotoScan.h"

#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>

namespace {

// Qt's TIFF reader leaves libtiff's complaints to its default handlers, which print them to the
// terminal: they go through Qt's messages instead, where the reader's collector gives them to
// the file they belong to.
void TiffMessage(const char*, const char* aFormat, va_list aArgs)
{
    char text[512];
    std::vsnprintf(text, sizeof text, aFormat, aArgs);
    qWarning("libtiff: %s", text);
}

} // namespace

namespace PhotoLoad {

void Load(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    static std::once_flag tiffHandlers;
    std::call_once(tiffHandlers, [] {
        TIFFSetErrorHandler(TiffMessage);
        TIFFSetWarningHandler(TiffMessage);
    });
    // A file named as HEIF that is something else goes to the other codecs, as misnamed files do.
    if (PhotoHeif::IsHeifName(aFile) && PhotoHeif::LooksLikeHeif(aFile)) {
        PhotoHeif::Read(aFile, aBitmap, aMeta);
        return;
    }
    // A turned frame is decoded into storage this thread keeps for it and turned into aBitmap,
    // so that neither is allocated again when the frames of a burst come one after another.
    thread_local TBitmap stored;
    TPhotoMeta meta;
    if (!PhotoScan::Read(aFile, meta))
        meta = PhotoExif::Read(aFile);
    const bool turned = meta.Orientation >= 2 && meta.Orientation <= 8;
    try {
        (turned ? stored : aBitmap).LoadFromFile(aFile);
    } catch (const EInOutError&) {
        // A HEIF file under another name is read by its content, as the other formats are.
        if (!PhotoHeif::LooksLikeHeif(aFile))
            throw;
        PhotoHeif::Read(aFile, aBitmap, aMeta);
        return;
    }
    if (turned)
        PhotoOrient::Apply(stored, meta.Orientation, aBitmap);
    if (aMeta)
        *aMeta = std::move(meta);
}

} // namespace PhotoLoad
