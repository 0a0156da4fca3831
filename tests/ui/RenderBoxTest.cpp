/*
 * Exercises TRenderBoxFmx, a widget that keeps an off-screen TBitmap render canvas, lets a client
 * callback fill it, and shows it together with a separate feedback layer for rubber bands and
 * lines. The fixture places the box in a shown 200×150 window and injects raw mouse events through
 * SendMouse. This runs the press, move and release handling, the long-press timer, point capture,
 * polyline building and the inverted-colour feedback as a user would trigger them. Pixel helpers
 * read the bitmap and the grabbed screen separately, which lets tests prove that feedback reaches
 * the screen but never the bitmap.
 */
#include "RenderBoxFmx.h"
#include "UiTestSupport.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using uitest::SendMouse;

// A render box in a shown window, as the main window holds it.
class RenderBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        FWindow.resize(200, 150);
        FBox = new TRenderBoxFmx(&FWindow);
        FBox->setGeometry(0, 0, 200, 150);
        FWindow.show();
        // Later screen grabs need the window on screen, so setup fails if it is never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }

    void Press(const QPointF& aPos, Qt::MouseButton aButton = Qt::LeftButton, Qt::KeyboardModifiers aKeys = {})
    {
        // A press reports its button both as the event button and as held.
        SendMouse(FBox, QEvent::MouseButtonPress, aPos, aButton, aButton, aKeys);
    }
    void Move(const QPointF& aPos, Qt::MouseButtons aButtons = Qt::LeftButton, Qt::KeyboardModifiers aKeys = {})
    {
        SendMouse(FBox, QEvent::MouseMove, aPos, Qt::NoButton, aButtons, aKeys);
    }
    void Release(const QPointF& aPos, Qt::MouseButton aButton = Qt::LeftButton, Qt::KeyboardModifiers aKeys = {})
    {
        // After a release nothing is reported as held, matching Qt's button state after the event.
        SendMouse(FBox, QEvent::MouseButtonRelease, aPos, aButton, Qt::NoButton, aKeys);
    }
    void ClickAt(const QPointF& aPos)
    {
        Press(aPos);
        Release(aPos);
    }

    // Bytes B, G, R, A of a render-bitmap pixel.
    uint32_t BitmapPixel(int x, int y) const
    {
        const uint8_t* p = FBox->RenderCanvas()->ScanLine(y) + 4 * x;
        // Packs the bytes into A, R, G, B order so the value compares directly with QRgb constants
        // such as 0xFF123456.
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    QRgb ScreenPixel(int x, int y) const { return FBox->grab().toImage().pixel(x, y); }
    bool FeedbackIsEmpty() const
    {
        const QImage& layer = FBox->FeedbackLayer();
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                if (qAlpha(layer.pixel(x, y)) != 0)
                    return false;
        return true;
    }

    // FBox is a child of FWindow and is destroyed with it, so FBox needs no delete.
    QWidget FWindow;
    TRenderBoxFmx* FBox = nullptr;
};

TEST_F(RenderBox, SetUpAtLoadLeavesTheKnownDefaults)
{
    // A fresh box outside the fixture window, so SetUp's resizing does not touch its defaults.
    TRenderBoxFmx box;
    EXPECT_EQ(box.Color(), 0xFF100000u);
    EXPECT_EQ(box.DrawMode(), TDrawMode::dmFrame);
    EXPECT_FALSE(box.GetXY1 || box.GetXY2);
    ASSERT_NE(box.RenderCanvas(), nullptr);
    EXPECT_FALSE(box.LongTimer()->isActive());
    // The long-press timer ticks every 300 ms.
    EXPECT_EQ(box.LongTimer()->interval(), 300);
}

