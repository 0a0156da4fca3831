#pragma once
// What a path names when it is neither a regular file nor a folder: such files are
// never opened, since reading a FIFO or a device can block or never end.
#include <QString>

// "a FIFO (named pipe)", "a character device", "a block device" or "a socket"; empty for
// regular files, folders and paths that do not exist. Symbolic links are followed.
QString SpecialFileKind(const QString& aPath);
