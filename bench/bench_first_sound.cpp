// Benchmark of the first sound from outside: a key press sent to the X server (XTest)
// until the first sound reaches the sound server's sink, read from the null sink's
// monitor, for the real narrix program (Ctrl+F1 in its window, a short document open)
// and, in the same rounds, for its floor: first_sound_floor, a bare X client that
// writes a tone to a stream it connected at start on the same key. Both programs run
// side by side on the same sink, and the presses alternate between them, so that both
// meet the same sound server in the same state.
//
// The monitor is read in fragments of about a millisecond; a press counts as heard at
// the arrival of the first fragment with a peak above the threshold. Printed: each
// program's median and spread over the rounds, and what narrix adds to the floor.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "tests/support/TestDocument.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// Reads the null sink's monitor and notes when sound first comes after each press.
class Monitor {
public:
    bool Start()
    {
        const pa_sample_spec format = {PA_SAMPLE_S16NE, 22050, 1};
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        buffer.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(1000, &format));
        buffer.tlength = buffer.prebuf = buffer.minreq = static_cast<uint32_t>(-1);
        int error = 0;
        m_stream = pa_simple_new(nullptr, "bench_first_sound", PA_STREAM_RECORD, "nullsink.monitor", "monitor",
                                 &format, nullptr, &buffer, &error);
        if (!m_stream) {
            std::fprintf(stderr, "bench_first_sound: cannot record the monitor: %s\n", pa_strerror(error));
            return false;
        }
        m_thread = std::thread([this] { Read(); });
        return true;
    }
    ~Monitor()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }
    // From now on, the first sound is noted.
    void Arm()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_armed = true;
        m_heard = false;
    }
    // When sound came after Arm(), waiting at most `patienceMs`; false when none did.
    bool Heard(Clock::time_point& at, long patienceMs)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(patienceMs);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_heard) {
                    at = m_heardAt;
                    m_armed = false;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Whether any sound came over the last `ms` milliseconds.
    bool Silent(long ms)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_loud = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::lock_guard<std::mutex> hold(m_lock);
        return !m_loud;
    }

private:
    void Read()
    {
        int16_t fragment[22];
        int error = 0;
        while (!m_quit) {
            if (pa_simple_read(m_stream, fragment, sizeof fragment, &error) < 0)
                return;
            const Clock::time_point now = Clock::now();
            int peak = 0;
            for (int16_t s : fragment)
                peak = std::max(peak, std::abs(static_cast<int>(s)));
            std::lock_guard<std::mutex> hold(m_lock);
            if (peak > 300) {
                m_loud = true;
                if (m_armed && !m_heard) {
                    m_heard = true;
                    m_heardAt = now;
                }
            }
        }
    }

    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_lock;
    bool m_armed = false, m_heard = false, m_loud = false;
    Clock::time_point m_heardAt;
};

