// Photo loading: the decoder by extension or content, then the metadata and the orientation.
#include "PhotoLoad.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "PhotoExif.h"
#include "PhotoHeif.h"
#include "PhotoOrient.h"

namespace PhotoLoad {

void Load(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta)
{
    if (PhotoHeif::IsHeifName(aFile)) {
        PhotoHeif::Read(aFile, aBitmap, aMeta);
        return;
    }
    try {
        aBitmap.LoadFromFile(aFile);
    } catch (const EInOutError&) {
        // A HEIF file under another name is read by its content, as the other formats are.
        if (!PhotoHeif::LooksLikeHeif(aFile))
            throw;
        PhotoHeif::Read(aFile, aBitmap, aMeta);
        return;
    }
    const TPhotoMeta meta = PhotoExif::Read(aFile);
    PhotoOrient::Apply(aBitmap, meta.Orientation);
    if (aMeta)
        *aMeta = meta;
}

} // namespace PhotoLoad
