/*
 * Builds, appends, deletes and clears named-image records in a list that owns them; each record
 * owns its own bitmap, mask and original bitmap. Add copies the pixels through RastManager and
 * then hands the copy to Adopt, so RastManager must be set before Add is called.
 */
#include "RastImageManage.h"

#include "RastManage.h"

TRastImageManager* RastImageManager = nullptr;

TRastImageManager::TRastImageManager() { RegisterUnitFileName(QStringLiteral("TRastImageManager")); }

void TRastImageManager::Initial_TRastBitmap(TRastBitmap& aRec) const
{
    // Resetting first puts every other field back to its declared default before the three bitmaps
    // are allocated empty.
    aRec = TRastBitmap{};
    aRec.rbBitmap = std::make_unique<TBitmap>();
    aRec.rbMask = std::make_unique<TBitmap>();
    aRec.rbOrgBmp = std::make_unique<TBitmap>();
}

void TRastImageManager::Add_TRastBitmap(TRastBitmapList* aRastbmpLst, const TBitmap* aBmp, const TBitmap* aMask,
                                        const QString& aName) const
{
    if (!aRastbmpLst || !aBmp)
        return;
    auto copy = std::make_unique<TBitmap>();
    RastManager->CopyTBitmap(aBmp, copy.get());
    Adopt_TRastBitmap(aRastbmpLst, std::move(copy), aName);
    // Adopt has just pushed the new record, so back() is that record; the mask is copied into the
    // empty mask bitmap that Initial_TRastBitmap allocated.
    if (aMask)
        RastManager->CopyTBitmap(aMask, aRastbmpLst->back()->rbMask.get());
}

void TRastImageManager::Adopt_TRastBitmap(TRastBitmapList* aRastbmpLst, std::unique_ptr<TBitmap> aBmp,
                                          const QString& aName) const
{
    if (!aRastbmpLst || !aBmp)
        return;
    auto rec = std::make_unique<TRastBitmap>();
    Initial_TRastBitmap(*rec);
    rec->rbName = aName;
    rec->rbBitmap = std::move(aBmp);
    aRastbmpLst->push_back(std::move(rec));
}

void TRastImageManager::Release_TRastBitmap(TRastBitmap& aRec) const
{
    aRec.rbBitmap.reset();
    aRec.rbMask.reset();
    aRec.rbOrgBmp.reset();
}

void TRastImageManager::Del_TRastbitmap(TRastBitmapList* aRastBmpLst, int32_t delId) const
{
    // An index that is negative or not below the list size is ignored, and the list is left
    // unchanged.
    if (!aRastBmpLst || delId < 0 || delId >= static_cast<int32_t>(aRastBmpLst->size()))
        return;
    Release_TRastBitmap(*(*aRastBmpLst)[delId]);
    aRastBmpLst->erase(aRastBmpLst->begin() + delId);
}

void TRastImageManager::Clear_TRastBitmapList(TRastBitmapList* aRastBmpLst) const
{
    if (!aRastBmpLst)
        return;
    for (auto& rec : *aRastBmpLst)
        Release_TRastBitmap(*rec);
    aRastBmpLst->clear();
}

bool TRastImageManager::IsEmpty_TRastBitmapList(const TRastBitmapList* aRastBmpLst) const
{
    return !aRastBmpLst || aRastBmpLst->empty();
}
