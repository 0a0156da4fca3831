// Maintenance of the language files while the program is developed: bringing a
// translated file into line with the default one, word-by-word translation, the
// code page, and the developer entries that run them.
#include "CrsFileManage.h"
#include "DebuggerFlag.h"
#include "DialogFront.h"
#include "IniFile.h"
#include "MscLanguageTranslate.h"
#include "SaveFile.h"
#include "WinFileManage.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <langinfo.h>

namespace {

struct TCodePage {
    int Number;
    const char* Name;
};

// Only the numbers listed here get a name; any other number is reported as "Code Page= N".
const TCodePage kCodePages[] = {
    {437, "MS-DOS United States"},
    {708, "Arabic (ASMO 708)"},
    {709, "Arabic (ASMO 449+, BCON V4)"},
    {710, "Arabic (Transparent Arabic)"},
    {720, "Arabic (Transparent ASMO)"},
    {737, "Greek (formerly 437G)"},
    {775, "Baltic"},
    {850, "MS-DOS Multilingual (Latin I)"},
    {852, "MS-DOS Slavic (Latin II)"},
    {855, "IBM Cyrillic (primarily Russian)"},
    {857, "IBM Turkish"},
    {860, "MS-DOS Portuguese"},
    {861, "MS-DOS Icelandic"},
    {862, "Hebrew"},
    {863, "MS-DOS Canadian-French"},
    {864, "Arabic"},
    {865, "MS-DOS Nordic"},
    {866, "MS-DOS Russian (former USSR)"},
    {869, "IBM Modern Greek"},
    {874, "Thai"},
    {932, "Japan"},
    {936, "Chinese (PRC, Singapore)"},
    {949, "Korean"},
    {950, "Chinese (Taiwan, Hong Kong)"},
    {1361, "Korean (Johab)"},
};

// Code sets without a number in their name, by the code page that encodes the same script.
struct TCodeSetAlias {
    const char* CodeSet;
    int Number;
};

// Keys are already compacted the way CodePageNameOfCodeSet does it; "UTF8" maps to 65001 and the
// ASCII names to 20127, and neither has a row in kCodePages, so both are reported by number.
const TCodeSetAlias kCodeSetAliases[] = {
    {"UTF8", 65001},     {"ANSIX3.41968", 20127}, {"ASCII", 20127},  {"USASCII", 20127},
    {"ISO88596", 708},   {"ASMO708", 708},        {"TIS620", 874},   {"ISO885911", 874},
    {"SHIFTJIS", 932},   {"SJIS", 932},           {"EUCJP", 932},    {"GB2312", 936},
    {"GBK", 936},        {"GB18030", 936},        {"EUCCN", 936},    {"EUCKR", 949},
    {"UHC", 949},        {"BIG5", 950},           {"BIG5HKSCS", 950}, {"EUCTW", 950},
    {"JOHAB", 1361},
};

QString BaseNameOf(const QString& aFileName) { return QFileInfo(aFileName).completeBaseName(); }

QString DirWithDelimiter(const QString& aFileName) { return QFileInfo(aFileName).absolutePath() + QLatin1Char('/'); }

// Keys of a section whose value is not empty.
QStringList KeysWithValues(const TIniFile& aIni, const QString& aSection)
{
    // Keys with an empty value are left out, so a blank entry in the default file is never copied
    // into a translated file, and UpdateLanguageFile deletes a translated key whose default is
    // blank.
    QStringList keys;
    for (const QString& key : aIni.ReadSection(aSection))
        if (!aIni.ReadString(aSection, key, QString()).isEmpty())
            keys << key;
    return keys;
}

// The window a menu belongs to.
QWidget* FormOfMenu(QWidget* aMenu)
{
    // Climbs parent widgets for as long as they are QMenu or QMenuBar, then takes the top-level
    // window of the first other widget; a null menu, or a chain with no other widget, gives null.
    QWidget* w = aMenu ? aMenu->parentWidget() : nullptr;
    while (w && (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w)))
        w = w->parentWidget();
    return w ? w->window() : nullptr;
}

} // namespace