TEST_F(RenderBox, BitmapFollowsTheSizeAndIsAtLeastOnePixel)
{
    int resizes = 0;
    FBox->SetOnRenderCanvasResize([&](TBitmap*) { ++resizes; });
    struct TCase {
        QSize Size;
        QSize Bitmap;
        int Resizes;
    } cases[] = {{{0, 0}, {1, 1}, 1}, {{120, 80}, {120, 80}, 1}, {{121, 80}, {121, 80}, 1}};
    for (const TCase& c : cases) {
        resizes = 0;
        FBox->resize(c.Size);
        EXPECT_EQ(QSize(FBox->RenderCanvas()->Width(), FBox->RenderCanvas()->Height()), c.Bitmap);
        EXPECT_EQ(resizes, c.Resizes);
        // The scan-0 parameters must track the bitmap after every reallocation.
        EXPECT_EQ(FBox->RenderBitmapScan0Param.spScan0, FBox->RenderCanvas()->ScanLine(0));
        EXPECT_EQ(FBox->RenderBitmapScan0Param.spRowBytes, FBox->RenderCanvas()->Pitch());
    }
}

TEST_F(RenderBox, SameRoundedSizeRendersWithoutResizeEvent)
{
    bool reAllocated = true;
    // The first call settles the bitmap to the current size, so the second call sees no change.
    FBox->UpdateBitmapSize(reAllocated);
    int resizes = 0, renders = 0;
    FBox->SetOnRenderCanvasResize([&](TBitmap*) { ++resizes; });
    FBox->SetOnRender([&](QObject* aSender, TBitmap* aBmp) {
        ++renders;
        EXPECT_EQ(aSender, FBox);
        EXPECT_EQ(aBmp, FBox->RenderCanvas());
    });
    // An unchanged size renders once, without reallocating or raising a resize event.
    FBox->UpdateBitmapSize(reAllocated);
    EXPECT_FALSE(reAllocated);
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(renders, 1);
}

TEST_F(RenderBox, RenderWithoutHandlerFillsWithTheOpaqueColourAndShowsIt)
{
    FBox->SetColor(0x00123456);
    FBox->Render();
    // With no render handler the bitmap is filled with the set colour, its alpha forced to 0xFF.
    EXPECT_EQ(BitmapPixel(5, 5), 0xFF123456u);
    EXPECT_EQ(ScreenPixel(5, 5), 0xFF123456u);
}

TEST_F(RenderBox, RepaintsCopyTheBitmapWithoutAskingTheClient)
{
    int renders = 0;
    FBox->SetOnRender([&](QObject*, TBitmap* aBmp) {
        ++renders;
        aBmp->Clear(0xFF00FF00);
    });
    FBox->Render();
    FBox->repaint();
    FBox->update();
    QTest::qWait(10);
    // Repaints copy the existing bitmap; only the explicit Render called the client.
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(ScreenPixel(100, 70), 0xFF00FF00u);
}

TEST_F(RenderBox, LongPressFiresOnceAtTheFourthTickAtTheReferencePoint)
{
    int fired = 0;
    QObject* sender = nullptr;
    QPointF at;
    FBox->SetOnLongTimeDown([&](QObject* aSender, float X, float Y) {
        ++fired;
        sender = aSender;
        at = QPointF(X, Y);
    });
    Press(QPointF(50, 40));
    EXPECT_TRUE(FBox->LongTimer()->isActive());
    // Three ticks of 300 ms add up to a ClickInterval of 900, still short of firing.
    for (int tick = 0; tick < 3; ++tick)
        FBox->LongTimerTimer();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(FBox->ClickInterval(), 900u);
    // The fourth tick, at 1200 ms, fires once with the press point and the timer as sender, then
    // stops the timer.
    FBox->LongTimerTimer();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, FBox->LongTimer());
    EXPECT_EQ(at, QPointF(50, 40));
    EXPECT_TRUE(FBox->LongTimeDownOn());
    EXPECT_FALSE(FBox->LongTimer()->isActive());
    Release(QPointF(50, 40));
    // Releasing ends the long-press state.
    EXPECT_FALSE(FBox->LongTimeDownOn());
}

