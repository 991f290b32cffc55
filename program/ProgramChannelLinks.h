// What every live and replayed channel of the program reaches of the objects
// around it: one set of channel roles serves every channel of every sounder
// the program runs; the transceivers hand it to each channel they make.
//
// Roles one object of the program provides go to that object: the water
// model is the environment, the external-depth store the external-depth
// object, pinger mode the program's pinger link. This object provides the
// roles that join several: the application's values and dialogs, the users
// of each ping's depth, the motion sensor, navigation's speed and the lobe
// link's telegrams, each reached through a link of the program that holds
// its named null until the program has the object. The lock rule of the
// channel roles holds: nothing called under a channel's lock reaches a
// channel.
#pragma once

#include "engine/ChannelApplication.h"
#include "engine/ChannelDialogs.h"
#include "engine/ChannelRoles.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/ChannelDepths.h"
#include "sensors/SpeedSource.h"
#include "sensors/SpeedWatcher.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CEnvironment;
class CExternalDepth;
class IOutput;

namespace app {

class CPelmaris;
class CRecorderLink;

// The running sounder's recorder, which stores the depth as a telegram when
// that channel's depth is the one it records.
class CRecorderDepthUser final : public IDepthUser
{
public:
    explicit CRecorderDepthUser(CRecorderLink& recorder) : m_recorder(recorder) {}
    void TakeDepth(const DepthReport& report) override;

private:
    CRecorderLink& m_recorder;
};

// It is navigation's speed for the post-processing output's vessel log too.
class CProgramChannelLinks final : public IChannelApplication,
                                   public IChannelDialogs,
                                   public ISpeedSource,
                                   public IChannelDepths
{
public:
    CProgramChannelLinks(CPelmaris& application, CEnvironment& environment, CExternalDepth& externalDepth,
                         CRecorderLink& recorder, IOutput& outputs, CLinkList& links,
                         const TLink<IPingerLink, CNoPingerLink>& pinger, IDetectionDialogs& detectionDialogs,
                         IColorScaleDialogs& colorScaleDialogs);
    CProgramChannelLinks(const CProgramChannelLinks&) = delete;
    CProgramChannelLinks& operator=(const CProgramChannelLinks&) = delete;

    // What the transceivers hand every channel they make.
    SChannelRoles& Roles() { return m_roles; }

    // A sounder is being made: the depths of the last one's channels go.
    void NewSounder();
    // The depth of a channel (its index over the sounder) at its last ping;
    // false when it has given none since the sounder was made.
    bool GetChannelDepth(int channel, double& depth) const override;
    // The deepest of them (m), 0.0 when there is none: the environment's
    // depth for the mean of its profile.
    double GetDeepestChannelDepth() const override;
    // The side-looking partner's window, as its echogram asks for it: the
    // partner's channel fetches that many samples over that range and hands
    // them back under its name.
    void PublishPartnerWindow(const std::string& name, double range, int rows, int side, int echogramType);
    // The motion sensor the channels ask, which the units and the recorder
    // ask too: each call holds a share of the sensor for its length.
    IMotionSensor& MotionSensor() { return m_motionCalls; }
    // The lobe link, which sends the channels' single targets on the
    // scientific models; null when it goes.
    void SetLobeTelegrams(IEchoTraceTelegrams* lobe) { m_lobeTelegrams.Set(lobe); }
    // The serial sensors' depth lines and navigation's speed, while their
    // objects exist (null when they go). A ping holds a share of the object
    // for its call, so a sensor closing meanwhile is deleted after it.
    void SetNavigation(const std::shared_ptr<IDepthUser>& line, const std::shared_ptr<ISpeedSource>& speed)
    {
        m_navigationLine.Set(line);
        m_speed.Set(speed);
        m_speedWatcher->OnSpeedChanged();
    }
    // Told, on the thread that links navigation, when the speed comes or
    // goes: the post-processing output's vessel log ticks only while there
    // is one. Null: nobody is told.
    void SetSpeedWatcher(ISpeedWatcher* watcher) { m_speedWatcher.Set(watcher); }
    void SetTrawlLine(const std::shared_ptr<IDepthUser>& line) { m_trawlLine.Set(line); }
    void SetPurseSeineLine(const std::shared_ptr<IDepthUser>& line) { m_purseSeineLine.Set(line); }
    // The heave sensor: its motion and its depth line.
    void SetHeave(const std::shared_ptr<IMotionSensor>& motion, const std::shared_ptr<IDepthUser>& line)
    {
        m_motion.Set(motion);
        m_heaveLine.Set(line);
    }

    // The application's values.
    SounderModel GetModel() const override;
    // Live and replayed data alike carry no offset of their own.
    double GetDepthOffset() const override { return 0.0; }
    double GetTide() const override;
    bool GetFixedRangeTime(double& seconds) const override;
    // The application's settings folder of the running sounder.
    std::string GetSettingsFolder() const override;
    void FatalError(const char* source, int line, const std::string& text) override;

    IDetectionDialogs* GetDetectionDialogs() const override { return &m_detectionDialogs; }
    IColorScaleDialogs* GetColorScaleDialogs() const override { return &m_colorScaleDialogs; }

    bool GetSpeedKnots(double& knots) const override;

    // A channel's depth: to the lines of navigation, purse seine and trawl
    // and the recorder (not for a channel kept out of the depth outputs) ...
    void OnBottomDepth(const DepthReport& report);
    // ... then to the external-depth store (always), the heave sensor's line
    // and the outputs (again not for an excluded channel).
    void OnDepthOutputs(const DepthReport& report);

private:
    // One of the two turns of a ping's depth, as a channel hands it on.
    class CDepthTurn final : public IDepthUser
    {
    public:
        CDepthTurn(CProgramChannelLinks& links, void (CProgramChannelLinks::*turn)(const DepthReport&))
            : m_links(links), m_turn(turn)
        {}
        void TakeDepth(const DepthReport& report) override { (m_links.*m_turn)(report); }

    private:
        CProgramChannelLinks& m_links;
        void (CProgramChannelLinks::*m_turn)(const DepthReport&);
    };

    CPelmaris& m_application;
    CExternalDepth& m_externalDepth;

    // The depth users, in the order they take a ping's depth: the lines of
    // navigation, purse seine and trawl, then the recorder ...
    TSharedLink<IDepthUser, CNoDepthUser> m_navigationLine;
    TSharedLink<IDepthUser, CNoDepthUser> m_purseSeineLine;
    TSharedLink<IDepthUser, CNoDepthUser> m_trawlLine;
    CRecorderDepthUser m_recorderDepth;
    // ... after the external-depth store, the heave sensor's line and the
    // outputs.
    TSharedLink<IDepthUser, CNoDepthUser> m_heaveLine;
    IOutput& m_outputs;

    TLink<IEchoTraceTelegrams, CNoEchoTraceTelegrams> m_lobeTelegrams;
    TSharedLink<IMotionSensor, CNoMotionSensor> m_motion;
    class CMotionCalls final : public IMotionSensor
    {
    public:
        explicit CMotionCalls(const TSharedLink<IMotionSensor, CNoMotionSensor>& link) : m_link(link) {}
        bool GetMotionAtTime(std::uint64_t time, const TransducerOffsets& transducer, double out[4]) override
        {
            return m_link->GetMotionAtTime(time, transducer, out);
        }
        bool GetSensorOffsets(double& along, double& athwart, double& depth) const override
        {
            return m_link->GetSensorOffsets(along, athwart, depth);
        }
        void ResetHistory() override { m_link->ResetHistory(); }

    private:
        const TSharedLink<IMotionSensor, CNoMotionSensor>& m_link;
    } m_motionCalls{m_motion};
    TSharedLink<ISpeedSource, CNoSpeedSource> m_speed;
    TLink<ISpeedWatcher, CNoSpeedWatcher> m_speedWatcher;
    IDetectionDialogs& m_detectionDialogs;
    IColorScaleDialogs& m_colorScaleDialogs;

    // Each channel's depth at its last ping, by channel index; written on the
    // ping-data thread, read from any (the environment asks under a channel's
    // lock, so only this lock is taken).
    mutable std::mutex m_depthLock;
    std::map<int, double> m_depths;

    // The roles as the channels hold them.
    CDepthTurn m_bottomDepthTurn{*this, &CProgramChannelLinks::OnBottomDepth};
    CDepthTurn m_depthOutputsTurn{*this, &CProgramChannelLinks::OnDepthOutputs};
    TFixedLink<IChannelApplication> m_applicationRole{*this};
    TFixedLink<IChannelDialogs> m_dialogsRole{*this};
    TFixedLink<IWaterModel> m_waterModelRole;
    TFixedLink<IMotionSensor> m_motionRole{m_motionCalls};
    TFixedLink<ISpeedSource> m_speedRole{*this};
    TFixedLink<IDepthUser> m_bottomDepthRole{m_bottomDepthTurn};
    TFixedLink<IDepthUser> m_depthOutputsRole{m_depthOutputsTurn};
    TFixedLink<IExternalDepthStore> m_externalDepthRole;
    SChannelRoles m_roles;
};

}  // namespace app
