// The lines, names, inputs, source and save that every way of running pelundo-bgs shares.
#include "BgsRunParts.h"

#include "BgsInputs.h"
#include "Exceptions.h"
#include "FileKind.h"
#include "RastFileManage.h"
#include "UsableCpus.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

// True when aOutput names the same file as one of aFiles (links and ".." resolved).
bool IsOneOf(const QString& aOutput, const QList<TBgsInput>& aFiles)
{
    // A file that does not exist yet has an empty canonical path, so it never matches an input.
    const QString output = QFileInfo(aOutput).canonicalFilePath();
    if (output.isEmpty())
        return false; // not there yet, so no input
    return std::any_of(aFiles.begin(), aFiles.end(),
                       [&](const TBgsInput& f) { return QFileInfo(f.File).canonicalFilePath() == output; });
}

// Kept lines: "<tag>|<e or o>|<text>".
QString KeptLine(int aTag, char aStream, const QString& aText)
{
    // Tag 3, stream 'e' and text "x" give "3|e|x".
    return QStringLiteral("%1|%2|%3").arg(aTag).arg(QLatin1Char(aStream)).arg(aText);
}

} // namespace

void TBgsLines::Message(const QString& aText) { Say('e', aText); }

void TBgsLines::Result(const QString& aText) { Say('o', aText); }

void TBgsLines::Say(char aKind, const QString& aText)
{
    // While keeping, lines are stored with this object's tag for PrintKept and nothing is printed.
    if (FKeeping) {
        FKept << KeptLine(FTag, aKind, aText);
        return;
    }
    // The bar is cleared first so a line never prints on top of it.
    if (FBar)
        FBar->Clear();
    if (aKind == 'e')
        std::fprintf(FErr, "pelundo-bgs: %s\n", qPrintable(aText));
    else
        std::fprintf(FOut, "%s\n", qPrintable(aText));
}

// Prints kept lines sorted by tag. The sort is stable, so lines with one tag keep their order.
// Duplicates are dropped, and lines starting with aFirstOnly are printed only for the first such
// line.
void TBgsLines::PrintKept(QStringList aLines, bool aOnceInAll, const QString& aFirstOnly) const
{
    const auto tag = [](const QString& aLine) { return aLine.section(QLatin1Char('|'), 0, 0).toInt(); };
    std::stable_sort(aLines.begin(), aLines.end(), [&](const QString& a, const QString& b) { return tag(a) < tag(b); });
    QSet<QString> said;
    bool firstSaid = false;
    for (const QString& line : std::as_const(aLines)) {
        // Everything after the second '|' is taken, so a text that itself holds '|' stays whole.
        const QString text = line.section(QLatin1Char('|'), 2);
        // With aOnceInAll the tag is left out of the key: "1|e|x" and "2|e|x" both become "e|x"
        // and print once. Otherwise only exact repeats with the same tag are dropped.
        const QString key = aOnceInAll ? line.section(QLatin1Char('|'), 1) : line;
        if (said.contains(key))
            continue;
        said.insert(key);
        // This holds even when the texts after the prefix differ: only the first is shown.
        if (!aFirstOnly.isEmpty() && text.startsWith(aFirstOnly)) {
            if (firstSaid)
                continue;
            firstSaid = true;
        }
        if (line.section(QLatin1Char('|'), 1, 1) == QLatin1String("o"))
            std::fprintf(FOut, "%s\n", qPrintable(text));
        else
            std::fprintf(FErr, "pelundo-bgs: %s\n", qPrintable(text));
    }
}

QString TTally::SkippedText() const
{
    // 2 unreadable and 1 not aligned gives "3 skipped: 2 unreadable, 1 not aligned".
    const int skipped = Unreadable + OtherGeometry + Unaligned;
    if (skipped == 0)
        return QStringLiteral("0 skipped");
    QStringList why;
    if (Unreadable)
        why << QStringLiteral("%1 unreadable").arg(Unreadable);
    if (OtherGeometry)
        why << QStringLiteral("%1 of another size or format").arg(OtherGeometry);
    if (Unaligned)
        why << QStringLiteral("%1 not aligned").arg(Unaligned);
    return QStringLiteral("%1 skipped: %2").arg(skipped).arg(why.join(QStringLiteral(", ")));
}

bool Writable(const QString& aOutput)
{
    const QString ext = QLatin1Char('.') + QFileInfo(aOutput).suffix().toLower();
    // A name with no suffix is refused whatever the list holds.
    return !QFileInfo(aOutput).suffix().isEmpty() && TRastFileManager::WritableExtensions().contains(ext);
}

