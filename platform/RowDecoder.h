#pragma once
// An image file decoded a band of rows at a time, from its first row down, holding only
// what its decoder needs: how many frames can be built from without keeping them decoded.
#include <QString>
#include <cstdint>
#include <memory>

class TRowDecoder {
public:
    virtual ~TRowDecoder() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Memory the decoder holds.
    virtual int64_t Bytes() const = 0;
    // Rows aY0 .. aY1-1 as BGRA into aRows, aPitch bytes apart, exactly as the whole-file
    // reader gives them; aY0 is the row after the last given (0 at first). False when the
    // file cannot give them (damage the opening checks did not see, any decoder warning):
    // the whole-file reader must then judge the file.
    virtual bool ReadRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) = 0;
    // Starts over at the first row; false when the file cannot be opened again.
    virtual bool Restart() = 0;
};

namespace RowDecoders {

// A TDecoder over aFile when its Open() takes the file; null otherwise.
template <typename TDecoder>
std::unique_ptr<TRowDecoder> OpenedOrNull(const QString& aFile)
{
    auto decoder = std::make_unique<TDecoder>(aFile);
    if (!decoder->Open())
        return nullptr;
    return decoder;
}

// A decoder for aFile when its reader by rows takes it (by its name's extension, then its
// content: PNG 8-bit RGB or RGBA that the fast reader takes, every chunk checked; sequential
// JPEG that TurboJPEG takes, ending with its end marker); null when the file must be read whole.
// Holds one file open.
std::unique_ptr<TRowDecoder> Open(const QString& aFile);

// Whether aFile's reader by rows is about as fast as its whole-file reader: JPEG's is (the
// same decoder); PNG's inflates with zlib, where the whole-file reader has libdeflate, and
// takes about 1.3 times as long.
bool AsFastAsWhole(const QString& aFile);

} // namespace RowDecoders