// Turns a system code set name into a display name: an alias match wins, a CP/IBM/WINDOWS/MS
// prefix followed by digits is used only when no alias matched, and the number is then looked up
// in kCodePages.
QString CodePageNameOfCodeSet(const QString& aCodeSet)
{
    QString compact = aCodeSet.toUpper();
    // Compacting lets spellings meet: "utf-8" and "UTF_8" both become "UTF8", and "ANSI_X3.4-1968"
    // becomes "ANSIX3.41968", which is why the dot is kept.
    compact.remove(QRegularExpression(QStringLiteral("[^A-Z0-9.]")));
    int number = 0;
    for (const TCodeSetAlias& alias : kCodeSetAliases)
        if (compact == QLatin1String(alias.CodeSet))
            number = alias.Number;
    // "CP850", "IBM437", "WINDOWS-1252"...
    const QRegularExpressionMatch numbered =
        QRegularExpression(QStringLiteral("^(?:CP|IBM|WINDOWS|MS)(\\d+)$")).match(compact);
    // For example "IBM437" captures 437 and gives "MS-DOS United States"; "WINDOWS-1252" has no
    // row and gives "Code Page= 1252".
    if (number == 0 && numbered.hasMatch())
        number = numbered.captured(1).toInt();
    for (const TCodePage& page : kCodePages)
        if (page.Number == number)
            return QString::fromLatin1(page.Name);
    if (number != 0)
        return QStringLiteral("Code Page= %1").arg(number);
    return QStringLiteral("Code Page= %1").arg(aCodeSet);
}

QString TMscLanguageTranslater::GetSystemCodePage() const
{
    return CodePageNameOfCodeSet(QString::fromLatin1(nl_langinfo(CODESET)));
}

// Brings oldFile, a translated file, into line with newFile, the default one: sections and keys
// the default no longer has with a value are removed, and valued keys missing from the translation
// are copied over in English; UpdatedNum counts only the copied keys.
void TMscLanguageTranslater::UpdateLanguageFile(const QString& newFile, const QString& oldFile,
                                                int32_t& UpdatedNum) const
{
    // When either file is missing nothing is touched and UpdatedNum keeps the caller's value; it
    // is set to zero only past this point.
    if (!QFileInfo(newFile).isFile() || !QFileInfo(oldFile).isFile())
        return;
    UpdatedNum = 0;
    WinFileManager->SetFileAttrs(newFile, TFileAttr::faNotReadOnly);
    WinFileManager->SetFileAttrs(oldFile, TFileAttr::faNotReadOnly);
    // The destructor marks both files read-only on every way out of the method, an exception
    // included.
    struct TProtect {
        QString A, B;
        ~TProtect()
        {
            WinFileManager->SetFileAttrs(A, TFileAttr::faReadOnly);
            WinFileManager->SetFileAttrs(B, TFileAttr::faReadOnly);
        }
    } protect{newFile, oldFile};

    const TIniFile newIni(newFile, kMostLanguageFileBytes);
    TIniFile oldIni(oldFile, kMostLanguageFileBytes);
    const QStringList newSections = newIni.ReadSections();
    const QStringList oldSections = oldIni.ReadSections();
    // Names match without regard to case, so "Form1" in one file and "FORM1" in the other count as
    // the same section.
    for (const QString& section : oldSections) {
        if (!newSections.contains(section, Qt::CaseInsensitive)) {
            oldIni.EraseSection(section);
            continue;
        }
        // Example: the default's [Form1] has A=Open, C=Close and D= and the translation's has
        // A=Abrir and B=Old; B is deleted, C=Close is added, D is skipped, A keeps its
        // translation, and UpdatedNum grows by one.
        const QStringList newKeys = KeysWithValues(newIni, section);
        const QStringList oldKeys = oldIni.ReadSection(section);
        for (const QString& key : oldKeys)
            if (!newKeys.contains(key, Qt::CaseInsensitive))
                oldIni.DeleteKey(section, key);
        for (const QString& key : newKeys)
            if (!oldKeys.contains(key, Qt::CaseInsensitive)) {
                oldIni.WriteString(section, key, newIni.ReadString(section, key, QString()));
                ++UpdatedNum;
            }
    }
    for (const QString& section : newSections) {
        if (oldSections.contains(section, Qt::CaseInsensitive))
            continue;
        for (const QString& key : KeysWithValues(newIni, section)) {
            oldIni.WriteString(section, key, newIni.ReadString(section, key, QString()));
            ++UpdatedNum;
        }
    }
    oldIni.UpdateFile();
}

