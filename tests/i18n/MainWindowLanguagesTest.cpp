// The shipped language files against the real main window: every key is there, the
// default file is what a capture of the window writes (and arrives read-only), switching
// changes every text and the choice survives a restart.
#include "AppSettings.h"
#include "LanguageTestSupport.h"
#include "MainForm.h"

#include "FmxFileBrowser.h"
#include "PlatformDialogs.h"
#include "RastBGSManage.h"
#include "VaxoCameraManage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QMap>
#include <QTabWidget>
#include <memory>
#include <stdexcept>

namespace {

// The section holding the main window's component texts, one key per collected component name plus
// Form.Caption.
const QString kSection = QStringLiteral("TMainForm");

// Texts that are the same in every language: the status labels (whose captured texts
// change as the window renders), a symbol, and the caption (the main window keeps its own).
const QStringList kSameInEveryLanguage = {"Form.Caption", "lblInfo1", "lblInfo2", "sbLoRight"};

using TKeyValues = QMap<QString, QString>;

// QMap keeps keys sorted, so two sections compare equal exactly when they hold the same keys with
// the same texts, whatever their order in the files.
TKeyValues SectionOf(const QString& aFile)
{
    const TIniFile ini(aFile);
    TKeyValues out;
    for (const QString& key : ini.ReadSection(kSection))
        out.insert(key, ini.ReadString(kSection, key, {}));
    return out;
}

class MainWindowLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        // Anything stored under the config home now lands inside the temporary directory, and is
        // gone when it is deleted.
        qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("PELUNDO_CAMERA", "synthetic");
        FSavedFront = DialogFront();
        // The window's update check is kept aside and replaced by an empty function for the test;
        // TearDown puts it back.
        FSavedCheck = TMainForm::UpdateCheck();
        TMainForm::UpdateCheck() = {};
        ForceDebuggerPresent(false);
        QFile::remove(TMscLanguageTranslater::SettingsFileName());
        // The shipped files, as the build installs them beside the program.
        TMscLanguageTranslater::SetLanguageRootOverride(QString());
        MscLanguageTranslater->RelocateLanguageRoot();
        // GetLanguageFiles gives full paths; sorting them makes the list match the alphabetical
        // order the first test expects, with English.Default first.
        ASSERT_TRUE(MscLanguageTranslater->GetLanguageFiles(&FShipped));
        FShipped.sort();
        // Toasts are collected instead of shown, so a test can check exactly what a language
        // switch announced.
        DialogFront().Toast = [this](const QString& aText, uint32_t) { FToasts << aText; };
    }
    void TearDown() override
    {
        DialogFront() = FSavedFront;
        TMainForm::UpdateCheck() = FSavedCheck;
        ForceDebuggerPresent(std::nullopt);
        QFile::remove(TMscLanguageTranslater::SettingsFileName());
        MscLanguageTranslater->RelocateLanguageRoot();
        qputenv("XDG_CONFIG_HOME", FSavedConfig);
    }

    QString Shipped(const QString& aName) const { return MscLanguageTranslater->LanguageRoot() + aName; }
    QString Default() const { return Shipped(QStringLiteral("English.Default")); }

    // The window's texts as a capture reads them now.
    TKeyValues TextsOf(TMainForm& aForm)
    {
        // The capture file is removed first so that no keys from an earlier capture stay in the
        // result.
        const QString file = FDir.path() + QStringLiteral("/now.ini");
        QFile::remove(file);
        MscLanguageTranslater->CaptureFormTexts(&aForm, file);
        return SectionOf(file);
    }

    // Picks a language by its name in the language button's list, as the user does: the name
    // in its own words ("Deutsch"), as its file says.
    void Choose(TMainForm& aForm, const QString& aFile)
    {
        // Without a LanguageName the file's base name is used, e.g. German.lang gives German and
        // Traditional Chinese.lang gives Traditional Chinese.
        const QString name = TIniFile(aFile).ReadString(QStringLiteral("Messages"), QStringLiteral("LanguageName"),
                                                        QFileInfo(aFile).completeBaseName());
        QStringList rows;
        // The stubbed list box records the rows offered and answers as if the user picked the row
        // holding the name; indexOf gives -1 when the name is missing, and that -1 is passed on
        // unchanged, with the check after the call reporting it.
        DialogFront().ListBox = [&](const QString&, const QStringList& aRows, const TSetIntegerProc& aCallback, bool) {
            rows = aRows;
            const int index = static_cast<int>(aRows.indexOf(name));
            aCallback(nullptr, index);
            return index;
        };
        MscLanguageTranslater->SelectLanguage(&aForm);
        EXPECT_TRUE(rows.contains(name)) << name.toStdString();
    }

    QTemporaryDir FDir;
    QByteArray FSavedConfig;
    TDialogFront FSavedFront;
    std::function<void()> FSavedCheck;
    QStringList FShipped;
    QStringList FToasts;
};

