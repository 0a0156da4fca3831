// Tells special files (FIFOs, devices, sockets) from regular ones without opening them.
#include "FileKind.h"

#include <QFile>
#include <sys/stat.h>

QString SpecialFileKind(const QString& aPath)
{
    struct stat st {};
    if (aPath.isEmpty() || ::stat(QFile::encodeName(aPath).constData(), &st) != 0)
        return {};
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(st.st_mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return {};
}
