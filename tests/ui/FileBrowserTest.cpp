/*
 * Drives TFmxFileBrowser through its child widgets, found by object name, and through
 * ShowFileBrowserDialog, checking what it lists, how it moves between folders and what text it
 * delivers. In file mode the delivered text is each chosen full path followed by ';', in list
 * order; save and folder modes deliver one path without it. Small helpers make empty files in a
 * temporary folder, read list rows and click a row at its centre as a user would. Tests that
 * change application-wide state, the dark look or the toast handler, put it back when they end.
 */
#include "DarkLook.h"
#include "DialogFront.h"
#include "FmxFileBrowser.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Extensions each end with ';'; the same text is shown in lblValidExts.
const QString kOpenExts = QStringLiteral(".jpg;.bmp;.png;");

// Folders are compared with a trailing slash, the form ActBrowserPath reports.
QString Folder(const QTemporaryDir& aDir) { return aDir.path() + QLatin1Char('/'); }

// Files are created empty; the listing only needs their names.
void MakeFiles(const QTemporaryDir& aDir, const QStringList& aNames)
{
    for (const QString& name : aNames) {
        QFile file(aDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

QStringList Rows(const QListWidget* aList)
{
    QStringList rows;
    for (int i = 0; i < aList->count(); ++i)
        rows << aList->item(i)->text();
    return rows;
}

QListWidget* FileList(QWidget* aBrowser) { return aBrowser->findChild<QListWidget*>("lbxFile"); }

void ClickRow(QListWidget* aList, const QString& aText, bool aDouble = false)
{
    // The text must match exactly one row, so a name that shows up twice fails here.
    const QList<QListWidgetItem*> items = aList->findItems(aText, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << aText.toStdString();
    // Clicks go to the viewport at the centre of the row's rectangle, where the list view takes
    // mouse input.
    const QPoint at = aList->visualItemRect(items.first()).center();
    if (aDouble)
        QTest::mouseDClick(aList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mouseClick(aList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST(FileBrowser, FilterShowsMatchingExtensionsAndUntickingShowsAll)
{
    QTemporaryDir dir;
    // a.JPG is listed under the lower-case .jpg, so matching ignores case; c.gif and the
    // extension-less d are hidden.
    MakeFiles(dir, {"a.JPG", "b.png", "c.gif", "d"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetActBrowserPath(dir.path());
    EXPECT_EQ(browser.ActBrowserPath(), Folder(dir));
    EXPECT_EQ(browser.findChild<QLabel*>("lblValidExts")->text(), kOpenExts);
    QStringList shown = Rows(FileList(&browser));
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a.JPG", "b.png"}));

    // Shown first so the tick box gets the click; unticking the filter then lists every file.
    browser.show();
    QTest::mouseClick(browser.findChild<QCheckBox*>("ckbxUseFilter"), Qt::LeftButton);
    shown = Rows(FileList(&browser));
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a.JPG", "b.png", "c.gif", "d"}));
    const QStringList folders = Rows(browser.findChild<QListWidget*>("lbxDir"));
    // The folder list offers .. for the parent but not . for the folder itself.
    EXPECT_TRUE(!folders.contains(".") && folders.contains(".."));
}

TEST(FileBrowser, ListsInNaturalOrderWithTheParentFirst)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"10.png", "2.png", "1.png", "B.png", "a.png", "20.png"});
    for (const char* folder : {"sub10", "Sub2", "sub1", "alpha"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetActBrowserPath(dir.path());
    // Numbers compare by value (2 before 10), letters ignore case (a before B), and .. leads the
    // folders.
    EXPECT_EQ(Rows(FileList(&browser)), (QStringList{"1.png", "2.png", "10.png", "20.png", "a.png", "B.png"}));
    EXPECT_EQ(Rows(browser.findChild<QListWidget*>("lbxDir")), (QStringList{"..", "alpha", "sub1", "Sub2", "sub10"}));
}

// WCAG contrast ratio of two colours.
double Contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Relative luminance comes from linearised channels; the ratio runs from 1 for equal colours
    // to 21 for white on black, (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(FileBrowser, UntickedBoxesStandOutInTheDarkLook)
{
    // Palette, style name and style sheet are saved first, because ApplyDarkLook changes them for
    // the whole application and the tests after this one would see them.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->name();
    const QString sheet = app->styleSheet();
    ApplyDarkLook(*app);
    QTemporaryDir dir;
    MakeFiles(dir, {"1.png", "2.png"});
    {
        // The browser is destroyed at the end of the block, before the look is put back.
        TFmxFileBrowser browser(nullptr, kOpenExts);
        browser.SetActBrowserPath(dir.path());
        browser.resize(800, 600);
        browser.show();
        uitest::ProcessEvents();
        QListWidget* files = FileList(&browser);
        const QImage shot = files->viewport()->grab().toImage();
        // Row 1 is the second file, whose check box is not ticked.
        const QRect row = files->visualItemRect(files->item(1));
        // The option is built like a checkable item's so the style reports where it draws the
        // check box on that row; the result is clipped to the grabbed image.
        QStyleOptionViewItem option;
        option.initFrom(files);
        option.rect = row;
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = files->item(1)->text();
        const QRect box =
            files->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, files) & shot.rect();
        ASSERT_FALSE(box.isEmpty());
        // The row's own colour is sampled 4 pixels in from its right end, away from the box.
        const QColor rowColour = shot.pixelColor(row.right() - 4, row.center().y());
        // Starting at 1, the lowest ratio, and keeping the largest: one pixel of the box, such as
        // its frame, standing out by 3 is enough.
        double best = 1.0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::max(best, Contrast(shot.pixelColor(x, y), rowColour));
        EXPECT_GE(best, 3.0) << "the unticked box barely shows on its row";
    }
    QApplication::setStyle(style);
    app->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

TEST(FileBrowser, TypedPathGoesToTheFolderOrChoosesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("inner"));
    MakeFiles(dir, {"inner/pick.png", "inner/other.png"});
    QString delivered;
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aText) { delivered = aText; });
    browser.show();
    auto* box = browser.findChild<QComboBox*>("cbDirHistry");
    ASSERT_TRUE(box->isEditable());

    // As a keyboard delivers it: to the box, which hands it to its line edit.
    box->lineEdit()->setText(dir.filePath("inner"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(browser.ActBrowserPath(), dir.filePath("inner/"));
    EXPECT_TRUE(browser.isVisible()); // Enter in the box does not close the dialog
    // The box then shows the folder in the same slash-ended form.
    EXPECT_EQ(box->currentText(), dir.filePath("inner/"));

    // A folder that does not exist leaves the browser where it was.
    browser.GoToTypedPath(dir.filePath("nowhere"));
    EXPECT_EQ(browser.ActBrowserPath(), dir.filePath("inner/"));

    // Enter on a file's path, from another folder: its folder is shown and the file ticked.
    browser.SetActBrowserPath(dir.path());
    // Leading spaces are typed in too; the path must still be found.
    box->lineEdit()->setText(QStringLiteral("  ") + dir.filePath("inner/pick.png"));
    // Keypad Enter, sent to the line edit directly, acts like Return.
    QTest::keyClick(box->lineEdit(), Qt::Key_Enter);
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(browser.ActBrowserPath(), dir.filePath("inner/"));
    const QList<QListWidgetItem*> picked = FileList(&browser)->findItems("pick.png", Qt::MatchExactly);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first()->checkState(), Qt::Checked);
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(delivered, dir.filePath("inner/pick.png") + ';');
}

TEST(FileBrowser, LongNamesStayInTheirOwnCellWithTheWholeNameAsHint)
{
    QTemporaryDir dir;
    // The long name is 28 characters plus 80 x's, far wider than a grid cell.
    const QString longName = QStringLiteral("a-folder-whose-name-goes-on-") + QString(80, QLatin1Char('x'));
    // In natural order 0, the long name and b follow each other, so b is the row after the long
    // one; among files z.png follows the long one.
    for (const QString& name : {QStringLiteral("0"), longName, QStringLiteral("b")})
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    MakeFiles(dir, {longName + ".png", "z.png"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.resize(800, 600);
    browser.show();
    browser.SetActBrowserPath(dir.path());
    for (QListWidget* list : {browser.findChild<QListWidget*>("lbxDir"), FileList(&browser)}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // MatchStartsWith finds both the folder and the file, whose row adds .png.
        QListWidgetItem* item = list->findItems(longName, Qt::MatchStartsWith).value(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->toolTip(), item->text());
        const QRect cell = list->visualItemRect(item);
        EXPECT_LE(cell.width(), list->gridSize().width());
        // The cell is narrower than the full text, so the drawn name does not spill past its cell
        // and the whole name stays reachable through the tooltip.
        EXPECT_LT(cell.width(), list->fontMetrics().horizontalAdvance(item->text()));
        // The row beside (or below) the long one is still the one under the pointer.
        QListWidgetItem* next = list->item(list->row(item) + 1);
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(cell.intersects(list->visualItemRect(next)));
        EXPECT_EQ(list->itemAt(list->visualItemRect(next).center()), next);
    }
    // A click on the folder beside the long name enters it.
    ClickRow(browser.findChild<QListWidget*>("lbxDir"), "b");
    // QTRY_COMPARE polls while processing events, so a folder change made after the click still
    // counts.
    QTRY_COMPARE(browser.ActBrowserPath(), dir.filePath("b/"));
}

TEST(FileBrowser, RootBoxFollowsTheFolder)
{
    TFmxFileBrowser browser(nullptr, kOpenExts);
    auto* roots = browser.findChild<QComboBox*>("cbRoot");
    browser.SetActBrowserPath(QStringLiteral("/"));
    // The file system root selects the first root entry.
    EXPECT_EQ(roots->currentIndex(), 0);
    const int home = roots->findText(QStringLiteral("Home"));
    ASSERT_GE(home, 0);
    browser.SetActBrowserPath(browser.RootFolders()[home]);
    // RootFolders() parallels the box's entries; folders are compared rather than indices, so
    // another entry with the same folder would also pass.
    EXPECT_EQ(browser.RootFolders()[roots->currentIndex()], browser.RootFolders()[home]);
}

TEST(FileBrowser, OpenDeliversTickedAndSelectedFilesInListOrder)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"a.jpg", "b.bmp", "c.png"});
    QString received, senderName;
    uitest::WhenModal<TFmxFileBrowser>([&](TFmxFileBrowser* aBrowser) {
        QListWidget* files = FileList(aBrowser);
        // Two rows are ticked, then b.bmp is clicked so it is highlighted but not ticked.
        for (const char* ticked : {"a.jpg", "c.png"})
            files->findItems(QString::fromLatin1(ticked), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        ClickRow(files, QStringLiteral("b.bmp"));
        QTest::mouseClick(aBrowser->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    QStringList order;
    const bool ok = ShowFileBrowserDialog(
        dir.filePath(QStringLiteral("b.bmp")), QStringLiteral("Import Image File."), TFolderFile::ffFile,
        [&](QObject* aSender, const QString& aStr) {
            received = aStr;
            senderName = aSender->objectName();
        },
        {".jpg", ".bmp", ".png"}, false);
    EXPECT_TRUE(ok);
    // The sender is the OK button, named btnOk, not the dialog.
    EXPECT_EQ(senderName, QStringLiteral("btnOk"));
    // Expected: the ticked files only, in the list's order, each ending with ";": the row
    // highlighted (the file opened last, say) is not ticked, so it is not chosen.
    EXPECT_EQ(received, Folder(dir) + "a.jpg;" + Folder(dir) + "c.png;");
    uitest::ProcessEvents();
    // Events are processed so the closed dialog is deleted before top-level dialogs are counted.
    EXPECT_EQ(uitest::TopLevelCount<TFmxFileBrowser>(), 0);

    // Nothing ticked: the highlighted file is the choice.
    uitest::WhenModal<TFmxFileBrowser>([&](TFmxFileBrowser* aBrowser) {
        ClickRow(FileList(aBrowser), QStringLiteral("b.bmp"));
        QTest::mouseClick(aBrowser->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    ShowFileBrowserDialog(
        dir.filePath(QStringLiteral("a.jpg")), QStringLiteral("Import Image File."), TFolderFile::ffFile,
        [&](QObject*, const QString& aStr) { received = aStr; }, {".jpg", ".bmp", ".png"}, false);
    EXPECT_EQ(received, Folder(dir) + "b.bmp;");
}

TEST(FileBrowser, ShiftClickTicksTheRangeAndTypedPathsKeepTheTicks)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"1.png", "2.png", "3.png", "4.png", "5.png"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    QString received;
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) { received = aStr; });
    browser.SetActBrowserPath(dir.path());
    browser.show();
    QListWidget* files = FileList(&browser);
    const auto click = [&](const char* aName, Qt::KeyboardModifiers aKeys) {
        QListWidgetItem* item = files->findItems(QString::fromLatin1(aName), Qt::MatchExactly).first();
        QTest::mouseClick(files->viewport(), Qt::LeftButton, aKeys, files->visualItemRect(item).center());
    };
    click("2.png", Qt::NoModifier);
    // Shift-click ticks every row from the last clicked one to this one, both ends included.
    click("4.png", Qt::ShiftModifier);
    QStringList ticked;
    for (int i = 0; i < files->count(); ++i)
        if (files->item(i)->checkState() == Qt::Checked)
            ticked << files->item(i)->text();
    EXPECT_EQ(ticked, (QStringList{"2.png", "3.png", "4.png"}));

    // Typing the paths of two files of this folder, one after the other, ticks both.
    auto* box = browser.findChild<QComboBox*>("cbDirHistry");
    // Each typed path ticks its file without clearing the earlier ticks; the result runs 1 to 5 in
    // list order, not in the order typed.
    for (const char* typed : {"5.png", "1.png"}) {
        box->lineEdit()->setText(dir.filePath(QString::fromLatin1(typed)));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(received, Folder(dir) + "1.png;" + Folder(dir) + "2.png;" + Folder(dir) + "3.png;" + Folder(dir) +
                            "4.png;" + Folder(dir) + "5.png;");
}

TEST(FileBrowser, TypedFolderIsTakenAsTypedAndANameThatIsNotThereIsSaid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out2"));
    QStringList toasts;
    const TDialogFront saved = DialogFront();
    // The global toast handler is swapped for one that collects messages; the saved copy is put
    // back at the end so later tests get the original.
    DialogFront().Toast = [&](const QString& aMessage, uint32_t) { toasts << aMessage; };
    {
        TFmxFileBrowser browser(nullptr, kOpenExts);
        browser.show();
        browser.SetActBrowserPath(dir.filePath("out2"));
        browser.SetActBrowserPath(dir.path());
        auto* box = browser.findChild<QComboBox*>("cbDirHistry");
        // Typed key by key, as a user does: ".../out" has ".../out2/" in the history.
        box->lineEdit()->clear();
        // Typed key by key so any completion from the history can act; the browser must still go
        // to out/, not out2/.
        QTest::keyClicks(box->lineEdit(), dir.filePath("out"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(browser.ActBrowserPath(), dir.filePath("out/"));
        EXPECT_TRUE(toasts.isEmpty()) << qPrintable(toasts.join(" | "));

        const QString nowhere = dir.filePath("nowhere/at/all");
        box->lineEdit()->setText(nowhere);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(browser.ActBrowserPath(), dir.filePath("out/"));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_TRUE(toasts[0].contains(nowhere)) << qPrintable(toasts[0]);
        EXPECT_EQ(box->lineEdit()->text(), nowhere); // left to be corrected
    }
    DialogFront() = saved;
}

TEST(FileBrowser, SaveNameBoxTakesAWholePath)
{
    QTemporaryDir dir, other;
    TFmxFileBrowser browser(nullptr, QStringLiteral(".png;"));
    browser.SetInSaveMode(true);
    browser.SetActBrowserPath(dir.path());
    browser.show();
    QString received;
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) { received = aStr; });
    auto* edit = browser.findChild<QLineEdit*>("edActFolderFile");
    // An absolute path is kept as typed, ~ stands for the home folder, and a relative name is put
    // under the current folder; save mode delivers it without a ';'.
    struct TCase {
        QString Typed, Delivered;
    } cases[] = {
        {other.filePath("x.png"), other.filePath("x.png")},
        {QStringLiteral("~/y.png"), QDir::homePath() + QStringLiteral("/y.png")},
        {QStringLiteral("sub/z.png"), Folder(dir) + QStringLiteral("sub/z.png")},
    };
    for (const TCase& c : cases) {
        edit->setText(c.Typed);
        QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        EXPECT_EQ(received, c.Delivered);
    }
}

TEST(FileBrowser, ResultFollowsTheListOrder)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"a.jpg", "b.bmp", "c.png"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    QString received;
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) { received = aStr; });
    browser.SetActBrowserPath(dir.path());
    browser.show();
    QListWidget* files = FileList(&browser);
    QString expected;
    // Every row is ticked and the expected text is built from the list itself, so the test holds
    // whatever order the list uses.
    for (int i = 0; i < files->count(); ++i) {
        files->item(i)->setCheckState(Qt::Checked);
        expected += Folder(dir) + files->item(i)->text() + QLatin1Char(';');
    }
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(received, expected);
    // The delivered text is also kept in SelectFolderFileName(), and OK accepts the dialog.
    EXPECT_EQ(browser.SelectFolderFileName(), expected);
    EXPECT_EQ(browser.result(), QDialog::Accepted);
}

TEST(FileBrowser, SelAllTicksEveryFileAndNothingTickedDeliversEmptyText)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"x.png", "y.png"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetActBrowserPath(dir.path());
    browser.show();
    int calls = 0;
    // unset tells a callback that never ran apart from one that delivered empty text.
    QString received = QStringLiteral("unset");
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) {
        ++calls;
        received = aStr;
    });
    // Nothing is ticked or highlighted, yet OK still calls back once, with empty text.
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, QString());
    // Ticking SelAll ticks every row of the file list.
    browser.findChild<QCheckBox*>("ckbxSelAll")->setChecked(true);
    for (int i = 0; i < FileList(&browser)->count(); ++i)
        EXPECT_EQ(FileList(&browser)->item(i)->checkState(), Qt::Checked);
}

TEST(FileBrowser, SaveModeNamesTheFileFromTheRowOrTheTime)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"photo.bmp"});
    TFmxFileBrowser browser(nullptr, QStringLiteral(".bmp;"));
    browser.SetInSaveMode(true);
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Save Dialog"));
    EXPECT_EQ(browser.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Save"));
    browser.SetActBrowserPath(dir.path());
    browser.show();
    auto* edit = browser.findChild<QLineEdit*>("edActFolderFile");
    EXPECT_TRUE(edit->isVisible());
    // Rows have no check state in save mode, so they cannot be ticked.
    EXPECT_FALSE(FileList(&browser)->item(0)->data(Qt::CheckStateRole).isValid());
    QString received;
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) { received = aStr; });

    ClickRow(FileList(&browser), QStringLiteral("photo.bmp"));
    // Clicking a row fills the name box with the file name minus its extension.
    EXPECT_EQ(edit->text(), QStringLiteral("photo"));
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    // The folder plus the typed name is delivered with no extension and no ';'.
    EXPECT_EQ(received, Folder(dir) + QStringLiteral("photo"));

    edit->clear();
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    // An empty name box makes the browser generate one starting with saveFn_; only the prefix and
    // that more follows are checked, as the rest is not fixed.
    ASSERT_TRUE(received.startsWith(Folder(dir) + QStringLiteral("saveFn_"))) << received.toStdString();
    EXPECT_GT(received.size(), (Folder(dir) + QStringLiteral("saveFn_")).size());
}