// Rewrites LangFile word by word from the [Translation] section of DataBaseFile, after keeping a
// time-stamped copy of the original beside it; TranslatedNum counts the rewritten key lines.
void TMscLanguageTranslater::TranslageLanguageFile(const QString& DataBaseFile, const QString& LangFile,
                                                   int32_t& TranslatedNum) const
{
    if (!QFileInfo(DataBaseFile).isFile() || !QFileInfo(LangFile).isFile())
        return;
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(now.time(), QLocale::LongFormat);
    // '/', ' ' and ':' become '_' so the stamp can be part of a file name; the backup is LangFile
    // followed by "Bkup@" and the stamp, a name GetLanguageFiles keeps out of the language list.
    stamp.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'))
        .replace(QLatin1Char(':'), QLatin1Char('_'));
    const QString backup = LangFile + QStringLiteral("Bkup@") + stamp;
    if (!WinFileManager->CopyFile_API(LangFile, backup) || !QFileInfo(backup).isFile())
        return;

    WinFileManager->SetFileAttrs(LangFile, TFileAttr::faNotReadOnly);
    const TIniFile database(DataBaseFile);
    QFile in(backup);
    QSaveFile out(LangFile); // the file is replaced whole, or not at all
    // Lines are read from the backup while LangFile is replaced; a non-empty result from
    // OpenToReplace ends the run with TranslatedNum unchanged.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text) || !OpenToReplace(out, QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Text).isEmpty())
        return;
    TranslatedNum = 0;
    QTextStream reader(&in);
    QTextStream writer(&out);
    const QString translation = QStringLiteral("Translation");
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        const qsizetype equal = line.indexOf(QLatin1Char('='));
        // Blank lines, section headers, lines without '=' and keys with an empty value are copied
        // unchanged and not counted.
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || equal < 0 || equal == line.size() - 1) {
            writer << line << '\n';
            continue;
        }
        QString output;
        // The value is split at every single space and a word is replaced only when [Translation]
        // has it as a key; each word, the last included, is followed by a space, so with
        // Open=Abrir "Caption=Open File" becomes "Caption=Abrir File ".
        for (const QString& word : line.mid(equal + 1).split(QLatin1Char(' ')))
            output += (database.ValueExists(translation, word) ? database.ReadString(translation, word, word) : word) +
                      QLatin1Char(' ');
        writer << line.left(equal) << '=' << output << '\n';
        ++TranslatedNum;
    }
    writer.flush();
    // If the replacement cannot be committed, LangFile keeps its old content and the count is
    // reported as zero.
    if (!out.commit())
        TranslatedNum = 0;
}

// ---- developer entries ----

void TMscLanguageTranslater::UpdateLanguage()
{
    // Lets the developer pick a translated file, brings it into line with the default file, then
    // reports how many keys were added and offers to open it.
    ShowFileBrowserDialog(
        GetLanguageRoot() + QStringLiteral(".lang"), QStringLiteral("Open Non-Default Language File"),
        TFolderFile::ffFile,
        [this](QObject*, const QString& aFile) {
            int32_t count = 0;
            UpdateLanguageFile(DefaultLanguageFile(), aFile, count);
            if (QFileInfo(aFile).isFile())
                ShowConfirmDialog(QStringLiteral("%1 were Added into %2. View File?").arg(count).arg(aFile),
                                  [aFile](QObject*) { CrsFileManager->CrsOpenFile(aFile, true); }, {});
        },
        {QStringLiteral(".lang")}, false);
}

void TMscLanguageTranslater::TranslateLanguage()
{
    ShowFileBrowserDialog(
        FLastUnitFilePath, QStringLiteral("Open Translation DataBase File"), TFolderFile::ffFile,
        [this](QObject*, const QString& aDataBase) {
            // The database's folder becomes the next browse start, and SaveRememberedChoice stores
            // it with the other settings.
            FLastUnitFilePath = DirWithDelimiter(aDataBase);
            ShowFileBrowserDialog(
                GetLanguageRoot() + QStringLiteral("Traditional Chinese.lang"),
                QStringLiteral("Open Non-Default Language File"), TFolderFile::ffFile,
                [this, aDataBase](QObject*, const QString& aFile) {
                    int32_t count = 0;
                    TranslageLanguageFile(aDataBase, aFile, count);
                    if (QFileInfo(aFile).isFile())
                        ShowConfirmDialog(
                            QStringLiteral("%1 was trnslated, %2 Translated. View File?").arg(aFile).arg(count),
                            [aFile](QObject*) { CrsFileManager->CrsOpenFile(aFile, true); }, {});
                },
                {QStringLiteral(".lang")}, false);
        },
        {QStringLiteral(".DTB")}, false);
}