TEST_F(MainWindowLanguagesTest, ShippedFilesHoldEveryKeyOfTheWindow)
{
    // All four shipped files, as sorted full paths.
    EXPECT_EQ(FShipped, QStringList({Default(), Shipped(QStringLiteral("German.lang")),
                                     Shipped(QStringLiteral("Spanish.lang")),
                                     Shipped(QStringLiteral("Traditional Chinese.lang"))}));
    TMainForm form;
    const QStringList names = MscLanguageTranslater->CollectComponentNames(&form);
    // A lower bound so that an almost empty name list cannot let the per-key loop below pass with
    // nothing checked.
    ASSERT_GT(names.size(), 30);
    for (const QString& file : FShipped) {
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("ExeName"), {}),
                  QStringLiteral("pelundo"));
        // Form.Caption is checked apart from the collected names, which is why the section size
        // below must be the name count plus one.
        EXPECT_TRUE(ini.ValueExists(kSection, QStringLiteral("Form.Caption"))) << file.toStdString();
        for (const QString& name : names)
            EXPECT_TRUE(ini.ValueExists(kSection, name)) << file.toStdString() << ": " << name.toStdString();
        // Nothing a newer default would remove, nothing an update would add.
        EXPECT_EQ(ini.ReadSection(kSection).size(), names.size() + 1) << file.toStdString();
    }
}

TEST_F(MainWindowLanguagesTest, ShippedDefaultIsACaptureOfTheWindow)
{
    TMainForm form;
    TKeyValues captured = TextsOf(form);
    TKeyValues shipped = SectionOf(Default());
    // Only the prefix of the shipped caption is checked, because the full caption is one of the
    // keys dropped before the comparison.
    EXPECT_TRUE(shipped.value(QStringLiteral("Form.Caption")).startsWith(QStringLiteral("pelundo (")));
    // Each same-in-every-language key must still exist in the capture; it is then dropped from
    // both sides so texts that change while rendering do not upset the comparison.
    for (const QString& key : kSameInEveryLanguage) {
        EXPECT_TRUE(captured.contains(key)) << key.toStdString();
        captured.remove(key);
        shipped.remove(key);
    }
    EXPECT_EQ(captured, shipped) << "regenerate Languages/English.Default with the capture tool";
}

TEST_F(MainWindowLanguagesTest, OnlyTheShippedDefaultIsReadOnly)
{
    // IsReadOnly looks only at the owner write bit: the default must lack it, and each translation
    // must have it.
    for (const QString& file : FShipped)
        EXPECT_EQ(IsReadOnly(file), file == Default()) << file.toStdString();
}

