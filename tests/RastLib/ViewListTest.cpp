/*
 * Tests for the view list controller, reached through the shared RastViewControler object: adding,
 * deleting and clearing view records, turning a view into a comma-separated file line and back,
 * saving and loading list files with log and progress callbacks, and the dialog-driven save and
 * load variants. Each test replaces only the hooks it needs (log, progress, message box, file
 * dialogs, wait cursor) and puts them back before it ends, so later tests see the earlier state.
 * InitialView supplies the baseline that the other views are compared with.
 */
#include "DialogFront.h"
#include "Exceptions.h"
#include "RastViewControl.h"
#include "RastViewFileDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Lets the controller fill a default view; the result is the reference value whose file line
// FileLineOfTheInitialView spells out field by field.
TRastView InitialView()
{
    TRastView v;
    RastViewControler->InitialView(v);
    return v;
}

// Installs a hook for the length of a test and removes it afterwards.
template <class T>
struct TScopedHook {
    // Old copies the slot's current value before it is overwritten, so the destructor can restore
    // it; Slot is a reference, so the hooked object must outlive the guard.
    TScopedHook(T& aSlot, T aValue) : Slot(aSlot), Old(aSlot) { Slot = std::move(aValue); }
    ~TScopedHook() { Slot = Old; }
    T& Slot;
    T Old;
};

} // namespace

TEST(ViewList, AddDeleteClear)
{
    TRastViewList list;
    // Adding to a null list must not crash; nothing else is checked for it.
    RastViewControler->Add_TRastView(nullptr, InitialView());
    for (int i = 0; i < 3; ++i) {
        TRastView v = InitialView();
        // ZCX carries the loop index (0, 1, 2), so the check below can tell which entry survived
        // the deletion.
        v.ZCX = i;
        RastViewControler->Add_TRastView(&list, v);
    }
    // Indices -1 and 3 lie outside 0..2 and are ignored, as the size check of 3 shows.
    RastViewControler->Del_TRastView(&list, -1);
    RastViewControler->Del_TRastView(&list, 3);
    ASSERT_EQ(list.size(), 3u);
    // Removing index 1 shifts the last entry down, so index 1 now holds the view with ZCX 2.
    RastViewControler->Del_TRastView(&list, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->ZCX, 2);
    RastViewControler->Clear_TRastViewList(&list);
    EXPECT_TRUE(list.empty());
}

TEST(ViewList, FileLineOfTheInitialView)
{
    // The line holds 23 comma-separated fields and ends in a trailing comma; the two float fields
    // are written with five decimals.
    EXPECT_EQ(TRastViewControler::ViewToFileLine(InitialView()),
              "0,0,800,600,0,0,800,600,801,601,400,300,0,0,800,600,801,601,400,300,1.00000,0.00000,0,");
    TRastView v;
    ASSERT_TRUE(TRastViewControler::FileLineToView(
        "0,0,800,600,0,0,800,600,801,601,400,300,0,0,800,600,801,601,400,300,1.00000,0.00000,0,", v));
    EXPECT_EQ(v, InitialView());
    // A line with only three fields fails, and so does a full line whose twentieth field is "x".
    EXPECT_FALSE(TRastViewControler::FileLineToView("1,2,3", v));
    EXPECT_FALSE(TRastViewControler::FileLineToView(
        "0,0,800,600,0,0,800,600,801,601,400,300,0,0,800,600,801,601,400,x,1.00000,0.00000,0,", v));
}

TEST(ViewList, SaveAndLoadRoundTripWithLogAndProgress)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath("views.vhi");
    TRastViewList list;
    TRastView turned = InitialView();
    turned.ViewDegree = 12.5f;
    turned.ViewMirrorX = -1;
    // 0.66875 has exactly five decimals, the precision the file line writes, so it reads back
    // equal.
    turned.ScaleCanvasDivReal = 0.66875f;
    RastViewControler->Add_TRastView(&list, InitialView());
    RastViewControler->Add_TRastView(&list, turned);

    QStringList log;
    int progressEnds = 0;
    RastViewControler->SetOnOutputLogInfo([&](const QString& s) { log << s; });
    // Counts only calls with an empty caption and zero percent; two are expected in total from the
    // save and the load below.
    RastViewControler->SetOnRunningProgress([&](const QString& c, uint8_t p, uint32_t*) {
        progressEnds += c.isEmpty() && p == 0;
    });
    EXPECT_TRUE(RastViewControler->SaveViewHistry0(&list, fn));
    // Clearing the log hook right after the save keeps the load from adding to the four captured
    // lines.
    RastViewControler->SetOnOutputLogInfo({});
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], "*** Save [ View Data ] -> " + fn);
    // Only the prefix is compared, because the rest of this timing line can vary between runs.
    EXPECT_TRUE(log[1].startsWith("    T: 00:00\"")) << log[1].toStdString();
    EXPECT_EQ(log[2], "*** Save " + fn + " Success");
    EXPECT_EQ(log[3], " ");

    TRastViewList loaded;
    // A final size of 2 rather than 3 is what shows that loading drops this entry.
    RastViewControler->Add_TRastView(&loaded, turned); // cleared first
    EXPECT_TRUE(RastViewControler->LoadViewHistry0(&loaded, fn));
    RastViewControler->SetOnRunningProgress({});
    EXPECT_EQ(progressEnds, 2);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(*loaded[0], InitialView());
    EXPECT_EQ(*loaded[1], turned);
}

