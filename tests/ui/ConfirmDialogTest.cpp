/*
 * Tests TFmxMessageForm and ShowConfirmDialog: how a message is split into memo lines, how the
 * form sizes itself to the longest line and the line count within fixed bounds, and which callback
 * each button runs before the form goes away. LineWidth and LineHeight measure with the memo's own
 * font, so expected sizes follow whatever font the platform supplies.
 */
#include "DialogFront.h"
#include "FmxMessageForm.h"
#include "UiTestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QStringList MemoLines(const TFmxMessageForm& aForm)
{
    QStringList lines;
    for (QTextBlock block = aForm.moMessage()->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

double LineHeight(const TFmxMessageForm& aForm) { return QFontMetricsF(aForm.moMessage()->font()).height(); }
double LineWidth(const TFmxMessageForm& aForm, const QString& aLine)
{
    return QFontMetricsF(aForm.moMessage()->font()).horizontalAdvance(aLine);
}

TEST(ConfirmDialog, DoubleCarriageReturnKeepsAnEmptyLineAsOneSpace)
{
    TFmxMessageForm form;
    form.SetMessage(QStringLiteral("A\r\rB"));
    EXPECT_EQ(MemoLines(form), (QStringList{"A", " ", "B"}));
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), QStringLiteral("Confirm"));
}

TEST(ConfirmDialog, WindowIsItsPanelTitledByItsHeading)
{
    // Nothing see-through around the panel: a desktop without a compositor paints that black.
    TFmxMessageForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Confirm"));
    EXPECT_EQ(form.FillColor(), 0x0000034Fu);
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
    // Before SetMessage the form keeps its designed height; a one-line message shrinks it to the
    // panel's maximum height.
    EXPECT_EQ(form.height(), 233);
    form.SetMessage(QStringLiteral("Stop Camera?"));
    EXPECT_EQ(form.height(), form.pnlMsg()->maximumHeight());
    EXPECT_LT(form.height(), 233);
}

TEST(ConfirmDialog, WidthFollowsTheLongestLineBetween200AndTheDesignedWidth)
{
    TFmxMessageForm probe;
    const QString shortLine = QStringLiteral("Hi");
    const QString longLine(300, QLatin1Char('W'));
    QString middleLine = QStringLiteral("x");
    // The line grows one x at a time until its width plus 30 reaches 230; with an x 7 pixels wide
    // it stops at 29 of them, 203 + 30 = 233.
    while (LineWidth(probe, middleLine) + 30 < 230)
        middleLine += QLatin1Char('x');
    // The long line must be wider than 303 for the cap to be what sets its width.
    ASSERT_GT(LineWidth(probe, longLine), 303);

    // Short text gets the 200 floor, long text the 303 cap, and the middle case its longest line
    // plus 30, rounded; the a and b lines around it show that the longest line counts, not the
    // first.
    struct TCase {
        QString Message;
        int Width;
    } cases[] = {
        {shortLine, 200},
        {longLine, 303},
        {QStringLiteral("a\r") + middleLine + QStringLiteral("\rb"), int(std::lrint(LineWidth(probe, middleLine) + 30))},
    };
    for (const TCase& c : cases) {
        TFmxMessageForm form;
        form.SetMessage(c.Message);
        EXPECT_EQ(form.width(), c.Width) << c.Message.toStdString();
        EXPECT_EQ(form.height(), form.pnlMsg()->maximumHeight());
    }
}

TEST(ConfirmDialog, PanelGrowsWithTheLinesUpToTheFormHeight)
{
    TFmxMessageForm probe;
    // Each case expects t plus h times the line count plus two, rounded: with h = 17, one line
    // gives 90 + 51 = 141; sixty lines stop at 379.
    const double t = 33 + 57;
    const double h = LineHeight(probe);
    struct TCase {
        int Lines;
        int PanelHeight;
    } cases[] = {
        {1, int(std::lrint(t + h * 3))},
        {3, int(std::lrint(t + h * 5))},
        {60, 379},
    };
    for (const TCase& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.Lines; ++i)
            lines << QStringLiteral("line %1").arg(i);
        TFmxMessageForm form;
        form.SetMessage(lines.join(QLatin1Char('\r')));
        EXPECT_EQ(form.pnlMsg()->height(), c.PanelHeight) << c.Lines;
    }
}

TEST(ConfirmDialog, EmptyMessageKeepsTheDesignedForm)
{
    TFmxMessageForm form;
    form.SetMessage(QString());
    EXPECT_EQ(form.width(), 303);
    EXPECT_EQ(form.pnlMsg()->maximumHeight(), 233);
}

TEST(ConfirmDialog, EachButtonRunsItsOwnActionThenCloses)
{
    struct TCase {
        const char* Button;
        int Ok, Cancel;
    } cases[] = {{"btnOk", 1, 0}, {"btnCancel", 0, 1}};
    for (const TCase& c : cases) {
        int ok = 0, cancel = 0;
        QObject* sender = nullptr;
        QStringList shown;
        QObject* shownForm = nullptr;
        // The handler is set before ShowConfirmDialog and runs with the shown form, recording its
        // lines and clicking one button.
        uitest::WhenModal<TFmxMessageForm>([&](TFmxMessageForm* aForm) {
            shownForm = aForm;
            shown = MemoLines(*aForm);
            QTest::mouseClick(aForm->findChild<QPushButton*>(c.Button), Qt::LeftButton);
        });
        ShowConfirmDialog(
            QStringLiteral("Stop Camera?"),
            [&](QObject* aSender) {
                ++ok;
                sender = aSender;
            },
            [&](QObject* aSender) {
                ++cancel;
                sender = aSender;
            });
        EXPECT_EQ(shown, QStringList{"Stop Camera?"});
        EXPECT_EQ(ok, c.Ok);
        EXPECT_EQ(cancel, c.Cancel);
        EXPECT_EQ(sender, shownForm);
        // Events are processed so the closed form is gone before top-level forms are counted.
        uitest::ProcessEvents();
        EXPECT_EQ(uitest::TopLevelCount<TFmxMessageForm>(), 0);
    }
}

TEST(ConfirmDialog, CancelWithoutActionJustCloses)
{
    bool closed = false;
    uitest::WhenModal<TFmxMessageForm>([&](TFmxMessageForm* aForm) {
        QTest::mouseClick(aForm->btnCancel(), Qt::LeftButton);
        closed = true;
    });
    // With no actions given, Cancel must still close the form so the call returns.
    ShowConfirmDialog(QStringLiteral("Q"), nullptr, nullptr);
    EXPECT_TRUE(closed);
}

} // namespace
