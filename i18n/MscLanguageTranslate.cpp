/*
 * Keeps one global translator that finds the language folder, lists its language files and writes
 * a chosen file's texts into a form, reading the section named after the form's class. A form is
 * first handed to one of the ScanAndSave entries, which fills the language list, captures English
 * texts into English.Default under a debugger, and switches to the remembered language.
 * FActIniFile is open only during a capture or switch, while MessageText caches the [Messages]
 * section on its own. The last choice is loaded at construction and stored at destruction through
 * the application settings.
 */
#include "MscLanguageTranslate.h"

#include "AppSettings.h"
#include "CrsFileManage.h"
#include "DebuggerFlag.h"
#include "DialogFront.h"
#include "IniFile.h"
#include "MscUtility.h"
#include "ShippedLanguages.h"
#include "WinFileManage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>
#include <cstdio>

TMscLanguageTranslater* MscLanguageTranslater = nullptr;

namespace {

QString& LanguageRootOverride()
{
    static QString root;
    return root;
}

QString WithDelimiter(const QString& aDir) { return aDir.endsWith(QLatin1Char('/')) ? aDir : aDir + QLatin1Char('/'); }

QString BaseNameOf(const QString& aFileName) { return QFileInfo(aFileName).completeBaseName(); }

// The language's name in its own words ("Deutsch"), as its file's [Messages] LanguageName
// says; the file's name without one. Only the start of the file is read, a line at a time:
// the list of languages must not load every file whole.
QString OwnLanguageName(const QString& aFileName)
{
    // Lines are read at most 4096 bytes at a time and reading stops once 256 KiB have been passed,
    // so a large file is not read whole.
    constexpr qint64 kReadAtMost = 256 * 1024;
    constexpr qint64 kLineAtMost = 4096;
    QFile file(aFileName);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inMessages = false;
        while (!file.atEnd() && file.pos() < kReadAtMost) {
            const QString line = QString::fromUtf8(file.readLine(kLineAtMost)).trimmed();
            // Only LanguageName inside [Messages] counts, and any other header ends that stretch;
            // for "LanguageName= Deutsch" the 13 characters of the key are cut and the rest
            // trimmed, giving "Deutsch".
            if (line.startsWith(QLatin1Char('[')))
                inMessages = line.compare(QStringLiteral("[Messages]"), Qt::CaseInsensitive) == 0;
            else if (inMessages && line.startsWith(QStringLiteral("LanguageName="), Qt::CaseInsensitive))
                if (const QString name = line.mid(13).trimmed(); !name.isEmpty())
                    return name;
        }
    }
    // Without such an entry the name loses only its last extension, so "Traditional Chinese.lang"
    // shows as "Traditional Chinese".
    return BaseNameOf(aFileName);
}

QString FormSection(const QObject* aForm) { return QString::fromLatin1(aForm->metaObject()->className()); }

// The application's main window keeps its caption through every switch.
bool IsMainForm(const QWidget* aForm) { return qobject_cast<const QMainWindow*>(aForm) != nullptr; }

// Repaints are held while a form's texts change, and resumed afterwards.
class TFormUpdatesHold {
public:
    // The current state is stored first, so a hold inside another hold does not turn repaints back
    // on early.
    explicit TFormUpdatesHold(QWidget* aForm) : FForm(aForm), FWasEnabled(aForm->updatesEnabled())
    {
        FForm->setUpdatesEnabled(false);
    }
    ~TFormUpdatesHold()
    {
        if (FForm)
            FForm->setUpdatesEnabled(FWasEnabled);
    }

private:
    QPointer<QWidget> FForm;
    bool FWasEnabled;
};

// The language file is open only while a capture or a switch runs, errors included.
struct TIniFileRelease {
    // A reference to the member itself, so the reset closes the file even when an exception leaves
    // the scope.
    std::unique_ptr<TIniFile>& File;
    ~TIniFileRelease() { File.reset(); }
};

const QString kSection = QStringLiteral("TMscLanguageTranslater");
const QString kDefaultFileName = QStringLiteral("English.Default");

} // namespace

// Removes trailing spaces only; a value made wholly of spaces comes back unchanged, so "OK  "
// gives "OK" but "   " stays "   ".
QString TrimRightKeepBlank(const QString& aValue)
{
    int end = aValue.size();
    while (end > 0 && aValue.at(end - 1) == QLatin1Char(' '))
        --end;
    return end == 0 ? aValue : aValue.left(end);
}

