#pragma once
// Opening documents and web addresses with the desktop's associated program.
#include <QString>
#include <functional>

// Receives a web address or a file path; true when the desktop accepted it.
using TShellOpenHook = std::function<bool(const QString& aTarget)>;

// The hook in use; by default QDesktopServices::openUrl (a path becomes a file URL).
// Tests replace it to observe what would be opened.
TShellOpenHook& ShellOpenHook();
// The default behaviour, for a hook that wants to pass a call on.
bool DesktopOpen(const QString& aTarget);
// Calls the installed hook; an empty hook opens nothing and answers false.
bool PlatformShellOpen(const QString& aTarget);
