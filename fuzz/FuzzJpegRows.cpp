// The JPEG reader by rows against the whole-file reader (TurboJPEG): whatever file the reader by
// rows gives every row of, band by band and after restarts, TurboJPEG takes too and decodes to
// the same pixels; and whatever file it opens that TurboJPEG takes, it reads through.
#include "Bitmap.h"
#include "Exceptions.h"
#include "FuzzRows.h"
#include "FuzzSupport.h"
#include "JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers(); // the image limit: both readers keep to it
    const FuzzRows::TOutcome rows = FuzzRows::Read(FuzzRows::WriteScratchFile(aData, aSize, "jpg"));
    TFuzzFile file(aData, aSize);
    TBitmap whole;
    bool taken = false;
    try {
        taken = JpegCodec::Read(file, whole);
    } catch (const EInOutError&) {
        // above the limit: the reader by rows must have declined it
    }
    if (rows.Read && (!taken || !FuzzRows::SamePixels(rows, whole)))
        __builtin_trap(); // rows TurboJPEG would not give
    if (rows.Opened && taken && !rows.Read)
        __builtin_trap(); // failed a band of a file TurboJPEG decodes without a warning
    return 0;
}
