#include "I18nModules.h"

void InitializeI18nModules() {}

void FinalizeI18nModules() {}
