#pragma once
// Runs the built pelundo-bgs (alone or under a launcher) and gives back its exit status and what it printed.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct TRun {
    int Status = -1; // -1 when the program crashed or did not end
    QString Out;
    QString Err;
};

// Runs aProgram (pelundo-bgs itself, or a launcher that starts it) for at most aWaitMs.
inline TRun RunProgram(const QString& aProgram, const QStringList& aArgs, const QString& aWorkDir = QString(),
                       int aWaitMs = 120000)
{
    QProcess process;
    if (!aWorkDir.isEmpty())
        process.setWorkingDirectory(aWorkDir);
    process.start(aProgram, aArgs);
    EXPECT_TRUE(process.waitForFinished(aWaitMs)) << qPrintable(aArgs.join(' '));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

inline TRun RunTool(const QStringList& aArgs, const QString& aWorkDir = QString())
{
    return RunProgram(QStringLiteral(PELUNDO_BGS_PROGRAM), aArgs, aWorkDir);
}
