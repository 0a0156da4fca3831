/*
 * Checks the platform dialog helpers: the non-blocking InputQuery with its TInputQueryForm,
 * ShowMessageDialog, the conversion of "description|patterns" strings into QFileDialog name
 * filters, and the file-dialog and wait-cursor hooks reached through ViewFileDialogs(). InputQuery
 * returns before the user answers, so those tests find its form as the active modal widget and
 * click it afterwards. The blocking dialogs are handled instead by uitest::WhenModal handlers set
 * up before the call.
 */
#include "DialogFront.h"
#include "InputQueryForm.h"
#include "PlatformDialogs.h"
#include "RastViewFileDialogs.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(InputQuery, ReturnsAtOnceAndHandsTheTypedTextsOverAfterOk)
{
    int calls = 0;
    bool ok = false;
    QStringList values;
    InputQuery(QStringLiteral("Title"), {QStringLiteral("First"), QStringLiteral("Second")},
               {QStringLiteral("1"), QStringLiteral("2")}, [&](bool aOk, const QStringList& aValues) {
                   ++calls;
                   ok = aOk;
                   values = aValues;
               });
    // InputQuery has already returned, but no answer exists yet, so the handler must not have run.
    EXPECT_EQ(calls, 0);
    auto* form = qobject_cast<TInputQueryForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(form->Edit(0)->text(), QStringLiteral("1"));
    form->Edit(1)->clear();
    // The leading space survives into the handed-over values, so the texts are passed on
    // untrimmed.
    QTest::keyClicks(form->Edit(1), QStringLiteral(" 42"));
    QTest::mouseClick(form->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(values, (QStringList{"1", " 42"}));
    uitest::ProcessEvents();
    // Delivers pending deferred-delete events so a form scheduled for deletion no longer counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(uitest::TopLevelCount<TInputQueryForm>(), 0);
}

TEST(InputQuery, CancelReportsNotOk)
{
    bool ok = true;
    InputQuery(QStringLiteral("T"), {QStringLiteral("P")}, {QStringLiteral("5")},
               [&](bool aOk, const QStringList&) { ok = aOk; });
    auto* form = qobject_cast<TInputQueryForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    EXPECT_FALSE(ok);
}

TEST(InputQuery, OpenQueriesAreDiscardedWithoutCallingTheirHandler)
{
    // Flushes forms left by earlier tests so the count below sees only this query.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool called = false;
    // An empty defaults list is accepted alongside one prompt.
    InputQuery(QStringLiteral("T"), {QStringLiteral("P")}, {}, [&](bool, const QStringList&) { called = true; });
    ASSERT_EQ(uitest::TopLevelCount<TInputQueryForm>(), 1);
    // Closes every open query without running its handler.
    TInputQueryForm::DiscardOpenQueries();
    EXPECT_EQ(uitest::TopLevelCount<TInputQueryForm>(), 0);
    EXPECT_FALSE(called);
}

TEST(MessageDialog, ShowsThePlainTextWithOneOkButton)
{
    QString shown;
    uitest::WhenModal<QMessageBox>([&](QMessageBox* aBox) {
        shown = aBox->text();
        // Only an OK button is offered.
        EXPECT_EQ(aBox->buttons().size(), 1);
        QTest::mouseClick(aBox->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ShowMessageDialog(QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(shown, QStringLiteral("'x' is not a valid integer value"));
}

TEST(ViewFileDialogs, FilterPairsBecomeCaseBlindNameFilters)
{
    // The description's own parenthesis is dropped, and the pattern after the bar is listed
    // lowercase first, then uppercase: "*.vhi" gives "*.vhi *.VHI".
    EXPECT_EQ(NameFiltersFromPairs(QStringLiteral("View File(*.VHI)|*.vhi")),
              QStringList{QStringLiteral("View File (*.vhi *.VHI)")});
    // A mixed-case pattern keeps its own spelling first and adds lower and upper forms, so "*.Jpg"
    // becomes "*.Jpg *.jpg *.JPG"; "*" has no case and stays single; each pair yields one filter.
    EXPECT_EQ(NameFiltersFromPairs(QStringLiteral("Images|*.png;*.Jpg|All|*")),
              (QStringList{QStringLiteral("Images (*.png *.PNG *.Jpg *.jpg *.JPG)"), QStringLiteral("All (*)")}));
    // An empty filter string yields no filters at all.
    EXPECT_TRUE(NameFiltersFromPairs(QString()).isEmpty());
}

TEST(ViewFileDialogs, HooksAreInstalledAndTheOpenDialogReturnsTheChosenFile)
{
    ASSERT_TRUE(ViewFileDialogs().OpenFile);
    ASSERT_TRUE(ViewFileDialogs().SaveFile);
    ASSERT_TRUE(ViewFileDialogs().BeginWaitCursor && ViewFileDialogs().EndWaitCursor);
    // The file must exist so the open dialog accepts the typed name.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.vhi"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    uitest::WhenModal<QFileDialog>([&](QFileDialog* aDialog) {
        EXPECT_EQ(aDialog->windowTitle(), QStringLiteral("Open views"));
        // Types into the file name field of Qt's own dialog and presses Return to accept.
        auto* name = aDialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QString chosen;
    // On acceptance OpenFile returns true and writes the path into its last argument.
    EXPECT_TRUE(ViewFileDialogs().OpenFile(QStringLiteral("Open views"), QStringLiteral("View File(*.VHI)|*.vhi"), 1,
                                           chosen));
    EXPECT_EQ(chosen, path);

    uitest::WhenModal<QFileDialog>([](QFileDialog* aDialog) { aDialog->reject(); });
    QString untouched = QStringLiteral("keep");
    // A rejected dialog returns false and leaves the out string as it was.
    EXPECT_FALSE(ViewFileDialogs().SaveFile(QStringLiteral("Save"), QStringLiteral("V|*.vhi"), 1, untouched));
    EXPECT_EQ(untouched, QStringLiteral("keep"));
}

TEST(ViewFileDialogs, WaitCursorComesAndGoes)
{
    ViewFileDialogs().BeginWaitCursor();
    // BeginWaitCursor sets an override cursor of the wait shape.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ViewFileDialogs().EndWaitCursor();
    // One EndWaitCursor removes it again, leaving no override at all.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
