/*
 * Shows short notices in one shared frameless window that closes itself. Toast posts the text to
 * the UI thread's queue, and ShowMessage runs there: it joins the lines, lets long paths wrap,
 * sizes the window to the text, centres it and shows it. Showing starts a timer whose ticks lower
 * the fill's alpha until the display time has passed; the next tick closes the window. Toasts
 * appear only after CreateFmxToastForm and are dropped after FreeFmxToastForm.
 */
#include "FmxToastForm.h"

#include "MscUtility.h"
#include "StringManage.h"
#include "UiDialogSupport.h"
#include "ui_FmxToastForm.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>

TFmxToastForm* FmxToastForm = nullptr;

namespace {
constexpr int kFadeStep = 10;
constexpr int kMinAlpha = 50;
constexpr QChar kBreakHere(0x200B); // zero-width space: a place where a line may break

// A long path has no blank to break at: it may break after each folder.
QString BreakablePaths(const QString& aText)
{
    QString out;
    // Room for about one break mark per eight characters is reserved ahead, so most texts grow
    // without reallocating.
    out.reserve(aText.size() + aText.size() / 8);
    for (const QChar c : aText) {
        out += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += kBreakHere;
    }
    return out;
}
} // namespace

TFmxToastForm::TFmxToastForm(QWidget* aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      ui(std::make_unique<Ui::TFmxToastForm>())
{
    ui->setupUi(this);
    // A translucent background lets the painted alpha show through; together with the focus flags
    // above, showing the toast leaves focus in the program's window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The size from the form design is the lower bound that FitToText never goes below.
    FDesignSize = size();
    setFixedSize(FDesignSize);
    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    // Not started here: showEvent starts the timer and records the start time.
    FTimer1->setInterval(300);
    connect(FTimer1, &QTimer::timeout, this, &TFmxToastForm::Timer1Timer);
}

TFmxToastForm::~TFmxToastForm() = default;

QLabel* TFmxToastForm::lblMessage() const { return ui->lblMessage; }

void TFmxToastForm::ShowMessage(const QString& aMessage, uint32_t aMSec)
{
    SetDisplayMSec(aMSec);
    int32_t count = 0;
    T256Strings lines;
    StringManager->GetT256Strings(aMessage, QStringLiteral("\r"), count, lines, false);
    QString text;
    // Each line gets three leading blanks and no break, so the lines run on as one paragraph that
    // the label wraps.
    for (int32_t i = 0; i < count; ++i)
        text += QStringLiteral("   ") + lines[i];
    ui->lblMessage->setText(BreakablePaths(text));
    FitToText();
    CentreOnWindow(this);
    // show() on a window that is already visible sends no new show event, so the start time and
    // the timer keep running from the first show.
    show();
    raise();
}

void TFmxToastForm::FitToText()
{
    // At least the designed size; wider for a long text, up to most of the program's
    // window, then taller as the text wraps.
    ensurePolished();
    ui->lblMessage->ensurePolished();
    const QRect area = ProgramWindowArea(this);
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = ui->lblMessage->contentsMargins();
    const int frame = outer.left() + outer.right() + inner.left() + inner.right();
    // maxWidth is never below the designed width, even in a small program window.
    const int maxWidth = std::max(FDesignSize.width(), area.width() * 9 / 10);
    const int textWidth = ui->lblMessage->fontMetrics().horizontalAdvance(ui->lblMessage->text()) + 2;
    // Example: with a designed width of 200, a 1000-wide area, and text 500 wide plus 20 of
    // margins, the width is 520; a 2000-wide text stops at 900 and wraps to more height.
    const int width = std::clamp(textWidth + frame, FDesignSize.width(), maxWidth);
    const int labelHeight = ui->lblMessage->heightForWidth(width - outer.left() - outer.right());
    const int height = std::clamp(labelHeight + outer.top() + outer.bottom(), FDesignSize.height(),
                                  std::max(FDesignSize.height(), area.height()));
    setFixedSize(width, height);
}

void TFmxToastForm::showEvent(QShowEvent* aEvent)
{
    QWidget::showEvent(aEvent);
    FStartTime = GetTickCountMSec();
    FTimer1->start();
}

void TFmxToastForm::Timer1Timer()
{
    const uint32_t elapsed = GetTickCountMSec() - FStartTime;
    // With the 300 ms interval and a 1000 ms display time, the ticks at about 300, 600 and 900 ms
    // fade the window, and the tick at 1200 closes it.
    if (elapsed < FDisplayMSec) {
        // Each tick lowers the alpha by kFadeStep but never below kMinAlpha (70, 60, 50, 50); the
        // colour bits are kept.
        const int alpha = std::max(kMinAlpha, int(FFillColor >> 24) - kFadeStep);
        FFillColor = (TAlphaColor(alpha) << 24) | (FFillColor & 0x00FFFFFFu);
        update();
        return;
    }
    FTimer1->stop();
    close();
}

void TFmxToastForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the fill with its alpha as it is instead of blending, so the window is
    // exactly as transparent as the alpha says.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor::fromRgba(FFillColor));
}

void CreateFmxToastForm()
{
    // A second call keeps the existing window.
    if (!FmxToastForm)
        FmxToastForm = new TFmxToastForm();
}

void FreeFmxToastForm()
{
    delete FmxToastForm;
    // Nulled so that queued toasts and later calls find no window.
    FmxToastForm = nullptr;
}

void Toast(const QString& aMessage, uint32_t aMSec)
{
    // Without an application object there is no queue to post to, so the toast is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posted, not run: the caller never waits for the window, and toasts keep their order.
    QMetaObject::invokeMethod(
        app,
        [aMessage, aMSec] {
            // Checked when the queued call runs, not when Toast was called, so a toast still
            // queued at FreeFmxToastForm is dropped.
            if (FmxToastForm)
                FmxToastForm->ShowMessage(aMessage, aMSec);
        },
        Qt::QueuedConnection);
}
