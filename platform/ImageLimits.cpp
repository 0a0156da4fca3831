// The image-size limit shared by every reader, ours and Qt's codecs.
#include "ImageLimits.h"

#include "Exceptions.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// 128 MiB of 32-bit pixels: Qt's own default allocation limit.
constexpr int64_t kDefaultMaxPixels = int64_t(128) << 20 >> 2;
// Qt's codecs may decode into 64-bit pixels before we convert; their limit (in MiB)
// leaves room for that, so the pixel count below is the limit that bites first.
constexpr int64_t kQtBytesPerPixel = 8;

std::atomic<int64_t> gMaxPixels{kDefaultMaxPixels};
std::once_flag gQtLimitSet;

void ApplyToQt(int64_t aPixels)
{
    const int64_t mb = (aPixels * kQtBytesPerPixel + (int64_t(1) << 20) - 1) >> 20;
    QImageReader::setAllocationLimit(static_cast<int>(std::min<int64_t>(mb, INT32_MAX)));
}

} // namespace

namespace ImageLimits {

int64_t MaxPixels()
{
    std::call_once(gQtLimitSet, [] { ApplyToQt(gMaxPixels.load(std::memory_order_relaxed)); });
    return gMaxPixels.load(std::memory_order_relaxed);
}

void SetMaxPixels(int64_t aPixels)
{
    const int64_t pixels = aPixels > 0 ? std::min<int64_t>(aPixels, int64_t(1) << 40) : kDefaultMaxPixels;
    gMaxPixels.store(pixels, std::memory_order_relaxed);
    std::call_once(gQtLimitSet, [] {});
    ApplyToQt(pixels);
}

QString Check(int64_t aWidth, int64_t aHeight)
{
    if (aWidth <= 0 || aHeight <= 0)
        return QStringLiteral("its size %1 x %2 is not a valid image size").arg(aWidth).arg(aHeight);
    const int64_t limit = MaxPixels();
    if (aWidth > limit / aHeight)
        return QStringLiteral("it is %1 x %2, above the limit of %3 pixels").arg(aWidth).arg(aHeight).arg(limit);
    return {};
}

void Require(const QIODevice& aFile, int64_t aWidth, int64_t aHeight)
{
    const QString refused = Check(aWidth, aHeight);
    if (refused.isEmpty())
        return;
    const auto* file = qobject_cast<const QFile*>(&aFile);
    throw EInOutError(
        QStringLiteral("Cannot read \"%1\": %2").arg(file ? file->fileName() : QStringLiteral("the image"), refused));
}

} // namespace ImageLimits
