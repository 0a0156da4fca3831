#pragma once
// The command line of pelundo-bgs.
#include "BgsBuild.h"
#include "AlignTypes.h"
#include "PhotoSave.h"
#include "RastBGSManage.h"
#include "VideoReader.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TBgsOptions {
    QString Output = QStringLiteral("background.bmp");
    TBGSMethod Method = TBGSMethod::bmMedian;
    int Every = 0; // 0: one build over all frames
    bool Quiet = false;
    bool KeepGoing = false;
    std::optional<TAlignModel> Align; // align the frames to the middle one first
    bool Help = false;
    bool Version = false;
    int64_t MaxPixels = 0; // 0: the default image-size limit
    int64_t Memory = 0;    // bytes the engine may use; 0: a quarter of physical memory
    TBgsEngine Engine = TBgsEngine::Auto;
    TVideoOptions Video;   // which frames of every video
    bool DecodeOnly = false;
    bool Each = false;     // one background per input, Output a pattern with {name}, {dir}, {index}
    TPhotoSaveOptions Save; // --quality, --strip
    bool Clean = false;     // --method clean: the median of each pixel's still samples
    QString Masks;          // one foreground mask per frame, a pattern with {index}
    int MaskThreshold = -1; // the least difference that counts as foreground; -1: the default
    bool Shadows = false;   // shadows in the masks as 127
    QStringList Inputs;
    // --follow: a rolling background of a stream (or a file read as one), LiveFollow.h.
    bool Follow = false;
    double FollowWindow = 600, FollowSample = 2, FollowEvery = 30; // seconds
    double Timeout = 10;
    bool RtspOverUdp = false;
    QString SpillDir;
};

// False with aError set for a usage error (exit code 2).
// "1G", "512M", "64k", "1000000": bytes (binary units); -1 for anything else.
int64_t ParseMemorySize(const QString& aText);

bool ParseBgsOptions(const QStringList& aArgs, TBgsOptions& aOptions, QString& aError);

QString BgsUsageText();
