// QYNVU's BOOTP server in the running program: made once the paths are read,
// it serves the data root's transceiver list folder and takes the files of
// the installed units. The other models have none.
//
// User-interface thread.
#pragma once

#include "transceivers/Bootp.h"

#include <memory>

class CTransceiverInstallation;

namespace app {

class CPelmaris;

class CBootServer
{
public:
    // The application is made after the server and is read only by Start.
    CBootServer(CPelmaris& application, CTransceiverInstallation& installation, const CBootp::Network& network);
    ~CBootServer();
    CBootServer(const CBootServer&) = delete;
    CBootServer& operator=(const CBootServer&) = delete;

    // Start-up, once the paths are read: QYNVU's server starts, and the
    // installation's address change reaches its table.
    void Start();
    // Hands the server the addresses of the installed units, whose files
    // its TFTP server takes.
    void UpdateUnits();
    // Null for the other models and before Start.
    CBootp* Get() const { return m_bootp.get(); }

private:
    CPelmaris& m_application;
    CTransceiverInstallation& m_installation;
    const CBootp::Network& m_network;
    std::unique_ptr<CBootp> m_bootp;
};

}  // namespace app
