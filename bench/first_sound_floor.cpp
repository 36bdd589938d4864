// The floor of bench_first_sound: a bare X client that connects a playback stream to
// the sound server when it starts and, when F1 is pressed in its window, writes a
// tone to it — the least any program can do between a key and the first sound. Its
// stream has the buffer of a low-latency player (20 ms), and it writes the tone at
// once from the key's event, with nothing in between. Linked with Xlib and libpulse only.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("first_sound_floor: no display\n", stderr);
        return 1;
    }
    const int rate = 22050;
    pa_sample_spec format = {PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), 1};
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &format));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "first_sound_floor", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr, &buffer, &error);
    if (!stream) {
        std::fprintf(stderr, "first_sound_floor: no sound server: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<int16_t> tone(rate / 5);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate));

    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 400, 300, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "first-sound-floor");
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_F1)
            pa_simple_write(stream, tone.data(), tone.size() * sizeof(int16_t), &error);
    }
}
