#pragma once
// The folders the program keeps its files in. Every folder is returned without a
// trailing delimiter unless the name says otherwise.
#include <QString>

// The running executable's full path (the test program's own in tests).
QString ExecutableFilePath();
// Its file name without folder and extension.
QString ExecutableBaseName();
// The XDG documents folder, standing in for the shared (all users) documents.
QString SharedDocumentsFolder();
// Per-user roaming application data: XDG data home.
QString RoamingAppDataFolder();
// Per-user local application data: XDG cache home.
QString LocalAppDataFolder();
// The program's own folder in the per-user cache: "<XDG cache home>/Corlith/<executable
// name>"; not created here. Nothing else under the cache is the program's to touch.
QString ProgramCacheFolder();
// Per-user configuration: XDG config home.
QString UserConfigFolder();
// The data folder of an installed program: "<prefix>/share/pelundo" when the executable sits in
// "<prefix>/bin" beside it; empty for a program run from its build tree or a folder of its own.
QString InstalledDataFolder();
// The same rule for an executable in aExecutableFolder.
QString InstalledDataFolderOf(const QString& aExecutableFolder);
// True when the program keeps its files beside the executable: a file can be created there and
// the program is not an installed one (whose folder is the system's, even for root). Decided
// once per run.
bool ExecutableFolderWritable();
// The per-user application folder: roaming application data, a folder named after the
// executable, and a final delimiter; created when missing.
QString UserAppRootFolder();
