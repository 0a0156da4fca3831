#pragma once
// Platform file dialogs and the wait cursor that the view-file operations use.
// The user-interface library installs them at start-up; the raster library links no
// widgets. An empty member means "not available": a dialog variant then does nothing
// and reports false, and the wait cursor is simply not shown.
#include <QString>
#include <cstdint>
#include <functional>

struct TViewFileDialogs {
    // Shows a modal open or save dialog. aFilter is in the form "View File(*.VHI)|*.vhi"
    // (description|pattern pairs joined by '|'); aFilterIndex counts from 1.
    // Returns true and sets aFileName when the user chose a file; false when cancelled.
    using TFileDialogProc = std::function<bool(const QString& aTitle, const QString& aFilter, int32_t aFilterIndex,
                                               QString& aFileName)>;
    TFileDialogProc OpenFile;
    TFileDialogProc SaveFile;
    // Shows the busy cursor until EndWaitCursor; calls always come in pairs.
    std::function<void()> BeginWaitCursor;
    std::function<void()> EndWaitCursor;
};

// The installed hooks, shared by the whole process.
inline TViewFileDialogs& ViewFileDialogs()
{
    static TViewFileDialogs hooks;
    return hooks;
}
