// The window's Save and Import dialogs as a user meets them: the format of the extension
// typed, the files the browser lists, and where each dialog starts.
#include "AppTestSupport.h"
#include "BGSReference.h"
#include "FmxFileBrowser.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "ui_MainForm.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Sets environment variables for the life of the object.
class TEnvironment {
public:
    void Set(const char* aName, const QString& aValue)
    {
        FSaved.append({aName, qgetenv(aName), qEnvironmentVariableIsSet(aName)});
        qputenv(aName, aValue.toUtf8());
    }
    ~TEnvironment()
    {
        for (auto it = FSaved.crbegin(); it != FSaved.crend(); ++it)
            it->WasSet ? qputenv(it->Name, it->Value) : qunsetenv(it->Name);
    }

private:
    struct TSaved {
        const char* Name;
        QByteArray Value;
        bool WasSet;
    };
    QList<TSaved> FSaved;
};

// A small picture with detail in every channel, so a lossy writer has something to lose.
std::unique_ptr<TBitmap> Pattern()
{
    auto bmp = std::make_unique<TBitmap>(48, 32);
    for (int y = 0; y < bmp->Height(); ++y) {
        uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < bmp->Width(); ++x) {
            row[4 * x + 0] = uint8_t(x * 5);
            row[4 * x + 1] = uint8_t(y * 7);
            row[4 * x + 2] = uint8_t((x * y) & 0xFF);
            row[4 * x + 3] = 0xFF;
        }
    }
    return bmp;
}

QByteArray Head(const QString& aFile, int aBytes)
{
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.read(aBytes) : QByteArray();
}

// The first value of the JPEG's first quantisation table: 8 at the codec's default quality
// of 75, 3 at 90, 1 at 100.
int FirstQuantiser(const QString& aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const qsizetype dqt = data.indexOf("\xFF\xDB");
    return dqt < 0 || dqt + 5 >= data.size() ? -1 : uint8_t(data[dqt + 5]);
}

class SaveAndImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(GetAppIniFileName());
        RastBGSManager->AdoptBackGroundImage(nullptr);
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        form.reset();
        RastBGSManager->AdoptBackGroundImage(nullptr);
        QFile::remove(GetAppIniFileName());
    }
    // Runs Save with the browser answering aTyped; the extensions it offered.
    QStringList SaveAs(const QString& aTyped)
    {
        QStringList offered;
        DialogFront().FileBrowser = [&](const QString&, const QString&, TFolderFile, const TSetStringProc& aCallback,
                                        const QStringList& aExtensions, bool) {
            offered = aExtensions;
            aCallback(nullptr, aTyped);
            return true;
        };
        form->Dialog_Save_BitmapClick();
        return offered;
    }

    TDialogScript dialogs;
    std::unique_ptr<TMainForm> form;
};

