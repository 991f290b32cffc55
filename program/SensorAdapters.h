// The sensor and output objects that exist today, in the shape the
// application object creates and closes them. Each is made by its row of the
// creation table (CProgram::FillSensorTable), and is handed there the few
// links and objects of the program it joins its sensor or output to; its
// settings dialog opens on the application's main frame.
#pragma once

#include "app/SensorObject.h"
#include "app/ui/MainFrame.h"
#include "engine/Fish.h"
#include "outputs/LX750.h"
#include "outputs/Lobe.h"
#include "outputs/OutputSlot.h"
#include "outputs/QYNet.h"
#include "outputs/QYSerial.h"
#include "outputs/QYTriton.h"
#include "outputs/RDDialog.h"
#include "outputs/RemoteControl.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/GeographicInfo.h"
#include "sensors/GyroCompass.h"
#include "sensors/Heave.h"
#include "sensors/Navigation.h"
#include "sensors/NmeaDepth.h"
#include "sensors/PurseSeine.h"
#include "sensors/SensorHost.h"
#include "sensors/SvpProbe.h"
#include "sensors/Temperature.h"
#include "sensors/Trawl.h"
#include "sounder/OperationControl.h"

namespace app {

class CPelmaris;
class CProgramChannelLinks;
class CProgramDepthTelegramSources;
class CRawDataLink;

// What the serial sensors and the outputs ask of the program: whether it
// replays, when what their lines bring is neither shown nor decoded.
class CProgramSensorHost final : public ISensorHost
{
public:
    explicit CProgramSensorHost(CPelmaris& application) : m_application(application) {}
    bool IsReplaying() const override;

private:
    CPelmaris& m_application;
};

// A sensor with a settings dialog, which opens on the application's main
// frame.
template <class Sensor>
class TProgramSensorObject : public TSensorObject<Sensor>
{
public:
    TProgramSensorObject(CPelmaris& application, std::shared_ptr<Sensor> sensor)
        : TSensorObject<Sensor>(std::move(sensor)), m_application(application)
    {}
    bool HasSettingsDialog() const override { return true; }

protected:
    CMainFrame* Frame() const { return MainFrameOf(m_application); }

private:
    CPelmaris& m_application;
};

// The navigation input: the checked open of its serial component, then its
// settings, and from its start the decoder's settings and clock, the
// channels' depth line and navigation's speed, until it closes. Behind
// "Navigation...".
class CNavigationObject final : public TProgramSensorObject<CNavigation>
{
public:
    CNavigationObject(CPelmaris& application, std::shared_ptr<CNavigation> navigation,
                      TSharedLink<INavigationSteps, CAbsentNavigationSteps>& steps,
                      const TRoleLink<INavigationSettingsReaders>& settingsReaders, CProgramChannelLinks& channels)
        : TProgramSensorObject(application, std::move(navigation)),
          m_steps(steps),
          m_settingsReaders(settingsReaders),
          m_channels(channels)
    {}
    ~CNavigationObject() override { Unlink(); }
    long Setup() override { return Get()->OpenPort(); }
    void TakeKey(HKEY key) override { Get()->Load(key); }
    void Start() override;
    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetSourceList(names); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    TSharedLink<INavigationSteps, CAbsentNavigationSteps>& m_steps;
    const TRoleLink<INavigationSettingsReaders>& m_settingsReaders;
    CProgramChannelLinks& m_channels;
};

// The trawl system's line: the checked open, its settings, and from its
// start the units' trawl data and the channels' depth line, until it
// closes. Behind "Trawl...".
class CTrawlObject final : public TProgramSensorObject<CTrawl>
{
public:
    CTrawlObject(CPelmaris& application, std::shared_ptr<CTrawl> trawl, CProgramChannelLinks& channels,
                 TSharedLink<ITrawlSource, CAbsentTrawlSource>& units)
        : TProgramSensorObject(application, std::move(trawl)), m_channels(channels), m_units(units)
    {}
    ~CTrawlObject() override { Unlink(); }
    long Setup() override { return Get()->OpenSerialPort(); }
    void TakeKey(HKEY key) override { Get()->SetSettingsKey(key); }
    void Start() override;
    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetChannelList(names); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    CProgramChannelLinks& m_channels;
    TSharedLink<ITrawlSource, CAbsentTrawlSource>& m_units;
};

// The purse seine's net sensors: the checked open of its serial component,
// its settings, and from its start the echograms' net sensor marks and the
// channels' depth line, until it closes. Behind "Purse Seine...".
class CPurseSeineObject final : public TProgramSensorObject<CPurseSeine>
{
public:
    CPurseSeineObject(CPelmaris& application, std::shared_ptr<CPurseSeine> seine, CProgramChannelLinks& channels,
                      TLink<INetSensors, CAbsentNetSensors>& echograms)
        : TProgramSensorObject(application, std::move(seine)), m_channels(channels), m_echograms(echograms)
    {}
    ~CPurseSeineObject() override { Unlink(); }
    long Setup() override { return Get()->OpenSerialComponent(); }
    void TakeKey(HKEY key) override { Get()->OpenPort(key); }
    void Start() override;
    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetChannelList(names); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    CProgramChannelLinks& m_channels;
    TLink<INetSensors, CAbsentNetSensors>& m_echograms;
};

// The motion sensor: no checked set-up; its settings, then its port opened
// whatever its mode says, and from then on the channels' and units' motion,
// the units' motion voltages and its depth line, until it closes. Behind
// "Heave...".
class CHeaveObject final : public TProgramSensorObject<CHeave>
{
public:
    CHeaveObject(CPelmaris& application, std::shared_ptr<CHeave> heave, CProgramChannelLinks& channels,
                 TSharedLink<IAnalogMotionInput, CAbsentAnalogMotionInput>& units)
        : TProgramSensorObject(application, std::move(heave)), m_channels(channels), m_units(units)
    {}
    ~CHeaveObject() override { Unlink(); }
    void TakeKey(HKEY key) override { Get()->Initialise(key); }
    void Start() override;
    void SetTransceiverList(const std::vector<std::string>& names) override { Get()->SetTransceiverList(names); }
    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetSourceList(names); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    CProgramChannelLinks& m_channels;
    TSharedLink<IAnalogMotionInput, CAbsentAnalogMotionInput>& m_units;
};

// A serial input with no checked set-up: its settings, then its port opened
// at start whatever its switch says. Its lines go to the decoder.
template <class Sensor>
class TPortSensorObject : public TProgramSensorObject<Sensor>
{
public:
    using TProgramSensorObject<Sensor>::TProgramSensorObject;
    void TakeKey(HKEY key) override { this->Get()->LoadSettings(key); }
    void Start() override { this->Get()->OpenPort(); }
    void Close() override { this->Get()->ClosePort(); }
};

// The heading input, behind "Heading...".
class CHeadingObject final : public TPortSensorObject<CGyroCompass>
{
public:
    using TPortSensorObject::TPortSensorObject;
    void RunSettingsDialog() override;
};

// The outside depth input, behind "NMEA Depth...".
class CNmeaDepthObject final : public TPortSensorObject<CNmeaDepth>
{
public:
    using TPortSensorObject::TPortSensorObject;
    void RunSettingsDialog() override;
};

// The water temperature: its line opened (kept when it does not open), its
// settings and the transceivers to choose from, and from its start the
// temperature the status bar, replay and the outputs read and the units'
// thermistor readings, until it closes. Behind "Temperature...".
class CTemperatureObject final : public TProgramSensorObject<CTemperature>
{
public:
    CTemperatureObject(CPelmaris& application, std::shared_ptr<CTemperature> temperature,
                       TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& readers,
                       TSharedLink<IThermistorInput, CAbsentThermistorInput>& units)
        : TProgramSensorObject(application, std::move(temperature)), m_readers(readers), m_units(units)
    {}
    ~CTemperatureObject() override { Unlink(); }
    long Setup() override { return Get()->OpenPort(); }
    void TakeKey(HKEY key) override { Get()->LoadSettings(key); }
    void Start() override;
    void SetSourceList(const std::vector<std::string>& names) override { Get()->SetSourceList(names); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_readers;
    TSharedLink<IThermistorInput, CAbsentThermistorInput>& m_units;
};

// The sound velocity probe: its settings, then its worker and line from
// start until close. Behind "SVP...".
class CSvpProbeObject final : public TProgramSensorObject<CSvpProbe>
{
public:
    using TProgramSensorObject::TProgramSensorObject;
    void TakeKey(HKEY key) override { Get()->LoadEnabled(key); }
    void Start() override { Get()->StartReader(); }
    void Close() override { Get()->StopReader(); }
    void RunSettingsDialog() override;
};

// The geographic history: shared with the program, so that a telegram
// decoded or a ping added while the sensors close never reaches a deleted
// one. Deleting it at close empties it.
class CGeographicInfoObject final : public TSensorObject<CGeographicInfo>
{
public:
    // The history's users reach it through the link while this object is
    // there.
    CGeographicInfoObject(std::shared_ptr<CGeographicInfo> history,
                          TLink<IGeographicHistory, CNoGeographicHistory>& link)
        : TSensorObject(std::move(history)), m_link(link)
    {
        m_link.Set(Get());
    }
    ~CGeographicInfoObject() override
    {
        m_link.Set(nullptr);
        Get()->Reset();
    }

private:
    TLink<IGeographicHistory, CNoGeographicHistory>& m_link;
};

// The fish size settings, behind "Fish...".
class CFishObject final : public TSensorObject<CFish>
{
public:
    using TSensorObject::TSensorObject;
    bool HasSettingsDialog() const override { return true; }
    void RunSettingsDialog() override { Get()->ShowDialog(); }
};

// An output's object: its slot of the output list hands the output
// everything from the moment it is made until it goes, and nothing while it
// goes.
template <class T>
class TOutputObject : public TSensorObject<T>
{
public:
    TOutputObject(COutputSlot& slot, std::shared_ptr<T> output) : TSensorObject<T>(std::move(output)), m_slot(slot)
    {
        m_slot.Attach(*this->Get());
    }
    ~TOutputObject() override { m_slot.Detach(); }

private:
    COutputSlot& m_slot;
};

// An output with a settings dialog, which opens on the application's main
// frame.
template <class T>
class TProgramOutputObject : public TOutputObject<T>
{
public:
    TProgramOutputObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<T> output)
        : TOutputObject<T>(slot, std::move(output)), m_application(application)
    {}
    bool HasSettingsDialog() const override { return true; }

protected:
    CPelmaris& Application() const { return m_application; }
    CMainFrame* Frame() const { return MainFrameOf(m_application); }

private:
    CPelmaris& m_application;
};

// The network output, behind "Network Interface...": from its start its
// receiving port feeds what the output was made with.
class CNetworkOutputObject final : public TProgramOutputObject<CQYNet>
{
public:
    using TProgramOutputObject::TProgramOutputObject;
    // Its reader calls into the program: it ends before the object goes.
    ~CNetworkOutputObject() override { Get()->Port().Close(); }
    void Start() override { Get()->CreateSocket(); }
    void RunSettingsDialog() override;
};

// The serial I/O hub: the depth telegrams' heave rule reads it from its
// making on; its line opens after the whole table (its set-up is deferred),
// then it takes its key. Behind "Serial Interface...".
class CSerialOutputObject final : public TProgramOutputObject<CQYSerial>
{
public:
    CSerialOutputObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<CQYSerial> hub,
                        CProgramDepthTelegramSources& depthTelegrams);
    ~CSerialOutputObject() override;
    long Setup() override { return Get()->OpenSerialComponent(); }
    void TakeKey(HKEY key) override { Get()->ApplySettings(key); }
    void Close() override;
    void RunSettingsDialog() override;

private:
    CProgramDepthTelegramSources& m_depthTelegrams;
};

