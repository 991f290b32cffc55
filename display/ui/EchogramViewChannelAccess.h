// The echogram view's reading of its document's channel, whichever channel
// the document has at the time, and of the external depth table of its
// context. Every call takes the channel anew: a frame may give its document
// another channel between two pings. Without a channel each reading is
// "none" (no depth, no time, no trawl).
#pragma once

#include "display/ui/EchogramViewChannel.h"

class CChannel;
class CEchogramDoc;
class CExternalDepth;

class CEchogramViewChannelAccess final : public IEchogramViewChannel
{
public:
    CEchogramViewChannelAccess(const CEchogramDoc* document, const CExternalDepth* table)
        : m_document(document), m_table(table)
    {}

    // The second side as the external depth table holds it under a name;
    // false without a table or an entry of that name.
    static bool ReadSecondSide(const CExternalDepth* table, const std::string& name,
                               std::vector<std::int16_t>& samples);

    void GetColorScale(CColorScaleSettings& scale) override;
    bool GetDepth(double& depth) override;
    bool IsSkipping() override;
    void SetSlopeHistorySize(int columns) override;
    int GetSlopeHalfPointCount() override;
    void UpdateSlopeValidity(bool valid) override;
    bool GetSlopeAngle(double& degrees) override;
    bool GetSecondSide(const std::string& name, std::vector<std::int16_t>& samples) override;
    std::uint64_t GetPingTime() override;
    double GetSoundVelocity() override;
    double GetThreshold(int selector) override;
    void SetThreshold(int selector, double level) override;
    double GetBeamAngle() override;
    bool IsSlopeEnabled() override;
    bool GetSlopeHistoryValue(int placesBack, double& value) override;
    double GetSlopeDistance(int a, int b) override;
    void GetTrawl(bool& depthValid, double& depth, bool& openingValid, double& opening) override;

private:
    CChannel* Channel() const;

    const CEchogramDoc* m_document;
    const CExternalDepth* m_table;
};
