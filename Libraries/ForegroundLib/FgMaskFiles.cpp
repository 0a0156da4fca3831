// Mask file names from the pattern, and the PNG writer's gray form.
#include "FgMaskFiles.h"

#include "PngCodec.h"

#include <QRegularExpression>

namespace fg {
namespace {

// The pattern for both functions, built once: it matches "{index}" or "{index:0Nd}" with N a
// single digit from 1 to 9, which is captured as group 1.
const QRegularExpression& IndexField()
{
    static const QRegularExpression field(QStringLiteral("\\{index(?::0([1-9])d)?\\}"));
    return field;
}

} // namespace

QString MaskPatternRefusal(const QString& aPattern)
{
    if (!aPattern.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return QStringLiteral("the masks' pattern %1 must end in .png").arg(aPattern);
    qsizetype fields = 0;
    for (auto it = IndexField().globalMatch(aPattern); it.hasNext(); it.next())
        ++fields;
    // Exactly one field is required: with none the name never varies, and with two MaskFileName
    // would replace only the first match and leave the second as literal text.
    if (fields != 1)
        return QStringLiteral("the masks' pattern %1 must hold {index} (or {index:06d}) once").arg(aPattern);
    return {};
}

QString MaskFileName(const QString& aPattern, int64_t aIndex)
{
    const QRegularExpressionMatch match = IndexField().match(aPattern);
    if (!match.hasMatch())
        return aPattern;
    // "{index:06d}" captures "6", so index 7 becomes "000007"; plain "{index}" captures nothing,
    // giving width 0 and no padding.
    const int width = match.captured(1).isEmpty() ? 0 : match.captured(1).toInt();
    QString name = aPattern;
    return name.replace(match.capturedStart(), match.capturedLength(),
                        QStringLiteral("%1").arg(aIndex, width, 10, QLatin1Char('0')));
}

void WriteMask(const QString& aFile, const TBitmap& aMask) { PngCodec::Write(aFile, aMask); }

} // namespace fg
