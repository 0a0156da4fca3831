#pragma once
// The frame files named on the command line: images and videos.
#include "NaturalOrder.h"

#include <QString>
#include <QStringList>

// The extensions (lower case, with the dot) of every image format the loader reads.
QStringList ReadableImageExtensions();

// An input: a file as named, or a folder's image files in natural order. False with
// aError set when it is neither (a FIFO or device is named as what it is, never opened)
// or the folder holds no image file. Image files of the folder whose names are not valid
// UTF-8 cannot be opened by name here: aSkipped (when given) receives one line for each.
bool ExpandInput(const QString& aInput, QStringList& aFiles, QString& aError, QStringList* aSkipped = nullptr);

// A file to read as a video: a video extension, or content a video demuxer takes when the
// extension is no image format's. An image format's extension settles it without loading the
// video module; so does ExpandInput for a folder of images.
bool IsVideoInput(const QString& aFile);
