/*
 * Keeps one sampling session's frames in a bitmap list and builds an average or median background
 * from them. Frames arrive through AddFrame or AdoptFrame. With a rebuild period of two or more,
 * AdoptFrame builds at each multiple of the period and at the session's frame count, then resets
 * the store to hold the new background. BuildBackGroundImage picks a byte layout from the first
 * frame's pixel format. BuildVariant gathers the frames matching that frame's size and format into
 * a bgs job and runs the row kernels in slices, reporting progress and log lines through the
 * optional callbacks. Two list dialogs let the user change the sampling frame count and interval.
 */
#include "RastBGSManage.h"

#include "CaptionWords.h"
#include "DialogFront.h"
#include "Exceptions.h"
#include "MscUtility.h"
#include "RastBGSKernel.h"
#include "RastImageManage.h"
#include "RastManage.h"
#include "SysConvert.h"

#include <algorithm>
#include <cmath>
#include <vector>

TRastBGSManager* RastBGSManager = nullptr;

namespace {

// The median is built this many rows per call so that progress can be reported between calls.
constexpr int32_t kProgressRows = 100;

// TLayout's enumerators are the bytes per pixel, so 1, 3 and 4 convert directly.
bgs::TLayout LayoutOf(int aBytesPerPixel) { return static_cast<bgs::TLayout>(aBytesPerPixel); }

uint8_t Percent(int64_t aDone, int64_t aTotal)
{
    // Rounded to the nearest whole percent: 1 of 3 gives 33, 2 of 3 gives 67. aTotal must be
    // non-zero; both callers only reach here with a positive frame count or height.
    return static_cast<uint8_t>(std::lrint(static_cast<double>(aDone) / static_cast<double>(aTotal) * 100.0));
}

QString BuildCaption() { return QString::asprintf("%s %s...", qPrintable(ActionWords[12]), "BGS"); }

} // namespace

TRastBGSManager::TRastBGSManager()
    : FRastBmpList(std::make_unique<TRastBitmapList>()), FBackGroundBmp(std::make_unique<TBitmap>())
{
    RegisterUnitFileName(QStringLiteral("TRastBGSManager"));
    FSamplingFrameCount = 10;
    FSamplingIntervalMsec = 1000;
}

TRastBGSManager::~TRastBGSManager() { ReleaseOwned(); }

void TRastBGSManager::ReleaseOwned()
{
    // The list is cleared through the image manager before it is released.
    if (FRastBmpList)
        RastImageManager->Clear_TRastBitmapList(FRastBmpList.get());
    FRastBmpList.reset();
    FBackGroundBmp.reset();
}

int32_t TRastBGSManager::FrameCount() const
{
    // Zero once ReleaseOwned has dropped the list.
    return FRastBmpList ? static_cast<int32_t>(FRastBmpList->size()) : 0;
}

int32_t TRastBGSManager::FrameWidth() const
{
    // Width, height and format come from frame 0 only, zero or None for an empty store; frames
    // that differ are filtered out later by BuildVariant.
    const TBitmap* first = GetPFrameImage(0);
    return first ? first->Width() : 0;
}

int32_t TRastBGSManager::FrameHeight() const
{
    const TBitmap* first = GetPFrameImage(0);
    return first ? first->Height() : 0;
}

TPixelFormat TRastBGSManager::FramePixelFormat() const
{
    const TBitmap* first = GetPFrameImage(0);
    return first ? first->PixelFormat() : TPixelFormat::None;
}

TBitmap* TRastBGSManager::GetPFrameImage(int32_t aIndex) const
{
    // Guards both ends, so a negative index or an empty store gives null.
    if (aIndex < 0 || aIndex >= FrameCount())
        return nullptr;
    return (*FRastBmpList)[aIndex]->rbBitmap.get();
}

void TRastBGSManager::AddFrame(const TBitmap* aBmp, int32_t doBGSPerFrames, TBGSMethod aBGSMethod)
{
    std::unique_ptr<TBitmap> copy;
    // A null aBmp stays null and is still counted by AdoptFrame.
    if (aBmp) {
        copy = std::make_unique<TBitmap>();
        RastManager->CopyTBitmap(aBmp, copy.get());
    }
    AdoptFrame(std::move(copy), doBGSPerFrames, aBGSMethod);
}

