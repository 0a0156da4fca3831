/*
 * Tests for the shared manager objects made at module start: one instance per class, its reference
 * count, its unit name, the registry of unit names, which ignores letter case, and the caption
 * word tables.
 */
#include "CaptionWords.h"
#include "DelphiProjectManage.h"
#include "RastBGSManage.h"
#include "RastImageManage.h"
#include "RastManage.h"
#include "RastQuery.h"
#include "UtyDataManage.h"

#include <gtest/gtest.h>

TEST(Managers, OneSharedInstanceNamedAfterItsClass)
{
    // A count of 1 means module start created exactly one instance.
    EXPECT_EQ(TRastBGSManager::RefCount(), 1);
    EXPECT_EQ(RastBGSManager->UnitFileName(), "TRastBGSManager");
    EXPECT_EQ(TRastManager::RefCount(), 1);
    EXPECT_EQ(RastManager->UnitFileName(), "TRastManager");
    EXPECT_EQ(TUtyDataManager::RefCount(), 1);
    EXPECT_EQ(TDelphiProjectManager::RefCount(), 1);

    // A second Create hands out the same object and counts it.
    TRastQueryer* again = TRastQueryer::Create();
    EXPECT_EQ(again, RastQueryer);
    // The second Create returns the same pointer and raises the count from 1 to 2; Free lowers it
    // back.
    EXPECT_EQ(TRastQueryer::RefCount(), 2);
    again->Free(); // the queryer owns nothing, so the shared instance stays usable
    EXPECT_EQ(TRastQueryer::RefCount(), 1);
}

TEST(Managers, RegistryListsEachNameOnce)
{
    const QStringList& names = DelphiProjectManager->UnitFileNames();
    EXPECT_TRUE(names.contains("TDelphiProjectManager"));
    EXPECT_TRUE(names.contains("TRastBGSManager"));
    const qsizetype before = names.size();
    // names is a reference to the registry, so it sees changes; an existing name in either letter
    // case adds nothing, and a new name goes to the end.
    TDelphiProjectManager::AddUnitFileName("TRastManager");
    TDelphiProjectManager::AddUnitFileName("trastmanager");
    EXPECT_EQ(names.size(), before);
    TDelphiProjectManager::AddUnitFileName("TSomethingNew");
    EXPECT_EQ(names.size(), before + 1);
    EXPECT_EQ(names.last(), "TSomethingNew");
}

TEST(CaptionWords, TablesComposeTheCaptions)
{
    // 72 and 158 entries, so 71 and 157 are the last valid indices checked below.
    EXPECT_EQ(ActionWords.size(), 72u);
    EXPECT_EQ(ObjectWords.size(), 158u);
    EXPECT_EQ(QString::asprintf("%s %s %s.", qPrintable(ActionWords[2]), "Image", qPrintable(ObjectWords[0])),
              "Import Image File.");
    EXPECT_EQ(QString::asprintf("%s %s...", qPrintable(ActionWords[44]), qPrintable(ObjectWords[31])),
              "Allocate Memory...");
    EXPECT_EQ(ActionWords[12], "Execute");
    EXPECT_EQ(ActionWords[71], "Qeury");
    EXPECT_EQ(ObjectWords[120], "Max.");
    EXPECT_EQ(ObjectWords[157], "At Least");
}
