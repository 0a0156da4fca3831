#pragma once
// pelundo-bgs --follow: a rolling background of one stream or video file (LiveFollow.h).
#include "BgsOptions.h"

#include <cstdio>

// Runs until SIGINT or SIGTERM (a file: its end); the exit status.
int RunFollow(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr);
