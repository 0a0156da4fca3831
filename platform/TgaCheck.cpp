// The TGA size check: the header's width, height and depth against the bytes the file has.
#include "TgaCheck.h"

#include <QIODevice>
#include <algorithm>
#include <cstdint>

namespace {

constexpr int kHeaderBytes = 18;

} // namespace

QString TgaDamage(QIODevice& aFile)
{
    aFile.seek(0);
    const QByteArray head = aFile.read(kHeaderBytes);
    aFile.seek(0);
    if (head.size() < kHeaderBytes)
        return {};
    const auto byte = [&](int aAt) { return int64_t(uint8_t(head[aAt])); };
    const auto word = [&](int aAt) { return byte(aAt) | byte(aAt + 1) << 8; };
    const int64_t type = byte(2);
    if (type != 1 && type != 2 && type != 3)
        return {}; // run-length files can be shorter than their pixels; Qt's reader declines them anyway
    const int64_t pixelBytes = (byte(16) + 7) / 8;
    const int64_t width = word(12);
    const int64_t height = word(14);
    if (pixelBytes == 0 || width == 0 || height == 0)
        return {};
    const int64_t colourMap = byte(1) == 1 ? word(5) * ((byte(7) + 7) / 8) : 0;
    const int64_t pixelData = aFile.size() - kHeaderBytes - byte(0) - colourMap;
    const int64_t pixels = width * height;
    const int64_t least = pixels * pixelBytes;
    if (pixelData >= least)
        return {};
    return QStringLiteral("the file is damaged: its %1 x %2 pixels need at least %3 bytes, it has %4")
        .arg(width)
        .arg(height)
        .arg(least)
        .arg(std::max<int64_t>(pixelData, 0));
}
