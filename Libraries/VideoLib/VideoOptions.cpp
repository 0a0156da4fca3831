// The sense check of TVideoOptions; compiled into pelundo_video and into the video module alike.
#include "VideoReader.h"

QString TVideoOptions::Check() const
{
    if (Step < 1)
        return QStringLiteral("the step must be a whole number of at least 1");
    if (Frames < 0)
        return QStringLiteral("the number of frames must not be negative");
    if (Frames > 0 && Step > 1)
        return QStringLiteral("choose either a step or a number of frames, not both");
    if (!std::isfinite(Start) || Start < 0)
        return QStringLiteral("the start must be a number of seconds, 0 or more");
    if (!std::isfinite(Duration) || Duration < 0)
        return QStringLiteral("the duration must be a number of seconds, 0 or more");
    if (Threads < 0)
        return QStringLiteral("the number of decoder threads must not be negative");
    if (IsPart() && (!(PartFrom < PartTo) || Frames > 0))
        return QStringLiteral("a part of a video needs a start before its end and no number of frames");
    return {};
}
