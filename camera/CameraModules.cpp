/*
 * Creates the global camera manager at start-up and frees and clears it at shutdown.
 */
#include "CameraModules.h"

#include "VaxoCameraManage.h"

void InitializeCameraModules() { VaxoCameraManager = TVaxoCameraManager::Create(); }

void FinalizeCameraModules()
{
    VaxoCameraManager->Free();
    VaxoCameraManager = nullptr;
}
