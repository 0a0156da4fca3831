// The RLE text reader: any bytes either decode, answer false, or raise the conversion
// error of a malformed number; nothing else may happen.
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "RastRLE.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers();
    TFuzzFile file(aData, aSize);
    TBitmap bmp;
    try {
        if (RastRLE::ReadRleText(file, file.size(), bmp, false, {}) && bmp.IsEmpty())
            __builtin_trap(); // success means an image
    } catch (const EConvertError&) {
    }
    return 0;
}
