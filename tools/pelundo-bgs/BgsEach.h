#pragma once
// pelundo-bgs --each: one background per input, the inputs dealt out whole to the
// processes of an MPI job (the biggest first) or taken in turn by one process.
#include "BgsOptions.h"

#include <QString>
#include <cstdio>

class TClusterComm;

// The output for input aIndex (from 0) of the pattern: {name} the input's name without
// extension (a folder's own name), {dir} its folder, {index} aIndex + 1.
QString EachOutput(const QString& aPattern, const QString& aInput, int aIndex);

int RunEach(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr, const TClusterComm* aComm);
