/*
 * Drives the list-box picker through ShowListBoxDialog and directly through TFmxListBoxForm. It
 * checks what the picker shows, which selection mode it uses, what its callbacks receive and
 * whether any form outlives the call. The modal tests register a handler with uitest::WhenModal
 * before the blocking ShowListBoxDialog call, and that handler inspects and clicks the form while
 * it runs. The check-list test builds a form itself and never shows it modally.
 */
#include "DialogFront.h"
#include "FmxListBoxForm.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Clicks the centre of the row's rectangle on the viewport, because an item view takes its mouse
// input there rather than on the list widget itself.
void ClickRow(QListWidget* aList, int aRow)
{
    const QRect rect = aList->visualItemRect(aList->item(aRow));
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

struct TListCase {
    const char* Name;
    int RowToClick;         // -1: none
    const char* Button;     // "btnOk" or "btnCancel"
    // The value ShowListBoxDialog returns: the chosen row, or -1 after Cancel or after OK with no
    // row chosen.
    int ExpectedResult;
    int ExpectedCallbacks;
    // Checked only when ExpectedCallbacks is non-zero.
    int ExpectedCallbackValue;
};

class ListBoxDialog : public ::testing::TestWithParam<TListCase> {};

TEST_P(ListBoxDialog, ReportsTheChosenRowOnlyAfterOk)
{
    const TListCase& c = GetParam();
    // -2 differs from every value a case expects, so a stale value cannot pass by accident.
    int callbacks = 0, received = -2;
    QObject* sender = nullptr;
    QObject* shownForm = nullptr;
    uitest::WhenModal<TFmxListBoxForm>([&](TFmxListBoxForm* aForm) {
        shownForm = aForm;
        EXPECT_EQ(aForm->windowTitle(), QStringLiteral("Pick one"));
        EXPECT_EQ(aForm->findChild<QLabel*>("lblCaption")->text(), QStringLiteral("Pick one"));
        EXPECT_FALSE(aForm->findChild<QCheckBox*>("ckbxSelAll")->isVisible());
        auto* list = aForm->findChild<QListWidget*>("ListBox1");
        EXPECT_EQ(list->count(), 3);
        // Rows carry no check-state data, so the plain list mode shows no tick boxes.
        EXPECT_FALSE(list->item(0)->data(Qt::CheckStateRole).isValid());
        EXPECT_EQ(aForm->SelectedIndex(), -1);
        if (c.RowToClick >= 0)
            ClickRow(list, c.RowToClick);
        QTest::mouseClick(aForm->findChild<QPushButton*>(c.Button), Qt::LeftButton);
    });
    // Blocks until the form closes; the trailing false gives single selection, as the
    // selection-mode test below confirms.
    const int result = ShowListBoxDialog(QStringLiteral("Pick one"), {"2", "5", "10"},
                                         [&](QObject* aSender, int32_t aVal) {
                                             ++callbacks;
                                             received = aVal;
                                             sender = aSender;
                                         },
                                         false);
    // Proves the WhenModal handler actually ran, so its expectations were not silently skipped.
    EXPECT_NE(shownForm, nullptr);
    EXPECT_EQ(result, c.ExpectedResult);
    EXPECT_EQ(callbacks, c.ExpectedCallbacks);
    if (c.ExpectedCallbacks) {
        EXPECT_EQ(received, c.ExpectedCallbackValue);
        // The callback names the shown form as its sender.
        EXPECT_EQ(sender, shownForm);
    }
    // Closed forms are counted only after pending events have run.
    uitest::ProcessEvents();
    EXPECT_EQ(uitest::TopLevelCount<TFmxListBoxForm>(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListBoxDialog,
                         ::testing::Values(TListCase{"ChooseFiveThenOk", 1, "btnOk", 1, 1, 1},
                                           TListCase{"ChooseThenCancel", 2, "btnCancel", -1, 0, 0},
                                           TListCase{"OkWithoutRow", -1, "btnOk", -1, 1, -1}),
                         [](const auto& aInfo) { return std::string(aInfo.param.Name); });

TEST(ListBoxForm, MultiSelectFollowsTheFlag)
{
    for (bool multi : {false, true}) {
        QAbstractItemView::SelectionMode mode{};
        uitest::WhenModal<TFmxListBoxForm>([&](TFmxListBoxForm* aForm) {
            mode = aForm->ListBox1()->selectionMode();
            aForm->reject();
        });
        // A null callback is accepted when the handler only cancels.
        ShowListBoxDialog(QStringLiteral("x"), {"a"}, nullptr, multi);
        EXPECT_EQ(mode, multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    }
}

TEST(ListBoxForm, CheckListModeTicksAllAndReportsEveryRow)
{
    TFmxListBoxForm form;
    form.ListBox1()->addItems({"a", "b", "c"});
    form.SetListBoxMode(TListBoxMode::lbmCheckListBox);
    QVector<bool> received;
    form.SetOnGetBooleansValue([&](QObject*, const QVector<bool>& aBools) { received = aBools; });
    form.show();
    EXPECT_TRUE(form.ckbxSelAll()->isVisible());
    EXPECT_FALSE(form.ckbxSelAll()->isChecked());
    // Ticking "select all" checks every row; unticking row 1 afterwards yields {true, false, true}
    // when OK is pressed.
    form.ckbxSelAll()->setChecked(true);
    form.ListBox1()->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(form.btnOk(), Qt::LeftButton);
    EXPECT_EQ(received, (QVector<bool>{true, false, true}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ListBoxDialogRows, EveryRowShowsWhenTheScreenHasRoom)
{
    QStringList rows;
    // Fourteen rows, for which the test expects the form to grow beyond its designed 273-pixel
    // height.
    for (int i = 0; i < 14; ++i)
        rows << QStringLiteral("row %1").arg(i);
    bool allShown = false;
    int height = 0;
    uitest::WhenModal<TFmxListBoxForm>([&](TFmxListBoxForm* aForm) {
        auto* list = aForm->findChild<QListWidget*>("ListBox1");
        // The last row counts as shown when its bottom lies above the viewport's lower edge.
        allShown = list->visualItemRect(list->item(list->count() - 1)).bottom() < list->viewport()->height();
        height = aForm->height();
        aForm->reject();
    });
    ShowListBoxDialog(QStringLiteral("Many"), rows, {}, false);
    EXPECT_TRUE(allShown);
    EXPECT_GT(height, 273); // grown from the designed height
}

} // namespace
