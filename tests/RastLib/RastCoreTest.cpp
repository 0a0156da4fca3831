/*
 * Tests the row-pointer builders, the raster queries and the bitmap list. Row arrays are built
 * either over raw storage, given a row size, a height and a bottom-up flag, or over a mapped
 * bitmap. A bitmap-based builder maps the bitmap into a TBitmapData, and the test releases that
 * mapping with Unmap before it frees the row array. The queries cover padded row sizes, emptiness,
 * per-format byte counts, the Scan0 description of a mapping, and a 24-to-32-bit colour
 * comparison. TRastBitmapList records keep their own copies of the bitmap and mask they were added
 * with.
 */
#include "RastImageManage.h"
#include "RastManage.h"
#include "RastQuery.h"

#include <gtest/gtest.h>

TEST(Scanlines, BottomUpStorageReversesTheRows)
{
    // 24 bytes hold three rows of 8 bytes at offsets 0, 8 and 16. Bottom-up storage hands them out
    // last row first.
    uint8_t storage[24];
    TPConstBGR32sArray rows;
    RastManager->CreateBGR32Scanlines(storage, 8, 3, true, rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rows[0]), storage + 16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rows[1]), storage + 8);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rows[2]), storage);
}

TEST(Scanlines, ALongerArrayIsReusedWithoutShrinking)
{
    uint8_t old[1], storage[16];
    // All ten entries start at `old`, so any entry the builder rewrites stands out.
    TPConstRGB8sArray rows(10, old);
    RastManager->CreateRGB8Scanlines(storage, 4, 4, false, rows);
    // Only the first four entries (the height) are rewritten: rows[3] = storage + 3 × 4 = 12. The
    // longer array keeps its size of 10.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[3], storage + 12);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(rows[i], old);
    // A height of 0 writes no entry, so rows[0] still holds the value from the previous call.
    RastManager->CreateRGB8Scanlines(storage, 4, 0, false, rows);
    EXPECT_EQ(rows[0], storage); // a height of 0 builds nothing
}

TEST(Scanlines, BitmapBuildersAcceptOnlyTheirFormats)
{
    TBitmap bgra(4, 3);
    TBitmapData data;
    TPConstBGR24sArray rows24(5);
    // The 24-bit builder refuses this 4×3 bitmap, returns false and empties the array, even though
    // it came in with five entries.
    EXPECT_FALSE(RastManager->CreateBGR24Scanlines_TBitmap(&bgra, rows24, data, TMapAccess::Read));
    EXPECT_TRUE(rows24.empty());

    TPConstBGR32sArray rows32;
    // The rows point straight into the bitmap's own scanlines, top-down, so rows32[2] is
    // ScanLine(2).
    ASSERT_TRUE(RastManager->CreateBGR32Scanlines_TBitmap(&bgra, rows32, data, TMapAccess::ReadWrite));
    ASSERT_EQ(rows32.size(), 3u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rows32[2]), bgra.ScanLine(2));
    bgra.Unmap(data);
    RastManager->FreeBGR32Scanlines(rows32);
    EXPECT_TRUE(rows32.empty());

    TBitmap gray(4, 3, TPixelFormat::A);
    TPConstRGB8sArray rows8;
    EXPECT_TRUE(RastManager->CreateRGB8Scanlines_TBitmap(&gray, rows8, data, TMapAccess::Read));
    EXPECT_EQ(rows8.size(), 3u);
    // A null bitmap returns false and clears the three rows left from the previous call.
    EXPECT_FALSE(RastManager->CreateRGB8Scanlines_TBitmap(nullptr, rows8, data, TMapAccess::Read));
    EXPECT_TRUE(rows8.empty());
}

TEST(Scanlines, SingleRowAccessRefusesRowsOutsideTheBitmap)
{
    TBitmap bmp(2, 5, TPixelFormat::BGR);
    uint8_t* row = nullptr;
    EXPECT_TRUE(RastManager->GetOneScanLine_TBitmap(&bmp, 4, row));
    EXPECT_EQ(row, bmp.ScanLine(4));
    // Valid rows run from 0 to Height − 1. Row 5 and row −1 both fail and reset the out pointer to
    // null.
    for (int y : {5, -1}) {
        EXPECT_FALSE(RastManager->GetOneScanLine_TBitmap(&bmp, y, row));
        EXPECT_EQ(row, nullptr);
    }
    TBitmap wide(2, 2, TPixelFormat::RGBA16);
    EXPECT_FALSE(RastManager->GetOneScanLine_TBitmap(&wide, 0, row));

    uint8_t storage[30];
    PConstBGR24s r24 = nullptr;
    // 30 bytes are three rows of 10. Bottom-up row 0 is the last stored row, at offset 20, and row
    // 3 is out of range, so that call returns null.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(RastManager->GetOneScanLine_TBGR24(storage, 10, 3, true, 0, r24)),
              storage + 20);
    EXPECT_EQ(RastManager->GetOneScanLine_TBGR24(storage, 10, 3, false, 3, r24), nullptr);
}

