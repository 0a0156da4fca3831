// The fast PNG reader against libspng's path: whatever bytes the fast reader takes, libspng
// takes too and decodes to the same pixels; whatever it refuses for size, libspng refuses with
// the same words; whatever it declines, it leaves the device where it found it.
#include "Bitmap.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PngCodec.h"
#include "PngFastRead.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

struct TOutcome {
    bool Taken = false;
    std::string Error;
};

TOutcome Run(const std::function<bool(QIODevice&, TBitmap&)>& aRead, QIODevice& aFile, TBitmap& aBmp)
{
    TOutcome outcome;
    try {
        outcome.Taken = aRead(aFile, aBmp);
    } catch (const EInOutError& e) {
        outcome.Error = e.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers(); // the image limit: both readers refuse larger images
    TFuzzFile fastFile(aData, aSize);
    TBitmap fast;
    const TOutcome fastOutcome = Run(PngFastRead::Read, fastFile, fast);
    if (!fastOutcome.Taken && fastOutcome.Error.empty() && (fastFile.pos() != 0 || !fast.IsEmpty()))
        __builtin_trap(); // declined but moved the device or touched the bitmap
    if (!fastOutcome.Taken && fastOutcome.Error.empty())
        return 0;

    TFuzzFile spngFile(aData, aSize);
    TBitmap spng;
    const TOutcome spngOutcome = Run(PngCodec::ReadWithLibspng, spngFile, spng);
    if (!fastOutcome.Error.empty()) {
        if (spngOutcome.Error != fastOutcome.Error)
            __builtin_trap(); // refused for size where libspng would not, or in other words
        return 0;
    }
    if (!spngOutcome.Taken)
        __builtin_trap(); // took a file libspng declines
    if (fast.Width() != spng.Width() || fast.Height() != spng.Height())
        __builtin_trap();
    for (int y = 0; y < fast.Height(); ++y)
        if (std::memcmp(fast.ScanLine(y), spng.ScanLine(y), size_t(fast.Width()) * 4) != 0)
            __builtin_trap();
    return 0;
}
