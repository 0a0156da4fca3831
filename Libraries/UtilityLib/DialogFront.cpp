/*
 * Routes dialogs, toasts and interface texts through the one TDialogFront that DialogFront()
 * returns, so lower layers call plain functions and whichever front is installed decides how they
 * appear. Each function checks its std::function member and falls back when it is empty. Toasts
 * and confirms are then dropped, list boxes return -1, file browsers return false, input queries
 * close as cancelled and messages go to stderr. UiText and LocalizedReason translate through the
 * Text member, and RunGuarded uses both to report escaping exceptions.
 */
#include "DialogFront.h"

#include <cstdio>
#include <exception>

TDialogFront& DialogFront()
{
    // Function-local static: built on the first call, and every later call returns the same
    // object, so installed members persist.
    static TDialogFront front;
    return front;
}

QString UiText(const QString& aKey, const QString& aEnglish, const QStringList& aArgs)
{
    QString text = DialogFront().Text ? DialogFront().Text(aKey, aEnglish) : aEnglish;
    // A front that answers with an empty text falls back to the English one, so a missing
    // translation never blanks a dialog.
    if (text.isEmpty())
        text = aEnglish;
    // Numbered places, not "%1": the language files are read by configparser too.
    for (qsizetype i = 0; i < aArgs.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i + 1), aArgs[i]);
    return text;
}

namespace {

// The reasons the libraries give most often, each after "NAME: ", with its key in the
// language files. A reason not listed stays as the library wrote it.
struct TReasonPhrase {
    const char* Key;
    const char* English;
};
// The loop below walks this table in order, so a longer phrase listed before its prefix ("no such
// file or folder" before "no such file") is replaced before the prefix is searched for.
constexpr TReasonPhrase kReasonPhrases[] = {
    {"ReasonNotAVideo", "not a video this program can read"},
    {"ReasonNoSuchFileOrFolder", "no such file or folder"},
    {"ReasonNoSuchFile", "no such file"},
    {"ReasonFileEmpty", "the file is empty"},
    {"ReasonFileDamaged", "the file is damaged"},
    {"ReasonNotAnImage", "not a readable image (unknown or damaged content)"},
    {"ReasonNoVideo", "it holds no video"},
    {"ReasonSoundOnly", "it holds sound only, no video"},
    {"ReasonNothingDecoded", "no frame could be decoded"},
    {"ReasonBlankReference", "the reference frame is blank (no detail to align to)"},
    {"ReasonBlankFrame", "the frame is blank (no detail to align)"},
    {"ReasonNoCommonPart", "the aligned frames have no part in common"},
    {"ReasonOutOfMemory", "out of memory"},
    {"ReasonNoLongerOpens", "it can no longer be opened"},
    {"ReasonNotADirectory", "Not a directory"},
    {"ReasonPermissionDenied", "Permission denied"},
    {"ReasonNoSpace", "No space left on device"},
};

} // namespace

QString LocalizedReason(const QString& aReason)
{
    QString text = aReason;
    for (const TReasonPhrase& phrase : kReasonPhrases) {
        const QString english = QString::fromLatin1(phrase.English);
        const QString shown = UiText(QString::fromLatin1(phrase.Key), english);
        // A phrase the shown language leaves in English needs no search.
        if (shown == english)
            continue;
        // Only where a reason starts: at the beginning or after ": " (a file name stays as it is).
        for (qsizetype at = text.indexOf(english); at >= 0; at = text.indexOf(english, at + 1)) {
            // Example: in "clip.mp4: no such file" the phrase starts at 10 and the two characters
            // before it are ": ", so it is replaced; the same words inside a file name are not.
            if (at == 0 || text.mid(at - 2, 2) == QLatin1String(": ")) {
                text.replace(at, english.size(), shown);
                // Moves past the inserted text so the next search starts after it; a translation
                // that contains the English phrase is not matched again.
                at += shown.size() - 1;
            }
        }
    }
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
    // Without a front the message still reaches the user, on stderr.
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
        // Library errors carry English "NAME: reason" texts; LocalizedReason puts the known
        // reasons into the shown language before display.
        ShowMessageDialog(LocalizedReason(QString::fromUtf8(e.what())));
    } catch (...) {
        ShowMessageDialog(UiText(QStringLiteral("UnknownError"), QStringLiteral("Unknown error")));
    }
}
