#pragma once
// The per-user registry and the decision where the program may keep its settings.
// A base of TWinFileManager, which is the singleton that clients reach.
#include <QString>

class TWinRegistryManager {
public:
    TWinRegistryManager();
    virtual ~TWinRegistryManager() = default;

    // Decided once: true when files can be written beside the executable.
    bool ApplicationRootWritable() const { return FApplicationRootWritable; }
    // The INI file that stands in for the current user's registry.
    QString RegistryFileName() const;

private:
    bool FApplicationRootWritable = false;
};
