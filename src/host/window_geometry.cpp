/*
 * Turns JSON text into geometry records and back, and carries those records between a store and
 * live windows. Loading runs from path to size-limited read to streaming parse, then replaces the
 * store's records as a whole. A restore applies or creates one window's record, after which move,
 * resize and close events edit that record in place; an event for a label with no record is
 * dropped. Saving refreshes records from the live windows it is given, formats the whole store and
 * swaps the file in one rename.
 */
#include "host/window_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/host_config.h"

namespace lumatrove {

// ---------------------------------------------------------------------------------------------
// The store

std::optional<WindowGeometry> GeometryStore::find(std::string_view label) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    auto it = records_.find(label);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------------------------------------
// Where the file lives

std::optional<std::filesystem::path> configFolderFrom(const char* xdgConfigHome, const char* home) {
    // With XDG_CONFIG_HOME "/cfg" the base is "/cfg"; with "cfg", an empty value or none, and HOME
    // "/home/u", it is "/home/u/.config".
    std::filesystem::path base;
    // Relative values of XDG_CONFIG_HOME are invalid by the XDG rules and are ignored.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        base = xdgConfigHome;
    } else if (home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / kApplicationId;
}

std::optional<std::filesystem::path> configFolder() {
    return configFolderFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::filesystem::path> geometryFilePath() {
    auto folder = configFolder();
    if (!folder) return std::nullopt;
    return *folder / kGeometryFileName;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The order carries meaning: scalar() treats indexes 0 to 1 as sizes, 2 to 5 as coordinates and
// the rest as booleans, and each index is also the field's bit in seen_. A new name needs matching
// changes there and in formatGeometryFile.
constexpr std::array<std::string_view, 10> kFieldNames = {
    "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen",
};
// Ten names give (1 << 10) - 1 = 1023, one set bit per field.
constexpr unsigned kAllFieldsSeen = (1u << kFieldNames.size()) - 1;

// The file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024 * 1024;

using json = nlohmann::json;

// Streams the document into records without building a tree, so that duplicate fields are seen
// (a tree keeps only the last) and nesting in skipped members costs no recursion. Returning
// false from any event stops the parse.
class GeometryFileReader final : public nlohmann::json_sax<json> {
public:
    // Filled one finished record at a time, so after a stopped parse it may hold the earlier
    // records; use it only once complete() is true.
    GeometryRecords records;

    bool null() override { return scalar(Kind::Null, 0, 0, false); }
    bool boolean(bool value) override { return scalar(Kind::Bool, 0, 0, value); }
    bool number_integer(number_integer_t value) override { return scalar(Kind::Signed, value, 0, false); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Kind::Unsigned, 0, value, false); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other, 0, 0, false); }
    bool string(string_t&) override { return scalar(Kind::Other, 0, 0, false); }
    bool binary(binary_t&) override { return scalar(Kind::Other, 0, 0, false); }

    // Moves one level down: the top object holds records, and a record holds fields. Inside a
    // record only a member of another name may hold an object, and that object is skipped by
    // counting depth. For "extra": {"a": [1]} skipDepth_ goes 1, 2, 1, 0, and reading resumes in
    // the same record.
    bool start_object(std::size_t) override {
        if (skipDepth_ > 0) return ++skipDepth_, true;
        switch (level_) {
        case Level::Top:
            level_ = Level::Records;
            return true;
        case Level::Records:
            level_ = Level::Fields;
            current_ = WindowGeometry{};
            seen_ = 0;
            return true;
        case Level::Fields:
            if (field_ >= 0) return false;  // a known field holding an object
            skipDepth_ = 1;
            return true;
        case Level::Done:
            return false;
        }
        return false;
    }

    bool start_array(std::size_t) override {
        if (skipDepth_ > 0) return ++skipDepth_, true;
        // An array is accepted only as the value of a member with another name; as the top value,
        // a record or a known field it stops the parse.
        if (level_ == Level::Fields && field_ < 0) {
            skipDepth_ = 1;
            return true;
        }
        return false;
    }

    bool end_object() override {
        if (skipDepth_ > 0) return endSkipped();
        if (level_ == Level::Fields) {
            // One missing field refuses the whole file, not just this record.
            if (seen_ != kAllFieldsSeen) return false;
            // A label that occurs twice keeps its last record, unlike a field repeated within a
            // record, which is an error.
            records.insert_or_assign(label_, current_);
            level_ = Level::Records;
            return true;
        }
        if (level_ == Level::Records) {
            level_ = Level::Done;
            return true;
        }
        return false;
    }

    bool end_array() override {
        if (skipDepth_ > 0) return endSkipped();
        return false;
    }

    // Runs before the member's value arrives, so it sets up what the next event refers to: the
    // label at record level, or field_ inside a record.
    bool key(string_t& name) override {
        if (skipDepth_ > 0) return true;
        if (level_ == Level::Records) {
            label_ = name;
            return true;
        }
        if (level_ != Level::Fields) return false;
        // Cleared first, so an unknown name does not inherit the index of the field before it.
        field_ = -1;
        for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
            if (name == kFieldNames[i]) {
                if (seen_ & (1u << i)) return false;  // repeated field
                seen_ |= 1u << i;
                field_ = static_cast<int>(i);
                break;
            }
        }
        return true;
    }

