// Capture and apply walks on small forms, the start-up capture of developer mode and
// the language selection list.
#include "LanguageTestSupport.h"
#include "MscUtility.h"
#include "TestForms.h"
#include "WinFileManage.h"

#include <QMap>

namespace {

using TKeyValues = QMap<QString, QString>;

// Reads every key of one section into a QMap; because a QMap keeps its keys sorted, two sections
// compare equal with one EXPECT_EQ whatever order the file holds their lines in.
TKeyValues SectionOf(const QString& aFile, const QString& aSection)
{
    const TIniFile ini(aFile);
    TKeyValues out;
    for (const QString& key : ini.ReadSection(aSection))
        out.insert(key, ini.ReadString(aSection, key, {}));
    return out;
}

// The TTestForm section a capture must write. Tooltips get a "Hint" suffix, tab pages their index
// ("tcMainTab0"), group items "Items" plus index, and the caption "Form.Caption". sbSave and
// sbLanguage have empty texts yet still get keys.
const TKeyValues kTestFormKeys = {
    {"Form.Caption", "Test Form"},
    {"mnuFile", "File"},
    {"actOpen", "Open"},
    {"mnuRecent", "Recent"},
    {"actRecent1", "One"},
    {"sbSave", ""},
    {"sbSaveHint", "Save Bitmap"},
    {"sbLoRight", "<>"},
    {"sbLoRightHint", "Side Panel"},
    {"sbShare", "Share"},
    {"sbShareHint", "Share"},
    {"btnOk", "OK"},
    {"lblInfo1", "Info"},
    {"ckbxFit", "Fit"},
    {"ckbxFitHint", "Fit Window"},
    {"rbA", "Alpha"},
    {"tcMainTab0", "Settings"},
    {"tcMainTab1", "Camera"},
    {"sbLanguage", ""},
    {"sbLanguageHint", "Language Switch"},
    {"seFramesHint", "Frames"},
    {"lbFilesHint", "Files"},
    {"btnTool", "Tool"},
    {"gbMode", "Mode"},
    {"gbModeItems0", "Fast"},
    {"gbModeItems1", "Slow"},
    {"rbFast", "Fast"},
    {"rbSlow", "Slow"},
};

// Tests of capturing a form's texts into English.Default and applying a language file back onto
// the form, on the small forms from TestForms.h.
class FormTextWalkTest : public TLanguageTest {
protected:
    // Captures the form the way a developer-mode start does.
    void Capture(TMscLanguageTranslater& aTranslater, QWidget* aForm)
    {
        // A capture writes only with the debugger flag set; UserModeWritesNoDefaultFile shows that
        // the same call without it writes nothing.
        ForceDebuggerPresent(true);
        aTranslater.ScanAndSaveFormComponentsText02(aForm);
        // The flag is reset so the rest of the test runs as a user's start.
        ForceDebuggerPresent(false);
    }
    QString DefaultFile() const { return File(QStringLiteral("English.Default")); }
};

TEST_F(FormTextWalkTest, CaptureWritesOneKeyPerTextOfTheTable)
{
    TMscLanguageTranslater translater;
    TTestForm form;
    Capture(translater, &form);

    // Only the form's own components are in its section; the embedded frame's label goes to a
    // section named after the frame's class.
    EXPECT_EQ(SectionOf(DefaultFile(), QStringLiteral("TTestForm")), kTestFormKeys);
    EXPECT_EQ(SectionOf(DefaultFile(), QStringLiteral("TTestFrame")),
              TKeyValues({{"lblPreview", "Preview"}}));
    EXPECT_EQ(SectionOf(DefaultFile(), QStringLiteral("Application")),
              TKeyValues({{"ExeName", translater.ApplicationName()}}));
    EXPECT_EQ(translater.ApplicationName(), QStringLiteral("i18n_tests"));
    // The capture leaves the default file read-only.
    EXPECT_TRUE(IsReadOnly(DefaultFile()));
    // The first capture seeds the Chinese file with the English texts.
    EXPECT_EQ(ReadTextFile(File(QStringLiteral("Traditional Chinese.lang"))), ReadTextFile(DefaultFile()));

    // Names-only lists every key but the caption, the frame's included, and writes nothing.
    const QStringList names = translater.CollectComponentNames(&form);
    // The names list holds the same components as the capture, except the caption, and also holds
    // lblPreview, which the capture puts in the frame's section.
    QStringList expected = kTestFormKeys.keys();
    expected.removeOne(QStringLiteral("Form.Caption"));
    expected << QStringLiteral("lblPreview");
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
}

TEST_F(FormTextWalkTest, CaptureRemovesStaleKeysOfItsFormOnly)
{
    // Seeds a stale key (sbOld), a stale value (sbSaveHint) and another form's section, then makes
    // the file read-only below, so the capture must rewrite a protected file.
    WriteTextFile(DefaultFile(), QStringLiteral("[TTestForm]\nsbOld=Old\nsbSaveHint=Stale text\n"
                                                "[TOtherForm]\nlblX=X\n"));
    QFile(DefaultFile()).setPermissions(QFile::ReadOwner);
    WriteTextFile(File(QStringLiteral("Traditional Chinese.lang")), QStringLiteral("[TTestForm]\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    // A component without an object name gets no key, so btnTool's key is dropped as a component
    // that is gone.
    form.btnTool->setObjectName(QString()); // a component that went away
    Capture(translater, &form);

    TKeyValues expected = kTestFormKeys;
    expected.remove(QStringLiteral("btnTool"));
    const TKeyValues section = SectionOf(DefaultFile(), QStringLiteral("TTestForm"));
    // sbOld is gone, and sbSaveHint is back to the form's current "Save Bitmap".
    EXPECT_EQ(section, expected);
    // Sections of other forms are kept as they were.
    EXPECT_EQ(SectionOf(DefaultFile(), QStringLiteral("TOtherForm")), TKeyValues({{"lblX", "X"}}));
    // An existing Chinese file is left alone.
    EXPECT_EQ(ReadTextFile(File(QStringLiteral("Traditional Chinese.lang"))), QStringLiteral("[TTestForm]\n"));
}

// Without the debugger flag a scan writes no default file and leaves the form's texts as they are.
TEST_F(FormTextWalkTest, UserModeWritesNoDefaultFile)
{
    TMscLanguageTranslater translater;
    TTestForm form;
    translater.ScanAndSaveFormComponentsText02(&form);
    EXPECT_FALSE(QFileInfo::exists(DefaultFile()));
    EXPECT_EQ(form.ckbxFit->text(), QStringLiteral("Fit"));
}

TEST_F(FormTextWalkTest, ApplySetsWhatTheFileHoldsAndKeepsTheRest)
{
    const QString german = File(QStringLiteral("German.lang"));
    // Keys such as actHiddenSub, btnHidden, actZoom and lblEmpty exist in the file but are checked
    // below to stay unchanged. "FormCaption" has no dot, and "mnuFile" has trailing spaces.
    WriteTextFile(german, QStringLiteral("[TTestForm]\nFormCaption=Testformular\nsbSave=\nsbSaveHint=Bild speichern\n"
                                         "sbShare=Teilen\nsbShareHint=Bild teilen\nckbxFit=Einpassen\ntcMainTab1=Kamera\nmnuFile=Datei   \nactOpen=Öffnen\n"
                                         "actHiddenSub=Versteckt\nseFramesHint=Bilder\nlbFilesHint=Dateien\n"
                                         "gbModeItems0=Schnell\nbtnTool=Werkzeug\nbtnHidden=Versteckt\n"
                                         "actZoom=Vergrößern\nlblEmpty=Leer\n"
                                         "[TTestFrame]\nlblPreview=Vorschau\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    QStringList calls;
    // The expected order of calls below is: added translate functions run before the
    // language-switch event, which gets the file name.
    translater.AddTranslateFunction([&](TMscLanguageTranslater* s) { calls << QStringLiteral("function"); });
    translater.SetOnLanguageSwitch([&](TMscLanguageTranslater*, const QString& f) { calls << f; });
    // The last argument asks for those calls. With false, as in the second half of this test,
    // neither runs.
    translater.SwitchLanguage(&form, german, true);

    EXPECT_EQ(calls, QStringList({QStringLiteral("function"), german}));
    EXPECT_EQ(translater.LanguageFile(), german);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Testformular"));
    // One Hint key sets both the tooltip and the status tip.
    EXPECT_EQ(form.sbSave->toolTip(), QStringLiteral("Bild speichern"));
    EXPECT_EQ(form.sbSave->statusTip(), QStringLiteral("Bild speichern"));
    EXPECT_EQ(form.ckbxFit->text(), QStringLiteral("Einpassen"));
    EXPECT_EQ(form.ckbxFit->toolTip(), QStringLiteral("Fit Window")); // no key: unchanged
    // A button showing an action keeps its texts when the action changes.
    form.actShare->setEnabled(false);
    EXPECT_EQ(form.sbShare->text(), QStringLiteral("Teilen"));
    EXPECT_EQ(form.sbShare->toolTip(), QStringLiteral("Bild teilen"));
    EXPECT_EQ(form.sbShare->statusTip(), QStringLiteral("Bild teilen"));
    // btnOk has no key in the file, yet its kept text comes back with two trailing spaces.
    EXPECT_EQ(form.btnOk->text(), QStringLiteral("OK  "));
    EXPECT_EQ(form.tcMain->tabText(0), QStringLiteral("Settings"));
    EXPECT_EQ(form.tcMain->tabText(1), QStringLiteral("Kamera"));
    // Menu titles and action texts end in nine spaces. The file's "Datei   " also ends as "Datei"
    // plus nine, so trailing spaces are trimmed before padding.
    const QString pad(9, QLatin1Char(' '));
    EXPECT_EQ(form.mnuFile->title(), QStringLiteral("Datei") + pad);
    EXPECT_EQ(form.actOpen->text(), QStringLiteral("Öffnen") + pad);
    EXPECT_EQ(form.mnuRecent->title(), QStringLiteral("Recent") + pad); // kept, padded
    // A dash separator gets no padding.
    EXPECT_EQ(form.mnuDash->title(), QStringLiteral("-"));
    // An action below a separator keeps its text even though the file has a key for it.
    EXPECT_EQ(form.actHiddenSub->text(), QStringLiteral("Hidden sub")); // below a separator
    EXPECT_EQ(form.seFrames->toolTip(), QStringLiteral("Bilder"));
    EXPECT_EQ(form.lbFiles->toolTip(), QStringLiteral("Dateien"));
    // rbFast has no key of its own; it takes "Schnell" from gbModeItems0. rbSlow keeps "Slow"
    // because the file has no gbModeItems1.
    EXPECT_EQ(form.rbFast->text(), QStringLiteral("Schnell"));
    EXPECT_EQ(form.rbSlow->text(), QStringLiteral("Slow"));
    EXPECT_EQ(form.btnTool->text(), QStringLiteral("Werkzeug"));
    // btnHidden sits in an unnamed panel and keeps its text despite its key.
    EXPECT_EQ(form.btnHidden->text(), QStringLiteral("Hidden")); // unnamed panel
    EXPECT_EQ(form.actZoom->text(), QStringLiteral("Zoom"));     // in no menu
    EXPECT_TRUE(form.lblEmpty->text().isEmpty());                 // empty labels stay empty
    EXPECT_EQ(form.frmPreview->lblPreview->text(), QStringLiteral("Vorschau"));
    // Updates are enabled again after the switch.
    EXPECT_TRUE(form.updatesEnabled());

    // Without the switch functions, and a missing file changes nothing at all.
    calls.clear();
    // The file was already applied, so only the call count is checked here. A missing file leaves
    // the remembered file and the texts as they were.
    translater.SwitchLanguage(&form, german, false);
    translater.SwitchLanguage(&form, File(QStringLiteral("Missing.lang")), true);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(translater.LanguageFile(), german);
    EXPECT_EQ(form.actOpen->text(), QStringLiteral("Öffnen") + pad);
}

// For the main window, neither caption key changes the title, but other keys still apply.
TEST_F(FormTextWalkTest, MainWindowKeepsItsCaption)
{
    const QString german = File(QStringLiteral("German.lang"));
    WriteTextFile(german, QStringLiteral("[TTestMainForm]\nFormCaption=Haupt\nForm.Caption=Haupt\nsbBGSHint=BGS an\n"));
    TMscLanguageTranslater translater;
    TTestMainForm form;
    translater.SwitchLanguage(&form, german, true);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Main"));
    EXPECT_EQ(form.sbBGS->toolTip(), QStringLiteral("BGS an"));
}

// The list dialog and toast fronts, answered by the test.
struct TDialogRecorder {
    QStringList Rows;
    QString Caption;
    int32_t Pick = -1;
    QStringList Toasts;
    QStringList Messages;
    void Install()
    {
        DialogFront().ListBox = [this](const QString& aCaption, const QStringList& aRows,
                                       const TSetIntegerProc& aCallback, bool aMulti) {
            EXPECT_FALSE(aMulti);
            Caption = aCaption;
            Rows = aRows;
            // The callback runs only when one was given, with the same Pick the dialog returns.
            if (aCallback)
                aCallback(nullptr, Pick);
            return Pick;
        };
        DialogFront().Toast = [this](const QString& aText, uint32_t aMSec) {
            // Each toast is recorded as its text, a space and its duration, e.g. "Language:
            // \"German\" 1000".
            Toasts << QStringLiteral("%1 %2").arg(aText).arg(aMSec);
        };
        DialogFront().Message = [this](const QString& aText) { Messages << aText; };
    }
};

TEST_F(FormTextWalkTest, SelectLanguageSwitchesAndToasts)
{
    WriteTextFile(File(QStringLiteral("German.lang")), QStringLiteral("[TTestForm]\nckbxFit=Einpassen\n"));
    WriteTextFile(File(QStringLiteral("Spanish.lang")), QStringLiteral("[TTestForm]\nckbxFit=Ajustar\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    // A user-mode scan fills the language list from the folder, here the two files just written.
    translater.ScanAndSaveFormComponentsText02(&form);
    ASSERT_EQ(translater.Languages().size(), 2);
    // The list's order is not relied on, so the test looks up German's index and picks it.
    const int german = translater.Languages().indexOf(File(QStringLiteral("German.lang")));

    TDialogRecorder dialogs;
    dialogs.Install();
    dialogs.Pick = german;
    translater.SelectLanguage(&form);
    // Rows are sorted before comparing, so only the set of language names matters.
    QStringList names{QStringLiteral("German"), QStringLiteral("Spanish")};
    QStringList rows = dialogs.Rows;
    rows.sort();
    EXPECT_EQ(rows, names);
    EXPECT_FALSE(dialogs.Caption.isEmpty());
    EXPECT_EQ(form.ckbxFit->text(), QStringLiteral("Einpassen"));
    // Choosing a language shows one toast naming it, lasting 1000 ms.
    EXPECT_EQ(dialogs.Toasts, QStringList{QStringLiteral("Language: \"German\" 1000")});

    // No choice, and a language whose file disappeared, do nothing.
    dialogs.Pick = -1;
    translater.SelectLanguage(&form);
    QFile::remove(File(QStringLiteral("Spanish.lang")));
    // 1 - german is the other entry, Spanish, whose file was just removed. Picking it changes
    // nothing and shows no toast.
    dialogs.Pick = 1 - german;
    translater.SelectLanguage(&form);
    EXPECT_EQ(form.ckbxFit->text(), QStringLiteral("Einpassen"));
    EXPECT_EQ(dialogs.Toasts.size(), 1);
    EXPECT_EQ(translater.LanguageFile(), File(QStringLiteral("German.lang")));
}

TEST_F(FormTextWalkTest, LanguagesAreListedInTheirOwnWords)
{
    WriteTextFile(File(QStringLiteral("German.lang")),
                  QStringLiteral("[TTestForm]\nckbxFit=Einpassen\n\n[Messages]\nLanguageName=Deutsch\n"));
    // LanguageName in any other section is ignored, so this file is listed as "Spanish".
    WriteTextFile(File(QStringLiteral("Spanish.lang")), QStringLiteral("[TTestForm]\nLanguageName=Not this one\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    translater.ScanAndSaveFormComponentsText02(&form);
    TDialogRecorder dialogs;
    dialogs.Install();
    dialogs.Pick = -1;
    translater.SelectLanguage(&form);
    QStringList rows = dialogs.Rows;
    rows.sort();
    // A file that does not name its language is listed by its file's name.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("Spanish")}));
}

// Tests the maintenance rows that developer mode appends after the languages, and what each one
// does.
TEST_F(FormTextWalkTest, DeveloperEntriesFollowTheLanguages)
{
    WriteTextFile(File(QStringLiteral("German.lang")), QStringLiteral("[TTestForm]\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    Capture(translater, &form);
    ForceDebuggerPresent(true);
    TDialogRecorder dialogs;
    dialogs.Install();
    translater.SelectLanguage(&form);
    // The list was taken before the first capture wrote the English and Chinese files.
    ASSERT_EQ(dialogs.Rows.size(), 1 + 5);
    EXPECT_EQ(dialogs.Rows.mid(1), QStringList({"---------", "Update Language", "Translate Language",
                                                "Get Current Language", "Delete Default Eglish"}));

    // The dashes do nothing; "Get Current Language" shows the code page.
    dialogs.Pick = 1;
    translater.SelectLanguage(&form);
    EXPECT_TRUE(dialogs.Messages.isEmpty());
    EXPECT_TRUE(dialogs.Toasts.isEmpty());
    dialogs.Pick = 4;
    translater.SelectLanguage(&form);
    EXPECT_EQ(dialogs.Messages, QStringList{translater.GetSystemCodePage()});

    // "Update Language" brings the chosen file up to date and offers to show it.
    QStringList confirms;
    // The file browser stub checks that an open dialog filtered to .lang files is asked for, and
    // answers with German.lang.
    DialogFront().FileBrowser = [&](const QString& aInitial, const QString& aTitle, TFolderFile,
                                    const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSave) {
        EXPECT_EQ(aTitle, QStringLiteral("Open Non-Default Language File"));
        EXPECT_EQ(aExtensions, QStringList{QStringLiteral(".lang")});
        EXPECT_FALSE(aSave);
        aCallback(nullptr, File(QStringLiteral("German.lang")));
        return true;
    };
    DialogFront().Confirm = [&](const QString& aText, const TNotifyEvent&, const TNotifyEvent&) { confirms << aText; };
    dialogs.Pick = 2;
    translater.SelectLanguage(&form);
    // 28 table keys, less the two empty speed-button texts, plus the frame's lblPreview and
    // Application's ExeName, gives 28 keys added to a German file that had none.
    const int keys = kTestFormKeys.size() - 2 + 1 + 1; // empty speed-button texts out; frame and ExeName in
    EXPECT_EQ(confirms, QStringList{QStringLiteral("%1 were Added into %2. View File?")
                                        .arg(keys)
                                        .arg(File(QStringLiteral("German.lang")))});
    // A newly added key carries the English text until translated.
    EXPECT_EQ(TIniFile(File(QStringLiteral("German.lang"))).ReadString("TTestForm", "ckbxFit", {}), "Fit");

    // "Delete Default Eglish": cancelled keeps the protected file, confirmed deletes it.
    DialogFront().Confirm = [&](const QString& aText, const TNotifyEvent&, const TNotifyEvent& aCancel) {
        confirms << aText;
        if (aCancel)
            aCancel(nullptr);
    };
    dialogs.Pick = 5;
    translater.SelectLanguage(&form);
    // The confirmation names the default file's full path.
    EXPECT_EQ(confirms.last(), QStringLiteral("Are you sure to delete English.Default \r\r   [ %1 ]?").arg(DefaultFile()));
    EXPECT_TRUE(QFileInfo::exists(DefaultFile()));
    EXPECT_TRUE(IsReadOnly(DefaultFile()));
    // Confirming deletes the file despite its read-only protection.
    DialogFront().Confirm = [&](const QString&, const TNotifyEvent& aOk, const TNotifyEvent&) { aOk(nullptr); };
    translater.SelectLanguage(&form);
    EXPECT_FALSE(QFileInfo::exists(DefaultFile()));
    EXPECT_EQ(dialogs.Messages.last(), QStringLiteral("File Deleted."));
    // A third try, with the file gone, only reports that it does not exist.
    translater.SelectLanguage(&form);
    EXPECT_EQ(dialogs.Messages.last(), QStringLiteral("File not exists."));

    // In a user's run the same rows are languages only, and past them nothing happens.
    ForceDebuggerPresent(false);
    // With the flag cleared the rows are languages only, now just German.
    translater.SelectLanguage(&form);
    EXPECT_EQ(dialogs.Rows, QStringList{QStringLiteral("German")});
}

TEST_F(FormTextWalkTest, MenuEntriesSwitchTheirMenusForm)
{
    WriteTextFile(File(QStringLiteral("German.lang")), QStringLiteral("[TTestForm]\nckbxFit=Einpassen\n"));
    TMscLanguageTranslater translater;
    TTestForm form;
    // Each language becomes an action named after its file without the dot, plus the call's
    // running number ("Germanlang_1"), and carries the language's index as data.
    translater.AddLanguageMenuItem_TMenuItem(form.mnuRecent);
    auto* german = form.findChild<QAction*>(QStringLiteral("Germanlang_1"));
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->text(), QStringLiteral("German"));
    EXPECT_EQ(german->data().toInt(), 0);
    german->trigger();
    EXPECT_EQ(form.ckbxFit->text(), QStringLiteral("Einpassen"));
    // Without the debugger flag no maintenance entries are added.
    EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("UpdateLang_1")), nullptr);

    // Developer mode adds the maintenance entries, numbered on.
    ForceDebuggerPresent(true);
    // The second call numbers its actions _2. In developer mode it also adds two separators
    // (HuxLanguage2_0 and _1) around the maintenance entries.
    translater.AddLanguageMenuItem_TPopUpMenu(form.mnuFile);
    for (const char* name : {"Germanlang_2", "HuxLanguage2_0", "UpdateLang_2", "TranslateLang_2", "HuxLanguage2_1",
                             "GetSystemPageCode_2", "DeleteEnglishDefault_2"})
        EXPECT_NE(form.findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
}

} // namespace

namespace {

// The per-user registry lives under the XDG config folder; the test gives it its own.
class UpgradeRuleTest : public FormTextWalkTest {
protected:
    // Points XDG_CONFIG_HOME into the fixture's folder, so the registry records this test writes
    // stay there. The old value is restored in TearDown.
    void SetUp() override
    {
        FormTextWalkTest::SetUp();
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FSavedConfig);
        FormTextWalkTest::TearDown();
    }
    // Records aVersion as the running test program's registered version.
    void RegisterVersion(const QString& aVersion)
    {
        const QString exe = GetAppParamStr(0);
        TRegExeInfo info = WinFileManager->GetTRegExeInfo(exe);
        info.rVersion = aVersion;
        ASSERT_TRUE(WinFileManager->WriteRegExeInfo(exe, info));
    }
    QByteArray FSavedConfig;
};

TEST_F(UpgradeRuleTest, FirstRunOfANewerBuildStartsInTheDefaultLanguage)
{
    QString version;
    // The rule compares against the program's own file version, so a build without one cannot run
    // this test.
    if (!WinFileManager->GetTheFileVersion(GetAppParamStr(0), version))
        GTEST_SKIP() << "the test program carries no version";
    WriteTextFile(DefaultFile(), QStringLiteral("[TTestForm]\nckbxFit=Fit\n"));
    const QString german = File(QStringLiteral("German.lang"));
    WriteTextFile(german, QStringLiteral("[TTestForm]\nckbxFit=Einpassen\n"));
    // An older registered version counts as an upgrade: the start falls back to the default file's
    // "Fit". The same version keeps the remembered German "Einpassen".
    const struct {
        QString Registered;
        QString Expected;
    } cases[] = {
        {QStringLiteral("0.0.0.1"), QStringLiteral("Fit")}, // an upgrade
        {version, QStringLiteral("Einpassen")},              // the same build again
    };
    for (const auto& c : cases) {
        {
            // The settings are written in their own scope, so they are saved before the translater
            // below reads them.
            TIniFile settings(TMscLanguageTranslater::SettingsFileName());
            settings.WriteString(QStringLiteral("TMscLanguageTranslater"), QStringLiteral("FLastLangFile"), german);
            ASSERT_TRUE(settings.UpdateFile());
        }
        RegisterVersion(c.Registered);
        TMscLanguageTranslater translater;
        // The constructor loads the remembered choice whatever the registered version; the upgrade
        // rule acts only in the scan.
        ASSERT_EQ(translater.LanguageFile(), german);
        TTestForm form;
        // "-" makes sure the expected text comes from the scan and not from the form's own text.
        form.ckbxFit->setText(QStringLiteral("-"));
        translater.ScanAndSaveFormComponentsText02(&form);
        EXPECT_EQ(form.ckbxFit->text(), c.Expected) << c.Registered.toStdString();
    }
}

} // namespace