// The remote control: from its slot of the output list it takes the
// remote-control telegrams the decoder hands on.
using CRemoteControlObject = TOutputObject<CRemoteControl>;

// The remote display: its device opened at start-up (the object dropped
// without the serial component), then its settings; it takes the pings from
// its slot of the output list until it goes. Behind "Remote Display...".
class CRemoteDisplayObject final : public TProgramOutputObject<CRDDialog>
{
public:
    // operation: made after the application; asked only once the dialog
    // opens.
    CRemoteDisplayObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<CRDDialog> display,
                         const COperationControl& operation)
        : TProgramOutputObject(application, slot, std::move(display)), m_operation(operation)
    {}
    long Setup() override { return Get()->OpenPort(); }
    void TakeKey(HKEY key) override { Get()->SetSettingsKey(key); }
    void Close() override { Get()->ClosePort(); }
    void RunSettingsDialog() override;

private:
    const COperationControl& m_operation;
};

// The lobe link: its component opened at start-up (the object dropped
// without it); from its start the main frame hands it the commands its line
// received and the channels their echo-trace telegrams, until it closes.
// Behind "Lobe...".
class CLobeObject final : public TProgramSensorObject<CLobe>
{
public:
    CLobeObject(CPelmaris& application, std::shared_ptr<CLobe> lobe,
                TLink<ILobeCommands, CAbsentLobeCommands>& commands, CProgramChannelLinks& channels)
        : TProgramSensorObject(application, std::move(lobe)), m_commands(commands), m_channels(channels)
    {}
    ~CLobeObject() override { Unlink(); }
    long Setup() override { return Get()->OpenPort(); }
    void Start() override;
    void Close() override;
    void RunSettingsDialog() override;

private:
    void Unlink();
    TLink<ILobeCommands, CAbsentLobeCommands>& m_commands;
    CProgramChannelLinks& m_channels;
};

// The post-processing output, behind "LX750...".
class CPostProcessingObject final : public TProgramOutputObject<CLX750>
{
public:
    // The vessel-log timer follows navigation's speed while the object lives.
    CPostProcessingObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<CLX750> output,
                          CProgramChannelLinks& channels);
    ~CPostProcessingObject() override;
    void RunSettingsDialog() override;

private:
    CProgramChannelLinks& m_channels;
};

// The raw-data output: every recorder's stream reaches it through the
// sounder host's raw-data link while it exists; behind "Raw Data...".
class CRawDataOutputObject final : public TProgramSensorObject<CQYTriton>
{
public:
    CRawDataOutputObject(CPelmaris& application, std::shared_ptr<CQYTriton> output, CRawDataLink& recorders);
    ~CRawDataOutputObject() override;
    void RunSettingsDialog() override;

private:
    CRawDataLink& m_recorders;
};

}  // namespace app
