#pragma once
// Opens a file that is replaced whole (a temporary file renamed over it), refusing names that are no regular file.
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
