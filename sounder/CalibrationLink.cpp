/*
 * Links the sounder to an out-of-process calibration component. Start creates the component and
 * marshals its interface into a stream. Each later HandOver call unmarshals that stream once into
 * m_link, then sends the channel's parameters and the ping's single targets. Watch marks the link
 * lost when a call fails with a disconnect, timeout or bad-packet error; HandOver then releases
 * every interface and reports linkOff. All members are guarded by m_lock, and the Locked helpers
 * expect the caller to hold it.
 */
#include "sounder/CalibrationLink.h"

#include "base/AppIds.h"
#include "base/StringTable.h"
#include "base/TimeText.h"
#include "engine/Channel.h"
#include "platform/SystemMessage.h"
#include "transceivers/Transceiver.h"

#include <utility>

namespace {

// Gives the system text for hr, or "Failed" when that text is empty, so the box always has a
// message.
std::string BoxText(HRESULT hr)
{
    const std::string text = FormatSystemMessage(hr);
    return text.empty() ? "Failed" : text;
}

// A text of the call as a BSTR, freed when the call is done.
class CBstr
{
public:
    // Get returns null when allocation fails; every caller checks it and returns E_OUTOFMEMORY
    // before calling the component.
    explicit CBstr(const std::string& text) : m_text(SysAllocStringLen(text.data(), UINT(text.size()))) {}
    ~CBstr() { SysFreeString(m_text); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

}  // namespace

// The proxy is registered before Start can create and marshal the interface.
CCalibrationLink::CCalibrationLink()
{
    RegisterCalibrationProxy();
}

CCalibrationLink::~CCalibrationLink()
{
    Release();
}

void CCalibrationLink::SetApplicationTexts(std::string productVersion, std::string trListPath)
{
    std::lock_guard lock(m_lock);
    m_productVersion = std::move(productVersion);
    m_trListPath = std::move(trListPath);
}

// If any channel already holds the link flag, Start returns AlreadyLinked and changes nothing, not
// even this channel's flag. Otherwise a failed call leaves its HRESULT in result and names itself
// in caption, and the channel's flag is cleared.
CCalibrationLink::SStartResult CCalibrationLink::Start(CChannel& channel, const std::vector<CChannel*>& channels)
{
    SStartResult r;
    for (const CChannel* c : channels)
        if (c && c->GetLinkFlag()) {
            r.outcome = SStartResult::AlreadyLinked;
            return r;
        }
    {
        std::lock_guard lock(m_lock);
        // What an earlier link left when it went off goes before the new one.
        ReleaseLocked();
        m_lost = false;
        m_parameterBoxShown = false;
        void* component = nullptr;
        r.result = CoCreateInstance(CLSID_Calibration, nullptr, CLSCTX_LOCAL_SERVER, IID_ICalibration, &component);
        if (FAILED(r.result)) {
            r.caption = "Calibration CoCreateInstance";
        } else {
            m_component = static_cast<ICalibration*>(component);
            // The stream carries the interface to whichever thread first calls HandOver, which
            // unmarshals its own proxy from it.
            r.result = CoMarshalInterThreadInterfaceInStream(IID_ICalibration, m_component, &m_stream);
            if (FAILED(r.result)) {
                // The component stays held, but without a stream or link HandOver reports linkOff
                // until the next Start or Release frees it.
                m_stream = nullptr;
                r.caption = "Calibration CoMarshalInterThreadInterfaceInStream";
            } else {
                r.outcome = SStartResult::Started;
            }
        }
    }
    // The channel's flag is set outside this link's lock: a requesting
    // thread holds the channel's lock while it waits for this one.
    channel.SetLinkFlag(r.outcome == SStartResult::Started);
    return r;
}

void CCalibrationLink::Release()
{
    std::lock_guard lock(m_lock);
    ReleaseLocked();
}

// Each pointer is swapped to null before it is released, so a second call does nothing. A stream
// no thread took is unmarshalled only to drop the reference it holds.
void CCalibrationLink::ReleaseLocked()
{
    if (IStream* stream = std::exchange(m_stream, nullptr)) {
        void* unused = nullptr;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_ICalibration, &unused)))
            static_cast<ICalibration*>(unused)->Release();
    }
    if (ICalibration* link = std::exchange(m_link, nullptr))
        link->Release();
    if (ICalibration* component = std::exchange(m_component, nullptr))
        component->Release();
}

