#pragma once
// Row kernels written once over a vector trait T and compiled once per instruction
// set. Every byte lane is its own channel, so a row is just a run of bytes; only the
// fourth byte of 32-bit pixels is special. Include only from the per-set sources:
// everything here has internal linkage so that no function compiled for one set can
// be picked by the linker for another.
//
// The trait T supplies: V, kBytes, kRadixStrip (the widest), kAverageStrip, Load, Store,
// Zero, Set1_8/16/32, And, Or, Select (mask ? a : b bitwise), MinU8, MaxU8, Add16, Sub16, Mullo16,
// MulhiU16, Srli16By8, Slli16By8, Srl16 (by a run-time count), Cmpeq16 (all-ones
// lanes), Ordered (bytes mapped so that CountGT8 orders them as unsigned ones),
// CountGT8 (count + (v > t) per byte in that order), GE8 and GE16 (unsigned a >= b
// as all-ones lanes); kPacksColours, and where it is true PackColours (the colour bytes
// of a vector of 32-bit pixels in its first three quarters, the last quarter zero) and
// UnpackColours (the reverse, fourth bytes zero).
#include "RastBGSIsa.h"
#include "RastBGSNetwork.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace bgs::detail {
namespace {

// Up to this many frames the median runs a selection network (measured faster than
// the radix select up to 64 frames, with every instruction set); beyond it a
// bitwise radix select that reads every frame eight times, from cache after the first.
constexpr int kNetworkFrames = kNetworkMaxInputs;
// The most frames whose byte sums plus half the count still fit 16-bit lanes.
constexpr int kSum16Frames = 256;
// 255 frames: the most whose counts fit byte lanes.
constexpr int kCount8Frames = 255;

template <class T> inline typename T::V FourthBytes() { return T::Set1_32(0xFF000000u); }

// Frames are read as many sequential streams at once, more than the processor's
// prefetcher follows; asking for the line this far ahead keeps the reads at the
// memory's pace. Once per cache line. Locality 3 brings the line into every cache
// level, 2 stops at the second.
constexpr ptrdiff_t kPrefetchAhead = 512;

template <int Locality = 3>
inline void PrefetchLine(const uint8_t* aRow, ptrdiff_t x)
{
    if ((x & 63) == 0)
        __builtin_prefetch(aRow + x + kPrefetchAhead, 0, Locality);
}

// Runs F over a row: strips of F::kStrip vectors, single vectors, then the last
// partial vector redone so that it ends at the row's end (every lane's result only
// depends on its own position, so overlapping lanes get the same values again).
// A row narrower than one vector is copied into zero-padded scratch rows.
template <class T, class F>
void WalkRow(const TRowArgs& a, const F& f)
{
    constexpr ptrdiff_t vb = T::kBytes;
    constexpr ptrdiff_t strip = F::kStrip * vb;
    const ptrdiff_t bytes = a.Bytes;
    if (bytes >= vb) {
        ptrdiff_t x = 0;
        for (; x + strip <= bytes; x += strip)
            f.template Run<F::kStrip>(a.Rows, a.Dst, x);
        for (; x + vb <= bytes; x += vb)
            f.template Run<1>(a.Rows, a.Dst, x);
        if (x < bytes)
            f.template Run<1>(a.Rows, a.Dst, bytes - vb);
        return;
    }
    if (bytes <= 0)
        return;
    uint8_t* copies = a.ScratchBytes;
    for (int32_t i = 0; i < a.Count; ++i) {
        uint8_t* copy = copies + static_cast<ptrdiff_t>(i) * vb;
        memset(copy, 0, vb);
        memcpy(copy, a.Rows[i], bytes);
        a.ScratchRows[i] = copy;
    }
    uint8_t* dst = copies + static_cast<ptrdiff_t>(a.Count) * vb;
    memset(dst, 0, vb);
    memcpy(dst, a.Dst, bytes);
    f.template Run<1>(a.ScratchRows, dst, 0);
    memcpy(a.Dst, dst, bytes);
}

template <class T>
inline void StoreMedian(const uint8_t* const* aRows, int32_t aCount, bool aFourth, uint8_t* aDst, ptrdiff_t x,
                        typename T::V aValue)
{
    if (aFourth)
        aValue = T::Select(FourthBytes<T>(), T::Load(aRows[aCount / 2] + x), aValue);
    T::Store(aDst + x, aValue);
}

// ---- median of few frames: a selection network over registers ----

template <int N> inline constexpr TMedianNetwork kMedianNetwork = MakeMedianNetwork(N);

template <class T, int A, int B, int Keep>
inline void Compare(typename T::V* v)
{
    if constexpr (Keep == kKeepBoth) {
        const typename T::V low = T::MinU8(v[A], v[B]);
        v[B] = T::MaxU8(v[A], v[B]);
        v[A] = low;
    } else if constexpr (Keep == kKeepMin) {
        v[A] = T::MinU8(v[A], v[B]);
    } else {
        v[B] = T::MaxU8(v[A], v[B]);
    }
}

template <class T, int N, int... I>
inline void RunNetwork([[maybe_unused]] typename T::V* v, std::integer_sequence<int, I...>)
{
    (Compare<T, kMedianNetwork<N>.Ops[I].A, kMedianNetwork<N>.Ops[I].B, kMedianNetwork<N>.Ops[I].Keep>(v), ...);
}

template <class T, int... I>
inline void LoadFrames(typename T::V* v, const uint8_t* const* aRows, ptrdiff_t x, std::integer_sequence<int, I...>)
{
    ((PrefetchLine(aRows[I], x), v[I] = T::Load(aRows[I] + x)), ...);
}

template <class T, int N>
struct TMedianNetworkRow {
    static constexpr int kStrip = 1;
    bool Fourth = false;

