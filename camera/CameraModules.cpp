#include "CameraModules.h"

void InitializeCameraModules() {}

void FinalizeCameraModules() {}
