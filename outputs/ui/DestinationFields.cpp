/*
 * Builds the "Remote Computer" group: four edit-and-spin rows for the IPv4 bytes, with dot labels
 * between them, and one row for the port, all seeded from the caller's values. Take reads them
 * back and checks every field before it writes either output, so a failed check leaves the
 * caller's address and port untouched.
 */
#include "outputs/ui/DestinationFields.h"

#include "app/widgets/DialogExchange.h"
#include "app/widgets/EditWithSpin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using widgets::WithId;

namespace outputsui {

CDestinationFields::CDestinationFields(const std::array<int, 4>& address, std::uint32_t port, QWidget* parent)
    : QGroupBox("Remote Computer", parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("IP Address"), 0, 0);
    auto* bytes = new QHBoxLayout;
    for (std::size_t i = 0; i < 4; ++i) {
        QWidget* row = nullptr;
        // Edit ids count up from 1278 and spin ids from 1282, one pair per byte.
        m_address[i] = widgets::EditWithSpin(1278 + int(i), 1282 + int(i), 0, 255, unsigned(address[i]), row);
        m_address[i]->setMaximumWidth(40);
        bytes->addWidget(row);
        if (i < 3)
            bytes->addWidget(new QLabel("."));
    }
    grid->addLayout(bytes, 0, 1);
    grid->addWidget(new QLabel("Port"), 1, 0);
    QWidget* portRow = nullptr;
    // The port is held to 0 to kMaxPort, the same limit Take checks.
    m_port = widgets::EditWithSpin(1286, 1287, 0, int(kMaxPort), port, portRow);
    grid->addWidget(portRow, 1, 1, Qt::AlignLeft);
}

bool CDestinationFields::Take(std::array<int, 4>& address, std::uint32_t& port) const
{
    std::array<unsigned, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i)
        if (!widgets::TakeUnsigned(m_address[i], 0, 255, bytes[i]))
            return false;
    unsigned p = 0;
    if (!widgets::TakeUnsigned(m_port, 0, kMaxPort, p))
        return false;
    // This step is reached only when all five fields have passed.
    for (std::size_t i = 0; i < 4; ++i)
        address[i] = int(bytes[i]);
    port = p;
    return true;
}

}  // namespace outputsui
