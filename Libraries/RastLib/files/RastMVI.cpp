// The MVI reader: the RLEX run stream behind a 32-byte header.
#include "RastFileManage.h"
#include "RastRLE.h"

bool TRastFileManager::LoadMviFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst)
{
    return LoadRunStreamFile(fn, aBmp, aBmpIn8Bit, aFreeBmpDataFirst, RastRLE::kMviLayout);
}
