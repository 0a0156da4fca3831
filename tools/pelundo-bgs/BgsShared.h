#pragma once
// pelundo-bgs as one process of an MPI job: its share of the frames, one background.
#include "BgsOptions.h"

#include <cstdio>

class TClusterComm;

int RunShared(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr, const TClusterComm& aComm);
