// Channel roles of a model, the rest as a channel without a program has
// them.
#pragma once

#include "engine/ChannelRoles.h"

class CModelApplication final : public CNoChannelApplication
{
public:
    explicit CModelApplication(SounderModel model) : m_model(model) {}
    SounderModel GetModel() const override { return m_model; }

private:
    SounderModel m_model;
};

struct SModelRoles
{
    explicit SModelRoles(SounderModel model) : application(model) {}
    CModelApplication application;
    const TFixedLink<IChannelApplication> applicationLink{application};
    SChannelRoles roles{.Application = applicationLink};
};
