// The shares agreed, the series' shape agreed, the bounded engine run over summed counts.
#include "ClusterBuild.h"

#include "BgsBoundEngine.h"
#include "ClusterShards.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Writes width, height and pixel format, then orientation, ICC profile, Exif and XMP; UnpackFirst
// reads the same fields in the same order, so the two must change together.
QByteArray PackFirst(const std::array<int32_t, 3>& aShape, const TPhotoMeta& aPhoto)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << aShape[0] << aShape[1] << aShape[2] << static_cast<qint32>(aPhoto.Orientation) << aPhoto.Icc << aPhoto.Exif
        << aPhoto.Xmp;
    return bytes;
}

bool UnpackFirst(const QByteArray& aBytes, std::array<int32_t, 3>& aShape, TPhotoMeta& aPhoto)
{
    QDataStream in(aBytes);
    qint32 orientation = 1;
    in >> aShape[0] >> aShape[1] >> aShape[2] >> orientation >> aPhoto.Icc >> aPhoto.Exif >> aPhoto.Xmp;
    aPhoto.Orientation = orientation;
    // Succeeds only when every field was read and no bytes are left over, so an empty or truncated
    // array fails, as does one with extra data.
    return in.status() == QDataStream::Ok && in.atEnd();
}

// The job's processes on this machine: each takes its part of the machine's memory.
int64_t LocalProcesses()
{
    // The first variable that parses as a positive number wins; without either, this process
    // counts as alone and takes the whole default budget.
    for (const char* name : {"OMPI_COMM_WORLD_LOCAL_SIZE", "SLURM_NTASKS_PER_NODE"}) {
        bool ok = false;
        const int64_t n = qEnvironmentVariable(name).toLongLong(&ok);
        if (ok && n > 0)
            return n;
    }
    return 1;
}

// The default budget: a quarter of a machine's memory shared by the job's processes on it, the
// smallest over the machines, as every process must plan alike.
int64_t AgreedDefaultBudget(const TClusterComm& aComm)
{
    // Each process contributes its own share of its machine's budget; rank 0 keeps the smallest.
    // For example, shares of 4096 and 2048 give 2048 to every process.
    const QStringList all = aComm.Gather({QString::number(DefaultMemoryBudget() / LocalProcesses())});
    QByteArray least;
    if (aComm.Rank() == 0) {
        int64_t budget = INT64_MAX;
        for (const QString& one : all)
            budget = std::min<int64_t>(budget, one.toLongLong());
        least = QByteArray::number(static_cast<qlonglong>(budget));
    }
    // Other ranks call with an empty array and receive rank 0's figure, so all return the same
    // number.
    aComm.Broadcast(least);
    return least.toLongLong();
}

} // namespace

bool AgreeShares(const TClusterComm& aComm, const QList<TBgsInput>& aInputs, const TVideoOptions& aVideo,
                 TSharePlan& aPlan)
{
    QByteArray bytes;
    // Only rank 0 measures the inputs and cuts them into one share per process; the others get the
    // packed plan through the broadcast.
    if (aComm.Rank() == 0) {
        std::vector<TInputLength> lengths;
        for (const TBgsInput& input : aInputs)
            lengths.push_back(MeasureInput(input, aVideo));
        bytes = PackPlan(CutIntoShares(aInputs, lengths, aComm.Size()));
    }
    aComm.Broadcast(bytes);
    // Fails when the bytes do not unpack or the plan's share count differs from the number of
    // processes.
    return UnpackPlan(bytes, aPlan) && aPlan.Shares.size() == aComm.Size();
}

