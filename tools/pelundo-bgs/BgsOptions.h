#pragma once
// The command line of pelundo-bgs.
#include "RastBGSManage.h"

#include <QString>
#include <QStringList>

struct TBgsOptions {
    QString Output = QStringLiteral("background.bmp");
    TBGSMethod Method = TBGSMethod::bmMedian;
    int Every = 0; // 0: one build over all frames
    bool Quiet = false;
    bool KeepGoing = false;
    bool Help = false;
    bool Version = false;
    int64_t MaxPixels = 0; // 0: the default image-size limit
    QStringList Inputs;
};

// False with aError set for a usage error (exit code 2).
bool ParseBgsOptions(const QStringList& aArgs, TBgsOptions& aOptions, QString& aError);

QString BgsUsageText();
