// The language files: listing, bringing a translation up to date, word-by-word
// translation, the remembered choice and the code page.
#include "LanguageTestSupport.h"
#include "ShippedLanguages.h"

#include <QDateTime>

#include <QWidget>

namespace {

using LanguageFilesTest = TLanguageTest;

TEST_F(LanguageFilesTest, ListsLanguageAndDefaultFilesButNoBackups)
{
    // Backups ("langBkup@…", ".bak") and other extensions are left out. An upper-case extension
    // (".LANG") still counts, as does English.Default.
    for (const char* name : {"English.Default", "Traditional Chinese.lang",
                             "Traditional Chinese.langBkup@2024_5_1_10_00_00", "Old.lang.bak", "German.LANG",
                             "notes.txt"})
        WriteTextFile(File(QString::fromLatin1(name)), QStringLiteral("[Application]\n"));
    // A folder named like a language file is not listed, nor is what is inside it.
    QDir().mkpath(File(QStringLiteral("Sub.lang")));
    WriteTextFile(File(QStringLiteral("Sub.lang/Inner.lang")), QString());

    TMscLanguageTranslater translater;
    // The stale entry shows the list is replaced, not appended to.
    QStringList files{QStringLiteral("stale")};
    ASSERT_TRUE(translater.GetLanguageFiles(&files));
    EXPECT_EQ(files, QStringList({File(QStringLiteral("English.Default")), File(QStringLiteral("German.LANG")),
                                  File(QStringLiteral("Traditional Chinese.lang"))}));

    // A folder that does not exist or an absent list: false, nothing changed.
    QStringList untouched{QStringLiteral("keep")};
    // A missing folder returns false and keeps the caller's list.
    EXPECT_FALSE(translater.GetLanguageFiles(Root() + QStringLiteral("missing/"), &untouched));
    EXPECT_EQ(untouched, QStringList{QStringLiteral("keep")});
    EXPECT_FALSE(translater.GetLanguageFiles(Root(), nullptr));
    // An empty folder clears the list and reports false.
    QDir().mkpath(Root() + QStringLiteral("empty"));
    // An empty folder also returns false, but clears the list.
    EXPECT_FALSE(translater.GetLanguageFiles(Root() + QStringLiteral("empty"), &untouched));
    EXPECT_TRUE(untouched.isEmpty());
}

// An installed program's languages live in the user's folder: the shipped files come along,
// an upgrade's newer files replace older copies, and a file the user edited since stays.
TEST_F(LanguageFilesTest, ShippedLanguagesAreCopiedIntoTheUserFolder)
{
    const QString shipped = Root() + QStringLiteral("shipped/");
    const QString user = Root() + QStringLiteral("user/");
    QDir().mkpath(shipped);
    WriteTextFile(shipped + QStringLiteral("English.Default"), QStringLiteral("[Application]\nExeName=pelundo\n"));
    WriteTextFile(shipped + QStringLiteral("German.lang"), QStringLiteral("[TMainForm]\nsbSave=Speichern\n"));
    WriteTextFile(shipped + QStringLiteral("notes.txt"), QStringLiteral("not a language"));

    // An empty result is what each successful call below returns.
    EXPECT_TRUE(CopyShippedLanguages(shipped, user).isEmpty());
    EXPECT_EQ(ReadTextFile(user + QStringLiteral("German.lang")), QStringLiteral("[TMainForm]\nsbSave=Speichern\n"));
    // The default file arrives read-only in the user's folder.
    EXPECT_FALSE(QFileInfo(user + QStringLiteral("English.Default")).permissions() & QFileDevice::WriteOwner);
    // Only language files are copied.
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("notes.txt")));

    // The user's edit is newer than the shipped file: kept.
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    QFile shippedGerman(shipped + QStringLiteral("German.lang"));
    ASSERT_TRUE(shippedGerman.open(QIODevice::ReadWrite));
    ASSERT_TRUE(shippedGerman.setFileTime(past, QFileDevice::FileModificationTime));
    shippedGerman.close();
    WriteTextFile(user + QStringLiteral("German.lang"), QStringLiteral("[TMainForm]\nsbSave=Sichern\n"));
    EXPECT_TRUE(CopyShippedLanguages(shipped, user).isEmpty());
    EXPECT_EQ(ReadTextFile(user + QStringLiteral("German.lang")), QStringLiteral("[TMainForm]\nsbSave=Sichern\n"));

    // An upgrade ships newer files: they replace the copies, the read-only default included.
    WriteTextFile(shipped + QStringLiteral("German.lang"), QStringLiteral("[TMainForm]\nsbSave=Neu\n"));
    WriteTextFile(shipped + QStringLiteral("English.Default"), QStringLiteral("[Application]\nExeName=neu\n"));
    for (const char* name : {"German.lang", "English.Default"}) {
        QFile copy(user + QString::fromLatin1(name));
        // The copies are opened only to set their times, older than the shipped files, so the
        // upgrade rule replaces them.
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        ASSERT_TRUE(copy.setFileTime(past.addDays(-1), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(CopyShippedLanguages(shipped, user).isEmpty());
    EXPECT_EQ(ReadTextFile(user + QStringLiteral("German.lang")), QStringLiteral("[TMainForm]\nsbSave=Neu\n"));
    EXPECT_EQ(ReadTextFile(user + QStringLiteral("English.Default")), QStringLiteral("[Application]\nExeName=neu\n"));

    // The same folder, or none shipped: nothing to do.
    EXPECT_TRUE(CopyShippedLanguages(user, user).isEmpty());
    EXPECT_TRUE(CopyShippedLanguages(Root() + QStringLiteral("missing/"), user).isEmpty());
}

TEST_F(LanguageFilesTest, ListsLanguagesByNameWhateverTheFolderOrder)
{
    // The expected order compares names without regard to case, puts "Beta" before "beta", puts
    // "Ärger" after "Zulu", and ignores the case of the extension.
    const QStringList sorted{"alpha.lang", "Beta.lang", "beta.lang", "English.Default", "gamma.LANG",
                             "Traditional Chinese.lang", "Zulu.lang", "Ärger.lang"};
    for (const char* name : {"Zulu.lang", "gamma.LANG", "Ärger.lang", "beta.lang", "English.Default",
                             "Traditional Chinese.lang", "alpha.lang", "Beta.lang"})
        WriteTextFile(File(QString::fromUtf8(name)), QStringLiteral("[Application]\n"));
    QStringList want;
    for (const QString& name : sorted)
        want << File(name);
    TMscLanguageTranslater translater;
    QStringList files;
    ASSERT_TRUE(translater.GetLanguageFiles(&files));
    EXPECT_EQ(files, want);
}

TEST_F(LanguageFilesTest, UpdateBringsTranslationInLineWithDefault)
{
    const QString def = File(QStringLiteral("English.Default"));
    const QString lang = File(QStringLiteral("German.lang"));
    WriteTextFile(def, QStringLiteral("[Application]\nExeName=pelundo\n"
                                      "[TMainForm]\nsbSave=Save\nsbSaveHint=Save Bitmap\nsbCameraActive1=\n"
                                      "ckbxFitImage=Fit\n"
                                      "[TNewForm]\nlblA=A\nlblEmpty=\n"));
    // The German file lacks sbSaveHint and TNewForm. It has a stale key sbOldHint, a key in other
    // case (CKBXFITIMAGE), a translation whose default is empty, and a form (TGoneForm) the
    // default lacks.
    WriteTextFile(lang, QStringLiteral("[Application]\nExeName=pelundo\n"
                                       "[TMainForm]\nsbSave=Speichern\nsbOldHint=Alt\nsbCameraActive1=Kamera\n"
                                       "CKBXFITIMAGE=Einpassen\n"
                                       "[TGoneForm]\nx=1\n"));
    TMscLanguageTranslater translater;
    int32_t updated = -1;
    // The number of keys added is returned through the last argument.
    translater.UpdateLanguageFile(def, lang, updated);

    // sbSaveHint and TNewForm's lblA are new; empty defaults are neither kept nor counted.
    EXPECT_EQ(updated, 2);
    const TIniFile ini(lang);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TMainForm"), QStringLiteral("sbSave"), {}), QStringLiteral("Speichern"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TMainForm"), QStringLiteral("sbSaveHint"), {}),
              QStringLiteral("Save Bitmap"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TMainForm"), QStringLiteral("ckbxFitImage"), {}),
              QStringLiteral("Einpassen"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("TMainForm"), QStringLiteral("sbOldHint")));
    // A key whose default text is empty is removed even though it was translated.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("TMainForm"), QStringLiteral("sbCameraActive1")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("TGoneForm")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("TNewForm")), QStringList{QStringLiteral("lblA")});
    EXPECT_TRUE(IsReadOnly(def));
    // The update leaves both files read-only.
    EXPECT_TRUE(IsReadOnly(lang));

    // A second run has nothing to add; a missing file changes nothing.
    translater.UpdateLanguageFile(def, lang, updated);
    EXPECT_EQ(updated, 0);
    int32_t untouched = 7;
    // A missing language file leaves the count as the caller set it.
    translater.UpdateLanguageFile(def, File(QStringLiteral("Missing.lang")), untouched);
    EXPECT_EQ(untouched, 7);
}

