#pragma once
// The confirmation dialog: a text of one or more lines with "OK" and "Cancel", each
// running the action the caller attached to it.
#include "Bitmap.h"
#include "DialogFront.h"

#include <QDialog>
#include <memory>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace Ui {
class TFmxMessageForm;
}

class TFmxMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TFmxMessageForm(QWidget* aParent = nullptr);
    ~TFmxMessageForm() override;

    const TNotifyEvent& OnPressOK() const { return FOnPressOk; }
    void SetOnPressOK(const TNotifyEvent& v) { FOnPressOk = v; }
    const TNotifyEvent& OnPressCancel() const { return FOnPressCancel; }
    void SetOnPressCancel(const TNotifyEvent& v) { FOnPressCancel = v; }
    TAlphaColor FillColor() const { return FFillColor; }

    // Fills the memo with the message's lines and sizes the panel and the window to them.
    void SetMessage(const QString& aMessage);

    QFrame* pnlMsg() const;
    QPlainTextEdit* moMessage() const;
    QPushButton* btnOk() const;
    QPushButton* btnCancel() const;

    static void Execute(const QString& aMessage, const TNotifyEvent& aOnOk, const TNotifyEvent& aOnCancel);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void Press(const TNotifyEvent& aAction, int aModalResult);

    std::unique_ptr<Ui::TFmxMessageForm> ui;
    TNotifyEvent FOnPressOk;
    TNotifyEvent FOnPressCancel;
    TAlphaColor FFillColor = 0xBE00034F;
    int FDesignedHeight = 0; // the most the panel may grow to
};
