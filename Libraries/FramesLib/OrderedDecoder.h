#pragma once
// Decodes frames on worker threads and hands them out in their order. Each worker holds
// at most one decoded frame: after decoding it waits until the consumer has taken that
// frame and asked for the next one, so no more than one frame per worker exists outside
// what the consumer keeps.
#include "Bitmap.h"
#include "BgsFrameSource.h"
#include "FileStamp.h"
#include "PhotoMeta.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TDecodedFrame {
    int Index = -1;
    std::unique_ptr<TBitmap> Bitmap; // null when Error is set, or when
    std::unique_ptr<TBgsPicture> Picture; // the frame is kept compact
    QString Error;
    QStringList Warnings; // what the codec said about a frame it still decoded
    TPhotoMeta Photo;     // the file's colour profile and metadata (pixels already upright)
    // The file as it was before and after it was read (set by who names the file).
    TFileStamp Before, After;
};

class TOrderedDecoder {
public:
    using TDecodeProc = std::function<TDecodedFrame(int aIndex)>;

    TOrderedDecoder(int aCount, int aWorkers, TDecodeProc aDecode);
    ~TOrderedDecoder(); // stops the workers and waits for them
    TOrderedDecoder(const TOrderedDecoder&) = delete;
    TOrderedDecoder& operator=(const TOrderedDecoder&) = delete;

    // The next frame in order, waiting for it; the frame handed out before must have been
    // dropped by now. Index -1 once all frames were handed out.
    TDecodedFrame Next();
    // The most decoded frames that existed at one time, the consumer's included.
    int MostHeld() const;

private:
    void Work();

    const int FCount;
    const TDecodeProc FDecode;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::map<int, TDecodedFrame> FReady;
    int FNextClaim = 0;
    int FNextTake = 0;
    int FReleased = 0; // every frame below this index is dropped
    int FHeld = 0;
    int FMostHeld = 0;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};
