// The RLEX and MVI readers (one run-stream decoder, two header layouts): any bytes
// decode or answer false with an empty bitmap.
#include "FuzzSupport.h"
#include "RastRLE.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers();
    TFuzzFile file(aData, aSize);
    TBitmap bmp;
    const bool ok = RastRLE::ReadRunStream(file, file.size(), RastRLE::FUZZ_LAYOUT, bmp, false, {});
    if (!ok && !bmp.IsEmpty())
        __builtin_trap(); // a refusal leaves nothing behind
    return 0;
}
