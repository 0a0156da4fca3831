/*
 * Wraps Qt file access into the manager's operations: existence tests, sizes in megabytes, folder
 * listings, the version text and opening a file through the desktop. Listings are built by
 * ListFolder, which walks one folder per call and recurses into subfolders while depth remains,
 * appending full paths to the caller's list. Extensions and excluded folder names are compared
 * with an ASCII-only, case-blind match. The vector overloads copy their vectors into QStringLists
 * and call the pointer form. The manager keeps no state of its own.
 */
#include "CrsFileManage.h"

#include "MscUtility.h"
#include "ShellOpen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// Starts null; nothing here assigns it.
TCrsFileManager* CrsFileManager = nullptr;

namespace {

// Adds a trailing '/' so names can be appended directly: "a/b" becomes "a/b/".
QString WithDelimiter(const QString& aDir)
{
    return aDir.endsWith(QLatin1Char('/')) ? aDir : aDir + QLatin1Char('/');
}

// The extension with its dot, from the last "." of the name; empty without one.
QString ExtensionOf(const QString& aName)
{
    // "x.tar.gz" gives ".gz", "readme" gives "", and ".bashrc" gives ".bashrc".
    const qsizetype dot = aName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : aName.mid(dot);
}

// Only A-Z are shifted; every other code unit compares as is.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Only A-Z match their lower case: "ÄBC" is not "äbc", and the Kelvin sign is not "k".
bool SameTextAscii(const QString& a, const QString& b)
{
    // Strings of different length cannot match, so the loop may index both by i.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    return true;
}

// A null list contains nothing.
bool ContainsAsciiNoCase(const QStringList* aList, const QString& aText)
{
    if (!aList)
        return false;
    for (const QString& entry : *aList)
        if (SameTextAscii(entry, aText))
            return true;
    return false;
}

// Every entry of a folder but "." and "..", in the file system's order, hidden ones included.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Depth 0 lists only aDir's files, 1 adds its subfolders, and so on; folders are never listed
// themselves, and exclusions are tested by bare name at every level.
void ListFolder(const QString& aDir, QStringList& aFiles, const QStringList* aExtensions, int32_t aDepth,
                const QStringList* aExcluded)
{
    // No Subdirectories flag, so this iterator sees one level only; recursion handles the rest.
    QDirIterator it(aDir, kAllEntries);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (info.isDir()) {
            if (aDepth > 0 && !ContainsAsciiNoCase(aExcluded, name))
                ListFolder(aDir + name + QLatin1Char('/'), aFiles, aExtensions, aDepth - 1, aExcluded);
            continue;
        }
        // A null or empty extension list accepts every file; a name without a dot has an empty
        // extension and matches only an empty entry.
        if (!aExtensions || aExtensions->isEmpty() || ContainsAsciiNoCase(aExtensions, ExtensionOf(name)))
            aFiles.append(aDir + name);
    }
}

QStringList ToList(const std::vector<QString>& aTexts) { return QStringList(aTexts.begin(), aTexts.end()); }

} // namespace

TCrsFileManager::TCrsFileManager() { RegisterUnitFileName(QStringLiteral("TCrsFileManager")); }

bool TCrsFileManager::CrsFileExists(const QString& aFileName) const
{
    // An empty name is false without asking the file system; isFile is false for folders.
    return !aFileName.isEmpty() && QFileInfo(aFileName).isFile();
}

bool TCrsFileManager::CrsDirectoryExists(const QString& aDir) const
{
    return !aDir.isEmpty() && QFileInfo(aDir).isDir();
}

// The text after the last '/': no '/' returns the whole name, a trailing '/' returns an empty
// string.
QString TCrsFileManager::CrsExtractFileName(const QString& aFullFileName) const
{
    return aFullFileName.mid(aFullFileName.lastIndexOf(QLatin1Char('/')) + 1);
}

