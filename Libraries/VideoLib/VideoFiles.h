#pragma once
// Which files are videos: by extension for file lists and filters, by content for anything else.
#include <QString>
#include <QStringList>

// The extensions (lower case, with the dot) of the video files this program reads: those
// whose demuxer this FFmpeg has. The browser's filter and pelundo-bgs's folder scan use them.
QStringList VideoFileExtensions();

// The name ends in one of VideoFileExtensions() (any letter case).
bool HasVideoExtension(const QString& aFileName);

// The file holds a video stream FFmpeg can decode: a video extension, or content that a
// video demuxer (not a still-image one) recognises. Opens the file; false for images.
bool IsVideoFile(const QString& aFileName);
