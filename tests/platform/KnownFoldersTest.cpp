// Where the program keeps its files: an installed program is told apart from a build tree by
// its data folder beside bin, wherever the prefix was moved.
#include "KnownFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(KnownFolders, InstalledWhenShareBesideBinHoldsTheDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString prefix = root.path() + QStringLiteral("/moved/prefix");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/build/bin")));
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/other/share/other")));
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/other/bin")));

    // A build tree or a folder of its own: portable.
    EXPECT_TRUE(InstalledDataFolderOf(root.path() + QStringLiteral("/build/bin")).isEmpty());
    EXPECT_TRUE(InstalledDataFolderOf(root.path() + QStringLiteral("/other/bin")).isEmpty());
    EXPECT_TRUE(InstalledDataFolderOf(prefix + QStringLiteral("/bin")).isEmpty());

    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/pelundo")));
    EXPECT_EQ(InstalledDataFolderOf(prefix + QStringLiteral("/bin")),
              QFileInfo(prefix + QStringLiteral("/share/pelundo")).canonicalFilePath());
}

TEST(KnownFolders, TheTestProgramIsNotAnInstalledOne)
{
    // Tests run from the build tree, whose folder is writable: files stay beside the program.
    EXPECT_TRUE(InstalledDataFolder().isEmpty());
    EXPECT_TRUE(ExecutableFolderWritable());
}
