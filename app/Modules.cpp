/*
 * Brings up the program's module groups in a fixed sequence, from utilities to web, registering
 * the network camera right after the camera group; finalization walks the same groups backwards,
 * web first and utilities last.
 */
#include "Modules.h"

#include "CameraModules.h"
#include "I18nModules.h"
#include "LiveCamera.h"
#include "Math2dModules.h"
#include "RastModules.h"
#include "UiModules.h"
#include "UtilityModules.h"
#include "WebModules.h"

void InitializeModules()
{
    InitializeUtilityModules();
    InitializeMath2dModules();
    InitializeRastModules();
    InitializeUiModules();
    InitializeCameraModules();
    RegisterNetworkCamera(); // PELUNDO_CAMERA=rtsp://... picks a network camera
    InitializeI18nModules();
    InitializeWebModules();
}

void FinalizeModules()
{
    FinalizeWebModules();
    FinalizeI18nModules();
    FinalizeCameraModules();
    FinalizeUiModules();
    FinalizeRastModules();
    FinalizeMath2dModules();
    FinalizeUtilityModules();
}
