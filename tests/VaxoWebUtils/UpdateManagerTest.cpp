// The update check against a local server: versions, dialog, pages, downloads, limits.
#include "DialogFront.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "QtTestPrint.h"
#include "ShellOpen.h"
#include "TestHttpServer.h"
#include "UpdateManage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// These two maker pages are written into the settings, and a check opens them first, ahead of the
// advert pages.
const char* const kMaker1 = "https://maker.example/one";
const char* const kMaker2 = "https://maker.example/two";

// Keeps the program's settings file as it was; writes the update section for a test.
class TScopedUpdateSettings {
public:
    // Snapshots the settings file's bytes and notes whether it existed, so the destructor can put
    // it back.
    TScopedUpdateSettings() : FFileName(GetAppIniFileName())
    {
        QFile old(FFileName);
        FExisted = old.open(QIODevice::ReadOnly);
        FOld = FExisted ? old.readAll() : QByteArray();
    }
    // Removes whatever the tests left, then rewrites the old bytes only if a file existed before.
    // A file that did not exist before is gone afterwards.
    ~TScopedUpdateSettings()
    {
        QFile::remove(FFileName);
        QFile settings(FFileName);
        if (FExisted && settings.open(QIODevice::WriteOnly))
            settings.write(FOld);
    }
    // Erasing the section first drops keys left by an earlier Write. An empty root leaves
    // UpdateRootUrl absent rather than empty, and UpdateFile writes the changes to disk.
    void Write(const QString& aRootUrl) const
    {
        TIniFile ini(FFileName);
        ini.EraseSection("TUpdateManager");
        if (!aRootUrl.isEmpty())
            ini.WriteString("TUpdateManager", "UpdateRootUrl", aRootUrl);
        ini.WriteString("TUpdateManager", "MakerPage1", kMaker1);
        ini.WriteString("TUpdateManager", "MakerPage2", kMaker2);
        ini.WriteString("TUpdateManager", "DefaultAdvWeb1", "https://maker.example/adv1");
        ini.WriteString("TUpdateManager", "DefaultAdvWeb2", "https://maker.example/adv2");
        ini.WriteString("TUpdateManager", "DefaultAdvWeb3", "https://maker.example/adv3");
        ini.UpdateFile();
    }

private:
    QString FFileName;
    QByteArray FOld;
    bool FExisted = false;
};

// A fresh update manager talking to a real local server, with the settings file, the
// local cache folder, the confirmation dialog and the shell-open hook all under watch.
class UpdateCheckTest : public TLocalServerTest {
protected:
    void SetUp() override
    {
        TLocalServerTest::SetUp();
        if (IsSkipped())
            return;
        // FInstalled is set only after the base SetUp passed, so TearDown restores hooks and
        // variables only when this SetUp replaced them.
        FInstalled = true;
        FOldCache = qgetenv("XDG_CACHE_HOME");
        // The program cache folder then lies inside the test's own temporary folder.
        qputenv("XDG_CACHE_HOME", Cache.path().toUtf8());
        SetRootUrl(Server.Url("updates/"));

        FOldFront = DialogFront();
        // The confirmation dialog is replaced. It records the message, then calls the OK or Cancel
        // handler according to PressOk, with a null sender and only if that handler is set.
        DialogFront().Confirm = [this](const QString& aMessage, const TNotifyEvent& aOnOk,
                                       const TNotifyEvent& aOnCancel) {
            Dialogs << aMessage;
            const TNotifyEvent& press = PressOk ? aOnOk : aOnCancel;
            if (press)
                press(nullptr);
        };
        FOldShellOpen = ShellOpenHook();
        // Opened addresses are recorded instead of launched, and every open reports success.
        ShellOpenHook() = [this](const QString& aTarget) {
            Opened << aTarget;
            return true;
        };
        NewManager();
    }

