/*
 * Drives the alpha-blending painter through PaintTBitmap_AlphaBlend and PaintScan0_AlphaBlend,
 * after checking the rounded-product table it exposes. Each test clears a small canvas to kGround,
 * paints with some mix of constant alpha, colour key and alpha bitmap, and reads single pixels
 * back through PixelAt. Format pairings, one-bit and palette sources and the size checks that
 * raise EAssertionFailed are covered too, all through the global RastPainter and
 * RastViewControler.
 */
#include "Exceptions.h"
#include "PaintSupport.h"
#include "RastPaint.h"
#include "RastViewControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PaintSupport;

namespace {

constexpr uint32_t kGround = 0xFF1E140A; // blue 10, green 20, red 30

// The initial view puts image pixel (x, y) on canvas pixel (x, y), so the tests can compare
// positions directly.
TRastView Identity()
{
    TRastView v;
    RastViewControler->InitialView(v);
    return v;
}

// A 4 x 3 canvas and image of one format, the canvas cleared to kGround, the image to aImage.
struct TPair {
    TPair(TPixelFormat aCanvas, TPixelFormat aImage, uint32_t aImagePixel)
        : Canvas(4, 3, aCanvas), Image(4, 3, aImage)
    {
        // A BGR canvas keeps only the low three bytes of kGround, which is why expectations on BGR
        // canvases mask it with 0xFFFFFF.
        Canvas.Clear(kGround);
        Image.Clear(aImagePixel);
    }
    TBitmap Canvas;
    TBitmap Image;
};

} // namespace

// Entry a * 256 + b holds a * b / 255 rounded to nearest, for example a = 128, b = 64 gives
// round(32.125) = 32; the edge, symmetry and value checks are separate so a failure names its
// cause.
TEST(MulDiv255, TableHoldsRoundedProducts)
{
    const uint8_t* t = MulDiv255Table();
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(t[a * 256 + 255], a);
        EXPECT_EQ(t[a * 256], 0);
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(t[a * 256 + b], t[b * 256 + a]);
            ASSERT_EQ(t[a * 256 + b], int(std::lround(a * b / 255.0)));
        }
    }
}

TEST(AlphaPaint, ConstantAlphaBlendsEachChannel)
{
    const uint8_t alpha = 64;
    for (TPixelFormat canvasFormat : {TPixelFormat::BGR, TPixelFormat::BGRA}) {
        for (TPixelFormat imageFormat : {TPixelFormat::BGR, TPixelFormat::BGRA}) {
            TPair p(canvasFormat, imageFormat, 0xFF64C8FA); // blue 250, green 200, red 100, alpha 255
            RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &p.Canvas, &p.Image, nullptr, &alpha, nullptr);
            // A BGRA canvas with a BGR image is the one pairing that leaves the canvas unchanged.
            const bool paints = !(canvasFormat == TPixelFormat::BGRA && imageFormat == TPixelFormat::BGR);
            // The expected bytes agree with summing two rounded products: red round(100 * 64 /
            // 255) = 25 plus round(30 * 191 / 255) = 22 gives 47, blue 63 + 7 = 70, green 50 + 15
            // = 65.
            const uint32_t blended = 0x2F4146 | (canvasFormat == TPixelFormat::BGRA ? 0xFF000000 : 0); // 70, 65, 47
            const uint32_t ground = canvasFormat == TPixelFormat::BGRA ? kGround : kGround & 0xFFFFFF;
            EXPECT_EQ(PixelAt(p.Canvas, 2, 1), paints ? blended : ground)
                << int(canvasFormat) << " " << int(imageFormat);
        }
    }
}

TEST(AlphaPaint, FullAlphaCopiesAndZeroAlphaKeeps)
{
    for (uint8_t alpha : {uint8_t(255), uint8_t(0)}) {
        TPair p(TPixelFormat::BGR, TPixelFormat::BGR, 0x00ABCDEF);
        RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &p.Canvas, &p.Image, nullptr, &alpha, nullptr);
        // Alpha 255 must give the image colour and alpha 0 the ground, with no rounding step at
        // either end.
        EXPECT_EQ(PixelAt(p.Canvas, 3, 2), alpha ? 0xABCDEFu : (kGround & 0xFFFFFF));
    }
}

