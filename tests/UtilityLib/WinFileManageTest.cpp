/*
 * Tests the file, folder, version, registry-record and program-path helpers reached through the
 * WinFileManager object, along with the wait and shell-open utilities. Small helpers write files,
 * read them back and generate byte patterns. VersionedFile places a version marker after 5000
 * bytes of padding, so version reading cannot count on the marker being at the start. The
 * UserFolders fixture points the three XDG folder variables into a temporary folder in SetUp and
 * restores them in TearDown. User roots, the settings store and caches therefore land there, and
 * each registry test starts with an empty store.
 */
#include "WinFileManage.h"

#include "Exceptions.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "RegistryStore.h"
#include "ShellOpen.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so callers can name a path such as out/dst.bin whose folder
// does not exist yet. A failed open is a fatal failure that returns only from this helper.
void WriteFile(const QString& aPath, const QByteArray& aData)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

// A missing or unreadable file reads as an empty array, the same as an empty file.
QByteArray ReadFile(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Byte k is (k*7 + k/251) truncated to char: k=1 gives 7, and k=251 gives 1758, stored as 222. The
// k*7 term repeats every 256 bytes and the k/251 term shifts it, so the 8192-byte blocks used here
// differ from one another. A block written at the wrong offset therefore changes the content.
QByteArray Pattern(qsizetype aSize)
{
    QByteArray data(aSize, '\0');
    for (qsizetype k = 0; k < aSize; ++k)
        data[k] = static_cast<char>(k * 7 + k / 251);
    return data;
}

// A file that carries an embedded version, padded on both sides.
QByteArray VersionedFile(const TFileVersion& v) { return Pattern(5000) + FileVersionMarker(v) + Pattern(100); }

// The per-user folders point into a temporary folder for the test's duration.
class UserFolders : public ::testing::Test {
protected:
    // The temporary folder is made with the fixture; if that failed, the test stops before any
    // variable is changed. Each variable's earlier value is saved before it is replaced.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            FSaved.append({name, qgetenv(name)});
            qputenv(name, (FTemp.path() + "/" + name).toUtf8());
        }
    }
    // A variable that was unset before comes back as a null saved value and is unset again, not
    // set to empty.
    void TearDown() override
    {
        for (const auto& [name, value] : FSaved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // Joins a relative name onto the temporary root; names that start with an XDG variable name
    // point inside the redirected folders.
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }

    QTemporaryDir FTemp;
    QList<QPair<const char*, QByteArray>> FSaved;
};

} // namespace