TEST_F(MainWindowLanguagesTest, SwitchingChangesEveryTextAndBack)
{
    TMainForm form;
    const TKeyValues english = SectionOf(Default());
    for (const QString& file : FShipped) {
        if (file == Default())
            continue;
        SCOPED_TRACE(file.toStdString());
        // Cleared before each switch so the toast check below sees only what this switch
        // announced.
        FToasts.clear();
        Choose(form, file);
        TKeyValues expected = SectionOf(file);
        TKeyValues shown = TextsOf(form);
        // These keys must match English in the translation file itself before they are dropped
        // from both maps.
        for (const QString& key : kSameInEveryLanguage) {
            EXPECT_EQ(expected.value(key), english.value(key)) << key.toStdString();
            expected.remove(key);
            shown.remove(key);
        }
        EXPECT_EQ(shown, expected);
        // Each remaining key whose English text is not empty must read differently in the
        // translation; keys with empty English text may stay empty.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!english.value(it.key()).isEmpty()) {
                EXPECT_NE(it.value(), english.value(it.key())) << "untranslated: " << it.key().toStdString();
            }
        }
        // In the language just chosen, naming it in its own words ("Sprache: "Deutsch"").
        const TIniFile chosen(file);
        const QString ownName = chosen.ReadString(QStringLiteral("Messages"), QStringLiteral("LanguageName"), {});
        // Requires a name in the language's own words, e.g. German.lang must not call itself
        // German.
        EXPECT_NE(ownName, QFileInfo(file).completeBaseName());
        // LanguageChosen with {1} replaced by the own name gives the exact toast the switch must
        // have shown.
        const QString said = chosen.ReadString(QStringLiteral("Messages"), QStringLiteral("LanguageChosen"), {})
                                 .replace(QStringLiteral("{1}"), ownName);
        EXPECT_TRUE(FToasts.contains(said)) << said.toStdString();

        FToasts.clear();
        // Switching back after each translation must restore every English text, so the next
        // translation again starts from English.
        Choose(form, Default());
        shown = TextsOf(form);
        TKeyValues englishShown = english;
        for (const QString& key : kSameInEveryLanguage) {
            shown.remove(key);
            englishShown.remove(key);
        }
        EXPECT_EQ(shown, englishShown);
    }
    // FToasts was cleared just before the last switch back, so this is the default's own
    // announcement.
    EXPECT_TRUE(FToasts.contains(QStringLiteral("Language: \"English\"")));
}

TEST_F(MainWindowLanguagesTest, DialogsAndToastsSpeakTheWindowsLanguage)
{
    const QString messages = QStringLiteral("Messages");
    const QStringList keys = TIniFile(Default()).ReadSection(messages);
    // A lower bound so the per-key checks cannot pass on a nearly empty Messages section.
    ASSERT_GT(keys.size(), 20);
    for (const QString& file : FShipped) {
        const TIniFile ini(file);
        // Same key count as the default and a non-empty text for each default key, so no
        // translation has missing or extra messages.
        EXPECT_EQ(ini.ReadSection(messages).size(), keys.size()) << file.toStdString();
        for (const QString& key : keys)
            EXPECT_FALSE(ini.ReadString(messages, key, {}).isEmpty()) << file.toStdString() << ": " << key.toStdString();
    }
    const QString german = Shipped(QStringLiteral("German.lang"));
    TMainForm form;
    Choose(form, german);
    const TIniFile ini(german);
    // The fallback passed to UiText is English, so matching the German file's text, with {1}
    // replaced by 7, shows the lookup used the chosen language.
    EXPECT_EQ(UiText(QStringLiteral("BGSStartFiles"), QStringLiteral("BGS start. \"Frames: {1}\""), {"7"}),
              ini.ReadString(messages, QStringLiteral("BGSStartFiles"), {}).replace(QStringLiteral("{1}"), "7"));
    // A browser built after the switch takes its label and button texts from the Messages section,
    // under keys prefixed with TFmxFileBrowser.
    TFmxFileBrowser browser(nullptr, QStringLiteral(".png;"));
    EXPECT_EQ(browser.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
              ini.ReadString(messages, QStringLiteral("TFmxFileBrowser.Label2"), {}));
    EXPECT_EQ(browser.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(),
              ini.ReadString(messages, QStringLiteral("TFmxFileBrowser.btnCancel"), {}));
    Choose(form, Default());
    // The fallback given is "?", so getting the English text shows it came from the default file.
    EXPECT_EQ(UiText(QStringLiteral("BGSCancelled"), QStringLiteral("?")), QStringLiteral("BGS cancelled."));
}