TEST_F(SaveAndImport, SaveWritesTheFormatOfTheExtensionTyped)
{
    QTemporaryDir dir;
    RastBGSManager->AdoptBackGroundImage(Pattern());
    const TBitmap* background = RastBGSManager->BackGroundImage();
    // The window hands the name typed to the writers; whether a name in capitals or ".jpeg"
    // is written as given is the writers' part.
    const bool writerKeepsCase = [&] {
        const QString probe = dir.filePath(QStringLiteral("probe.PNG"));
        const bool kept = RastFileManager->SaveRasterFile(probe, background) && QFileInfo(probe).fileName() ==
                          QDir(dir.path()).entryList({QStringLiteral("probe.*")}, QDir::Files).value(0);
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("probe.*")}, QDir::Files))
            QFile::remove(dir.filePath(f));
        return kept;
    }();
    const bool writesJpeg = TRastFileManager::WritableExtensions().contains(QStringLiteral(".jpeg"));
    struct TCase {
        const char* Typed;
        const char* Written;
        QByteArray Magic;
        bool Check = true;
    };
    const TCase cases[] = {
        {"plate.png", "plate.png", "\x89PNG"},
        {"plate.jpg", "plate.jpg", "\xFF\xD8\xFF"},
        {"Loud.PNG", "Loud.PNG", "\x89PNG", writerKeepsCase},
        {"plate.bmp", "plate.bmp", "BM"},
        {"plain", "plain.bmp", "BM"},                 // no extension: BMP, as always
        {"odd.gif", "odd.gif.bmp", "BM"},             // one the writers do not know: BMP after the whole name
        {"v1.2.final", "v1.2.final.bmp", "BM"},
        {"scene.2024.06.01", "scene.2024.06.01.bmp", "BM"},
        {"photo.jpeg", writesJpeg ? "photo.jpeg" : "photo.jpeg.bmp", writesJpeg ? "\xFF\xD8\xFF" : "BM"},
    };
    int written = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        dialogs.Toasts.clear();
        const QStringList offered = SaveAs(dir.filePath(c.Typed));
        EXPECT_EQ(offered, TRastFileManager::WritableExtensions()); // the dialog lists the formats
        ++written;
        if (!c.Check)
            continue;
        const QString name = dir.filePath(c.Written);
        EXPECT_EQ(Head(name, int(c.Magic.size())), c.Magic);
        EXPECT_EQ(dialogs.Toasts, QStringList{QStringLiteral("File saved \"%1\"").arg(name)});
    }
    // The same writers as the command line: PNG keeps every byte, JPEG a sensible quality.
    TBitmap back;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(dir.filePath("plate.png"), &back, true));
    EXPECT_EQ(DifferingBytes(back, *background), 0);
    const int quantiser = FirstQuantiser(dir.filePath("plate.jpg"));
    EXPECT_GE(quantiser, 1);
    EXPECT_LE(quantiser, 4) << "JPEG written below quality 85";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), written) << "only the files named";
    // The resolution the command line writes too: 96 dpi, 3780 pixels per metre.
    const QByteArray bmp = Head(dir.filePath("plate.bmp"), 46), jpeg = Head(dir.filePath("plate.jpg"), 18);
    ASSERT_EQ(bmp.size(), 46);
    EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 38), 3780u);
    ASSERT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(qFromBigEndian<quint16>(jpeg.constData() + 14), 96);
}

TEST_F(SaveAndImport, SaveAsksBeforeReplacingAndSaysWhyItFailed)
{
    QTemporaryDir dir;
    RastBGSManager->AdoptBackGroundImage(Pattern());
    QStringList messages;
    DialogFront().Message = [&](const QString& aMessage) { messages << aMessage; };
    const QString existing = dir.filePath(QStringLiteral("old.png"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // Cancel keeps the file; OK replaces it.
    dialogs.ConfirmOk = false;
    SaveAs(existing);
    ASSERT_EQ(dialogs.Confirms.size(), 1);
    EXPECT_TRUE(dialogs.Confirms[0].contains(existing)) << qPrintable(dialogs.Confirms[0]);
    EXPECT_EQ(Head(existing, 7), QByteArray("keep me"));
    EXPECT_TRUE(dialogs.Toasts.filter(QStringLiteral("File saved")).isEmpty());
    dialogs.ConfirmOk = true;
    SaveAs(existing);
    EXPECT_EQ(dialogs.Confirms.size(), 2);
    EXPECT_EQ(Head(existing, 4), QByteArray("\x89PNG"));
    // A new name is not asked about.
    SaveAs(dir.filePath(QStringLiteral("new.png")));
    EXPECT_EQ(dialogs.Confirms.size(), 2);
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(" | "));

    // Its folder is a file: the save fails and says so, naming the file.
    const QString inFile = existing + QStringLiteral("/x.png");
    dialogs.Toasts.clear();
    SaveAs(inFile);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("x.png"))) << qPrintable(messages[0]);
    EXPECT_TRUE(dialogs.Toasts.filter(QStringLiteral("File saved")).isEmpty());
}

