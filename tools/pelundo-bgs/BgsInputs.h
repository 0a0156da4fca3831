#pragma once
// The frame files named on the command line.
#include "NaturalOrder.h"

#include <QString>
#include <QStringList>

// The extensions (lower case, with the dot) of every image format the loader reads.
QStringList ReadableImageExtensions();

// An input: a file as named, or a folder's image files in natural order. False with
// aError set when it is neither or the folder holds no image file.
bool ExpandInput(const QString& aInput, QStringList& aFiles, QString& aError);
