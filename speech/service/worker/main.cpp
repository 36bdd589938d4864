// narrix-speech-worker: the process in which Narrix's speech engines run (see
// SpeechWorkerServer.h). The speech service starts it with its end of a socket pair as
// file descriptor 3; it is not meant to be started by hand.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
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
    // The worker writes no file of the user's, but the sound server's client library that
    // espeak-ng loads makes a shared memory file of 64 MB: a file size limit set for the
    // export's files (as far as the hard limit allows) must not end the engines.
    struct rlimit fileSize;
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != fileSize.rlim_max) {
        fileSize.rlim_cur = fileSize.rlim_max;
        setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    // A service that has gone is seen as the end of the socket, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    // The C library's last words on a fault it catches (a smashed stack) go to stderr,
    // as the service's own do, not to the terminal.
    setenv("LIBC_FATAL_STDERR_", "1", 0);
    // flite allocates and frees an utterance's large buffers again and again; with the C
    // library's defaults that memory goes back to the system each time and faults in
    // again (bench_worker: flite took about 14 % more processor time here than in a
    // process whose heap had grown). Blocks up to 4 MB come from the heap, and up to 8 MB
    // of free heap is kept: the process stays near 17 MB resident.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    return SpeechWorkerServer(3).Run();
}