    // Returning false makes sax_parse report failure instead of throwing on malformed text.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // True only after the top object has closed.
    bool complete() const { return level_ == Level::Done && skipDepth_ == 0; }

private:
    enum class Level { Top, Records, Fields, Done };
    enum class Kind { Null, Bool, Signed, Unsigned, Other };

    bool endSkipped() {
        --skipDepth_;
        return true;
    }

    // Common end of the value events. The caller passes the value in the parameter that fits its
    // kind and zero or false in the others, so the kind has to be checked before a value is used.
    bool scalar(Kind kind, int64_t signedValue, uint64_t unsignedValue, bool boolValue) {
        if (skipDepth_ > 0) return true;
        if (level_ != Level::Fields) return false;  // the top value or a record is not an object
        if (field_ < 0) return true;               // a member of another name: skipped
        const std::string_view name = kFieldNames[static_cast<std::size_t>(field_)];
        if (field_ <= 1) {  // width, height
            // The library reports non-negative integers as unsigned, so Signed here means a
            // negative number. 4294967295 is the largest size taken; 4294967296, -1 and 800.0 each
            // refuse the file.
            if (kind != Kind::Unsigned || unsignedValue > std::numeric_limits<uint32_t>::max()) return false;
            (field_ == 0 ? current_.width : current_.height) = static_cast<uint32_t>(unsignedValue);
            return true;
        }
        if (field_ <= 5) {  // the four coordinates
            int64_t value;
            if (kind == Kind::Signed) {
                // Negative coordinates are valid, for example on a monitor left of the main one,
                // so both integer kinds are brought into one int64_t before the range check.
                value = signedValue;
            } else if (kind == Kind::Unsigned && unsignedValue <= uint64_t{std::numeric_limits<int32_t>::max()}) {
                value = static_cast<int64_t>(unsignedValue);
            } else {
                return false;
            }
            // Only the lower bound can still fail for a negative value: -2147483648 passes and
            // -2147483649 does not. The check has to precede the narrowing cast.
            if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
            const auto v = static_cast<int32_t>(value);
            if (name == "x") current_.x = v;
            else if (name == "y") current_.y = v;
            else if (name == "prev_x") current_.prevX = v;
            else current_.prevY = v;
            return true;
        }
        if (kind != Kind::Bool) return false;
        if (name == "maximized") current_.maximized = boolValue;
        else if (name == "visible") current_.visible = boolValue;
        else if (name == "decorated") current_.decorated = boolValue;
        else current_.fullscreen = boolValue;
        return true;
    }

    // Where the parse stands; it advances on object starts and ends, and goes back from Fields to
    // Records after each finished record.
    Level level_ = Level::Top;
    int skipDepth_ = 0;  // > 0 while inside the value of a skipped member
    std::string label_;
    // Reset at each record's start and copied into records only when that record closes with its
    // fields complete.
    WindowGeometry current_;
    unsigned seen_ = 0;
    int field_ = -1;  // index into kFieldNames of the member being read, -1 for another name
};

}  // namespace

std::optional<GeometryRecords> parseGeometryFile(std::string_view text) {
    try {
        GeometryFileReader reader;
        // Strict: only white space may follow the top-level value.
        const bool ok = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
        // A successful parse alone is not enough; the reader must also have seen its top object
        // close.
        if (!ok || !reader.complete()) return std::nullopt;
        return std::move(reader.records);
    } catch (...) {
        // Only allocation failures can get here; a file we cannot read is no file.
        return std::nullopt;
    }
}

