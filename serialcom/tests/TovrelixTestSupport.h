// Test helpers for users of the serial component: registering the plug-in
// into the temporary hives through the registration tool, and a
// pseudo-terminal whose far end the test drives.
#pragma once

#include "testsupport/PtyPair.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

// Exit code of "zvregsvr [-u] <plugin>".
inline int RunRegSvr(bool unregister)
{
    const std::string command =
        std::string(ZVREGSVR) + (unregister ? " -u " : " ") + TOVRELIX_PLUGIN + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
