/*
 * Replaces the global dialog front's toast, confirm and file-browser callbacks with recorders for
 * the life of one TDialogScript, so a test can script the answers and read back what the window
 * said. WaitFor keeps Qt's event loop running until a condition holds or a time limit passes.
 */
#pragma once
// Drives the main window's dialogs and watches its toasts, as a user would see them.
#include "DialogFront.h"
#include "MainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

struct TDialogScript {
    QStringList Toasts;
    QStringList Confirms;
    bool ConfirmOk = true;
    QString FileBrowserAnswer; // what the file browser hands to its callback
    int FileBrowserCalls = 0;
    bool FileBrowserSaveMode = false;
    QString FileBrowserTitle;
    TDialogFront Saved;

    TDialogScript()
    {
        // Copied before the callbacks are replaced so the destructor can put them back; the
        // lambdas capture this, so the script must outlive every call made through them.
        Saved = DialogFront();
        DialogFront().Toast = [this](const QString& m, uint32_t) { Toasts << m; };
        DialogFront().Confirm = [this](const QString& m, const TNotifyEvent& ok, const TNotifyEvent& cancel) {
            Confirms << m;
            // Only the callback that matches ConfirmOk runs, and only if the caller gave one.
            if (ConfirmOk && ok)
                ok(nullptr);
            if (!ConfirmOk && cancel)
                cancel(nullptr);
        };
        DialogFront().FileBrowser = [this](const QString&, const QString& title, TFolderFile,
                                           const TSetStringProc& cb, const QStringList&, bool save) {
            ++FileBrowserCalls;
            FileBrowserSaveMode = save;
            FileBrowserTitle = title;
            if (cb)
                cb(nullptr, FileBrowserAnswer);
            return true;
        };
    }
    ~TDialogScript() { DialogFront() = Saved; }
    bool Toasted(const QString& aPrefix) const
    {
        for (const QString& t : Toasts)
            if (t.startsWith(aPrefix))
                return true;
        return false;
    }
};

// Waits while events run until aDone holds or aMSec pass.
inline bool WaitFor(const std::function<bool()>& aDone, int aMSec = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!aDone()) {
        if (clock.elapsed() > aMSec)
            return false;
        QTest::qWait(10);
    }
    return true;
}
