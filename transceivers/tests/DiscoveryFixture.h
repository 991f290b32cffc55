// What the tests of the installation command share: a small transceiver
// list with a block for each simulated unit, and an installation of a model
// on fresh hives that reads it, rings a bell the test hears and reports
// fatal states by throwing.
#pragma once

#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "platform/MessageBox.h"
#include "platform/TempHives.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/InstallationTestRoles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace discoverytest {

// CR LF lines as delivered. Blocks: the HXU of the hydrography mark (two
// channels) and of the fishery mark, two boards of the wide-band unit, the
// tow fish of the deck unit, and the ISA card of code words 001 and 257;
// every channel and transducer complete.
inline std::string TrListText()
{
    const char* lines[] = {
        "test list",
        "ENDCOMMENTDATA",
        "DRUMAPPING",
        "001: DRU T38 CARD  ",
        "257: DRU T38 CARD  ",
        "ENDDRUMAPPING",
        "TRANSCEIVERDATA",
        "HXU-H 1",
        "BEAMTYPE=SPLIT",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=T38 38 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL2",
        "KHZ=200",
        "TRANSDUCER=T200 200 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "HXU-F 1",
        "MARKETSEGMENT=FISHERY",
        "CHANNEL1",
        "KHZ=50",
        "TRANSDUCER=T50 50 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL2",
        "KHZ=200",
        "TRANSDUCER=T200 200 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "NVU 38 -H",
        "BEAMTYPE=SPLIT",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=T38 38 kHz ",
        "FPADEC=4",
        "FPAFILTERLENGTH=63",
        "SLAVE=NO",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDNVUTRANSCEIVER",
        "NVU 200 -H",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=200",
        "TRANSDUCER=T200 200 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDNVUTRANSCEIVER",
        "GEO 200.000 -H",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=200",
        "TRANSDUCER=T200 200 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDGEOTRANSCEIVER",
        "DRU T38 CARD",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=38",
        "DRUPOWERTRANSFILENAME=pt38.txt",
        "TRANSDUCER=T38 38 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL2",
        "KHZ=120",
        "TRANSDUCER=T120 120 kHz ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDDRUTRANSCEIVER",
        "ENDTRANSCEIVERDATA",
        "TRANSDUCERDATA",
        "T38 38 kHz",
        "FREQUENCY=38000",
        "GAIN=26 26 26 26 26",
        "MAXTXPOWER=2000",
        "ENDTRANSDUCER",
        "T50 50 kHz",
        "FREQUENCY=50000",
        "GAIN=25 25 25 25 25",
        "MAXTXPOWER=2000",
        "ENDTRANSDUCER",
        "T120 120 kHz",
        "FREQUENCY=120000",
        "GAIN=27 27 27 27 27",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "T200 200 kHz",
        "FREQUENCY=200000",
        "GAIN=27 27 27 27 27",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "ENDTRANSDUCERDATA",
    };
    std::string text;
    for (const char* l : lines)
        text += std::string(l) + "\r\n";
    return text;
}

// The list text with the first line `line` after the line `after` made
// `by` (taken out when by is empty): a list with one fault.
inline std::string Spoiled(std::string text, const std::string& after, const std::string& line, const std::string& by)
{
    const std::size_t from = text.find("\r\n" + after + "\r\n");
    const std::size_t at = from == std::string::npos ? from : text.find("\r\n" + line + "\r\n", from + 2);
    if (at == std::string::npos)
        throw std::runtime_error("no line " + line + " after " + after);
    text.replace(at + 2, line.size() + 2, by.empty() ? std::string() : by + "\r\n");
    return text;
}

// A variable of the environment set for the life of the object.
class CScopedVariable
{
public:
    CScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~CScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct FatalReported
{
    std::string text;
};

class CRootKeys
{
public:
    CRootKeys()
    {
        if (!m_reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"))
            throw std::runtime_error("root keys");
        SetFatalErrorHandler([](const std::string& text) { throw FatalReported{text}; });
    }
    ~CRootKeys()
    {
        SetFatalErrorHandler(nullptr);
        m_reg.CloseRootKeys();
    }
    CRootKeys(const CRootKeys&) = delete;
    CRootKeys& operator=(const CRootKeys&) = delete;

private:
    CRegistrySupport m_reg;
};

// An installation of a model with the test list, on hives of its own (a
// machine of the caller's, when given, holds them instead).
class CInstallationRig
{
public:
    explicit CInstallationRig(SounderModel model, bool ownHives = true)
    {
        if (ownHives)
            m_hives.emplace();
        m_roots = std::make_unique<CRootKeys>();
        std::string pattern = (std::filesystem::temp_directory_path() / "zvtrlist.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("list folder");
        m_folder = pattern;
        std::ofstream(m_folder + "/TrList.ini", std::ios::binary) << TrListText();
        roles.beeper = [this](unsigned hz, unsigned ms) { beeps.emplace_back(hz, ms); };
        installation = std::make_unique<CTransceiverInstallation>(roles.hostLink, roles.dialogLink, roles.bootLink);
        installation->SetModel(model);
        installation->SetTrListPath(m_folder + "/");
        installation->Initialize();
        ClearMessageBoxRecord();
    }
    ~CInstallationRig()
    {
        installation.reset();
        m_roots.reset();
        std::filesystem::remove_all(m_folder);
    }
    CInstallationRig(const CInstallationRig&) = delete;
    CInstallationRig& operator=(const CInstallationRig&) = delete;

    // Writes an installed channel as the installation dialog does.
    void Install(const CTrList& entry)
    {
        HKEY key = installation->OpenChannelsKey();
        installation->WriteChannelEntry(entry, key);
        if (key)
            RegCloseKey(key);
    }

    std::vector<std::unique_ptr<CTrList>>& List() { return installation->ChannelList(); }

    // Another list in the file, read when next needed.
    void UseList(const std::string& text)
    {
        std::ofstream(m_folder + "/TrList.ini", std::ios::binary | std::ios::trunc) << text;
        installation->TrListFile().SetText({});
    }
    // The list's file.
    std::string ListFile() const { return m_folder + "/TrList.ini"; }

    // The texts of the message boxes shown so far.
    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& box : MessageBoxRecord())
            texts.push_back(box.text);
        return texts;
    }

    // What the installation reaches of its program, as each test gives it.
    CInstallationTestRoles roles;
    std::unique_ptr<CTransceiverInstallation> installation;
    std::vector<std::pair<unsigned, unsigned>> beeps;

private:
    std::optional<CTempHives> m_hives;
    std::unique_ptr<CRootKeys> m_roots;
    std::string m_folder;
};

}  // namespace discoverytest
