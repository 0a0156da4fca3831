// A file's identity, size and modification time, and how two of them differ.
#include "FileStamp.h"

#include <QFile>
#include <sys/stat.h>

// An empty path or a failed stat gives the default stamp, whose Size of -1 FileChange reads as
// gone. ModifiedNs joins seconds and nanoseconds: 2 s and 5 ns give 2000000005.
TFileStamp FileStampOf(const QString& aPath)
{
    struct stat st {};
    if (aPath.isEmpty() || ::stat(QFile::encodeName(aPath).constData(), &st) != 0)
        return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString FileChange(const TFileStamp& aBefore, const TFileStamp& aNow)
{
    if (aBefore == aNow)
        return {};
    // Checks run from the strongest change to the weakest. A stamp that is equal in device, inode
    // and size but not equal overall differs only in its time.
    if (aNow.Size < 0)
        return QStringLiteral("it is gone");
    if (aBefore.Device != aNow.Device || aBefore.Inode != aNow.Inode)
        return QStringLiteral("it was replaced by another file");
    if (aBefore.Size != aNow.Size)
        return QStringLiteral("its size went from %1 to %2 bytes").arg(aBefore.Size).arg(aNow.Size);
    return QStringLiteral("it was modified");
}
