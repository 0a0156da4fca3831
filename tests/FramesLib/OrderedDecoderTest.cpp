#include "BgsInputs.h"
#include "FramePool.h"
#include "OrderedDecoder.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

TEST(OrderedDecoder, HandsOutInOrderAndHoldsOneFramePerWorker)
{
    for (const int workers : {1, 2, 4}) {
        std::atomic<int> alive{0}, mostAlive{0};
        const int count = 40;
        TOrderedDecoder decoder(count, workers, [&](int aIndex) {
            // Later frames finish first, so finished frames must wait for earlier ones.
            QThread::usleep(static_cast<unsigned long>((aIndex % 5 == 0 ? 3000 : 200)));
            TDecodedFrame frame;
            frame.Bitmap = std::make_unique<TBitmap>(1, 1);
            const int now = ++alive;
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
        TOrderedDecoder decoder(1000, 2, [&](int) {
            ++decoded;
            return TDecodedFrame{};
        });
        decoder.Next();
    }
    EXPECT_LT(decoded.load(), 10);
}

TEST(BgsInputs, NaturalOrder)
{
    QStringList names{"10.png", "2.png", "1.png", "b.png", "A.png", "frame010.png", "frame9.png", "01.png"};
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (QStringList{"01.png", "1.png", "2.png", "10.png", "A.png", "b.png", "frame9.png",
                                  "frame010.png"}));
}
