// The program's processor load, sampled on the main frame's workload timer.
#pragma once

class IWorkloadSampling
{
public:
    virtual ~IWorkloadSampling() = default;
    virtual void Sample() = 0;
};

// Nothing measured.
class CNoWorkloadSampling final : public IWorkloadSampling
{
public:
    void Sample() override {}
};
