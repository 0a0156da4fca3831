/*
 * Checks the opaque painter: fills of whole bitmaps, rectangles and one-bit canvases, then
 * PaintTBitmap, PaintScan0 and PaintScan0_1Bit under initial, fitted, moved, turned and mirrored
 * views and image transforms. Images come from FillWithIndices, so each painted pixel names the
 * image pixel it came from and IndexAt turns it back into that index, or -1 where kGround
 * survives. The merge switch lives on the global RastPainter, so every test that turns it off sets
 * it back to true before its next paint or assertion. Random tests compare merged with unmerged
 * paints and guard raw storage against stray writes.
 */
#include "PaintSupport.h"
#include "RastPaint.h"
#include "RastViewControl.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace PaintSupport;

namespace {

// The four bytes of kGround differ from one another, and its fourth byte is not the 0xA5 of
// FillWithIndices, so an unpainted pixel cannot pass for an image pixel.
constexpr uint32_t kGround = 0x12345678;

// Hands the real extent up to (vMaxX, vMaxY) and the canvas bounds to RefreshView1; for example
// (1, 1, 0, 0, 8, 8) gives ScaleCanvasDivReal 4.5, as the magnification test asserts.
TRastView FittedView(int vMaxX, int vMaxY, int cMinX, int cMinY, int cMaxX, int cMaxY)
{
    TRastView v;
    RastViewControler->InitialView(v);
    RastViewControler->RefreshView1(v, 0, 0, vMaxX, vMaxY, cMinX, cMinY, cMaxX, cMaxY);
    return v;
}

} // namespace

TEST(PainterFill, WholeBitmapTakesTheColourBytesInMemoryOrder)
{
    TBitmap bmp(5, 3);
    // FillTBitmap writes the colour's bytes in memory order, little-endian, so 0x80112233 lands as
    // 0x33, 0x22, 0x11, 0x80.
    RastPainter->FillTBitmap(&bmp, 0xff000000, nullptr);
    EXPECT_EQ(PixelAt(bmp, 4, 2), 0xff000000u);
    RastPainter->FillTBitmap(&bmp, 0x80112233, nullptr);
    const uint8_t* p = bmp.ScanLine(1) + 2 * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x33, 0x22, 0x11, 0x80}));

    TBitmap bgr(5, 3, TPixelFormat::BGR);
    // A BGR bitmap keeps the low three bytes and an A bitmap only the lowest one.
    RastPainter->FillTBitmap(&bgr, 0x80112233, nullptr);
    EXPECT_EQ(PixelAt(bgr, 4, 2), 0x112233u);
    TBitmap grey(5, 3, TPixelFormat::A);
    RastPainter->FillTBitmap(&grey, 0x80112233, nullptr);
    EXPECT_EQ(PixelAt(grey, 4, 2), 0x33u);
}

TEST(PainterFill, RectangleIsOrderedClampedAndInclusive)
{
    // Swapped corners must fill the same cells; Left -5 clamps to 0 and both ends are inclusive,
    // so columns 0 to 3 of rows 2 to 4 take 0xAB.
    for (const TRect rect : {TRect{-5, 2, 3, 4}, TRect{3, 4, -5, 2}}) {
        uint8_t canvas[10 * 10];
        std::memset(canvas, 0, sizeof canvas);
        RastPainter->FillScan0(canvas, 10, 10, 10, 0xFF0000AB, 1, &rect);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(canvas[y * 10 + x], (x <= 3 && y >= 2 && y <= 4) ? 0xAB : 0) << x << "," << y;
    }
    uint8_t untouched[4] = {1, 2, 3, 4};
    const TRect outside{20, 20, 30, 30};
    // A rectangle wholly off the canvas, a null canvas, and 2-byte rows too short for one 4-byte
    // pixel must each leave the bytes as they were.
    RastPainter->FillScan0(untouched, 4, 1, 1, 0, 4, &outside);
    RastPainter->FillScan0(nullptr, 4, 1, 1, 0, 4, nullptr);
    RastPainter->FillScan0(untouched, 2, 1, 1, 0, 4, nullptr); // rows too short for the pixels
    EXPECT_EQ(untouched[0], 1);
}

