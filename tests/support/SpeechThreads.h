// Counts the speech service's own threads in this process (they carry "narrix-"
// names), for tests and the soak that check that nothing is left behind.
#ifndef NARRIX_TESTS_SUPPORT_SPEECHTHREADS_H
#define NARRIX_TESTS_SUPPORT_SPEECHTHREADS_H

// The threads of this process whose name starts with "narrix-".
int SpeechThreadCount();
// Every thread of this process.
int ProcessThreadCount();

#endif
