#pragma once
// Named-image records and the lists that own them.
#include "Manager.h"
#include "RastTypes.h"

class TRastImageManager;
class TAbstractRastImageManager : public TManager<TRastImageManager> {};

class TRastImageManager : public TAbstractRastImageManager {
public:
    TRastImageManager();
    void Initial_TRastBitmap(TRastBitmap& aRec) const;
    // Appends a record holding copies of aBmp (and aMask when given); never shares them.
    void Add_TRastBitmap(TRastBitmapList* aRastbmpLst, const TBitmap* aBmp, const TBitmap* aMask,
                         const QString& aName) const;
    // Appends a record that takes aBmp itself, no copy; a null bitmap adds nothing.
    void Adopt_TRastBitmap(TRastBitmapList* aRastbmpLst, std::unique_ptr<TBitmap> aBmp, const QString& aName) const;
    void Release_TRastBitmap(TRastBitmap& aRec) const;
    void Del_TRastbitmap(TRastBitmapList* aRastBmpLst, int32_t delId) const;
    void Clear_TRastBitmapList(TRastBitmapList* aRastBmpLst) const;
    bool IsEmpty_TRastBitmapList(const TRastBitmapList* aRastBmpLst) const;
};

extern TRastImageManager* RastImageManager;
