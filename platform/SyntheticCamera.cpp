/*
 * Fakes a camera by painting a scene on a 640 x 480 canvas scaled to the chosen size: an outdoor
 * scene for the front side, an indoor one for the back, and three shapes crossing it. A thread
 * started by SetActive takes a copy of the configuration under FConfigMutex for each frame. It
 * reuses or repaints the still picture, adds the movers at the elapsed time, lightens the frame
 * for the torch and publishes it at the chosen frame rate. SetActive and StopThread end that
 * thread through FStopRequested and FStopCv, which share the same mutex. The static Frame and
 * StillScene make the same pictures without the thread.
 */
#include "SyntheticCamera.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <cmath>

namespace {

// Scenes are drawn on a 640 x 480 canvas and scaled to the capture size.
constexpr double kCanvasW = 640.0;
constexpr double kCanvasH = 480.0;

// Only BackCamera gets the indoor scene; Default and FrontCamera get the outdoor one.
bool IsBackScene(TCameraKind aKind) { return aKind == TCameraKind::BackCamera; }

void PaintOutdoor(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, 270);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(190, 220, 250));
    p.fillRect(QRectF(0, 0, kCanvasW, 270), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QPointF(560, 95), 32, 32);
    p.setBrush(QColor(120, 150, 120));
    p.drawPolygon(QPolygonF({{0, 230}, {120, 180}, {250, 220}, {380, 165}, {520, 215}, {640, 190}, {640, 270},
                             {0, 270}}));
    QLinearGradient ground(0, 260, 0, kCanvasH);
    ground.setColorAt(0, QColor(80, 160, 70));
    ground.setColorAt(1, QColor(40, 110, 40));
    p.fillRect(QRectF(0, 260, kCanvasW, 220), ground);
    // The road covers canvas rows 372 to 456, with a dash at row 411 every 60 pixels starting at x
    // = 10.
    p.fillRect(QRectF(0, 372, kCanvasW, 84), QColor(100, 100, 105));
    for (int x = 10; x < 640; x += 60)
        p.fillRect(QRectF(x, 411, 30, 5), QColor(235, 235, 225));
    // house
    p.fillRect(QRectF(80, 240, 150, 110), QColor(200, 120, 90));
    p.setBrush(QColor(140, 40, 40));
    p.drawPolygon(QPolygonF({{68, 242}, {155, 188}, {242, 242}}));
    p.fillRect(QRectF(140, 300, 30, 50), QColor(100, 60, 30));
    for (double x : {95.0, 190.0}) {
        p.fillRect(QRectF(x, 262, 30, 26), QColor(60, 40, 30));
        p.fillRect(QRectF(x + 3, 265, 24, 20), QColor(170, 210, 240));
    }
    // tree
    p.fillRect(QRectF(420, 240, 20, 80), QColor(110, 70, 40));
    p.setBrush(QColor(40, 120, 50));
    p.drawEllipse(QPointF(430, 215), 45, 40);
    p.setBrush(QColor(60, 140, 60));
    p.drawEllipse(QPointF(403, 240), 28, 24);
    p.drawEllipse(QPointF(458, 240), 28, 24);
    // fence
    for (int x = 260; x <= 400; x += 20)
        p.fillRect(QRectF(x, 318, 6, 40), QColor(225, 215, 190));
    p.fillRect(QRectF(258, 328, 150, 5), QColor(225, 215, 190));
}

