// Opening files to be replaced whole, never over a special file.
#include "SaveFile.h"

#include "FileKind.h"

#include <QSaveFile>

QString OpenToReplace(QSaveFile& aFile, QIODevice::OpenMode aMode)
{
    if (const QString kind = SpecialFileKind(aFile.fileName()); !kind.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    if (!aFile.open(aMode))
        return aFile.errorString();
    return {};
}

bool WriteWhole(QSaveFile& aFile, const char* aData, qint64 aSize)
{
    qint64 done = 0;
    while (done < aSize) {
        const qint64 written = aFile.write(aData + done, aSize - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
