#pragma once
// Median selection networks, built at compile time: Batcher's odd-even merge sort
// for the next power of two, cut to the real input count (comparators that touch a
// missing input would only meet +infinity), then pruned backwards to the
// comparators whose outputs still reach the middle position.
#include <cstdint>

namespace bgs::detail {

enum TKeep : uint8_t { kKeepBoth, kKeepMin, kKeepMax };

// After the comparator the smaller value sits at A and the larger at B; Keep says
// which of the two results the median still reads.
struct TComparator {
    uint8_t A = 0;
    uint8_t B = 0;
    TKeep Keep = kKeepBoth;
};

constexpr int kNetworkMaxInputs = 64;
constexpr int kNetworkMaxComparators = 543; // Batcher's network for 64 inputs

struct TMedianNetwork {
    int Count = 0;
    TComparator Ops[kNetworkMaxComparators] = {};
};

// The comparators that leave the value of rank aInputs div 2 at index aInputs div 2.
constexpr TMedianNetwork MakeMedianNetwork(int aInputs)
{
    int width = 1;
    while (width < aInputs)
        width *= 2;
    TComparator sorter[kNetworkMaxComparators] = {};
    int sorterCount = 0;
    for (int p = 1; p < width; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < width; j += 2 * k)
                for (int i = 0; i < k && i + j + k < width; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < aInputs)
                        sorter[sorterCount++] = {uint8_t(i + j), uint8_t(i + j + k), kKeepBoth};

    bool needed[kNetworkMaxInputs] = {};
    needed[aInputs / 2] = true;
    TComparator kept[kNetworkMaxComparators] = {};
    int keptCount = 0;
    for (int c = sorterCount - 1; c >= 0; --c) {
        const TComparator op = sorter[c];
        const bool wantMin = needed[op.A];
        const bool wantMax = needed[op.B];
        if (!wantMin && !wantMax)
            continue;
        kept[keptCount++] = {op.A, op.B, wantMin && wantMax ? kKeepBoth : wantMin ? kKeepMin : kKeepMax};
        needed[op.A] = needed[op.B] = true;
    }
    TMedianNetwork network;
    for (int c = keptCount - 1; c >= 0; --c)
        network.Ops[network.Count++] = kept[c];
    return network;
}

} // namespace bgs::detail
