#pragma once
// The exact background of a list of image and video files, built from the files themselves,
// with what a window needs while it runs: frames read, a frame now and then, the stages.
#include "Bitmap.h"
#include "PhotoMeta.h"
#include "RastBGSManage.h"

#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>

// How many frames the files hold: images one each, videos what their containers say or, when
// a container does not say, what their duration and frame rate give (then Estimated).
struct TFramesCount {
    int64_t Frames = 0; // 0: not known
    bool Estimated = false;
};
TFramesCount CountFrames(const QStringList& aFiles);

// Called on the building thread. Every hook may be left empty.
struct TFilesBuildHooks {
    // Polled at every frame and stage; true ends the build.
    std::function<bool()> Stopped;
    // A frame of the first reading, with how many were read so far; true asks for a copy of it.
    std::function<bool(int64_t aRead)> OnRead;
    // The copy asked for (the frame as read, whatever the engine keeps).
    std::function<void(std::unique_ptr<TBitmap> aFrame)> OnFrame;
    // The first reading is over: aRead frames were usable.
    std::function<void(int64_t aRead)> OnReadDone;
    // Alignment's share done, 0..100.
    std::function<void(int aPercent)> OnAlign;
    // The build's share done, 0..100, and the reading of the files it is on (1: the first).
    std::function<void(int aPercent, int aPass)> OnBuild;
};

struct TFilesBuildResult {
    bool Built = false;
    int64_t Frames = 0;       // frames the background was built from
    QSize FirstSize;          // the first usable frame's size
    QStringList OtherSize;    // files left out because their frames' size differs from the first
    QStringList Unreadable;   // why each file that could not be read was left out ("NAME: why")
    QStringList NotAligned;   // frames alignment left out, each named with why
    QString Error;            // why nothing was built, when it is more than "stopped" or "no frames"
    TPhotoMeta Photo;         // the first frame's colour profile and metadata: the frames were
                              // brought into that profile, and a save of the background carries it
};

// Reads the files (a video is its frames in order) and builds aMethod over them into
// aBackground, exactly as pelundo-bgs does, with the same engine choice: in memory when
// the frames fit a quarter of the physical memory, counting in bounded memory otherwise.
// Unreadable files and frames of another size or format are skipped. May run on any
// thread. With aAlign, the frames are first aligned to the middle one (homography) and
// cropped to what all of them cover, as pelundo-bgs --align does; frames that do not align
// are left out. Not built when stopped or when no frame was usable.
TFilesBuildResult BuildFilesBackground(const QStringList& aFiles, TBGSMethod aMethod, bool aAlign,
                                       const TFilesBuildHooks& aHooks, TBitmap& aBackground);
