#pragma once
// Which file a name stands for and when it last changed: a file read on several passes is
// compared with what the first pass read, so that a file cut or replaced meanwhile is named.
#include <QString>

#include <cstdint>

struct TFileStamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of what aPath names now (links followed); Size -1 when it cannot be examined.
TFileStamp FileStampOf(const QString& aPath);

// What changed from aBefore to aNow, in a few words ("it was replaced by another file", "its
// size went from 1200 to 600 bytes", "it was modified"); empty when nothing did.
QString FileChange(const TFileStamp& aBefore, const TFileStamp& aNow);
