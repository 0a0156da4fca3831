/*
 * Drives the sampling choices of the global RastBGSManager. Select_FrameCount and
 * Select_FrameInterval show the list-box picker, store the chosen value and announce it through
 * the global FmxToastForm; the "User Define" row opens a non-blocking InputQuery for a millisecond
 * count. Each test queues a list handler with PickRowThenOk before calling a Select method,
 * because the picker blocks inside that call. The fixture pins the count at 10 and the interval at
 * 1000 ms and restores the previous values afterwards, since both globals outlive each test.
 */
#include "FmxListBoxForm.h"
#include "FmxToastForm.h"
#include "InputQueryForm.h"
#include "RastBGSManage.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SamplingDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both globals must exist before any test touches them.
        ASSERT_NE(RastBGSManager, nullptr);
        ASSERT_NE(FmxToastForm, nullptr);
        FSavedCount = RastBGSManager->SamplingFrameCount();
        FSavedInterval = RastBGSManager->SamplingIntervalMsec();
        RastBGSManager->SetSamplingFrameCount(10);
        RastBGSManager->SetSamplingIntervalMsec(1000);
        FmxToastForm->hide();
        // Clearing the label keeps a toast from an earlier test from passing as this test's
        // output.
        FmxToastForm->lblMessage()->clear();
    }
    void TearDown() override
    {
        RastBGSManager->SetSamplingFrameCount(FSavedCount);
        RastBGSManager->SetSamplingIntervalMsec(FSavedInterval);
        FmxToastForm->hide();
    }

    // The user will pick a row of the list dialog (or none) and press OK; the rows offered
    // arrive in the returned list once the dialog has run.
    static std::shared_ptr<QStringList> PickRowThenOk(int aRow, QString* aCaption = nullptr)
    {
        // Shared because the handler runs later, when the dialog is shown after this function has
        // returned; the caller and the handler both hold the list.
        auto rows = std::make_shared<QStringList>();
        uitest::WhenModal<TFmxListBoxForm>([rows, aRow, aCaption](TFmxListBoxForm* aForm) {
            auto* list = aForm->findChild<QListWidget*>("ListBox1");
            for (int i = 0; i < list->count(); ++i)
                *rows << list->item(i)->text();
            // aCaption must stay valid until the dialog has run.
            if (aCaption)
                *aCaption = aForm->findChild<QLabel*>("lblCaption")->text();
            if (aRow >= 0) {
                // Rows past the visible area must be scrolled into view before their centre can be
                // clicked.
                list->scrollToItem(list->item(aRow));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(list->item(aRow)).center());
            }
            // OK is pressed even when no row was chosen, so confirming an empty choice can be
            // tested.
            QTest::mouseClick(aForm->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        return rows;
    }

    static QString ShownToast()
    {
        uitest::ProcessEvents();
        // A hidden toast counts as no message, whatever its label still holds.
        return FmxToastForm->isVisible() ? FmxToastForm->lblMessage()->text() : QString();
    }

    // Picks "User Define", then types (or pastes) aText into the query and presses aButton.
    static void DefineInterval(const QString& aText, const char* aButton, QString* aDefault = nullptr,
                               bool aPaste = false)
    {
        QString caption;
        // Row 10 comes after the ten preset intervals.
        const auto rows = PickRowThenOk(10, &caption);
        RastBGSManager->Select_FrameInterval();
        ASSERT_EQ(caption, QStringLiteral("Enter the sampling Interval"));
        ASSERT_EQ(rows->value(10), QStringLiteral("User Define"));
        // The query opens after the list dialog has returned.
        auto* query = qobject_cast<TInputQueryForm*>(QApplication::activeModalWidget());
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->windowTitle(), QStringLiteral("Enter the sampling interval(mili seconds)"));
        EXPECT_NE(query->findChild<QLabel*>(), nullptr);
        if (aDefault)
            *aDefault = query->Edit(0)->text();
        query->Edit(0)->clear();
        if (aPaste)
            query->Edit(0)->insert(aText);
        else
            QTest::keyClicks(query->Edit(0), aText);
        QTest::mouseClick(query->findChild<QPushButton*>(aButton), Qt::LeftButton);
    }

private:
    int32_t FSavedCount = 0;
    uint32_t FSavedInterval = 0;
};