TEST_F(LanguageFilesTest, TranslatesWordByWordAfterBackup)
{
    const QString db = FDir.path() + QStringLiteral("/words.DTB");
    const QString lang = File(QStringLiteral("Traditional Chinese.lang"));
    // The word table is the [Translation] section; "save" also matches "Save".
    WriteTextFile(db, QStringLiteral("[Translation]\nsave=儲存\nCamera=相機\n"));
    const QString original = QStringLiteral("[Application]\nExeName=pelundo\n\n\n[TMainForm]\nsbSave=Save Bitmap\n"
                                            "sbShare=\ntiCamera=Camera  On\nnot a key line\n");
    WriteTextFile(lang, original);
    TMscLanguageTranslater translater;
    int32_t translated = -1;
    translater.TranslageLanguageFile(db, lang, translated);

    // Each key line with a non-empty value counts: ExeName, sbSave and tiCamera make 3. Each of
    // these lines gains one trailing space, while inner spacing and other lines stay as they were.
    EXPECT_EQ(translated, 3);
    EXPECT_EQ(ReadTextFile(lang), QStringLiteral("[Application]\nExeName=pelundo \n\n\n[TMainForm]\n"
                                                 "sbSave=儲存 Bitmap \nsbShare=\ntiCamera=相機  On \n"
                                                 "not a key line\n"));
    // The backup keeps the original and is no language file of its own.
    const QStringList backups =
        QDir(Root()).entryList({QStringLiteral("Traditional Chinese.langBkup@*")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    // The stamp after '@' must be non-empty and free of ':', ' ' and '/', so the backup's name is
    // a plain file name.
    const QString stamp = backups.first().section(QLatin1Char('@'), 1);
    EXPECT_FALSE(stamp.isEmpty() || stamp.contains(QLatin1Char(':')) || stamp.contains(QLatin1Char(' ')) ||
                 stamp.contains(QLatin1Char('/')))
        << stamp.toStdString();
    EXPECT_EQ(ReadTextFile(Root() + backups.first()), original);
    QStringList files;
    translater.GetLanguageFiles(&files);
    // The backup does not appear among the language files.
    EXPECT_EQ(files, QStringList{lang});

    int32_t untouched = 5;
    // A missing word table changes nothing, the count included.
    translater.TranslageLanguageFile(FDir.path() + QStringLiteral("/missing.DTB"), lang, untouched);
    EXPECT_EQ(untouched, 5);
}

TEST_F(LanguageFilesTest, RememberedChoiceFallsBackToDefaultFile)
{
    const QString german = File(QStringLiteral("German.lang"));
    WriteTextFile(german, QStringLiteral("[TMainForm]\n"));
    {
        // Settings are written and saved in their own scope before any translater reads them.
        TIniFile settings(TMscLanguageTranslater::SettingsFileName());
        settings.WriteString(QStringLiteral("TMscLanguageTranslater"), QStringLiteral("FLastLangFile"), german);
        settings.WriteString(QStringLiteral("TMscLanguageTranslater"), QStringLiteral("FLastUnitFilePath"),
                             QStringLiteral("/tmp/words/"));
        ASSERT_TRUE(settings.UpdateFile());
    }
    {
        TMscLanguageTranslater translater;
        EXPECT_EQ(translater.LanguageFile(), german);
    }
    // Once the remembered file is gone, the next translater falls back to English.Default.
    QFile::remove(german);
    TMscLanguageTranslater translater;
    EXPECT_EQ(translater.LanguageFile(), File(QStringLiteral("English.Default")));
    EXPECT_EQ(translater.DefaultLanguageFile(), File(QStringLiteral("English.Default")));
}

// A language file far beyond any translation (megabytes of lines) is not read: held and
// indexed it would cost gigabytes; one of a sane size is read as before.
TEST_F(LanguageFilesTest, AnOversizedLanguageFileIsNotRead)
{
    const QString german = File(QStringLiteral("German.lang"));
    const QString head = QStringLiteral("[Messages]\nhello=Hallo\n");
    QWidget form;
    for (const bool oversized : {false, true}) {
        // Each "k=\n" line is three bytes, so the oversized file is the limit plus the header; it
        // is not read, and MessageText returns the fallback "Hello". At half the limit the file is
        // read and gives "Hallo".
        const qsizetype lines = (oversized ? kMostLanguageFileBytes : kMostLanguageFileBytes / 2) / 3; // lines of three bytes
        WriteTextFile(german, head + QStringLiteral("k=\n").repeated(lines));
        TMscLanguageTranslater translater;
        translater.SwitchLanguage(&form, german, false);
        EXPECT_EQ(translater.MessageText(QStringLiteral("hello"), QStringLiteral("Hello")),
                  oversized ? QStringLiteral("Hello") : QStringLiteral("Hallo"));
    }
}

// Known code sets get a fixed name, in any case ("cp866"). UTF-8 and CP-numbered sets show "Code
// Page= " and the number, and any other set shows "Code Page= " and its own name.
TEST(CodePageTest, NamesCodeSetsByTheNearestCodePage)
{
    const struct {
        const char* CodeSet;
        const char* Name;
    } cases[] = {
        {"CP437", "MS-DOS United States"},     {"IBM850", "MS-DOS Multilingual (Latin I)"},
        {"cp866", "MS-DOS Russian (former USSR)"}, {"BIG5-HKSCS", "Chinese (Taiwan, Hong Kong)"},
        {"GB18030", "Chinese (PRC, Singapore)"}, {"EUC-KR", "Korean"},
        {"SHIFT_JIS", "Japan"},                {"TIS-620", "Thai"},
        {"ISO-8859-6", "Arabic (ASMO 708)"},   {"JOHAB", "Korean (Johab)"},
        {"UTF-8", "Code Page= 65001"},         {"CP1252", "Code Page= 1252"},
        {"KOI8-R", "Code Page= KOI8-R"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageNameOfCodeSet(QString::fromLatin1(c.CodeSet)), QString::fromUtf8(c.Name)) << c.CodeSet;
}

// Only trailing spaces go, and a value made only of spaces is kept whole, so a blank translation
// stays blank.
TEST(TrimRightTest, KeepsValuesMadeOnlyOfSpaces)
{
    EXPECT_EQ(TrimRightKeepBlank(QStringLiteral("Open   ")), QStringLiteral("Open"));
    EXPECT_EQ(TrimRightKeepBlank(QStringLiteral("  a b ")), QStringLiteral("  a b"));
    EXPECT_EQ(TrimRightKeepBlank(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(TrimRightKeepBlank(QString()), QString());
}

} // namespace
