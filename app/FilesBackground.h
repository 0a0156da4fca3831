#pragma once
// The exact background of a list of image and video files, built from the files themselves.
#include "Bitmap.h"
#include "PhotoMeta.h"
#include "RastBGSManage.h"

#include <QStringList>
#include <functional>

// Called after every frame read with the number read so far in the current pass; false stops the build.
using TFilesReadProc = std::function<bool(int64_t aFramesRead)>;

// Reads the files (a video is its frames in order) and builds aMethod over them into
// aBackground, exactly as pelundo-bgs does, with the same engine choice: in memory when
// the frames fit a quarter of the physical memory, counting in bounded memory otherwise.
// Unreadable files and frames of another size or format are skipped. May run on any
// thread. With aAlign, the frames are first aligned to the middle one (homography) and
// cropped to what all of them cover, as pelundo-bgs --align does; frames that do not align
// are left out. False when stopped or when no frame was usable. aPhoto, when given, receives
// the first frame's colour profile and metadata, which the frames were brought into and a
// save of the background carries.
bool BuildFilesBackground(const QStringList& aFiles, TBGSMethod aMethod, bool aAlign, const TFilesReadProc& aOnRead,
                          TBitmap& aBackground, TPhotoMeta* aPhoto = nullptr);
