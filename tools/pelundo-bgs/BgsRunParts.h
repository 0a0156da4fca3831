#pragma once
// What every way of running pelundo-bgs shares: where its lines go, the output's name,
// the frames the inputs name, the tally of what was skipped, the file source and the save.
#include "BgsFileSource.h"
#include "BgsOptions.h"
#include "ProgressBar.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>

constexpr int kUsageError = 2;
constexpr int kFailure = 1;
// Every input named was an empty name: nothing to build (a job-array task past the last file).
constexpr int kNoInput = 3;

// The lines of a run: messages (standard error, "pelundo-bgs: " before them) and results
// (standard output). Printed as they come, or kept for process 0 of a job to print.
class TBgsLines {
public:
    TBgsLines(FILE* aOut, FILE* aErr, TProgressBar* aBar) : FOut(aOut), FErr(aErr), FBar(aBar) {}
    // Lines are kept, tagged with aTag, instead of printed.
    void Keep(int aTag) { FKeeping = true; FTag = aTag; }
    void Message(const QString& aText);
    void Result(const QString& aText);
    const QStringList& Kept() const { return FKept; }
    // Kept lines of every process, on process 0: printed in the order of their tags (stable),
    // each once under its tag, or once in all when aOnceInAll (processes sharing a video may
    // each name it); of the lines starting with aFirstOnly only the first.
    void PrintKept(QStringList aLines, bool aOnceInAll, const QString& aFirstOnly = QString()) const;

private:
    // aKind 'e' goes to the error stream with the program's name before it, 'o' to the output.
    void Say(char aKind, const QString& aText);

    FILE* FOut;
    FILE* FErr;
    TProgressBar* FBar;
    bool FKeeping = false;
    int FTag = 0;
    QStringList FKept;
};

struct TTally {
    int Used = 0;
    int Unreadable = 0;
    int OtherGeometry = 0;
    int Unaligned = 0;
    QString SkippedText() const;
};

// The output's extension is one the savers write.
bool Writable(const QString& aOutput);

// The inputs as named, listed into frame files in order; the unreadable are counted in
// aTally. Nonzero: the exit status the run ends with (the reason was said).
int ListFrames(const QStringList& aInputs, const QString& aOutput, bool aKeepGoing, TBgsLines& aLines, TTally& aTally,
               QList<TBgsInput>& aFrames);

// The file source of pelundo-bgs over aFrames, its messages into aLines, its progress on aBar.
std::unique_ptr<TBgsFileSource> MakeSource(const QList<TBgsInput>& aFrames, const TBgsOptions& aOptions,
                                           TBgsLines& aLines, TProgressBar& aBar);

// Writes the background (through a temporary file) with the first frame's profile and
// metadata; false when it cannot, said in aLines.
bool SaveBackground(const QString& aOutput, const TBitmap& aBackground, const TPhotoMeta& aFirstPhoto,
                    const TPhotoSaveOptions& aSave, TBgsLines& aLines);
// Why aOutput cannot be written when it (or the name written) is a device, FIFO or socket:
// a rename would put a regular file in its place. Empty when it can.
QString OutputRefusal(const QString& aOutput);

QString MethodName(TBGSMethod aMethod);
QString Geometry(const TBitmap& aBmp);
