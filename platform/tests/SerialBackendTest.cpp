// A serial line is ours alone while it is open, and free for anyone once it
// is closed, whichever way the close comes. On a pseudo-terminal whose far
// end stays open (a socat pair, a device server) the terminal outlives our
// descriptor, and with it whatever flags we left on it: a flag of exclusive
// use left behind refuses every later open by a normal user.
#include "platform/SerialBackend.h"
#include "testsupport/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Chosen, closed, chosen again: exclusive while open (a second opener is
// refused), free again after each close.
TEST(SerialBackend, ByHandAClosedLineOpensAgainForAnyone)
{
    CPtyPair pty;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string error;
        auto line = OpenSerialBackend(pty.Name(), &error);
        ASSERT_NE(line, nullptr) << error;
        EXPECT_EQ(pty.Exclusive(), 1) << "ours alone while open";
        std::string second;
        EXPECT_EQ(OpenSerialBackend(pty.Name(), &second), nullptr);
        EXPECT_EQ(second, pty.Name() + ": in use");
        line.reset();
        EXPECT_EQ(pty.Exclusive(), 0) << "free for anyone after the close";
    }
}

// An open that fails after the line was taken (here: no descriptor left for
// its wake-up event) gives the line back as it found it.
TEST(SerialBackend, ByHandAFailedOpenLeavesTheLineFree)
{
    CPtyPair pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lowest free descriptor is the last one allowed: the line gets
        // it, its wake-up event finds none.
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(probe);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(probe) + 1;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        std::string error;
        if (OpenSerialBackend(pty.Name(), &error))
            _exit(4);
        if (error.find(pty.Name()) != 0)
            _exit(5);
        _exit(pty.Exclusive() == 0 ? 0 : 6);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: the open succeeded, 5: no cause named, 6: the flag stayed";
}

}  // namespace
