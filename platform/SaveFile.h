#pragma once
// Files replaced whole (a temporary file renamed over them): opening them, refusing names that
// are no regular file, and what the replacement keeps of the file it replaces.
#include <QIODevice>
#include <QString>

QT_BEGIN_NAMESPACE
class QSaveFile;
QT_END_NAMESPACE

// Opens aFile for writing; empty when it is open, otherwise why not. A name that is, or links
// to, a device, FIFO or socket is refused before anything is written: the rename would put a
// regular file in its place (/dev/null would become a file). A link to a regular file is
// written through and stays a link.
QString OpenToReplace(QSaveFile& aFile, QIODevice::OpenMode aMode = QIODevice::WriteOnly);

// Writes all of aData to aFile. A write the system cuts short is tried again from where it
// stopped, so that a failure (a full disk, a file-size limit) leaves its reason in errorString().
bool WriteWhole(QSaveFile& aFile, const char* aData, qint64 aSize);
// Writes all of aData to the open file descriptor aFd, trying again where the system cut a
// write short; empty when done, otherwise the system's reason ("File too large").
QString WriteAll(int aFd, const char* aData, size_t aSize);
// Creates (or truncates) aFile and writes all of aData to it; empty when done, otherwise the
// system's reason for the call that failed.
QString WriteNewFile(const QString& aFile, const char* aData, size_t aSize);

// Gives the open file aFd the read, write and execute bits of aTarget, and its owner and group as far as this
// process may (the superuser fully, a user the group when a member of it), so that replacing
// a private file does not open it to others. Nothing when aTarget does not exist.
void KeepAccessOf(const QString& aTarget, int aFd);

// Removes, in the folder of aTarget, temporary files this program's writers name
// ".NAME.PID-N.tmp.EXT" whose process no longer runs and which belong to this user: what a
// writer killed mid-write leaves. Files of live processes (or of processes this one cannot
// see) stay.
void RemoveStaleTemporaries(const QString& aTarget);