TEST(AlphaPaint, WithoutAlphaOrKeyItIsTheOpaquePaint)
{
    TBitmap img(30, 20);
    FillWithIndices(img);
    TRastView v = Identity();
    // A 33-degree view takes the turned path, so with no alpha, mask or key the blend must match
    // PaintTBitmap pixel for pixel there too.
    v.ViewDegree = 33;
    TBitmap opaque(40, 30), blended(40, 30);
    opaque.Clear(kGround);
    blended.Clear(kGround);
    RastPainter->PaintTBitmap(nullptr, v, &opaque, &img);
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, v, &blended, &img, nullptr, nullptr, nullptr);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(PixelAt(blended, x, y), PixelAt(opaque, x, y));
}

TEST(AlphaPaint, KeyColourSkipsMatchingPixelsAndCopiesTheRest)
{
    TPair p(TPixelFormat::BGRA, TPixelFormat::BGRA, 0x00332211);
    SetPixel(p.Image, 1, 1, 0x7F998877);
    // A packed colour whose alpha byte differs from the image's: only blue, green, red compare.
    const uint32_t key = 0xFF332211;
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &p.Canvas, &p.Image, nullptr, nullptr,
                                         reinterpret_cast<const TBGR24*>(&key));
    EXPECT_EQ(PixelAt(p.Canvas, 0, 0), kGround);
    EXPECT_EQ(PixelAt(p.Canvas, 1, 1), 0xFF998877u); // copied without blending, fourth byte kept

    // With a display alpha the other pixels blend and the fourth byte keeps its value.
    TPair q(TPixelFormat::BGRA, TPixelFormat::BGRA, 0x00332211);
    SetPixel(q.Image, 1, 1, 0x00FFFFFF);
    const uint8_t alpha = 128;
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &q.Canvas, &q.Image, nullptr, &alpha,
                                         reinterpret_cast<const TBGR24*>(&key));
    EXPECT_EQ(PixelAt(q.Canvas, 0, 0), kGround);
    // Blue traces as 128 + round(10 * 127 / 255) = 128 + 5 = 133 = 0x85, green 128 + 10 = 138, red
    // 128 + 15 = 143.
    EXPECT_EQ(PixelAt(q.Canvas, 1, 1), 0xFF8F8A85u); // 10/20/30 mixed half with 255
}

TEST(AlphaPaint, ImageAlphaByteCountsExceptOnTheUnturnedFourByteWalk)
{
    const uint8_t full = 255;
    TRastView turned = Identity();
    turned.ViewDegree = 90;
    turned.ZCnvCX = turned.ZCnvCY = 1; // keep the small image on the canvas
    turned.ZCX = turned.ZCY = 1;
    struct {
        TPixelFormat canvas;
        bool turnedView;
        bool changes;
    } cases[] = {{TPixelFormat::BGR, false, false}, {TPixelFormat::BGRA, false, true}, {TPixelFormat::BGRA, true, false}};
    for (const auto& c : cases) {
        TBitmap cnv(3, 3, c.canvas);
        cnv.Clear(kGround);
        TBitmap img(3, 3);
        img.Clear(0x00FFFFFF); // white, alpha byte 0
        RastPainter->PaintTBitmap_AlphaBlend(nullptr, c.turnedView ? turned : Identity(), &cnv, &img, nullptr, &full,
                                             nullptr);
        const uint32_t ground = c.canvas == TPixelFormat::BGRA ? kGround : kGround & 0xFFFFFF;
        EXPECT_EQ(PixelAt(cnv, 1, 1) != ground, c.changes) << int(c.canvas) << c.turnedView;
    }
}