void TRastBGSManager::AdoptFrame(std::unique_ptr<TBitmap> aBmp, int32_t doBGSPerFrames, TBGSMethod aBGSMethod)
{
    // Counted before the store is touched, so the first frame is number 1.
    ++FProcessFrameCount;
    RastImageManager->Adopt_TRastBitmap(FRastBmpList.get(), std::move(aBmp), QString());
    // A period below 2 only stores the frame; no background is built.
    if (doBGSPerFrames < 2)
        return;
    // Builds when the count reaches the session's frame count or a multiple of the period: with a
    // period of 4 and 10 sampling frames, at frames 4, 8, 10, 12, 16 and so on.
    if (FProcessFrameCount != FSamplingFrameCount && FProcessFrameCount % doBGSPerFrames != 0)
        return;
    BuildBackGroundImage(aBGSMethod);
    // The store is cleared and the new background is handed to Add_TRastBitmap, so later builds
    // see it among the frames added after it.
    RastImageManager->Clear_TRastBitmapList(FRastBmpList.get());
    RastImageManager->Add_TRastBitmap(FRastBmpList.get(), FBackGroundBmp.get(), nullptr, QString());
}

void TRastBGSManager::ClearHistryFrames()
{
    RastImageManager->Clear_TRastBitmapList(FRastBmpList.get());
    // Resets the count that drives AdoptFrame's rebuild points.
    FProcessFrameCount = 0;
}

void TRastBGSManager::AdoptBackGroundImage(std::unique_ptr<TBitmap> aBmp)
{
    // A null argument is replaced by an empty bitmap, so BuildVariant, which dereferences the
    // background, does not meet null here.
    FBackGroundBmp = aBmp ? std::move(aBmp) : std::make_unique<TBitmap>();
}

void TRastBGSManager::DelFrame(int32_t delID) { RastImageManager->Del_TRastbitmap(FRastBmpList.get(), delID); }

void TRastBGSManager::Log(const QString& aLine) const
{
    // Both callbacks are optional; without them logging and progress do nothing.
    if (FOnOutputLogInfo)
        FOnOutputLogInfo(aLine);
}

void TRastBGSManager::Progress(const QString& aCaption, uint8_t aPercent) const
{
    if (FOnRunningProgress)
        FOnRunningProgress(aCaption, aPercent, nullptr);
}

void TRastBGSManager::LogElapsed(uint32_t aStartTick) const
{
    if (!FOnOutputLogInfo)
        return;
    // Unsigned subtraction gives the right span even if the tick counter wrapped once.
    const uint32_t elapsed = GetTickCountMSec() - aStartTick;
    uint32_t hours, minutes, seconds, msec;
    SplitMSec(elapsed, hours, minutes, seconds, msec);
    // Precision on %d zero-pads: minutes 1, seconds 5 and 42 msec print as 01:05"042.
    const QString time = QString::asprintf("T: %.*d:%.*d\"%.*d", 2, int(minutes), 2, int(seconds), 3, int(msec));
    Log(QStringLiteral("   %1").arg(time));
    Log(QStringLiteral("*** Build Bakcground end"));
}

bool TRastBGSManager::BuildBackGroundImage(TBGSMethod aBGSMethod)
{
    if (FrameCount() == 0)
        return false;
    // RGB and BGR share one layout, as do RGBA and BGRA: each byte is its own channel, and only
    // the fourth byte of four-byte pixels is handled apart. Other formats build nothing.
    switch (FramePixelFormat()) {
    case TPixelFormat::RGB:
    case TPixelFormat::BGR:
        return BuildVariant(aBGSMethod, 3, "24Bit");
    case TPixelFormat::RGBA:
    case TPixelFormat::BGRA:
        return BuildVariant(aBGSMethod, 4, "32Bit");
    case TPixelFormat::A:
        return BuildVariant(aBGSMethod, 1, "8Bit");
    default:
        return false;
    }
}