int ListFrames(const QStringList& aInputs, const QString& aOutput, bool aKeepGoing, TBgsLines& aLines, TTally& aTally,
               QList<TBgsInput>& aFrames)
{
    QStringList files;
    QString error;
    for (const QString& input : aInputs) {
        QStringList unnamable;
        // Names the expansion could not use are said and counted as unreadable; without
        // --keep-going the first one stops the run.
        const bool expanded = ExpandInput(input, files, error, &unnamable);
        for (const QString& line : std::as_const(unnamable))
            aLines.Message(line);
        aTally.Unreadable += static_cast<int>(unnamable.size());
        if (!unnamable.isEmpty() && !aKeepGoing)
            return kFailure;
        if (expanded)
            continue;
        aLines.Message(error);
        if (!aKeepGoing)
            return kFailure;
        // An input that fails to expand counts as one unreadable when the run goes on.
        ++aTally.Unreadable;
    }
    // No files at all fails even with --keep-going.
    if (files.isEmpty()) {
        aLines.Message(QStringLiteral("no frames to build from"));
        return kFailure;
    }
    for (const QString& file : std::as_const(files))
        aFrames.append({file, IsVideoInput(file)});
    // The output is compared with the expanded files, not only the names as given.
    if (IsOneOf(aOutput, aFrames)) {
        aLines.Message(QStringLiteral("the output %1 is also one of the inputs: it would be overwritten").arg(aOutput));
        return kFailure;
    }
    return 0;
}

std::unique_ptr<TBgsFileSource> MakeSource(const QList<TBgsInput>& aFrames, const TBgsOptions& aOptions,
                                           TBgsLines& aLines, TProgressBar& aBar)
{
    // Both callbacks hold aLines and aBar by reference, so the source must not outlive them.
    return std::make_unique<TBgsFileSource>(
        aFrames, aOptions.Video, aOptions.KeepGoing, UsableCpus(),
        [&aLines, quiet = aOptions.Quiet](const QString& aLine) {
            // Quiet hides only lines that start with "warning: ".
            if (quiet && aLine.startsWith(QLatin1String("warning: ")))
                return;
            // Photos of 45-61 Mpx cameras pass the default limit's 33.5 Mpx: say how to let them in.
            if (aLine.contains(QLatin1String(", above the limit of ")))
                aLines.Message(aLine + QStringLiteral(" (--max-pixels N lets larger images in; each frame costs 4 bytes "
                                                      "a pixel while it is read)"));
            else
                aLines.Message(aLine);
        },
        [&aBar](int aPass, int64_t aGiven, int64_t aExpected) {
            const QString label = aPass > 1 ? QStringLiteral("Reading frames, pass %1").arg(aPass)
                                            : QStringLiteral("Reading frames");
            // The percentage is capped at 100: 150 frames of 120 expected shows 100. With no
            // expected total, only the count is shown.
            if (aExpected > 0)
                aBar.Show(label, static_cast<int>(std::min<int64_t>(100, aGiven * 100 / aExpected)),
                          QStringLiteral("%1/%2").arg(aGiven).arg(aExpected));
            else
                aBar.Show(label, 0, QString::number(aGiven));
        });
}

bool SaveBackground(const QString& aOutput, const TBitmap& aBackground, const TPhotoMeta& aFirstPhoto,
                    const TPhotoSaveOptions& aSave, TBgsLines& aLines)
{
    TPhotoSaveOptions save = aSave;
    save.Warn = [&](const QString& aWhat) { aLines.Message(QStringLiteral("warning: %1: %2").arg(aOutput, aWhat)); };
    // A false return becomes an exception, so both ways of failing print through one message.
    try {
        if (!RastFileManager->SaveRasterFile(aOutput, &aBackground, &aFirstPhoto, save))
            throw EInOutError(QStringLiteral("the format cannot be written"));
    } catch (const std::exception& e) {
        aLines.Message(QStringLiteral("cannot write %1: %2").arg(aOutput, ErrorReason(e, aOutput)));
        return false;
    }
    return true;
}

QString OutputRefusal(const QString& aOutput)
{
    // A nonempty kind means the name is some other kind of file, not a regular file.
    if (const QString kind = SpecialFileKind(aOutput); !kind.isEmpty())
        return QStringLiteral("cannot write %1: it is %2, not a regular file").arg(aOutput, kind);
    return {};
}

QString MethodName(TBGSMethod aMethod)
{
    // Every method other than median is named "average".
    return aMethod == TBGSMethod::bmMedian ? QStringLiteral("median") : QStringLiteral("average");
}

QString Geometry(const TBitmap& aBmp) { return QStringLiteral("%1 x %2").arg(aBmp.Width()).arg(aBmp.Height()); }
