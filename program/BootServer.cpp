/*
 * CBootServer holds no BOOTP server until Start creates one, and only for models whose row runs
 * wide-band units. Until then its calls return false or do nothing. Start builds the settings from
 * the application paths and network, then points the installation's table link at itself. The
 * destructor clears that link again, so the installation stops calling into a destroyed object.
 */
#include "program/BootServer.h"

#include "app/ApplicationPaths.h"
#include "app/SounderIdentity.h"
#include "base/ModelTable.h"
#include "transceivers/TransceiverInstallation.h"

namespace app {

CBootServer::CBootServer(const CSounderIdentity& identity, const CApplicationPaths& paths,
                         CTransceiverInstallation& installation, const CBootp::Network& network,
                         TLink<IBootAddressTable, CNoBootAddressTable>& table)
    : m_identity(identity), m_paths(paths), m_installation(installation), m_network(network), m_table(table)
{}

CBootServer::~CBootServer()
{
    m_table.Set(nullptr);
}

void CBootServer::Start()
{
    // A second Start keeps the first server rather than building another.
    if (!ModelRow(m_identity.Model()).runsWideBandUnits || m_bootp)
        return;
    CBootp::Settings settings;
    settings.tableFolder = m_paths.GetWritableTrListPath();
    settings.bootFolder = m_paths.GetTrListPath();
    // Below the data root, apart from the transceiver list folder and the
    // program's folder, where firmware and boot files are looked for.
    settings.receiveFolder = m_paths.GetDataFolder() + "TftpReceived/";
    settings.network = m_network;
    m_bootp = std::make_unique<CBootp>(std::move(settings));
    // The link is set only after m_bootp exists, so KeepsAddresses is already true once the
    // installation can reach this object.
    m_table.Set(this);
}

bool CBootServer::SetBootAddress(const std::string& hardwareAddress, const std::string& ip)
{
    return m_bootp && m_bootp->SetAddress(hardwareAddress, ip);
}

void CBootServer::ConfirmBootAddress(const std::string& hardwareAddress, std::uint32_t ip)
{
    if (m_bootp)
        m_bootp->ConfirmUnit(ip, hardwareAddress);
}

void CBootServer::UpdateUnits()
{
    if (!m_bootp)
        return;
    std::vector<std::uint32_t> addresses;
    // Entries without info or with a zero unit address are left out. Each call replaces the
    // server's whole list.
    for (int i = 0; i < m_installation.GetTransceiverCount(); ++i)
        if (const auto info = m_installation.GetTransceiverInfo(i); info && info->unitAddress != 0)
            addresses.push_back(info->unitAddress);
    m_bootp->SetInstalledUnits(std::move(addresses));
}

}  // namespace app
