// Benchmark of start-up: the time from starting the real program (build/narrix) until
// its main window is mapped on the display, beside baseline_frame, a bare wx program
// with the same kind of controls (menu bar, text tool bar with ten tools, a combo box
// of 131 entries, two spin controls, a multi-line text control, a status bar) built
// with wx alone. Both are timed from outside: the clock starts just before fork(), and
// stops when the X server reports a MapNotify for a top-level window whose _NET_WM_PID
// is the child's and whose title is the expected one (we listen on the root window
// with SubstructureNotifyMask). The window is then asked to close (WM_DELETE_WINDOW),
// and killed if it has not gone within a few seconds. The two programs take turns in
// every round; medians are printed with the ratio narrix / baseline.
// Needs a display (tests/with-services.sh). BENCH_NARRIX names another build of the
// program to time instead (to compare two versions).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

const int kRounds = 11;
const std::chrono::seconds kMapPatience(30);
const std::chrono::seconds kExitPatience(10);

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0; // a window gone before we looked at it
}

struct Program {
    const char* label;
    std::string path;
    std::string title; // the main window's title
    std::vector<double> mapMs;
    std::vector<double> exitMs;
};

class StartTimer {
public:
    explicit StartTimer(Display* display) : m_display(display), m_root(DefaultRootWindow(display))
    {
        m_pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        m_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        m_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSelectInput(display, m_root, SubstructureNotifyMask);
        XSync(display, False);
    }

    // Starts `p` once, records its start-to-map and close-to-exit times; false on failure.
    bool Run(Program& p)
    {
        Drain();
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::getenv("BENCH_VERBOSE")) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(p.path.c_str(), p.path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return false;
        const Window window = WaitForMap(pid, p.title, start);
        if (!window) {
            std::fprintf(stderr, "%s: no window mapped\n", p.label);
            Finish(pid, Clock::now());
            return false;
        }
        p.mapMs.push_back(Ms(Clock::now() - start));
        const Clock::time_point close = Clock::now();
        AskToClose(window);
        p.exitMs.push_back(Finish(pid, close));
        return true;
    }

private:
    Window WaitForMap(pid_t pid, const std::string& title, Clock::time_point start)
    {
        const int fd = ConnectionNumber(m_display);
        while (Clock::now() - start < kMapPatience) {
            while (XPending(m_display)) {
                XEvent ev;
                XNextEvent(m_display, &ev);
                if (ev.type == MapNotify && ev.xmap.event == m_root && IsMainWindow(ev.xmap.window, pid, title))
                    return ev.xmap.window;
            }
            pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, 50);
        }
        return 0;
    }

    bool IsMainWindow(Window w, pid_t pid, const std::string& title)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long owner = -1;
        if (XGetWindowProperty(m_display, w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (format == 32 && count == 1)
                owner = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        if (owner != pid)
            return false;
        char* name = nullptr;
        bool same = false;
        if (XFetchName(m_display, w, &name) && name) {
            same = title == name;
            XFree(name);
        }
        return same;
    }

    void AskToClose(Window w)
    {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = m_protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(m_delete);
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, w, False, NoEventMask, &ev);
        XFlush(m_display);
    }

    // Waits for the child to end (killing it after a while); milliseconds from `since`.
    double Finish(pid_t pid, Clock::time_point since)
    {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() - since > kExitPatience) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Ms(Clock::now() - since);
    }

    void Drain()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent ev;
            XNextEvent(m_display, &ev);
        }
    }

    Display* m_display;
    Window m_root;
    Atom m_pidAtom, m_protocols, m_delete;
};

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    StartTimer timer(display);

    const char* other = std::getenv("BENCH_NARRIX");
    Program narrix = {"narrix", other ? other : NARRIX_PROGRAM, "Untitled", {}, {}};
    Program baseline = {"baseline_frame", BASELINE_PROGRAM, "Baseline frame", {}, {}};

    // One start of each to warm the file cache, not counted.
    if (!timer.Run(narrix) || !timer.Run(baseline))
        return 1;
    narrix.mapMs.clear();
    narrix.exitMs.clear();
    baseline.mapMs.clear();
    baseline.exitMs.clear();
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which goes first, so that neither always follows the other's exit.
        Program& first = round % 2 ? baseline : narrix;
        Program& second = round % 2 ? narrix : baseline;
        timer.Run(first);
        timer.Run(second);
    }

    const double n = Median(narrix.mapMs), b = Median(baseline.mapMs);
    std::printf("Start-up, process start until the main window is mapped, median of %d:\n", kRounds);
    std::printf("  narrix          %7.1f ms  (min %.1f, max %.1f)\n", n,
                *std::min_element(narrix.mapMs.begin(), narrix.mapMs.end()),
                *std::max_element(narrix.mapMs.begin(), narrix.mapMs.end()));
    std::printf("  baseline frame  %7.1f ms  (min %.1f, max %.1f)\n", b,
                *std::min_element(baseline.mapMs.begin(), baseline.mapMs.end()),
                *std::max_element(baseline.mapMs.begin(), baseline.mapMs.end()));
    std::printf("  ratio narrix / baseline %.2fx, difference %+.1f ms\n", n / b, n - b);
    std::printf("Closing (WM_DELETE_WINDOW until the process has ended), median: narrix %.1f ms, "
                "baseline %.1f ms\n",
                Median(narrix.exitMs), Median(baseline.exitMs));
    XCloseDisplay(display);
    return 0;
}
