/*
 * Tests for the file manager's folder listing (depth, extension filter, excluded folders, letter
 * case), its one-level folder and file lists, the existence, size and name helpers, opening files
 * through the shell hook, and the version text. The FolderListing fixture builds a small tree in a
 * temporary folder before each test; Names strips the root prefix and sorts, so comparisons do not
 * depend on listing order.
 */
#include "CrsFileManage.h"

#include "ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parent folders are created first, so nested fixture paths such as sub/deep/c.bmp need one call;
// a failed ASSERT here returns only from this helper, not from the test.
void Touch(const QString& aPath, const QByteArray& aData = "x")
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

// root/{a.bmp, English.LANG, English.lang.bak, Skip/s.bmp, sub/b.bmp, sub/deep/c.bmp}
class FolderListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FRoot = FTemp.path() + "/root";
        for (const char* name : {"a.bmp", "English.LANG", "English.lang.bak", "Skip/s.bmp", "sub/b.bmp",
                                 "sub/deep/c.bmp"})
            Touch(FRoot + "/" + name);
    }
    QStringList Names(const QStringList& aFull) const
    {
        QStringList out;
        for (const QString& f : aFull) {
            // Every listed path must be absolute under the root, with "/" as separator.
            EXPECT_TRUE(f.startsWith(FRoot + "/")) << qPrintable(f);
            out << f.mid(FRoot.size() + 1);
        }
        out.sort();
        return out;
    }
    QTemporaryDir FTemp;
    QString FRoot;
};

} // namespace

TEST_F(FolderListing, DepthAndExclusions)
{
    QStringList files;
    // Depth 0 lists only the root's own files; with no extension filter the .LANG and .lang.bak
    // files both appear.
    EXPECT_TRUE(CrsFileManager->GetFilesInDirectory(FRoot, &files, true, 0));
    EXPECT_EQ(Names(files), (QStringList{"English.LANG", "English.lang.bak", "a.bmp"}));

    const QStringList excluded{"skip"};
    const QStringList bmp{".BMP"};
    // The trailing slash on the root is accepted, ".BMP" matches a.bmp, depth 1 reaches sub but
    // not sub/deep, and "skip" excludes the Skip folder.
    EXPECT_TRUE(CrsFileManager->GetFilesInDirectory(FRoot + "/", &files, &bmp, true, 1, &excluded));
    EXPECT_EQ(Names(files), (QStringList{"a.bmp", "sub/b.bmp"}));

    // The vector form with an empty exclusion list and depth 5 reaches every level, including Skip
    // and sub/deep.
    EXPECT_TRUE(CrsFileManager->GetFilesInDirectory(FRoot, &files, std::vector<QString>{".bmp"},
                                                    std::vector<QString>{}, true, 5));
    EXPECT_EQ(Names(files), (QStringList{"Skip/s.bmp", "a.bmp", "sub/b.bmp", "sub/deep/c.bmp"}));
}

TEST_F(FolderListing, ExtensionFilterMatchesTheWholeExtension)
{
    QStringList files;
    // Only the last extension counts: English.lang.bak ends in .bak and is left out.
    EXPECT_TRUE(CrsFileManager->GetFilesInDirectory(FRoot, &files, std::vector<QString>{".lang"}, true, 0, nullptr));
    EXPECT_EQ(Names(files), (QStringList{"English.LANG"}));
}

// Letter case is ignored for A-Z only: other letters differ as the file system sees them.
TEST(FolderListingCase, ExtensionsAndExcludedFoldersIgnoreOnlyAsciiCase)
{
    struct TCase {
        const char16_t* Filter;
        const char16_t* Name;
        bool Matches;
    };
    const TCase cases[] = {
        {u".abc", u"ABC", true},
        {u".Abc", u"aBC", true},
        {u".äbc", u"ÄBC", false},
        {u".ÄBC", u"äbc", false},
        {u".äbc", u"äbc", true},
        {u".k", u"\u212A", false}, // Kelvin sign
    };
    for (const TCase& c : cases) {
        const QString filter = QString::fromUtf16(c.Filter), name = QString::fromUtf16(c.Name);
        SCOPED_TRACE((filter + " / " + name).toStdString());
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const QString root = temp.path() + "/";
        // The name is used both as a file extension and as a folder, so one case checks the
        // extension filter and the exclusion list together.
        Touch(root + "f." + name);
        Touch(root + name + "/inner.x");
        QStringList files;
        const QStringList extensions{filter};
        CrsFileManager->GetFilesInDirectory(root, &files, &extensions, true, 0, nullptr);
        EXPECT_EQ(files, c.Matches ? QStringList{root + "f." + name} : QStringList{});
        // The exclusion is the filter without its leading dot; a match hides inner.x from the
        // depth-1 listing.
        const QStringList excluded{filter.mid(1)};
        CrsFileManager->GetFilesInDirectory(root, &files, nullptr, true, 1, &excluded);
        EXPECT_EQ(files.contains(root + name + "/inner.x"), !c.Matches);
    }
}