// The application path must be known before RelocateLanguageRoot builds paths from it, and
// LoadRememberedChoice runs last so its fallbacks are the defaults just set.
TMscLanguageTranslater::TMscLanguageTranslater()
{
    RegisterUnitFileName(QStringLiteral("TMscLanguageTranslater"));
    const QFileInfo exe(GetAppParamStr(0));
    mApplicationName = exe.completeBaseName();
    mApplicationPath = WithDelimiter(exe.absolutePath());
    FAddLanguageToMainMenu = true;
    RelocateLanguageRoot();
    FLastUnitFilePath = mApplicationPath;
    FAddToComponentNames = false;
    LoadRememberedChoice();
}

TMscLanguageTranslater::~TMscLanguageTranslater()
{
    SaveRememberedChoice();
    FLanguages.clear();
    FTranslateFunctions.clear();
    FComponentNames.clear();
    // The next start compares its own version with this record.
    try {
        if (WinFileManager) {
            const QString exe = GetAppParamStr(0);
            WinFileManager->WriteRegExeInfo(exe, WinFileManager->GetTRegExeInfo(exe));
        }
    } catch (...) {
    }
}

void TMscLanguageTranslater::SetLanguageRootOverride(const QString& aRoot) { LanguageRootOverride() = aRoot; }

// Points the active, last and default files at English.Default in the current root and empties the
// language list, so the next listing rescans the folder.
void TMscLanguageTranslater::RelocateLanguageRoot()
{
    FDefaultEngFile = GetLanguageRoot() + kDefaultFileName;
    FActLangFile = FDefaultEngFile;
    FLastLangFile = FDefaultEngFile;
    FLanguages.clear();
}

QString TMscLanguageTranslater::GetLanguageRoot() const
{
    // An override wins and is created with any missing parents; otherwise the application's
    // Languages folder is used when writable, and the per-user one last.
    if (!LanguageRootOverride().isEmpty()) {
        const QString root = WithDelimiter(LanguageRootOverride());
        QDir().mkpath(root);
        return root;
    }
    if (WinFileManager->ApplicationRootWritable()) {
        const QString root = mApplicationPath + QStringLiteral("Languages/");
        QDir().mkdir(root);
        return root;
    }
    const QString root = WinFileManager->GetUserAppRoot() + QStringLiteral("Languages/");
    WinFileManager->CreateDirEx(root);
    // The shipped languages come along once per run (an upgrade's newer files replace older copies).
    static const bool copied = [&root] {
        for (const QString& why : CopyShippedLanguages(ShippedLanguageFolder(), root))
            std::fprintf(stderr, "Language file not copied: %s\n", qPrintable(why));
        return true;
    }();
    (void)copied;
    return root;
}

// Beside the executable when its folder is writable, otherwise in the per-user folder.
QString TMscLanguageTranslater::SettingsFileName() { return GetAppIniFileName(); }

// A remembered file that no longer exists falls back to English.Default in the current root; read
// errors keep the constructor's defaults.
void TMscLanguageTranslater::LoadRememberedChoice()
{
    try {
        FLastLangFile = ReadAppSetting(kSection, QStringLiteral("FLastLangFile"), FLastLangFile);
        if (!QFileInfo(FLastLangFile).isFile())
            FLastLangFile = GetLanguageRoot() + kDefaultFileName;
        FLastUnitFilePath = ReadAppSetting(kSection, QStringLiteral("FLastUnitFilePath"), FLastUnitFilePath);
    } catch (...) {
    }
}

void TMscLanguageTranslater::SaveRememberedChoice() const
{
    try {
        // Written with the other settings when the program ends.
        StoreAppSetting(kSection, QStringLiteral("FLastLangFile"), FLastLangFile);
        StoreAppSetting(kSection, QStringLiteral("FLastUnitFilePath"), FLastUnitFilePath);
    } catch (...) {
    }
}

