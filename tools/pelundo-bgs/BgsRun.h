#pragma once
// The whole of pelundo-bgs after start-up: options, inputs, decoding, build, save.
#include <QStringList>
#include <cstdio>

// Returns the exit status: 0 done, 1 an input or the output failed, 2 a usage error.
int RunBgs(const QStringList& aArgs, FILE* aOut, FILE* aErr);
