#pragma once
// The command line of pelundo-bgs.
#include "AlignTypes.h"
#include "RastBGSManage.h"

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
    QStringList Inputs;
};

// False with aError set for a usage error (exit code 2).
bool ParseBgsOptions(const QStringList& aArgs, TBgsOptions& aOptions, QString& aError);

QString BgsUsageText();