TEST(WinFileManager, VersionsCompareAsWholeIntegers)
{
    struct Case {
        const char* a;
        const char* b;
        bool greater;
    };
    // The 65535 case concatenates to a 20-digit number, about 6.6e19, which is above the roughly
    // 1.8e19 an unsigned 64-bit integer holds. It passes only if the comparison handles more than
    // 64 bits.
    const Case cases[] = {
        {"1.0.0.10", "1.0.1.0", true}, // 10010 > 1010
        {"1.10.0.0", "2.0.0.0", true}, // 11000 > 2000
        {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3.5", false},
        {"65535.65535.65535.65535", "65535.65535.65535.65534", true}, // beyond 64 bits
        {"0.0.0.1", "0.0.0.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinFileManager->Version_A_GreaterThan_B(c.a, c.b), c.greater) << c.a << " vs " << c.b;
    // An empty text, a letter, an inner space and a prefix each throw EConvertError, and each
    // failure is reported with the text that was passed.
    for (const char* bad : {"", "1.2.x", "1.2 .3", "v1"})
        EXPECT_THROW(WinFileManager->Version_A_GreaterThan_B(bad, "1.0.0.0"), EConvertError) << bad;
}

TEST_F(UserFolders, CopyOfAFileWhoseSizeIsAMultipleOfTheBlock)
{
    // The sizes sit around the 8192-byte block: empty, one byte short, exactly one block, three
    // blocks, and three blocks plus one. Before each copy the destination holds older text, so for
    // size 0 a copy that did not truncate would leave old bytes behind.
    for (const qsizetype size : {qsizetype(0), qsizetype(8191), qsizetype(8192), qsizetype(3 * 8192),
                                 qsizetype(3 * 8192 + 1)}) {
        const QByteArray data = Pattern(size);
        WriteFile(Path("src.bin"), data);
        WriteFile(Path("out/dst.bin"), "old content that is longer than nothing");
        EXPECT_TRUE(WinFileManager->CopyFile_API(Path("src.bin"), Path("out/dst.bin"))) << size;
        EXPECT_EQ(ReadFile(Path("out/dst.bin")), data) << size;
    }
    // A missing source fails without creating the destination.
    EXPECT_FALSE(WinFileManager->CopyFile_API(Path("missing.bin"), Path("out/x.bin")));
    EXPECT_FALSE(QFileInfo::exists(Path("out/x.bin")));
    // Onto itself: the content stays.
    EXPECT_TRUE(WinFileManager->CopyFile_API(Path("src.bin"), Path("src.bin")));
    // src.bin still holds the loop's last size, 3*8192+1 bytes, so an unchanged size shows the
    // self-copy did not truncate it.
    EXPECT_EQ(ReadFile(Path("src.bin")).size(), 3 * 8192 + 1);
    // A destination that cannot be created is a failure, not a success.
    EXPECT_FALSE(WinFileManager->CopyFile_API(Path("src.bin"), Path("no/such/folder/dst.bin")));
}

TEST_F(UserFolders, FoldersAndAttributes)
{
    // CreateDirEx builds every missing level of a path that ends in a slash. Called on an existing
    // folder, it keeps what the folder holds.
    WinFileManager->CreateDirEx(Path("a/b/c/"));
    EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
    WriteFile(Path("a/keep.txt"), "x");
    WinFileManager->CreateDirEx(Path("a"));
    EXPECT_TRUE(QFileInfo::exists(Path("a/keep.txt")));

    // The user application root lies under the redirected data folder, is named after the
    // executable, ends in a slash, and exists once it has been asked for.
    const QString root = WinFileManager->GetUserAppRoot();
    EXPECT_EQ(root, Path("XDG_DATA_HOME/") + ExecutableBaseName() + "/");
    EXPECT_TRUE(QFileInfo(root).isDir());

    // faReadOnly clears the owner's write bit, and faNotReadOnly sets it again.
    WinFileManager->SetFileAttrs(Path("a/keep.txt"), TFileAttr::faReadOnly);
    // Permission bits, not access(): the tests may run as root.
    EXPECT_FALSE(QFile::permissions(Path("a/keep.txt")) & QFile::WriteOwner);
    WinFileManager->SetFileAttrs(Path("a/keep.txt"), TFileAttr::faNotReadOnly);
    EXPECT_TRUE(QFile::permissions(Path("a/keep.txt")) & QFile::WriteOwner);
    // The first delete succeeds; the second finds nothing and returns false.
    EXPECT_TRUE(WinFileManager->DelFile(Path("a/keep.txt")));
    EXPECT_FALSE(WinFileManager->DelFile(Path("a/keep.txt")));
}

TEST_F(UserFolders, FileVersionIsReadFromTheFileItself)
{
    WriteFile(Path("tool.exe"), VersionedFile({2, 10, 0, 77}));
    WriteFile(Path("plain.exe"), Pattern(20000));
    // The outputs start at -1 so the test can see that a failed read writes zeros into them.
    int32_t major = -1, minor = -1, release = -1, build = -1;
    EXPECT_TRUE(WinFileManager->GetTheFileVersion(Path("tool.exe"), major, minor, release, build));
    EXPECT_EQ((std::array{major, minor, release, build}), (std::array{2, 10, 0, 77}));
    // The format takes the four numbers in order. The first %d gets 2 and the second gets 10. The
    // one after "build" gets 0, %s is left as written, the last %d gets 77, and %% becomes a
    // single %.
    EXPECT_EQ(WinFileManager->GetTheFileVersion1(Path("tool.exe"), "v%d.%d (build %d) %s %d%%"),
              "v2.10 (build 0) %s 77%");
    EXPECT_FALSE(WinFileManager->GetTheFileVersion(Path("plain.exe"), major, minor, release, build));
    EXPECT_EQ((std::array{major, minor, release, build}), (std::array{0, 0, 0, 0}));
    // The text starts as "x" to show that a missing file clears it instead of keeping the old
    // value.
    QString text = "x";
    EXPECT_FALSE(WinFileManager->GetTheFileVersion(Path("missing.exe"), text));
    EXPECT_TRUE(text.isEmpty());

    // The running program carries its own version in its file.
    EXPECT_TRUE(WinFileManager->GetTheFileVersion(ExecutableFilePath(), text));
    EXPECT_EQ(text, GetAppVersionText());
}

TEST_F(UserFolders, RegistryRecordOfAProgramNeverRegistered)
{
    WriteFile(Path("tool.exe"), VersionedFile({1, 0, 0, 5}));
    TRegExeInfo info;
    // rVersion starts as "stale" so the test can see that a failed read clears it.
    info.rVersion = "stale";
    EXPECT_FALSE(WinFileManager->ReadRegExeInfo(Path("tool.exe"), info));
    EXPECT_TRUE(info.rVersion.isEmpty());
    // With no record there is nothing to be newer than, so the answer is false.
    EXPECT_FALSE(WinFileManager->NewerThanRegisteredVersion(Path("tool.exe")));
    // An empty key is left behind, in the user's store.
    TRegistryStore store;
    // The store's file lies under the redirected config folder, and the key is named after the
    // executable's base name, here tool.
    EXPECT_TRUE(store.FileName().startsWith(Path("XDG_CONFIG_HOME/Corlith_Tech/")));
    EXPECT_TRUE(store.KeyExists("\\Software\\Corlith_Tech\\tool\\"));
}

TEST_F(UserFolders, RegistryRecordRoundTripAndDowngradeGuard)
{
    const QString exe = Path("tool.exe");
    WriteFile(exe, VersionedFile({1, 0, 0, 5}));
    // GetTRegExeInfo takes the version from the marker inside the file and records the full name
    // as an absolute path.
    TRegExeInfo info = WinFileManager->GetTRegExeInfo(exe);
    EXPECT_EQ(info.rVersion, "1.0.0.5");
    EXPECT_EQ(info.rFullFileName, QFileInfo(exe).absoluteFilePath());
    ASSERT_TRUE(WinFileManager->WriteRegExeInfo(exe, info));

    TRegExeInfo read;
    ASSERT_TRUE(WinFileManager->ReadRegExeInfo(exe, read));
    EXPECT_EQ(read.rFullFileName, info.rFullFileName);
    EXPECT_EQ(read.rAuthor, info.rAuthor);
    EXPECT_DOUBLE_EQ(read.rLastRunTime, info.rLastRunTime);
    // rVerBuild is the fourth part of 1.0.0.5.
    EXPECT_EQ(read.rVerBuild, 5);

    // Values are stored by field name; the time as 8 bytes of hex.
    {
        TRegistryStore store;
        ASSERT_TRUE(store.OpenKey("Software\\Corlith_Tech\\tool", false));
        EXPECT_EQ(store.ReadString("rVersion"), "1.0.0.5");
        EXPECT_EQ(store.ReadString("rLastRunTime").size(), 16);
    }

    // A newer build starting for the first time.
    WriteFile(exe, VersionedFile({1, 0, 1, 0}));
    EXPECT_TRUE(WinFileManager->NewerThanRegisteredVersion(exe));

    // An older build (build number 3 < 5) with an earlier time is refused...
    WriteFile(exe, VersionedFile({1, 0, 0, 3}));
    // older keeps every field of info except the time.
    TRegExeInfo older = info;
    older.rLastRunTime = info.rLastRunTime - 1;
    EXPECT_FALSE(WinFileManager->WriteRegExeInfo(exe, older));
    ASSERT_TRUE(WinFileManager->ReadRegExeInfo(exe, read));
    // The refused write left the stored build at 5.
    EXPECT_EQ(read.rVerBuild, 5);
    // ...and written when its time is later.
    older.rLastRunTime = info.rLastRunTime + 1;
    EXPECT_TRUE(WinFileManager->WriteRegExeInfo(exe, older));
    ASSERT_TRUE(WinFileManager->ReadRegExeInfo(exe, read));
    EXPECT_EQ(read.rVerBuild, 3);

    // Writing a record for a file that does not exist fails.
    EXPECT_FALSE(WinFileManager->WriteRegExeInfo(Path("missing.exe"), info));
}

TEST_F(UserFolders, ProgramPathsAndNames)
{
    // The settings file is named after the executable. It lies beside the executable when that
    // folder is writable, and otherwise in the user application root.
    const QString ini = GetAppIniFileName();
    EXPECT_TRUE(ini.endsWith("/" + ExecutableBaseName() + ".ini")) << qPrintable(ini);
    const QString expectedFolder = WinFileManager->ApplicationRootWritable()
                                       ? QFileInfo(ExecutableFilePath()).absolutePath() + "/"
                                       : WinFileManager->GetUserAppRoot();
    EXPECT_EQ(QFileInfo(ini).absolutePath() + "/", expectedFolder);
    EXPECT_TRUE(GetSharedDocumentsDir().endsWith("/"));
    // Argument 0 is the executable's path; an index past the arguments gives empty text rather
    // than an error.
    EXPECT_EQ(GetAppParamStr(0), ExecutableFilePath());
    EXPECT_TRUE(GetAppParamStr(99).isEmpty());
#if defined(Q_OS_LINUX) && Q_PROCESSOR_WORDSIZE == 8
    EXPECT_EQ(GetPlatformName(), "Linux64");
#endif
    TFileVersion v = ProgramVersion();
    // The version text is the four numbers of ProgramVersion joined by dots.
    EXPECT_EQ(GetAppVersionText(), QString("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build));
}

TEST(MscUtility, WaitMSecKeepsTheEventLoopRunning)
{
    bool fired = false;
    // The timer fires only if WaitMSec runs the event loop while waiting; a plain sleep would
    // leave fired false.
    QTimer::singleShot(10, [&] { fired = true; });
    // Unsigned 32-bit subtraction gives the right elapsed time even if the tick count wraps
    // between the two reads.
    const uint32_t start = GetTickCountMSec();
    WaitMSec(80);
    EXPECT_GE(GetTickCountMSec() - start, 80u);
    EXPECT_TRUE(fired);
}

TEST(MscUtility, ShellOpenGoesThroughTheHook)
{
    QStringList opened;
    // The hook is saved first and put back at the end, because the lambda below holds a reference
    // to a local list and must not outlive the test.
    const TShellOpenHook saved = ShellOpenHook();
    ShellOpenHook() = [&](const QString& aTarget) {
        opened << aTarget;
        return true;
    };
    EXPECT_TRUE(ShellOpen("https://example.org/release"));
    // With no hook, ShellOpen opens nothing and returns false, so the second address never reaches
    // the list.
    ShellOpenHook() = nullptr;
    EXPECT_FALSE(ShellOpen("https://example.org/other"));
    ShellOpenHook() = saved;
    EXPECT_EQ(opened, QStringList{"https://example.org/release"});
}
