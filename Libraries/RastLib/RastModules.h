#pragma once
// Creates and frees the raster library's managers, in dependency order.
void InitializeRastModules();
void FinalizeRastModules();
