#pragma once
// The one image-size limit every reader applies before it allocates pixels.
#include <QString>
#include <QtGlobal>
#include <cstdint>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace ImageLimits {

// Pixels one image may have; the default matches Qt's image allocation limit for 32-bit
// pixels. Qt's own codecs follow the same limit (their allocation limit is set from it).
int64_t MaxPixels();
// A value of 0 or less restores the default.
void SetMaxPixels(int64_t aPixels);

// Empty when an image of aWidth x aHeight may be read; otherwise why not, naming the size and the limit.
QString Check(int64_t aWidth, int64_t aHeight);
// Raises EInOutError naming aFile's file when an image of aWidth x aHeight may not be read.
void Require(const QIODevice& aFile, int64_t aWidth, int64_t aHeight);

} // namespace ImageLimits
