/*
 * Loads and saves bitmaps, choosing the reader or writer by the file name's extension with case
 * ignored. The in-house files (.rle, .rleb, .rlex, .mvi) go to the readers here and RastRLE, while
 * other formats go through PhotoLoad and PhotoSave. Progress goes to the optional
 * FOnRunningProgress callback as "verb noun..." captions and is closed with the empty end call,
 * which the photo and RLE text loaders send even when their reader throws. The reason for a failed
 * load is kept per thread in tLastLoadError, which LoadRasterFile clears first and the run-stream
 * readers fill.
 */
#include "RastFileManage.h"

#include "CaptionWords.h"
#include "CrsFileManage.h"
#include "Exceptions.h"
#include "PhotoLoad.h"
#include "RastRLE.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TRastFileManager* RastFileManager = nullptr;

namespace {

thread_local QString tLastLoadError;

// High enough that a background shows no blocks around its edges; a quarter of the BMP's size
// or less for a photograph.
constexpr int kJpegQuality = 90;

// From the last "." of the file name, the dot included; empty without one.
QString ExtensionOf(const QString& fn)
{
    // Only the file-name part is searched, so a dot in a folder name is never taken: "a.d/photo"
    // gives "" and "x/photo.PNG" gives ".PNG".
    const QString name = QFileInfo(fn).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool SameExtension(const QString& aExt, const char* aWanted)
{
    return aExt.compare(QLatin1String(aWanted), Qt::CaseInsensitive) == 0;
}

QString WithExtension(const QString& fn, const QString& aExt)
{
    const QString ext = ExtensionOf(fn);
    // The old extension is cut off and the new one appended: "shot.bmp" with ".jpg" gives
    // "shot.jpg", and "shot" gives "shot.jpg".
    return fn.left(fn.size() - ext.size()) + aExt;
}

} // namespace

TRastFileManager::TRastFileManager() { RegisterUnitFileName(QStringLiteral("TRastFileManager")); }

void TRastFileManager::Progress(const QString& aVerb, const QString& aNoun, uint8_t aPercent) const
{
    if (FOnRunningProgress)
        FOnRunningProgress(QString::asprintf("%s %s...", qPrintable(aVerb), qPrintable(aNoun)), aPercent, nullptr);
}

void TRastFileManager::ProgressEnd() const
{
    if (FOnRunningProgress)
        FOnRunningProgress(QString(), 0, nullptr);
}

bool TRastFileManager::LoadRasterFile(const QString& fn, TBitmap* aBmp, bool aFreeBmpDataFirst)
{
    return LoadRasterFile(fn, aBmp, aFreeBmpDataFirst, nullptr);
}

bool TRastFileManager::LoadRasterFile(const QString& fn, TBitmap* aBmp, bool aFreeBmpDataFirst, TPhotoMeta* aPhoto)
{
    tLastLoadError.clear();
    // aPhoto is reset before any early return, so it stays empty for a failed load and for the
    // in-house formats.
    if (aPhoto)
        *aPhoto = TPhotoMeta{};
    if (!CrsFileManager->CrsFileExists(fn) || !aBmp)
        return false;
    // Only the photo path depends on this flag; the in-house readers below are always passed
    // aBmpIn8Bit false and aFreeBmpDataFirst true.
    if (aFreeBmpDataFirst)
        aBmp->SetSize(0, 0);
    const QString ext = ExtensionOf(fn);
    if (SameExtension(ext, ".rle"))
        return LoadRleFile(fn, aBmp, false, true);
    if (SameExtension(ext, ".rleb"))
        return LoadRleFile_RLEB(fn, aBmp, false, true);
    if (SameExtension(ext, ".rlex"))
        return LoadRleFile_RLEX(fn, aBmp, false, true);
    if (SameExtension(ext, ".mvi"))
        return LoadMviFile(fn, aBmp, false, true);
    // PNG loads send no progress reports, and success is judged only by a positive width.
    if (SameExtension(ext, ".png")) {
        PhotoLoad::Load(fn, *aBmp, aPhoto);
        return aBmp->Width() > 0;
    }
    Progress(ActionWords[0], QStringLiteral("Image"), 50);
    // The end call has to reach the callback even when the codec throws, so the exception is
    // rethrown only after it.
    try {
        PhotoLoad::Load(fn, *aBmp, aPhoto);
    } catch (...) {
        ProgressEnd();
        throw;
    }
    ProgressEnd();
    return aBmp->Width() > 0;
}

bool TRastFileManager::SaveRasterFile(const QString& fn, const TBitmap* aBmp)
{
    return SaveRasterFile(fn, aBmp, nullptr, {});
}

bool TRastFileManager::SaveRasterFile(const QString& fn, const TBitmap* aBmp, const TPhotoMeta* aPhoto,
                                      const TPhotoSaveOptions& aOptions)
{
    if (!aBmp)
        return false;
    const QString folder = QFileInfo(fn).absolutePath();
    // An existing folder is used as it is; otherwise mkpath creates every missing level, and a
    // failure raises EInOutError.
    if (!CrsFileManager->CrsDirectoryExists(folder) && !QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    const QString ext = ExtensionOf(fn).toUpper();
    if (ext == QLatin1String(".GIF"))
        return SaveGif(fn, aBmp);
    if (ext == QLatin1String(".MVI"))
        return SaveMviFile(fn, aBmp);
    // Names not in PhotoSave's list are refused without writing; the list is lower case, hence the
    // toLower.
    if (!PhotoSave::WritableExtensions().contains(ext.toLower()))
        return false;
    TPhotoSaveOptions options = aOptions;
    // A negative quality counts as unset, and only JPEG names receive the default.
    if (options.Quality < 0 && PhotoSave::IsJpegName(fn))
        options.Quality = kJpegQuality;
    // As named: on a file system that tells cases apart, NAME.JPG and NAME.jpg are two files.
    PhotoSave::Save(fn, *aBmp, aPhoto, options);
    // Only BMP saves send the end call here.
    if (ext == QLatin1String(".BMP"))
        ProgressEnd();
    return true;
}

QString TRastFileManager::LastLoadError() { return tLastLoadError; }

QStringList TRastFileManager::WritableExtensions() { return PhotoSave::WritableExtensions(); }

bool TRastFileManager::SaveBmp(const QString& fn, const TBitmap* aBmp)
{
    if (!aBmp)
        return false;
    PhotoSave::Save(fn, *aBmp);
    ProgressEnd();
    return true;
}

bool TRastFileManager::SaveJpg(const QString& fn, const TBitmap* aBmp)
{
    if (!aBmp)
        return false;
    TPhotoSaveOptions options;
    options.Quality = kJpegQuality;
    // The extension is replaced with .jpg whatever fn carried.
    PhotoSave::Save(WithExtension(fn, QStringLiteral(".jpg")), *aBmp, nullptr, options);
    return true;
}

bool TRastFileManager::SavePng(const QString& fn, const TBitmap* aBmp)
{
    if (!aBmp)
        return false;
    PhotoSave::Save(WithExtension(fn, QStringLiteral(".png")), *aBmp);
    return true;
}

bool TRastFileManager::SaveGif(const QString&, const TBitmap*) { return false; }
bool TRastFileManager::SaveMviFile(const QString&, const TBitmap*) { return false; }
bool TRastFileManager::SaveRleFile_RLEB(const QString&, const TBitmap*) { return false; }
bool TRastFileManager::SaveRleFile_RLEX(const QString&, const TBitmap*) { return false; }

// The in-house readers: files opened here, decoded by RastRLE.

bool TRastFileManager::LoadRleFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst)
{
    if (!CrsFileManager->CrsFileExists(fn) || !aBmp)
        return false;
    if (aFreeBmpDataFirst)
        aBmp->SetSize(0, 0);
    QFile file(fn);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool started = false;
    // The reader reports through step, and started records whether any report went out, so the end
    // call is sent only after one.
    const RastRLE::TStepProc step = [&](const QString& aCaption, uint8_t aPercent) {
        started = true;
        if (FOnRunningProgress)
            FOnRunningProgress(aCaption, aPercent, nullptr);
    };
    try {
        // The reader is given this thread's error string to fill along with its progress step.
        const bool ok = RastRLE::ReadRleText(file, file.size(), *aBmp, aBmpIn8Bit, step, &tLastLoadError);
        if (started)
            ProgressEnd();
        return ok;
    } catch (...) {
        if (started)
            ProgressEnd();
        throw;
    }
}

bool TRastFileManager::LoadRleFile_RLEB(const QString&, TBitmap* aBmp, bool, bool aFreeBmpDataFirst)
{
    if (aBmp && aFreeBmpDataFirst)
        aBmp->SetSize(0, 0);
    // The bitmap is emptied when asked, and nothing is read.
    return false;
}

bool TRastFileManager::LoadRleFile_RLEX(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst)
{
    return LoadRunStreamFile(fn, aBmp, aBmpIn8Bit, aFreeBmpDataFirst, RastRLE::kRlexLayout);
}

bool TRastFileManager::LoadRunStreamFile(const QString& fn, TBitmap* aBmp, bool aBmpIn8Bit, bool aFreeBmpDataFirst,
                                         const RastRLE::TRunStreamLayout& aLayout)
{
    if (!CrsFileManager->CrsFileExists(fn) || !aBmp)
        return false;
    if (aFreeBmpDataFirst)
        aBmp->SetSize(0, 0);
    // This start report is matched by the ProgressEnd after the try block.
    Progress(ActionWords[44], ObjectWords[31], 50);
    bool ok = false;
    try {
        QFile file(fn);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open \"%1\": %2").arg(fn, file.errorString()));
        RastRLE::TStepProc step;
        // Without a callback, step stays empty, so the reader gets no progress target.
        if (FOnRunningProgress)
            step = [this](const QString& aCaption, uint8_t aPercent) { FOnRunningProgress(aCaption, aPercent, nullptr); };
        ok = RastRLE::ReadRunStream(file, file.size(), aLayout, *aBmp, aBmpIn8Bit, step, &tLastLoadError);
    } catch (const std::exception& e) {
        // Every error stays inside the reader: an empty bitmap and false.
        aBmp->SetSize(0, 0);
        // The exception's text becomes this thread's last load error, which LastLoadError returns.
        tLastLoadError = QString::fromUtf8(e.what());
        ok = false;
    }
    ProgressEnd();
    return ok;
}
