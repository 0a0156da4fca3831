/*
 * Creates the raster library's global managers in a fixed order and frees them in exactly the
 * reverse order, setting each pointer back to null.
 */
#include "RastModules.h"

#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "RastImageManage.h"
#include "RastManage.h"
#include "RastPaint.h"
#include "RastQuery.h"
#include "RastViewControl.h"

void InitializeRastModules()
{
    RastQueryer = TRastQueryer::Create();
    RastManager = TRastManager::Create();
    RastImageManager = TRastImageManager::Create();
    RastViewControler = TRastViewControler::Create();
    RastPainter = TRastPainter::Create();
    RastBGSManager = TRastBGSManager::Create();
    RastFileManager = TRastFileManager::Create();
}

// Managers are freed in reverse creation order, so a manager is still alive when anything created
// after it is freed.
void FinalizeRastModules()
{
    RastFileManager->Free();
    RastFileManager = nullptr;
    RastBGSManager->Free();
    RastBGSManager = nullptr;
    RastPainter->Free();
    RastPainter = nullptr;
    RastViewControler->Free();
    RastViewControler = nullptr;
    RastImageManager->Free();
    RastImageManager = nullptr;
    RastManager->Free();
    RastManager = nullptr;
    RastQueryer->Free();
    RastQueryer = nullptr;
}