void PaintIndoor(QPainter& p)
{
    QLinearGradient wall(0, 0, 0, 330);
    wall.setColorAt(0, QColor(70, 60, 55));
    wall.setColorAt(1, QColor(95, 85, 75));
    p.fillRect(QRectF(0, 0, kCanvasW, 330), wall);
    for (int x = 0; x < 640; x += 40)
        p.fillRect(QRectF(x, 0, 14, 330), QColor(0, 0, 0, 22));
    // window with an evening view
    p.fillRect(QRectF(56, 56, 168, 128), QColor(60, 45, 35));
    QLinearGradient view(0, 60, 0, 180);
    view.setColorAt(0, QColor(50, 70, 120));
    view.setColorAt(1, QColor(150, 110, 90));
    p.fillRect(QRectF(62, 62, 156, 116), view);
    p.fillRect(QRectF(137, 62, 6, 116), QColor(60, 45, 35));
    p.fillRect(QRectF(62, 117, 156, 6), QColor(60, 45, 35));
    // picture
    p.fillRect(QRectF(420, 70, 120, 84), QColor(170, 140, 60));
    p.fillRect(QRectF(428, 78, 104, 68), QColor(120, 150, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 90, 80));
    p.drawPolygon(QPolygonF({{428, 146}, {470, 96}, {500, 130}, {515, 112}, {532, 146}}));
    // shelf with books
    p.fillRect(QRectF(300, 262, 280, 10), QColor(120, 80, 50));
    const std::array<QColor, 8> books = {QColor(150, 40, 40), QColor(40, 90, 140), QColor(200, 170, 60),
                                         QColor(60, 120, 70), QColor(120, 60, 130), QColor(210, 110, 40),
                                         QColor(50, 50, 60), QColor(180, 180, 170)};
    double x = 310;
    for (size_t i = 0; i < books.size(); ++i) {
        // Heights and widths step through fixed cycles so that neighbours differ: the first book
        // is 14 x 34 and the second 23 x 44, each placed 3 pixels after the one before.
        const double h = 34 + double((i * 7) % 5) * 5;
        const double w = 14 + double((i * 3) % 4) * 3;
        p.fillRect(QRectF(x, 262 - h, w, h), books[i]);
        x += w + 3;
    }
    // floor tiles
    for (int ty = 0; ty < 5; ++ty)
        for (int tx = 0; tx < 16; ++tx)
            p.fillRect(QRectF(tx * 40, 330 + ty * 30, 40, 30),
                       (tx + ty) % 2 ? QColor(90, 70, 50) : QColor(112, 86, 60));
    // lamp
    p.fillRect(QRectF(560, 220, 6, 150), QColor(40, 40, 40));
    p.setBrush(QColor(230, 200, 140));
    p.drawPolygon(QPolygonF({{538, 222}, {588, 222}, {576, 186}, {550, 186}}));
}

// Each mover keeps to its own band of rows, so no pixel is ever crossed by two.
struct TMover {
    double Top;      // canvas rows Top .. Top + Height
    double Width;
    double Height;
    double Period;   // seconds per crossing, chosen not to divide common sampling intervals
    double Phase;    // start offset, fraction of a crossing
    bool Rightward;
    QColor Front;
    QColor Back;
};

// The bands are rows 48 to 66, 150 to 194 and 384 to 430, none of them overlapping.
const std::array<TMover, 3> kMovers = {{
    {48, 44, 18, 2.9, 0.15, true, QColor(40, 40, 50), QColor(235, 235, 240)},      // bird / paper plane
    {150, 44, 44, 1.7, 0.55, false, QColor(220, 40, 40), QColor(240, 200, 40)},    // ball
    {384, 96, 46, 2.3, 0.35, true, QColor(30, 80, 200), QColor(35, 35, 35)},       // car / robot cleaner
}};

void PaintMovers(QImage& aFrame, TCameraKind aKind, int64_t aMicroSec)
{
    QPainter p(&aFrame);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(aFrame.width() / kCanvasW, aFrame.height() / kCanvasH);
    p.setPen(Qt::NoPen);
    const double seconds = double(aMicroSec) / 1e6;
    for (size_t i = 0; i < kMovers.size(); ++i) {
        const TMover& m = kMovers[i];
        // The position depends only on the timestamp, so any frame can be redrawn exactly. For the
        // first mover at 1.45 s the phase is 1.45 / 2.9 + 0.15 = 0.65.
        const double phase = std::fmod(seconds / m.Period + m.Phase, 1.0);
        // A crossing covers the canvas width plus the mover's own width, so the mover starts and
        // ends fully out of view. Continuing the example, travel is 0.65 x 684 = 444.6 and the
        // left edge sits at 400.6.
        const double travel = phase * (kCanvasW + m.Width);
        // Rightward movers run from left = -Width to 640, and leftward ones from 640 to -Width.
        const double left = m.Rightward ? travel - m.Width : kCanvasW - travel;
        const QRectF box(left, m.Top, m.Width, m.Height);
        p.setBrush(IsBackScene(aKind) ? m.Back : m.Front);
        // The index picks the shape: the first mover is a notched arrowhead, the second a disc,
        // and the third a body on two wheels.
        if (i == 1) {
            p.drawEllipse(box);
        } else if (i == 0) {
            p.drawPolygon(QPolygonF({box.topLeft(), QPointF(box.center().x(), box.bottom()), box.topRight(),
                                     QPointF(box.center().x(), box.top() + m.Height / 3)}));
        } else {
            // The body leaves its bottom 10 rows free. The wheels have radius 10, with centres 22
            // in from each side and 10 above the bottom.
            p.drawRoundedRect(box.adjusted(0, 0, 0, -10), 8, 8);
            p.setBrush(QColor(20, 20, 20));
            p.drawEllipse(QPointF(box.left() + 22, box.bottom() - 10), 10, 10);
            p.drawEllipse(QPointF(box.right() - 22, box.bottom() - 10), 10, 10);
        }
    }
}

