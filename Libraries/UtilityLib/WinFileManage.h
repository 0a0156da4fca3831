#pragma once
// Folders, copies, attributes, file versions and the per-program registry record.
#include "Manager.h"
#include "WinRegistryManage.h"

#include <QString>
#include <cstdint>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;
TDateTime DateTimeNow();

// The record kept per program under "\Software\Corlith_Tech\<exe name>\".
struct TRegExeInfo {
    QString rFullFileName;
    QString rVersion;
    QString rAuthor;
    QString rAuthorEmail;
    QString rAuthorWeb;
    TDateTime rLastRunTime = 0;
    int32_t rVerMajor = 0;
    int32_t rVerMinor = 0;
    int32_t rVerRelease = 0;
    int32_t rVerBuild = 0;
};

enum class TFileAttr : uint8_t { faReadOnly, faNotReadOnly, faHiden, faNotHiden };

// The maker's name, contact and web address written into every record.
extern const QString kRegExeAuthor;
extern const QString kRegExeAuthorEmail;
extern const QString kRegExeAuthorWeb;

class TWinFileManager;
class TAbstractWinFileManager : public TManager<TWinFileManager> {};

class TWinFileManager : public TAbstractWinFileManager, public TWinRegistryManager {
public:
    TWinFileManager();

    // Roaming application data / <exe name> / (created).
    QString GetUserAppRoot() const;
    // Creates sDir with every missing ancestor; an existing folder is left alone.
    void CreateDirEx(const QString& sDir) const;
    // Copies in 8192-byte blocks; false when the source is missing or the copy fails
    // (then the destination keeps what it held).
    bool CopyFile_API(const QString& frFn, const QString& toFn) const;
    bool DelFile(const QString& fn) const;
    void SetFileAttrs(const QString& fn, TFileAttr fa) const;

    // The numbers embedded in the file; all 0 and false when it carries none.
    bool GetTheFileVersion(const QString& fn, int32_t& Major, int32_t& Minor, int32_t& Release,
                           int32_t& Build) const;
    bool GetTheFileVersion(const QString& fn, QString& Vers) const;
    // The four numbers put in place of Fmt's "%d"s in order; empty without a version.
    QString GetTheFileVersion1(const QString& filename, const QString& Fmt) const;
    // The texts without their dots compared as whole integers ('1.10.0.0' > '2.0.0.0');
    // EConvertError when one is not an integer then.
    bool Version_A_GreaterThan_B(const QString& verA, const QString& verB) const;

    TRegExeInfo GetTRegExeInfo(const QString& fullExefn) const;
    bool ReadRegExeInfo(const QString& fullExefn, TRegExeInfo& aExeInfo) const;
    // Writes the record with the file's own version numbers; a record with a lower number
    // than the registered one is written only when it is not older.
    bool WriteRegExeInfo(const QString& fullExefn, const TRegExeInfo& aExeInfo) const;
    bool NewerThanRegisteredVersion(const QString& fullExefn) const;
};

extern TWinFileManager* WinFileManager;
