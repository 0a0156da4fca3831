#pragma once
// The version carried by an executable file. The build compiles the project's four
// version numbers into the program and embeds them in the executable as a marker text,
// so reading a file's version reads the file itself; a file without the marker has none.
#include <QString>
#include <cstdint>

struct TFileVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// The running program's own version.
TFileVersion ProgramVersion();
// The version embedded in a file; false (and all numbers 0) when it has none or cannot be read.
bool ReadFileVersion(const QString& aFileName, TFileVersion& aVersion);
// The marker text a file must contain for aVersion, as the build embeds it.
QByteArray FileVersionMarker(const TFileVersion& aVersion);
