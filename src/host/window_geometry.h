// Window geometry memory: the window reopens with the size, position and state it was closed
// with. Records live in a GeometryStore, are read from ".window-state.json" at start, follow the
// window's moves and resizes, are captured on close and written back at exit.
// Free of any window system: everything goes through GeometryWindow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry_window.h"

namespace lumatrove {

// One window's record, fields in file order. Sizes are the inner (client) area and positions
// the outer frame's top-left corner, all in physical pixels.
struct WindowGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t prevX = 0;  // x before the most recent move
    int32_t prevY = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowGeometry&) const = default;
    // The empty record stands for "no record".
    bool isEmpty() const { return *this == WindowGeometry{}; }
};

enum class GeometryFlags : uint32_t {
    None = 0,
    Size = 1,
    Position = 2,
    Maximized = 4,
    Visible = 8,
    Decorations = 16,
    Fullscreen = 32,
    All = 63,
};

constexpr GeometryFlags operator|(GeometryFlags a, GeometryFlags b) {
    return static_cast<GeometryFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr GeometryFlags operator&(GeometryFlags a, GeometryFlags b) {
    return static_cast<GeometryFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool hasFlag(GeometryFlags set, GeometryFlags flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

using GeometryRecords = std::map<std::string, WindowGeometry, std::less<>>;

// Records by window label, and whether a restore is under way. Restores and window events all run
// on the main thread; the window reports a restore's own moves and resizes synchronously while
// `restoring()` holds, and the event reactions skip them, so a plain flag is all it takes.
class GeometryStore {
public:
    GeometryRecords& records() { return records_; }
    bool restoring() const { return restoring_; }

    // Marks a restore for the life of this object.
    class RestoreScope {
    public:
        explicit RestoreScope(GeometryStore& store) : store_(store) { store_.restoring_ = true; }
        ~RestoreScope() { store_.restoring_ = false; }
        RestoreScope(const RestoreScope&) = delete;
        RestoreScope& operator=(const RestoreScope&) = delete;

    private:
        GeometryStore& store_;
    };

    // A copy, for callers that only look.
    GeometryRecords snapshot() const { return records_; }
    std::optional<WindowGeometry> find(std::string_view label) const;

private:
    GeometryRecords records_;
    bool restoring_ = false;
};

// The per-user configuration folder: $XDG_CONFIG_HOME (when absolute) or $HOME/.config, then
// "com.orvanta.lumatrove". Nothing when neither variable gives a usable folder.
std::optional<std::filesystem::path> configFolderFrom(const char* xdgConfigHome, const char* home);
std::optional<std::filesystem::path> configFolder();  // from this process's environment
inline constexpr const char* kGeometryFileName = ".window-state.json";
std::optional<std::filesystem::path> geometryFilePath();

// Reads a geometry file's text. Nothing unless it is one JSON object whose every member is a
// complete record (each field exactly once, numbers in range), with only white space after it.
std::optional<GeometryRecords> parseGeometryFile(std::string_view text);
// The exact file text for these records.
std::string formatGeometryFile(const GeometryRecords& records);

// Fills the store from the file; any fault leaves the store empty, silently. Returns whether
// the file was taken.
bool loadGeometryFile(GeometryStore& store, const std::optional<std::filesystem::path>& file);
bool loadGeometryFile(GeometryStore& store);

// Refreshes `record` from a live window. False when a query failed; fields set before the
// failure keep their new values.
bool captureGeometry(GeometryWindow& window, WindowGeometry& record, GeometryFlags flags);

// Applies the saved record right after the window is created, or records the window's current
// geometry when there is none. Window failures end the restore silently.
void restoreGeometry(GeometryStore& store, GeometryWindow& window, GeometryFlags flags);

// Window event reactions (main thread).
void onWindowMoved(GeometryStore& store, GeometryWindow& window, GeometryFlags flags, PhysicalPosition to);
void onWindowResized(GeometryStore& store, GeometryWindow& window, GeometryFlags flags, PhysicalSize to);
void onWindowCloseRequested(GeometryStore& store, GeometryWindow& window, GeometryFlags flags);

// Writes the whole store at exit, through a temporary file renamed over the old one, so the file
// is never left torn. Windows still alive are captured first. Failures are silent; the return
// value only says whether the file was written.
bool saveGeometryFile(GeometryStore& store, GeometryFlags flags,
                      const std::optional<std::filesystem::path>& file,
                      const std::vector<GeometryWindow*>& liveWindows = {});
bool saveGeometryFile(GeometryStore& store, GeometryFlags flags);

}  // namespace lumatrove