TEST(FileBrowser, FolderModeDeliversTheFolderAndTheTrimmedName)
{
    QTemporaryDir dir;
    TFmxFileBrowser browser(nullptr, QString());
    browser.SetSelectFolderFileMode(TFolderFile::ffFolder);
    // Folder mode disables the file pane, tbFiles.
    EXPECT_FALSE(browser.findChild<QWidget*>("tbFiles")->isEnabled());
    browser.SetActBrowserPath(dir.path());
    QString received;
    browser.SetOnSelectFolderFile([&](QObject*, const QString& aStr) { received = aStr; });
    browser.show();
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    // OK with no name delivers the current folder itself.
    EXPECT_EQ(received, Folder(dir));
    browser.SetInSaveMode(true);
    // Spaces, tab and newline around the typed name are trimmed before it is added to the folder.
    browser.findChild<QLineEdit*>("edActFolderFile")->setText(QStringLiteral(" \tnew \n"));
    QTest::mouseClick(browser.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    EXPECT_EQ(received, Folder(dir) + QStringLiteral("new"));
}

TEST(FileBrowser, DoubleClickDeliversButReportsCancel)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"one.png"});
    QString received;
    uitest::WhenModal<TFmxFileBrowser>([&](TFmxFileBrowser* aBrowser) {
        // The first click of a double click arrives as a click.
        ClickRow(FileList(aBrowser), QStringLiteral("one.png"));
        ClickRow(FileList(aBrowser), QStringLiteral("one.png"), true);
    });
    const bool ok = ShowFileBrowserDialog(
        dir.filePath(QStringLiteral("one.png")), QStringLiteral("t"), TFolderFile::ffFile,
        [&](QObject*, const QString& aStr) { received = aStr; }, {".png"}, false);
    // The file was delivered, yet the call returns false as for Cancel.
    EXPECT_FALSE(ok);
    EXPECT_EQ(received, Folder(dir) + QStringLiteral("one.png;"));
}