// Called once per ping while the link is on, and it unmarshals the stream only on the first call.
// A parameter failure keeps the link; a lost connection ends it.
SCalibrationHandOverResult CCalibrationLink::HandOver(const CChannel& channel, const SCalibrationChannelValues& values,
                                                      bool sendParameters, const SingleTargetRecord& record,
                                                      std::uint64_t pingTime)
{
    SCalibrationHandOverResult result;
    std::lock_guard lock(m_lock);
    if (m_component && !m_link && m_stream) {
        // The attempt uses the stream up, whatever it answers.
        void* link = nullptr;
        const HRESULT hr = CoGetInterfaceAndReleaseStream(std::exchange(m_stream, nullptr), IID_ICalibration, &link);
        if (FAILED(hr)) {
            ReleaseLocked();
            result.linkOff = true;
            result.boxCaption = "Calibration CoGetInterfaceAndReleaseStream";
            result.boxText = BoxText(hr);
            return result;
        }
        m_link = static_cast<ICalibration*>(link);
    }
    // There is no link when Start never succeeded, or when an earlier loss or failed unmarshal
    // already released it.
    if (!m_link) {
        result.linkOff = true;
        return result;
    }
    if (sendParameters) {
        const HRESULT hr = SendParameters(channel, values);
        if (SUCCEEDED(hr)) {
            result.parametersSent = true;
        } else if (!m_parameterBoxShown) {
            // Tried again with every ping, told once.
            m_parameterBoxShown = true;
            result.boxCaption = "Calibration SetParameters";
            result.boxText = BoxText(hr);
        }
    }
    // SendParameters may already have marked the link lost, and then no targets are sent.
    if (!m_lost)
        AddTargets(record, pingTime);
    // Checked again because AddTargets can set m_lost through Watch.
    if (m_lost) {
        ReleaseLocked();
        result.linkOff = true;
    }
    return result;
}

// Only these three errors end the link; any other failure is passed back and the link stays on.
HRESULT CCalibrationLink::Watch(HRESULT hr)
{
    if (hr == RPC_E_DISCONNECTED || hr == RPC_E_TIMEOUT || hr == RPC_E_INVALID_DATAPACKET)
        m_lost = true;
    return hr;
}

HRESULT CCalibrationLink::SetParameter(const char* name, double value)
{
    // No VariantInit or VariantClear is needed: only the type and a double are set, and nothing is
    // owned.
    VARIANT v;
    v.vt = VT_R8;
    v.dblVal = value;
    const CBstr n(name);
    if (!n.Get())
        return E_OUTOFMEMORY;
    return Watch(m_link->SetParameter(n.Get(), v));
}

// The string stays owned by t, so v is not cleared; t frees it after the call returns.
HRESULT CCalibrationLink::SetParameter(const char* name, const std::string& text)
{
    const CBstr n(name);
    const CBstr t(text);
    if (!n.Get() || !t.Get())
        return E_OUTOFMEMORY;
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = t.Get();
    return Watch(m_link->SetParameter(n.Get(), v));
}

