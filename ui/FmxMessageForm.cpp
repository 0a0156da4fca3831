#include "FmxMessageForm.h"

#include "MscUtility.h"
#include "StringManage.h"
#include "UiDialogSupport.h"
#include "ui_FmxMessageForm.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMinFormWidth = 200;
constexpr int kLineWidthMargin = 30;
} // namespace

TFmxMessageForm::TFmxMessageForm(QWidget* aParent)
    : QDialog(aParent), ui(std::make_unique<Ui::TFmxMessageForm>())
{
    ui->setupUi(this);
    TranslateDialogTexts(this);
    SetFixedDialogFrame(this);
    // Only the panel shows: the fill keeps its colour but loses all opacity. The window is
    // cut to the panel (SetMessage), so no see-through area is left for a desktop without a
    // compositor to paint black, and it carries the heading as its title.
    FFillColor &= 0x00FFFFFFu;
    setWindowTitle(ui->Label1->text());
    FDesignedHeight = height();
    resize(width(), ui->pnlMsg->minimumHeight());
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { Press(FOnPressOk, QDialog::Accepted); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { Press(FOnPressCancel, QDialog::Rejected); });
}

TFmxMessageForm::~TFmxMessageForm() = default;

QFrame* TFmxMessageForm::pnlMsg() const { return ui->pnlMsg; }
QPlainTextEdit* TFmxMessageForm::moMessage() const { return ui->moMessage; }
QPushButton* TFmxMessageForm::btnOk() const { return ui->btnOk; }
QPushButton* TFmxMessageForm::btnCancel() const { return ui->btnCancel; }

void TFmxMessageForm::SetMessage(const QString& aMessage)
{
    QString text = aMessage;
    // An empty line survives as a line of one space.
    text.replace(QStringLiteral("\r\r"), QStringLiteral("\r \r"));
    int32_t count = 0;
    T256Strings lines;
    StringManager->GetT256Strings(text, QStringLiteral("\r"), count, lines, false);
    if (count <= 0)
        return;
    ui->moMessage->clear();
    int32_t longest = 0;
    for (int32_t i = 0; i < count; ++i) {
        ui->moMessage->appendPlainText(lines[i]);
        if (lines[i].length() > lines[longest].length())
            longest = i;
    }
    ensurePolished();
    layout()->activate();
    const QFontMetricsF metrics(ui->moMessage->font());
    const double w = metrics.horizontalAdvance(lines[longest]);
    const double h = metrics.height();
    const double t = ui->Label1->height() + ui->Layout1->height();
    const double panel = std::max(t + h, std::min(t + h * (count + 2), double(FDesignedHeight)));
    const int panelHeight = int(std::lrint(panel));
    ui->pnlMsg->setFixedHeight(panelHeight);
    layout()->activate(); // the window may shrink to the panel only once its layout knows
    const double formWidth = std::max(double(kMinFormWidth), std::min(w + kLineWidthMargin, double(width())));
    resize(int(std::lrint(formWidth)), panelHeight);
}

void TFmxMessageForm::Press(const TNotifyEvent& aAction, int aModalResult)
{
    if (aAction)
        RunGuarded([&] { aAction(this); });
    done(aModalResult);
}

void TFmxMessageForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The panel's rounded corners sit on the fill's colour, opaque.
    painter.fillRect(rect(), QColor::fromRgba(FFillColor | 0xFF000000u));
}

void TFmxMessageForm::Execute(const QString& aMessage, const TNotifyEvent& aOnOk, const TNotifyEvent& aOnCancel)
{
    auto form = std::make_unique<TFmxMessageForm>();
    form->SetMessage(aMessage);
    form->SetOnPressOK(aOnOk);
    form->SetOnPressCancel(aOnCancel);
    ExecCentred(form.get());
    WaitMSec(50);
}