TEST(FileBrowser, PreselectedFileIsSelectedAndMissingOneOpensOnlyItsFolder)
{
    QTemporaryDir dir;
    MakeFiles(dir, {"keep.png", "other.png"});
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetInSaveMode(true);
    // In save mode an existing file becomes the current row and its name, minus the extension,
    // fills the name box.
    browser.SetActFullFileName(dir.filePath(QStringLiteral("keep.png")));
    EXPECT_EQ(browser.ActFullFileName(), dir.filePath(QStringLiteral("keep.png")));
    EXPECT_EQ(FileList(&browser)->currentItem()->text(), QStringLiteral("keep.png"));
    EXPECT_EQ(browser.findChild<QLineEdit*>("edActFolderFile")->text(), QStringLiteral("keep"));

    TFmxFileBrowser other(nullptr, kOpenExts);
    // A missing file opens only its folder: no file name is kept and no row is current.
    other.SetActFullFileName(dir.filePath(QStringLiteral("gone.png")));
    EXPECT_EQ(other.ActBrowserPath(), Folder(dir));
    EXPECT_EQ(other.ActFullFileName(), QString());
    EXPECT_EQ(FileList(&other)->currentItem(), nullptr);
}

TEST(FileBrowser, HistoryKeepsTheTenNewestAndRevisitsKeepTheirPlace)
{
    QTemporaryDir dir;
    TFmxFileBrowser browser(nullptr, kOpenExts);
    QStringList visited;
    // Eleven folders f0 to f10 are visited; visited is kept newest first, so the ten expected are
    // f10 down to f1 and f0 has dropped out.
    for (int i = 0; i < 11; ++i) {
        const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        browser.SetActBrowserPath(folder);
        visited.prepend(folder + QLatin1Char('/'));
    }
    EXPECT_EQ(browser.DirHistryList(), visited.mid(0, 10));
    auto* combo = browser.findChild<QComboBox*>("cbDirHistry");
    EXPECT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->currentIndex(), 0);
    // The box shows the shortened form HistoryDisplayText gives, not the raw path.
    EXPECT_EQ(combo->itemText(0), TFmxFileBrowser::HistoryDisplayText(visited[0]));

    // visited[5] is f5; going back to it leaves the list as it was and only moves the selection to
    // its entry.
    browser.SetActBrowserPath(visited[5]);
    EXPECT_EQ(browser.DirHistryList(), visited.mid(0, 10));
    EXPECT_EQ(combo->currentIndex(), 5);
}

