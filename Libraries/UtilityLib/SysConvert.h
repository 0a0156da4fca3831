#pragma once
// Text to number conversions that raise EConvertError like the platform's own.
#include <QString>
#include <cstdint>

// Leading blanks and a sign are accepted; anything else, or a value outside
// 32 bits, raises EConvertError("'<text>' is not a valid integer value").
int32_t StrToInt(const QString& aText);
