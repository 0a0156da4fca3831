#pragma once
// The samples of the last window, oldest first: kept as decoded (8-bit 4:2:0, 37% of BGRA) in
// memory, or in a ring file when the window needs more than the memory allowed. Either way the
// frames it gives a build are byte for byte the samples' BGRA, so a plate from the ring file is
// the plate from memory.
#include "BgsFrameSource.h"
#include "VideoPicture.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// One sampled frame: the decoder's picture, or BGRA when its frames are not 4:2:0.
struct TSampleImage {
    std::unique_ptr<TVideoPicture> Picture;
    TBitmap Bgra;

    int32_t Width() const;
    int32_t Height() const;
    int64_t Bytes() const;
    int32_t RowStep() const;
    // Rows aY0 .. aY1-1 as BGRA; safe on several threads at once.
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const;
    // Flat bytes for the ring file (and back): empty when it cannot be packed.
    std::vector<uint8_t> Pack() const;
    static std::unique_ptr<TSampleImage> Unpack(const uint8_t* aData, int64_t aSize);
};

struct TSample {
    double Time = 0; // seconds from the start of the run
    std::shared_ptr<const TSampleImage> Image;
};

class TSampleRing {
public:
    // aCapacity samples at most; aMemory bytes for them (and the plate); aSpillDir holds the ring
    // file (empty: the system's temporary folder), which has no name and vanishes with the run.
    TSampleRing(int64_t aCapacity, int64_t aMemory, QString aSpillDir);
    ~TSampleRing();
    TSampleRing(const TSampleRing&) = delete;
    TSampleRing& operator=(const TSampleRing&) = delete;

    // Adds aSample, dropping the oldest past the capacity. The first sample decides between
    // memory and the ring file; a sample of another size or kind starts the ring over (*aRestarted).
    // False with aError when the ring file cannot be made or written.
    bool Add(const TSample& aSample, QString& aError, bool* aRestarted = nullptr);
    int64_t Count() const;
    int64_t Capacity() const;
    bool Spilled() const;
    double Time(int64_t aIndex) const;
    // The memory the samples take (0 spilled), and the bytes one sample takes in the ring file.
    int64_t MemoryBytes() const;
    int64_t SlotBytes() const;
    // Sample aIndex (oldest first) as the ring file holds it (packed); false when it cannot be read.
    bool Packed(int64_t aIndex, std::vector<uint8_t>& aBytes, QString& aError) const;
    // The samples, oldest first, as frames for BuildBackground; the ring must not change meanwhile.
    std::unique_ptr<TBgsFrameSource> Frames() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
