#include "UtilityModules.h"

#include "DelphiProjectManage.h"
#include "UtyDataManage.h"

// The registry comes early but not first: the string manager precedes it.
void InitializeUtilityModules()
{
    DelphiProjectManager = TDelphiProjectManager::Create();
    UtyDataManager = TUtyDataManager::Create();
}

void FinalizeUtilityModules()
{
    UtyDataManager->Free();
    UtyDataManager = nullptr;
    DelphiProjectManager->Free();
    DelphiProjectManager = nullptr;
}
