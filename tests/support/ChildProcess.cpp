// A helper program run in a child process, stopped with SIGINT.
#include "tests/support/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const char* const* argv)
{
    m_pid = fork();
    if (m_pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    End();
}

void ChildProcess::End()
{
    if (m_pid > 0) {
        kill(m_pid, SIGINT);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}