bool TRastBGSManager::BuildVariant(TBGSMethod aBGSMethod, int aBytesPerPixel, const char* aBitsName)
{
    const int32_t stored = FrameCount();
    const int32_t width = FrameWidth();
    const int32_t height = FrameHeight();
    const TPixelFormat format = FramePixelFormat();

    // The background takes the first frame's format and size; its contents are then written by the
    // kernels.
    FBackGroundBmp->SetSize(0, 0);
    FBackGroundBmp->SetPixelFormat(format);
    FBackGroundBmp->SetSize(width, height);

    // Usable frames: present, and of the first frame's size and format.
    bgs::TBuildJob job;
    job.Layout = LayoutOf(aBytesPerPixel);
    job.Width = width;
    job.Height = height;
    std::vector<int32_t> storeIndex;
    for (int32_t j = 0; j < stored; ++j) {
        TBitmap* frame = GetPFrameImage(j);
        // Frames missing or differing from frame 0 in format or size are left out; storeIndex
        // records each usable frame's store position for progress.
        if (!frame || frame->PixelFormat() != format || frame->Width() != width || frame->Height() != height)
            continue;
        storeIndex.push_back(j);
        TBitmapData data;
        // Only the scan pointer and pitch are kept from the mapping.
        frame->Map(TMapAccess::Read, data);
        job.FrameScan0.push_back(data.Data);
        job.FramePitch.push_back(data.Pitch);
        frame->Unmap(data);
    }
    TBitmapData dst;
    FBackGroundBmp->Map(TMapAccess::ReadWrite, dst);
    job.DstScan0 = dst.Data;
    job.DstPitch = dst.Pitch;
    FBackGroundBmp->Unmap(dst);

    // used can be below stored; with no usable frame neither loop does any work and the method
    // returns false.
    const int32_t used = job.Used();
    const QString caption = BuildCaption();
    if (aBGSMethod == TBGSMethod::bmAverage) {
        Log(QString::asprintf("*** Build Bkg (%s, %d Frames) Avg begin", aBitsName, stored));
        const uint32_t start = GetTickCountMSec();
        // Progress is reported per usable frame, counted among all stored frames;
        // each report is followed by its share of the rows.
        for (int32_t k = 0; k < used; ++k) {
            // Percent counts by store position: usable frames at positions 0 and 2 of 3 stored
            // report 33 and 100.
            Progress(caption, Percent(storeIndex[k] + 1, stored));
            // Slice k covers rows height*k/used up to height*(k+1)/used: 1000 rows over 3 frames
            // give 0-333, 333-666 and 666-1000. When used exceeds height some slices are empty,
            // and AverageRows returns at once for them.
            const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(height) * k / used);
            const int32_t y1 = static_cast<int32_t>(static_cast<int64_t>(height) * (k + 1) / used);
            bgs::AverageRows(job, y0, y1);
        }
        LogElapsed(start);
        Progress(QString(), 0);
    } else if (aBGSMethod == TBGSMethod::bmMedian) {
        Log(QString::asprintf("*** Build Bkg (%s, %d Frames) Median begin", aBitsName, stored));
        const uint32_t start = GetTickCountMSec();
        for (int32_t y = 0; y < height; y += kProgressRows) {
            // With 250 rows, progress reads 0, 40 and 80 percent before the three calls.
            Progress(caption, Percent(y + 1, height));
            bgs::MedianRows(job, y, std::min(height, y + kProgressRows));
        }
        LogElapsed(start);
        Progress(QString(), 0);
    } else {
        return false;
    }
    return used > 0;
}

