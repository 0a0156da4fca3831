/*
 * Shows a client-rendered bitmap and turns pointer input into long presses, click points and
 * rubber-band feedback. A resize gives the render bitmap the box's device-pixel size, fetches its
 * Scan0 parameters again and renders. Each paint draws the bitmap or the colour, runs OnPaint,
 * then draws the feedback image on top. The Qt mouse handlers call MouseDown, MouseMove and
 * MouseUp, which track the press, move and release points, drive the long-press timer and,
 * depending on the draw mode, draw frames or lines as feedback; Click then records up to two
 * points for line mode.
 */
#include "RenderBoxFmx.h"

#include "DialogFront.h"
#include "RastManage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Marks MoveX and MoveY as holding no move point.
constexpr int32_t kNoMovePoint = -500;
// Pointer drift in pixels, on either axis, that restarts the long-press count.
constexpr float kLongPressTolerance = 20;
// A left release records a click point only when the last move is under this many pixels from the
// press on both axes.
constexpr int32_t kClickTolerance = 5;
constexpr TAlphaColor kFrameDoneColor = 0xFF808080;
constexpr TAlphaColor kLineColor = 0xFFFF0000;
constexpr qreal kStrokeThickness = 1;

// One for all render boxes: reset at every press, widened by every move point.
QRectF gDirtyRect;
// Kept apart from the rectangle so that a first point of zero size still counts as set.
bool gDirtyEmpty = true;

void ResetDirtyRect()
{
    gDirtyRect = QRectF();
    gDirtyEmpty = true;
}

void WidenDirtyRect(float X, float Y)
{
    if (gDirtyEmpty) {
        // The first point makes a rectangle of zero size at that point.
        gDirtyRect = QRectF(X, Y, 0, 0);
        gDirtyEmpty = false;
        return;
    }
    gDirtyRect.setLeft(std::min<qreal>(gDirtyRect.left(), X));
    gDirtyRect.setTop(std::min<qreal>(gDirtyRect.top(), Y));
    gDirtyRect.setRight(std::max<qreal>(gDirtyRect.right(), X));
    gDirtyRect.setBottom(std::max<qreal>(gDirtyRect.bottom(), Y));
}

int32_t RoundHalfEven(float v) { return int32_t(std::lrint(v)); }

// On a release, buttons() no longer holds the released button, so button() adds it back.
TShiftState ShiftOf(const QMouseEvent* aEvent) { return {aEvent->modifiers(), aEvent->buttons() | aEvent->button()}; }

// Forces full alpha, whatever the colour's own alpha is.
QColor Opaque(TAlphaColor aColor) { return QColor::fromRgba(aColor | 0xFF000000u); }

} // namespace

TRenderBoxFmx::TRenderBoxFmx(QWidget* aParent) : QWidget(aParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    Loaded();
}

TRenderBoxFmx::~TRenderBoxFmx() { ReleaseScan0Param(); }

QRectF TRenderBoxFmx::DirtyRect() { return gDirtyEmpty ? QRectF() : gDirtyRect; }

QSize TRenderBoxFmx::RoundedSize(bool aAtLeastOne) const
{
    // The bitmap has the box's device pixels, so a picture is sharp on a scaled screen.
    const int minimum = aAtLeastOne ? 1 : 0;
    const qreal ratio = devicePixelRatioF();
    // Example: at a ratio of 1.5, a box 101 pixels wide gets lround(151.5) = 152 pixels;
    // aAtLeastOne keeps an empty box at 1.
    return {std::max(minimum, int(std::lround(width() * ratio))), std::max(minimum, int(std::lround(height() * ratio)))};
}

void TRenderBoxFmx::Loaded()
{
    // Only the first call sets up the bitmap, the timer and the defaults.
    if (FInitialized)
        return;
    FInitialized = true;
    const QSize size = RoundedSize(true);
    if (!FRenderBitmap)
        FRenderBitmap = std::make_unique<TBitmap>(size.width(), size.height());
    if (FRenderBitmap->Width() != size.width() || FRenderBitmap->Height() != size.height()) {
        FRenderBitmap->SetSize(size.width(), size.height());
        if (FOnRenderCanvasResize)
            FOnRenderCanvasResize(FRenderBitmap.get());
    }
    // Cleared while the bitmap is at least 1x1, then set to the exact size, which is 0 by 0 for an
    // empty box.
    FRenderBitmap->Clear(FColor | 0xFF000000u);
    const QSize exact = RoundedSize(false);
    FRenderBitmap->SetSize(exact.width(), exact.height());
    FLongTimer = new QTimer(this);
    FLongTimer->setInterval(300);
    connect(FLongTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { LongTimerTimer(); }); });
    FLongDown_TIME = 1000;
    FColor = 0xFF100000;
    GetXY1 = false;
    GetXY2 = false;
}

