#pragma once
// What the targets of the readers by rows share: the fuzzer's bytes as a file of this process's
// own, and every row read in bands of a few rows, again after a restart midway and at the end.
#include "Bitmap.h"
#include "RowDecoder.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzRows {

// The bytes as a file named after this process (the readers by rows open files by name and
// choose by the extension aSuffix), removed again after the run: libFuzzer's own exits skip
// static destructors.
class TScratchFile {
public:
    TScratchFile(const uint8_t* aData, size_t aSize, const char* aSuffix)
        : FName(QDir::tempPath() + QStringLiteral("/pelundo-fuzz-%1.%2").arg(::getpid()).arg(QLatin1String(aSuffix)))
    {
        QFile file(FName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(aData), static_cast<qint64>(aSize)) != static_cast<qint64>(aSize))
            __builtin_trap(); // the check would be meaningless
    }
    ~TScratchFile() { QFile::remove(FName); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    const QString& Name() const { return FName; }

private:
    QString FName;
};

// What a reader by rows made of a file: declined at opening, failed a band, or gave every row.
struct TOutcome {
    bool Opened = false;
    bool Read = false;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels; // BGRA, Width * 4 bytes a row
};

constexpr int32_t kMostBandRows = 19;
constexpr int32_t kGuardBytes = 12;
constexpr uint8_t kGuard = 0xA5;

// Rows 0 .. aEnd-1 in bands whose heights follow aStep (1 .. kMostBandRows, so that bands cross
// the readers' own groups of rows), into rows wider than the pixels whose spare bytes must stay
// untouched; each band ends right after its last pixel, so the sanitizer sees any access past
// it. False when a band fails.
inline bool ReadBands(TRowDecoder& aRows, int32_t aEnd, int aStep, std::vector<uint8_t>& aPixels)
{
    const size_t rowBytes = size_t(aRows.Width()) * 4;
    const int32_t pitch = static_cast<int32_t>(rowBytes) + kGuardBytes;
    aPixels.clear();
    for (int32_t y = 0, k = 0; y < aEnd; ++k) {
        const int32_t count = std::min(aEnd - y, (k * aStep) % kMostBandRows + 1);
        std::vector<uint8_t> band(size_t(pitch) * (count - 1) + rowBytes, kGuard);
        if (!aRows.ReadRows(y, y + count, band.data(), pitch))
            return false;
        for (int32_t r = 0; r < count; ++r) {
            const uint8_t* row = band.data() + size_t(r) * pitch;
            aPixels.insert(aPixels.end(), row, row + rowBytes);
            if (r + 1 < count && std::any_of(row + rowBytes, row + pitch, [](uint8_t b) { return b != kGuard; }))
                __builtin_trap(); // wrote past the row
        }
        y += count;
    }
    return true;
}

// Whether the rows read are aBitmap's, size and pixels.
inline bool SamePixels(const TOutcome& aRows, const TBitmap& aBitmap)
{
    if (aRows.Width != aBitmap.Width() || aRows.Height != aBitmap.Height())
        return false;
    const size_t rowBytes = size_t(aRows.Width) * 4;
    for (int32_t y = 0; y < aRows.Height; ++y)
        if (std::memcmp(aRows.Pixels.data() + y * rowBytes, aBitmap.ScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// The file through RowDecoders::Open. Every row is read, then half of them, and after a restart
// every row again: a reader that gives its rows once must give the same rows after a restart.
// A reader that failed a band must not give every row after a restart either.
inline TOutcome Read(const QString& aFile)
{
    TOutcome outcome;
    const std::unique_ptr<TRowDecoder> rows = RowDecoders::Open(aFile);
    if (!rows)
        return outcome;
    outcome.Opened = true;
    outcome.Width = rows->Width();
    outcome.Height = rows->Height();
    if (outcome.Width <= 0 || outcome.Height <= 0)
        __builtin_trap();
    std::vector<uint8_t> again;
    if (!ReadBands(*rows, outcome.Height, 7, outcome.Pixels)) {
        if (rows->Restart() && ReadBands(*rows, outcome.Height, 3, again))
            __builtin_trap(); // gave its rows only the second time
        outcome.Pixels.clear();
        return outcome;
    }
    if (!rows->Restart() || (outcome.Height > 1 && !ReadBands(*rows, outcome.Height / 2, 5, again))
        || !rows->Restart() || !ReadBands(*rows, outcome.Height, 3, again) || again != outcome.Pixels)
        __builtin_trap(); // the same file read differently the second time
    outcome.Read = true;
    return outcome;
}

} // namespace FuzzRows