TEST(PainterFill, OneBitCanvasSetsExactlyTheRectangleBits)
{
    uint8_t canvas[3 * 4];
    std::memset(canvas, 0xFF, sizeof canvas);
    const TRect rect{3, 1, 12, 2};
    // Rows of 4 bytes hold 32 bits for 20 pixels; the loop below checks all 32 so that the padding
    // bits past x = 19 are seen to stay set.
    RastPainter->FillScan0_1Bit(canvas, 4, 20, 3, 0xff000000, &rect); // opaque black clears
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 32; ++x) {
            // Bit x of a row sits in byte x / 8, most significant bit first.
            const bool set = canvas[y * 4 + x / 8] & (0x80 >> (x % 8));
            EXPECT_EQ(set, !(y >= 1 && y <= 2 && x >= 3 && x <= 12)) << x << "," << y;
        }
    RastPainter->FillScan0_1Bit(canvas, 4, 20, 3, 0xff000001, nullptr); // any other colour sets, padding too
    for (uint8_t b : canvas)
        EXPECT_EQ(b, 0xFF);

    TBitmap l(9, 2, TPixelFormat::L);
    RastPainter->FillTBitmap(&l, 0xff000000, nullptr);
    EXPECT_EQ(l.ScanLine(1)[0], 0x00);
}

TEST(PainterPaint, InitialViewCopiesPixelForPixel)
{
    TBitmap img(640, 480);
    FillWithIndices(img);
    TBitmap cnv(700, 400);
    cnv.Clear(kGround);
    TRastView v;
    RastViewControler->InitialView(v);
    RastPainter->PaintTBitmap(nullptr, v, &cnv, &img);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 700; ++x)
            ASSERT_EQ(PixelAt(cnv, x, y), x < 640 ? PixelAt(img, x, y) : kGround) << x << "," << y;
}

TEST(PainterPaint, MagnifiedTwoByTwoImageRepeatsNearestPixels)
{
    TBitmap img(2, 2);
    FillWithIndices(img);
    TBitmap cnv(9, 9);
    cnv.Clear(kGround);
    const TRastView v = FittedView(1, 1, 0, 0, 8, 8);
    ASSERT_EQ(v.ScaleCanvasDivReal, 4.5f);
    RastPainter->PaintTBitmap(nullptr, v, &cnv, &img);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The nine columns split into four untouched (0 to 3), three showing image column 0 (4
            // to 6) and two showing column 1 (7, 8); rows split alike and the index is row * 2 +
            // column.
            const int64_t expected = (x < 4 || y < 4) ? -1 : (y >= 7) * 2 + (x >= 7);
            EXPECT_EQ(IndexAt(cnv, x, y, kGround), expected) << x << "," << y;
        }
}

TEST(PainterPaint, NothingIsPaintedWithoutTwoColumnsAndTwoRows)
{
    TRastView v;
    RastViewControler->InitialView(v);
    TBitmap cnv(20, 20);
    cnv.Clear(kGround);
    TBitmap narrow(1, 10); // clip rectangle one column wide
    FillWithIndices(narrow);
    // A one-column image cannot give two columns, so this paint must write nothing.
    RastPainter->PaintTBitmap(nullptr, v, &cnv, &narrow);
    TBitmap img(10, 10);
    FillWithIndices(img);
    TRastView left = v;
    RastViewControler->ViewAt(left, {500, 300}); // image far left of the canvas
    RastPainter->PaintTBitmap(nullptr, left, &cnv, &img);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(PixelAt(cnv, x, y), kGround);
}

TEST(PainterPaint, PixelFormatPairs)
{
    TRastView v;
    RastViewControler->InitialView(v);
    TBitmap bgra(4, 4);
    FillWithIndices(bgra);
    TBitmap bgrCanvas(4, 4, TPixelFormat::BGR);
    RastPainter->PaintTBitmap(nullptr, v, &bgrCanvas, &bgra);
    // A BGRA image on a BGR canvas drops its fourth byte.
    EXPECT_EQ(PixelAt(bgrCanvas, 3, 2), PixelAt(bgra, 3, 2) & 0xFFFFFF);

    TBitmap rgb(4, 4, TPixelFormat::RGB);
    FillWithIndices(rgb);
    TBitmap bgraCanvas(4, 4);
    bgraCanvas.Clear(kGround);
    RastPainter->PaintTBitmap(nullptr, v, &bgraCanvas, &rgb);
    EXPECT_EQ(PixelAt(bgraCanvas, 3, 2), kGround); // RGB onto BGRA paints nothing

    TBitmap grey(4, 4, TPixelFormat::A);
    grey.ScanLine(1)[2] = 77;
    TBitmap greyCanvas(4, 4, TPixelFormat::A);
    RastPainter->PaintTBitmap(nullptr, v, &greyCanvas, &grey);
    EXPECT_EQ(greyCanvas.ScanLine(1)[2], 77);
    RastPainter->PaintTBitmap(nullptr, v, &bgrCanvas, &grey); // palette onto BGR
    // Grey 77 is 0x4D, repeated in blue, green and red.
    EXPECT_EQ(PixelAt(bgrCanvas, 2, 1), 0x4D4D4Du);
}

