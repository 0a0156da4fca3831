// Cutting the frames into shares and dealing out whole inputs.
#include "ClusterShares.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Where a share starts: before input Item (At = -inf) or inside it, at time At.
struct TCut {
    int Item = 0;
    double At = -kInf;
};

} // namespace

TInputLength MeasureInput(const TBgsInput& aInput, const TVideoOptions& aVideo)
{
    TInputLength length;
    if (!aInput.Video)
        return length;
    // A video starts at 0 frames, so one that fails to open counts as of unknown length.
    length.Frames = 0;
    TVideoReader reader;
    if (!reader.Open(aInput.File, aVideo))
        return length;
    const TVideoInfo& info = reader.Info();
    length.Frames = static_cast<double>(reader.ExpectedFrames());
    // With a Duration the end is clamped to the file: Start 10 and Duration 30 give 35 on a 35 s
    // file and 40 on a 60 s file.
    const double end = aVideo.Duration > 0 ? std::min(info.Duration, aVideo.Start + aVideo.Duration) : info.Duration;
    length.Begin = aVideo.Start;
    length.End = end;
    length.Cuttable = aVideo.Step == 1 && aVideo.Frames == 0 && length.Frames > 1 && end > aVideo.Start;
    return length;
}

TSharePlan CutIntoShares(const QList<TBgsInput>& aInputs, const std::vector<TInputLength>& aLengths, int aShares)
{
    TSharePlan plan;
    const int n = static_cast<int>(aInputs.size());
    aShares = std::max(1, aShares);
    double total = 0;
    bool known = true;
    for (const TInputLength& length : aLengths) {
        total += length.Frames;
        known = known && length.Frames > 0;
    }
    // The total counts only when every input says its length; one unknown makes it 0.
    plan.Frames = known ? std::llround(total) : 0;
    // A video that does not say its length still goes somewhere: it counts as one frame.
    std::vector<double> weight(n);
    for (int i = 0; i < n; ++i)
        weight[i] = std::max(1.0, aLengths[i].Frames);
    total = std::accumulate(weight.begin(), weight.end(), 0.0);

    // cuts[0] stays {0, -inf}, before the first input; cuts[aShares] is before input n, past the
    // end.
    std::vector<TCut> cuts(aShares + 1);
    cuts[aShares] = {n, -kInf};
    int item = 0;
    double before = 0; // frames of the inputs before item
    for (int s = 1; s < aShares; ++s) {
        // Weights 100, 50, 50 into 3 shares give targets 66.7 and 133.3. The first lands 0.667
        // into input 0: a cuttable video is cut at that fraction of its span, an uncuttable input
        // goes wholly to share 0 since 0.667 >= 0.5. The second lands 0.667 into input 1.
        const double target = total * s / aShares;
        while (item < n && before + weight[item] <= target) {
            before += weight[item];
            ++item;
        }
        TCut cut{item, -kInf};
        if (item < n) {
            const TInputLength& length = aLengths[item];
            const double into = (target - before) / weight[item];
            if (length.Cuttable)
                cut.At = length.Begin + into * (length.End - length.Begin);
            else if (into >= 0.5)
                cut.Item = item + 1;
        }
        // Cuts never go back (a share may be empty).
        const TCut& last = cuts[s - 1];
        // An earlier cut that lies later in the inputs replaces this one, keeping cuts in order;
        // the share between two equal cuts is empty.
        if (cut.Item < last.Item || (cut.Item == last.Item && cut.At < last.At))
            cut = last;
        cuts[s] = cut;
    }
    for (int s = 0; s < aShares; ++s) {
        const TCut a = cuts[s], b = cuts[s + 1];
        QList<TBgsInput> share;
        for (int i = a.Item; i <= std::min(b.Item, n - 1); ++i) {
            if (i == b.Item && !std::isfinite(b.At))
                break; // input b.Item starts the next share
            TBgsInput input = aInputs[i];
            if (i == a.Item && std::isfinite(a.At))
                input.From = a.At;
            if (i == b.Item)
                input.To = b.At;
            // Equal cuts inside one video give From == To, and that empty piece is dropped.
            if (input.From < input.To)
                share.append(input);
        }
        plan.Shares.append(share);
    }
    return plan;
}

// Greedy: stable_sort keeps the inputs' order among equal sizes, and min_element takes the first
// least-loaded process. Sizes 5, 3, 3, 2 on two processes give owners 0, 1, 1, 0 and loads 7 and
// 6.
std::vector<int> DealOut(const std::vector<double>& aSizes, int aProcesses)
{
    std::vector<int> order(aSizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return aSizes[a] > aSizes[b]; });
    std::vector<double> load(std::max(1, aProcesses), 0.0);
    std::vector<int> owner(aSizes.size(), 0);
    for (const int i : order) {
        const int p = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
        owner[i] = p;
        load[p] += aSizes[i];
    }
    return owner;
}

QByteArray PackPlan(const TSharePlan& aPlan)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Layout: frames, share count, then per share its input count and each input's File, Video,
    // From, To; UnpackPlan reads them in the same order.
    out << static_cast<qint64>(aPlan.Frames) << static_cast<qint32>(aPlan.Shares.size());
    for (const QList<TBgsInput>& share : aPlan.Shares) {
        out << static_cast<qint32>(share.size());
        for (const TBgsInput& input : share)
            out << input.File << input.Video << input.From << input.To;
    }
    return bytes;
}

bool UnpackPlan(const QByteArray& aBytes, TSharePlan& aPlan)
{
    QDataStream in(aBytes);
    qint64 frames = 0;
    qint32 shares = 0;
    in >> frames >> shares;
    // A count above the byte total cannot be genuine, so damaged data is refused before its loop
    // starts.
    if (in.status() != QDataStream::Ok || shares < 0 || shares > aBytes.size())
        return false;
    // aPlan is cleared only after a good header; a later failure leaves the shares read so far in
    // it.
    aPlan = {};
    aPlan.Frames = frames;
    for (qint32 s = 0; s < shares; ++s) {
        qint32 count = 0;
        in >> count;
        if (in.status() != QDataStream::Ok || count < 0 || count > aBytes.size())
            return false;
        QList<TBgsInput> share;
        for (qint32 i = 0; i < count; ++i) {
            TBgsInput input;
            in >> input.File >> input.Video >> input.From >> input.To;
            share.append(input);
        }
        aPlan.Shares.append(share);
    }
    // A read past the end sets the stream's status, so truncated bytes end in false.
    return in.status() == QDataStream::Ok;
}
