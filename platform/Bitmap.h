#pragma once
// The platform bitmap: a plain pixel buffer, rows top first, pitch a multiple of 4.
// Storage never moves while the size and format stay, so row addresses taken
// under a mapping stay valid after Unmap.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

using TAlphaColor = uint32_t; // 0xAARRGGBB

enum class TPixelFormat : uint8_t {
    None, RGB, RGBA, BGR, BGRA, RGBA16, BGR_565, BGRA4, BGR4, BGR5_A1, BGR5, BGR10_A2, RGB10_A2,
    L, LA, LA4, L16, A, R16F, RG16F, RGBA16F, R32F, RG32F, RGBA32F
};

enum class TMapAccess : uint8_t { Read, Write, ReadWrite };

struct TBitmapData {
    uint8_t* Data = nullptr; // first row
    int32_t Pitch = 0;       // bytes from one row to the next
    int32_t Width = 0;
    int32_t Height = 0;
    TPixelFormat PixelFormat = TPixelFormat::None;
    TMapAccess Access = TMapAccess::Read;
};

// Bytes one pixel takes in a bitmap's storage (0 for None).
int BitmapStorageBytes(TPixelFormat aFormat);

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat = TPixelFormat::BGRA);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    TBitmap(TBitmap&&) noexcept = default;
    TBitmap& operator=(TBitmap&&) noexcept = default;
    ~TBitmap();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    int32_t Pitch() const { return FPitch; }
    bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }

    // A changed size or format gets fresh storage: zero-filled, 32-bit pixels opaque black.
    void SetSize(int32_t aWidth, int32_t aHeight);
    void SetWidth(int32_t aWidth) { SetSize(aWidth, FHeight); }
    void SetHeight(int32_t aHeight) { SetSize(FWidth, aHeight); }
    void SetPixelFormat(TPixelFormat aFormat);
    // Size and format for a decoder that writes every byte next: storage is not filled.
    void SetSizeForOverwrite(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat);
    // Full copy of size, format and pixels; a null source empties this bitmap.
    void Assign(const TBitmap* aSource);

    bool Map(TMapAccess aAccess, TBitmapData& aData);
    void Unmap(TBitmapData& aData);

    // Direct row access for code that already holds the bitmap (no mapping needed).
    uint8_t* ScanLine(int32_t y) { return FPixels.get() + static_cast<ptrdiff_t>(y) * FPitch; }
    const uint8_t* ScanLine(int32_t y) const { return FPixels.get() + static_cast<ptrdiff_t>(y) * FPitch; }

    // Codecs by extension; failures raise EInOutError with the reason. aQuality (0-100)
    // is for lossy codecs; -1 leaves the codec's default.
    void LoadFromFile(const QString& aFileName);
    void SaveToFile(const QString& aFileName, int aQuality = -1) const;
    // Takes a decoded image as 32-bit BGRA.
    void AssignFromQImage(const QImage& aImage);
    // A QImage over this bitmap's storage, no copy; valid while the bitmap keeps its size.
    QImage AsQImage() const;

    void Clear(TAlphaColor aColor);

private:
    // aFill false: the caller overwrites every byte right away.
    void Reallocate(bool aFill = true);

    struct TFree {
        size_t Offset; // pixels start this far into the allocation (value-initialised: 0)
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], TFree> FPixels;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FPitch = 0;
    TPixelFormat FPixelFormat = TPixelFormat::BGRA;
};