void TRenderBoxFmx::SetColor(TAlphaColor aColor)
{
    FColor = aColor;
    Refresh();
}

void TRenderBoxFmx::SetDrawMode(TDrawMode dwMode)
{
    FDrawMode = dwMode;
    // Entering polyline mode starts a new polygon; the other modes keep the current one.
    if (dwMode == TDrawMode::dmPolyLine)
        FPolygon.clear();
}

void TRenderBoxFmx::ClearPolygon()
{
    FPolygon.clear();
    Refresh();
}

void TRenderBoxFmx::Render()
{
    if (!FRenderBitmap)
        return;
    if (FOnRender)
        FOnRender(this, FRenderBitmap.get());
    else
        FRenderBitmap->Clear(FColor | 0xFF000000u);
    Refresh();
}

void TRenderBoxFmx::Refresh()
{
    // The whole picture is painted again: every earlier rubber band goes.
    if (!FFeedback.isNull())
        FFeedback.fill(Qt::transparent);
    if (!isVisible()) {
        // A box that is not visible gets no paint, so the move point is reset here as paintEvent
        // would reset it.
        MoveX = MoveY = kNoMovePoint;
        return;
    }
    repaint();
}

void TRenderBoxFmx::ReleaseScan0Param()
{
    if (RenderBitmapScan0Param.spBmp && RenderBitmapScan0Param.spBitData.Data)
        RenderBitmapScan0Param.spBmp->Unmap(RenderBitmapScan0Param.spBitData);
    RenderBitmapScan0Param = TScan0Param{};
}

void TRenderBoxFmx::UpdateBitmapSize(bool& bmpReAllocated)
{
    bmpReAllocated = false;
    const QSize size = RoundedSize(true);
    if (FRenderBitmap) {
        // A zero side also counts as a change, so an empty bitmap is given the current size.
        bmpReAllocated = FRenderBitmap->Width() != size.width() || FRenderBitmap->Width() == 0 ||
                         FRenderBitmap->Height() != size.height() || FRenderBitmap->Height() == 0;
        if (bmpReAllocated) {
            // The Scan0 parameters refer to the old pixels, so they are released before the bitmap
            // is resized.
            ReleaseScan0Param();
            FRenderBitmap->SetSize(size.width(), size.height());
            if (FOnRenderCanvasResize)
                FOnRenderCanvasResize(FRenderBitmap.get());
        }
    }
    // Released and fetched again on every call, resized or not; the picture is then rendered
    // again.
    ReleaseScan0Param();
    if (RastManager)
        RastManager->GetTBitmapScan0Param(FRenderBitmap.get(), RenderBitmapScan0Param);
    Render();
}

void TRenderBoxFmx::resizeEvent(QResizeEvent* aEvent)
{
    QWidget::resizeEvent(aEvent);
    // Dropping the feedback image makes PrepareFeedback build a new one at the new size.
    FFeedback = QImage();
    RunGuarded([this] {
        bool reAllocated = false;
        UpdateBitmapSize(reAllocated);
    });
}

void TRenderBoxFmx::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    const QRect clip = rect();
    canvas.setClipRect(clip);
    // The bitmap holds device pixels and is scaled into the logical rectangle, so on a scaled
    // screen its pixels map one to one.
    if (FRenderBitmap && !FRenderBitmap->IsEmpty())
        canvas.drawImage(QRectF(clip), FRenderBitmap->AsQImage(),
                         QRectF(0, 0, FRenderBitmap->Width(), FRenderBitmap->Height()));
    else
        canvas.fillRect(clip, Opaque(FColor));
    if (FOnPaint) {
        // save and restore keep OnPaint's pen, brush and transforms from reaching the feedback
        // drawing.
        canvas.save();
        try {
            FOnPaint(this, &canvas);
        } catch (const std::exception& e) {
            // No modal box inside a paint: report once the paint has ended.
            const QString message = QString::fromUtf8(e.what());
            QTimer::singleShot(0, [message] { ShowMessageDialog(message); });
        }
        canvas.restore();
    }
    // Feedback goes last, over both the picture and OnPaint's drawing.
    if (!FFeedback.isNull())
        canvas.drawImage(QPointF(0, 0), FFeedback);
    // An ordinary paint forgets the move point; a feedback-only paint from ShowFeedback keeps it.
    if (!FFeedbackOnly)
        MoveX = MoveY = kNoMovePoint;
}

// --- feedback -----------------------------------------------------------------------

