/*
 * Creates the global translator and sends every DialogFront text through its [Messages] lookup,
 * falling back to English; finalizing detaches that hook before freeing the translator.
 */
#include "I18nModules.h"

#include "DialogFront.h"
#include "MscLanguageTranslate.h"

void InitializeI18nModules()
{
    MscLanguageTranslater = TMscLanguageTranslater::Create();
    DialogFront().Text = [](const QString& aKey, const QString& aEnglish) {
        return MscLanguageTranslater ? MscLanguageTranslater->MessageText(aKey, aEnglish) : aEnglish;
    };
}

void FinalizeI18nModules()
{
    DialogFront().Text = nullptr;
    MscLanguageTranslater->Free();
    MscLanguageTranslater = nullptr;
}