namespace {

// Reads the file in 8192-byte chunks, giving nothing on any failure or when it is larger than
// kMaxFileSize.
std::optional<std::string> readSmallFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileSize) return std::nullopt;
    std::ifstream in;
    std::array<char, 8192> buffer;
    // Set before open, because giving a file stream a buffer once it is open may have no effect.
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    std::array<char, 8192> chunk;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes still count: a
        // 10000-byte file arrives as 8192 and then 1808. Hence gcount() here and bad(), not
        // fail(), after the loop.
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        // Checked again while reading, as the file can grow after its size was taken.
        if (text.size() > kMaxFileSize) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

bool loadGeometryFile(GeometryStore& store, const std::optional<std::filesystem::path>& file) {
    std::optional<GeometryRecords> records;
    try {
        if (file) {
            if (auto text = readSmallFile(*file)) records = parseGeometryFile(*text);
        }
    } catch (...) {
        records.reset();
    }
    // No path, an unreadable file and a refused parse all end here, so records from an earlier
    // load do not survive a failed one. A file holding "{}" is a success with no records.
    if (!records) {
        store.records().clear();
        return false;
    }
    store.records() = std::move(*records);
    return true;
}

bool loadGeometryFile(GeometryStore& store) { return loadGeometryFile(store, geometryFilePath()); }

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