void TRenderBoxFmx::PrepareFeedback()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Rebuilt, and so cleared, only when the size or the pixel ratio has changed; otherwise
    // earlier feedback stays until something clears it.
    if (FFeedback.size() != pixels || FFeedback.devicePixelRatio() != ratio) {
        FFeedback = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        FFeedback.setDevicePixelRatio(ratio);
        FFeedback.fill(Qt::transparent);
    }
}

void TRenderBoxFmx::RestoreArea(const QRectF& aArea)
{
    PrepareFeedback();
    QPainter painter(&FFeedback);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Grown by the stroke width so that the edges of a line drawn on the rectangle's border are
    // cleared too.
    painter.fillRect(aArea.adjusted(-kStrokeThickness, -kStrokeThickness, kStrokeThickness, kStrokeThickness),
                     Qt::transparent);
}

void TRenderBoxFmx::RestoreDirtyArea()
{
    if (!gDirtyEmpty)
        RestoreArea(gDirtyRect);
}

void TRenderBoxFmx::FeedbackLine(const QPointF& aFrom, const QPointF& aTo, TAlphaColor aColor)
{
    PrepareFeedback();
    QPainter painter(&FFeedback);
    painter.setPen(QPen(QColor::fromRgba(aColor), kStrokeThickness, Qt::SolidLine));
    painter.drawLine(aFrom, aTo);
}

void TRenderBoxFmx::FeedbackFrame(const QPointF& aFrom, const QPointF& aTo, TAlphaColor aColor)
{
    PrepareFeedback();
    QPainter painter(&FFeedback);
    painter.setPen(QPen(QColor::fromRgba(aColor), kStrokeThickness, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(aFrom, aTo).normalized());
}

void TRenderBoxFmx::ShowFeedback()
{
    if (!isVisible())
        return;
    // paintEvent sees the flag only during this synchronous repaint.
    FFeedbackOnly = true;
    repaint();
    FFeedbackOnly = false;
}

void TRenderBoxFmx::DrawLine(const QPointF& sXY, const QPointF& eXY)
{
    RestoreArea(QRectF(sXY, eXY).normalized());
    FeedbackLine(sXY, eXY, InvertedColor());
    ShowFeedback();
}

// --- pointer ------------------------------------------------------------------------

void TRenderBoxFmx::LongTimerTimer()
{
    // Adds one interval per tick: with 300 ms and FLongDown_TIME at 1000, the ticks at 300, 600
    // and 900 return, and the fourth, at 1200, fires.
    FClickInterval += uint32_t(FLongTimer->interval());
    if (FClickInterval < uint32_t(FLongDown_TIME))
        return;
    FLongTimeDownOn = true;
    FLongTimer->stop();
    if (FOnLongTimeDown)
        FOnLongTimeDown(FLongTimer, FLongTimeX, FLongTimeY);
}

void TRenderBoxFmx::MouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y)
{
    FLongTimeDownOn = false;
    FClickInterval = 0;
    FLongTimeX = X;
    FLongTimeY = Y;
    FLongTimer->start();

    // Keys and buttons are gathered over the whole press; mouseReleaseEvent clears them.
    FMouseShift |= Shift;
    if (FOnMouseDown)
        FOnMouseDown(this, Button, FMouseShift, X, Y);
    ResetDirtyRect();
    DownX = MoveX = RoundHalfEven(X);
    DownY = MoveY = RoundHalfEven(Y);

    switch (FDrawMode) {
    case TDrawMode::dmLine:
        // A second point without a first is dropped, so the next click starts a new line.
        if (GetXY2 && !GetXY1)
            GetXY1 = GetXY2 = false;
        break;
    case TDrawMode::dmPolyLine:
        // The new vertex is the rounded press point, but it is compared with the last vertex using
        // the unrounded position.
        if (FPolygon.empty() || QPointF(FPolygon.back()) != QPointF(X, Y))
            FPolygon.push_back(QPoint(DownX, DownY));
        break;
    default:
        break;
    }
}