TEST_F(RenderBox, DriftOfTwentyKeepsCountingTwentyOneRestarts)
{
    Press(QPointF(50, 40));
    FBox->LongTimerTimer();
    FBox->LongTimerTimer();
    // A 20-pixel move in each axis keeps the count: two ticks give 600.
    Move(QPointF(70, 20));
    EXPECT_EQ(FBox->ClickInterval(), 600u);
    // The further move to x = 91 restarts the count at 0, and the release then stops the timer.
    Move(QPointF(91, 20));
    EXPECT_EQ(FBox->ClickInterval(), 0u);
    Release(QPointF(91, 20));
    EXPECT_FALSE(FBox->LongTimer()->isActive());
}

TEST_F(RenderBox, ClicksCaptureTwoPointsButNotDragsOrRepaintedPresses)
{
    FBox->SetDrawMode(TDrawMode::dmNone);
    ClickAt(QPointF(10, 12));
    EXPECT_TRUE(FBox->GetXY1);
    // Click points are stored as whole pixels.
    EXPECT_EQ(FBox->XY1, QPoint(10, 12));
    ClickAt(QPointF(30, 32));
    EXPECT_TRUE(FBox->GetXY2);
    EXPECT_EQ(FBox->XY2, QPoint(30, 32));

    FBox->GetXY1 = FBox->GetXY2 = false;
    Press(QPointF(10, 10));
    Move(QPointF(15, 10));
    // A move between press and release makes this a drag, which captures no point.
    Release(QPointF(15, 10));
    EXPECT_FALSE(FBox->GetXY1);

    Press(QPointF(10, 10));
    FBox->Render();
    // Rendering during a press sets MoveX to -500, and the following release then captures no
    // point.
    EXPECT_EQ(FBox->MoveX, -500);
    Release(QPointF(10, 10));
    EXPECT_FALSE(FBox->GetXY1);
}

TEST_F(RenderBox, PolyLinePointsAreRoundedAndRepeatsOfTheStoredPointSkipped)
{
    FBox->SetDrawMode(TDrawMode::dmPolyLine);
    EXPECT_TRUE(FBox->Polygon().empty());
    ClickAt(QPointF(10, 7));
    ClickAt(QPointF(10, 7));
    // A second click at the same whole point is skipped.
    EXPECT_EQ(FBox->Polygon(), (TBPPointArray{{10, 7}}));
    ClickAt(QPointF(10.4, 7));
    ClickAt(QPointF(10.4, 7));
    // Clicks at 10.4 are rounded to (10, 7), yet each one is stored, giving three entries.
    EXPECT_EQ(FBox->Polygon(), (TBPPointArray{{10, 7}, {10, 7}, {10, 7}}));
    FBox->SetDrawMode(TDrawMode::dmFrame);
    // Leaving polyline mode and entering it again empties the polygon.
    FBox->SetDrawMode(TDrawMode::dmPolyLine);
    EXPECT_TRUE(FBox->Polygon().empty());
}

TEST_F(RenderBox, RightReleaseEndsThePolyLine)
{
    FBox->SetDrawMode(TDrawMode::dmPolyLine);
    ClickAt(QPointF(10, 10));
    Press(QPointF(40, 40), Qt::RightButton);
    Release(QPointF(40, 40), Qt::RightButton);
    EXPECT_EQ(FBox->Polygon(), (TBPPointArray{{10, 10}}));
    // A right release keeps the points, returns to frame mode and clears both captured points.
    EXPECT_EQ(FBox->DrawMode(), TDrawMode::dmFrame);
    EXPECT_FALSE(FBox->GetXY1 || FBox->GetXY2);
}