pid_t Run(const char* program, const char* argument)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The top-level window whose name contains `name`, or 0.
Window FindWindow(Display* d, Window under, const std::string& name)
{
    char* title = nullptr;
    if (XFetchName(d, under, &title) && title) {
        const bool found = std::strstr(title, name.c_str()) != nullptr;
        XFree(title);
        XWindowAttributes a;
        if (found && XGetWindowAttributes(d, under, &a) && a.map_state == IsViewable)
            return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = FindWindow(d, children[i], name);
    if (children)
        XFree(children);
    return found;
}

Window WaitWindow(Display* d, const std::string& name)
{
    for (int i = 0; i < 600; ++i) {
        if (Window w = FindWindow(d, DefaultRootWindow(d), name))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// Points at `window` and gives it the keyboard.
void Focus(Display* d, Window window)
{
    XWindowAttributes a;
    XGetWindowAttributes(d, window, &a);
    XWarpPointer(d, None, window, 0, 0, 0, 0, a.width / 2, a.height / 2);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Ctrl+`key`, pressed and released; the time the press left for the X server.
Clock::time_point Press(Display* d, KeySym key)
{
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L), code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    const Clock::time_point at = Clock::now();
    XFlush(d);
    return at;
}

void Print(const char* label, const std::vector<double>& v)
{
    std::printf("  %-44s median %6.1f ms  min %6.1f  p90 %6.1f  max %6.1f  (%zu presses)\n", label,
                Percentile(v, 0.5), Percentile(v, 0), Percentile(v, 0.9), Percentile(v, 1), v.size());
}

} // namespace

int main()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_first_sound: no display\n");
        return 1;
    }
    char folder[] = "/tmp/narrix-first-sound-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string document = std::string(folder) + "/first-sound.t2s";
    WriteDocument(document,
                  "enginetype=\"2\" voicename=\"English (Great Britain)\" pitch=\"3276800\" speed=\"11468800\" "
                  "volume=\"65536\" highlight=\"1\" isxml=\"0\"",
                  // espeak-ng puts 12 ms of silence before the "H" (which the program leaves out).
                  U"Hello there. This is the first sound, heard as soon as the key is pressed.");

    Monitor monitor;
    if (!monitor.Start())
        return 1;
    const pid_t floor = Run(FLOOR_PROGRAM, nullptr);
    const char* program = std::getenv("BENCH_NARRIX_PROGRAM"); // another build of narrix to compare
    const pid_t narrix = Run(program ? program : NARRIX_PROGRAM, document.c_str());
    const Window floorWindow = WaitWindow(d, "first-sound-floor");
    const Window narrixWindow = WaitWindow(d, "first-sound.t2s");
    int status = 0;
    if (!floorWindow || !narrixWindow) {
        std::fprintf(stderr, "bench_first_sound: a window did not come (floor %lu, narrix %lu)\n", floorWindow,
                     narrixWindow);
        status = 1;
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the voices gathered, the worker started
        const char* roundsVariable = std::getenv("BENCH_FIRST_SOUND_ROUNDS");
        const int rounds = roundsVariable ? std::atoi(roundsVariable) : 15;
        std::vector<double> floorMs, narrixMs, added;
        int missed = 0;
        for (int round = -1; round < rounds; ++round) { // round -1 warms up
            Clock::time_point heard;
            Focus(d, floorWindow);
            monitor.Arm();
            Clock::time_point pressed = Press(d, XK_F1);
            const bool floorHeard = monitor.Heard(heard, 2000);
            const double floorTook = Ms(heard - pressed);
            monitor.Silent(400); // the tone ends

            Focus(d, narrixWindow);
            monitor.Arm();
            pressed = Press(d, XK_F1);
            const bool narrixHeard = monitor.Heard(heard, 5000);
            const double narrixTook = Ms(heard - pressed);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Press(d, XK_F3); // Stop
            for (int i = 0; i < 20 && !monitor.Silent(300); ++i) {
            }
            if (round < 0)
                continue;
            if (!floorHeard || !narrixHeard) {
                ++missed;
                continue;
            }
            if (std::getenv("BENCH_FIRST_SOUND_VERBOSE"))
                std::printf("  round %2d: floor %6.1f ms, narrix %6.1f ms\n", round, floorTook, narrixTook);
            floorMs.push_back(floorTook);
            narrixMs.push_back(narrixTook);
            added.push_back(narrixTook - floorTook);
        }
        std::printf("Key press to the first sound at the sink, from outside (same rounds, same sink):\n");
        Print("floor: a bare X client writing a tone", floorMs);
        Print("narrix: Speak (Ctrl+F1)", narrixMs);
        Print("narrix minus the floor, press by press", added);
        std::printf("  narrix adds %+.1f ms to the floor (medians); ratio %.2fx%s\n",
                    Percentile(narrixMs, 0.5) - Percentile(floorMs, 0.5),
                    Percentile(narrixMs, 0.5) / std::max(0.1, Percentile(floorMs, 0.5)),
                    missed ? (", " + std::to_string(missed) + " rounds not heard").c_str() : "");
    }
    kill(narrix, SIGKILL);
    kill(floor, SIGKILL);
    waitpid(narrix, nullptr, 0);
    waitpid(floor, nullptr, 0);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return status;
}