TEST(PainterPaint, ShiftMergedIntoTheViewEqualsAMovedView)
{
    TBitmap img(64, 48);
    FillWithIndices(img);
    TRastView v;
    RastViewControler->InitialView(v);
    TImageTransform shift;
    shift.ImgShiftX = 10;
    TBitmap withTransform(100, 60), moved(100, 60), unmerged(100, 60);
    for (TBitmap* b : {&withTransform, &moved, &unmerged})
        b->Clear(kGround);
    RastPainter->PaintTBitmap(&shift, v, &withTransform, &img);
    TRastView left = v;
    RastViewControler->ViewAt(left, {390, 300});
    RastPainter->PaintTBitmap(nullptr, left, &moved, &img);
    // Turned off for one paint only: the setting stays on the shared painter and would change
    // every later test.
    RastPainter->SetMerge_View_Transform(false);
    RastPainter->PaintTBitmap(&shift, v, &unmerged, &img);
    RastPainter->SetMerge_View_Transform(true);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(PixelAt(withTransform, x, y), PixelAt(moved, x, y)) << x << "," << y;
            ASSERT_EQ(PixelAt(unmerged, x, y), PixelAt(moved, x, y)) << x << "," << y;
        }
    // Shifted by 10, image pixel 0 lands on column 10 and column 9 keeps the ground.
    EXPECT_EQ(IndexAt(moved, 10, 0, kGround), 0);
    EXPECT_EQ(IndexAt(moved, 9, 0, kGround), -1);
}

TEST(PainterPaint, BottomUpImageShowsItsLastStoredRowOnTop)
{
    TBitmap img(8, 6);
    FillWithIndices(img);
    std::vector<uint32_t> canvas(8 * 6, kGround);
    TRastView v;
    RastViewControler->InitialView(v);
    // Canvas rows of 32 bytes hold eight 4-byte pixels; the last flag marks the image as stored
    // bottom up, so stored row 5 shows on canvas row 0 and stored row 0 on row 5.
    RastPainter->PaintScan0(nullptr, v, reinterpret_cast<uint8_t*>(canvas.data()), 32, 8, 6, img.ScanLine(0),
                            img.Pitch(), 8, 6, 4, 4, false, true);
    EXPECT_EQ(canvas[3], PixelAt(img, 3, 5));
    EXPECT_EQ(canvas[5 * 8 + 3], PixelAt(img, 3, 0));
}

TEST(PainterPaint, OneBitImageExpandsToFixedColours)
{
    // Two rows of 16 pixels: bits 0x80 0x01 | 0xFF 0x00.
    const uint8_t bits[2 * 4] = {0x80, 0x01, 0, 0, 0xFF, 0x00, 0, 0};
    std::vector<uint32_t> canvas(16 * 2, kGround);
    TRastView v;
    RastViewControler->InitialView(v);
    // Set bits paint 0x00000000 and clear bits 0x7FFFFFFF: row 0 has bits 0 and 15 set, row 1 its
    // first eight.
    RastPainter->PaintScan0_1Bit(nullptr, v, reinterpret_cast<uint8_t*>(canvas.data()), 64, 16, 2, 4, bits, 4, 16,
                                 2, false, false);
    EXPECT_EQ(canvas[0], 0x00000000u);
    EXPECT_EQ(canvas[1], 0x7FFFFFFFu);
    EXPECT_EQ(canvas[15], 0x00000000u);
    EXPECT_EQ(canvas[16 + 7], 0x00000000u);
    EXPECT_EQ(canvas[16 + 8], 0x7FFFFFFFu);

    uint8_t bitCanvas[2 * 4] = {0x0F, 0xF0, 0xAA, 0xAA, 0, 0, 0xAA, 0xAA};
    // With 0 bytes per pixel the canvas is one-bit too and the image bits copy straight across;
    // bytes 2 and 3 of each row lie past the 16 pixels and keep 0xAA.
    RastPainter->PaintScan0_1Bit(nullptr, v, bitCanvas, 4, 16, 2, 0, bits, 4, 16, 2, false, false);
    EXPECT_EQ((std::vector<int>(bitCanvas, bitCanvas + 8)),
              (std::vector<int>{0x80, 0x01, 0xAA, 0xAA, 0xFF, 0x00, 0xAA, 0xAA}));
}

