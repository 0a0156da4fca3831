#include "DialogFront.h"

#include <cstdio>
#include <exception>

TDialogFront& DialogFront()
{
    static TDialogFront front;
    return front;
}

QString UiText(const QString& aKey, const QString& aEnglish, const QStringList& aArgs)
{
    QString text = DialogFront().Text ? DialogFront().Text(aKey, aEnglish) : aEnglish;
    if (text.isEmpty())
        text = aEnglish;
    // Numbered places, not "%1": the language files are read by configparser too.
    for (qsizetype i = 0; i < aArgs.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i + 1), aArgs[i]);
    return text;
}

void ShowToast(const QString& aMessage, uint32_t aMSec)
{
    if (DialogFront().Toast)
        DialogFront().Toast(aMessage, aMSec);
}

int32_t ShowListBoxDialog(const QString& aCaption, const QStringList& aRows, const TSetIntegerProc& aCallback,
                          bool aMultiSelect)
{
    if (DialogFront().ListBox)
        return DialogFront().ListBox(aCaption, aRows, aCallback, aMultiSelect);
    return -1;
}

void ShowConfirmDialog(const QString& aMessage, const TNotifyEvent& aOnOk, const TNotifyEvent& aOnCancel)
{
    if (DialogFront().Confirm)
        DialogFront().Confirm(aMessage, aOnOk, aOnCancel);
}

void ShowMessageDialog(const QString& aMessage)
{
    if (DialogFront().Message) {
        DialogFront().Message(aMessage);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(aMessage));
}

void InputQuery(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                const TInputCloseQueryProc& aOnClose)
{
    if (DialogFront().InputQuery) {
        DialogFront().InputQuery(aCaption, aPrompts, aDefaults, aOnClose);
        return;
    }
    if (aOnClose)
        aOnClose(false, {});
}

bool ShowFileBrowserDialog(const QString& aInitialName, const QString& aTitle, TFolderFile aMode,
                           const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSaveMode)
{
    if (DialogFront().FileBrowser)
        return DialogFront().FileBrowser(aInitialName, aTitle, aMode, aCallback, aExtensions, aSaveMode);
    return false;
}

void RunGuarded(const std::function<void()>& aHandler)
{
    try {
        aHandler();
    } catch (const std::exception& e) {
        ShowMessageDialog(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessageDialog(UiText(QStringLiteral("UnknownError"), QStringLiteral("Unknown error")));
    }
}
