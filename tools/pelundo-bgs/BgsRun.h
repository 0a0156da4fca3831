#pragma once
// The whole of pelundo-bgs after start-up: options, inputs, decoding, build, save; one
// background from all inputs or one per input, in one process or over an MPI job's.
#include "BgsOptions.h"
#include "BgsRunParts.h"

#include <QStringList>
#include <cstdio>

class TClusterComm;

// Returns the exit status: 0 done, 1 an input or the output failed, 2 a usage error.
// aComm: the MPI job this process is one of (null or alone: as a single program).
int RunBgs(const QStringList& aArgs, FILE* aOut, FILE* aErr, const TClusterComm* aComm = nullptr);

// One background from aInputs (as named) into aOutput in this process alone.
int BuildOne(const TBgsOptions& aOptions, const QStringList& aInputs, const QString& aOutput, TBgsLines& aLines,
             TProgressBar& aBar);