// Every image pixel lands where the forward mapping puts it, for the quarter turns and mirrors
// of the view, of the image transform and of both (no rounding at scale 1).
TEST(PainterPaint, QuarterTurnsAndMirrorsMoveEveryPixelWhereTheForwardMappingSays)
{
    TBitmap img(7, 5);
    FillWithIndices(img);
    for (bool transformed : {false, true})
        for (bool merge : {false, true})
            for (float degree : {0.0f, 90.0f, 180.0f, 270.0f})
                for (TBool32 mirror : {0, -1})
                    for (float viewDegree : {0.0f, 90.0f, 270.0f}) {
                        // Without a transform the degree and mirror go to the view itself, so the
                        // merge switch and a second view angle add nothing and are skipped.
                        if (!transformed && (merge || viewDegree != 0))
                            continue;
                        TRastView v = FittedView(19, 19, 0, 0, 19, 19); // scale 1, centre (9, 9)
                        TImageTransform t;
                        if (transformed) {
                            RastViewControler->SetTransform1(t, 1, 1, degree, mirror, 6, 8, 3, 2);
                            v.ViewDegree = viewDegree;
                        } else {
                            v.ViewDegree = degree;
                            v.ViewMirrorX = mirror;
                        }
                        if (!transformed && degree == 0 && !mirror)
                            RastViewControler->ViewAt(v, {8, 8}); // the window moves by one
                        TBitmap cnv(20, 20);
                        cnv.Clear(kGround);
                        RastPainter->SetMerge_View_Transform(merge);
                        RastPainter->PaintTBitmap(transformed ? &t : nullptr, v, &cnv, &img);
                        // Restored before the assertions, so an early ASSERT return cannot leave
                        // merging off for later tests.
                        RastPainter->SetMerge_View_Transform(true);
                        int painted = 0;
                        for (int y = 0; y < 20; ++y)
                            for (int x = 0; x < 20; ++x)
                                painted += PixelAt(cnv, x, y) != kGround;
                        // 35 is 7 * 5: each image pixel must land on its own canvas pixel, none
                        // doubled and none lost.
                        EXPECT_EQ(painted, 35) << transformed << merge << degree << mirror << viewDegree;
                        for (int y = 0; y < 5; ++y)
                            for (int x = 0; x < 7; ++x) {
                                const TPoint c = transformed ? RastViewControler->ImageToCanvasXY(t, v, x, y)
                                                             : RastViewControler->RealToCanvasXY(v, x, y);
                                ASSERT_EQ(PixelAt(cnv, c.X, c.Y), PixelAt(img, x, y))
                                    << transformed << merge << degree << mirror << viewDegree << " " << x << "," << y;
                            }
                    }
}

