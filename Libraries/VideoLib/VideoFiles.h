#pragma once
// Which files are videos: by extension for file lists and filters, by content for anything else.
// Only what needs FFmpeg's answer loads the video module (VideoBackend.h).
#include <QString>
#include <QStringList>

// The extensions (lower case, with the dot) people give video files, whether or not this
// FFmpeg reads them; loads nothing. A name without one of them is no video by its name.
QStringList VideoNameExtensions();

// The extensions (lower case, with the dot) of the video files this program reads: those
// whose demuxer this FFmpeg has (all of VideoNameExtensions() when video support is missing,
// so that such a file fails naming why). The browser's filter and the folder scan use them.
QStringList VideoFileExtensions();

// aSuffix (lower case, with the dot) is one of VideoFileExtensions(); loads the video module
// only for one of VideoNameExtensions().
bool IsVideoSuffix(const QString& aSuffix);

// The name ends in one of VideoFileExtensions() (any letter case).
bool HasVideoExtension(const QString& aFileName);

// The file holds a video stream FFmpeg can decode: a video extension, or content that a
// video demuxer (not a still-image one) recognises. Opens the file; false for images.
bool IsVideoFile(const QString& aFileName);
