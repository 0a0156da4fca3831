// Opening files to be replaced whole, never over a special file; what a replacement keeps of the file it replaces.
#include "SaveFile.h"

#include "FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString OpenToReplace(QSaveFile& aFile, QIODevice::OpenMode aMode)
{
    // Checked before opening, so a refused name never gets a temporary file created beside it.
    if (const QString kind = SpecialFileKind(aFile.fileName()); !kind.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    if (!aFile.open(aMode))
        return aFile.errorString();
    // Only after the temporary file exists can it take the target's owner and mode.
    KeepAccessOf(aFile.fileName(), aFile.handle());
    return {};
}

bool WriteWhole(QSaveFile& aFile, const char* aData, qint64 aSize)
{
    qint64 done = 0;
    while (done < aSize) {
        const qint64 written = aFile.write(aData + done, aSize - done);
        // A zero-byte write also fails, so the loop cannot spin. With 10 bytes and a first write
        // of 6, the second call writes the remaining 4 starting at offset 6.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

QString WriteAll(int aFd, const char* aData, size_t aSize)
{
    size_t done = 0;
    while (done < aSize) {
        const ssize_t written = ::write(aFd, aData + done, aSize - done);
        // A write interrupted by a signal before writing anything is simply repeated.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so it is reported as an I/O error.
        if (written <= 0)
            return QString::fromLocal8Bit(std::strerror(written < 0 ? errno : EIO));
        done += static_cast<size_t>(written);
    }
    return {};
}

QString WriteNewFile(const QString& aFile, const char* aData, size_t aSize)
{
    const int fd = ::open(QFile::encodeName(aFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString why = WriteAll(fd, aData, aSize);
    // A close failure is reported only when the writes succeeded, so the first reason is the one
    // returned.
    if (::close(fd) != 0 && why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(errno));
    return why;
}

void KeepAccessOf(const QString& aTarget, int aFd)
{
    struct stat old {};
    // stat follows links, so a link is judged by the file it points to. Anything that is not a
    // regular file is left alone.
    if (aFd < 0 || ::stat(QFile::encodeName(aTarget).constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    // Without the right to give the file away, only the group is set; an owner of -1 leaves the
    // owner unchanged.
    if (::fchown(aFd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(aFd, static_cast<uid_t>(-1), old.st_gid);
    // Read and write bits only: an image has no use for set-id bits.
    (void)::fchmod(aFd, old.st_mode & 0777);
}

void RemoveStaleTemporaries(const QString& aTarget)
{
    static const QRegularExpression kTemporary(QStringLiteral("^\\..+\\.([0-9]+)-[0-9]+\\.tmp\\.[^.]*$"));
    const QDir folder = QFileInfo(aTarget).dir();
    const QStringList names = folder.entryList({QStringLiteral(".*.tmp.*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = kTemporary.match(name);
        bool number = false;
        // For ".photo.png.1234-5.tmp.png" the captured number is 1234. This process's own
        // temporary files are skipped.
        const pid_t pid = static_cast<pid_t>(match.captured(1).toLongLong(&number));
        if (!match.hasMatch() || !number || pid <= 0 || pid == ::getpid())
            continue;
        // ESRCH only: EPERM means a live process of another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        // lstat does not follow links, so only a regular file owned by this user is removed.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}