// Random views and transforms over raw storage with guard bytes: nothing outside the view's
// canvas rectangle, the canvas or the row's pixels is written, and every painted pixel comes
// from the image.
TEST(PainterPaint, RandomViewsNeverWriteOutsideTheClipRectangle)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Each row has 12 spare bytes past its 37 pixels, and 64 guard bytes sit before and after the
    // rows, all filled with 0xEE, so a write past a row's pixels or outside the rows changes a
    // byte that must stay 0xEE.
    const int w = 37, h = 23, rowBytes = w * 4 + 12, guard = 64;
    TBitmap img(11, 9);
    FillWithIndices(img);
    // Exactly sized image storage, so that a read past the last row is caught by the sanitizer.
    const std::vector<uint8_t> pixels(img.ScanLine(0), img.ScanLine(0) + img.Pitch() * 9);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> storage(guard * 2 + rowBytes * h, 0xEE);
        uint8_t* const scan0 = storage.data() + guard;
        TRastView v;
        RastViewControler->InitialView(v);
        RastViewControler->RefreshView1(v, 0, 0, 10, 8, int(unit(rng) * 50) - 10, int(unit(rng) * 30) - 5,
                                        int(unit(rng) * 50) - 5, int(unit(rng) * 30) - 5);
        v.ViewDegree = unit(rng) < 0.5 ? 0.0f : float(unit(rng) * 720 - 360);
        v.ViewMirrorX = unit(rng) < 0.3 ? -1 : 0;
        TImageTransform t;
        RastViewControler->SetTransform1(t, 0.3 + unit(rng) * 2, 0.3 + unit(rng) * 2, unit(rng) * 360,
                                         unit(rng) < 0.5, int(unit(rng) * 20) - 10, int(unit(rng) * 20) - 10,
                                         int(unit(rng) * 10), int(unit(rng) * 10));
        RastPainter->SetMerge_View_Transform(unit(rng) < 0.5);
        const bool useTransform = unit(rng) < 0.6;
        const bool dib = unit(rng) < 0.3;
        RastPainter->PaintScan0(useTransform ? &t : nullptr, v, scan0, rowBytes, w, h, pixels.data(), img.Pitch(), 11,
                                9, 4, 4, dib, unit(rng) < 0.3);
        RastPainter->SetMerge_View_Transform(true);
        // The view's canvas rectangle, cut down to the canvas.
        const TRect allowed{std::max(v.ZCnvMinX, 0), std::max(v.ZCnvMinY, 0), std::min(v.ZCnvMaxX, w - 1),
                            std::min(v.ZCnvMaxY, h - 1)};
        for (size_t i = 0; i < storage.size(); ++i) {
            const ptrdiff_t at = ptrdiff_t(i) - guard;
            const int storedRow = at >= 0 ? int(at / rowBytes) : -1;
            const int column = at >= 0 ? int(at % rowBytes) / 4 : -1;
            // With the first flag set the canvas is stored bottom up, so stored row r is picture
            // row h - 1 - r.
            const int y = dib ? h - 1 - storedRow : storedRow;
            const bool inside = at >= 0 && storedRow < h && (at % rowBytes) < w * 4 && column >= allowed.Left
                && column <= allowed.Right && y >= allowed.Top && y <= allowed.Bottom;
            if (!inside) {
                ASSERT_EQ(storage[i], 0xEE) << "round " << round << " byte " << at;
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t px;
                std::memcpy(&px, scan0 + y * rowBytes + x * 4, 4);
                if (px != 0xEEEEEEEEu) {
                    // The image has 11 * 9 = 99 pixels, so any painted value must carry an index
                    // below 99.
                    ASSERT_LT(px & 0xFFFFFF, 99u) << "round " << round;
                }
            }
    }
}