    void TearDown() override
    {
        if (!FInstalled)
            return;
        DialogFront() = FOldFront;
        ShellOpenHook() = FOldShellOpen;
        // An empty saved value is treated as unset, so the variable is removed.
        qputenv("XDG_CACHE_HOME", FOldCache);
        if (FOldCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        // The global manager keeps these settings, so they go back to defaults for later suites.
        UpdateManager->SetRunningVersionText({});
        UpdateManager->SetHttpTimeouts({});
    }

    // Each check appends the advert pages it read: a test starts from a new manager.
    static void NewManager()
    {
        UpdateManager->Free();
        UpdateManager = TUpdateManager::Create();
        UpdateManager->SetHttpTimeouts(THttpTimeouts{1000, 1000, 1000});
        UpdateManager->SetRunningVersionText("1.0.0.9");
    }

    void SetRootUrl(const QString& aUrl) { Settings.Write(aUrl); }

    // One start-up check: it runs on its own thread; the dialog comes through the event loop.
    static void RunCheck()
    {
        // The check returns at once and works on its own thread. Pumping events lets the
        // confirmation dialog run, and the loop gives up after 60 seconds. A failed ASSERT here
        // returns only from this helper.
        UpdateManager->Check_UpdateVersion();
        QElapsedTimer clock;
        clock.start();
        while (UpdateManager->CheckRunning() && clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_FALSE(UpdateManager->CheckRunning());
    }

    QString DownloadUrl() const { return Server.Url("releases/Pelundo64.rar"); }

    // The info file the server publishes for this program; aMore is appended as is.
    void PublishInfo(const QString& aVersion, const QString& aDownloadUrl, const QString& aMore = {})
    {
        // The section is named after the platform, for example "Linux64 Update Info" on 64-bit
        // Linux.
        QString text = QString("[%1 Update Info]\n").arg(GetPlatformName());
        // Only a null version leaves out the Version line, and the release file is rewritten on
        // every call.
        if (!aVersion.isNull())
            text += "Version=" + aVersion + "\n";
        text += "DateTime=2024/01/02 - 03:04\nDownloadUrl=" + aDownloadUrl + "\n" + aMore;
        Server.WriteFile("updates/" + ExecutableBaseName() + "_WebUpdateInfo.ini", text.toUtf8());
        Server.WriteFile("releases/Pelundo64.rar", "release bytes");
    }

    TScopedUpdateSettings Settings;
    QTemporaryDir Cache;
    QStringList Dialogs;
    QStringList Opened;
    bool PressOk = false;

private:
    bool FInstalled = false;
    QByteArray FOldCache;
    TDialogFront FOldFront;
    TShellOpenHook FOldShellOpen;
};

} // namespace

TEST_F(UpdateCheckTest, ComparesVersionsAsWholeIntegers)
{
    struct TCase {
        QString Published;
        QString Running;
        bool Offered;
    };
    for (const TCase& c : {TCase{"1.0.0.9", "1.0.0.9", false}, TCase{"1.0.0.8", "1.0.0.9", false},
                           TCase{"1.0.1.0", "1.0.0.9", true}, TCase{"1.0.0.10", "1.0.1.0", true},
                           TCase{"1.10.0.0", "2.0.0.0", true}, TCase{QString(), "1.0.0.9", false}}) {
        SCOPED_TRACE((c.Published + " vs " + c.Running).toStdString());
        PublishInfo(c.Published, DownloadUrl());
        UpdateManager->SetRunningVersionText(c.Running);
        Dialogs.clear();
        RunCheck();
        EXPECT_EQ(Dialogs.size(), c.Offered ? 1 : 0);
        // The download address is kept only when an update was offered.
        EXPECT_EQ(UpdateManager->NewVersionAppUrlName(), c.Offered ? DownloadUrl() : QString());
    }
}

TEST_F(UpdateCheckTest, DialogListsInformationAndNonEmptyFeaturesUpToKey20)
{
    PublishInfo("1.0.1.0", DownloadUrl(),
                "[New Features]\nFeatureCount=30\nFeature0=First change\nFeature1=\nFeature2=Third change\n"
                "Feature20=Last kept\nFeature21=Beyond the list\n");
    RunCheck();
    ASSERT_EQ(Dialogs.size(), 1);
    // The local name is the cache folder plus the last segment of the download address.
    const QString local = ProgramCacheFolder() + "/Pelundo64.rar";
    // Each line ends with a carriage return only, and a blank line comes before the question.
    const QString expected = "There is a new version.\r"
                             "Url : \"" + DownloadUrl() + "\"\r"
                             "Local : \"" + local + "\"\r"
                             "1 : Url Version = 1.0.1.0\r"
                             "2 : DateTime = 2024/01/02 - 03:04\r"
                             "3 : Local Version = 1.0.0.9\r"
                             "4 : First change\r"
                             "5 : Third change\r"
                             "6 : Last kept\r"
                             "\rDownload new version \"" + ExecutableBaseName() + "\"?";
    EXPECT_EQ(Dialogs[0], expected);
}

TEST_F(UpdateCheckTest, ClosingOpensMakerAndAdvertPagesAndTheDownloadOnlyOnOk)
{
    // AdvWebCount is 2, yet the expected pages are AdvWeb0 and AdvWeb10. The upper-case copy of
    // the first maker page, the file address, the bare path and AdvWeb11 are never opened.
    PublishInfo("1.0.1.0", DownloadUrl(),
                "[Adv Webs]\nAdvWebCount=2\nAdvWeb0=https://adverts.example/a\n"
                "AdvWeb1=HTTPS://MAKER.EXAMPLE/ONE\nAdvWeb2=file:///etc/passwd\nAdvWeb3=/usr/bin/xterm\n"
                "AdvWeb10=http://adverts.example/ten\nAdvWeb11=http://adverts.example/eleven\n");
    const QStringList pages{kMaker1, kMaker2, "https://adverts.example/a", "http://adverts.example/ten"};

    RunCheck(); // Cancel
    ASSERT_EQ(Dialogs.size(), 1);
    // Maker and advert pages open even on Cancel; only OK adds the download address.
    EXPECT_EQ(Opened, pages);

    Opened.clear();
    PressOk = true;
    NewManager(); // a fresh advert list
    RunCheck();
    EXPECT_EQ(Opened, pages + QStringList{DownloadUrl()});
}

TEST_F(UpdateCheckTest, EndsSilentlyWhenNothingUsableAnswers)
{
    PublishInfo("1.0.1.0", DownloadUrl());
    struct TCase {
        const char* Name;
        QString RootUrl;
        QString Download;
        QString Version;
    };
    // Uses a port from UnusedLocalPort, so nothing answers there.
    const QString unreachable = QString("http://127.0.0.1:%1/updates/").arg(UnusedLocalPort());
    // Each case breaks one step: a missing root, an unreachable server, a missing info file, or a
    // download that is missing, local or never answers. Others give a version that is not a
    // number, or routes that hang on every request or only on the info GET.
    for (const TCase& c : {TCase{"no root address", QString(), DownloadUrl(), "1.0.1.0"},
                           TCase{"unreachable server", unreachable, DownloadUrl(), "1.0.1.0"},
                           TCase{"info file missing", Server.Url("elsewhere/"), DownloadUrl(), "1.0.1.0"},
                           TCase{"download answers 404", Server.Url("updates/"), Server.Url("releases/gone.rar"),
                                 "1.0.1.0"},
                           TCase{"download is a local file", Server.Url("updates/"), "file:///etc/hostname",
                                 "1.0.1.0"},
                           TCase{"version not a number", Server.Url("updates/"), DownloadUrl(), "1.0.x"},
                           TCase{"server never answers", Server.Url("hang/updates/"), DownloadUrl(), "1.0.1.0"},
                           TCase{"info GET never answers", Server.Url("slowget/updates/"), DownloadUrl(), "1.0.1.0"},
                           TCase{"download never answers", Server.Url("updates/"),
                                 Server.Url("hang/releases/Pelundo64.rar"), "1.0.1.0"}}) {
        SCOPED_TRACE(c.Name);
        SetRootUrl(c.RootUrl);
        PublishInfo(c.Version, c.Download);
        // For every case the start-up check raises nothing, shows nothing and opens nothing.
        EXPECT_NO_THROW(RunCheck());
        EXPECT_TRUE(Dialogs.isEmpty());
        EXPECT_TRUE(Opened.isEmpty());
        EXPECT_TRUE(UpdateManager->NewVersionAppUrlName().isEmpty());
    }
    // With no root address nothing is even fetched.
    QDir(Cache.path()).removeRecursively();
    // The cache folder was just removed, so its absence after the check shows the check neither
    // fetched nor wrote anything.
    SetRootUrl({});
    RunCheck();
    EXPECT_FALSE(QFileInfo::exists(Cache.path()));
}

TEST_F(UpdateCheckTest, TouchesNothingOutsideItsOwnFolder)
{
    // Files of other programs in the cache, one named like the release.
    const auto writeFile = [](const QString& aName, const QByteArray& aData) {
        QFile f(aName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aData);
    };
    // sameName carries the release's name in the cache root, where a download stored in the wrong
    // folder would overwrite it.
    const QString sameName = Cache.filePath("Pelundo64.rar");
    const QString victim = Cache.filePath("victim.txt");
    writeFile(sameName, "another program's file");
    writeFile(victim, "another program's file");
    // The cache root must hold exactly one subfolder besides the two planted files, and both files
    // must keep their original bytes.
    const auto othersIntact = [&] {
        EXPECT_EQ(QDir(Cache.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"Corlith", "Pelundo64.rar", "victim.txt"}));
        for (const QString& name : {sameName, victim}) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("another program's file"));
        }
    };

    PublishInfo("1.0.1.0", DownloadUrl());
    RunCheck(); // Cancel
    ASSERT_EQ(Dialogs.size(), 1);
    othersIntact();

    // Download addresses whose last segment tries to climb out of the folder.
    Server.WriteFile("victim.txt", "release bytes"); // where the server itself resolves them
    // %2F and %2E are percent-encoded "/" and ".". The last segment therefore decodes to a path
    // that climbs two folders up to victim.txt.
    for (const QString& hostile : {QString("releases/..%2F..%2Fvictim.txt"), QString("releases/%2E%2E%2F%2E%2E%2Fvictim.txt")}) {
        SCOPED_TRACE(hostile.toStdString());
        PublishInfo("1.0.1.0", Server.Url(hostile));
        Dialogs.clear();
        RunCheck();
        ASSERT_EQ(Dialogs.size(), 1);
        QString localFn, url;
        // Passing true also downloads the release. Its local file must land in the program cache
        // folder, whatever the segment decodes to.
        ASSERT_TRUE(UpdateManager->Has_NewReleaseVersion(localFn, url, nullptr, nullptr, true));
        EXPECT_EQ(QFileInfo(localFn).absolutePath(), ProgramCacheFolder());
        othersIntact();
    }
}

