// narrix-speech-worker: the process in which Narrix's speech engines run (see
// SpeechWorkerServer.h). The speech service starts it with its end of a socket pair as
// file descriptor 3; it is not meant to be started by hand.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "speech/service/SpeechWorkerServer.h"

int main()
{
    struct stat socket;
    if (fstat(3, &socket) != 0 || !S_ISSOCK(socket.st_mode)) {
        std::fputs("narrix-speech-worker: runs Narrix's speech engines for the speech service; "
                   "it is started by Narrix, not by hand\n",
                   stderr);
        return 2;
    }
    // A service that has gone is seen as the end of the socket, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    // The C library's last words on a fault it catches (a smashed stack) go to stderr,
    // as the service's own do, not to the terminal.
    setenv("LIBC_FATAL_STDERR_", "1", 0);
    return SpeechWorkerServer(3).Run();
}
