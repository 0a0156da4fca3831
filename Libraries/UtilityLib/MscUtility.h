#pragma once
// Free helpers of the program: timing, paths, versions and shell.
#include <QString>
#include <cstdint>

// Milliseconds since an arbitrary start; wraps around at 2^32.
uint32_t GetTickCountMSec();

// hours = ms / 3600000, minutes = ms / 60000 mod 60, seconds = ms / 1000 mod 60, msec = ms mod 1000.
void SplitMSec(uint32_t aMSec, uint32_t& aHours, uint32_t& aMinutes, uint32_t& aSeconds, uint32_t& aMilliSec);

// Waits at least aMSec milliseconds, letting the UI process its messages every 30 ms.
void WaitMSec(uint32_t aMSec);

// The command-line argument at aIndex; 0 is the executable's full path. Empty when absent.
QString GetAppParamStr(int aIndex);
// The settings file: the executable's path with ".ini"; in the per-user application
// folder when the executable's folder cannot be written.
QString GetAppIniFileName();
// The shared documents folder with a trailing delimiter.
QString GetSharedDocumentsDir();
// The program's version, "%d.%d.%d.%d".
QString GetAppVersionText();
// "Linux64" on 64-bit Linux, "Win64" on 64-bit Windows.
QString GetPlatformName();
// Opens a document or web address through the shell-open hook (ShellOpen.h).
bool ShellOpen(const QString& aTarget);
