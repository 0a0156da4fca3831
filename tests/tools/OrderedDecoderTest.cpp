/*
 * Checks parts of the background tool without running it. TOrderedDecoder must hand frames out
 * strictly by index though its callbacks finish out of order, keep no more decoded frames alive
 * than it has workers, and stop early when destroyed. TFramePool must reuse kept bitmap storage,
 * NaturalLess must order names with digit runs read as numbers, and ParseBgsOptions must accept or
 * refuse argument lists and fill TBgsOptions.
 */
#include "BgsInputs.h"
#include "BgsOptions.h"
#include "FramePool.h"
#include "OrderedDecoder.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

TEST(OrderedDecoder, HandsOutInOrderAndHoldsOneFramePerWorker)
{
    for (const int workers : {1, 2, 4}) {
        // alive goes up when the callback makes a bitmap and down after the consumer drops it, so
        // mostAlive records the largest number of bitmaps that existed at once.
        std::atomic<int> alive{0}, mostAlive{0};
        const int count = 40;
        TOrderedDecoder decoder(count, workers, [&](int aIndex) {
            // Later frames finish first, so finished frames must wait for earlier ones.
            QThread::usleep(static_cast<unsigned long>((aIndex % 5 == 0 ? 3000 : 200)));
            TDecodedFrame frame;
            frame.Bitmap = std::make_unique<TBitmap>(1, 1);
            const int now = ++alive;
            // A failed compare_exchange_weak reloads seen; the loop ends when now is not above
            // seen or the swap works, so with seen 2 and now 3 the value 3 is stored.
            for (int seen = mostAlive; now > seen && !mostAlive.compare_exchange_weak(seen, now);)
                ;
            if (aIndex == 7)
                frame.Error = "broken";
            return frame;
        });
        for (int i = 0; i < count; ++i) {
            TDecodedFrame frame = decoder.Next();
            ASSERT_EQ(frame.Index, i);
            EXPECT_EQ(frame.Error.isEmpty(), i != 7);
            frame.Bitmap.reset();
            --alive; // dropped before asking for the next one
        }
        EXPECT_EQ(decoder.Next().Index, -1);
        EXPECT_LE(decoder.MostHeld(), workers);
        EXPECT_LE(mostAlive.load(), workers) << workers;
    }
}

TEST(FramePool, HandsBackKeptStorageUpToItsSize)
{
    TFramePool pool(1);
    auto first = std::make_unique<TBitmap>(8, 4);
    const uint8_t* storage = first->ScanLine(0);
    pool.Give(std::move(first));
    pool.Give(std::make_unique<TBitmap>(8, 4)); // beyond the pool's size: dropped
    std::unique_ptr<TBitmap> again = pool.Take();
    // Row 0's address, taken before the Give, identifies the storage; a resize to the same 8 x 4
    // is expected to keep it, so the address stays the same.
    again->SetSizeForOverwrite(8, 4, TPixelFormat::BGRA);
    EXPECT_EQ(again->ScanLine(0), storage);
    EXPECT_TRUE(pool.Take()->IsEmpty());
    pool.Give(std::make_unique<TBitmap>()); // no storage to reuse: not kept
    EXPECT_TRUE(pool.Take()->IsEmpty());
}

TEST(OrderedDecoder, StopsEarlyWithoutWaitingForEveryFrame)
{
    std::atomic<int> decoded{0};
    {
        // The decoder lives only in this block; its destruction after one Next() must stop the
        // workers instead of letting them decode all 1000 frames.
        TOrderedDecoder decoder(1000, 2, [&](int) {
            ++decoded;
            return TDecodedFrame{};
        });
        decoder.Next();
    }
    // A bound of 10 leaves room for the frames the two workers had already started.
    EXPECT_LT(decoded.load(), 10);
}

TEST(BgsInputs, NaturalOrder)
{
    QStringList names{"10.png", "2.png", "1.png", "b.png", "A.png", "frame010.png", "frame9.png", "01.png"};
    std::sort(names.begin(), names.end(), NaturalLess);
    // Digit runs compare by value (2 before 10, frame9 before frame010), letters ignore case (A
    // before b), digits come before letters, and 01 precedes 1 when the values tie.
    EXPECT_EQ(names, (QStringList{"01.png", "1.png", "2.png", "10.png", "A.png", "b.png", "frame9.png",
                                  "frame010.png"}));
}

TEST(BgsOptions, UsageErrorsAndValues)
{
    struct Case {
        QStringList args;
        bool ok;
    };
    // Refused: no input, an unknown method, --every of 1 or of a non-number, an unknown option,
    // and -o with no value; --help and --version need no inputs, and "--" ends the options.
    const Case cases[] = {
        {{}, false},
        {{"--method", "mean", "a"}, false},
        {{"--every", "1", "a"}, false},
        {{"--every=x", "a"}, false},
        {{"--bogus", "a"}, false},
        {{"a", "-o"}, false},
        {{"--help"}, true},
        {{"--version"}, true},
        {{"-o", "x.png", "--method=average", "--every", "3", "-q", "-k", "--", "-odd-name"}, true},
    };
    for (const Case& c : cases) {
        TBgsOptions options;
        QString error;
        EXPECT_EQ(ParseBgsOptions(c.args, options, error), c.ok) << qPrintable(c.args.join(' '));
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    TBgsOptions options;
    QString error;
    ASSERT_TRUE(ParseBgsOptions(cases[8].args, options, error));
    EXPECT_EQ(options.Output, "x.png");
    EXPECT_EQ(options.Method, TBGSMethod::bmAverage);
    EXPECT_EQ(options.Every, 3);
    EXPECT_TRUE(options.Quiet && options.KeepGoing);
    EXPECT_EQ(options.Inputs, QStringList{"-odd-name"});
    EXPECT_FALSE(options.Align);

    // --align takes a model only when the next argument names one; otherwise it is an input.
    struct AlignCase {
        QStringList args;
        std::optional<TAlignModel> model;
        QStringList inputs;
    };
    // Model names ignore case, a bare --align defaults to Homography, --align may follow the
    // inputs, and affine is refused, which nullopt marks.
    const AlignCase aligns[] = {
        {{"--align", "a"}, TAlignModel::Homography, {"a"}},
        {{"--align", "Translation", "a"}, TAlignModel::Translation, {"a"}},
        {{"--align=euclidean", "a"}, TAlignModel::Euclidean, {"a"}},
        {{"a", "--align", "similarity"}, TAlignModel::Similarity, {"a"}},
        {{"--align=affine", "a"}, std::nullopt, {}},
    };
    for (const AlignCase& c : aligns) {
        TBgsOptions o;
        EXPECT_EQ(ParseBgsOptions(c.args, o, error), c.model.has_value()) << qPrintable(c.args.join(' '));
        if (c.model) {
            EXPECT_EQ(o.Align, c.model) << qPrintable(c.args.join(' '));
            EXPECT_EQ(o.Inputs, c.inputs);
        }
    }
}
