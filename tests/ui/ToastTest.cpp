/*
 * Exercises the toast window two ways: ShowToast, which queues its work onto the shared
 * FmxToastForm so nothing shows until the UI thread runs its events, and a local TFmxToastForm
 * whose fade tick Timer1Timer is called by hand. The tests pin several behaviours. Each non-empty
 * line of text follows three spaces. A 300 ms tick lowers the fill's alpha by ten, down to a floor
 * of 50. The form hides once the display time has passed, and the start time is kept across
 * toasts. Long text makes the window grow, but it stays inside the parent window.
 */
#include "DialogFront.h"
#include "FmxToastForm.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The top byte of the ARGB fill; the default 0xBE000000 gives 190.
int Alpha(const TFmxToastForm& aForm) { return int(aForm.FillColor() >> 24); }

TEST(Toast, ReturnsBeforeTheWindowShowsThenJoinsLinesWithThreeSpaces)
{
    ASSERT_NE(FmxToastForm, nullptr);
    FmxToastForm->hide();
    // A carriage return separates lines; the call only posts the work, so the next check still
    // sees a hidden form.
    ShowToast(QStringLiteral("Line1\rLine2"), 1000);
    EXPECT_FALSE(FmxToastForm->isVisible());
    uitest::ProcessEvents();
    EXPECT_TRUE(FmxToastForm->isVisible());
    EXPECT_EQ(FmxToastForm->lblMessage()->text(), QStringLiteral("   Line1   Line2"));
    EXPECT_EQ(FmxToastForm->DisplayMSec(), 1000u);
    EXPECT_TRUE(FmxToastForm->Timer1()->isActive());
    // The fade timer ticks every 300 ms, apart from the 1000 ms display time.
    EXPECT_EQ(FmxToastForm->Timer1()->interval(), 300);
    FmxToastForm->hide();
}

TEST(Toast, EmptyLinesAreDropped)
{
    // The leading, doubled and trailing separators make empty lines that add no spaces.
    ShowToast(QStringLiteral("\rA\r\rB\r"), 500);
    uitest::ProcessEvents();
    EXPECT_EQ(FmxToastForm->lblMessage()->text(), QStringLiteral("   A   B"));
    FmxToastForm->hide();
}

TEST(Toast, CallsFromAnotherThreadArriveOnTheUiThreadInOrder)
{
    FmxToastForm->hide();
    // Both calls come from off the UI thread and must be queued in order, so the label ends on the
    // later text.
    QThread* worker = QThread::create([] {
        ShowToast(QStringLiteral("first"), 1000);
        ShowToast(QStringLiteral("second"), 1000);
    });
    worker->start();
    // Joined before the queue runs, so both posts are already waiting.
    worker->wait();
    delete worker;
    uitest::ProcessEvents();
    EXPECT_EQ(FmxToastForm->lblMessage()->text(), QStringLiteral("   second"));
    FmxToastForm->hide();
}

TEST(ToastForm, FadesTenPerTickWhileShownThenHides)
{
    TFmxToastForm form;
    EXPECT_EQ(form.DisplayMSec(), 1000u);
    EXPECT_EQ(form.FillColor(), 0xBE000000u);
    form.ShowMessage(QStringLiteral("Line1\rLine2"), 1000);
    ASSERT_TRUE(form.isVisible());
    // 190 less ten per tick gives 180, 170, 160.
    for (int expected : {180, 170, 160}) {
        form.Timer1Timer();
        EXPECT_EQ(Alpha(form), expected);
        EXPECT_EQ(form.FillColor() & 0xFFFFFFu, 0u);
    }
    EXPECT_TRUE(form.isVisible());
    // The window's own timer closes it once the display time has passed.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    EXPECT_FALSE(form.Timer1()->isActive());
}

TEST(ToastForm, FadeStopsAtFiftyAndIsNotUndoneByTheNextToast)
{
    TFmxToastForm form;
    form.ShowMessage(QStringLiteral("a"), 60000);
    // Twenty ticks would take 190 to -10; the fade holds at 50 instead.
    for (int i = 0; i < 20; ++i)
        form.Timer1Timer();
    EXPECT_EQ(Alpha(form), 50);
    form.hide();
    form.ShowMessage(QStringLiteral("b"), 60000);
    // Showing again does not put the alpha back to 190.
    EXPECT_EQ(Alpha(form), 50);
}

TEST(ToastForm, SecondToastReplacesTextButKeepsTheClock)
{
    TFmxToastForm form;
    form.ShowMessage(QStringLiteral("first"), 2000);
    const uint32_t started = form.StartTime();
    QTest::qWait(20);
    form.ShowMessage(QStringLiteral("second"), 1000);
    EXPECT_EQ(form.lblMessage()->text(), QStringLiteral("   second"));
    EXPECT_EQ(form.DisplayMSec(), 1000u);
    // The first toast's start time stays, so the new 1000 ms counts from the first call.
    EXPECT_EQ(form.StartTime(), started);
}

TEST(ToastForm, SizedToItsTextWithinTheWindowAndLongPathsWrap)
{
    QWidget window;
    window.setGeometry(100, 100, 640, 480);
    window.show();
    TFmxToastForm form;
    form.ShowMessage(QStringLiteral("Start Camera."), 1000);
    const QSize designed = form.size();
    EXPECT_EQ(designed, QSize(234, 184)); // a short text keeps the designed size

    const QString path = QStringLiteral("/home/someone/Pictures/holiday-2026/a-rather-long-folder-name/") +
                         QStringLiteral("background-2026-12-14-043000.png");
    form.ShowMessage(QStringLiteral("File saved \"%1\"").arg(path), 1000);
    const QLabel* label = form.lblMessage();
    EXPECT_GT(form.width(), designed.width());
    EXPECT_LE(form.width(), window.width());
    EXPECT_LE(form.height(), window.height());
    // Every part of the text has room: no word wider than the label, no line below it.
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_TRUE(window.geometry().contains(form.geometry().center(), true));
    // Zero-width spaces may be set into the text so the path can break; with them removed it is
    // the message as given.
    EXPECT_EQ(label->text().remove(QChar(0x200B)), QStringLiteral("   File saved \"%1\"").arg(path));
    form.hide();
}

TEST(ToastForm, HidesAtTheFirstTickOnceTheTimeHasPassed)
{
    TFmxToastForm form;
    // With 0 ms the time has passed at once, so the first tick hides the form and stops the timer
    // before any fade step.
    form.ShowMessage(QStringLiteral("gone"), 0);
    const int alpha = Alpha(form);
    form.Timer1Timer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1()->isActive());
    EXPECT_EQ(Alpha(form), alpha);
}

} // namespace
