// The echogram document's view of a real channel: what IEchogramChannel
// asks, passed on to the CChannel it was made for.
#pragma once

#include "display/EchogramDoc.h"

class CChannel;

// Every override forwards to the channel given to the constructor. CEchogramDoc::SetChannel makes
// a new access object for each channel it is given, and drops it when the channel is set to null.
class CEchogramChannelAccess final : public IEchogramChannel
{
public:
    explicit CEchogramChannelAccess(CChannel& c) : m_c(c) {}
    std::string GetSourceName() const override;
    void SetFirstEchogramType(int type) override;
    void SetEchogramStartRange(double r) override;
    void SetEchogramStopRange(double r) override;
    void SetEchogramMode(int mode) override;
    void SetEchogramInfo(bool s, bool p, const std::string& n, bool sl) override;
    void SetEchogramValue(double v) override;
    void AccumulateFlag(int flag) override;
    void GetTrawl(bool& depthValid, double& depth, bool& openingValid, double& opening) const override;
    bool GetPingSamples(std::int16_t* out, int n, double range, double start, int type, int reference) override;
    // This fills a sample copy that CEchogramDoc resamples later in BuildColumn, after the channel
    // call has returned. GetPingSamples instead writes samples straight into a caller's buffer.
    bool CopyPingSamples(SColumnSamples& copy, int n, double range, double start, int type, int reference) override;
    bool GetBottomDepth(double& depth) override;
    double FindLevelStep(double ms) override;
    bool IsNoiseCompensationOn() const override;
    bool WantsFilterValues() const override;
    void TakeFilterValues(const std::array<int, 5>& values) override;
    void RequestFilterValues() override;
    void SetBottomDetectorMode(bool externalDepth, const std::string& sourceName) override;
    void UpdateDocument(IEchoIntegrator& integrator) override;

private:
    // The channel is held by reference, so the channel passed to the constructor must stay alive
    // as long as this object.
    CChannel& m_c;
};
