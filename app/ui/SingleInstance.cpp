/*
 * Keeps one running program per socket name. A second start uses SendToRunning to write a single
 * newline-ended line to the server, and the running program's CSingleInstance hands every complete
 * line it reads to the IInstanceLines link. Listen takes over a name whose server no longer
 * answers.
 */
#include "app/ui/SingleInstance.h"

#include <QLocalSocket>

#include <cstdlib>
#include <unistd.h>

namespace app {

namespace {
// Longest line taken from a peer; anything longer is dropped.
constexpr qint64 kMaxLine = 64 * 1024;
}  // namespace

QString CSingleInstance::SocketName(const std::string& modelName)
{
    if (const char* env = std::getenv("ZELVAR_INSTANCE_SOCKET"); env && *env)
        return QString::fromUtf8(env);
    // The user id in the name keeps the programs of different users apart.
    return QString("zelvar-%1-%2").arg(QString::fromStdString(modelName)).arg(getuid());
}

bool CSingleInstance::SendToRunning(const QString& socketName, const std::string& line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArray::fromStdString(line + "\n"));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Disconnecting once the bytes are written lets the line go out before the socket is
    // destroyed.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

CSingleInstance::CSingleInstance(const TRoleLink<IInstanceLines>& lines, QObject* parent)
    : QObject(parent), m_lines(lines)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            // Each peer socket deletes itself when it disconnects.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    QByteArray line = peer->readLine(kMaxLine);
                    // Strips both "\n" and "\r\n" endings.
                    while (line.endsWith('\n') || line.endsWith('\r'))
                        line.chop(1);
                    m_lines->TakeLine(line.toStdString());
                }
                // A partial line longer than kMaxLine that is still waiting would otherwise grow
                // without limit.
                if (peer->bytesAvailable() > kMaxLine)
                    peer->abort();  // no line end in sight: not a peer of ours
            });
        }
    });
}

bool CSingleInstance::Listen(const QString& socketName)
{
    if (m_server.listen(socketName))
        return true;
    // A name left behind by a program that crashed: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(socketName);
    // A server that answers within 500 ms is alive, so the name is left to it.
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(socketName);
    return m_server.listen(socketName);
}

}  // namespace app
