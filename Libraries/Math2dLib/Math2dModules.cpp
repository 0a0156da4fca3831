#include "Math2dModules.h"

void InitializeMath2dModules() {}

void FinalizeMath2dModules() {}
