#pragma once
// The background model: the frames of one sampling session, the sampling settings,
// and the average or median background built from the frames.
#include "Manager.h"
#include "RastTypes.h"

#include <functional>

enum class TBGSMethod : uint8_t { bmAverage = 0, bmMedian = 1 };

class TRastBGSManager;
class TAbstractRastBGSManager : public TManager<TRastBGSManager> {};

class TRastBGSManager : public TAbstractRastBGSManager {
public:
    TRastBGSManager();
    ~TRastBGSManager() override;

    int32_t SamplingFrameCount() const { return FSamplingFrameCount; }
    void SetSamplingFrameCount(int32_t v) { FSamplingFrameCount = v; }
    uint32_t SamplingIntervalMsec() const { return FSamplingIntervalMsec; }
    void SetSamplingIntervalMsec(uint32_t v) { FSamplingIntervalMsec = v; }
    int32_t ProcessFrameCount() const { return FProcessFrameCount; }

    // Geometry of the session, read from the first stored frame.
    int32_t FrameCount() const;
    int32_t FrameWidth() const;
    int32_t FrameHeight() const;
    TPixelFormat FramePixelFormat() const;

    // Read in place or copied by callers; never handed out for ownership.
    TBitmap* BackGroundImage() const { return FBackGroundBmp.get(); }
    // Follows the background even when the manager replaces its bitmap.
    const std::unique_ptr<TBitmap>* PBackGroundImage() const { return &FBackGroundBmp; }

    const TRunningProgressProc& OnRunningProgress() const { return FOnRunningProgress; }
    void SetOnRunningProgress(const TRunningProgressProc& v) { FOnRunningProgress = v; }
    const TOnOutputLogInfoProc& OnOutputLogInfo() const { return FOnOutputLogInfo; }
    void SetOnOutputLogInfo(const TOnOutputLogInfoProc& v) { FOnOutputLogInfo = v; }

    // Stores a copy of aBmp; with doBGSPerFrames >= 2 rebuilds every doBGSPerFrames
    // frames and at the session's last frame, keeping only the new background.
    void AddFrame(const TBitmap* aBmp, int32_t doBGSPerFrames, TBGSMethod aBGSMethod);
    // The same, storing aBmp itself instead of a copy (a null bitmap only counts).
    void AdoptFrame(std::unique_ptr<TBitmap> aBmp, int32_t doBGSPerFrames, TBGSMethod aBGSMethod);
    void ClearHistryFrames();
    void DelFrame(int32_t delID);
    // The stored frame's bitmap, or null for an index outside the store.
    TBitmap* GetPFrameImage(int32_t aIndex) const;
    // True when at least one usable frame contributed.
    bool BuildBackGroundImage(TBGSMethod aBGSMethod);
    // Makes aBmp the background: a session whose result was built by a builder of its own.
    void AdoptBackGroundImage(std::unique_ptr<TBitmap> aBmp);

    // Let the user choose the settings in list dialogs.
    void Select_FrameCount();
    void Select_FrameInterval();

protected:
    void ReleaseOwned() override;

private:
    void Log(const QString& aLine) const;
    void Progress(const QString& aCaption, uint8_t aPercent) const;
    void LogElapsed(uint32_t aStartTick) const;
    bool BuildVariant(TBGSMethod aBGSMethod, int aBytesPerPixel, const char* aBitsName);

    TRunningProgressProc FOnRunningProgress;
    TOnOutputLogInfoProc FOnOutputLogInfo;
    std::unique_ptr<TRastBitmapList> FRastBmpList;
    std::unique_ptr<TBitmap> FBackGroundBmp;
    int32_t FSamplingFrameCount = 10;
    uint32_t FSamplingIntervalMsec = 1000;
    int32_t FProcessFrameCount = 0;
};

extern TRastBGSManager* RastBGSManager;
