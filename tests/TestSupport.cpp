/*
 * Locates the test data folders below the source folder given at build time: SharedDataDir returns
 * an empty string when its folder is missing, while TestDataDir returns its path unchecked.
 */
#include "TestSupport.h"

#include <QDir>

QString SharedDataDir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(PELUNDO_SOURCE_DIR "/../shared/data"));
    return QDir(dir).exists() ? dir : QString();
}

QString TestDataDir() { return QDir::cleanPath(QStringLiteral(PELUNDO_SOURCE_DIR "/tests/data")); }