TEST_F(MainWindowLanguagesTest, ListDialogsTitlesAndRootsSpeakTheWindowsLanguage)
{
    const QString messages = QStringLiteral("Messages");
    struct TShown {
        QString Caption;
        QStringList Rows;
    };
    QList<TShown> shown;
    QString browserTitle;
    // Records the browser's title and reports that nothing was picked.
    DialogFront().FileBrowser = [&](const QString&, const QString& aTitle, TFolderFile, const TSetStringProc&,
                                    const QStringList&, bool) {
        browserTitle = aTitle;
        return false;
    };
    // Each list dialog: the key of its title, and the keys of its rows (empty: rows are data).
    const QList<std::pair<QString, QStringList>> expected = {
        {"EnterSamplingFrames", {}},
        {"EnterSamplingInterval",
         {"Interval0_5Sec", "Interval1Sec", "Interval5Sec", "Interval10Sec", "Interval30Sec", "Interval1Min",
          "Interval5Min", "Interval10Min", "Interval30Min", "Interval1Hr", "UserDefine"}},
        {"SelectCameraQuality", {"PhotoQuality", "HighQuality", "MediumQuality", "LowQuality", "CaptureSettings"}},
        {"SelectCameraTorch", {"ModeOff", "ModeOn", "ModeAuto"}},
        {"SelectLanguage", {}},
    };
    TMainForm form;
    for (const QString& file : FShipped) {
        SCOPED_TRACE(file.toStdString());
        Choose(form, file);
        // Set after Choose, which installs its own list box stub; this one records each caption
        // and row list and answers -1, for no pick.
        DialogFront().ListBox = [&](const QString& aCaption, const QStringList& aRows, const TSetIntegerProc&, bool) {
            shown.append({aCaption, aRows});
            return -1;
        };
        shown.clear();
        // Called in the order of the expected list, since captions and rows are compared by
        // position.
        RastBGSManager->Select_FrameCount();
        RastBGSManager->Select_FrameInterval();
        VaxoCameraManager->Select_CameraQuality();
        VaxoCameraManager->Select_CameraTorch();
        MscLanguageTranslater->SelectLanguage(&form);
        const TIniFile ini(file);
        const auto text = [&](const QString& aKey) { return ini.ReadString(messages, aKey, {}); };
        // Stops the test before indexing if any list dialog did not open.
        ASSERT_EQ(shown.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shown[i].Caption, text(expected[i].first));
            // Rows.value gives an empty string for a missing row, so a short list fails the
            // comparison instead of reading out of range.
            for (qsizetype row = 0; row < expected[i].second.size(); ++row)
                EXPECT_EQ(shown[i].Rows.value(row), text(expected[i].second[row]));
        }
        // The browser's and the Save dialog's titles, and the browser's roots.
        form.Dialog_Load_BitmapClick();
        // Dialog_Load_BitmapClick reaches the browser stub, leaving its title in browserTitle.
        EXPECT_EQ(browserTitle, text(QStringLiteral("ImportImageFile")));
        TFmxFileBrowser browser(nullptr, QStringLiteral(".png;"));
        const auto* roots = browser.findChild<QComboBox*>(QStringLiteral("cbRoot"));
        EXPECT_GE(roots->findText(text(QStringLiteral("RootHome"))), 0);
        EXPECT_GE(roots->findText(text(QStringLiteral("RootSharedDocument"))), 0);
        // The unique_ptr deletes the box the helper returns; its title must be ErrorBoxTitle with
        // {1} replaced by the application name.
        std::unique_ptr<QMessageBox> box(CreatePlainMessageBox(QStringLiteral("x")));
        EXPECT_EQ(box->windowTitle(), text(QStringLiteral("ErrorBoxTitle")).replace("{1}", QCoreApplication::applicationName()));
        // Translations must differ from the program's English texts, while the default file must
        // show those texts unchanged, e.g. "0.5 sec" as the first interval row.
        if (file != Default()) {
            EXPECT_NE(shown.first().Caption, QStringLiteral("Enter the sampling frames"));
            EXPECT_NE(browserTitle, QStringLiteral("Import Image File."));
        } else {
            // English keeps the program's own texts.
            EXPECT_EQ(shown[1].Caption, QStringLiteral("Enter the sampling Interval"));
            EXPECT_EQ(shown[1].Rows.first(), QStringLiteral("0.5 sec"));
            EXPECT_EQ(shown[2].Caption, QStringLiteral("Select Camera Quality."));
            EXPECT_EQ(browserTitle, QStringLiteral("Import Image File."));
        }
    }
    // Leaves the shared translator on the default for the tests that follow.
    MscLanguageTranslater->SwitchLanguage(&form, Default(), true);
}

