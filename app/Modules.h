#pragma once
// Creates every manager of the program in dependency order, and frees them in
// reverse order. main() and the test environment call these once.
void InitializeModules();
void FinalizeModules();
