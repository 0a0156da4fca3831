#pragma once
// A real HTTP server on 127.0.0.1 for one test: update_server.py serving a temporary
// folder (plus redirect, hang, cookie and user-agent routes). It stops when the
// object goes, or by itself after its lifetime.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TTestHttpServer {
public:
    TTestHttpServer();
    ~TTestHttpServer();

    // Starts the server once; false when python3 is missing or it did not start (see Error()).
    bool Start();
    const QString& Error() const { return FError; }

    // "http://127.0.0.1:<port>/" + aPath
    QString Url(const QString& aPath = {}) const;
    // Writes a file the server then serves at Url(aRelativeName).
    void WriteFile(const QString& aRelativeName, const QByteArray& aContent) const;
    QString RootDir() const { return FRoot.path(); }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};

// A 127.0.0.1 port where nothing listens.
int UnusedLocalPort();

// Tests that share one server per suite. SetUp skips the test when the server cannot
// start; a fixture's own SetUp calls it first and returns when IsSkipped().
class TLocalServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sServer = std::make_unique<TTestHttpServer>(); }
    static void TearDownTestSuite() { sServer.reset(); }
    void SetUp() override
    {
        if (!Server.Start())
            GTEST_SKIP() << Server.Error().toStdString();
    }
    static inline std::unique_ptr<TTestHttpServer> sServer;
    TTestHttpServer& Server = *sServer;
};
