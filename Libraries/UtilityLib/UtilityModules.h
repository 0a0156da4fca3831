#pragma once
// Creates and frees this library's managers, in dependency order.
void InitializeUtilityModules();
void FinalizeUtilityModules();
