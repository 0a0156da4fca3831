#pragma once
// Runs the built pelundo-bgs with arguments and gives back its exit status and what it printed.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct TRun {
    int Status = -1; // -1 when the program crashed or did not end
    QString Out;
    QString Err;
};

inline TRun RunTool(const QStringList& aArgs, const QString& aWorkDir = QString())
{
    QProcess process;
    if (!aWorkDir.isEmpty())
        process.setWorkingDirectory(aWorkDir);
    process.start(QStringLiteral(PELUNDO_BGS_PROGRAM), aArgs);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
