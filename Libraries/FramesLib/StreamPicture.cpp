// A frame streamed from its file band by band, and what happens when the stream fails.
#include "StreamPicture.h"

#include <cstring>

TStreamPicture::TStreamPicture(QString aFile, std::unique_ptr<TRowDecoder> aRows, TReadWhole aReadWhole,
                               bool aMayLeaveOut)
    : FFile(std::move(aFile)), FWidth(aRows->Width()), FHeight(aRows->Height()), FRows(std::move(aRows)),
      FReadWhole(std::move(aReadWhole)), FMayLeaveOut(aMayLeaveOut)
{
}

bool TStreamPicture::ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const
{
    if (!FError.isEmpty() || aY0 < 0 || aY1 > FHeight || aY0 >= aY1)
        return false;
    if (FRows) {
        // The whole frame asked for before the build (a window showing it) leaves the stream
        // at its end: the build's first band starts it over.
        if (aY0 == 0 && FNextRow != 0) {
            if (!FRows->Restart()) {
                FRows.reset();
                FError = QStringLiteral("%1: it can no longer be opened").arg(FFile);
                return false;
            }
            FNextRow = 0;
        }
        if (FRows->ReadRows(aY0, aY1, aRows, aPitch)) {
            FNextRow = aY1;
            return true;
        }
        // Damage the opening checks did not see: the whole-file readers judge the file, as
        // they would have without streaming; the rows given so far may differ from theirs, so
        // the build starts over either way.
        FRows.reset();
        TDecodedFrame frame = FReadWhole();
        if (!frame.Error.isEmpty())
            FError = QStringLiteral("%1: %2").arg(FFile, frame.Error);
        else if (frame.Bitmap->Width() != FWidth || frame.Bitmap->Height() != FHeight
                 || frame.Bitmap->PixelFormat() != TPixelFormat::BGRA)
            FError = QStringLiteral("%1: it reads as another image than it began").arg(FFile);
        else
            FWhole = std::move(frame.Bitmap);
        return false;
    }
    if (!FWhole)
        return false;
    const size_t rowBytes = static_cast<size_t>(FWidth) * 4;
    for (int32_t y = aY0; y < aY1; ++y)
        std::memcpy(aRows + static_cast<ptrdiff_t>(y - aY0) * aPitch, FWhole->ScanLine(y), rowBytes);
    return true;
}

int64_t TStreamPicture::Bytes() const
{
    if (FRows)
        return FRows->Bytes();
    return FWhole ? static_cast<int64_t>(FWhole->Pitch()) * FWhole->Height() : 0;
}

bool TStreamPicture::Restart()
{
    if (!FRows)
        return FError.isEmpty();
    if (FRows->Restart()) {
        FNextRow = 0;
        return true;
    }
    FRows.reset();
    FError = QStringLiteral("%1: it can no longer be opened").arg(FFile);
    return false;
}