TEST_F(MainWindowLanguagesTest, ChoiceSurvivesARestart)
{
    const QString spanish = Shipped(QStringLiteral("Spanish.lang"));
    const QString expected = TIniFile(spanish).ReadString(kSection, QStringLiteral("ckbxFitImage"), {});
    {
        TMainForm form;
        // The form is scoped so it is destroyed before the translator is freed.
        Choose(form, spanish);
    }
    // Freeing the global translator, saving the settings and creating a new translator stands in
    // for a restart, so the new one can only know Spanish from what was stored.
    MscLanguageTranslater->Free();
    SaveAppSettings(); // the end of the run
    MscLanguageTranslater = TMscLanguageTranslater::Create();
    EXPECT_EQ(MscLanguageTranslater->LanguageFile(), spanish);
    TMainForm form;
    // A fresh window must come up in Spanish without any Choose call, down to the text of a tab.
    EXPECT_EQ(form.findChild<QCheckBox*>(QStringLiteral("ckbxFitImage"))->text(), expected);
    EXPECT_EQ(form.findChild<QTabWidget*>(QStringLiteral("tcMain"))->tabText(1),
              TIniFile(spanish).ReadString(kSection, QStringLiteral("tcMainTab1"), {}));
    MscLanguageTranslater->SwitchLanguage(&form, Default(), true);
}

} // namespace

TEST_F(MainWindowLanguagesTest, LibraryReasonsAndErrorBoxesSpeakTheWindowsLanguage)
{
    TMainForm form;
    QStringList boxes;
    DialogFront().Message = [&](const QString& aText) { boxes << aText; };
    // The expected result keeps the name before the colon and the trailing (x), with only the
    // phrase between them replaced by ReasonNotAVideo.
    const QString reason = QStringLiteral("clip of out of memory.mp4: not a video this program can read (x)");
    for (const QString& file : FShipped) {
        SCOPED_TRACE(file.toStdString());
        Choose(form, file);
        const TIniFile ini(file);
        const QString notAVideo = ini.ReadString(QStringLiteral("Messages"), QStringLiteral("ReasonNotAVideo"), {});
        ASSERT_FALSE(notAVideo.isEmpty());
        // Said where a reason starts; a file's name that reads like one stays as it is.
        EXPECT_EQ(LocalizedReason(reason), QStringLiteral("clip of out of memory.mp4: %1 (x)").arg(notAVideo));
        boxes.clear();
        // The thrown error must come out through the Message stub as a single box, its reason in
        // the chosen language.
        RunGuarded([] { throw std::runtime_error("clip.mp4: not a video this program can read"); });
        EXPECT_EQ(boxes, QStringList{QStringLiteral("clip.mp4: ") + notAVideo});
    }
    // Restores the default for later tests.
    Choose(form, Default());
}
