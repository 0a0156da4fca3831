#pragma once
// Tells whether every chunk of a PNG file fits in the file, before a codec allocates what a chunk claims.
#include <QString>

class QIODevice;

// Empty when no chunk claims more bytes than aFile has (or aFile is no PNG file); otherwise why
// the file is damaged. libpng behind Qt's reader allocates a text chunk's claimed length (up to
// 2 GiB) before it finds the file shorter.
QString PngDamage(QIODevice& aFile);