TEST_F(UpdateCheckTest, OversizedAnswersFailTheCheckAndLeaveNothingBehind)
{
    // An info file just over the limit (its length announced), and one that never ends.
    Server.WriteFile("big/" + ExecutableBaseName() + "_WebUpdateInfo.ini",
                     "; " + QByteArray(TUpdateManager::kMaxInfoFileBytes, 'x') + "\n");
    PublishInfo("1.0.1.0", DownloadUrl());
    for (const QString& root : {Server.Url("big/"), Server.Url("endless/")}) {
        SCOPED_TRACE(root.toStdString());
        SetRootUrl(root);
        RunCheck();
        EXPECT_TRUE(Dialogs.isEmpty());
        // After a refused answer, no file, hidden or not, is left in the cache folder.
        EXPECT_EQ(QDir(ProgramCacheFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QString localFn;
    // Called directly, the download raises EInOutError and leaves no file under the name it
    // reported.
    EXPECT_THROW(UpdateManager->Get_UrlFile(Server.Url("endless/x.ini"), localFn), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(localFn));
    EXPECT_EQ(QDir(ProgramCacheFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(UpdateCheckTest, FollowsThreeRedirectsToTheInfoFileButNotFour)
{
    PublishInfo("1.0.1.0", DownloadUrl());
    // Four redirects are one too many and the check ends silently, while three still reach the
    // info file.
    SetRootUrl(Server.Url("redirect/4/updates/"));
    RunCheck();
    EXPECT_TRUE(Dialogs.isEmpty());
    SetRootUrl(Server.Url("redirect/3/updates/"));
    RunCheck();
    EXPECT_EQ(Dialogs.size(), 1);
}

TEST_F(UpdateCheckTest, RaisesToDirectCallersOnBadVersionsAndFailedDownloads)
{
    PublishInfo("not a version", DownloadUrl());
    QString localFn, url;
    // Called directly, a version that does not parse raises EConvertError instead of ending
    // silently as the start-up check does.
    EXPECT_THROW(UpdateManager->Has_NewReleaseVersion(localFn, url, nullptr, nullptr, false), EConvertError);

    EXPECT_THROW(UpdateManager->Get_UrlFile(Server.Url("slowget/releases/Pelundo64.rar"), localFn), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(localFn));
}

TEST_F(UpdateCheckTest, DownloadsKeepSafeNamesInTheLocalFolder)
{
    PublishInfo("1.0.1.0", DownloadUrl(), "[New Features]\nFeature0=x\n");
    QString localFn;
    ASSERT_TRUE(UpdateManager->Get_UrlFile(Server.Url("updates/" + ExecutableBaseName() + "_WebUpdateInfo.ini"),
                                           localFn));
    // The downloaded info file gets a _download suffix before its extension.
    EXPECT_EQ(localFn, ProgramCacheFolder() + "/" + ExecutableBaseName() + "_WebUpdateInfo_download.ini");
    EXPECT_TRUE(TIniFile(localFn).ValueExists("New Features", "Feature0"));

    // Whatever the address's last segment holds, the local copy stays in the local folder.
    for (const QString& hostile : {QString("a/..%5C..%5Cevil.ini"), QString("a/.."), QString("a/")}) {
        UpdateManager->Get_UrlFile(Server.Url(hostile), localFn);
        EXPECT_EQ(QFileInfo(localFn).absolutePath(), ProgramCacheFolder());
    }

    // Asking for the release itself stores it under its own name.
    QString releaseFn, url;
    // false only checks for a new version; true also downloads the release under the last segment
    // of its address.
    EXPECT_TRUE(UpdateManager->Has_NewReleaseVersion(localFn, url, nullptr, nullptr, false));
    EXPECT_TRUE(UpdateManager->Has_NewReleaseVersion(releaseFn, url, nullptr, nullptr, true));
    QFile release(releaseFn);
    ASSERT_TRUE(release.open(QIODevice::ReadOnly));
    EXPECT_EQ(release.readAll(), QByteArray("release bytes"));
    EXPECT_EQ(QFileInfo(releaseFn).fileName(), "Pelundo64.rar");
}

TEST_F(UpdateCheckTest, UrlProbesAndImageLoading)
{
    PublishInfo("1.0.1.0", DownloadUrl());
    // Surrounding spaces do not matter. A missing file and a text with no scheme both report
    // false.
    EXPECT_TRUE(UpdateManager->Is_UrlFileExists(" " + DownloadUrl() + " "));
    EXPECT_FALSE(UpdateManager->Is_UrlFileExists(Server.Url("releases/none.rar")));
    EXPECT_FALSE(UpdateManager->Is_UrlFileExists("no-dots/here"));
    // The site root answers (a folder listing) even where the page does not.
    EXPECT_TRUE(UpdateManager->Is_UrlExists(Server.Url("releases/none.rar")));
    // An address on a port where nothing listens fails.
    EXPECT_FALSE(UpdateManager->Is_UrlExists(QString("http://127.0.0.1:%1/x.y").arg(UnusedLocalPort())));

    Server.WriteFile("img/pic.gif", "GIF89a....");
    Server.WriteFile("img/page.txt", "text");
    QString localImg;
    // Both loads return false here. The GIF is still kept in the cache under its own name, while
    // the text page leaves no file there.
    EXPECT_FALSE(UpdateManager->LoadImage_FromUrl(Server.Url("img/pic.gif"), localImg));
    EXPECT_TRUE(QFileInfo::exists(localImg));
    EXPECT_EQ(QFileInfo(localImg).fileName(), "pic.gif");
    localImg.clear();
    EXPECT_FALSE(UpdateManager->LoadImage_FromUrl(Server.Url("img/page.txt"), localImg));
    EXPECT_FALSE(QFileInfo::exists(QDir(ProgramCacheFolder()).filePath("page.txt")));
}

TEST(UpdateInfoFile, DeveloperRunRefreshesTheFileAndKeepsHandEdits)
{
    TScopedUpdateSettings settings;
    // The root address from the settings is the base of both default download addresses.
    settings.Write("https://updates.example/pelundo/");
    QTemporaryDir project;
    const QString fileName =
        project.filePath("WebUpdateInfoFile/" + ExecutableBaseName() + "_WebUpdateInfo.ini");
    const QString update = GetPlatformName() + " Update Info";
    // The first run creates the file in WebUpdateInfoFile under the project folder. It fills in
    // the running version, the current time, and advert pages taken from the settings.
    ASSERT_TRUE(UpdateManager->WriteNewVersionInfoFile(project.path()));
    {
        TIniFile ini(fileName);
        EXPECT_EQ(ini.ReadString(update, "Version", ""), GetAppVersionText());
        EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d - \\d\\d:\\d\\d$")
                        .match(ini.ReadString(update, "DateTime", ""))
                        .hasMatch());
        EXPECT_EQ(ini.ReadString(update, "DownloadUrl", ""),
                  "https://updates.example/pelundo/Release" + ExecutableBaseName() + "64.rar");
        EXPECT_EQ(ini.ReadString("Android Update Info", "Version", ""), "1.0.0");
        EXPECT_EQ(ini.ReadString("Android Update Info", "DownloadUrl", ""),
                  "https://updates.example/pelundo/" + ExecutableBaseName() + ".apk");
        EXPECT_EQ(ini.ReadString("New Features", "FeatureCount", ""), "5");
        EXPECT_EQ(ini.ReadString("New Features", "Feature1", ""), "Feautre1 Description.");
        EXPECT_EQ(ini.ReadString("Adv Webs", "AdvWeb2", ""), "https://maker.example/adv3");
        EXPECT_EQ(ini.ReadString("Adv Webs", "AdvWeb3", ""), "Add New here");
        // The maker's edits.
        ini.WriteString(update, "Version", "0.0.0.1");
        ini.WriteString(update, "DateTime", "old");
        ini.WriteString(update, "DownloadUrl", "https://mirror.example/x.rar");
        ini.WriteString("Android Update Info", "Version", "2.0.0");
        ini.WriteString("New Features", "FeatureCount", "7");
        ini.WriteString("New Features", "Feature0", "A real change");
        ini.WriteString("New Features", "Feature6", "Another");
        ini.WriteString("Adv Webs", "AdvWebCount", "9");
        ini.WriteString("Adv Webs", "AdvWeb1", "https://mine.example/");
        ini.UpdateFile();
    }
    // The second run refreshes Version and DateTime but keeps the hand-edited download address,
    // Android version and features. AdvWebCount comes back as 4, while the edited AdvWeb1 stays.
    ASSERT_TRUE(UpdateManager->WriteNewVersionInfoFile(project.path()));
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString(update, "Version", ""), GetAppVersionText());
    EXPECT_NE(ini.ReadString(update, "DateTime", ""), "old");
    EXPECT_EQ(ini.ReadString(update, "DownloadUrl", ""), "https://mirror.example/x.rar");
    EXPECT_EQ(ini.ReadString("Android Update Info", "Version", ""), "2.0.0");
    EXPECT_EQ(ini.ReadString("New Features", "FeatureCount", ""), "7");
    EXPECT_EQ(ini.ReadString("New Features", "Feature0", ""), "A real change");
    EXPECT_EQ(ini.ReadString("New Features", "Feature6", ""), "Another");
    EXPECT_EQ(ini.ReadString("Adv Webs", "AdvWebCount", ""), "4");
    EXPECT_EQ(ini.ReadString("Adv Webs", "AdvWeb1", ""), "https://mine.example/");
}

TEST(UpdateInfoFile, ProjectFolderIsTheNearestOfFiveHoldingAProjectFile)
{
    struct TCase {
        const char* ProjectFile; // relative to the temporary root; empty: none
        const char* Expected;    // relative folder, or "cwd-parent"
    };
    for (const TCase c : {TCase{"a/b/c/d/e/f/Pelundo.dpr", "a/b/c/d/e/f"}, TCase{"a/b/Pelundo.DPROJ", "a/b"},
                          TCase{"a/b/c/d/CMakeLists.txt", "a/b/c/d"}, TCase{"a/Pelundo.dpr", "cwd-parent"},
                          TCase{"", "cwd-parent"}}) {
        SCOPED_TRACE(c.ProjectFile);
        QTemporaryDir root;
        // The executable folder is six levels deep, so the five folders searched are f, e, d, c
        // and b. A project file in a is out of reach, and the parent of the current folder, work,
        // is returned instead.
        const QString exeDir = root.filePath("a/b/c/d/e/f");
        const QString currentDir = root.filePath("work/here");
        QDir().mkpath(exeDir);
        QDir().mkpath(currentDir);
        if (*c.ProjectFile) {
            QFile project(root.filePath(c.ProjectFile));
            ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        }
        // Results end with a slash. Project-file extensions match in any case, as the upper-case
        // DPROJ case shows.
        const QString expected =
            QString(c.Expected) == "cwd-parent" ? root.filePath("work") + "/" : root.filePath(c.Expected) + "/";
        EXPECT_EQ(FindProjectPath(exeDir, currentDir), expected);
    }
}
