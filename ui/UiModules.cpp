#include "UiModules.h"

void InitializeUiModules() {}

void FinalizeUiModules() {}
