#pragma once
// Count kernels over a vector of BGSB_VECTOR_BYTES bytes; included once by each
// per-instruction-set source, so everything here has internal linkage.
#include "BgsCountKernel.h"

#include <cstring>

#ifndef BGSB_VECTOR_BYTES
#error "define BGSB_VECTOR_BYTES before including BgsCountVector.h"
#endif

namespace bgsb::detail {
namespace {

constexpr int kVB = BGSB_VECTOR_BYTES;
// A batch is read as one stream per frame, more than the prefetcher follows; each
// strip asks for the lines a few strips ahead.
constexpr int64_t kPrefetchAhead = 8 * kStripLanes;
constexpr int kVectors = kStripLanes / kVB;
typedef uint8_t VU8 __attribute__((vector_size(kVB)));
typedef uint16_t VU16 __attribute__((vector_size(kVB)));

inline VU8 Load(const uint8_t* p)
{
    VU8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline VU8 Splat(uint8_t a) { return VU8{} + a; }

// The code of each value against its lane's thresholds: 0 below the lowest, else
// 1 + the number of further thresholds it reaches (at most 16), so that
// value >= threshold k exactly when code > k.
inline VU8 Code(VU8 v, VU8 base, VU8 wide)
{
    const VU8 ge = (VU8)(v >= base);
    const VU8 d = v - base;
    const VU8 shifted = (VU8)(((VU16)d >> 4) & (VU16)(VU8{} + 0x0F));
    VU8 steps = (wide & shifted) | (~wide & d);
    steps = steps < Splat(15) ? steps : Splat(15);
    return ge & (steps + 1);
}

// A strip's per-batch byte counts added into the pass's cells.
template <class C>
inline void AddBytes(C* aDst, VU8 aCounts)
{
    for (int l = 0; l < kVB; ++l)
        aDst[l] = static_cast<C>(aDst[l] + aCounts[l]);
}

void MedianStrips(const TCountArgs& a, int32_t aFirst, int32_t aLast)
{
    TStripRows rows(a);
    for (int32_t s = aFirst; s < aLast; ++s) {
        if (!a.StripActive[s])
            continue;
        rows.Select(s);
        const int64_t lane0 = static_cast<int64_t>(s) * kStripLanes;
        const int64_t counts = lane0 * kThresholds;
        for (int j = 0; j < kVectors; ++j) {
            const int64_t lane = lane0 + j * kVB;
            const VU8 base = Load(a.Base + lane);
            const VU8 wide = Load(a.Wide + lane);
            VU8 c[kThresholds] = {};
            VU8 used = {};
            for (int32_t i = 0; i < a.Frames; ++i) {
                if (j == 0)
                    __builtin_prefetch(rows.Rows[i] + (lane - rows.Offset) + kPrefetchAhead);
                VU8 code = Code(Load(rows.Rows[i] + (lane - rows.Offset)), base, wide);
                if (a.AnyMask && a.Masks[i]) {
                    const VU8 m = Load(a.Masks[i] + lane);
                    code &= m;
                    used -= (VU8)(m != 0);
                } else if (a.AnyMask) {
                    used += 1;
                }
                for (int k = 0; k < kThresholds; ++k)
                    c[k] -= (VU8)(code > static_cast<uint8_t>(k));
            }
            for (int k = 0; k < kThresholds; ++k) {
                const int64_t at = counts + k * kStripLanes + j * kVB;
                if (a.Counts16)
                    AddBytes(a.Counts16 + at, c[k]);
                else
                    AddBytes(a.Counts32 + at, c[k]);
            }
            if (a.AnyMask)
                for (int l = 0; l < kVB; ++l)
                    a.Used[lane + l] += used[l];
        }
    }
}

void AverageStrips(const TCountArgs& a, int32_t aFirst, int32_t aLast)
{
    TStripRows rows(a);
    for (int32_t s = aFirst; s < aLast; ++s) {
        rows.Select(s);
        const int64_t lane0 = static_cast<int64_t>(s) * kStripLanes;
        for (int j = 0; j < kVectors; ++j) {
            const int64_t lane = lane0 + j * kVB;
            // Even and odd bytes summed in 16-bit lanes: 255 frames of 255 fit.
            VU16 even = {}, odd = {};
            VU8 used = {};
            const VU16 low = VU16{} + 0x00FF;
            for (int32_t i = 0; i < a.Frames; ++i) {
                if (j == 0)
                    __builtin_prefetch(rows.Rows[i] + (lane - rows.Offset) + kPrefetchAhead);
                VU8 v = Load(rows.Rows[i] + (lane - rows.Offset));
                if (a.AnyMask && a.Masks[i]) {
                    const VU8 m = Load(a.Masks[i] + lane);
                    v &= m;
                    used -= (VU8)(m != 0);
                } else if (a.AnyMask) {
                    used += 1;
                }
                even += (VU16)v & low;
                odd += (VU16)v >> 8;
            }
            for (int l = 0; l < kVB / 2; ++l) {
                a.Sums[lane + 2 * l] += even[l];
                a.Sums[lane + 2 * l + 1] += odd[l];
            }
            if (a.AnyMask)
                for (int l = 0; l < kVB; ++l)
                    a.Used[lane + l] += used[l];
        }
    }
}

constexpr TCountKernels kCountKernels = {&MedianStrips, &AverageStrips};

} // namespace
} // namespace bgsb::detail
