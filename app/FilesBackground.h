#pragma once
// The exact background of a list of image files, built from the files themselves.
#include "RastBGSManage.h"

#include <QStringList>
#include <functional>

// Called after every file read with the number read so far; false stops the build.
using TFilesReadProc = std::function<bool(int32_t aFilesRead)>;

// Reads every file again and builds aMethod over them into aEngine's background, as
// pelundo-bgs does: unreadable or empty files are skipped, and so are files whose size
// or pixel format differs from the first usable one. aEngine serves this call alone, so
// the call may run on any thread. False when stopped or when no file was usable.
bool BuildFilesBackground(TRastBGSManager& aEngine, const QStringList& aFiles, TBGSMethod aMethod,
                          const TFilesReadProc& aOnRead);
