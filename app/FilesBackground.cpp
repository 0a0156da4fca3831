// Re-reads a file session's files and builds their exact median or average.
#include "FilesBackground.h"

#include "RastFileManage.h"

#include <climits>

bool BuildFilesBackground(TRastBGSManager& aEngine, const QStringList& aFiles, TBGSMethod aMethod,
                          const TFilesReadProc& aOnRead)
{
    aEngine.ClearHistryFrames();
    // Frames only accumulate: the one build at the end sees every file.
    aEngine.SetSamplingFrameCount(INT_MAX);
    int32_t used = 0;
    for (qsizetype i = 0; i < aFiles.size(); ++i) {
        auto frame = std::make_unique<TBitmap>();
        bool loaded = false;
        try {
            loaded = RastFileManager->LoadRasterFile(aFiles[i], frame.get(), true) && !frame->IsEmpty();
        } catch (const std::exception&) {
            loaded = false; // a damaged file is skipped like a missing one
        }
        const bool sameShape = used == 0 || (frame->Width() == aEngine.FrameWidth() &&
                                             frame->Height() == aEngine.FrameHeight() &&
                                             frame->PixelFormat() == aEngine.FramePixelFormat());
        if (loaded && sameShape) {
            aEngine.AdoptFrame(std::move(frame), 0, aMethod);
            ++used;
        }
        if (aOnRead && !aOnRead(int32_t(i + 1))) {
            aEngine.ClearHistryFrames();
            return false;
        }
    }
    const bool built = used > 0 && aEngine.BuildBackGroundImage(aMethod);
    aEngine.ClearHistryFrames();
    return built;
}
