#pragma once
// The unit registry: every manager announces its class name here.
#include "Manager.h"

#include <QStringList>
#include <memory>

class TDelphiProjectManager;
class TAbstractDelphiProjectManager : public TManager<TDelphiProjectManager> {};

class TDelphiProjectManager : public TAbstractDelphiProjectManager {
public:
    TDelphiProjectManager();
    // Appends the name unless it is listed already (case-insensitive); does nothing
    // while the registry does not exist.
    static void AddUnitFileName(const QString& UnitFn);
    const QStringList& UnitFileNames() const;

protected:
    void ReleaseOwned() override;

private:
    std::unique_ptr<QStringList> FUnitFileList;
};

extern TDelphiProjectManager* DelphiProjectManager;
