#include "FmxToastForm.h"

#include "MscUtility.h"
#include "StringManage.h"
#include "UiDialogSupport.h"
#include "ui_FmxToastForm.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

TFmxToastForm* FmxToastForm = nullptr;

namespace {
constexpr int kFadeStep = 10;
constexpr int kMinAlpha = 50;
} // namespace

TFmxToastForm::TFmxToastForm(QWidget* aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      ui(std::make_unique<Ui::TFmxToastForm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(size());
    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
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
    for (int32_t i = 0; i < count; ++i)
        text += QStringLiteral("   ") + lines[i];
    ui->lblMessage->setText(text);
    if (!isVisible())
        CentreOnWindow(this);
    show();
    raise();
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
    if (elapsed < FDisplayMSec) {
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
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor::fromRgba(FFillColor));
}

void CreateFmxToastForm()
{
    if (!FmxToastForm)
        FmxToastForm = new TFmxToastForm();
}

void FreeFmxToastForm()
{
    delete FmxToastForm;
    FmxToastForm = nullptr;
}

void Toast(const QString& aMessage, uint32_t aMSec)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posted, not run: the caller never waits for the window, and toasts keep their order.
    QMetaObject::invokeMethod(
        app,
        [aMessage, aMSec] {
            if (FmxToastForm)
                FmxToastForm->ShowMessage(aMessage, aMSec);
        },
        Qt::QueuedConnection);
}
