#pragma once
// A paint box that owns an off-screen bitmap of its own size, the render bitmap. The
// client draws into it when asked (OnRender); every repaint copies it one to one.
// Beside that: long-press detection, click capture and rubber-band drawing modes whose
// feedback is drawn over the picture, never into the render bitmap.
#include "Bitmap.h"
#include "RastTypes.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTimer;

enum class TDrawMode : uint8_t { dmNone, dmFrame, dmLine, dmPolyLine, dmFinal };
using TBPPointArray = std::vector<QPoint>;

// The keys and mouse buttons of a pointer event.
struct TShiftState {
    Qt::KeyboardModifiers Keys;
    Qt::MouseButtons Buttons;
    TShiftState& operator|=(const TShiftState& a)
    {
        Keys |= a.Keys;
        Buttons |= a.Buttons;
        return *this;
    }
    bool operator==(const TShiftState& a) const { return Keys == a.Keys && Buttons == a.Buttons; }
    bool IsEmpty() const { return Keys == Qt::NoModifier && Buttons == Qt::NoButton; }
};

using TRenderEvent = std::function<void(QObject* Sender, TBitmap* RenderBmp)>;
using TBitmapResizeProc = std::function<void(TBitmap* RenderBmp)>;
using TXYEvent = std::function<void(QObject* Sender, float X, float Y)>;
using TDebugInfoProc = std::function<void(const QString& aInfo)>;
// The paint box's own events.
using TPaintEvent = std::function<void(QObject* Sender, QPainter* Canvas)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, const TShiftState& Shift, float X, float Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, const TShiftState& Shift, float X, float Y)>;
using TClickEvent = std::function<void(QObject* Sender)>;

class TRenderBoxFmx : public QWidget {
    Q_OBJECT
public:
    explicit TRenderBoxFmx(QWidget* aParent = nullptr);
    ~TRenderBoxFmx() override;

    // Draws the picture (OnRender, or a fill with the opaque Color), then Refresh.
    void Render();
    // Paints at once, not deferred.
    void Refresh();
    void UpdateBitmapSize(bool& bmpReAllocated);
    void SetDrawMode(TDrawMode dwMode);
    TDrawMode DrawMode() const { return FDrawMode; }
    void ClearPolygon();
    // A temporary line in the inverted colour over the picture.
    void DrawLine(const QPointF& sXY, const QPointF& eXY);

    TAlphaColor Color() const { return FColor; }
    void SetColor(TAlphaColor aColor);
    bool ShowCenter() const { return FShowCenter; }
    void SetShowCenter(bool v) { FShowCenter = v; }
    const TBPPointArray& Polygon() const { return FPolygon; }
    TBitmap* RenderCanvas() const { return FRenderBitmap.get(); }
    // Follows the render bitmap even when the control replaces it.
    const std::unique_ptr<TBitmap>* PRenderCanvas() const { return &FRenderBitmap; }
    TShiftState MouseShift() const { return FMouseShift; }
    bool LongTimeDownOn() const { return FLongTimeDownOn; }
    uint32_t ClickInterval() const { return FClickInterval; }
    QTimer* LongTimer() const { return FLongTimer; }
    // The long-press timer's tick.
    void LongTimerTimer();

    void SetOnRender(const TRenderEvent& v) { FOnRender = v; }
    void SetOnRenderCanvasResize(const TBitmapResizeProc& v) { FOnRenderCanvasResize = v; }
    void SetOnDebugInfo(const TDebugInfoProc& v) { FOnDebugInfo = v; }
    void SetOnLongTimeDown(const TXYEvent& v) { FOnLongTimeDown = v; }
    void SetOnPaint(const TPaintEvent& v) { FOnPaint = v; }
    void SetOnMouseDown(const TMouseEvent& v) { FOnMouseDown = v; }
    void SetOnMouseMove(const TMouseMoveEvent& v) { FOnMouseMove = v; }
    void SetOnMouseUp(const TMouseEvent& v) { FOnMouseUp = v; }
    void SetOnClick(const TClickEvent& v) { FOnClick = v; }

    // The feedback layer drawn over the picture (transparent where nothing is drawn).
    const QImage& FeedbackLayer() const { return FFeedback; }
    // The area restored before the next rubber band, shared by all render boxes.
    static QRectF DirtyRect();

    TScan0Param RenderBitmapScan0Param;
    int32_t DownX = 0, DownY = 0;
    int32_t UpX = 0, UpY = 0;
    int32_t MoveX = -500, MoveY = -500;
    bool GetXY1 = false, GetXY2 = false;
    QPoint XY1, XY2;

protected:
    void Loaded();
    virtual void Click();
    virtual void MouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseMove(TShiftState Shift, float X, float Y);
    virtual void MouseUp(Qt::MouseButton Button, TShiftState Shift, float X, float Y);

    void paintEvent(QPaintEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;

private:
    QSize RoundedSize(bool aAtLeastOne) const;
    TAlphaColor InvertedColor() const { return FColor ^ 0x00FFFFFFu; }
    // Feedback: prepared, restored from the picture, drawn, then shown at once.
    void PrepareFeedback();
    void RestoreDirtyArea();
    void RestoreArea(const QRectF& aArea);
    void FeedbackLine(const QPointF& aFrom, const QPointF& aTo, TAlphaColor aColor);
    void FeedbackFrame(const QPointF& aFrom, const QPointF& aTo, TAlphaColor aColor);
    void ShowFeedback();
    void ReleaseScan0Param();

    QTimer* FLongTimer = nullptr;
    int32_t FLongDown_TIME = 1000;
    uint32_t FClickInterval = 0;
    float FLongTimeX = 0, FLongTimeY = 0;
    bool FLongTimeDownOn = false;
    TAlphaColor FColor = 0xFF000000;
    TDrawMode FDrawMode = TDrawMode::dmFrame;
    TBPPointArray FPolygon;
    bool FInitialized = false;
    std::unique_ptr<TBitmap> FRenderBitmap;
    bool FShowCenter = false;
    TRenderEvent FOnRender;
    TBitmapResizeProc FOnRenderCanvasResize;
    TDebugInfoProc FOnDebugInfo;
    TXYEvent FOnLongTimeDown;
    TPaintEvent FOnPaint;
    TMouseEvent FOnMouseDown;
    TMouseMoveEvent FOnMouseMove;
    TMouseEvent FOnMouseUp;
    TClickEvent FOnClick;
    TShiftState FMouseShift;
    QImage FFeedback;
    bool FFeedbackOnly = false;
};
