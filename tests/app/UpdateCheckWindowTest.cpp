// The window stays live while the update check waits on a server that never answers.
#include "AppSettings.h"
#include "AppTestSupport.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "TestHttpServer.h"
#include "UpdateManage.h"
#include "ui_MainForm.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WindowUpdateCheck : public TLocalServerTest {
protected:
    void SetUp() override
    {
        TLocalServerTest::SetUp();
        if (IsSkipped())
            return;
        FInstalled = true;
        SaveAppSettings();
        FOldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", FCache.path().toUtf8());
        QFile settings(GetAppIniFileName());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[TUpdateManager]\nUpdateRootUrl=" + Server.Url("hang/updates/").toUtf8() + "\n");
        settings.close();
        TMainForm::UpdateCheck() = [] { UpdateManager->Check_UpdateVersion(); };
    }
    void TearDown() override
    {
        if (!FInstalled)
            return;
        TMainForm::UpdateCheck() = nullptr;
        SaveAppSettings();
        QFile::remove(GetAppIniFileName());
        qputenv("XDG_CACHE_HOME", FOldCache);
        if (FOldCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
    }

private:
    bool FInstalled = false;
    QByteArray FOldCache;
    QTemporaryDir FCache;
};

} // namespace

TEST_F(WindowUpdateCheck, WindowRepaintsAndReactsWhileTheServerIsSilent)
{
    TDialogScript dialogs;
    {
        TMainForm form; // the first run: the check starts with the window
        form.resize(800, 600);
        form.show();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
        });
        ticker.start(50);
        // The server holds the HEAD for its whole 4 s time-out; watch 2.5 s of it.
        QTest::qWait(1000);
        form.Form()->sbLoRight->click();
        EXPECT_EQ(form.Form()->loRight0->width(), 200);
        QTest::qWait(1500);
        ticker.stop();
        EXPECT_TRUE(UpdateManager->CheckRunning()); // still waiting for the server
        EXPECT_LT(longestGap, 200);
        EXPECT_GE(ticks, 30);
    }
    // Ending the manager stops the waiting check well before its time-out.
    QElapsedTimer stop;
    stop.start();
    UpdateManager->Free();
    UpdateManager = TUpdateManager::Create();
    EXPECT_LT(stop.elapsed(), 2500);
    EXPECT_TRUE(dialogs.Confirms.isEmpty());
}