TEST_F(RenderBox, NoneModeDrawsNothingButTracksThePointer)
{
    FBox->SetDrawMode(TDrawMode::dmNone);
    FBox->Render();
    const uint32_t before = BitmapPixel(60, 20);
    Press(QPointF(20, 20), Qt::RightButton, Qt::ShiftModifier);
    Move(QPointF(60, 50), Qt::RightButton, Qt::ControlModifier);
    // Modifiers accumulate over the gesture: Shift from the press and Ctrl from the move are both
    // kept.
    EXPECT_EQ(FBox->MouseShift().Keys, Qt::ShiftModifier | Qt::ControlModifier);
    // The dirty rectangle starts at the first move point, not at the press, with zero size.
    EXPECT_EQ(TRenderBoxFmx::DirtyRect(), QRectF(60, 50, 0, 0));
    Move(QPointF(70, 60), Qt::RightButton);
    // Later moves extend it to span all the move points.
    EXPECT_EQ(TRenderBoxFmx::DirtyRect(), QRectF(QPointF(60, 50), QPointF(70, 60)));
    Release(QPointF(70, 60), Qt::RightButton);
    EXPECT_EQ(FBox->DownX, 20);
    EXPECT_EQ(FBox->UpX, 70);
    // Release clears the recorded modifiers.
    EXPECT_TRUE(FBox->MouseShift().IsEmpty());
    EXPECT_TRUE(FeedbackIsEmpty());
    EXPECT_EQ(BitmapPixel(60, 20), before);
}

TEST_F(RenderBox, RubberBandIsDrawnOverThePictureNeverIntoIt)
{
    FBox->Render(); // opaque 0xFF100000
    const uint32_t picture = BitmapPixel(20, 30);
    // Each RGB byte of the background 0x100000 complemented: 0x10 becomes 0xEF and 0x00 becomes
    // 0xFF.
    const QRgb inverted = 0xFFEFFFFF;
    Press(QPointF(20, 20), Qt::RightButton);
    Move(QPointF(80, 60), Qt::RightButton);
    // (20, 40) lies on the left edge of the band from (20, 20) to (80, 60), so it shows inverted,
    // while (50, 40) inside the band keeps the picture.
    EXPECT_EQ(ScreenPixel(20, 40), inverted);
    EXPECT_EQ(ScreenPixel(50, 40), 0xFF100000u);
    EXPECT_EQ(BitmapPixel(20, 40), picture);
    // A smaller band: the area of the move points is restored from the picture first.
    Move(QPointF(60, 50), Qt::RightButton);
    // The old right edge at x = 80 lies outside the new band and shows the picture again.
    EXPECT_EQ(ScreenPixel(80, 55), 0xFF100000u);
    // (60, 45) lies on the new right edge.
    EXPECT_EQ(ScreenPixel(60, 45), inverted);
    Release(QPointF(60, 50), Qt::RightButton);
    // After release the band's edge shows in another colour until the next full paint.
    EXPECT_EQ(ScreenPixel(40, 50), 0xFF808080u);
    // A full paint shows the bare picture again.
    FBox->Refresh();
    EXPECT_EQ(ScreenPixel(40, 50), 0xFF100000u);
}

TEST_F(RenderBox, CtrlHeldSuppressesTheRubberBand)
{
    FBox->Render();
    Press(QPointF(20, 20), Qt::RightButton);
    // Holding Ctrl on the move keeps the feedback layer empty.
    Move(QPointF(80, 60), Qt::RightButton, Qt::ControlModifier);
    EXPECT_TRUE(FeedbackIsEmpty());
}

TEST_F(RenderBox, DrawLineUsesTheInvertedColour)
{
    FBox->Render();
    FBox->DrawLine(QPointF(10, 100), QPointF(150, 100));
    // The line shows inverted on screen while the bitmap underneath keeps the picture.
    EXPECT_EQ(ScreenPixel(80, 100), 0xFFEFFFFFu);
    EXPECT_EQ(BitmapPixel(80, 100), 0xFF100000u);
}

} // namespace
