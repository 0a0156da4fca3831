#include "UtilityModules.h"

#include "CrsFileManage.h"
#include "DelphiProjectManage.h"
#include "StringManage.h"
#include "UtyDataManage.h"
#include "WinFileManage.h"

// The registry comes early but not first: the string manager precedes it.
void InitializeUtilityModules()
{
    StringManager = TStringManager::Create();
    DelphiProjectManager = TDelphiProjectManager::Create();
    UtyDataManager = TUtyDataManager::Create();
    CrsFileManager = TCrsFileManager::Create();
    WinFileManager = TWinFileManager::Create();
}

void FinalizeUtilityModules()
{
    WinFileManager->Free();
    WinFileManager = nullptr;
    CrsFileManager->Free();
    CrsFileManager = nullptr;
    UtyDataManager->Free();
    UtyDataManager = nullptr;
    DelphiProjectManager->Free();
    DelphiProjectManager = nullptr;
    StringManager->Free();
    StringManager = nullptr;
}
