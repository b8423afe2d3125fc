// Times how long a program under X takes to show key presses, the way a person sees it: the keys go
// in through the XTEST extension, and a screen rectangle is read back until its pixels change, then
// until they hold still.
//
//   pixel_latency X Y WIDTH HEIGHT KEY [--repeat N] [--interval MS] [--still MS] [--timeout MS]
//
// KEY is a key name as xdotool takes it ("x", "ctrl+v", "BackSpace"). With --repeat, N presses go
// in --interval ms apart. Prints one line:
//   first <ms from the first press to the first changed pixel> settled <ms from the first press to
//   the last change, once nothing has changed for --still ms> changes <frames seen>
// or "first none" when nothing changed; either way it stops after --timeout ms. Exit status 0 unless
// the display or the key name cannot be used.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Rect {
    int x, y;
    unsigned width, height;
};

// The rectangle's pixels as the server holds them now.
std::vector<char> grab(Display* display, const Rect& r) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * r.height);
    XDestroyImage(image);
    return bytes;
}

// "ctrl+shift+v" -> key codes, modifiers first.
std::vector<KeyCode> keyCodes(Display* display, const std::string& chord) {
    std::vector<KeyCode> codes;
    std::size_t from = 0;
    while (from <= chord.size()) {
        std::size_t plus = chord.find('+', from);
        if (plus == from) plus = chord.find('+', from + 1);  // a lone "+" key
        std::string name = chord.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (name == "ctrl") name = "Control_L";
        else if (name == "shift") name = "Shift_L";
        else if (name == "alt") name = "Alt_L";
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) return {};
        codes.push_back(code);
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    return codes;
}

void press(Display* display, const std::vector<KeyCode>& codes) {
    for (KeyCode c : codes) XTestFakeKeyEvent(display, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT KEY [--repeat N] [--interval MS] [--still MS] [--timeout MS]\n", argv[0]);
        return 2;
    }
    const Rect rect{std::atoi(argv[1]), std::atoi(argv[2]), unsigned(std::atoi(argv[3])), unsigned(std::atoi(argv[4]))};
    const std::string key = argv[5];
    int repeat = 1;
    double intervalMs = 60, stillMs = 1000, timeoutMs = 60000;
    for (int i = 6; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (opt == "--repeat") repeat = int(value);
        else if (opt == "--interval") intervalMs = value;
        else if (opt == "--still") stillMs = value;
        else if (opt == "--timeout") timeoutMs = value;
    }
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no X display with the XTEST extension\n");
        return 2;
    }
    const std::vector<KeyCode> codes = keyCodes(display, key);
    if (codes.empty()) {
        std::fprintf(stderr, "unknown key: %s\n", key.c_str());
        return 2;
    }

    std::vector<char> last = grab(display, rect);
    const Clock::time_point t0 = Clock::now();
    press(display, codes);
    int sent = 1;
    double first = -1, lastChange = -1;
    int changes = 0;
    for (;;) {
        const double now = msSince(t0);
        if (sent < repeat && now >= sent * intervalMs) {
            press(display, codes);
            ++sent;
        }
        std::vector<char> pixels = grab(display, rect);
        if (pixels != last) {
            const double at = msSince(t0);
            if (first < 0) first = at;
            lastChange = at;
            ++changes;
            last.swap(pixels);
        }
        if (now > timeoutMs) break;
        if (first >= 0 && sent == repeat && now - lastChange > stillMs && now - (repeat - 1) * intervalMs > stillMs) break;
        // Reading the rectangle costs the X server too; a millisecond apart leaves it to the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (first < 0) std::printf("first none\n");
    else std::printf("first %.1f settled %.1f changes %d\n", first, lastChange, changes);
    XCloseDisplay(display);
    return 0;
}
