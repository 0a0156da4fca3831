// The video module's view of this program: its image limit and its bitmaps.
#include "VideoBackend.h"

#include "ImageLimits.h"

namespace {

class TPlatformVideoHost final : public TVideoHost {
public:
    QString CheckImageSize(int64_t aWidth, int64_t aHeight) const override
    {
        return ImageLimits::Check(aWidth, aHeight);
    }
    void SetBgraSize(TBitmap& aBitmap, int32_t aWidth, int32_t aHeight) const override
    {
        aBitmap.SetSizeForOverwrite(aWidth, aHeight, TPixelFormat::BGRA);
    }
};

} // namespace

const TVideoHost& PlatformVideoHost()
{
    static const TPlatformVideoHost host;
    return host;
}
