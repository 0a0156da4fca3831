#include "I18nModules.h"

#include "MscLanguageTranslate.h"

void InitializeI18nModules() { MscLanguageTranslater = TMscLanguageTranslater::Create(); }

void FinalizeI18nModules()
{
    MscLanguageTranslater->Free();
    MscLanguageTranslater = nullptr;
}