TEST(ViewList, EmptyMissingAndBadInput)
{
    QTemporaryDir dir;
    TRastViewList list;
    // Both an empty list and a null list make the save return false, and no file is created.
    EXPECT_FALSE(RastViewControler->SaveViewHistry0(&list, dir.filePath("a.vhi")));
    EXPECT_FALSE(RastViewControler->SaveViewHistry0(nullptr, dir.filePath("a.vhi")));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.vhi")));

    RastViewControler->Add_TRastView(&list, InitialView());
    // A failed load still leaves the list empty, even though it held one view before.
    EXPECT_FALSE(RastViewControler->LoadViewHistry0(&list, dir.filePath("missing.vhi")));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(RastViewControler->LoadViewHistry0(nullptr, dir.filePath("missing.vhi")));

    // One unreadable line, then one valid line, both ending in CR LF; the load reports the bad
    // line through the message hook and still returns true with one view.
    const QString fn = dir.filePath("mixed.vhi");
    {
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a view\r\n");
        f.write(TRastViewControler::ViewToFileLine(InitialView()).toLatin1() + "\r\n");
    }
    QStringList shown;
    // Default dialog hooks replace any the user interface installed, so this load runs with no
    // real dialog or cursor code.
    TScopedHook noCursor(ViewFileDialogs(), TViewFileDialogs{});
    TScopedHook hook(DialogFront().Message, std::function<void(const QString&)>([&](const QString& m) { shown << m; }));
    EXPECT_TRUE(RastViewControler->LoadViewHistry0(&list, fn));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(shown, QStringList{"not a view"});

    RastViewControler->Add_TRastView(&list, InitialView());
    // A folder that does not exist raises EInOutError instead of returning false as in the
    // empty-list case.
    EXPECT_THROW(RastViewControler->SaveViewHistry0(&list, dir.filePath("no/such/folder/x.vhi")), EInOutError);
}

TEST(ViewList, DialogVariantsUseTheInstalledHooks)
{
    TViewFileDialogs& hooks = ViewFileDialogs();
    TScopedHook none(hooks, TViewFileDialogs{}); // the user interface may have installed real dialogs
    TRastViewList list;
    RastViewControler->Add_TRastView(&list, InitialView());
    QString fn = "old";
    // With no dialog hooks both variants fail, and they leave the file name empty.
    EXPECT_FALSE(RastViewControler->SaveViewHistry1(&list, fn));
    EXPECT_FALSE(RastViewControler->LoadViewHistry1(&list, fn));
    EXPECT_TRUE(fn.isEmpty());

    QTemporaryDir dir;
    QString title, filter;
    int cursorDepth = 0, cursorShown = 0;
    // The save hook records title and filter, expects filter index 1 and answers a .txt name; the
    // check after the save shows the controller turns it into chosen.vhi.
    TScopedHook save(hooks.SaveFile, TViewFileDialogs::TFileDialogProc(
                                         [&](const QString& t, const QString& f, int32_t index, QString& name) {
                                             title = t;
                                             filter = f;
                                             EXPECT_EQ(index, 1);
                                             name = dir.filePath("chosen.txt");
                                             return true;
                                         }));
    TScopedHook open(hooks.OpenFile, TViewFileDialogs::TFileDialogProc(
                                         [&](const QString& t, const QString&, int32_t, QString& name) {
                                             title = t;
                                             name = dir.filePath("chosen.vhi");
                                             return true;
                                         }));
    // The comma operator bumps both counters; depth returns to 0 only if every begin is matched by
    // an end, and cursorShown reaching 2 means one wait-cursor period for the save and one for the
    // load.
    TScopedHook begin(hooks.BeginWaitCursor, std::function<void()>([&] { ++cursorDepth, ++cursorShown; }));
    TScopedHook end(hooks.EndWaitCursor, std::function<void()>([&] { --cursorDepth; }));

    EXPECT_TRUE(RastViewControler->SaveViewHistry1(&list, fn));
    EXPECT_EQ(fn, dir.filePath("chosen.vhi"));
    EXPECT_EQ(title, "Save View File");
    EXPECT_EQ(filter, "View File(*.VHI)|*.vhi");

    TRastViewList loaded;
    // The open hook answers the same path the save produced, so this reads back the single saved
    // view.
    EXPECT_TRUE(RastViewControler->LoadViewHistry1(&loaded, fn));
    EXPECT_EQ(title, "Open View File");
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_EQ(cursorShown, 2);
    EXPECT_EQ(cursorDepth, 0);
}
