#pragma once
// What every reader target shares: the managers the decoders call, made once.
#include "ImageLimits.h"
#include "RastManage.h"
#include "StringManage.h"

#include <QBuffer>
#include <QByteArray>

// Smaller than the readers' own limit so that fuzzing spends its time decoding.
constexpr int64_t kFuzzMaxPixels = int64_t(1) << 16;

inline void MakeManagers()
{
    static const bool made = [] {
        ImageLimits::SetMaxPixels(kFuzzMaxPixels);
        StringManager = TStringManager::Create();
        RastManager = TRastManager::Create();
        return true;
    }();
    (void)made;
}

// The fuzzer's bytes as an open, read-only device.
class TFuzzFile : public QBuffer {
public:
    TFuzzFile(const uint8_t* aData, size_t aSize)
        : FBytes(reinterpret_cast<const char*>(aData), static_cast<qsizetype>(aSize))
    {
        setBuffer(&FBytes);
        open(QIODevice::ReadOnly);
    }

private:
    QByteArray FBytes;
};