    template <int K>
    void Run(const uint8_t* const* aRows, uint8_t* aDst, ptrdiff_t x) const
    {
        static_assert(K == 1);
        typename T::V v[N];
        LoadFrames<T>(v, aRows, x, std::make_integer_sequence<int, N>{});
        RunNetwork<T, N>(v, std::make_integer_sequence<int, kMedianNetwork<N>.Count>{});
        StoreMedian<T>(aRows, N, Fourth, aDst, x, v[N / 2]);
    }
};

template <class T, int N>
void MedianNetworkRow(const TRowArgs& a)
{
    WalkRow<T>(a, TMedianNetworkRow<T, N>{a.FourthByte});
}

// ---- median of many frames: bitwise radix select ----
// The answer is the largest t with #{v >= t} >= Count - Count div 2; its bits are
// found from the highest down, counting per lane against the candidate t, in eight
// passes over the strip of every frame. The first pass reads the strips from the
// frames (or from the tile they were copied into, see RadixMedianRow) and copies them
// one after another into the block, where the other seven find them packed and
// aligned: no row pointer per frame, and the first-level cache holds them whole
// wherever the frames lie. The copies hold every byte in the trait's order
// (T::Ordered), in which v >= t is one compare, v > t - 1. While the passes count, the
// lines of the strip two ahead are asked for, spread over all eight passes, so that
// memory works under the counting rather than before it.

template <class T, int KStrip>
struct TMedianRadixRow {
    using V = typename T::V;
    static constexpr int kStrip = KStrip;
    static constexpr ptrdiff_t kFrameBytes = KStrip * T::kBytes; // one frame's strip in the block
    static constexpr int kPasses = 8;
    int32_t Count = 0;
    bool Fourth = false;
    uint8_t* Block = nullptr;

    // Counts per lane the frames aFirst .. aLast-1 above aAbove (ordered), from the
    // block or, in the first pass, from the frames into the block. Frame aFirst + j
    // asks for the lines of its strip two ahead in pass j mod 8.
    template <int K, bool First>
    void CountAbove(const uint8_t* const* aRows, ptrdiff_t x, int32_t aFirst, int32_t aLast, int aPass,
                    const V* aAbove, V* aCounts) const
    {
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            aCounts[k] = T::Zero();
        uint8_t* const block = Block;
        const auto prefetch = [&](int32_t i) {
            for (ptrdiff_t line = 0; line < kFrameBytes; line += 64)
                __builtin_prefetch(aRows[i] + x + 2 * kFrameBytes + line, 0, 2);
        };
        const auto count = [&](int32_t i) {
            // Locals: the stores to the block could alias the row table for the compiler.
            const uint8_t* row = aRows[i] + x;
            uint8_t* copy = block + i * kFrameBytes;
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) {
                V v;
                if constexpr (First) {
                    v = T::Ordered(T::Load(row + k * T::kBytes));
                    T::Store(copy + k * T::kBytes, v);
                } else {
                    v = T::Load(copy + k * T::kBytes);
                }
                aCounts[k] = T::CountGT8(aCounts[k], v, aAbove[k]);
            }
        };
        // Whole groups of kPasses frames unrolled (a few per cent faster), then the rest.
        int32_t i = aFirst;
        for (; i + kPasses <= aLast; i += kPasses) {
            prefetch(i + aPass);
#pragma GCC unroll 8
            for (int j = 0; j < kPasses; ++j)
                count(i + j);
        }
        for (int32_t g = i + aPass; g < aLast; g += kPasses)
            prefetch(g);
        for (; i < aLast; ++i)
            count(i);
    }

