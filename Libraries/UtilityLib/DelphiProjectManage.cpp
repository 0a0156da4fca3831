/*
 * Keeps the unit registry: each manager's RegisterUnitFileName stores its class name and forwards
 * it to the single TDelphiProjectManager instance. That instance keeps the names unique without
 * regard to case until ReleaseOwned drops the list.
 */
#include "DelphiProjectManage.h"

TDelphiProjectManager* DelphiProjectManager = nullptr;

void TBaseManager::RegisterUnitFileName(const QString& aClassName)
{
    FUnitFileName = aClassName;
    TDelphiProjectManager::AddUnitFileName(aClassName);
}

TDelphiProjectManager::TDelphiProjectManager() : FUnitFileList(std::make_unique<QStringList>())
{
    // The registry can list itself only because TManager::Create fills the instance slot before
    // this constructor runs.
    RegisterUnitFileName(QStringLiteral("TDelphiProjectManager"));
}

void TDelphiProjectManager::AddUnitFileName(const QString& UnitFn)
{
    TDelphiProjectManager* registry = Instance();
    if (!registry || !registry->FUnitFileList)
        return;
    if (registry->FUnitFileList->contains(UnitFn, Qt::CaseInsensitive))
        return;
    registry->FUnitFileList->append(UnitFn);
}

const QStringList& TDelphiProjectManager::UnitFileNames() const
{
    static const QStringList empty;
    // After ReleaseOwned the list is gone, so callers get a shared empty list instead of a
    // dangling reference.
    return FUnitFileList ? *FUnitFileList : empty;
}

void TDelphiProjectManager::ReleaseOwned() { FUnitFileList.reset(); }
