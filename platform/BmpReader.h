#pragma once
// Reads the plain BMP files that frame series are stored in (uncompressed 24-bit, or
// 32-bit with the basic header) straight into a bitmap's storage: one pass over the
// file and no intermediate image, several times faster than the generic codec.
#include <QString>
#include <cstdint>

class QIODevice;
class TBitmap;

// Empty when a BMP file holds every byte its header asks for, or when the header is one
// this check does not know (the generic codec judges those); otherwise how the file is
// damaged: pixel data cut short, or a pixel offset past the end of the file.
QString BmpDamage(QIODevice& aFile);

// True when the file is a plain BMP and is now in aBitmap as BGRA with opaque alpha,
// exactly as the generic codec would give it. False when the file is anything else
// (or cannot be read completely, or is above the image limit); aBitmap may then have
// been emptied.
bool ReadPlainBmp(const QString& aFileName, TBitmap& aBitmap);
// The same from an open, random-access device, read from its start.
bool ReadPlainBmp(QIODevice& aFile, TBitmap& aBitmap);

// Where a plain BMP file's pixels are and how its rows lie.
struct TPlainBmpHeader {
    uint32_t PixelOffset = 0;
    int32_t Width = 0;
    int32_t Rows = 0;
    bool BottomUp = true;
    int BitsPerPixel = 0;
    int64_t FilePitch = 0;
};

// A plain BMP file held open and read a band of rows at a time: what keeps many frames
// need not copy them into memory of its own, the file's pages serve. Open() takes exactly
// the files ReadPlainBmp reads, and ExpandRows gives the rows ReadPlainBmp would.
class TPlainBmpRows {
public:
    TPlainBmpRows() = default;
    ~TPlainBmpRows();
    TPlainBmpRows(TPlainBmpRows&& aOther) noexcept;
    TPlainBmpRows& operator=(TPlainBmpRows&&) = delete;
    TPlainBmpRows(const TPlainBmpRows&) = delete;

    // False when the file is not a plain BMP holding all its pixel data.
    bool Open(const QString& aFileName);
    int32_t Width() const { return FBmp.Width; }
    int32_t Height() const { return FBmp.Rows; }
    // The file bytes its pixels take.
    int64_t Bytes() const { return FBmp.FilePitch * FBmp.Rows; }
    // A band may start on any row.
    static constexpr int32_t kRowStep = 1;
    // Rows aY0 .. aY1-1 as BGRA into aRows, aPitch bytes apart; false when the file no
    // longer holds them. Safe on several threads at once.
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const;

private:
    int FFile = -1;
    TPlainBmpHeader FBmp;
};