// Random scenes (view scaled, turned and mirrored or not; transform scaled, turned, mirrored,
// shifted about any centre): merged paint shows what the unmerged paint shows. The merged view's
// centre is a whole real unit and each path rounds in its own places, so a pixel may show an
// image pixel one or two away, never more, and only along the image's edges may one paint
// cover a pixel the other leaves: within a pixel of the edge behind a mirroring transform, whose
// centre rounds once, within two behind any other, whose merge rounds its centre three times.
TEST(PainterPaint, MergedPaintShowsWhatTheUnmergedPaintShows)
{
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int imgW = 23, imgH = 17, w = 96, h = 72;
    TBitmap img(imgW, imgH);
    FillWithIndices(img);
    int64_t common = 0, same = 0;
    for (int round = 0; round < 200; ++round) {
        TRastView v = FittedView(int(unit(rng) * 100) + 10, int(unit(rng) * 75) + 10, int(unit(rng) * 10),
                                 int(unit(rng) * 10), w - 1 - int(unit(rng) * 10), h - 1 - int(unit(rng) * 10));
        v.ViewDegree = unit(rng) < 0.4 ? float(90 * int(unit(rng) * 4)) : float(unit(rng) * 720 - 360);
        v.ViewMirrorX = unit(rng) < 0.5 ? -1 : 0;
        const double scale = 0.8 + unit(rng) * 1.7;
        const double scaleY = unit(rng) < 0.2 ? 0.8 + unit(rng) * 1.7 : scale; // a view cannot stretch
        TImageTransform t;
        RastViewControler->SetTransform1(t, scale, scaleY, unit(rng) < 0.3 ? 90 * int(unit(rng) * 4) : unit(rng) * 360,
                                         unit(rng) < 0.6 ? -1 : 0, int(unit(rng) * 30) - 15, int(unit(rng) * 30) - 15,
                                         int(unit(rng) * 24), int(unit(rng) * 18));
        TBitmap merged(w, h), unmerged(w, h);
        merged.Clear(kGround);
        unmerged.Clear(kGround);
        RastPainter->PaintTBitmap(&t, v, &merged, &img);
        RastPainter->SetMerge_View_Transform(false);
        RastPainter->PaintTBitmap(&t, v, &unmerged, &img);
        RastPainter->SetMerge_View_Transform(true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t a = IndexAt(merged, x, y, kGround), b = IndexAt(unmerged, x, y, kGround);
                // Exactly one of the two paints covered this pixel; that is only allowed near the
                // image's edge.
                if ((a < 0) != (b < 0)) {
                    const TPoint c = RastViewControler->CanvasToImageXY(v, t, x, y);
                    // How far, in image pixels, the canvas pixel maps outside the image; zero or
                    // negative inside it.
                    const int beyondEdge = std::max({-c.X, c.X - (imgW - 1), -c.Y, c.Y - (imgH - 1)});
                    ASSERT_LE(std::abs(beyondEdge), t.ImgMirrorX ? 1 : 2)
                        << "round " << round << " at " << x << "," << y;
                    continue;
                }
                if (a < 0)
                    continue;
                ++common;
                same += a == b;
                // An index is y * imgW + x, so a % imgW is the column and a / imgW the row; each
                // may differ by at most 2 between the paints.
                ASSERT_LE(std::abs(a % imgW - b % imgW), 2) << "round " << round << " at " << x << "," << y;
                ASSERT_LE(std::abs(a / imgW - b / imgW), 2) << "round " << round << " at " << x << "," << y;
            }
    }
    // The merged view's centre is off by its roundings only: most pixels agree exactly.
    EXPECT_GT(same, common * 6 / 10);
}

TEST(PainterPaint, UnusableInputsLeaveTheCanvasAlone)
{
    TRastView v;
    RastViewControler->InitialView(v);
    TBitmap img(8, 8);
    FillWithIndices(img);
    std::vector<uint32_t> canvas(8 * 8, kGround);
    auto* cnv = reinterpret_cast<uint8_t*>(canvas.data());
    // Byte counts 4 and 3 in place of 4 and 4, 16-byte canvas rows too short for eight 4-byte
    // pixels, a null image, 8-byte image rows, the colour-table call and an empty canvas bitmap
    // must each leave every pixel at kGround.
    RastPainter->PaintScan0(nullptr, v, cnv, 32, 8, 8, img.ScanLine(0), img.Pitch(), 8, 8, 4, 3, false, false);
    RastPainter->PaintScan0(nullptr, v, cnv, 16, 8, 8, img.ScanLine(0), img.Pitch(), 8, 8, 4, 4, false, false);
    RastPainter->PaintScan0(nullptr, v, cnv, 32, 8, 8, nullptr, img.Pitch(), 8, 8, 4, 4, false, false);
    RastPainter->PaintScan0(nullptr, v, cnv, 32, 8, 8, img.ScanLine(0), 8, 8, 8, 4, 4, false, false);
    RastPainter->PaintScan0_TColorTable(nullptr, v, cnv, 32, 8, 8, img.ScanLine(0), img.Pitch(), 8, 8, TColorTable{},
                                        2, 1, false, false);
    TBitmap empty;
    RastPainter->PaintTBitmap(nullptr, v, &empty, &img);
    for (uint32_t px : canvas)
        ASSERT_EQ(px, kGround);
    // An L canvas reports 8 bytes per pixel, more than its rows hold.
    TBitmap l(8, 8, TPixelFormat::L);
    TBitmap bits(8, 8, TPixelFormat::L);
    // No expectation follows; the test passes as long as this call returns.
    RastPainter->PaintTBitmap(nullptr, v, &l, &bits);
}
