#pragma once
// What the video tests share: a scratch folder, whole-video reads and frame comparisons.
#include "Bitmap.h"
#include "TestSupport.h"
#include "VaxoWebUtils/QtTestPrint.h"
#include "VideoReader.h"
#include "VideoTestEncoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

inline bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 4) != 0)
            return false;
    return true;
}

// Mean absolute difference per channel value (lossy codecs).
inline double MeanDifference(const TBitmap& a, const TBitmap& b)
{
    int64_t sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 4; ++x)
            sum += std::abs(int(a.ScanLine(y)[x]) - int(b.ScanLine(y)[x]));
    return double(sum) / (double(a.Width()) * a.Height() * 4);
}

// Every frame a reader yields, copied.
inline std::vector<TBitmap> ReadAll(TVideoReader& aReader)
{
    std::vector<TBitmap> frames;
    TBitmap frame;
    while (aReader.Read(frame))
        frames.emplace_back().Assign(&frame);
    return frames;
}

inline std::vector<TBitmap> ReadFile(const QString& aFile, const TVideoOptions& aOptions = {})
{
    TVideoReader reader;
    EXPECT_TRUE(reader.Open(aFile, aOptions)) << reader.ErrorText().toStdString();
    return ReadAll(reader);
}

// Which of aAll each of aSome is (exact bytes), -1 for none.
inline std::vector<int> IndexesIn(const std::vector<TBitmap>& aSome, const std::vector<TBitmap>& aAll)
{
    std::vector<int> indexes;
    for (const TBitmap& frame : aSome) {
        int found = -1;
        for (size_t i = 0; i < aAll.size() && found < 0; ++i)
            if (SameBytes(frame, aAll[i]))
                found = int(i);
        indexes.push_back(found);
    }
    return indexes;
}

inline std::string Joined(const QStringList& aTexts) { return aTexts.join(QStringLiteral(" | ")).toStdString(); }

// aCount frames: the highway frames when the shared data is there (320 x 240, at most 51),
// moving synthetic frames of 96 x 64 otherwise.
inline std::vector<TBitmap> TestFrames(int aCount)
{
    const QString highway = SharedDataDir() + QStringLiteral("/highway");
    if (SharedDataDir().isEmpty() || !QDir(highway).exists())
        return SyntheticFrames(aCount, 96, 64);
    std::vector<TBitmap> frames;
    for (int i = 1; i <= std::min(aCount, 51); ++i)
        frames.emplace_back().LoadFromFile(highway + QStringLiteral("/%1.png").arg(i));
    return frames;
}