TEST_F(SaveAndImport, ImportListsEveryReadableFormatInAnyLetterCase)
{
    QStringList offered;
    DialogFront().FileBrowser = [&](const QString&, const QString&, TFolderFile, const TSetStringProc&,
                                    const QStringList& aExtensions, bool aSave) {
        EXPECT_FALSE(aSave);
        offered = aExtensions;
        return false;
    };
    form->Dialog_Load_BitmapClick();
    for (const char* ext : {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".bmp", ".tif", ".tiff", ".webp", ".rle",
                            ".rlex", ".mvi", ".avi", ".mp4"})
        EXPECT_TRUE(offered.contains(QLatin1String(ext))) << ext;

    // The real browser with that list shows every such file, whatever its letter case.
    QTemporaryDir dir;
    const QStringList shown = {"a.jpeg", "B.TIF", "c.webp", "D.JPEG", "e.RLEX", "f.mvi", "g.Tiff", "h.jpg", "clip.avi",
                               "i.JFIF", "j.jpe"};
    for (const QString& name : shown + QStringList{"notes.txt", "noext"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString extensions;
    for (const QString& ext : offered)
        extensions += ext + QLatin1Char(';');
    TFmxFileBrowser browser(nullptr, extensions);
    browser.SetActBrowserPath(dir.path());
    QStringList rows;
    const auto* files = browser.findChild<QListWidget*>(QStringLiteral("lbxFile"));
    for (int i = 0; i < files->count(); ++i)
        rows << files->item(i)->text();
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(shown.begin(), shown.end()));
}

TEST_F(SaveAndImport, ImportStartsInTheLastImportFolderElsePicturesElseHome)
{
    QTemporaryDir home, config;
    TEnvironment env;
    env.Set("HOME", home.path());
    env.Set("XDG_CONFIG_HOME", config.path()); // no user-dirs.dirs: the standard names
    form = std::make_unique<TMainForm>();
    QString initial;
    DialogFront().FileBrowser = [&](const QString& aInitial, const QString&, TFolderFile, const TSetStringProc&,
                                    const QStringList&, bool) {
        initial = aInitial;
        return false;
    };
    // A new account: no Pictures folder, so home; never the empty documents default.
    form->Dialog_Load_BitmapClick();
    EXPECT_EQ(initial, home.path() + QLatin1Char('/'));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    form->Dialog_Load_BitmapClick();
    EXPECT_EQ(initial, home.filePath(QStringLiteral("Pictures/")));

    // After an import, the file imported.
    const QString picked = home.filePath(QStringLiteral("trip/one.png"));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("trip")));
    ASSERT_TRUE(Pattern()->AsQImage().save(picked));
    DialogFront().FileBrowser = [&](const QString&, const QString&, TFolderFile, const TSetStringProc& aCallback,
                                    const QStringList&, bool) {
        aCallback(nullptr, picked + QLatin1Char(';'));
        return true;
    };
    form->Dialog_Load_BitmapClick();
    EXPECT_EQ(form->ImportStartName(), picked);
    // Its folder gone: back to the pictures folder.
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("trip"))).removeRecursively());
    EXPECT_EQ(form->ImportStartName(), home.filePath(QStringLiteral("Pictures/")));
}

TEST_F(SaveAndImport, WithoutAPicturesFolderSaveStartsAtHomeAndCreatesNothing)
{
    QTemporaryDir home, config;
    TEnvironment env;
    env.Set("HOME", home.path());
    env.Set("XDG_CONFIG_HOME", config.path());
    RastBGSManager->AdoptBackGroundImage(Pattern());
    QString initial;
    DialogFront().FileBrowser = [&](const QString& aInitial, const QString&, TFolderFile, const TSetStringProc&,
                                    const QStringList&, bool) {
        initial = aInitial;
        return false; // the user cancels
    };
    form->Dialog_Save_BitmapClick();
    EXPECT_EQ(QFileInfo(initial).absolutePath(), home.path());
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SaveAndImport, StatusBarSaysTheBackgroundInsteadOfAPlaceholder)
{
    QLabel* info = form->lblInfo(3);
    EXPECT_EQ(info->text(), QString()); // no "lblInfo" at start
    QTemporaryDir dir;
    for (const char* name : {"1.png", "2.png", "3.png"})
        ASSERT_TRUE(Pattern()->AsQImage().save(dir.filePath(name)));
    dialogs.FileBrowserAnswer = dir.filePath("1.png;") + dir.filePath("2.png;") + dir.filePath("3.png;");
    form->Dialog_Load_BitmapClick();
    ASSERT_TRUE(WaitFor([&] { return !form->FileSessionRunning() && dialogs.Toasted("BGS completed."); }));
    const QString said = QStringLiteral("Background 48 x 32 of 3 frames");
    EXPECT_EQ(info->text(), said);
    // A hint comes and goes; between hints the background is said again.
    QStatusTipEvent hint(QStringLiteral("Save Bitmap"));
    QCoreApplication::sendEvent(form.get(), &hint);
    EXPECT_EQ(info->text(), QStringLiteral("Save Bitmap"));
    QStatusTipEvent gone{QString()};
    QCoreApplication::sendEvent(form.get(), &gone);
    EXPECT_EQ(info->text(), said);
}

} // namespace
