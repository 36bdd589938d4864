// Thread counts read from /proc/self/task.
#include "SpeechThreads.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace {

// Counts the threads of this process whose name starts with `prefix`.
int CountThreads(const std::string& prefix)
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind(prefix, 0) == 0)
                ++n;
        }
        closedir(dir);
    }
    return n;
}

} // namespace

int SpeechThreadCount()
{
    return CountThreads("narrix-");
}

int ProcessThreadCount()
{
    return CountThreads("");
}