void TRenderBoxFmx::MouseMove(TShiftState Shift, float X, float Y)
{
    // Moving more than 20 pixels on either axis restarts the count from the new position; smaller
    // drift keeps it running.
    if (std::fabs(X - FLongTimeX) > kLongPressTolerance || std::fabs(Y - FLongTimeY) > kLongPressTolerance) {
        FClickInterval = 0;
        FLongTimeX = X;
        FLongTimeY = Y;
    }
    FMouseShift |= Shift;
    if (FOnMouseMove)
        FOnMouseMove(this, FMouseShift, X, Y);
    // Widened before the restore below, so the restore covers every move point since the press,
    // this one included.
    WidenDirtyRect(X, Y);

    // Holding Ctrl moves the pointer without any rubber band.
    if (!Shift.Keys.testFlag(Qt::ControlModifier)) {
        const bool rightHeld = Shift.Buttons.testFlag(Qt::RightButton);
        const QPointF down(DownX, DownY), pointer(X, Y);
        if (FDrawMode == TDrawMode::dmFrame && rightHeld) {
            // Frame mode, right button held: a frame from the press point to the pointer, in the
            // inverted colour.
            RestoreDirtyArea();
            FeedbackFrame(down, pointer, InvertedColor());
            ShowFeedback();
        } else if (FDrawMode == TDrawMode::dmLine && (rightHeld || GetXY1)) {
            RestoreDirtyArea();
            FeedbackLine(down, pointer, kLineColor);
            ShowFeedback();
        }
    }
    MoveX = RoundHalfEven(X);
    MoveY = RoundHalfEven(Y);
}

void TRenderBoxFmx::MouseUp(Qt::MouseButton Button, TShiftState Shift, float X, float Y)
{
    FLongTimer->stop();
    FClickInterval = 0;
    UpX = RoundHalfEven(X);
    UpY = RoundHalfEven(Y);

    const bool right = Button == Qt::RightButton;
    const QPointF down(DownX, DownY), lastMove(MoveX, MoveY);
    switch (FDrawMode) {
    case TDrawMode::dmFrame:
        // A release at an X or Y of 0 or less drops the first point; a right release elsewhere
        // draws the finished frame in kFrameDoneColor.
        if (X <= 0 || Y <= 0) {
            GetXY1 = false;
        } else if (right) {
            FeedbackFrame(down, QPointF(UpX, UpY), kFrameDoneColor);
            ShowFeedback();
        }
        break;
    case TDrawMode::dmLine:
        // MouseUp runs before Click, so the release that captures the second point draws its line
        // only at the next release.
        if (GetXY1 && GetXY2) {
            // The line runs from the first clicked point to the last move point.
            FeedbackLine(QPointF(XY1), lastMove, InvertedColor());
            ShowFeedback();
            GetXY1 = GetXY2 = false;
        }
        break;
    case TDrawMode::dmPolyLine:
        // A right release ends the polyline: it draws the closing feedback, drops the last vertex,
        // returns to frame mode, and Refresh wipes the feedback.
        if (right) {
            FeedbackLine(down, lastMove, InvertedColor());
            ShowFeedback();
            if (!FPolygon.empty())
                FPolygon.pop_back();
            FDrawMode = TDrawMode::dmFrame;
            Refresh();
            GetXY1 = GetXY2 = false;
        }
        break;
    default:
        break;
    }
    FMouseShift |= Shift;
    if (FOnMouseUp)
        FOnMouseUp(this, Button, FMouseShift, X, Y);
}

void TRenderBoxFmx::Click()
{
    // Example: for a press at (100,100), a last move at (104,103) records the point, while one at
    // (105,100) does not.
    if (std::abs(MoveX - DownX) < kClickTolerance && std::abs(MoveY - DownY) < kClickTolerance) {
        // The first click sets XY1; each later click overwrites XY2 until both flags are reset.
        if (!GetXY1) {
            XY1 = QPoint(DownX, DownY);
            GetXY1 = true;
        } else {
            XY2 = QPoint(DownX, DownY);
            GetXY2 = true;
        }
    }
    if (FOnClick)
        FOnClick(this);
}

void TRenderBoxFmx::mousePressEvent(QMouseEvent* aEvent)
{
    const QPointF p = aEvent->position();
    RunGuarded([&] { MouseDown(aEvent->button(), ShiftOf(aEvent), float(p.x()), float(p.y())); });
}

void TRenderBoxFmx::mouseMoveEvent(QMouseEvent* aEvent)
{
    const QPointF p = aEvent->position();
    RunGuarded([&] { MouseMove(ShiftOf(aEvent), float(p.x()), float(p.y())); });
}

void TRenderBoxFmx::mouseReleaseEvent(QMouseEvent* aEvent)
{
    const QPointF p = aEvent->position();
    RunGuarded([&] {
        MouseUp(aEvent->button(), ShiftOf(aEvent), float(p.x()), float(p.y()));
        // The platform clicks on a left release over the control.
        if (aEvent->button() == Qt::LeftButton && rect().contains(p.toPoint()))
            Click();
    });
    // Cleared after the release handlers, so OnMouseUp still sees the gathered keys and buttons.
    FMouseShift = TShiftState{};
    FLongTimeDownOn = false;
}
