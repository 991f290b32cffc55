// One running program per model listens on a local socket. A second start
// with a file hands the file over as the open command and ends; a peer may
// also send the registered exit message's name, which ends the running
// program without powering the PC off. Each message is one line of UTF-8.
#pragma once

#include "app/ui/InstanceLines.h"
#include "base/RoleLink.h"

#include <QLocalServer>
#include <QObject>

#include <string>

namespace app {

class CSingleInstance : public QObject
{
    Q_OBJECT
public:
    // The socket name of a model: $ZELVAR_INSTANCE_SOCKET when set, else
    // "zelvar-<model>-<user id>".
    static QString SocketName(const std::string& modelName);

    // Sends one line to a running program; false when none listens.
    static bool SendToRunning(const QString& socketName, const std::string& line, int timeoutMs = 2000);

    // lines: what takes each line a peer sends.
    explicit CSingleInstance(const TRoleLink<IInstanceLines>& lines = NullLink<IInstanceLines, CNoInstanceLines>(),
                             QObject* parent = nullptr);
    // Starts listening; false when another program holds the name.
    bool Listen(const QString& socketName);

private:
    const TRoleLink<IInstanceLines>& m_lines;
    QLocalServer m_server;
};

}  // namespace app
