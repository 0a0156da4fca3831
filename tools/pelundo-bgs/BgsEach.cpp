// One background per input: outputs named by pattern, inputs dealt out, failures named at the end.
#include "BgsEach.h"

#include "BgsInputs.h"
#include "BgsRun.h"
#include "ClusterComm.h"
#include "ClusterShares.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

namespace {

// Frames an input holds, for dealing the biggest out first; said nothing about (its own run will).
double InputSize(const QString& aInput, const TVideoOptions& aVideo)
{
    QStringList files;
    QString error;
    // An input that cannot be expanded weighs 0.
    if (!ExpandInput(aInput, files, error))
        return 0;
    double frames = 0;
    for (const QString& file : std::as_const(files))
        frames += std::max(1.0, MeasureInput({file, IsVideoInput(file)}, aVideo).Frames);
    return frames;
}

// The process of every input, dealt by process 0.
std::vector<int> Owners(const TBgsOptions& aOptions, const TClusterComm* aComm)
{
    // Without a shared communicator, every input stays with process 0.
    std::vector<int> owners(aOptions.Inputs.size(), 0);
    if (!aComm || !aComm->Shared())
        return owners;
    QByteArray bytes;
    // Only rank 0 measures and deals; the others start with empty bytes and receive its list
    // through the broadcast.
    if (aComm->Rank() == 0) {
        std::vector<double> sizes;
        for (const QString& input : aOptions.Inputs)
            sizes.push_back(InputSize(input, aOptions.Video));
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // One qint32 per input, in the inputs' order, read back in the same order below.
        for (const int owner : DealOut(sizes, aComm->Size()))
            out << static_cast<qint32>(owner);
    }
    aComm->Broadcast(bytes);
    QDataStream in(bytes);
    for (int& owner : owners) {
        qint32 value = 0;
        in >> value;
        owner = value;
    }
    return owners;
}

} // namespace

QString EachOutput(const QString& aPattern, const QString& aInput, int aIndex)
{
    QString input = QDir::cleanPath(aInput);
    const QFileInfo info(input);
    // A folder keeps its whole name; a file loses its last extension only, e.g. clip.final.mp4
    // gives clip.final.
    const QString name = info.isDir() ? info.fileName() : info.completeBaseName();
    QString out = aPattern;
    out.replace(QLatin1String("{name}"), name);
    out.replace(QLatin1String("{dir}"), info.path());
    // Shown from 1, e.g. {dir}/{name}-{index}.png with input /v/a.mp4 at index 0 gives /v/a-1.png.
    out.replace(QLatin1String("{index}"), QString::number(aIndex + 1));
    return out;
}

int RunEach(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr, const TClusterComm* aComm)
{
    const bool shared = aComm && aComm->Shared();
    const int rank = aComm ? aComm->Rank() : 0;
    const QStringList& inputs = aOptions.Inputs;
    QStringList outputs;
    for (int i = 0; i < inputs.size(); ++i)
        outputs << EachOutput(aOptions.Output, inputs[i], i);
    // Two inputs with the same output, e.g. -o bg.png without {name} or {index}, are refused
    // before anything is read.
    const QSet<QString> distinct(outputs.begin(), outputs.end());
    if (distinct.size() != outputs.size()) {
        // Every process reaches the same verdict; only rank 0 prints it.
        if (rank == 0)
            std::fprintf(aErr, "pelundo-bgs: with --each every input needs an output of its own: put {name} or "
                               "{index} in -o (two inputs would write the same file now)\n");
        return kUsageError;
    }
    const std::vector<int> owners = Owners(aOptions, aComm);
    TProgressBar bar(aErr, rank == 0 && !aOptions.Quiet && IsTerminal(aErr));
    TBgsLines lines(aOut, aErr, &bar);
    QStringList failed;
    for (int i = 0; i < inputs.size(); ++i) {
        // Each process builds only the inputs dealt to it.
        if (owners[i] != rank)
            continue;
        if (shared)
            lines.Keep(i); // said by process 0 in the inputs' order
        // A device in an output's place is refused before that input is read.
        const QString refusal = OutputRefusal(outputs[i]);
        if (!refusal.isEmpty())
            lines.Message(refusal);
        // A refused output counts as failed without a build; each failure is recorded as
        // index|input, so the gathered list can be put back into input order.
        if (!refusal.isEmpty() || BuildOne(aOptions, {inputs[i]}, outputs[i], lines, bar) != 0)
            failed << QStringLiteral("%1|%2").arg(i).arg(inputs[i]);
    }
    bar.Clear();
    QStringList said = lines.Kept();
    if (shared) {
        said = aComm->Gather(said);
        failed = aComm->Gather(failed);
    }
    int64_t failures = failed.size();
    if (shared)
        aComm->Sum(&failures, 1);
    if (rank != 0)
        return failures > 0 ? kFailure : 0;
    lines = TBgsLines(aOut, aErr, &bar);
    lines.PrintKept(said, false);
    if (failures == 0)
        return 0;
    // Sorted by the numeric index, since string order would put 10 before 2.
    std::sort(failed.begin(), failed.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('|'), 0, 0).toInt() < b.section(QLatin1Char('|'), 0, 0).toInt();
    });
    QStringList names;
    for (const QString& f : std::as_const(failed))
        names << f.section(QLatin1Char('|'), 1);
    lines.Message(QStringLiteral("%1 of %2 inputs failed: %3").arg(failed.size()).arg(inputs.size()).arg(names.join(QStringLiteral(", "))));
    return kFailure;
}
