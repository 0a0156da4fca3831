#pragma once
// The frame files named on the command line.
#include <QString>
#include <QStringList>

// a before b in natural order: runs of digits compare as numbers ("2.png" < "10.png"),
// the rest without letter case, then with it, so the order is total.
bool NaturalLess(const QString& a, const QString& b);

// The extensions (lower case, with the dot) of every image format the loader reads.
QStringList ReadableImageExtensions();

// An input: a file as named, or a folder's image files in natural order. False with
// aError set when it is neither or the folder holds no image file.
bool ExpandInput(const QString& aInput, QStringList& aFiles, QString& aError);