TEST_F(SamplingDialogs, RowThreeOfTheFrameListSetsFifteen)
{
    QString caption;
    const auto rows = PickRowThenOk(3, &caption);
    RastBGSManager->Select_FrameCount();
    EXPECT_EQ(caption, QStringLiteral("Enter the sampling frames"));
    // The count in use is marked; longer sessions than 25 frames are offered.
    EXPECT_EQ(*rows, (QStringList{"2", "5", "10 (now)", "15", "20", "25", "50", "100"}));
    // Row 3 is "15".
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 15);
    EXPECT_EQ(ShownToast(), QStringLiteral("   Sampling Frames = 15"));
    // The toast stays up for 2000 ms.
    EXPECT_EQ(FmxToastForm->DisplayMSec(), 2000u);

    // A count from elsewhere (the settings file) is listed in its place, marked.
    RastBGSManager->SetSamplingFrameCount(40);
    const auto withOwn = PickRowThenOk(7);
    RastBGSManager->Select_FrameCount();
    // 40 is placed between 25 and 50, so row 7 is now "50".
    EXPECT_EQ(*withOwn, (QStringList{"2", "5", "10", "15", "20", "25", "40 (now)", "50", "100"}));
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 50);
}

TEST_F(SamplingDialogs, ConfirmingWithoutARowChangesNothing)
{
    PickRowThenOk(-1);
    RastBGSManager->Select_FrameCount();
    PickRowThenOk(-1);
    RastBGSManager->Select_FrameInterval();
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 10);
    EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 1000u);
    // Without a chosen row no toast appears.
    EXPECT_EQ(ShownToast(), QString());
}

TEST_F(SamplingDialogs, IntervalRowsSetTheirMillisecondsAndToastTheLabel)
{
    const QStringList labels{"0.5 sec", "1 sec", "5 sec", "10 sec", "30 sec",
                             "1 min",   "5 min", "10 min", "30 min", "1 Hr"};
    // Milliseconds for each label in order, e.g. row 4 "30 sec" is 30000 and row 9 "1 Hr" is
    // 3600000.
    const uint32_t msec[] = {500, 1000, 5000, 10000, 30000, 60000, 300000, 600000, 1800000, 3600000};
    for (int row : {0, 4, 9}) {
        const auto rows = PickRowThenOk(row);
        RastBGSManager->Select_FrameInterval();
        // Only the first ten rows are compared; row 10 is "User Define".
        EXPECT_EQ(rows->mid(0, 10), labels);
        EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), msec[row]);
        // The toast repeats the row's label, not its milliseconds.
        EXPECT_EQ(ShownToast(), QStringLiteral("   Sampling Interval = ") + labels[row]);
    }
}

TEST_F(SamplingDialogs, UserDefinedIntervalWithLeadingSpace)
{
    QString shownDefault;
    DefineInterval(QStringLiteral(" 2500"), "btnOk", &shownDefault);
    // The query offers the current interval of 1000 as its default.
    EXPECT_EQ(shownDefault, QStringLiteral("1000"));
    EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 2500u);
    // 2500 ms is shown in seconds as 2.5.
    EXPECT_EQ(ShownToast(), QStringLiteral("   Sampling Interval = 2.5 Sec"));
}

TEST_F(SamplingDialogs, OnlyBlanksOrCancelChangeNothingAndShowNothing)
{
    DefineInterval(QStringLiteral("   "), "btnOk");
    // Pasted control characters count as blanks too.
    DefineInterval(QStringLiteral("\t\x01 "), "btnOk", nullptr, true);
    DefineInterval(QStringLiteral("3000"), "btnCancel");
    EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 1000u);
    EXPECT_EQ(ShownToast(), QString());
    QWidget* leftOpen = QApplication::activeModalWidget();
    // No dialog, such as an error box, may be left open; if one is, its class name is printed.
    EXPECT_EQ(leftOpen, nullptr) << (leftOpen ? leftOpen->metaObject()->className() : "");
}

TEST_F(SamplingDialogs, NonIntegerShowsTheConversionErrorAndChangesNothing)
{
    for (const QString& typed : {QStringLiteral("12abc"), QStringLiteral("2.5")}) {
        QString message;
        // The error box is blocking, so its OK is clicked by a handler queued before
        // DefineInterval.
        uitest::WhenModal<QMessageBox>([&](QMessageBox* aBox) {
            message = aBox->text();
            QTest::mouseClick(aBox->button(QMessageBox::Ok), Qt::LeftButton);
        });
        DefineInterval(typed, "btnOk");
        // Text with letters and a decimal fraction are both rejected as integers, and the message
        // quotes the typed text.
        EXPECT_EQ(message, QStringLiteral("'%1' is not a valid integer value").arg(typed));
        EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 1000u);
        EXPECT_EQ(ShownToast(), QString());
    }
}

} // namespace
