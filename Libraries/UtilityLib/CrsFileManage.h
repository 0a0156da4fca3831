#pragma once
// Portable file operations: existence, size, directory listings, the program's version,
// opening a file with its associated program.
#include "Manager.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TCrsFileManager;
class TAbstractCrsFileManager : public TManager<TCrsFileManager> {};

class TCrsFileManager : public TAbstractCrsFileManager {
public:
    TCrsFileManager();

    bool CrsFileExists(const QString& aFileName) const;   // links followed
    bool CrsDirectoryExists(const QString& aDir) const;   // links followed
    QString CrsExtractFileName(const QString& aFullFileName) const;
    // Size / 1048576.0; 0 when the file does not exist.
    double FileSizeMegaByte(const QString& fn) const;

    // Full paths of the folder's files (extension, dot included, matched without ASCII
    // case), in enumeration order, descending aIncludeChildDirDepth levels into folders not
    // named in excludeFolderNames. False and FilesList untouched when aDir or FilesList is
    // absent; otherwise true when FilesList holds anything.
    bool GetFilesInDirectory(const QString& aDir, QStringList* FilesList, const QStringList* ValidExtensions,
                             bool aClearFilesList, int32_t aIncludeChildDirDepth,
                             const QStringList* excludeFolderNames) const;
    bool GetFilesInDirectory(const QString& aDir, QStringList* FilesList, bool aClearFilesList,
                             int32_t aIncludeChildDirDepth) const;
    bool GetFilesInDirectory(const QString& aDir, QStringList* FilesList, const std::vector<QString>& ValidExtensions,
                             bool aClearFilesList, int32_t aIncludeChildDirDepth,
                             const QStringList* excludeFolderNames) const;
    bool GetFilesInDirectory(const QString& aDir, QStringList* FilesList, const std::vector<QString>& ValidExtensions,
                             const std::vector<QString>& ExcludeFolderNames, bool aClearFilesList,
                             int32_t aIncludeChildDirDepth) const;

    // One level of sDir (which ends with a delimiter): folder names, "." and ".." included,
    // and file names, by bare name in enumeration order.
    void GetList_Dir_Files(const QString& sDir, QStringList* aDirLst, QStringList* aFnLst, bool aClearList) const;

    // The running program's version "%d.%d.%d.%d"; raises EInOutError when it carries none.
    QString GetAppVersion_Major_Minor_Release_Build() const;

    // Opens an existing file with its associated program (the shell-open hook).
    bool CrsOpenFile(const QString& aFileName, bool aIsTextFile) const;
};

extern TCrsFileManager* CrsFileManager;