TEST(RastQueryer, RowSizesAndEmptiness)
{
    // Rows are padded to whole 32-bit units: 10 × 24 bits = 30 bytes becomes 32, 10 × 32 bits is
    // exactly 40, and 10 × 8 bits = 10 bytes becomes 12.
    EXPECT_EQ(RastQueryer->BytesPerScanline(10, 24, 32), 32);
    EXPECT_EQ(RastQueryer->BytesPerScanline(10, 32, 32), 40);
    EXPECT_EQ(RastQueryer->BytesPerScanline(10, 8, 32), 12);

    TBitmap none, tall(0, 5);
    EXPECT_TRUE(RastQueryer->IsEmpty(nullptr));
    EXPECT_TRUE(RastQueryer->IsEmpty(&none));
    // Zero width with height 5 is not counted as empty, yet GetTBitmapScan0Data still refuses it.
    EXPECT_FALSE(RastQueryer->IsEmpty(&tall));
    uint8_t* scan0;
    int32_t rowBytes, bits;
    bool upWard;
    TBitmapData data;
    EXPECT_FALSE(RastManager->GetTBitmapScan0Data(&tall, scan0, rowBytes, bits, upWard, data, TMapAccess::Read));

    struct {
        TPixelFormat format;
        int bytes;
    } sizes[] = {{TPixelFormat::None, 0}, {TPixelFormat::A, 1},     {TPixelFormat::LA, 2},
                 {TPixelFormat::BGR, 3},  {TPixelFormat::RGBA, 4},  {TPixelFormat::L, 8},
                 {TPixelFormat::RGBA32F, 16}};
    for (const auto& s : sizes)
        EXPECT_EQ(RastQueryer->GetPixelFormatBytes(s.format), s.bytes);

    // The three fields are matched to the low three bytes, first field lowest, and the top byte is
    // ignored. The reversed byte order does not match.
    EXPECT_TRUE(RastQueryer->IsEqual_TBGR24_32(TBGR24{1, 2, 3}, 0x7F030201));
    EXPECT_FALSE(RastQueryer->IsEqual_TBGR24_32(TBGR24{1, 2, 3}, 0x00010203));
}

TEST(RastQueryer, Scan0ParamDescribesTheMapping)
{
    TBitmap bmp(10, 2, TPixelFormat::BGR);
    TScan0Param p;
    ASSERT_TRUE(RastManager->GetTBitmapScan0Param(&bmp, p));
    EXPECT_EQ(p.spBmp, &bmp);
    EXPECT_EQ(p.spScan0, bmp.ScanLine(0));
    // 10 BGR pixels take 30 bytes, padded to 32. Top-down storage reports spDIBUpWard as 0.
    EXPECT_EQ(p.spRowBytes, 32);
    EXPECT_EQ(p.spBitsPerPixel, 24);
    EXPECT_EQ(p.spBytesPerPixel, 3);
    EXPECT_EQ(p.spDIBUpWard, 0);
    // The mapping made by GetTBitmapScan0Param lives in spBitData and must be released by the
    // caller.
    bmp.Unmap(p.spBitData);
}

TEST(RastBitmapList, AddCopiesDeleteAndClear)
{
    TRastBitmapList list;
    // A null bitmap adds no record.
    RastImageManager->Add_TRastBitmap(&list, nullptr, nullptr, "x");
    EXPECT_TRUE(RastImageManager->IsEmpty_TRastBitmapList(&list));

    TBitmap bmp(2, 2);
    RastImageManager->Add_TRastBitmap(&list, &bmp, nullptr, "first");
    bmp.ScanLine(0)[0] = 77; // the record keeps its own copy
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->rbName, "first");
    EXPECT_EQ(list[0]->rbBitmap->ScanLine(0)[0], 0);
    // A record added without a mask gets these defaults: alpha 255, this transparent colour, an
    // identity scale and an empty mask.
    EXPECT_EQ(list[0]->rbAlphaValue, 255);
    EXPECT_EQ(list[0]->rbTransparentColor, 0x007D007Du);
    EXPECT_EQ(list[0]->rbTransform.ImgScaleX, 1.0f);
    EXPECT_TRUE(list[0]->rbMask->IsEmpty());

    RastImageManager->Add_TRastBitmap(&list, &bmp, &bmp, "second");
    // With two records, the indexes −1 and 2 are out of range and are ignored.
    RastImageManager->Del_TRastbitmap(&list, -1);
    RastImageManager->Del_TRastbitmap(&list, 2);
    EXPECT_EQ(list.size(), 2u);
    RastImageManager->Del_TRastbitmap(&list, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->rbName, "second");
    // The mask passed in is copied too and keeps its width of 2.
    EXPECT_EQ(list[0]->rbMask->Width(), 2);
    RastImageManager->Clear_TRastBitmapList(&list);
    EXPECT_TRUE(RastImageManager->IsEmpty_TRastBitmapList(&list));
    // A null list counts as empty.
    EXPECT_TRUE(RastImageManager->IsEmpty_TRastBitmapList(nullptr));
}
