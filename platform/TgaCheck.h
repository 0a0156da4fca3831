#pragma once
// Tells whether a TGA file's bytes can hold the pixels its header declares, before a codec reads it all.
#include <QString>

class QIODevice;

// Empty when aFile's bytes can cover the pixels its uncompressed TGA header declares, or when it
// is no such header; otherwise why the file is damaged. Qt's reader would read such a file byte
// by byte to its end.
QString TgaDamage(QIODevice& aFile);
