/*
 * Creates the queryer before the manager and frees them in reverse order, setting each global
 * pointer back to null after its Free.
 */
#include "Math2dModules.h"

#include "M2dManage.h"
#include "M2dQuery.h"

void InitializeMath2dModules()
{
    M2dQueryer = TM2dQueryer::Create();
    M2dManager = TM2dManager::Create();
}

void FinalizeMath2dModules()
{
    M2dManager->Free();
    M2dManager = nullptr;
    M2dQueryer->Free();
    M2dQueryer = nullptr;
}
