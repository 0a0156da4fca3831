#include "RastModules.h"

#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "RastImageManage.h"
#include "RastManage.h"
#include "RastQuery.h"

void InitializeRastModules()
{
    RastQueryer = TRastQueryer::Create();
    RastManager = TRastManager::Create();
    RastImageManager = TRastImageManager::Create();
    RastBGSManager = TRastBGSManager::Create();
    RastFileManager = TRastFileManager::Create();
}

void FinalizeRastModules()
{
    RastFileManager->Free();
    RastFileManager = nullptr;
    RastBGSManager->Free();
    RastBGSManager = nullptr;
    RastImageManager->Free();
    RastImageManager = nullptr;
    RastManager->Free();
    RastManager = nullptr;
    RastQueryer->Free();
    RastQueryer = nullptr;
}
