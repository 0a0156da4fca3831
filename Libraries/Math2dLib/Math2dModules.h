#pragma once
// Creates and frees this library's managers, in dependency order.
void InitializeMath2dModules();
void FinalizeMath2dModules();
