// The image-size limit shared by every reader.
#include "ImageLimits.h"

#include <QImageReader>
#include <atomic>

namespace {

int64_t DefaultMaxPixels() { return int64_t(QImageReader::allocationLimit()) * 1024 * 1024 / 4; }

std::atomic<int64_t> gMaxPixels{-1};

} // namespace

namespace ImageLimits {

int64_t MaxPixels()
{
    const int64_t v = gMaxPixels.load(std::memory_order_relaxed);
    return v > 0 ? v : DefaultMaxPixels();
}

void SetMaxPixels(int64_t aPixels) { gMaxPixels.store(aPixels > 0 ? aPixels : -1, std::memory_order_relaxed); }

QString Check(int64_t aWidth, int64_t aHeight)
{
    if (aWidth <= 0 || aHeight <= 0)
        return QStringLiteral("its size %1 x %2 is not a valid image size").arg(aWidth).arg(aHeight);
    const int64_t limit = MaxPixels();
    if (aWidth > limit || aHeight > limit || aWidth * aHeight > limit)
        return QStringLiteral("it is %1 x %2, above the limit of %3 pixels").arg(aWidth).arg(aHeight).arg(limit);
    return {};
}

} // namespace ImageLimits