    // Lanes whose count of frames above aAbove reaches aNeed, as all-ones bytes.
    template <int K, bool First>
    void Enough(const uint8_t* const* aRows, ptrdiff_t x, int aPass, const V* aAbove, int32_t aNeed,
                V* aEnough) const
    {
        V counts[K];
        if (Count <= kCount8Frames) {
            CountAbove<K, First>(aRows, x, 0, Count, aPass, aAbove, counts);
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                aEnough[k] = T::GE8(counts[k], T::Set1_8(static_cast<uint8_t>(aNeed)));
            return;
        }
        // Byte counts per block of 255 frames, widened into even and odd 16-bit lanes.
        V even[K], odd[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            even[k] = odd[k] = T::Zero();
        for (int32_t first = 0; first < Count; first += kCount8Frames) {
            const int32_t last = first + kCount8Frames < Count ? first + kCount8Frames : Count;
            CountAbove<K, First>(aRows, x, first, last, aPass, aAbove, counts);
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) {
                even[k] = T::Add16(even[k], T::And(counts[k], T::Set1_16(0x00FF)));
                odd[k] = T::Add16(odd[k], T::Srli16By8(counts[k]));
            }
        }
        const V need16 = T::Set1_16(static_cast<uint16_t>(aNeed));
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            aEnough[k] = T::Or(T::And(T::GE16(even[k], need16), T::Set1_16(0x00FF)),
                               T::And(T::GE16(odd[k], need16), T::Set1_16(0xFF00)));
    }

    template <int K>
    void Run(const uint8_t* const* aRows, uint8_t* aDst, ptrdiff_t x) const
    {
        const int32_t need = Count - Count / 2;
        V found[K], above[K], enough[K];
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            found[k] = T::Zero();
        for (int pass = 0; pass < kPasses; ++pass) {
            const int bit = 0x80 >> pass;
            // The candidate found | bit less one, as found | (bit - 1): found has no lower bits.
            const V below = T::Set1_8(static_cast<uint8_t>(bit - 1));
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                above[k] = T::Ordered(T::Or(found[k], below));
            if (pass == 0)
                Enough<K, true>(aRows, x, pass, above, need, enough);
            else
                Enough<K, false>(aRows, x, pass, above, need, enough);
            const V bitLanes = T::Set1_8(static_cast<uint8_t>(bit));
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                found[k] = T::Or(found[k], T::And(enough[k], bitLanes));
        }
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
            StoreMedian<T>(aRows, Count, Fourth, aDst, x + k * T::kBytes, found[k]);
    }
};

// aBytes (whole vectors) of 32-bit pixels from aSrc as their colour bytes at aDst,
// which takes a vector's quarter more.
template <class T>
void PackColourRun(const uint8_t* aSrc, ptrdiff_t aBytes, uint8_t* aDst)
{
    if constexpr (T::kPacksColours)
        for (ptrdiff_t b = 0; b < aBytes; b += T::kBytes)
            T::Store(aDst + b / 4 * 3, T::PackColours(T::Load(aSrc + b)));
}

// The reverse into aBytes of 32-bit pixels at aDst, their fourth bytes from aFourth;
// aPacked is read a vector's quarter past its end.
template <class T>
void UnpackColourRun(const uint8_t* aPacked, const uint8_t* aFourth, ptrdiff_t aBytes, uint8_t* aDst)
{
    if constexpr (T::kPacksColours)
        for (ptrdiff_t b = 0; b < aBytes; b += T::kBytes)
            T::Store(aDst + b,
                     T::Select(FourthBytes<T>(), T::Load(aFourth + b), T::UnpackColours(T::Load(aPacked + b / 4 * 3))));
}

