#pragma once
// The dialog fronts every layer may call. The user-interface library installs the
// real windows at start-up; until then (and in programs without a window) the
// defaults drop toasts, answer dialogs with "cancel" and print messages to stderr.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TSetIntegerProc = std::function<void(QObject* Sender, int32_t aVal)>;
using TGetBooleansProc = std::function<void(QObject* Sender, const QVector<bool>& aBools)>;
using TSetStringProc = std::function<void(QObject* Sender, const QString& aStr)>;
// Closes an input query: OK pressed and the texts entered, one per prompt.
using TInputCloseQueryProc = std::function<void(bool aOk, const QStringList& aValues)>;

enum class TFolderFile : uint8_t { ffFile, ffFolder };

struct TDialogFront {
    std::function<void(const QString& aMessage, uint32_t aMSec)> Toast;
    std::function<int32_t(const QString& aCaption, const QStringList& aRows, const TSetIntegerProc& aCallback,
                          bool aMultiSelect)>
        ListBox;
    std::function<void(const QString& aMessage, const TNotifyEvent& aOnOk, const TNotifyEvent& aOnCancel)> Confirm;
    std::function<void(const QString& aMessage)> Message;
    // Asynchronous: returns at once, aOnClose runs on the UI thread when the query closes.
    std::function<void(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                       const TInputCloseQueryProc& aOnClose)>
        InputQuery;
    std::function<bool(const QString& aInitialName, const QString& aTitle, TFolderFile aMode,
                       const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSaveMode)>
        FileBrowser;
    // The interface text of aKey in the language shown; aEnglish when none is known.
    std::function<QString(const QString& aKey, const QString& aEnglish)> Text;
};

// The installed fronts; a member left empty falls back to the default behaviour.
TDialogFront& DialogFront();

void ShowToast(const QString& aMessage, uint32_t aMSec);
// A text of a dialog or toast in the language shown; "{1}", "{2}"... are filled with aArgs.
QString UiText(const QString& aKey, const QString& aEnglish, const QStringList& aArgs = {});
// aReason (a library's English "NAME: why") with the reasons the language shown knows said in it.
QString LocalizedReason(const QString& aReason);
int32_t ShowListBoxDialog(const QString& aCaption, const QStringList& aRows, const TSetIntegerProc& aCallback,
                          bool aMultiSelect);
void ShowConfirmDialog(const QString& aMessage, const TNotifyEvent& aOnOk, const TNotifyEvent& aOnCancel);
void ShowMessageDialog(const QString& aMessage);
void InputQuery(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                const TInputCloseQueryProc& aOnClose);
// Runs an event handler so that no exception leaves it: an error is shown in the
// plain message box instead, as an unhandled error of the event loop would be.
void RunGuarded(const std::function<void()>& aHandler);

bool ShowFileBrowserDialog(const QString& aInitialName, const QString& aTitle, TFolderFile aMode,
                           const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSaveMode);
