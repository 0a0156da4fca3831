// The readers by rows chosen by a file's extension, as the whole-file readers are.
#include "RowDecoder.h"

#include "JpegRows.h"
#include "PngRows.h"

#include <QFileInfo>

namespace RowDecoders {

std::unique_ptr<TRowDecoder> Open(const QString& aFile)
{
    const QString suffix = QFileInfo(aFile).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PngRows::Open(aFile);
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return JpegRows::Open(aFile);
    return nullptr;
}

bool AsFastAsWhole(const QString& aFile)
{
    const QString suffix = QFileInfo(aFile).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

} // namespace RowDecoders
