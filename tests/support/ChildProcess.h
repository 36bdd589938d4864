// A helper program (a sound tool such as parecord or pacat) run in a child process for
// as long as this object lives; ending it sends SIGINT, which such tools take as a
// clean stop, and waits for it.
#ifndef NARRIX_TESTS_SUPPORT_CHILDPROCESS_H
#define NARRIX_TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/types.h>

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with `argv`, a null-terminated list.
    explicit ChildProcess(const char* const* argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Stops the program and waits for it; does nothing once it has ended.
    void End();

private:
    pid_t m_pid = -1;
};

#endif
