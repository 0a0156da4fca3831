// The INI file: reading, writing, damaged and foreign files, failed writes.
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

// Lookups name sections and keys in a different case from the file, so they pass only if matching
// ignores case. Section and key lists must come back in file order, and writes made through one
// object must be seen by a second object opened afterwards.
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
        // Both names are lower case while the file has TMainForm and FExecutionCount.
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
    // This object reads the file anew, so the checks below prove the changes reached disk and not
    // only memory.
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
    // The script passes interpolation=None so a '%' in a value is not parsed, reads the file as
    // UTF-8 and prints one value. Its output is compared with "5" after trimming the newline.
    p.start(python, {"-c", "import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                           "c.read(sys.argv[1], encoding='utf-8'); print(c['TMainForm']['FExecutionCount'])",
                     name});
    // A hung interpreter fails the test after 20 seconds instead of blocking it.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "5");
}

namespace {

// Gives an empty array when the file cannot be opened, so the comparisons that use it fail instead
// of reading nothing silently.
QByteArray ReadAll(const QString& aName)
{
    QFile f(aName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT returns only from this helper, so the calling test goes on after a failed open.
void WriteAll(const QString& aName, const QByteArray& aData)
{
    QFile f(aName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

} // namespace

TEST(IniFile, DamagedOrForeignLinesSurviveASave)
{
    // A NUL byte, lines that are no entries, comments at the end: all kept as they were,
    // and what comes after the damage is still read.
    const QByteArray nul = QByteArray("[TMainForm]\nFExecutionCount=7\ngar") + '\0' +
                           QByteArray("bage=1\nno equals sign\n[Other]\r\nk = v \n; last\n");
    QTemporaryDir dir;
    const QString name = dir.filePath("s.ini");
    WriteAll(name, nul);
    {
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadInteger("TMainForm", "FExecutionCount", 0), 7);
        // The line is "k = v " under "[Other]\r\n", so this passes only if the spaces and the CR
        // are stripped and the section name matches regardless of case.
        EXPECT_EQ(ini.ReadString("other", "K", ""), "v");
        EXPECT_FALSE(ini.ValueExists("TMainForm", "garbage"));
        ini.WriteInteger("TMainForm", "FExecutionCount", 8);
        ini.WriteString("TMscLanguageTranslater", "FLastLangFile", "/x/German.lang");
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The save changes only the one value in place and appends the new section after the last
    // comment. Every other byte, the CR and the spaces included, stays as it was.
    QByteArray expected = nul;
    expected.replace("FExecutionCount=7", "FExecutionCount=8");
    expected += "\n[TMscLanguageTranslater]\nFLastLangFile=/x/German.lang\n";
    EXPECT_EQ(ReadAll(name), expected);
}

TEST(IniFile, ReadsUtf16FilesAndSavesThemAsUtf8)
{
    // The text uses CRLF, and the expected result at 697 keeps it, so only the encoding changes on
    // save.
    const QString text = QString::fromUtf8("[TMainForm]\r\nFExecutionCount=3\r\n[TMscLanguageTranslater]\r\n"
                                           "FLastLangFile=/l/Traditional Chinese.lang\r\nName=\xE7\xB9\x81\r\n");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    // Each byte-order mark is followed by every 16-bit unit, low byte first for LE and high byte
    // first for BE. Each character here fits in one unit.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    for (const TCase& c : {TCase{"UTF-16 LE", le}, TCase{"UTF-16 BE", be}}) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString name = dir.filePath("s.ini");
        WriteAll(name, c.Bytes);
        {
            TIniFile ini(name);
            EXPECT_EQ(ini.ReadInteger("TMainForm", "FExecutionCount", 0), 3);
            ini.WriteInteger("TMainForm", "FExecutionCount", 4);
        }
        QString saved = text;
        saved.replace("FExecutionCount=3", "FExecutionCount=4");
        EXPECT_EQ(ReadAll(name), saved.toUtf8());
    }
}

TEST(IniFile, AFailedWriteLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("s.ini");
    // The file is padded to at least 2853 bytes, well above the 1024-byte limit set below, so the
    // rewrite cannot fit.
    QByteArray old = "[TMainForm]\nFExecutionCount=41\n[TUpdateManager]\nUpdateRootUrl=https://u.example/\n";
    while (old.size() < 2853)
        old += "; the maker's notes, kept by every save\n";
    WriteAll(name, old);

    // Files may grow to 1 KB only: the write fails at the system's limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = true;
    QString reason;
    {
        TIniFile ini(name);
        ini.WriteInteger("TMainForm", "FExecutionCount", 42);
        written = ini.UpdateFile();
        reason = ini.LastError();
    }
    // The limit is lifted again before the checks, so reading the file back and later tests are
    // not held to 1 KB.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_TRUE(reason.contains("File too large")) << qPrintable(reason); // the system's reason
    EXPECT_EQ(ReadAll(name), old);
    // QDir::Hidden makes a leftover temporary file with a leading dot show up too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.ini"}); // no leftovers

    // A file that exists but cannot be read is never overwritten.
    const QString folder = dir.filePath("folder.ini");
    // A directory stands under the ini name: it exists but cannot be read as a file, so UpdateFile
    // must fail and leave it a directory.
    QDir().mkdir(folder);
    TIniFile unreadable(folder);
    unreadable.WriteInteger("TMainForm", "FExecutionCount", 1);
    EXPECT_FALSE(unreadable.UpdateFile());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
