/*
 * Gives the language tests small file helpers and a fixture that each test derives from.
 * WriteTextFile fails the test when it cannot open the file, ReadTextFile gives an empty string
 * for a file it cannot open, and IsReadOnly looks only at the owner's write bit. SetUp must run
 * before the translator is used: it creates a fresh Languages folder in a temporary directory and
 * points the translator at it. TearDown undoes those steps in roughly reverse order.
 */
#pragma once
// Shared set-up of the language tests: a temporary languages folder, no remembered
// choice, user mode, and the dialog fronts restored afterwards.
#include "AppSettings.h"
#include "DebuggerFlag.h"
#include "DialogFront.h"
#include "IniFile.h"
#include "MscLanguageTranslate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }

inline void WriteTextFile(const QString& aFileName, const QString& aText)
{
    QFile file(aFileName);
    // ASSERT_TRUE only returns from this helper; the calling test records the failure but keeps
    // running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << aFileName.toStdString();
    file.write(aText.toUtf8());
}

inline QString ReadTextFile(const QString& aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline bool IsReadOnly(const QString& aFileName)
{
    return !(QFileInfo(aFileName).permissions() & QFile::WriteOwner);
}

class TLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The trailing slash lets File() append a bare file name.
        FRoot = FDir.path() + QStringLiteral("/Languages/");
        QDir().mkpath(FRoot);
        FSavedFront = DialogFront();
        SaveAppSettings(); // choices earlier translators stored go before the file does
        QFile::remove(TMscLanguageTranslater::SettingsFileName());
        TMscLanguageTranslater::SetLanguageRootOverride(FRoot);
        ForceDebuggerPresent(false);
    }
    void TearDown() override
    {
        DialogFront() = FSavedFront;
        ForceDebuggerPresent(std::nullopt);
        TMscLanguageTranslater::SetLanguageRootOverride(QString());
        // Settings are saved again before the file is removed, as in SetUp, so choices made during
        // this test do not reach the next one.
        SaveAppSettings();
        QFile::remove(TMscLanguageTranslater::SettingsFileName());
    }

    QString Root() const { return FRoot; }
    QString File(const QString& aName) const { return FRoot + aName; }

    QTemporaryDir FDir;
    QString FRoot;
    TDialogFront FSavedFront;
};
