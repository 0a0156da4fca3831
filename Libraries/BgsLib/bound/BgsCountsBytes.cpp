// A count's state written to bytes and read back, every size checked before it allocates.
#include "BgsCounts.h"

#include "BgsCountKernel.h"

#include <cstring>
#include <type_traits>

namespace bgsb {

namespace {

// Load rejects any buffer whose first four bytes are not this value.
constexpr uint32_t kMagic = 0x43424C50; // "PLBC"
// Load accepts only this exact version, so any change to the layout Save writes needs a new
// number.
constexpr uint32_t kVersion = 1;

class TWriter {
public:
    explicit TWriter(std::vector<uint8_t>& aOut) : FOut(aOut) {}
    // Appends the value's raw bytes in the host's own byte order and layout, which is also how
    // TReader::Get reads them back.
    template <typename T> void Put(T aValue)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const size_t at = FOut.size();
        FOut.resize(at + sizeof(T));
        std::memcpy(FOut.data() + at, &aValue, sizeof(T));
    }
    template <typename T> void Put(const T* aData, size_t aCount)
    {
        // The prefix is an element count, not a byte count; TReader::Get(vector) checks it against
        // the elements' size.
        Put<uint64_t>(aCount);
        const size_t at = FOut.size();
        FOut.resize(at + aCount * sizeof(T));
        // Guards the copy because Save passes a null pointer with a zero count when no frames were
        // counted.
        if (aCount)
            std::memcpy(FOut.data() + at, aData, aCount * sizeof(T));
    }
    template <typename T> void Put(const std::vector<T>& aData) { Put(aData.data(), aData.size()); }

private:
    std::vector<uint8_t>& FOut;
};

class TReader {
public:
    TReader(const uint8_t* aData, size_t aSize) : FData(aData), FLeft(aSize) {}
    // On a short read this returns false and leaves the position unmoved.
    template <typename T> bool Get(T& aValue)
    {
        if (FLeft < sizeof(T))
            return false;
        std::memcpy(&aValue, FData, sizeof(T));
        FData += sizeof(T);
        FLeft -= sizeof(T);
        return true;
    }
    // A vector of exactly aExpected elements (or of any size up to what is left when aExpected < 0).
    template <typename T> bool Get(std::vector<T>& aData, int64_t aExpected)
    {
        uint64_t count = 0;
        // Comparing against FLeft / sizeof(T) keeps count * sizeof(T) from overflowing; for
        // example, with 10 bytes left and uint32_t elements, at most 2 elements pass.
        if (!Get(count) || count > FLeft / sizeof(T) || (aExpected >= 0 && count != static_cast<uint64_t>(aExpected)))
            return false;
        aData.resize(count);
        if (count)
            std::memcpy(aData.data(), FData, count * sizeof(T));
        FData += count * sizeof(T);
        FLeft -= count * sizeof(T);
        return true;
    }
    // Load requires this after the last field, so trailing bytes fail the load.
    bool AtEnd() const { return FLeft == 0; }

private:
    const uint8_t* FData;
    size_t FLeft;
};

} // namespace

std::vector<uint8_t> TBgsCounts::Save() const
{
    std::vector<uint8_t> out;
    TWriter w(out);
    // Load takes counted == 0 to mean no frames, and it requires frames == 0 then.
    const bool counted = FFrames > 0;
    w.Put(kMagic);
    w.Put(kVersion);
    w.Put(static_cast<uint8_t>(FMethod));
    w.Put(static_cast<uint8_t>(FLayout));
    w.Put(static_cast<uint8_t>(FCounts.Wide()));
    w.Put(static_cast<uint8_t>(counted));
    w.Put(FRowBytes);
    w.Put(FRows);
    w.Put(FFrames);
    w.Put(FUniform);
    w.Put(FUsed);
    w.Put(FSums); // an average's plan is its sums: every lane has bytes either way
    // The empty uint16_t array keeps the layout fixed, and Load reads it back as narrow counts
    // with 0 expected.
    if (!counted)
        w.Put<uint16_t>(nullptr, 0);
    else if (FCounts.Wide())
        w.Put(FCounts.Broad(), static_cast<size_t>(FCounts.Size()));
    else
        w.Put(FCounts.Narrow(), static_cast<size_t>(FCounts.Size()));
    // These six vectors are written in this order, and Load reads them in the same order: five of
    // lane length, then the strip flags.
    for (const std::vector<uint8_t>* v : {&FBase, &FWide, &FLo, &FHi, &FState, &FStripActive})
        w.Put(*v);
    w.Put(FFullLanes);
    return out;
}