TSharedBuildReport BuildSharedBackground(const TClusterComm& aComm, TBgsFileSource& aShare, int64_t aFrames,
                                         TBGSMethod aMethod, const TBgsBuildOptions& aOptions, TBitmap& aBackground)
{
    TSharedBuildReport report;
    const auto log = [&](const QString& aLine) {
        if (aOptions.OnOutputLogInfo)
            aOptions.OnOutputLogInfo(aLine);
    };
    // The shards ask this callback for this share's failure text, empty while the share reads
    // fine.
    TClusterShards shards(aComm, [&] { return aShare.Failed() ? aShare.FailureText() : QString(); });
    if (aMethod != TBGSMethod::bmMedian && aMethod != TBGSMethod::bmAverage) {
        report.Error = QStringLiteral("unknown method");
        return report;
    }
    // The series' first frame is the first of the first share that has one: its shape
    // decides which frames count, and its profile which one frames are brought into, in every share.
    const TBitmap* first = aShare.Rewind() ? aShare.Next() : nullptr;
    std::array<int32_t, 3> shape{};
    if (first)
        shape = {first->Width(), first->Height(), static_cast<int32_t>(first->PixelFormat())};
    // Picks the lowest rank whose share yielded a frame; a result at or past Size() means no share
    // had one, and no broadcast takes place.
    const int root = aComm.FirstWith(first != nullptr);
    QByteArray bytes = root == aComm.Rank() ? PackFirst(shape, aShare.FirstPhoto()) : QByteArray();
    if (root < aComm.Size())
        aComm.Broadcast(bytes, root);
    // Every process learns here whether any share failed, before anyone acts on the agreed first
    // frame.
    if (!shards.AllOk(true, QString())) {
        report.Error = shards.Failure();
        return report;
    }
    if (root >= aComm.Size()) {
        report.Error = QStringLiteral("no frames to build from");
        return report;
    }
    if (!UnpackFirst(bytes, shape, report.FirstPhoto)) {
        report.Error = QStringLiteral("the processes could not agree on the first frame");
        return report;
    }
    const auto format = static_cast<TPixelFormat>(shape[2]);
    // When this share's own first frame differs in size, format or ICC profile from the agreed
    // one, the share is made to adopt the agreed one and its first frame is read again.
    if (first && (first->Width() != shape[0] || first->Height() != shape[1] || first->PixelFormat() != format ||
                  aShare.FirstPhoto().Icc != report.FirstPhoto.Icc)) {
        aShare.ImposeFirst(shape[0], shape[1], format, report.FirstPhoto);
        first = aShare.Rewind() ? aShare.Next() : nullptr;
    }
    bgs::TLayout layout;
    if (!bgsb::LayoutOfFormat(format, layout)) {
        report.Error = QStringLiteral("the frames' pixel format is not supported");
        return report;
    }
    // Every process plans alike from the same figures, so the counts match lane for lane.
    const int64_t budget = aOptions.MemoryBudget > 0 ? aOptions.MemoryBudget : AgreedDefaultBudget(aComm);
    const bgsb::TBoundedPlan plan = bgsb::PlanBounded(aMethod, layout, shape[0], shape[1], aFrames, false, budget);
    // No bands means not even one band fits in the budget.
    if (plan.Bands == 0) {
        report.Error = BudgetTooSmallText(budget, shape[0], shape[1]);
        return report;
    }
    log(QStringLiteral("Background engine: bounded over %1 processes, %2 band(s) of %3 rows, %4 frames counted at once, "
                       "%5 MiB of %6 MiB each")
            .arg(aComm.Size()).arg(plan.Bands).arg(plan.BandRows).arg(plan.Batch)
            .arg(MiB(plan.Bytes), 0, 'f', 1).arg(MiB(budget), 0, 'f', 1));
    bgsb::TBoundedEngine engine(aShare, aMethod, plan, aOptions.Threads, aOptions.Isa,
                                {aOptions.OnRunningProgress, aOptions.OnOutputLogInfo});
    // Lets the engine sum its counts with the other processes' through the shards, for frames of
    // the agreed shape.
    engine.SetShards(&shards, shape[0], shape[1], format);
    RunBoundedInto(engine, plan, first, aBackground, report);
    report.SummedBytes = shards.SummedBytes();
    report.SumSeconds = shards.SumSeconds();
    report.Sums = shards.Sums();
    if (report.Ok)
        log(QStringLiteral("Background engine: bounded, %1 frames, %2 pass(es) over the frames, %3 sums of %4 MiB "
                           "in %5 s")
                .arg(report.Frames).arg(report.Passes).arg(report.Sums)
                .arg(report.Sums > 0 ? MiB(report.SummedBytes / report.Sums) : 0.0, 0, 'f', 1)
                .arg(report.SumSeconds, 0, 'f', 3));
    return report;
}
