// The fast PNG reader against libspng's path: whatever bytes the fast reader takes, libspng
// takes too and decodes to the same pixels; whatever it refuses for size, libspng refuses with
// the same words; whatever it declines, it leaves the device where it found it. The reader by
// rows gives the same pixels, band by band and after restarts, wherever the fast reader takes
// the file, and never gives every row where it declines or refuses it. Most mutations
// get their checksums repaired (chunk CRCs, the zlib stream's Adler-32), so that the fuzzer
// reaches the inflater, the chunk rules and the unfilter kernels rather than stopping at a CRC.
#include "Bitmap.h"
#include "Exceptions.h"
#include "FuzzRows.h"
#include "FuzzSupport.h"
#include "PngCodec.h"
#include "PngFastRead.h"

#include <cstring>
#include <functional>
#include <libdeflate.h>
#include <string>
#include <vector>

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

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBig32(uint8_t* p, uint32_t aValue)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(aValue >> (24 - 8 * i));
}

struct TSpan {
    size_t At;
    size_t Length;
};

// Every whole chunk after the signature, as (offset of its length field, data length).
std::vector<TSpan> Chunks(const uint8_t* aData, size_t aSize)
{
    std::vector<TSpan> chunks;
    for (size_t at = 8; at + 12 <= aSize;) {
        const size_t length = Big32(aData + at);
        if (length > aSize - at - 12)
            break;
        chunks.push_back({at, length});
        at += length + 12;
    }
    return chunks;
}

// Writes the Adler-32 the joined IDAT data's deflate stream should end with, where it fits.
void RepairAdler(uint8_t* aData, const std::vector<TSpan>& aChunks)
{
    std::vector<uint8_t> joined;
    std::vector<size_t> where; // file offset of every joined byte
    for (const TSpan& c : aChunks)
        if (std::memcmp(aData + c.At + 4, "IDAT", 4) == 0)
            for (size_t i = 0; i < c.Length; ++i) {
                joined.push_back(aData[c.At + 8 + i]);
                where.push_back(c.At + 8 + i);
            }
    if (joined.size() < 6)
        return;
    static std::vector<uint8_t> out(size_t(1) << 20);
    static libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t usedIn = 0, madeOut = 0;
    if (libdeflate_deflate_decompress_ex(inflater, joined.data() + 2, joined.size() - 2, out.data(), out.size(), &usedIn,
                                         &madeOut)
        != LIBDEFLATE_SUCCESS)
        return;
    const size_t adlerAt = 2 + usedIn;
    if (adlerAt + 4 > joined.size())
        return;
    uint8_t adler[4];
    PutBig32(adler, libdeflate_adler32(1, out.data(), madeOut));
    for (int k = 0; k < 4; ++k)
        aData[where[adlerAt + k]] = adler[k];
}

void RepairChecksums(uint8_t* aData, size_t aSize)
{
    const std::vector<TSpan> chunks = Chunks(aData, aSize);
    RepairAdler(aData, chunks);
    for (const TSpan& c : chunks)
        PutBig32(aData + c.At + 8 + c.Length, static_cast<uint32_t>(libdeflate_crc32(0, aData + c.At + 4, c.Length + 4)));
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* aData, size_t aSize, size_t aMaxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* aData, size_t aSize, size_t aMaxSize, unsigned int aSeed)
{
    aSize = LLVMFuzzerMutate(aData, aSize, aMaxSize);
    if (aSeed % 4 != 0) // the rest keep their damage, for the checks that refuse it
        RepairChecksums(aData, aSize);
    return aSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers(); // the image limit: both readers refuse larger images
    TFuzzFile fastFile(aData, aSize);
    TBitmap fast;
    const TOutcome fastOutcome = Run(PngFastRead::Read, fastFile, fast);
    if (!fastOutcome.Taken && fastOutcome.Error.empty() && (fastFile.pos() != 0 || !fast.IsEmpty()))
        __builtin_trap(); // declined but moved the device or touched the bitmap
    const FuzzRows::TOutcome rows = FuzzRows::Read(FuzzRows::TScratchFile(aData, aSize, "png").Name());
    if (rows.Read != fastOutcome.Taken || (rows.Read && !FuzzRows::SamePixels(rows, fast)))
        __builtin_trap();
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