bool TBgsCounts::Load(const uint8_t* aData, size_t aSize)
{
    TReader r(aData, aSize);
    uint32_t magic = 0, version = 0;
    uint8_t method = 0, layout = 0, wide = 0, counted = 0;
    int32_t rowBytes = 0, rows = 0;
    int64_t frames = 0, uniform = 0;
    // The header fields are read in the order Save wrote them, and each read's width must match
    // the type of the field Save wrote.
    if (!r.Get(magic) || magic != kMagic || !r.Get(version) || version != kVersion || !r.Get(method) ||
        !r.Get(layout) || !r.Get(wide) || !r.Get(counted) || !r.Get(rowBytes) || !r.Get(rows) || !r.Get(frames) ||
        !r.Get(uniform))
        return false;
    const auto m = static_cast<TBGSMethod>(method);
    const auto l = static_cast<bgs::TLayout>(layout);
    // The layout's numeric value is the divisor here, so rowBytes must be a whole multiple of it,
    // and the quotient goes to PaddedLanes as the width.
    if ((m != TBGSMethod::bmMedian && m != TBGSMethod::bmAverage) ||
        (l != bgs::TLayout::Gray8 && l != bgs::TLayout::Bgr24 && l != bgs::TLayout::Bgra32) || rowBytes <= 0 ||
        rows <= 0 || rowBytes % static_cast<int32_t>(l) != 0 || frames < 0 || uniform < 0 || uniform > frames ||
        (!counted && frames != 0))
        return false;
    // Every lane has at least a state byte or a sum below, so a lane count past the bytes is no count.
    const int64_t lanes = TBgsBatch::PaddedLanes(l, rowBytes / static_cast<int32_t>(l), rows);
    if (lanes > static_cast<int64_t>(aSize))
        return false;
    const bool median = m == TBGSMethod::bmMedian;
    std::vector<uint32_t> used;
    std::vector<uint64_t> sums;
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> broad;
    std::vector<uint8_t> base, wideSteps, lo, hi, state, stripActive;
    std::vector<uint32_t> fullLanes;
    // A median keeps kThresholds counts per lane; an average keeps no counts, only sums.
    const int64_t cells = median ? lanes * detail::kThresholds : 0;
    // `used` may be empty or hold exactly one entry per lane. `sums` exist only for an average,
    // one per lane.
    if (!r.Get(used, -1) || (!used.empty() && static_cast<int64_t>(used.size()) != lanes) ||
        !r.Get(sums, median ? 0 : lanes))
        return false;
    // Wide counted state reads the 32-bit counts. Otherwise it reads 16-bit counts: cells of them
    // when counted, none when not.
    if (wide && counted ? !r.Get(broad, cells) : !r.Get(narrow, counted ? cells : 0))
        return false;
    for (std::vector<uint8_t>* v : {&base, &wideSteps, &lo, &hi, &state})
        if (!r.Get(*v, median ? lanes : 0))
            return false;
    // The strip flags number lanes / kStripLanes, using integer division.
    if (!r.Get(stripActive, lanes / detail::kStripLanes) || !r.Get(fullLanes, -1) || !r.AtEnd())
        return false;
    // Each listed full lane stands for 256 cells, so a median's list may hold at most cells / 256
    // entries.
    if (median && static_cast<int64_t>(fullLanes.size()) * 256 > cells)
        return false;
    for (const uint32_t lane : fullLanes)
        if (lane >= lanes)
            return false;
    for (const uint8_t s : state)
        if (s > kNoValue)
            return false;

    // Every check above returns before this point, so a failed Load leaves the object's state as
    // it was.
    FMethod = m;
    FLayout = l;
    FRowBytes = rowBytes;
    FRows = rows;
    FLanes = lanes;
    FFrames = frames;
    FUniform = uniform;
    FUsed = std::move(used);
    FSums = std::move(sums);
    // Reset sizes the counts before the copy. When nothing was counted, no bytes are copied into
    // them.
    FCounts.Reset(cells, wide);
    if (counted && wide)
        std::memcpy(FCounts.Broad(), broad.data(), broad.size() * sizeof(uint32_t));
    else if (counted)
        std::memcpy(FCounts.Narrow(), narrow.data(), narrow.size() * sizeof(uint16_t));
    FBase = std::move(base);
    FWide = std::move(wideSteps);
    FLo = std::move(lo);
    FHi = std::move(hi);
    FState = std::move(state);
    FStripActive = std::move(stripActive);
    FFullLanes = std::move(fullLanes);
    return true;
}

} // namespace bgsb
