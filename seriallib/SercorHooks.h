// What the core of the serial library asks of a user interface: the port
// options dialog, the statistics windows and a help page. The dialog
// library installs these hooks (InstallSercorDialogs); without them
// Configure changes nothing and no statistics window or help page can be
// shown.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSercor;
class CProtocol;

// A shown statistics window; destroying the object closes it.
class ISercorWindow
{
public:
    virtual ~ISercorWindow() = default;
};

// The texts of the port options dialog's labels and buttons, English
// unless the port's owner gives a translation. The control ids, the
// flow-control names and the numbers in the lists are the same in every
// language.
struct CComOptionsTexts
{
    std::string options = "&COM Options";
    std::string port = "&Port";
    std::string baud = "&Baud Rate";
    std::string dataBits = "&Data Bits";
    std::string stopBits = "&Stop Bits";
    std::string parity = "P&arity";
    // None, odd, even, mark, space: the parity list's entries in index order.
    std::array<std::string, 5> parities{"None", "Odd", "Even", "Mark", "Space"};
    std::string flow = "Flow";
    std::string ok = "OK";
    std::string cancel = "Cancel";
    std::string help = "Help";
};

// The fields of the port options dialog, filled and read by Configure.
struct CComOptions
{
    std::vector<std::string> ports;  // names offered, in order
    std::string port;                // chosen name
    std::string baud;                // decimal text
    std::string dataBits;            // decimal text
    int parity = -1;                 // list index
    int stopBits = -1;               // list index
    BOOL dtrDsr = FALSE;
    BOOL rtsCts = FALSE;
    BOOL xonXoff = FALSE;
    // The component's copy of the dialog has a Help button (57670) that asks
    // the running program for its help; empty: no Help button.
    std::function<void()> help;
    CComOptionsTexts texts;
};

struct SercorHooks
{
    // Runs the options dialog; true when closed with OK.
    std::function<bool(CComOptions& options)> runOptions;
    std::function<std::unique_ptr<ISercorWindow>(CSercor* port)> showPortStatistics;
    std::function<std::unique_ptr<ISercorWindow>(CProtocol* protocol, int type)> showProtocolStatistics;
    // Shows the help page in this file; false when nothing could.
    std::function<bool(const std::string& path)> showHelpPage;
};

void SetSercorHooks(SercorHooks hooks);
const SercorHooks& GetSercorHooks();
