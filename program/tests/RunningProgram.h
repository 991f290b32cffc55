// The program as the system runs it, in a child process of the test: the
// executable of a model, offscreen, its instance socket at a path of the
// test's, with the environment of the test otherwise.
#pragma once

#include "testsupport/Wait.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace shelltest {

class RunningProgram
{
public:
    RunningProgram(const std::filesystem::path& socket, const char* model,
                   const std::vector<std::string>& arguments = {})
        : m_socket(socket)
    {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("ZELVAR_INSTANCE_SOCKET", m_socket.c_str(), 1);
            const std::string path = std::string(ZELVAR_PROGRAM_DIR) + "/" + model;
            std::vector<char*> argv{const_cast<char*>(model)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // It listens for a second start's hand-over and the exit request, which
    // it does before anything of start-up can open a box; its signals are
    // taken over from then on too.
    bool WaitUntilListening() const
    {
        return zv::test::WaitUntil([&] { return std::filesystem::exists(m_socket) || Exited(); }) && !m_exited;
    }
    bool Exited() const
    {
        if (!m_exited && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_exited = true;
        return m_exited;
    }
    bool WaitForExit() const
    {
        using namespace std::chrono_literals;
        return zv::test::WaitUntil([&] { return Exited(); }, 60s);
    }
    pid_t Pid() const { return m_pid; }
    int Status() const { return m_status; }
    // Ended by itself with exit code 0.
    bool EndedWithZero() const { return m_exited && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

private:
    std::filesystem::path m_socket;
    pid_t m_pid = -1;
    mutable bool m_exited = false;
    mutable int m_status = 0;
};

}  // namespace shelltest