HRESULT CCalibrationLink::SendParameters(const CChannel& channel, const SCalibrationChannelValues& v)
{
    // Only "Frequency" decides: the other 26 go whatever they answer.
    const HRESULT first = SetParameter("Frequency", v.Frequency);
    if (FAILED(first))
        return first;

    // With no transceiver, these stay empty or zero and are still sent.
    std::string transducer, transceiverId;
    double bandwidth = 0.0, soundVelocity = 0.0, temperature = 0.0;
    if (const CTransceiver* t = channel.GetTransceiver()) {
        std::string description;
        double f, g, w, ba, bb, sa, sb, oa, ob;
        int beamType;
        t->GetChannelParameters(&channel, description, transceiverId, f, g, w, bandwidth, ba, bb, sa, sb, oa, ob,
                                beamType, soundVelocity, temperature);
        transducer = t->GetTransducerName(&channel);
    }
    // BeamType 0 selects the single-beam text; any other value selects split-beam.
    const unsigned beam = v.BeamType == 0 ? app::ids::BEAM_SINGLE : app::ids::BEAM_SPLIT;

    SetParameter("Power", v.Power);
    SetParameter("Athwartship Beam", v.BeamWidthAthwart);
    SetParameter("Alongship Beam", v.BeamWidthAlong);
    SetParameter("TransducerName", transducer);
    SetParameter("TransceiverID", transceiverId);
    SetParameter("ProductVersion", m_productVersion);
    SetParameter("BeamType", app::Strings().Load(beam));
    SetParameter("Gain", v.Gain);
    SetParameter("Equivalent2WayBeamangle", v.TwoWayBeamAngle);
    SetParameter("SenseAthwart", v.SensitivityAthwart);
    SetParameter("SenseAlong", v.SensitivityAlong);
    SetParameter("OffsetAthwart", v.OffsetAthwart);
    SetParameter("OffsetAlong", v.OffsetAlong);
    SetParameter("PulseLength", v.PulseLength);
    SetParameter("SampleInterval", v.SampleDistance);
    SetParameter("Bandwidth", bandwidth);
    SetParameter("TSDetectionMinValue", v.MinimumTS);
    SetParameter("TSDetectionMaxBeamComp", v.Detection.MaxGainCompensation);
    SetParameter("TSDetectionMinEcholength", v.Detection.MinEchoLength);
    SetParameter("TSDetectionMaxEcholength", v.Detection.MaxEchoLength);
    SetParameter("TSDetectionMaxPhaseDev", v.Detection.MaxPhaseDeviation);
    SetParameter("EnvironmentAbsorptionCoefficient", v.Absorption);
    SetParameter("EnvironmentSoundVelocity", soundVelocity);
    SetParameter("EnvironmentTemperature", temperature);
    SetParameter("EnvironmentSalinity", std::string("Dummy"));
    SetParameter("TrListPath", m_trListPath);
    // The result reflects only "Frequency", even when later parameters failed.
    return first;
}

HRESULT CCalibrationLink::AddTargets(const SingleTargetRecord& record, std::uint64_t pingTime)
{
    // The ping time is formatted as local time and date strings for the component.
    const CBstr time(FormatTimeLocal(pingTime, 2));
    const CBstr date(FormatDateLocal(pingTime));
    if (!time.Get() || !date.Get())
        return E_OUTOFMEMORY;
    VARIANT count;
    count.vt = VT_UI2;
    count.uiVal = record.Count;
    VARIANT values;
    values.vt = VT_ARRAY | VT_R8;
    // Sized for six doubles per target, so a Count of 3 gives 18 elements; a Count of 0 gives an
    // empty array that is still sent.
    values.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(record.Count) * 6);
    if (!values.parray)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(values.parray, &data);
    if (SUCCEEDED(hr)) {
        auto* out = static_cast<double*>(data);
        for (std::size_t t = 0; t < record.Count; ++t)
            for (const double value : record.Targets[t].Values())
                *out++ = value;
        // The call is made while the data is open, as the component expects.
        hr = Watch(m_link->AddTargets(time.Get(), date.Get(), count, values));
        SafeArrayUnaccessData(values.parray);
    }
    // VariantClear destroys the safe array, whether access succeeded or not.
    VariantClear(&values);
    return hr;
}
