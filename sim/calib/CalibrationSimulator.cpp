/*
 * Turns each call the local server hands in into one tab-separated log line and an HRESULT. Invoke
 * counts the call, may end the process or wait, then sends slots 7 and 8 to SetParameter or
 * AddTargets, which build the line as they check the arguments. Invoke then appends the result and
 * writes the line.
 */
#include "sim/calib/CalibrationSimulator.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zv::calib {

namespace {

// "%.17g" gives enough digits to read the same double back.
std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string Result(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A value as the log shows it: its type, a tab, and what it holds.
std::string Value(const VARIANT& v)
{
    std::string s = std::to_string(v.vt) + "\t";
    switch (v.vt) {
    case VT_R8:
        return s + Number(v.dblVal);
    case VT_R4:
        // The float is widened to double first, so 0.1f logs as 0.10000000149011612.
        return s + Number(v.fltVal);
    case VT_I4:
        return s + std::to_string(v.lVal);
    case VT_UI2:
        return s + std::to_string(v.uiVal);
    case VT_BSTR:
        return s + BstrToString(v.bstrVal);
    default:
        return s;
    }
}

}  // namespace

CCalibrationSimulator::CCalibrationSimulator(SOptions options) : m_options(std::move(options))
{
    // If the file cannot be opened, m_log stays null and Write uses standard error.
    if (!m_options.log.empty())
        m_log = std::fopen(m_options.log.c_str(), "a");
}

CCalibrationSimulator::~CCalibrationSimulator()
{
    Write("Released");
    if (m_log)
        std::fclose(m_log);
}

void CCalibrationSimulator::Write(const std::string& line)
{
    std::FILE* out = m_log ? m_log : stderr;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

HRESULT CCalibrationSimulator::Invoke(ULONG slot, VARIANT* args, ULONG count)
{
    // The count starts at 1, so an exitAfter of 0 never matches. _Exit skips destructors, so
    // neither the call's line nor "Released" is written, and the caller gets no answer.
    if (++m_calls == m_options.exitAfter) {
        Write("Exit");
        std::_Exit(0);
    }
    if (m_options.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
    std::string line;
    HRESULT hr;
    if (slot == kSetParameterSlot)
        hr = SetParameter(args, count, line);
    else if (slot == kAddTargetsSlot)
        hr = AddTargets(args, count, line);
    else {
        hr = E_NOTIMPL;
        line = "Call\t" + std::to_string(slot);
    }
    Write(line + "\t" + Result(hr));
    return hr;
}

HRESULT CCalibrationSimulator::SetParameter(VARIANT* args, ULONG count, std::string& line)
{
    line = "SetParameter";
    // On a wrong argument count or name type, the line holds only the method name.
    if (count != 2 || args[0].vt != VT_BSTR)
        return E_INVALIDARG;
    const std::string name = BstrToString(args[0].bstrVal);
    line += "\t" + name + "\t" + Value(args[1]);
    // The value is already logged, so refused calls still show what was sent.
    if (name == "Frequency" && m_frequencyRefused < m_options.failFrequency) {
        ++m_frequencyRefused;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CCalibrationSimulator::AddTargets(VARIANT* args, ULONG count, std::string& line)
{
    line = "AddTargets";
    if (count != 4 || args[0].vt != VT_BSTR || args[1].vt != VT_BSTR)
        return E_INVALIDARG;
    // Fields are appended as each check passes, so an early E_INVALIDARG leaves a line that shows
    // how far the arguments got.
    line += "\t" + BstrToString(args[0].bstrVal) + "\t" + BstrToString(args[1].bstrVal) + "\t" + Value(args[2]);
    const VARIANT& values = args[3];
    line += "\t" + std::to_string(values.vt);
    if (!(values.vt & VT_ARRAY) || !values.parray)
        return E_INVALIDARG;
    SAFEARRAY* a = values.parray;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(a, 1, &lower);
    SafeArrayGetUBound(a, 1, &upper);
    // For example, bounds 1 and 4 give 4 elements. Only the first dimension's bounds are read.
    const long elements = long(upper) - long(lower) + 1;
    line += "\t" + std::to_string(SafeArrayGetDim(a)) + "\t" + std::to_string(lower) + "\t" + std::to_string(elements) +
            "\t";
    if ((values.vt & VT_TYPEMASK) != VT_R8)
        return E_INVALIDARG;
    void* data = nullptr;
    // The data stays locked until SafeArrayUnaccessData below.
    if (FAILED(SafeArrayAccessData(a, &data)))
        return E_INVALIDARG;
    for (long i = 0; i < elements; ++i)
        line += (i ? " " : "") + Number(static_cast<const double*>(data)[i]);
    SafeArrayUnaccessData(a);
    return S_OK;
}

}  // namespace zv::calib
