#include "SysConvert.h"

#include "Exceptions.h"

int32_t StrToInt(const QString& aText)
{
    int i = 0;
    const int n = aText.size();
    while (i < n && aText[i] <= QChar(' '))
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == QChar('+') || aText[i] == QChar('-'))) {
        negative = aText[i] == QChar('-');
        ++i;
    }
    int64_t value = 0;
    const int firstDigit = i;
    for (; i < n; ++i) {
        const QChar c = aText[i];
        if (c < QChar('0') || c > QChar('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > int64_t(INT32_MAX) + 1)
            break;
    }
    const int64_t signedValue = negative ? -value : value;
    if (i != n || i == firstDigit || signedValue > INT32_MAX || signedValue < INT32_MIN)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return static_cast<int32_t>(signedValue);
}
