// Re-reads a file session's files and builds their exact median or average.
#include "FilesBackground.h"

#include "AlignFrames.h"
#include "BgsBuild.h"
#include "BgsBurst.h"
#include "BgsFileSource.h"
#include "BgsInputs.h"
#include "UsableCpus.h"

namespace {

// The command line's source, ended early when the caller asks to stop.
class TStoppableSource : public TBgsFileSource {
public:
    TStoppableSource(const QList<TBgsInput>& aInputs, const TFilesReadProc& aOnRead)
        : TBgsFileSource(aInputs, {}, true, UsableCpus(), {}), FOnRead(aOnRead)
    {
    }
    const TBitmap* Next() override
    {
        if (FStopped)
            return nullptr;
        const TBitmap* frame = TBgsFileSource::Next();
        if (frame && FOnRead && !FOnRead(Given()))
            FStopped = true;
        return FStopped ? nullptr : frame;
    }
    bool Stopped() const { return FStopped; }

private:
    TFilesReadProc FOnRead;
    bool FStopped = false;
};

} // namespace

bool BuildFilesBackground(const QStringList& aFiles, TBGSMethod aMethod, bool aAlign, const TFilesReadProc& aOnRead,
                          TBitmap& aBackground, TPhotoMeta* aPhoto)
{
    QList<TBgsInput> inputs;
    for (const QString& file : aFiles)
        inputs.append({file, IsVideoInput(file)});
    TStoppableSource source(inputs, aOnRead);
    const auto keepPhoto = [&] {
        if (aPhoto)
            *aPhoto = source.FirstPhoto();
    };
    if (!aAlign) {
        const bool built = BuildBackground(source, aMethod, {}, aBackground).Ok && !source.Stopped();
        keepPhoto();
        return built;
    }
    TBgsBurst burst = ReadBurst(source);
    keepPhoto();
    if (source.Stopped() || burst.Frames.empty())
        return false;
    if (!AlignFrames(burst.Frames, burst.Names, TAlignOptions()).Error.isEmpty())
        return false;
    const std::unique_ptr<TBgsBitmapSource> aligned = BurstSource(burst);
    return BuildBackground(*aligned, aMethod, {}, aBackground).Ok;
}
