#pragma once
// The program's toast: a borderless, half-transparent window that shows a short
// text for a while and fades a little more at every tick while it is shown.
#include "Bitmap.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class QLabel;
class QTimer;
namespace Ui {
class TFmxToastForm;
}

class TFmxToastForm : public QWidget {
    Q_OBJECT
public:
    explicit TFmxToastForm(QWidget* aParent = nullptr);
    ~TFmxToastForm() override;

    uint32_t DisplayMSec() const { return FDisplayMSec; }
    void SetDisplayMSec(uint32_t v) { FDisplayMSec = v; }
    TAlphaColor FillColor() const { return FFillColor; }
    // Tick count when the window last became visible.
    uint32_t StartTime() const { return FStartTime; }
    QLabel* lblMessage() const;
    QTimer* Timer1() const { return FTimer1; }

    // The display step of a toast: new text and time, then show (or keep showing).
    void ShowMessage(const QString& aMessage, uint32_t aMSec);

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;

private:
    // Sized to the text, within the program's window.
    void FitToText();

    std::unique_ptr<Ui::TFmxToastForm> ui;
    QSize FDesignSize;
    QTimer* FTimer1 = nullptr;
    uint32_t FStartTime = 0;
    uint32_t FDisplayMSec = 1000;
    TAlphaColor FFillColor = 0xBE000000;
};

// The one toast window of the program; null before start-up and after shutdown.
extern TFmxToastForm* FmxToastForm;
void CreateFmxToastForm();
void FreeFmxToastForm();

// Returns at once; the toast shows when the UI thread next processes its queue.
// Dropped when there is no toast window. Safe to call from any thread.
void Toast(const QString& aMessage, uint32_t aMSec);
