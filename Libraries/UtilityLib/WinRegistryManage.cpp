#include "WinRegistryManage.h"

#include "KnownFolders.h"
#include "RegistryStore.h"

// A probe file beside the executable decides it; no file of the user's is touched.
TWinRegistryManager::TWinRegistryManager() : FApplicationRootWritable(ExecutableFolderWritable()) {}

QString TWinRegistryManager::RegistryFileName() const { return TRegistryStore::DefaultFileName(); }
