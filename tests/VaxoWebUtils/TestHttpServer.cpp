#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TTestHttpServer::TTestHttpServer() = default;

TTestHttpServer::~TTestHttpServer()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.closeWriteChannel(); // end of its stdin tells it to stop
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

bool TTestHttpServer::Start()
{
    // A non-zero port or a stored error means Start ran before. The suite's shared server
    // therefore starts at most once, and a failure is not retried.
    if (FPort > 0 || !FError.isEmpty()) // started before: the same answer
        return FPort > 0;
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        FError = "python3 not found";
        return false;
    }
    if (!FRoot.isValid()) {
        FError = "no temporary folder";
        return false;
    }
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(python, {PELUNDO_UPDATE_SERVER_SCRIPT, FRoot.path(), "300"});
    if (!FProcess.waitForStarted(10000)) {
        FError = "server did not start";
        return false;
    }
    // Waits until a whole line is buffered and gives up after ten seconds without data. An empty
    // line then parses as port 0.
    while (!FProcess.canReadLine() && FProcess.waitForReadyRead(10000)) {
    }
    FPort = FProcess.readLine().trimmed().toInt();
    if (FPort <= 0)
        FError = "server announced no port";
    return FPort > 0;
}

QString TTestHttpServer::Url(const QString& aPath) const
{
    return QString("http://127.0.0.1:%1/%2").arg(FPort).arg(aPath);
}

void TTestHttpServer::WriteFile(const QString& aRelativeName, const QByteArray& aContent) const
{
    const QString name = FRoot.filePath(aRelativeName);
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(aContent);
}

int UnusedLocalPort()
{
    // Bind port 0, read the port chosen, release it: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    // getsockname reports the port the system chose for port 0. If any step fails, the function
    // returns 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
