// Writes a small lossless clip of a moving synthetic scene, for the tests that run the programs
// as a user would (the FFmpeg command line need not be installed).
// pelundo_make_clip OUT.mkv|OUT.avi FRAMES WIDTH HEIGHT
#include "VideoTestEncoder.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: pelundo_make_clip OUT.mkv|OUT.avi FRAMES WIDTH HEIGHT\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int frames = QByteArray(argv[2]).toInt(), width = QByteArray(argv[3]).toInt(),
              height = QByteArray(argv[4]).toInt();
    if (frames < 1 || frames > 10000 || width < 16 || width > 4096 || height < 16 || height > 4096) {
        std::fprintf(stderr, "pelundo_make_clip: 1-10000 frames of 16-4096 pixels a side\n");
        return 2;
    }
    try {
        TTestVideoWriter writer(out, out.endsWith(QLatin1String(".avi")) ? "avi" : "matroska", "ffv1");
        for (const TBitmap& frame : SyntheticFrames(frames, width, height))
            writer.Write(frame);
        writer.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelundo_make_clip: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