void TMscLanguageTranslater::GetCurrentLanguage() { ShowMessageDialog(GetSystemCodePage()); }

void TMscLanguageTranslater::DeleteDefaultEnglish()
{
    const QString file = GetLanguageRoot() + QStringLiteral("English.Default");
    if (!QFileInfo(file).isFile()) {
        ShowMessageDialog(QStringLiteral("File not exists."));
        return;
    }
    ShowConfirmDialog(
        QStringLiteral("Are you sure to delete English.Default %1%2   [ %3 ]?")
            .arg(QStringLiteral("\r"), QStringLiteral("\r"), file),
        [file](QObject*) {
            // The file is kept read-only, so the flag is cleared before deleting.
            WinFileManager->SetFileAttrs(file, TFileAttr::faNotReadOnly);
            if (WinFileManager->DelFile(file))
                ShowMessageDialog(QStringLiteral("File Deleted."));
        },
        {});
    // A file that still exists when ShowConfirmDialog returns is marked read-only.
    if (QFileInfo(file).isFile())
        WinFileManager->SetFileAttrs(file, TFileAttr::faReadOnly);
}

// ---- menu variants ----

void TMscLanguageTranslater::AddLanguageMenuItem_TMenuItem(QMenu* aHostMenuItem)
{
    if (!aHostMenuItem)
        return;
    if (FLanguages.isEmpty())
        GetLanguageFiles(&FLanguages);
    // The guarded pointer turns null if the menu is destroyed; FormOfMenu then gives null and
    // SwitchLanguage ignores the click.
    QPointer<QMenu> host(aHostMenuItem);
    for (int i = 0; i < FLanguages.size(); ++i) {
        const QString file = FLanguages.at(i);
        // Object names stay distinct across every menu built: the file name loses its dots and
        // spaces and gets the running FIncItemNum, so "Traditional Chinese.lang" added as the
        // third entry overall becomes "TraditionalChineselang_3".
        QString stem = QFileInfo(file).fileName();
        stem.remove(QLatin1Char('.')).remove(QLatin1Char(' '));
        QAction* item = aHostMenuItem->addAction(BaseNameOf(file));
        item->setObjectName(QStringLiteral("%1_%2").arg(stem).arg(++FIncItemNum));
        item->setData(i);
        // The path is copied into the handler, so a later rescan of FLanguages does not change
        // what this entry switches to.
        QObject::connect(item, &QAction::triggered, aHostMenuItem, [this, host, file] {
            RunGuarded([&] { SwitchLanguage(FormOfMenu(host), file, true); });
        });
    }
    if (!IsDebuggerPresent())
        return;
    const auto addEntry = [&](const QString& aName, const QString& aText, void (TMscLanguageTranslater::*aRun)()) {
        QAction* item = aHostMenuItem->addAction(aText);
        // Developer entries reuse the current FIncItemNum without advancing it, so they share the
        // suffix of the last language entry.
        item->setObjectName(aName.arg(FIncItemNum));
        QObject::connect(item, &QAction::triggered, aHostMenuItem, [this, aRun] { RunGuarded([&] { (this->*aRun)(); }); });
    };
    aHostMenuItem->addSeparator()->setObjectName(QStringLiteral("HuxLanguage%1_%2").arg(FIncItemNum).arg(0));
    addEntry(QStringLiteral("UpdateLang_%1"), QStringLiteral("Update Language"), &TMscLanguageTranslater::UpdateLanguage);
    addEntry(QStringLiteral("TranslateLang_%1"), QStringLiteral("Translate Language"),
             &TMscLanguageTranslater::TranslateLanguage);
    aHostMenuItem->addSeparator()->setObjectName(QStringLiteral("HuxLanguage%1_%2").arg(FIncItemNum).arg(1));
    addEntry(QStringLiteral("GetSystemPageCode_%1"), QStringLiteral("Get Current Language"),
             &TMscLanguageTranslater::GetCurrentLanguage);
    addEntry(QStringLiteral("DeleteEnglishDefault_%1"), QStringLiteral("Delete Default English Language File"),
             &TMscLanguageTranslater::DeleteDefaultEnglish);
}

void TMscLanguageTranslater::AddLanguageMenuItem_TPopUpMenu(QMenu* aHostMenu) { AddLanguageMenuItem_TMenuItem(aHostMenu); }
