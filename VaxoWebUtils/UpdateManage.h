#pragma once
// The update check: fetches "<program>_WebUpdateInfo.ini" from the configured update
// server, compares the published version with the running one and offers a newer
// release. In developer runs it also writes the info file for the next release.
// Everything it downloads goes into the program's own cache folder (ProgramCacheFolder),
// through a temporary file, and within a size limit.
#include "HttpClient.h"
#include "Manager.h"
#include "RastBGSManage.h" // TRunningProgressProc, TOnOutputLogInfoProc

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QObject;
class QThreadPool;

class TUpdateManager;
class TAbstractUpdateManager : public TManager<TUpdateManager> {};

class TUpdateManager : public TAbstractUpdateManager {
public:
    TUpdateManager();
    // Stops a check still running (within about a second) and waits for it.
    ~TUpdateManager() override;

    // The start-up check. Returns at once: the requests run on a thread of their own and
    // the dialog is shown on the UI thread when the answer is in. Never raises and never
    // shows anything unless a newer release exists; a check already running is not
    // started again.
    void Check_UpdateVersion();
    bool CheckRunning() const { return FCheckRunning; }

    // The most the info file may hold; a longer answer is a failed check.
    static constexpr int64_t kMaxInfoFileBytes = int64_t(1) << 20;
    // The most a release download may hold; a longer one is not kept.
    static constexpr int64_t kMaxReleaseBytes = int64_t(512) << 20;

    bool Has_NewReleaseVersion(QString& localNewVersionAppFn, QString& newVersionAppUrl, QStringList* sFeaturesLst,
                               QStringList* advertizeWebs, bool blDownloadNewAppToLocal);
    bool Has_NewReleaseVersion(const QString& exeName, QString& localNewVersionAppFn, QString& newVersionAppUrl,
                               QStringList* sFeaturesLst, QStringList* advertizeWebs, bool blDownloadNewAppToLocal);
    // Raises EConvertError for a published version that is not a dotted number, and
    // EInOutError when a GET fails after its HEAD succeeded.
    bool Has_NewReleaseVersion0(const QString& exeName, QString& localNewVersionAppFn, QString& newVersionAppUrl,
                                QStringList* sFeaturesLst, QStringList* advertizeWebs, const QString& updateInfoRootUrl,
                                bool blDownloadNewAppToLocal);

    // Downloads into "<program cache folder>/<URL file name>_download.ini", at most
    // kMaxInfoFileBytes; raises EInOutError when the GET fails (or is too long) after a
    // HEAD answered 200, and then leaves no file.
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
    struct TCheckAnswer;
    QString RunningVersionText() const;
    // HEAD, then GET into aLocalFn; false unless both answer 200 and the file was written.
    bool DownloadToFile(const QString& aUrl, const QString& aLocalFn, int32_t aGetMSec, int64_t aMaxBytes);
    // Every request of this manager stops when FAbort is raised.
    THttpClient NewClient(const THttpTimeouts& aTimeouts) const { return THttpClient(aTimeouts, &FAbort); }
    void ShowCheckAnswer(const TCheckAnswer& aAnswer);
    void NewVersionDialogClosed(bool aOk);

    QString FNewVersionAppUrlName;
    std::unique_ptr<QStringList> FDummyStrings;
    TRunningProgressProc FOnRunningProgress;
    TOnOutputLogInfoProc FOnOutputLogInfo;
    THttpTimeouts FHttpTimeouts;
    QString FRunningVersionText;

    std::atomic_bool FAbort{false};
    std::atomic_bool FCheckRunning{false};
    std::unique_ptr<QThreadPool> FCheckThread;
    std::unique_ptr<QObject> FAnswerReceiver; // on the UI thread; answers to a gone manager are dropped with it
};

// The folder of the nearest of aExeDir and its four ancestors that holds a project file
// (".dpr", ".dproj" or "CMakeLists.txt"), else the parent of aCurrentDir; with a final "/".
QString FindProjectPath(const QString& aExeDir, const QString& aCurrentDir);

extern TUpdateManager* UpdateManager;
