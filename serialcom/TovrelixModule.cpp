// The plug-in's exports: its class factory, whether it may be unloaded, and
// its registration in the classes hive.
#include "serialcom/SerialCom.h"
#include "serialcom/TovrelixApp.h"

#include "platform/MessageDispatcher.h"
#include "seriallib/SercorHooks.h"

#include <dlfcn.h>

#include <filesystem>

// A function-local static built on first call, so the count exists before any factory or
// DllCanUnloadNow uses it.
CComModuleCount& CTovrelixApp::Module()
{
    static CComModuleCount count;
    return count;
}

bool CTovrelixApp::OnHelp()
{
    // The same name gives every program the same message number, so a program listening for it
    // recognises the post. A result of 0 means registration failed.
    const UINT message = RegisterWindowMessage(kHelpMessage);
    if (message && PostMessage(HWND_BROADCAST, message, kHelpContext, 0))
        return true;
    // Nobody to answer: the help request must not just vanish.
    if (const auto& show = GetSercorHooks().showHelpPage) {
        // The fallback shows a page only when a viewer hook is set and the page exists. Either way
        // the result is false.
        const std::string page = OwnHelpPage();
        if (!page.empty())
            show(page);
    }
    return false;
}

std::string CTovrelixApp::OwnHelpPage()
{
    // Beside the plug-in itself, wherever it was loaded from (through a link
    // beside the program, too).
    Dl_info info{};
    // dladdr on a function of this module gives the loaded plug-in's file rather than the
    // program's.
    if (!::dladdr(reinterpret_cast<void*>(&CTovrelixApp::OnHelp), &info) || !info.dli_fname)
        return {};
    std::error_code error;
    // canonical resolves links, so the help folder is looked up beside the real plug-in file.
    const std::filesystem::path plugin = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return {};
    const std::filesystem::path page = plugin.parent_path() / "help" / kOwnHelpPage;
    // A page that is not there is not handed to a viewer.
    return std::filesystem::is_regular_file(page, error) ? page.string() : std::string();
}

namespace {

// Each factory holds one module lock from construction to deletion, so DllCanUnloadNow answers
// S_FALSE while any factory lives.
class CSerialComFactory final : public IClassFactory
{
public:
    CSerialComFactory() { CTovrelixApp::Module().Lock(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override
    {
        // At zero the factory deletes itself, and its destructor releases its module lock.
        const ULONG left = --m_nRef;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ISerialCom* object = new (std::nothrow) CSerialCom();
        if (!object)
            return E_OUTOFMEMORY;
        object->AddRef();
        // The reference held across the query keeps the object alive inside QueryInterface. The
        // caller ends up with whatever reference QueryInterface added.
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    HRESULT LockServer(BOOL lock) override
    {
        // Server locks share the module count with the factories' own locks.
        if (lock)
            CTovrelixApp::Module().Lock();
        else
            CTovrelixApp::Module().Unlock();
        return S_OK;
    }

private:
    ~CSerialComFactory() { CTovrelixApp::Module().Unlock(); }
    std::atomic<ULONG> m_nRef{0};
};

SComClassRegistration Registration(const std::string& path)
{
    // Static so the c_str pointer handed back stays valid after return. Each call overwrites it,
    // which also changes the path seen through an earlier registration.
    static std::string modulePath;
    modulePath = path;
    return SComClassRegistration{CLSID_SerialCom,  "SerialCom Class",
                                 kSerialComProgId, kSerialComVersionIndependentProgId,
                                 "Apartment",      modulePath.c_str()};
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(clsid == CLSID_SerialCom))
        return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = new (std::nothrow) CSerialComFactory();
    if (!factory)
        return E_OUTOFMEMORY;
    // m_nRef goes from 0 to 1 here. A successful QueryInterface makes it 2, and Release leaves 1,
    // owned by the caller. If the query fails, Release drops it to 0 and deletes the factory.
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // Unloading is allowed only when no factory or server lock remains.
    return CTovrelixApp::Module().GetLockCount() == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // The path is taken from an exported function's address in this module. An empty path means it
    // could not be found.
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow));
    if (path.empty())
        return SELFREG_E_CLASS;
    return RegisterComClass(Registration(path));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Unregistering needs no module path, so an empty one is passed.
    return UnregisterComClass(Registration(std::string()));
}

}  // extern "C"