TEST_F(FolderListing, MissingFolderLeavesTheListAlone)
{
    QStringList files{"kept"};
    // A missing folder returns false and leaves the earlier entry untouched, and a null list also
    // returns false.
    EXPECT_FALSE(CrsFileManager->GetFilesInDirectory(FRoot + "/nope", &files, true, 3));
    EXPECT_EQ(files, QStringList{"kept"});
    EXPECT_FALSE(CrsFileManager->GetFilesInDirectory(FRoot, nullptr, true, 3));
    // Not cleared: earlier entries count towards the result.
    const QStringList none{".xyz"};
    EXPECT_TRUE(CrsFileManager->GetFilesInDirectory(FRoot, &files, &none, false, 0, nullptr));
    EXPECT_EQ(files, QStringList{"kept"});
}

TEST_F(FolderListing, DirectoriesAndFilesOneLevel)
{
    QStringList dirs{"old"}, names;
    // The folder list is replaced, not appended to ("old" is gone), and includes the "." and ".."
    // entries.
    CrsFileManager->GetList_Dir_Files(FRoot + "/", &dirs, &names, true);
    dirs.sort();
    names.sort();
    EXPECT_EQ(dirs, (QStringList{".", "..", "Skip", "sub"}));
    EXPECT_EQ(names, (QStringList{"English.LANG", "English.lang.bak", "a.bmp"}));
    CrsFileManager->GetList_Dir_Files(FRoot + "/", &dirs, nullptr, true); // absent list: nothing happens
    EXPECT_EQ(dirs.size(), 4);
}

TEST_F(FolderListing, ExistenceSizeAndNames)
{
    const QString file = FRoot + "/a.bmp";
    EXPECT_TRUE(CrsFileManager->CrsFileExists(file));
    // A folder and an empty path are not files; CrsDirectoryExists accepts a trailing slash,
    // rejects a file and follows a symbolic link to a folder.
    EXPECT_FALSE(CrsFileManager->CrsFileExists(FRoot));
    EXPECT_FALSE(CrsFileManager->CrsFileExists(QString()));
    EXPECT_TRUE(CrsFileManager->CrsDirectoryExists(FRoot + "/sub/"));
    EXPECT_FALSE(CrsFileManager->CrsDirectoryExists(file));
    ASSERT_TRUE(QFile::link(FRoot + "/sub", FRoot + "/link"));
    EXPECT_TRUE(CrsFileManager->CrsDirectoryExists(FRoot + "/link"));
    EXPECT_EQ(CrsFileManager->CrsExtractFileName(file), "a.bmp");

    // 3 * 1048576 / 2 = 1572864 bytes, exactly 1.5 when a megabyte is 1048576 bytes; a missing
    // file gives 0.0.
    Touch(FRoot + "/big.bin", QByteArray(3 * 1048576 / 2, 'z'));
    EXPECT_DOUBLE_EQ(CrsFileManager->FileSizeMegaByte(FRoot + "/big.bin"), 1.5);
    EXPECT_EQ(CrsFileManager->FileSizeMegaByte(FRoot + "/none"), 0.0);
}

TEST_F(FolderListing, OpenFileGoesThroughTheShellHook)
{
    QStringList opened;
    const TShellOpenHook saved = ShellOpenHook();
    ShellOpenHook() = [&](const QString& aTarget) {
        opened << aTarget;
        return true;
    };
    // An existing file reaches the hook as its absolute path; the missing file returns false
    // without calling the hook, since opened ends with one entry.
    EXPECT_TRUE(CrsFileManager->CrsOpenFile(FRoot + "/a.bmp", false));
    EXPECT_FALSE(CrsFileManager->CrsOpenFile(FRoot + "/none.txt", true));
    ShellOpenHook() = saved;
    EXPECT_EQ(opened, QStringList{QFileInfo(FRoot + "/a.bmp").absoluteFilePath()});
}

TEST(CrsFileManager, ProgramVersionText)
{
    // The version must be four dot-separated numbers.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(CrsFileManager->GetAppVersion_Major_Minor_Release_Build())
                    .hasMatch());
}