void TRastBGSManager::Select_FrameCount()
{
    // Longer sessions than 25 frames are offered too, and a count set otherwise (the settings
    // file) is listed where it belongs; the count in use is marked.
    std::vector<int32_t> counts{2, 5, 10, 15, 20, 25, 50, 100};
    // A count not in the list is inserted in order: 30 lands between 25 and 50.
    if (std::find(counts.begin(), counts.end(), FSamplingFrameCount) == counts.end())
        counts.insert(std::upper_bound(counts.begin(), counts.end(), FSamplingFrameCount), FSamplingFrameCount);
    QStringList rows;
    for (int32_t count : counts)
        rows << (count == FSamplingFrameCount
                     ? UiText(QStringLiteral("CurrentChoice"), QStringLiteral("{1} (now)"), {QString::number(count)})
                     : QString::number(count));
    ShowListBoxDialog(UiText(QStringLiteral("EnterSamplingFrames"), QStringLiteral("Enter the sampling frames")), rows,
                      [this, counts](QObject*, int32_t aIndex) {
                          if (aIndex < 0 || aIndex >= int32_t(counts.size()))
                              return;
                          FSamplingFrameCount = counts[size_t(aIndex)];
                          ShowToast(UiText(QStringLiteral("SamplingFrames"), QStringLiteral("Sampling Frames = {1}"),
                                           {QString::number(FSamplingFrameCount)}),
                                    2000);
                      },
                      false);
}

void TRastBGSManager::Select_FrameInterval()
{
    struct TIntervalRow {
        const char* Key; // of the label in the language files
        const char* Label;
        uint32_t MSec;
    };
    static const TIntervalRow kRows[] = {
        {"Interval0_5Sec", "0.5 sec", 500},     {"Interval1Sec", "1 sec", 1000},
        {"Interval5Sec", "5 sec", 5000},        {"Interval10Sec", "10 sec", 10000},
        {"Interval30Sec", "30 sec", 30000},     {"Interval1Min", "1 min", 60000},
        {"Interval5Min", "5 min", 300000},      {"Interval10Min", "10 min", 600000},
        {"Interval30Min", "30 min", 1800000},   {"Interval1Hr", "1 Hr", 3600000},
        {"UserDefine", "User Define", 0},
    };
    // Index of the last row, User Define; rows 0 to 9 carry a fixed interval, and any other index
    // is ignored.
    constexpr int32_t kUserDefine = 10;
    const auto label = [](const TIntervalRow& aRow) {
        return UiText(QString::fromLatin1(aRow.Key), QString::fromLatin1(aRow.Label));
    };
    QStringList rows;
    for (const TIntervalRow& row : kRows)
        rows << label(row);
    ShowListBoxDialog(
        UiText(QStringLiteral("EnterSamplingInterval"), QStringLiteral("Enter the sampling Interval")), rows,
        [this, label](QObject*, int32_t aIndex) {
            if (aIndex < 0 || aIndex > kUserDefine)
                return;
            if (aIndex < kUserDefine) {
                FSamplingIntervalMsec = kRows[aIndex].MSec;
                ShowToast(UiText(QStringLiteral("SamplingInterval"), QStringLiteral("Sampling Interval = {1}"),
                                 {label(kRows[aIndex])}),
                          2000);
                return;
            }
            // The user-defined row asks for milliseconds, prefilled with the current interval.
            InputQuery(UiText(QStringLiteral("EnterIntervalMSec"),
                              QStringLiteral("Enter the sampling interval(mili seconds)")),
                       {UiText(QStringLiteral("IntervalSuggestion"),
                               QStringLiteral("Sampling Interval(Suggestion:5000 MSec)"))},
                       {QString::asprintf("%u", FSamplingIntervalMsec)},
                       [this](bool aOk, const QStringList& aValues) {
                           if (!aOk || aValues.isEmpty())
                               return;
                           const QString text = aValues.first();
                           // Blank when nothing above the space character is left after trimming.
                           if (std::all_of(text.begin(), text.end(), [](QChar c) { return c <= QLatin1Char(' '); }))
                               return;
                           try {
                               // Text that StrToInt rejects raises EConvertError; its message is
                               // shown and the interval stays unchanged.
                               FSamplingIntervalMsec = static_cast<uint32_t>(StrToInt(text));
                           } catch (const EConvertError& e) {
                               ShowMessageDialog(e.Message());
                               return;
                           }
                           // The toast shows seconds to one decimal: 2500 reads 2.5.
                           ShowToast(UiText(QStringLiteral("SamplingInterval"),
                                            QStringLiteral("Sampling Interval = {1}"),
                                            {UiText(QStringLiteral("IntervalSeconds"), QStringLiteral("{1} Sec"),
                                                    {QString::asprintf("%.1f", FSamplingIntervalMsec / 1000.0)})}),
                                     2000);
                       });
        },
        false);
}
