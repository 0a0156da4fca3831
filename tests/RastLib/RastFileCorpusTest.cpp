// Replays the fuzzing corpus (tests/data/fuzz) through the decoders with the fuzzers'
// size limit: every file must decode, be refused with an empty bitmap, or (RLE text)
// raise a conversion error.
#include "RastRLE.h"

#include "Exceptions.h"
#include "ImageLimits.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// 2^16 = 65,536 pixels, the cap used while replaying. TRestore sets it back to 0 on exit.
constexpr int64_t kCorpusMaxPixels = int64_t(1) << 16;

using TDecode = std::function<bool(QIODevice&, TBitmap&, bool aIn8Bit)>;

int Replay(const QString& aFolder, const TDecode& aDecode, bool aMayRaise)
{
    const QDir dir(TestDataDir() + "/fuzz/" + aFolder);
    int files = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        ++files;
        // Each file is decoded twice, once to 32-bit rows and once to 8-bit rows. It is reopened
        // for each pass because decoding reads the device through.
        for (const bool in8Bit : {false, true}) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // The bitmap starts at 3×3 so that a refusal which empties it can be seen.
            TBitmap bmp(3, 3);
            try {
                const bool ok = aDecode(file, bmp, in8Bit);
                if (ok && aMayRaise) {
                    EXPECT_FALSE(bmp.IsEmpty()) << qPrintable(name); // RLE success: an image
                }
                if (!ok && !aMayRaise) {
                    EXPECT_TRUE(bmp.IsEmpty()) << qPrintable(name); // run streams: refusal empties
                }
            } catch (const EConvertError&) {
                // A run-stream decoder that throws reaches this catch with aMayRaise false, which
                // fails the test.
                EXPECT_TRUE(aMayRaise) << qPrintable(name);
            }
        }
    }
    return files;
}

TDecode RunStream(const RastRLE::TRunStreamLayout& aLayout)
{
    return [aLayout](QIODevice& f, TBitmap& bmp, bool in8Bit) {
        // The whole device size is passed as the length to read.
        return RastRLE::ReadRunStream(f, f.size(), aLayout, bmp, in8Bit, {});
    };
}

} // namespace

TEST(RastFileCorpus, EveryFileIsHandled)
{
    ImageLimits::SetMaxPixels(kCorpusMaxPixels);
    struct TRestore {
        // Restores the limit even when a decoder throws something other than EConvertError.
        ~TRestore() { ImageLimits::SetMaxPixels(0); }
    } restore;
    const TDecode rle = [](QIODevice& f, TBitmap& bmp, bool in8Bit) {
        return RastRLE::ReadRleText(f, f.size(), bmp, in8Bit, {});
    };
    // Requiring more than 0 files proves that each corpus folder was found and is not empty.
    EXPECT_GT(Replay("rle", rle, true), 0);
    EXPECT_GT(Replay("rlex", RunStream(RastRLE::kRlexLayout), false), 0);
    EXPECT_GT(Replay("mvi", RunStream(RastRLE::kMviLayout), false), 0);
}
