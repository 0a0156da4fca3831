#include "VersionInfo.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>

#ifndef PELUNDO_VERSION_MAJOR
#error "the build defines PELUNDO_VERSION_MAJOR..PELUNDO_VERSION_BUILD"
#endif

#define PELUNDO_STR2(x) #x
#define PELUNDO_STR(x) PELUNDO_STR2(x)

namespace {

// The prefix is assembled at run time for searching, so the searching code never
// carries a second, complete marker.
constexpr char kPrefixHead[] = "PELUNDO_FILE";
constexpr char kPrefixTail[] = "VERSION=";

QByteArray MarkerPrefix() { return QByteArray(kPrefixHead) + '_' + kPrefixTail; }

// "<prefix>a.b.c.d" followed by a NUL; each number 0..65535.
bool ParseMarker(const char* p, const char* end, TFileVersion& aVersion)
{
    uint32_t numbers[4] = {};
    for (int k = 0; k < 4; ++k) {
        const char* digits = p;
        uint32_t value = 0;
        while (p < end && *p >= '0' && *p <= '9' && p - digits < 6)
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        if (p == digits || value > 65535 || p >= end)
            return false;
        numbers[k] = value;
        if (*p != (k < 3 ? '.' : '\0'))
            return false;
        ++p;
    }
    aVersion = {static_cast<uint16_t>(numbers[0]), static_cast<uint16_t>(numbers[1]),
                static_cast<uint16_t>(numbers[2]), static_cast<uint16_t>(numbers[3])};
    return true;
}

} // namespace

// The marker itself: kept by the linker and readable in the file.
extern "C" __attribute__((used)) const char PelundoFileVersionMarker[] =
    "PELUNDO_FILE_VERSION=" PELUNDO_STR(PELUNDO_VERSION_MAJOR) "." PELUNDO_STR(PELUNDO_VERSION_MINOR) "." PELUNDO_STR(
        PELUNDO_VERSION_RELEASE) "." PELUNDO_STR(PELUNDO_VERSION_BUILD);

TFileVersion ProgramVersion()
{
    TFileVersion version;
    const QByteArray prefix = MarkerPrefix();
    const char* text = PelundoFileVersionMarker;
    ParseMarker(text + prefix.size(), text + sizeof(PelundoFileVersionMarker), version);
    return version;
}

QByteArray FileVersionMarker(const TFileVersion& v)
{
    return MarkerPrefix() + QByteArray::number(v.Major) + '.' + QByteArray::number(v.Minor) + '.' +
           QByteArray::number(v.Release) + '.' + QByteArray::number(v.Build) + '\0';
}

bool ReadFileVersion(const QString& aFileName, TFileVersion& aVersion)
{
    aVersion = {};
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray prefix = MarkerPrefix();
    constexpr qsizetype kMarkerMax = 64; // prefix plus four 5-digit numbers, dots and NUL
    constexpr qint64 kBlock = 1 << 20;
    // Blocks overlap by one marker length so a marker across a block edge is found.
    QByteArray window;
    while (true) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty())
            break;
        window += block;
        qsizetype from = 0;
        for (qsizetype at = window.indexOf(prefix, from); at >= 0; at = window.indexOf(prefix, from)) {
            const char* start = window.constData() + at + prefix.size();
            if (ParseMarker(start, window.constData() + window.size(), aVersion))
                return true;
            from = at + 1;
        }
        window = window.right(std::min<qsizetype>(window.size(), kMarkerMax));
    }
    aVersion = {};
    return false;
}
