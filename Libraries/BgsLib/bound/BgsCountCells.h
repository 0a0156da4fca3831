#pragma once
// The median's per-lane counts: 16-bit cells while a pass's frames fit them (half the
// memory), 32-bit cells past 65,535 frames, widened in place when a pass outgrows them.
#include <cstdint>
#include <vector>

namespace bgsb {

class TCountCells {
public:
    // The most frames 16-bit cells count.
    static constexpr int64_t kNarrowFrames = 65535;

    void Reset(int64_t aCells, bool aWide);
    int64_t Size() const { return FWide ? static_cast<int64_t>(F32.size()) : static_cast<int64_t>(F16.size()); }
    bool Wide() const { return FWide; }
    // Makes room for counts up to 2^32 - 1, keeping the counts so far.
    void Widen();
    void Clear();
    uint32_t operator[](int64_t i) const { return FWide ? F32[i] : F16[i]; }
    // Adds another count of the same size, widening first when the sum may need it.
    void Add(const TCountCells& aOther, int64_t aFramesAfter);

    uint16_t* Narrow() { return FWide ? nullptr : F16.data(); }
    uint32_t* Broad() { return FWide ? F32.data() : nullptr; }
    const uint16_t* Narrow() const { return FWide ? nullptr : F16.data(); }
    const uint32_t* Broad() const { return FWide ? F32.data() : nullptr; }

private:
    bool FWide = false;
    std::vector<uint16_t> F16;
    std::vector<uint32_t> F32;
};

} // namespace bgsb
