// The main view: the live camera frame or the current picture, fitted and centred
// over black, with the render counter, rate and drawing time in the status bar.
#include "MainForm.h"

#include "ui_MainForm.h"

#include "MscUtility.h"
#include "RastPaint.h"
#include "RastViewControl.h"
#include "VaxoCameraManage.h"

#include <QLabel>
#include <cmath>

namespace {

constexpr TAlphaColor kOpaqueBlack = 0xFF000000;
constexpr int32_t kUnfittedBoxWidth = 640;
constexpr int32_t kUnfittedBoxHeight = 320;

// The rate display's state lives for the whole run.
uint32_t RenderCounter = 0;
uint32_t RenderReferenceTick = 0;

// Paints aSource into a box of aBoxW x aBoxH centred in aRender, over aFill.
void PaintIntoBox(TBitmap& aSource, TBitmap* aRender, int32_t aBoxW, int32_t aBoxH, TAlphaColor aFill)
{
    TRastView view;
    RastViewControler->InitialView(view);
    const int32_t wr = aRender->Width(), hr = aRender->Height();
    RastViewControler->RefreshView1(view, 0, 0, aSource.Width() - 1, aSource.Height() - 1,
                                    wr / 2 - aBoxW / 2, hr / 2 - aBoxH / 2, wr / 2 + aBoxW / 2, hr / 2 + aBoxH / 2);
    RastPainter->FillTBitmap(aRender, aFill, nullptr);
    RastPainter->PaintTBitmap(nullptr, view, aRender, &aSource);
}

} // namespace

void TMainForm::rbMainRender(QObject*, TBitmap* RenderBmp)
{
    if (FStopRender || !RenderBmp)
        return;
    const uint32_t start = GetTickCountMSec();
    TBitmap* source = VaxoCameraManager->CameraActive() ? VaxoCameraManager->CameraBitmap() : FActBitmap.get();
    if (!source)
        return;
    const bool fit = ui->ckbxFitImage->isChecked();
    // The render bitmap has device pixels: the unfitted box keeps its size on the screen.
    const double ratio = ui->rbMain->devicePixelRatioF();
    PaintIntoBox(*source, RenderBmp, fit ? RenderBmp->Width() : int32_t(std::lround(kUnfittedBoxWidth * ratio)),
                 fit ? RenderBmp->Height() : int32_t(std::lround(kUnfittedBoxHeight * ratio)), kOpaqueBlack);
    UpdateRenderRate(GetTickCountMSec() - start);
}

void TMainForm::UpdateRenderRate(uint32_t aDrawMSec)
{
    RenderCounter = (RenderCounter + 1) % 100;
    const uint32_t now = GetTickCountMSec();
    if (RenderCounter == 0) {
        RenderReferenceTick = now;
        FInfo[0]->setText(QStringLiteral("0"));
    } else {
        const uint32_t span = now - RenderReferenceTick;
        // No time since the reference tick yet: show the count itself as the rate.
        const float rate = span == 0 ? float(RenderCounter * 1000.0) : float(RenderCounter * 1000.0 / span);
        FInfo[0]->setText(QString::asprintf("%s : F%d", qPrintable(QString::asprintf("%d", int(RenderCounter))),
                                            int(std::lrint(rate))));
    }
    FInfo[1]->setText(QString::asprintf("T:%d", int(aDrawMSec)));
}