// The widest strip, halving from K vectors, whose rows of every frame fit the cache share.
template <class T, int K>
void RadixMedianRow(const TRowArgs& a)
{
    if constexpr (K > 1)
        if (static_cast<ptrdiff_t>(K) * T::kBytes * a.Count > kRadixCacheBytes) {
            RadixMedianRow<T, K / 2>(a);
            return;
        }
    const TMedianRadixRow<T, K> strips{a.Count, a.FourthByte, a.Block};
    const ptrdiff_t bytes = a.Bytes;
    // Tiles of run bytes from the row's start; the last one ends at the row's end and may
    // cover bytes already done again (every lane's result depends only on its own frames'
    // bytes). Pixels stay whole: run is a multiple of the vector, bytes of the pixel size.
    // Equal runs: 7680 bytes in runs of 4032 would count 384 bytes twice, 2560 bytes in runs
    // of 2048 three fifths of the row.
    const ptrdiff_t run = RadixRowRun(a.Count, bytes, T::kBytes);
    if (run == 0) {
        WalkRow<T>(a, strips);
        return;
    }
    uint8_t* const tile = a.Block + RadixStripBlockBytes(a.Count);
    // The fourth bytes of 32-bit pixels are not counted: the tile holds only the colour
    // bytes, a quarter less to count, and their medians are spread back into the pixels.
    // (Runs of whole vectors only: a row shorter than a tile is one run of its own length.)
    const bool packed = T::kPacksColours && a.FourthByte && run % T::kBytes == 0 && run / 4 * 3 >= T::kBytes;
    const ptrdiff_t tileRun = packed ? run / 4 * 3 : run;
    // An odd number of lines from one run's start to the next spreads the runs over every
    // cache set; with an even one (4032 + 64 = 4096 bytes) every run began in the same set.
    // Packing stores whole vectors: the last one reaches past its run.
    const ptrdiff_t stride = ((tileRun + (packed ? T::kBytes : 0) + 63) / 64 | 1) * 64;
    for (int32_t i = 0; i < a.Count; ++i)
        a.TileRows[i] = tile + i * stride;
    uint8_t* const packedDst = tile + a.Count * stride;
    TRowArgs t = a;
    t.Rows = a.TileRows;
    t.Bytes = static_cast<int32_t>(tileRun);
    const TMedianRadixRow<T, K> tileStrips{a.Count, a.FourthByte && !packed, a.Block};
    for (ptrdiff_t x = 0; x < bytes; x += run) {
        const ptrdiff_t start = x + run <= bytes ? x : bytes - run;
        for (int32_t i = 0; i < a.Count; ++i) {
            if (i + 1 < a.Count)
                for (ptrdiff_t line = 0; line < run; line += 64)
                    __builtin_prefetch(a.Rows[i + 1] + start + line, 0, 3);
            if (packed)
                PackColourRun<T>(a.Rows[i] + start, run, tile + i * stride);
            else
                memcpy(tile + i * stride, a.Rows[i] + start, static_cast<size_t>(run));
        }
        t.Dst = packed ? packedDst : a.Dst + start;
        WalkRow<T>(t, tileStrips);
        if (packed)
            UnpackColourRun<T>(packedDst, a.Rows[a.Count / 2] + start, run, a.Dst + start);
    }
}

template <class T, int... N>
constexpr TRowFn kMedianNetworkRows[] = {nullptr, &MedianNetworkRow<T, N + 1>...};

template <class T, int... N>
constexpr const TRowFn* MedianNetworkTable(std::integer_sequence<int, N...>)
{
    return kMedianNetworkRows<T, N...>;
}

template <class T>
void MedianRow(const TRowArgs& a)
{
    if (a.Count <= kNetworkFrames) {
        constexpr const TRowFn* table = MedianNetworkTable<T>(std::make_integer_sequence<int, kNetworkFrames>{});
        table[a.Count](a);
        return;
    }
    RadixMedianRow<T, T::kRadixStrip>(a);
}

// ---- average: sums in 16-bit lanes, exact division with ties to even ----

inline uint8_t RoundHalfEven(uint32_t aSum, uint32_t aCount)
{
    uint32_t q = aSum / aCount;
    const uint32_t r = aSum - q * aCount;
    if (2 * static_cast<uint64_t>(r) > aCount || (2 * static_cast<uint64_t>(r) == aCount && (q & 1)))
        ++q;
    return static_cast<uint8_t>(q);
}

template <class T>
struct TAverageRow {
    using V = typename T::V;
    static constexpr int kStrip = T::kAverageStrip;
    int32_t Count = 0;
    bool Fourth = false;
    // Division of 16-bit lanes by Count: t = mulhi(u, Magic), q = (t + (u - t) / 2) >> Shift.
    uint16_t Magic = 0;
    int Shift = 0;

    explicit TAverageRow(int32_t aCount, bool aFourth) : Count(aCount), Fourth(aFourth)
    {
        int log2 = 0; // ceil(log2(Count))
        while ((1 << log2) < aCount)
            ++log2;
        Magic = static_cast<uint16_t>(65536u * ((1u << log2) - static_cast<uint32_t>(aCount)) / aCount + 1);
        Shift = log2 - 1;
    }