std::string quoted(const std::string& text) {
    // Labels come from the file (valid UTF-8) or from the program; replace rather than throw.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// write() may take fewer bytes than asked, so the loop advances by what was written and retries
// when a signal interrupts it. False can leave part of the text in the file, which is why
// replaceFile writes to a temporary one.
bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `text` beside `file` and renames it over `file`: readers see the old or the new
// content, never a torn one.
bool replaceFile(const std::filesystem::path& file, const std::string& text) {
    // The temporary name extends the target's own path, which keeps both in one folder; rename()
    // cannot cross file systems. mkstemp replaces the X's in place, so tmpl then holds the real
    // name.
    std::string tmpl = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    // Flushed before the rename, so that the new name does not come to point at data that has not
    // reached the disk.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // Closed whatever happened before, and a close error counts as a failed write, so the rename
    // is skipped.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmpl.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

}  // namespace

// Writes each field parseGeometryFile demands, so the result can be read back. The map keeps
// labels sorted, so equal records give equal text; there is no line feed after the closing brace.
std::string formatGeometryFile(const GeometryRecords& records) {
    if (records.empty()) return "{}";
    std::string out = "{\n";
    std::size_t index = 0;
    for (const auto& [label, g] : records) {
        out += "  " + quoted(label) + ": {\n";
        out += "    \"width\": " + std::to_string(g.width) + ",\n";
        out += "    \"height\": " + std::to_string(g.height) + ",\n";
        out += "    \"x\": " + std::to_string(g.x) + ",\n";
        out += "    \"y\": " + std::to_string(g.y) + ",\n";
        out += "    \"prev_x\": " + std::to_string(g.prevX) + ",\n";
        out += "    \"prev_y\": " + std::to_string(g.prevY) + ",\n";
        out += std::string("    \"maximized\": ") + boolText(g.maximized) + ",\n";
        out += std::string("    \"visible\": ") + boolText(g.visible) + ",\n";
        out += std::string("    \"decorated\": ") + boolText(g.decorated) + ",\n";
        out += std::string("    \"fullscreen\": ") + boolText(g.fullscreen) + "\n";
        // JSON allows no comma after the last member. With two records index becomes 1, giving
        // "},", and then 2, giving "}".
        out += ++index < records.size() ? "  },\n" : "  }\n";
    }
    out += "}";
    return out;
}

bool saveGeometryFile(GeometryStore& store, GeometryFlags flags, const std::optional<std::filesystem::path>& file,
                      const std::vector<GeometryWindow*>& liveWindows) {
    if (!file) return false;
    try {
        for (GeometryWindow* window : liveWindows) {
            if (window == nullptr) continue;
            // Windows without a record are passed over, not added.
            auto it = store.records().find(window->label());
            if (it == store.records().end()) continue;
            // A failed capture returns before anything is written, so the file on disk stays as it
            // was, though records in the store may already have changed.
            if (!captureGeometry(*window, it->second, flags)) return false;
        }
        std::error_code ec;
        std::filesystem::create_directories(file->parent_path(), ec);
        if (ec) return false;
        return replaceFile(*file, formatGeometryFile(store.records()));
    } catch (...) {
        return false;  // never let the exit fail over this file
    }
}

bool saveGeometryFile(GeometryStore& store, GeometryFlags flags) {
    return saveGeometryFile(store, flags, geometryFilePath());
}

// ---------------------------------------------------------------------------------------------
// Window side

bool captureGeometry(GeometryWindow& window, WindowGeometry& record, GeometryFlags flags) {
    const bool size = hasFlag(flags, GeometryFlags::Size);
    const bool position = hasFlag(flags, GeometryFlags::Position);
    bool maximized = false;
    bool minimized = false;
    if (size || position || hasFlag(flags, GeometryFlags::Maximized)) {
        auto m = window.isMaximized();
        if (!m) return false;
        maximized = *m;
    }
    if (size || position) {
        auto n = window.isMinimized();
        if (!n) return false;
        minimized = *n;
    }
    if (hasFlag(flags, GeometryFlags::Maximized)) record.maximized = maximized;
    bool fullscreen = false;
    if (size || position || hasFlag(flags, GeometryFlags::Fullscreen)) {
        auto f = window.isFullscreen();
        if (!f) return false;
        fullscreen = *f;
    }
    if (hasFlag(flags, GeometryFlags::Fullscreen)) record.fullscreen = fullscreen;
    if (hasFlag(flags, GeometryFlags::Decorations)) {
        auto d = window.isDecorated();
        if (!d) return false;
        record.decorated = *d;
    }
    if (hasFlag(flags, GeometryFlags::Visible)) {
        auto v = window.isVisible();
        if (!v) return false;
        record.visible = *v;
    }
    // A maximized, full-screen or minimized window's rectangle is not the one to come back to.
    const bool normalState = !maximized && !fullscreen && !minimized;
    if (size && normalState) {
        auto s = window.innerSize();
        if (!s) return false;
        // A zero width or height is not stored; the record keeps its last usable size.
        if (s->width != 0 && s->height != 0) {
            record.width = s->width;
            record.height = s->height;
        }
    }
    if (position && normalState) {
        auto p = window.outerPosition();
        if (!p) return false;
        record.x = p->x;
        record.y = p->y;
    }
    return true;
}

namespace {

// Left and top edges belong to the monitor, right and bottom do not: at x 0 and width 1920, px 0
// to 1919 match and 1920 does not. The sums are made in 64 bits, so a large offset cannot
// overflow.
bool cornerOnMonitor(int64_t px, int64_t py, const MonitorRect& m) {
    return px >= m.x && px < int64_t{m.x} + m.width && py >= m.y && py < int64_t{m.y} + m.height;
}

// One corner on the monitor is enough. At x 1800 and width 800, the left corners are at 1800 and
// the right ones at 2600, so on a 1920-wide monitor starting at 0 a left corner matches if its y
// fits too.
bool touchesMonitor(const WindowGeometry& g, const MonitorRect& m) {
    const int64_t left = g.x;
    const int64_t top = g.y;
    const int64_t right = left + g.width;
    const int64_t bottom = top + g.height;
    return cornerOnMonitor(left, top, m) || cornerOnMonitor(right, top, m) || cornerOnMonitor(left, bottom, m) ||
           cornerOnMonitor(right, bottom, m);
}

// Applies a saved record: frame, place, size, maximized, full screen, then show and focus.
// False at the first failing window call, which ends it.
bool applyRecord(GeometryWindow& window, const WindowGeometry& g, GeometryFlags flags) {
    if (hasFlag(flags, GeometryFlags::Decorations) && !window.setDecorations(g.decorated)) return false;
    if (hasFlag(flags, GeometryFlags::Position)) {
        auto monitors = window.monitors();
        if (!monitors) return false;
        // A record off every attached monitor keeps the system's placement.
        const PhysicalPosition target = g.maximized ? PhysicalPosition{g.prevX, g.prevY} : PhysicalPosition{g.x, g.y};
        for (const MonitorRect& monitor : *monitors) {
            if (touchesMonitor(g, monitor) && !window.setOuterPosition(target)) return false;
        }
    }
    // Size and place are set before maximizing and full screen, so the window has its normal
    // rectangle first.
    if (hasFlag(flags, GeometryFlags::Size) && !window.setInnerSize({g.width, g.height})) return false;
    if (hasFlag(flags, GeometryFlags::Maximized) && g.maximized && !window.maximize()) return false;
    if (hasFlag(flags, GeometryFlags::Fullscreen) && !window.setFullscreen(g.fullscreen)) return false;
    // A record saved as hidden leaves the window's visibility untouched; nothing here hides it.
    if (hasFlag(flags, GeometryFlags::Visible) && g.visible) {
        if (!window.show()) return false;
        if (!window.focus()) return false;
    }
    return true;
}

// No saved record: remember what the window is now.
void recordCurrent(GeometryRecords& records, GeometryWindow& window) {
    // All queries come before the record is built, so a failure stores nothing instead of a
    // half-filled record. The flags play no part here.
    auto size = window.innerSize();
    if (!size) return;
    auto position = window.outerPosition();
    if (!position) return;
    auto maximized = window.isMaximized();
    if (!maximized) return;
    auto visible = window.isVisible();
    if (!visible) return;
    auto decorated = window.isDecorated();
    if (!decorated) return;
    auto fullscreen = window.isFullscreen();
    if (!fullscreen) return;
    WindowGeometry g;
    g.width = size->width;
    g.height = size->height;
    g.x = position->x;
    g.y = position->y;
    g.maximized = *maximized;
    g.visible = *visible;
    g.decorated = *decorated;
    g.fullscreen = *fullscreen;
    // Assigns rather than only inserts, because an empty record may already stand under this
    // label.
    records.insert_or_assign(window.label(), g);
    if (window.show()) window.focus();
}

}  // namespace

void restoreGeometry(GeometryStore& store, GeometryWindow& window, GeometryFlags flags) {
    const std::string& label = window.label();
    {
        // The window reports its own moves and resizes synchronously while we apply the record;
        // the guard keeps those out of the store.
        GeometryStore::RestoreScope restoring(store);
        auto& records = store.records();
        auto it = records.find(label);
        // An all-default record, such as the one try_emplace leaves below, counts as no record, so
        // the window is recorded afresh.
        if (it != records.end() && !it->second.isEmpty()) {
            // A copy, so that the values being applied stay fixed whatever happens to the store
            // during the window calls.
            const WindowGeometry saved = it->second;
            applyRecord(window, saved, flags);
        } else {
            recordCurrent(records, window);
        }
    }
    // Makes sure the label has a record even when recordCurrent failed, since the event reactions
    // and saving update existing records only. A record already there is not changed.
    store.records().try_emplace(label);
}

void onWindowMoved(GeometryStore& store, GeometryWindow& window, GeometryFlags flags, PhysicalPosition to) {
    if (!hasFlag(flags, GeometryFlags::Position)) return;
    if (store.restoring()) return;
    // A failed state query counts as "no", so the move is still recorded.
    if (window.isMinimized().value_or(false)) return;  // minimizing "moves" the window off screen
    // Full screen moves the window to the screen's corner; x and y keep the normal place.
    if (window.isFullscreen().value_or(false)) return;
    auto it = store.records().find(window.label());
    if (it == store.records().end()) return;
    WindowGeometry& g = it->second;
    // The old place is saved before it is overwritten: from (100, 80), a move to (0, 0) leaves
    // prev at (100, 80). Maximized windows are deliberately not filtered out here, because
    // applyRecord needs that earlier place.
    g.prevX = g.x;
    g.prevY = g.y;
    g.x = to.x;
    g.y = to.y;
}

void onWindowResized(GeometryStore& store, GeometryWindow& window, GeometryFlags flags, PhysicalSize to) {
    if (!hasFlag(flags, GeometryFlags::Size)) return;
    if (store.restoring()) return;
    // Keep the normal size while minimized, maximized or full screen, so that leaving those
    // states returns to it.
    if (window.isMinimized().value_or(false)) return;
    if (window.isMaximized().value_or(false)) return;
    if (window.isFullscreen().value_or(false)) return;
    // Unlike a move, a resize keeps no previous value, which is why maximized windows have to be
    // turned away above.
    auto it = store.records().find(window.label());
    if (it == store.records().end()) return;
    it->second.width = to.width;
    it->second.height = to.height;
}

// Updates the record in memory only, while the window can still be queried; saveGeometryFile does
// the writing.
void onWindowCloseRequested(GeometryStore& store, GeometryWindow& window, GeometryFlags flags) {
    auto it = store.records().find(window.label());
    if (it == store.records().end()) return;
    captureGeometry(window, it->second, flags);  // a failure keeps what we had
}

}  // namespace lumatrove
