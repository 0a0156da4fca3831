#pragma once
// The interface language: the language files beside the program, the language chosen
// last, capture of a form's texts into the default file and switching a form to a file.
#include "Manager.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QObject;
class QWidget;
class TIniFile;
class TMscLanguageTranslater;

// Language files are a few kilobytes (the shipped ones about 5 KB); a larger file is not read,
// since its lines and index would cost tens of times its size.
inline constexpr qint64 kMostLanguageFileBytes = 256 * 1024;

// Reports a language file just applied (full path).
using TLanguageSwitchEvent = std::function<void(TMscLanguageTranslater* Sender, const QString& langFile)>;
// Called after every switch, with the translator as sender.
using TTranslateFunction = std::function<void(TMscLanguageTranslater* Sender)>;

class TAbstractMscLanguageTranslater : public TManager<TMscLanguageTranslater> {};

class TMscLanguageTranslater : public TAbstractMscLanguageTranslater {
public:
    TMscLanguageTranslater();
    ~TMscLanguageTranslater() override;

    // The languages folder with a trailing delimiter, created when missing.
    QString GetLanguageRoot() const;
    QString LanguageRoot() const { return GetLanguageRoot(); }
    const QString& DefaultLanguageFile() const { return FDefaultEngFile; }
    const QStringList& Languages() const { return FLanguages; }
    const QString& LanguageFile() const { return FLastLangFile; }
    const QString& ApplicationName() const { return mApplicationName; }
    const QString& ApplicationPath() const { return mApplicationPath; }
    bool AddLanguageToMainMenu() const { return FAddLanguageToMainMenu; }
    void SetAddLanguageToMainMenu(bool aValue) { FAddLanguageToMainMenu = aValue; }
    const TLanguageSwitchEvent& OnLanguageSwitch() const { return FOnLanguageSwitch; }
    void SetOnLanguageSwitch(const TLanguageSwitchEvent& aEvent) { FOnLanguageSwitch = aEvent; }

    // The ".lang" and ".default" files of a folder (backups excluded), as full paths.
    bool GetLanguageFiles(const QString& langRoot, QStringList* LanguageFiles) const;
    bool GetLanguageFiles(QStringList* LanguageFiles) const;
    // Brings a translated file into line with the default file; UpdatedNum = keys added.
    void UpdateLanguageFile(const QString& newFile, const QString& oldFile, int32_t& UpdatedNum) const;
    // Word-by-word translation from a database's section "Translation", after a backup.
    void TranslageLanguageFile(const QString& DataBaseFile, const QString& LangFile, int32_t& TranslatedNum) const;
    // The name of the system's code page, or "Code Page= " and its number or code set.
    QString GetSystemCodePage() const;

    // Start-up: capture the form into the default file (developer mode only), then apply
    // the language remembered (the default one on the first run of a newer build).
    void ScanAndSaveFormComponentsText02(QWidget* aForm, const TLanguageSwitchEvent& pOnLanguageSwitch = {});
    void ScanAndSaveFormComponentsText_Common(QWidget* aForm);
    void ScanAndSaveFormComponentsText(QWidget* aForm, bool aAddToMainMenu);
    void ScanAndSaveFormComponentsText00(QWidget* aForm, QMenu* aHostMenu);
    void ScanAndSaveFormComponentsText01(QWidget* aForm, QMenu* aHostMenuItem);
    // Applies a language file to a form; a missing file changes nothing.
    void SwitchLanguage(QWidget* aForm, const QString& langFile, bool aExecuteOutLanguageSwitchFunc);
    // Lets the user pick a language (and, in developer mode, a maintenance entry).
    void SelectLanguage(QWidget* aForm);
    void AddTranslateFunction(const TTranslateFunction& pFunction);
    // One menu entry per language under a host menu (or popup menu).
    void AddLanguageMenuItem_TMenuItem(QMenu* aHostMenuItem);
    void AddLanguageMenuItem_TPopUpMenu(QMenu* aHostMenu);

    // Every key a capture of the form would write ("Form.Caption" excepted), in walk order.
    QStringList CollectComponentNames(QObject* aForm);
    // Writes the form's current texts into its section of aFileName, as a capture does,
    // without the default file's upkeep (tools and tests compare windows with files).
    void CaptureFormTexts(QWidget* aForm, const QString& aFileName);

    // A dialog's or toast's text from section "Messages" of the language applied last;
    // aEnglish when that file has none.
    QString MessageText(const QString& aKey, const QString& aEnglish);

    // Tests and tools: the languages folder becomes aRoot (empty: the program's own) for
    // every translator from now on; RelocateLanguageRoot re-derives this one's files.
    static void SetLanguageRootOverride(const QString& aRoot);
    void RelocateLanguageRoot();
    // The settings file holding the remembered choice.
    static QString SettingsFileName();

private:
    // Walks of the object tree (FormTextWalk.cpp).
    void CaptureComponent(QObject* aComponent);
    void ApplyComponent(QObject* aComponent);
    void CaptureChildren(QObject* aComponent);
    void ApplyChildren(QObject* aComponent);
    void CaptureMenuItem(QObject* aItem);
    void ApplyMenuItem(QObject* aItem);
    // Writes aKey (or only collects it in names-only mode).
    void CaptureValue(const QString& aKey, const QString& aValue);
    QString ReadValue(const QString& aKey, const QString& aDefault) const;

    void CaptureDefaultFile(QWidget* aForm);
    // "Form.Caption" and the capture walk, into the open file.
    void CaptureForm(QWidget* aForm);
    void LoadRememberedChoice();
    void SaveRememberedChoice() const;
    void LanguageChosen(int32_t aIndex);

    // Developer entries.
    void UpdateLanguage();
    void TranslateLanguage();
    void GetCurrentLanguage();
    void DeleteDefaultEnglish();

    QPointer<QWidget> FActForm;
    int32_t FDebugItemStartID = 0;
    QString mApplicationName;
    QString mApplicationPath;
    QString FActSectionName;
    std::unique_ptr<TIniFile> FActIniFile;
    bool FAddLanguageToMainMenu = true;
    QStringList FLanguages;
    QString FDefaultEngFile;
    QString FActLangFile;
    QString FLastLangFile;
    QString FLastUnitFilePath;
    std::vector<TTranslateFunction> FTranslateFunctions;
    bool FAddToComponentNames = false;
    QStringList FComponentNames;
    TLanguageSwitchEvent FOnLanguageSwitch;
    int32_t FIncItemNum = 0;
    // Section "Messages" of FMessagesFile, read on first need.
    QString FMessagesFile;
    QHash<QString, QString> FMessages;
};

extern TMscLanguageTranslater* MscLanguageTranslater;

// The code-page name for a locale's code set ("CP850", "BIG5", "UTF-8"...).
QString CodePageNameOfCodeSet(const QString& aCodeSet);
// aValue without trailing spaces; a value made only of spaces stays as it is.
QString TrimRightKeepBlank(const QString& aValue);
