/*
 * Implements the camera test helpers: a fake camera whose switching can be hooked or refused, a
 * recorder that replaces the dialog hooks on the shared dialog front and puts the old ones back
 * when destroyed, a polling wait, and pixel comparisons that check generated frames against a
 * still scene.
 */
#include "CameraTestSupport.h"

#include "MscUtility.h"

#include <algorithm>

void TFakeCamera::SetActive(bool aValue)
{
    // The hook runs even when Reachable is false, so a test can act in the middle of a switch that
    // the camera then ignores.
    if (OnSetActive)
        OnSetActive(aValue);
    if (Reachable)
        FActive = aValue;
}

void TFakeCamera::Push(const QImage& aFrame)
{
    // Raising is atomic and stays true for the whole publish, so another thread can spin on it to
    // learn that a frame is inside the frame event.
    Raising = true;
    PublishFrame(aFrame);
    Raising = false;
}

// FSaved copies the whole dialog front before any hook is replaced, and the destructor restores
// that copy.
TDialogRecorder::TDialogRecorder() : FSaved(DialogFront())
{
    DialogFront().Toast = [this](const QString& aMessage, uint32_t) { Toasts << aMessage; };
    DialogFront().ListBox = [this](const QString& aCaption, const QStringList& aRows,
                                   const TSetIntegerProc& aCallback, bool) {
        Captions << aCaption;
        Rows.push_back(aRows);
        // Answers are used front first; once they run out, -1 goes to both the callback (with a
        // null sender) and the return value.
        int32_t answer = -1;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.erase(Answers.begin());
        }
        if (aCallback)
            aCallback(nullptr, answer);
        return answer;
    };
}

TDialogRecorder::~TDialogRecorder() { DialogFront() = FSaved; }

bool WaitUntil(const std::function<bool()>& aDone, uint32_t aMaxMSec)
{
    const uint32_t start = GetTickCountMSec();
    // aDone is checked before the first sleep, so a condition that already holds returns at once.
    while (!aDone()) {
        if (GetTickCountMSec() - start >= aMaxMSec)
            return false;
        WaitMSec(10);
    }
    return true;
}

double EqualPixelFraction(const QImage& a, const QImage& b)
{
    // A null image is 0x0, so two null images would otherwise divide 0 by 0.
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    // Both images are converted so that each scanline can be read as QRgb whatever the source
    // format; the 0xFFFFFF mask then ignores alpha.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int64_t same = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            same += (p[col] & 0xFFFFFF) == (q[col] & 0xFFFFFF);
    }
    // For example, 76 032 equal pixels out of 320x240 = 76 800 give 0.99.
    return double(same) / (double(x.width()) * x.height());
}

QImage MedianImage(const std::vector<QImage>& aFrames)
{
    // aFrames must not be empty, and every frame must have the first frame's size.
    QImage out(aFrames.front().size(), QImage::Format_ARGB32);
    std::vector<uint8_t> values(aFrames.size());
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* dst = out.scanLine(y);
        // Each byte of the 4-byte pixel is a separate channel, alpha included, so each channel
        // gets its own median.
        for (int x = 0; x < out.width() * 4; ++x) {
            for (size_t i = 0; i < aFrames.size(); ++i)
                values[i] = aFrames[i].constScanLine(y)[x];
            // Index (n-1)/2 is the lower middle value: for 10 frames it is index 4, the fifth
            // smallest; for 5 frames it is index 2, the true median.
            std::nth_element(values.begin(), values.begin() + (values.size() - 1) / 2, values.end());
            dst[x] = values[(values.size() - 1) / 2];
        }
    }
    return out;
}

QImage Filled(int aWidth, int aHeight, QRgb aColor)
{
    QImage img(aWidth, aHeight, QImage::Format_ARGB32);
    img.fill(aColor);
    return img;
}
