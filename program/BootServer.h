// QYNVU's BOOTP server in the running program: made once the paths are read,
// it serves the data root's transceiver list folder and takes the files of
// the installed units, and keeps the boot addresses the installation gives
// the wide-band units. The other models have none.
//
// User-interface thread.
#pragma once

#include "program/Link.h"
#include "transceivers/BootAddressTable.h"
#include "transceivers/Bootp.h"

#include <memory>

class CTransceiverInstallation;

namespace app {

class CApplicationPaths;
class CSounderIdentity;

class CBootServer final : public IBootAddressTable
{
public:
    // table: the installation's link to the table, set once the server
    // runs.
    CBootServer(const CSounderIdentity& identity, const CApplicationPaths& paths,
                CTransceiverInstallation& installation, const CBootp::Network& network,
                TLink<IBootAddressTable, CNoBootAddressTable>& table);
    ~CBootServer();
    CBootServer(const CBootServer&) = delete;
    CBootServer& operator=(const CBootServer&) = delete;

    // Start-up, once the paths are read: QYNVU's server starts, and the
    // installation's address change reaches its table.
    void Start();
    bool KeepsAddresses() const override { return m_bootp != nullptr; }
    bool SetBootAddress(const std::string& hardwareAddress, const std::string& ip) override;
    void ConfirmBootAddress(const std::string& hardwareAddress, std::uint32_t ip) override;
    // Hands the server the addresses of the installed units, whose files
    // its TFTP server takes.
    void UpdateUnits();
    // Null for the other models and before Start.
    CBootp* Get() const { return m_bootp.get(); }

private:
    const CSounderIdentity& m_identity;
    const CApplicationPaths& m_paths;
    CTransceiverInstallation& m_installation;
    const CBootp::Network& m_network;
    TLink<IBootAddressTable, CNoBootAddressTable>& m_table;
    std::unique_ptr<CBootp> m_bootp;
};

}  // namespace app
