// The JPEG reader by rows against the whole-file reader (TurboJPEG): whatever file the reader by
// rows gives every row of, band by band and after restarts, TurboJPEG takes too and decodes to
// the same pixels; and whatever file it opens that TurboJPEG takes, it reads through. libjpeg is
// not instrumented, so the fuzzer cannot steer into its header paths: some mutations set new
// sampling factors in the frame header, the likeliest place for the two readers to part.
#include "Bitmap.h"
#include "Exceptions.h"
#include "FuzzRows.h"
#include "FuzzSupport.h"
#include "JpegCodec.h"

#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t* aData, size_t aSize, size_t aMaxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* aData, size_t aSize, size_t aMaxSize, unsigned int aSeed)
{
    aSize = LLVMFuzzerMutate(aData, aSize, aMaxSize);
    if (aSeed % 4 != 0)
        return aSize;
    // A sequential frame header: FF C0/C1, length, precision, height, width, components, then
    // three bytes a component with its sampling factors (1..4 across and down) in the second.
    std::minstd_rand random(aSeed);
    for (size_t at = 2; at + 10 <= aSize; ++at)
        if (aData[at] == 0xFF && (aData[at + 1] == 0xC0 || aData[at + 1] == 0xC1)) {
            const size_t components = aData[at + 9];
            for (size_t k = 0; k < components && at + 11 + 3 * k < aSize; ++k)
                if (random() % 2)
                    aData[at + 11 + 3 * k] = static_cast<uint8_t>((random() % 4 + 1) << 4 | (random() % 4 + 1));
            break;
        }
    return aSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers(); // the image limit: both readers keep to it
    const FuzzRows::TOutcome rows = FuzzRows::Read(FuzzRows::TScratchFile(aData, aSize, "jpg").Name());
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