double TCrsFileManager::FileSizeMegaByte(const QString& fn) const
{
    if (!CrsFileExists(fn))
        return 0;
    // 1048576 is 2^20: 3145728 bytes give 3.0.
    return static_cast<double>(QFileInfo(fn).size()) / 1048576.0;
}

bool TCrsFileManager::GetFilesInDirectory(const QString& aDir, QStringList* FilesList,
                                          const QStringList* ValidExtensions, bool aClearFilesList,
                                          int32_t aIncludeChildDirDepth, const QStringList* excludeFolderNames) const
{
    const QString dir = WithDelimiter(aDir);
    // The emptiness test uses aDir because WithDelimiter turns "" into "/", the root; the list is
    // cleared only after the checks pass.
    if (aDir.isEmpty() || !FilesList || !CrsDirectoryExists(dir))
        return false;
    if (aClearFilesList)
        FilesList->clear();
    ListFolder(dir, *FilesList, ValidExtensions, aIncludeChildDirDepth, excludeFolderNames);
    // Without clearing, entries already in the list also count toward the result.
    return !FilesList->isEmpty();
}

bool TCrsFileManager::GetFilesInDirectory(const QString& aDir, QStringList* FilesList, bool aClearFilesList,
                                          int32_t aIncludeChildDirDepth) const
{
    return GetFilesInDirectory(aDir, FilesList, nullptr, aClearFilesList, aIncludeChildDirDepth, nullptr);
}

bool TCrsFileManager::GetFilesInDirectory(const QString& aDir, QStringList* FilesList,
                                          const std::vector<QString>& ValidExtensions, bool aClearFilesList,
                                          int32_t aIncludeChildDirDepth, const QStringList* excludeFolderNames) const
{
    // The copy lives until the call returns, so passing its address is enough.
    const QStringList extensions = ToList(ValidExtensions);
    return GetFilesInDirectory(aDir, FilesList, &extensions, aClearFilesList, aIncludeChildDirDepth,
                               excludeFolderNames);
}

bool TCrsFileManager::GetFilesInDirectory(const QString& aDir, QStringList* FilesList,
                                          const std::vector<QString>& ValidExtensions,
                                          const std::vector<QString>& ExcludeFolderNames, bool aClearFilesList,
                                          int32_t aIncludeChildDirDepth) const
{
    const QStringList extensions = ToList(ValidExtensions);
    const QStringList excluded = ToList(ExcludeFolderNames);
    return GetFilesInDirectory(aDir, FilesList, &extensions, aClearFilesList, aIncludeChildDirDepth, &excluded);
}

void TCrsFileManager::GetList_Dir_Files(const QString& sDir, QStringList* aDirLst, QStringList* aFnLst,
                                        bool aClearList) const
{
    if (!aDirLst || !aFnLst)
        return;
    // Clearing happens before the folder check, so a missing folder leaves both lists empty when
    // aClearList is set.
    if (aClearList) {
        aDirLst->clear();
        aFnLst->clear();
    }
    if (!CrsDirectoryExists(sDir))
        return;
    // No NoDotAndDotDot flag here, so "." and ".." land in aDirLst.
    QDirIterator it(sDir, QDir::AllEntries | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        (it.fileInfo().isDir() ? aDirLst : aFnLst)->append(it.fileName());
    }
}

QString TCrsFileManager::GetAppVersion_Major_Minor_Release_Build() const
{
    return GetAppVersionText();
}

bool TCrsFileManager::CrsOpenFile(const QString& aFileName, bool aIsTextFile) const
{
    // A missing file or a folder returns false without calling the desktop.
    if (!CrsFileExists(aFileName))
        return false;
    // The name goes to the desktop as a file address, never through a command line, so
    // it needs no quoting; the desktop picks the program by the file's type, text files
    // (aIsTextFile, ".dxf", ".log") included, as there is no one text program to name.
    return PlatformShellOpen(QFileInfo(aFileName).absoluteFilePath());
}