// Fills LanguageFiles with the .lang and .default files under langRoot and returns whether any was
// found; with a null list or a missing folder it returns false and leaves the list as it was.
bool TMscLanguageTranslater::GetLanguageFiles(const QString& langRoot, QStringList* LanguageFiles) const
{
    if (!LanguageFiles || !QFileInfo(langRoot).isDir())
        return false;
    LanguageFiles->clear();
    QStringList files;
    CrsFileManager->GetFilesInDirectory(langRoot, &files, true, 0);
    for (const QString& file : files) {
        const QString ext = QFileInfo(file).suffix();
        const bool languageExt = ext.compare(QLatin1String("lang"), Qt::CaseInsensitive) == 0 ||
                                 ext.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0;
        // Extensions are compared without case, but ".bak" and "Bkup@" are matched with case
        // anywhere in the path; Bkup@ names are TranslageLanguageFile's backups.
        if (languageExt && !file.contains(QLatin1String(".bak")) && !file.contains(QLatin1String("Bkup@")))
            LanguageFiles->append(file);
    }
    // By name, not in the file system's order, so every machine shows the same list.
    std::sort(LanguageFiles->begin(), LanguageFiles->end(), [](const QString& a, const QString& b) {
        // Names equal apart from case fall back to the exact comparison, so the order is total:
        // "English.lang" comes before "english.lang".
        const int byName = a.compare(b, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a < b;
    });
    return !LanguageFiles->isEmpty();
}

bool TMscLanguageTranslater::GetLanguageFiles(QStringList* LanguageFiles) const
{
    return GetLanguageFiles(GetLanguageRoot(), LanguageFiles);
}

// ---- start-up, switching and selection ----

void TMscLanguageTranslater::ScanAndSaveFormComponentsText02(QWidget* aForm,
                                                             const TLanguageSwitchEvent& pOnLanguageSwitch)
{
    FOnLanguageSwitch = pOnLanguageSwitch;
    ScanAndSaveFormComponentsText_Common(aForm);
}

void TMscLanguageTranslater::ScanAndSaveFormComponentsText(QWidget* aForm, bool aAddToMainMenu)
{
    // The language entries live in the language button's list; no menu is added.
    ScanAndSaveFormComponentsText_Common(aForm);
}

void TMscLanguageTranslater::ScanAndSaveFormComponentsText00(QWidget* aForm, QMenu* aHostMenu)
{
    AddLanguageMenuItem_TPopUpMenu(aHostMenu);
    ScanAndSaveFormComponentsText_Common(aForm);
}

void TMscLanguageTranslater::ScanAndSaveFormComponentsText01(QWidget* aForm, QMenu* aHostMenuItem)
{
    AddLanguageMenuItem_TMenuItem(aHostMenuItem);
    ScanAndSaveFormComponentsText_Common(aForm);
}

// Lists the languages once, captures the form's English texts under a debugger, then switches the
// form to the remembered language with every callback run.
void TMscLanguageTranslater::ScanAndSaveFormComponentsText_Common(QWidget* aForm)
{
    if (!aForm)
        return;
    if (FLanguages.isEmpty())
        GetLanguageFiles(&FLanguages);
    if (IsDebuggerPresent())
        CaptureDefaultFile(aForm);
    // After an upgrade the program starts in the default language.
    try {
        // A failing version check is ignored and the remembered language is kept.
        if (WinFileManager->NewerThanRegisteredVersion(GetAppParamStr(0)))
            FLastLangFile = FDefaultEngFile;
    } catch (...) {
    }
    SwitchLanguage(aForm, FLastLangFile, true);
}

// Opens English.Default writable for the capture; the closing guard writes it, closes it and makes
// it read-only again, even if capturing throws.
void TMscLanguageTranslater::CaptureDefaultFile(QWidget* aForm)
{
    WinFileManager->SetFileAttrs(FDefaultEngFile, TFileAttr::faNotReadOnly);
    FActIniFile = std::make_unique<TIniFile>(FDefaultEngFile);
    struct TCloseDefaultFile {
        TMscLanguageTranslater* Self;
        ~TCloseDefaultFile()
        {
            Self->FActIniFile->UpdateFile();
            Self->FActIniFile.reset();
            WinFileManager->SetFileAttrs(Self->FDefaultEngFile, TFileAttr::faReadOnly);
        }
    } close{this};

    FActIniFile->WriteString(QStringLiteral("Application"), QStringLiteral("ExeName"), mApplicationName);
    FActSectionName = FormSection(aForm);
    // Keys of components that no longer exist go.
    const QStringList names = CollectComponentNames(aForm);
    for (const QString& key : FActIniFile->ReadSection(FActSectionName))
        if (!names.contains(key, Qt::CaseInsensitive))
            FActIniFile->DeleteKey(FActSectionName, key);
    CaptureForm(aForm);
    // Made once as a copy of the freshly captured default; the default is written first because
    // the copy is taken from the file on disk.
    const QString chinese = GetLanguageRoot() + QStringLiteral("Traditional Chinese.lang");
    if (!QFileInfo::exists(chinese)) {
        FActIniFile->UpdateFile();
        WinFileManager->CopyFile_API(FDefaultEngFile, chinese);
    }
}

void TMscLanguageTranslater::CaptureForm(QWidget* aForm)
{
    FActSectionName = FormSection(aForm);
    FActIniFile->WriteString(FActSectionName, QStringLiteral("Form.Caption"), TrimRightKeepBlank(aForm->windowTitle()));
    CaptureComponent(aForm);
}

void TMscLanguageTranslater::CaptureFormTexts(QWidget* aForm, const QString& aFileName)
{
    if (!aForm)
        return;
    FActIniFile = std::make_unique<TIniFile>(aFileName);
    const TIniFileRelease release{FActIniFile};
    CaptureForm(aForm);
    FActIniFile->UpdateFile();
}

void TMscLanguageTranslater::SwitchLanguage(QWidget* aForm, const QString& langFile, bool aExecuteOutLanguageSwitchFunc)
{
    // A null form or a missing file leaves the active and remembered languages as they were.
    if (!aForm || !QFileInfo(langFile).isFile())
        return;
    // Both are set before loading, so a file that turns out unreadable is still the active and
    // remembered one.
    FActLangFile = langFile;
    FLastLangFile = langFile;
    FActIniFile = std::make_unique<TIniFile>(langFile, kMostLanguageFileBytes);
    const TIniFileRelease release{FActIniFile};
    if (FActIniFile->Unreadable())
        qWarning("Language file \"%s\" cannot be read or is above %lld KiB: its texts are not used",
                 qPrintable(langFile), static_cast<long long>(kMostLanguageFileBytes / 1024));
    TFormUpdatesHold hold(aForm);

    FActSectionName = FormSection(aForm);
    // The main window keeps its caption; other windows read theirs from the form's section, with
    // the current title as the default.
    if (!IsMainForm(aForm))
        aForm->setWindowTitle(ReadValue(QStringLiteral("FormCaption"), aForm->windowTitle()));
    ApplyComponent(aForm);
    // Registered functions run after all component texts are set, then the switch event with the
    // file name; passing false applies only the texts.
    if (aExecuteOutLanguageSwitchFunc) {
        for (const TTranslateFunction& function : FTranslateFunctions)
            if (function)
                function(this);
        if (FOnLanguageSwitch)
            FOnLanguageSwitch(this, langFile);
    }
}

// Reloads [Messages] into a lower-cased map only when the active file changed since the last call,
// so lookups ignore case; a missing key or empty value gives aEnglish.
QString TMscLanguageTranslater::MessageText(const QString& aKey, const QString& aEnglish)
{
    if (FMessagesFile != FActLangFile) {
        FMessagesFile = FActLangFile;
        FMessages.clear();
        if (QFileInfo(FActLangFile).isFile()) {
            const TIniFile ini(FActLangFile, kMostLanguageFileBytes);
            const QString section = QStringLiteral("Messages");
            for (const QString& key : ini.ReadSection(section))
                FMessages.insert(key.toLower(), ini.ReadString(section, key, QString()));
        }
    }
    const QString text = FMessages.value(aKey.toLower());
    return text.isEmpty() ? aEnglish : text;
}

void TMscLanguageTranslater::AddTranslateFunction(const TTranslateFunction& pFunction)
{
    FTranslateFunctions.push_back(pFunction);
}

void TMscLanguageTranslater::SelectLanguage(QWidget* aForm)
{
    FActForm = aForm;
    if (FLanguages.isEmpty())
        GetLanguageFiles(&FLanguages);
    QStringList rows;
    for (const QString& file : FLanguages)
        rows << OwnLanguageName(file);
    if (IsDebuggerPresent()) {
        // The dashes sit at this index; with three languages it is 3, so rows 4 to 7 are the
        // developer entries.
        FDebugItemStartID = static_cast<int32_t>(rows.size());
        rows << QStringLiteral("---------") << QStringLiteral("Update Language")
             << QStringLiteral("Translate Language") << QStringLiteral("Get Current Language")
             << QStringLiteral("Delete Default Eglish");
    }
    ShowListBoxDialog(UiText(QStringLiteral("SelectLanguage"), QStringLiteral("Select Language")), rows,
                      [this](QObject*, int32_t aIndex) { LanguageChosen(aIndex); }, false);
}

void TMscLanguageTranslater::LanguageChosen(int32_t aIndex)
{
    if (!FActForm || aIndex < 0)
        return;
    if (aIndex < FLanguages.size()) {
        const QString file = FLanguages.at(aIndex);
        if (!QFileInfo(file).isFile())
            return;
        SwitchLanguage(FActForm, file, true);
        // The language named in its own words, as its file calls it.
        const QString name = MessageText(QStringLiteral("LanguageName"), BaseNameOf(file));
        ShowToast(UiText(QStringLiteral("LanguageChosen"), QStringLiteral("Language: \"{1}\""), {name}), 1000);
        return;
    }
    if (!IsDebuggerPresent())
        return;
    // The dashes are offset 0, so with three languages row 4 gives 4 - 3 = 1, Update Language.
    switch (aIndex - FDebugItemStartID) {
    case 1:
        UpdateLanguage();
        break;
    case 2:
        TranslateLanguage();
        break;
    case 3:
        GetCurrentLanguage();
        break;
    case 4:
        DeleteDefaultEnglish();
        break;
    default: // the dashes
        break;
    }
}
