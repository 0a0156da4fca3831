#pragma once
#include <QString>

// The real frames beside the project (../shared/data), or an empty string when absent.
QString SharedDataDir();
// Small fixtures kept with the tests.
QString TestDataDir();
