#include "WebModules.h"

void InitializeWebModules() {}

void FinalizeWebModules() {}