TEST(FileBrowser, HistoryTextShowsTheLastTwentyCharactersBeforeTheDelimiter)
{
    // Paths of up to 20 characters show whole; a longer one loses its trailing delimiter, keeps
    // its last 20 characters and gets a leading ~. The 21-character /1234567890123456789/ drops
    // its last slash, leaving exactly 20, and the Windows path keeps one\Pictures\Holiday.
    struct TCase {
        const char* Path;
        const char* Shown;
    } cases[] = {
        {"C:\\Users\\someone\\Pictures\\Holiday\\", "~one\\Pictures\\Holiday"},
        {"/home/user/", "/home/user/"},
        {"/123456789012345678/", "/123456789012345678/"},
        {"/1234567890123456789/", "~/1234567890123456789"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFmxFileBrowser::HistoryDisplayText(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Shown));
}

TEST(FileBrowser, NavigationByFolderRowsParentButtonAndForward)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetActBrowserPath(dir.path());
    browser.show();
    auto* folders = browser.findChild<QListWidget*>("lbxDir");
    ClickRow(folders, QStringLiteral("sub"));
    QTRY_COMPARE(browser.ActBrowserPath(), dir.filePath(QStringLiteral("sub/")));
    ClickRow(folders, QStringLiteral(".."));
    QTRY_COMPARE(browser.ActBrowserPath(), Folder(dir));
    // sbPriDir1 goes to the parent of the folder shown, above the temporary folder.
    QTest::mouseClick(browser.findChild<QWidget*>("sbPriDir1"), Qt::LeftButton);
    EXPECT_EQ(browser.ActBrowserPath(), TFmxFileBrowser::ParentFolder(Folder(dir)));
    // The forward button is made visible so the click reaches it; from the parent it is expected
    // to reach sub/.
    browser.findChild<QWidget*>("sbNxtDir")->setVisible(true);
    QTest::mouseClick(browser.findChild<QWidget*>("sbNxtDir"), Qt::LeftButton);
    EXPECT_EQ(browser.ActBrowserPath(), dir.filePath(QStringLiteral("sub/")));
    // btnPriDir then goes up from sub/ to the temporary folder.
    QTest::mouseClick(browser.findChild<QPushButton*>("btnPriDir"), Qt::LeftButton);
    EXPECT_EQ(browser.ActBrowserPath(), Folder(dir));

    browser.SetActBrowserPath(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(browser.ActBrowserPath(), Folder(dir));
}

TEST(FileBrowser, RootIsItsOwnParent)
{
    // The root is its own parent, so going up from / stays there; other parents keep their
    // trailing slash.
    EXPECT_EQ(TFmxFileBrowser::ParentFolder(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(TFmxFileBrowser::ParentFolder(QStringLiteral("/home/")), QStringLiteral("/"));
    EXPECT_EQ(TFmxFileBrowser::ParentFolder(QStringLiteral("/a/b/")), QStringLiteral("/a/"));
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.SetActBrowserPath(QStringLiteral("/"));
    browser.show();
    QTest::mouseClick(browser.findChild<QPushButton*>("btnPriDir"), Qt::LeftButton);
    EXPECT_EQ(browser.ActBrowserPath(), QStringLiteral("/"));
}

TEST(FileBrowser, RootsBeginWithTheFileSystemRootAndOpenOnSharedDocuments)
{
    TFmxFileBrowser browser(nullptr, kOpenExts);
    auto* roots = browser.findChild<QComboBox*>("cbRoot");
    ASSERT_GT(roots->count(), 1);
    EXPECT_EQ(roots->itemText(0), QStringLiteral("/"));
    EXPECT_EQ(browser.RootFolders().size(), roots->count());
    ASSERT_GE(browser.DefaultRootFolderID(), 0);
    EXPECT_EQ(roots->itemText(browser.DefaultRootFolderID()), QStringLiteral("Shared Document"));
    EXPECT_EQ(roots->currentIndex(), browser.DefaultRootFolderID());
    for (const char* absent : {"Shared Ringtones", "Shared Alarms", "Alarm"})
        EXPECT_EQ(roots->findText(QString::fromLatin1(absent)), -1);
    // Open mode is titled Open Dialog with a Load heading; save mode, tested above, uses Save.
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Open Dialog"));
    EXPECT_EQ(browser.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Load"));

    browser.show();
    roots->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to make the
    // browser go to the root.
    emit roots->activated(0);
    QTRY_COMPARE(browser.ActBrowserPath(), QStringLiteral("/"));
}

TEST(FileBrowser, LayoutFollowsTheWindowShape)
{
    TFmxFileBrowser browser(nullptr, kOpenExts);
    browser.show();
    auto* splitter = browser.findChild<QSplitter*>("splMain");
    auto* roots = browser.findChild<QComboBox*>("cbRoot");
    browser.resize(800, 600);
    uitest::ProcessEvents();
    // A landscape window puts the panes side by side, the second about two thirds wide; a portrait
    // one stacks them in halves, each within 20 pixels.
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_NEAR(splitter->sizes().at(1), 2 * splitter->width() / 3, 20);
    EXPECT_GE(roots->width(), 65);
    browser.resize(480, 640);
    uitest::ProcessEvents();
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_NEAR(splitter->sizes().at(0), splitter->sizes().at(1), 20);
}

} // namespace