QImage PaintStill(TCameraKind aKind, int aWidth, int aHeight)
{
    QImage img(aWidth, aHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(aWidth / kCanvasW, aHeight / kCanvasH);
    if (IsBackScene(aKind))
        PaintIndoor(p);
    else
        PaintOutdoor(p);
    return img;
}

// Raises every colour channel a good part of the way towards white.
void LightUp(QImage& aFrame)
{
    std::array<uint8_t, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = uint8_t(v + (255 - v) * 2 / 5);
    for (int y = 0; y < aFrame.height(); ++y) {
        uint8_t* px = aFrame.scanLine(y);
        // Each pixel is four bytes; only the first three change and the fourth is left as it is.
        for (int x = 0; x < aFrame.width(); ++x, px += 4) {
            px[0] = lut[px[0]];
            px[1] = lut[px[1]];
            px[2] = lut[px[2]];
        }
    }
}

// RGB32 keeps 0xFF in the alpha byte, so it is already valid 32-bit BGRA.
QImage Finish(QImage aFrame, bool aTorchLit)
{
    if (aTorchLit)
        LightUp(aFrame);
    // Only the format tag changes; the pixel bytes stay as they are.
    aFrame.reinterpretAsFormat(QImage::Format_ARGB32);
    return aFrame;
}

} // namespace

TSyntheticCamera::TSyntheticCamera(QObject* aOwner) : TCameraComponent(aOwner)
{
    // The default is the middle entry, 640 x 480 at 30 frames per second.
    FConfig.Setting = Settings()[1];
}

TSyntheticCamera::~TSyntheticCamera()
{
    FWanted = false;
    StopThread();
}

TVideoCaptureSettingArray TSyntheticCamera::Settings()
{
    return {{320, 240, 30.0}, {640, 480, 30.0}, {1280, 720, 30.0}};
}

// Both flags are needed. Right after SetActive(true) the thread may not yet have set FRunning, and
// after SetActive(false) FWanted turns false before the thread leaves.
bool TSyntheticCamera::Active() const { return FWanted && FRunning; }

void TSyntheticCamera::SetActive(bool aValue)
{
    if (!aValue) {
        // Reads inactive at once; the thread leaves at its next wake-up and is joined
        // later, so a frame handler still waiting for this thread cannot block it.
        FWanted = false;
        {
            std::lock_guard lock(FConfigMutex);
            FStopRequested = true;
        }
        FStopCv.notify_all();
        ClearFrame();
        return;
    }
    if (FWanted)
        return;
    // A thread told to stop by an earlier SetActive(false) is joined here and the stop flag reset
    // before the new thread starts; otherwise the new thread would leave at its first wait.
    StopThread();
    ClearFrame();
    FWanted = true;
    FThread = std::thread([this] { CaptureLoop(); });
}

void TSyntheticCamera::StopThread()
{
    {
        std::lock_guard lock(FConfigMutex);
        FStopRequested = true;
    }
    FStopCv.notify_all();
    if (FThread.joinable())
        FThread.join();
    // Reset after the join so that the next thread does not see an old request.
    std::lock_guard lock(FConfigMutex);
    FStopRequested = false;
}

TCameraKind TSyntheticCamera::Kind() const { return Config().Kind; }

