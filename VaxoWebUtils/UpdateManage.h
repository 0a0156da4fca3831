#pragma once
// The update check: fetches "<program>_WebUpdateInfo.ini" from the configured update
// server, compares the published version with the running one and offers a newer
// release. In developer runs it also writes the info file for the next release.
#include "HttpClient.h"
#include "Manager.h"
#include "RastBGSManage.h" // TRunningProgressProc, TOnOutputLogInfoProc

#include <QString>
#include <QStringList>
#include <memory>

class TUpdateManager;
class TAbstractUpdateManager : public TManager<TUpdateManager> {};

class TUpdateManager : public TAbstractUpdateManager {
public:
    TUpdateManager();

    // The start-up check. Never raises and never shows anything unless a newer release
    // exists; blocks at most for the HTTP time-outs (a HEAD, a GET and a HEAD).
    void Check_UpdateVersion();

    bool Has_NewReleaseVersion(QString& localNewVersionAppFn, QString& newVersionAppUrl, QStringList* sFeaturesLst,
                               QStringList* advertizeWebs, bool blDownloadNewAppToLocal);
    bool Has_NewReleaseVersion(const QString& exeName, QString& localNewVersionAppFn, QString& newVersionAppUrl,
                               QStringList* sFeaturesLst, QStringList* advertizeWebs, bool blDownloadNewAppToLocal);
    // Raises EConvertError for a published version that is not a dotted number, and
    // EInOutError when a GET fails after its HEAD succeeded.
    bool Has_NewReleaseVersion0(const QString& exeName, QString& localNewVersionAppFn, QString& newVersionAppUrl,
                                QStringList* sFeaturesLst, QStringList* advertizeWebs, const QString& updateInfoRootUrl,
                                bool blDownloadNewAppToLocal);

    // Downloads into "<local app data>/<URL file name>_download.ini"; raises EInOutError
    // when the GET fails after a HEAD answered 200.
    bool Get_UrlFile(const QString& sUrlFn, QString& localFn);
    bool Is_UrlFileExists(const QString& sUrlFn);
    bool Is_UrlExists(const QString& sUrl);
    // Downloads a GIF or JPEG image into localImgFn; the result is always false.
    bool LoadImage_FromUrl(const QString& sUrlFn, QString& localImgFn);

    void Update_NewVersionInfoFile();
    // Writes "<aProjectPath>/WebUpdateInfoFile/<program>_WebUpdateInfo.ini", keeping hand edits.
    bool WriteNewVersionInfoFile(const QString& aProjectPath);
    QString Get_ProjectPath();

    const QString& NewVersionAppUrlName() const { return FNewVersionAppUrlName; }
    const QStringList& DummyStrings() const { return *FDummyStrings; }
    const TRunningProgressProc& OnRunningProgress() const { return FOnRunningProgress; }
    void SetOnRunningProgress(const TRunningProgressProc& v) { FOnRunningProgress = v; }
    const TOnOutputLogInfoProc& OnOutputLogInfo() const { return FOnOutputLogInfo; }
    void SetOnOutputLogInfo(const TOnOutputLogInfoProc& v) { FOnOutputLogInfo = v; }

    const THttpTimeouts& HttpTimeouts() const { return FHttpTimeouts; }
    void SetHttpTimeouts(const THttpTimeouts& v) { FHttpTimeouts = v; }
    // The running version the check compares with; empty means the program's own.
    void SetRunningVersionText(const QString& v) { FRunningVersionText = v; }

private:
    QString RunningVersionText() const;
    // HEAD, then GET into aLocalFn; false unless both answer 200 and the file was written.
    bool DownloadToFile(const QString& aUrl, const QString& aLocalFn, int32_t aGetMSec);
    void NewVersionDialogClosed(bool aOk);

    QString FNewVersionAppUrlName;
    std::unique_ptr<QStringList> FDummyStrings;
    TRunningProgressProc FOnRunningProgress;
    TOnOutputLogInfoProc FOnOutputLogInfo;
    THttpTimeouts FHttpTimeouts;
    QString FRunningVersionText;
};

// The folder of the nearest of aExeDir and its four ancestors that holds a project file
// (".dpr", ".dproj" or "CMakeLists.txt"), else the parent of aCurrentDir; with a final "/".
QString FindProjectPath(const QString& aExeDir, const QString& aCurrentDir);

extern TUpdateManager* UpdateManager;