    // s / Count rounded half to even, for s <= 255 * Count in 16-bit lanes:
    // floor((s + Count div 2) / Count) rounds halves up; they occur only for an even
    // Count, exactly when the division leaves no remainder, and then go back to even.
    V Divide(V s) const
    {
        if (Count == 1)
            return s;
        const V count = T::Set1_16(static_cast<uint16_t>(Count));
        const V u = T::Add16(s, T::Set1_16(static_cast<uint16_t>(Count / 2)));
        const V t = T::MulhiU16(u, T::Set1_16(Magic));
        V q = T::Srl16(T::Add16(t, T::Srl16(T::Sub16(u, t), 1)), Shift);
        if (Count % 2 == 0) {
            const V one = T::Set1_16(1);
            const V tie = T::Cmpeq16(T::Sub16(u, T::Mullo16(q, count)), T::Zero());
            q = T::Sub16(q, T::And(tie, T::And(q, one)));
        }
        return q;
    }

    // Sums of the even and odd bytes of each 16-bit lane: the lanes' own sum holds
    // even + 256 * odd (mod 65536), so the even sum needs no mask per frame.
    template <int K>
    void Sum16(const uint8_t* const* aRows, ptrdiff_t x, int32_t aFirst, int32_t aLast, V* aEven, V* aOdd) const
    {
        for (int k = 0; k < K; ++k)
            aEven[k] = aOdd[k] = T::Zero();
        for (int32_t i = aFirst; i < aLast; ++i)
            for (int k = 0; k < K; ++k) {
                PrefetchLine(aRows[i], x + k * T::kBytes);
                const V v = T::Load(aRows[i] + x + k * T::kBytes);
                aEven[k] = T::Add16(aEven[k], v);
                aOdd[k] = T::Add16(aOdd[k], T::Srli16By8(v));
            }
        for (int k = 0; k < K; ++k)
            aEven[k] = T::Sub16(aEven[k], T::Slli16By8(aOdd[k]));
    }

    template <int K>
    void Run(const uint8_t* const* aRows, uint8_t* aDst, ptrdiff_t x) const
    {
        V result[K], even[K], odd[K];
        if (Count <= kSum16Frames) {
            Sum16<K>(aRows, x, 0, Count, even, odd);
            for (int k = 0; k < K; ++k)
                result[k] = T::Or(Divide(even[k]), T::Slli16By8(Divide(odd[k])));
        } else {
            // Many frames: blocks of 16-bit sums gathered into 32-bit ones.
            constexpr int lanes = K * T::kBytes;
            uint32_t sums[lanes] = {};
            uint16_t part[2][T::kBytes / 2];
            for (int32_t first = 0; first < Count; first += kSum16Frames) {
                const int32_t last = first + kSum16Frames < Count ? first + kSum16Frames : Count;
                Sum16<K>(aRows, x, first, last, even, odd);
                for (int k = 0; k < K; ++k) {
                    T::Store(reinterpret_cast<uint8_t*>(part[0]), even[k]);
                    T::Store(reinterpret_cast<uint8_t*>(part[1]), odd[k]);
                    for (int j = 0; j < T::kBytes / 2; ++j) {
                        sums[k * T::kBytes + 2 * j] += part[0][j];
                        sums[k * T::kBytes + 2 * j + 1] += part[1][j];
                    }
                }
            }
            uint8_t bytes[lanes];
            for (int j = 0; j < lanes; ++j)
                bytes[j] = RoundHalfEven(sums[j], static_cast<uint32_t>(Count));
            for (int k = 0; k < K; ++k)
                result[k] = T::Load(bytes + k * T::kBytes);
        }
        for (int k = 0; k < K; ++k) {
            uint8_t* dst = aDst + x + k * T::kBytes;
            // The fourth byte of 32-bit pixels keeps what the background holds.
            T::Store(dst, Fourth ? T::Select(FourthBytes<T>(), T::Load(dst), result[k]) : result[k]);
        }
    }
};

template <class T>
void AverageRow(const TRowArgs& a)
{
    WalkRow<T>(a, TAverageRow<T>(a.Count, a.FourthByte));
}

template <class T>
constexpr TRowKernels MakeRowKernels()
{
    return {&MedianRow<T>, &AverageRow<T>, T::kBytes};
}

} // namespace
} // namespace bgs::detail
