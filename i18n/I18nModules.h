#pragma once
// Creates and frees this library's managers, in dependency order.
void InitializeI18nModules();
void FinalizeI18nModules();
