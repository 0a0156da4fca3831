#include "RastModules.h"

#include "RastBGSManage.h"
#include "RastImageManage.h"
#include "RastManage.h"
#include "RastQuery.h"

void InitializeRastModules()
{
    RastQueryer = TRastQueryer::Create();
    RastManager = TRastManager::Create();
    RastImageManager = TRastImageManager::Create();
    RastBGSManager = TRastBGSManager::Create();
}

void FinalizeRastModules()
{
    RastBGSManager->Free();
    RastBGSManager = nullptr;
    RastImageManager->Free();
    RastImageManager = nullptr;
    RastManager->Free();
    RastManager = nullptr;
    RastQueryer->Free();
    RastQueryer = nullptr;
}