void TSyntheticCamera::SetKind(TCameraKind aKind)
{
    std::lock_guard lock(FConfigMutex);
    FConfig.Kind = aKind;
}

TTorchMode TSyntheticCamera::TorchMode() const { return Config().Torch; }

void TSyntheticCamera::SetTorchMode(TTorchMode aMode)
{
    std::lock_guard lock(FConfigMutex);
    FConfig.Torch = aMode;
}

TVideoCaptureSettingArray TSyntheticCamera::GetDefaultCanvasCaptureSettings() const { return Settings(); }

TVideoCaptureSetting TSyntheticCamera::CaptureSetting() const { return Config().Setting; }

void TSyntheticCamera::ApplyCaptureSetting(const TVideoCaptureSetting& aSetting)
{
    for (const TVideoCaptureSetting& s : Settings()) {
        // Only the size is matched, and the listed rate is taken: 640 x 480 at 15 fps is stored as
        // 640 x 480 at 30. An unlisted size changes nothing.
        if (s.Width == aSetting.Width && s.Height == aSetting.Height) {
            std::lock_guard lock(FConfigMutex);
            FConfig.Setting = s;
            return;
        }
    }
}

QImage TSyntheticCamera::StillScene() const
{
    // One copy taken under the lock, so the kind, size and torch all come from the same state.
    const TConfig c = Config();
    return StillScene(c.Kind, c.Setting.Width, c.Setting.Height, TorchLit(c.Kind, c.Torch));
}

QImage TSyntheticCamera::StillScene(TCameraKind aKind, int aWidth, int aHeight, bool aTorchLit)
{
    return Finish(PaintStill(aKind, aWidth, aHeight), aTorchLit);
}

QImage TSyntheticCamera::Frame(TCameraKind aKind, int aWidth, int aHeight, bool aTorchLit, int64_t aMicroSec)
{
    QImage frame = PaintStill(aKind, aWidth, aHeight);
    PaintMovers(frame, aKind, aMicroSec);
    return Finish(std::move(frame), aTorchLit);
}

bool TSyntheticCamera::TorchLit(TCameraKind aKind, TTorchMode aMode)
{
    // ModeOn always lights the frame, ModeAuto lights only the back camera's indoor scene, and
    // ModeOff never does.
    return aMode == TTorchMode::ModeOn || (aMode == TTorchMode::ModeAuto && IsBackScene(aKind));
}

TSyntheticCamera::TConfig TSyntheticCamera::Config() const
{
    std::lock_guard lock(FConfigMutex);
    return FConfig;
}

void TSyntheticCamera::CaptureLoop()
{
    using clock = std::chrono::steady_clock;
    FRunning = true;
    QImage still;
    TConfig stillFor;
    // next starts at now, so the first frame is made without waiting.
    auto next = clock::now();
    for (;;) {
        TConfig c;
        {
            std::unique_lock lock(FConfigMutex);
            // The wait returns true only when a stop was requested; otherwise it returns when next
            // is reached. The configuration is copied while the lock is still held.
            if (FStopCv.wait_until(lock, next, [this] { return FStopRequested; }))
                break;
            c = FConfig;
        }
        // The still picture is painted once per side and size; each frame copies it.
        if (still.isNull() || c.Kind != stillFor.Kind || c.Setting != stillFor.Setting) {
            still = PaintStill(c.Kind, c.Setting.Width, c.Setting.Height);
            stillFor = c;
        }
        // The torch is applied later to this copy, so changing the torch needs no repaint of the
        // still.
        QImage frame = still.copy();
        PaintMovers(frame, c.Kind, ElapsedMicroSec());
        PublishFrame(Finish(std::move(frame), TorchLit(c.Kind, c.Torch)));

        // Each target time is stepped from the previous target rather than from now, so drawing
        // time does not lower the rate. At 30 fps the step is llround(33333.3) = 33333 µs.
        next += std::chrono::microseconds(std::llround(1e6 / c.Setting.FrameRate));
        const auto now = clock::now();
        if (next < now) // late (a slow handler): skip frames rather than burst
            next = now;
    }
    // Cleared on leaving, so Active reads false once the thread has ended.
    FRunning = false;
}
