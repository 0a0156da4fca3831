// Writes the Python tests' video clip: a still scene crossed by a moving block, FFV1 in
// Matroska (or H.264 in MP4 for a name ending in .mp4), so that pytest needs no encoder.
#include "VideoTestEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

// Exit status 2 is a usage error and 1 an encoding failure; success returns 0.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: pelundo_test_clip OUTPUT WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // std::atoi gives 0 for text that is not a number, so such an argument fails the check below.
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    // Sixteen rows and columns keep the 8 x 8 block inside the picture: with 16 rows it covers
    // rows 4 to 11.
    if (width < 16 || height < 16 || frames < 1) {
        std::fprintf(stderr, "pelundo_test_clip: the clip needs at least 16 x 16 pixels and one frame\n");
        return 2;
    }
    try {
        // The suffix test is case-sensitive: a name ending in .MP4 gets Matroska and FFV1.
        const bool mp4 = output.endsWith(QLatin1String(".mp4"));
        TTestVideoWriter writer(output, mp4 ? "mp4" : "matroska", mp4 ? "libx264" : "ffv1");
        TBitmap frame(width, height);
        for (int i = 0; i < frames; ++i) {
            // bx stays below width - 8 because i < frames: width 64, 10 frames, i = 9 gives 9 * 56
            // / 10 = 50, so the block covers columns 50 to 57.
            const int bx = i * (width - 8) / frames;
            for (int y = 0; y < height; ++y) {
                uint8_t* row = frame.ScanLine(y);
                for (int x = 0; x < width; ++x) {
                    const bool block = x >= bx && x < bx + 8 && y >= height / 4 && y < height / 4 + 8;
                    row[4 * x + 0] = block ? 20 : static_cast<uint8_t>(x * 255 / width);
                    row[4 * x + 1] = block ? 240 : static_cast<uint8_t>(y * 255 / height);
                    // Outside the block this byte also shifts by i % 3, repeating every three
                    // frames; the mask keeps it within 0 to 255.
                    row[4 * x + 2] = block ? 30 : static_cast<uint8_t>((x + y + i % 3) & 0xFF);
                    row[4 * x + 3] = 255;
                }
            }
            writer.Write(frame);
        }
        writer.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelundo_test_clip: %s\n", e.what());
        return 1;
    }
    return 0;
}
