#pragma once
// A kept image frame whose file a decoder streams, a band of rows at a time, while the
// in-memory build runs in lockstep; read whole as before when the stream fails.
#include "BgsFrameSource.h"
#include "OrderedDecoder.h"
#include "RowDecoder.h"

#include <functional>

class TStreamPicture : public TBgsPicture {
public:
    // How the file is read whole when its stream fails: the frame as the source would have
    // decoded it without pictures.
    using TReadWhole = std::function<TDecodedFrame()>;

    TStreamPicture(QString aFile, std::unique_ptr<TRowDecoder> aRows, TReadWhole aReadWhole, bool aMayLeaveOut);

    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    int32_t RowStep() const override { return 1; }
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const override;
    int64_t Bytes() const override;
    bool Sequential() const override { return FRows && FError.isEmpty(); }
    bool Restart() override;
    QString Error() const override { return FError; }
    bool MayLeaveOut() const override { return FMayLeaveOut; }

private:
    QString FFile;
    int32_t FWidth, FHeight;
    // The build calls ExpandRows on one thread at a time; it moves the stream along.
    mutable std::unique_ptr<TRowDecoder> FRows; // null once the file was read whole
    mutable int32_t FNextRow = 0;
    mutable std::unique_ptr<TBitmap> FWhole;
    mutable QString FError;
    TReadWhole FReadWhole;
    bool FMayLeaveOut;
};
