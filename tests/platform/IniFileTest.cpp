#include "IniFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IniFile, ReadsWritesCaseInsensitivelyAndKeepsOrder)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("s.ini");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[TMainForm]\nFExecutionCount=4\nzeta=1\nalpha=\xC3\xA4\n[Other]\nk=v\n");
    }
    {
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadInteger("tmainform", "fexecutioncount", 0), 4);
        EXPECT_EQ(ini.ReadString("TMainForm", "alpha", ""), QString::fromUtf8("\xC3\xA4"));
        EXPECT_EQ(ini.ReadSection("TMainForm"), (QStringList{"FExecutionCount", "zeta", "alpha"}));
        EXPECT_EQ(ini.ReadSections(), (QStringList{"TMainForm", "Other"}));
        EXPECT_EQ(ini.ReadString("Missing", "x", "dflt"), "dflt");
        ini.WriteInteger("TMainForm", "FExecutionCount", 5);
        ini.WriteString("New", "Key", "a value");
        ini.EraseSection("Other");
        ini.DeleteKey("TMainForm", "zeta");
    } // flushed on destruction
    TIniFile again(name);
    EXPECT_EQ(again.ReadInteger("TMainForm", "FExecutionCount", 0), 5);
    EXPECT_FALSE(again.SectionExists("Other"));
    EXPECT_FALSE(again.ValueExists("TMainForm", "zeta"));
    EXPECT_EQ(again.ReadString("new", "key", ""), "a value");

    // What we write is plain INI that Python's configparser reads.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    QProcess p;
    p.start(python, {"-c", "import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                           "c.read(sys.argv[1], encoding='utf-8'); print(c['TMainForm']['FExecutionCount'])",
                     name});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "5");
}
