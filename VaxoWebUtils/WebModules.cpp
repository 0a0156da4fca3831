/*
 * Creates the global UpdateManager and later frees it, clearing the pointer.
 */
#include "WebModules.h"

#include "UpdateManage.h"

void InitializeWebModules() { UpdateManager = TUpdateManager::Create(); }

void FinalizeWebModules()
{
    UpdateManager->Free();
    UpdateManager = nullptr;
}