TEST(AlphaPaint, AlphaBitmapGivesThePerPixelWeight)
{
    TPair p(TPixelFormat::BGR, TPixelFormat::BGR, 0x00FFFFFF);
    TBitmap mask(4, 3, TPixelFormat::BGRA);
    // Every mask pixel has a fourth byte of 255, yet (1, 1) keeps the ground, so the weight is not
    // read from that byte; only (2, 1), white in the mask, takes the image fully.
    mask.Clear(0xFF000000);
    SetPixel(mask, 2, 1, 0xFFFFFFFF);
    const uint8_t ignored = 0; // the constant does not weigh in with an alpha bitmap here
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &p.Canvas, &p.Image, &mask, &ignored, nullptr);
    EXPECT_EQ(PixelAt(p.Canvas, 2, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(p.Canvas, 1, 1), kGround & 0xFFFFFF);

    // A 3 x 3 mask against the 4 x 3 image leaves the canvas unpainted, and no exception leaves
    // PaintTBitmap_AlphaBlend.
    TBitmap narrow(3, 3);
    TPair q(TPixelFormat::BGR, TPixelFormat::BGR, 0x00FFFFFF);
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, Identity(), &q.Canvas, &q.Image, &narrow, &ignored, nullptr);
    EXPECT_EQ(PixelAt(q.Canvas, 0, 0), kGround & 0xFFFFFF);
}

TEST(AlphaPaint, SizeChecksRaiseTheirMessages)
{
    std::vector<uint8_t> canvas(64 * 4), image(64 * 4), alpha(64 * 4);
    const uint8_t a = 100;
    const TRastView v = Identity();
    const auto paint = [&](int imgW, int alphaW) {
        RastPainter->PaintScan0_AlphaBlend(nullptr, v, canvas.data(), 64, 16, 4, image.data(), 64, imgW, 4,
                                           alphaW ? alpha.data() : nullptr, 64, alphaW, 4, &a, nullptr, 4, 4, 4,
                                           false, false, nullptr);
    };
    const auto message = [&](int imgW, int alphaW) -> QString {
        try {
            paint(imgW, alphaW);
        } catch (const EAssertionFailed& e) {
            return e.Message();
        }
        return {};
    };
    EXPECT_EQ(message(16, 15), "Alpha Bitmap and Image Bimtap must be same size");
    // Width 5000001 has 5000000 as its last index, one above the 4999999 named in the message;
    // width 5000000 sits exactly on the limit.
    EXPECT_EQ(message(5000001, 0), "5000000 (ImageWidth-1) must <= 4999999 (High(TConstBGR24s))");
    EXPECT_EQ(message(5000000, 0), QString()); // passes the check; its rows are too short to paint
    EXPECT_EQ(message(16, 0), QString());

    TBitmap cnv(4, 4, TPixelFormat::A), img(4, 4);
    RastPainter->PaintTBitmap_AlphaBlend(nullptr, v, &cnv, &img, nullptr, &a, nullptr);
    EXPECT_EQ(cnv.ScanLine(0)[0], 0); // a 1-byte canvas is refused
}

TEST(AlphaPaint, OneBitAndPaletteSourcesOnAThreeByteCanvas)
{
    // Two rows of four pixels: pixel 0 set (black), the others clear (white).
    const uint8_t bits[2 * 4] = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
    std::vector<uint8_t> canvas(12 * 2, 100);
    const uint8_t full = 255;
    const TRastView v = Identity();
    // Canvas rows are 12 bytes, four pixels of three bytes, so bytes 12 to 17 are pixels 0 and 1
    // of row 1.
    RastPainter->PaintScan0_AlphaBlend(nullptr, v, canvas.data(), 12, 4, 2, bits, 4, 4, 2, nullptr, 0, 0, 0, &full,
                                       nullptr, 3, 0, 0, false, false, nullptr);
    EXPECT_EQ((std::vector<int>(canvas.begin() + 12, canvas.begin() + 18)),
              (std::vector<int>{0, 0, 0, 255, 255, 255}));

    TColorTable table{};
    table[7] = {1, 2, 3, 4};
    const uint8_t indices[2 * 4] = {7, 7, 7, 7, 7, 7, 7, 7};
    RastPainter->PaintScan0_AlphaBlend(nullptr, v, canvas.data(), 12, 4, 2, indices, 4, 4, 2, nullptr, 0, 0, 0,
                                       &full, nullptr, 3, 1, 0, false, false, &table);
    // Bytes 21 to 23 are pixel 3 of row 1 (12 + 3 * 3), taking the first three bytes of entry 7.
    EXPECT_EQ((std::vector<int>(canvas.begin() + 21, canvas.begin() + 24)), (std::vector<int>{1, 2, 3}));
}
