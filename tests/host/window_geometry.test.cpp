/*
 * Tests how a window's geometry is carried from one run to the next. Records sit in a
 * GeometryStore under the window's label: loadGeometryFile fills the store, restoreGeometry
 * applies a record or makes a first one, the event functions update it, and saveGeometryFile
 * writes it out, after capturing the live windows it is given. FakeWindow plays the window and
 * logs what is asked of it, so tests can compare exact orders of calls. Move events count only for
 * a window that has a record, and not during a restore, so many tests store or restore a record
 * first.
 */
#include "host/window_geometry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lumatrove {
namespace {

namespace fs = std::filesystem;

// A window that logs every call, can refuse a named call, and can report moves and resizes
// synchronously from inside the commands, as a real window system does.
class FakeWindow final : public GeometryWindow {
public:
    // The key of this window's record in the store. A test that sets another name gets a window
    // without a record.
    std::string name = "main";
    // Size and position differ from those in sample(), so a test can tell an applied record from
    // an untouched window.
    PhysicalSize size{1600, 1200};
    PhysicalPosition position{40, 30};
    // The window starts hidden, which is why a first capture during a restore records visible as
    // false.
    bool maximized = false, minimized = false, visible = false, decorated = true, fullscreen = false;
    // The rectangle of sample() lies inside this one monitor, so a restore moves the window
    // exactly once unless a test changes the list.
    std::vector<MonitorRect> monitorList{{0, 0, 1920, 1080}};
    // Names of calls to refuse, without arguments: "setOuterPosition" covers a move to any place.
    std::set<std::string> failing;
    // Queries and commands in the order they came, refused ones included, with the arguments of
    // moves and resizes in the text.
    std::vector<std::string> calls;
    std::function<void(PhysicalPosition)> onMove;  // event hooks, fired from the commands
    std::function<void(PhysicalSize)> onResize;

    const std::string& label() const override { return name; }

    std::optional<PhysicalSize> innerSize() override { return query("innerSize", size); }
    std::optional<PhysicalPosition> outerPosition() override { return query("outerPosition", position); }
    std::optional<bool> isMaximized() override { return query("isMaximized", maximized); }
    std::optional<bool> isMinimized() override { return query("isMinimized", minimized); }
    std::optional<bool> isVisible() override { return query("isVisible", visible); }
    std::optional<bool> isDecorated() override { return query("isDecorated", decorated); }
    std::optional<bool> isFullscreen() override { return query("isFullscreen", fullscreen); }
    std::optional<std::vector<MonitorRect>> monitors() override { return query("monitors", monitorList); }

    bool setDecorations(bool d) override { return command("setDecorations", [&] { decorated = d; }); }
    bool setOuterPosition(PhysicalPosition p) override {
        return command("setOuterPosition(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")", [&] {
            // The new state is in place before the hook runs, so a handler that queries the window
            // sees it.
            position = p;
            if (onMove) onMove(p);
        });
    }
    bool setInnerSize(PhysicalSize s) override {
        return command("setInnerSize(" + std::to_string(s.width) + "x" + std::to_string(s.height) + ")", [&] {
            size = s;
            if (onResize) onResize(s);
        });
    }
    // Reports a move and a resize as a window system would, but leaves the position and size
    // fields alone. Handlers learn the maximized rectangle only from the events.
    bool maximize() override {
        return command("maximize", [&] {
            maximized = true;
            if (onMove) onMove({0, 0});
            if (onResize) onResize({1920, 1050});
        });
    }
    // The two directions are logged under different names, so a test can refuse one and a log
    // shows which was asked for.
    bool setFullscreen(bool f) override { return command(f ? "fullscreen" : "windowed", [&] { fullscreen = f; }); }
    bool show() override { return command("show", [&] { visible = true; }); }
    bool focus() override { return command("focus", [] {}); }

    // Only the commands, which is what a restore is judged by.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            // Drops the yes-or-no queries by their common prefix and the other three by name. A
            // new query named otherwise has to be added here, or it would appear as a command.
            if (c.rfind("is", 0) != 0 && c != "innerSize" && c != "outerPosition" && c != "monitors") out.push_back(c);
        }
        return out;
    }

private:
    // Logs first and decides afterwards, so a refused call is still the last entry in the log. The
    // tests on failures depend on that.
    bool refuses(const std::string& call) {
        calls.push_back(call);
        // Cuts the arguments off: "setInnerSize(1000x700)" is looked up as "setInnerSize". Without
        // a parenthesis, find gives npos and the whole text is used.
        return failing.count(call.substr(0, call.find('('))) > 0;
    }
    template <class T>
    std::optional<T> query(const std::string& call, const T& value) {
        if (refuses(call)) return std::nullopt;
        return value;
    }
    template <class F>
    bool command(const std::string& call, F apply) {
        // A refused command changes no state and fires no hook.
        if (refuses(call)) return false;
        apply();
        return true;
    }
};

// The record used throughout. Its four flags keep their defaults: not maximized, visible,
// decorated, not full screen. It must stay equal to kSampleFile, which is the same record as text.
WindowGeometry sample() {
    WindowGeometry g;
    g.width = 1000;
    g.height = 700;
    g.x = 100;
    g.y = 50;
    g.prevX = 90;
    g.prevY = 40;
    return g;
}

// The exact bytes the formatter gives for sample() under "main", so the field order, the
// indentation and the lack of a final line feed all count.
const char* kSampleFile = R"({
  "main": {
    "width": 1000,
    "height": 700,
    "x": 100,
    "y": 50,
    "prev_x": 90,
    "prev_y": 40,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

// A record's JSON with one field's text replaced (or removed when `value` is empty).
std::string recordWith(const std::string& field, const std::string& value) {
    // The replacement goes in as raw text and may carry further members: recordWith("x",
    // "1,\"x\":2") yields x twice. An empty field name matches none of these, which gives the good
    // record unchanged.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"width", "1000"},   {"height", "700"},   {"x", "100"},        {"y", "50"},
        {"prev_x", "90"},    {"prev_y", "40"},    {"maximized", "false"}, {"visible", "true"},
        {"decorated", "true"}, {"fullscreen", "false"},
    };
    std::string out = "{";
    bool first = true;
    for (const auto& [name, text] : fields) {
        std::string v = name == field ? value : text;
        if (v.empty()) continue;
        out += (first ? "\"" : ",\"") + name + "\":" + v;
        // Cleared only once a field has been written, so removing the first field leaves no stray
        // comma at the front.
        first = false;
    }
    return out + "}";
}

// ---------------------------------------------------------------------------------------------
// Reading the file

struct RejectCase {
    const char* what;
    std::string text;
};

// A single fault anywhere gives no records at all, not the ones that could still be read.
TEST(GeometryFileParse, RejectsEveryFaultWhole) {
    // Left open after its comma, so the last case can add a bad record behind a good one and show
    // that the good one is not kept.
    const std::string good = "{\"other\":" + recordWith("", "") + ",";
    // The numbers sit just past the limits: 4294967296 is one more than 32 unsigned bits hold, and
    // 2147483648 and -2147483649 lie one beyond either end of the signed range. 700.0 and 7e2 are
    // whole numbers in value, but are refused for how they are written.
    const std::vector<RejectCase> cases = {
        {"empty file", ""},
        {"malformed JSON", R"({"main": {"width": 1)"},
        {"not an object", "[]"},
        {"record not an object", R"({"main": 5})"},
        {"missing field", "{\"main\":" + recordWith("fullscreen", "") + "}"},
        {"repeated field", "{\"main\":" + recordWith("x", "1,\"x\":2") + "}"},
        {"repeated field, same value", "{\"main\":" + recordWith("visible", "true,\"visible\":true") + "}"},
        {"negative width", "{\"main\":" + recordWith("width", "-1") + "}"},
        {"width above 32 bits", "{\"main\":" + recordWith("width", "4294967296") + "}"},
        {"fractional height", "{\"main\":" + recordWith("height", "700.0") + "}"},
        {"exponent height", "{\"main\":" + recordWith("height", "7e2") + "}"},
        {"coordinate above range", "{\"main\":" + recordWith("x", "2147483648") + "}"},
        {"coordinate below range", "{\"main\":" + recordWith("prev_y", "-2147483649") + "}"},
        {"huge integer", "{\"main\":" + recordWith("y", "123456789012345678901234567890") + "}"},
        {"string for a number", "{\"main\":" + recordWith("width", "\"1000\"") + "}"},
        {"number for a boolean", "{\"main\":" + recordWith("maximized", "0") + "}"},
        {"null for a boolean", "{\"main\":" + recordWith("decorated", "null") + "}"},
        {"object for a field", "{\"main\":" + recordWith("x", "{}") + "}"},
        {"trailing text", std::string(kSampleFile) + "x"},
        {"second value", std::string(kSampleFile) + "{}"},
        {"trailing comma", std::string(kSampleFile) + ","},
        {"comment", std::string("// saved\n") + kSampleFile},
        {"good record before a bad one", good + "\"main\":" + recordWith("height", "-5") + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseGeometryFile(c.text).has_value()) << c.what;
    }
}

TEST(GeometryFileParse, AcceptsRangeEdgesAndWhiteSpace) {
    // Holds both ends of the unsigned and the signed range. It also has -0, which reads as 0, and
    // all four JSON blanks around the object.
    const std::string text = " \t\r\n{\"main\":{\"width\":4294967295,\"height\":0,\"x\":-2147483648,\"y\":2147483647,"
                             "\"prev_x\":-0,\"prev_y\":7,\"maximized\":true,\"visible\":false,\"decorated\":false,"
                             "\"fullscreen\":true}} \n\t\r";
    auto records = parseGeometryFile(text);
    ASSERT_TRUE(records.has_value());
    WindowGeometry g = records->at("main");
    EXPECT_EQ(g.width, 4294967295u);
    EXPECT_EQ(g.height, 0u);
    // Written as a difference because 2147483648 does not fit a 32-bit int, and the minus sign
    // would apply only after the literal is read.
    EXPECT_EQ(g.x, -2147483647 - 1);
    EXPECT_EQ(g.y, 2147483647);
    EXPECT_EQ(g.prevX, 0);
    EXPECT_EQ(g.prevY, 7);
    EXPECT_TRUE(g.maximized);
    EXPECT_FALSE(g.visible);
    EXPECT_FALSE(g.decorated);
    EXPECT_TRUE(g.fullscreen);
}

TEST(GeometryFileParse, KeepsOtherLabelsAndSkipsOtherMembers) {
    // The extra members hold nested lists and objects, so skipping them means finding where each
    // one ends, not just passing over a single token.
    const std::string text = "{\"main\":" + recordWith("width", "1000,\"extra\":[1,{\"deep\":[[]]},\"s\"],\"more\":{\"a\":{}}") +
                             ",\"settings\":" + recordWith("x", "-300") + ",\"empty\":{}}";
    // "empty" lacks every field, so the whole file is refused...
    EXPECT_FALSE(parseGeometryFile(text).has_value());
    // ...while without it both records are taken, the extra members gone.
    const std::string fine = "{\"main\":" + recordWith("width", "1000,\"extra\":[1,{\"deep\":[[]]},\"s\"],\"more\":{\"a\":{}}") +
                             ",\"settings\":" + recordWith("x", "-300") + "}";
    auto records = parseGeometryFile(fine);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(records->at("main"), sample());
    WindowGeometry other = sample();
    other.x = -300;
    EXPECT_EQ(records->at("settings"), other);
    // An object without members is a valid file with no records, unlike an empty text.
    EXPECT_TRUE(parseGeometryFile("{}").value().empty());
}

TEST(GeometryFileParse, DeepNestingInASkippedMemberIsBounded) {
    // 200000 levels would be likely to exhaust the stack if skipping a value recursed once per
    // level. The balanced text must be skipped and the record kept, while the unclosed one below
    // must be refused.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto records = parseGeometryFile("{\"main\":" + recordWith("width", "1000,\"junk\":" + deep) + "}");
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->at("main"), sample());
    EXPECT_FALSE(parseGeometryFile(std::string(200000, '[')).has_value());
}

// ---------------------------------------------------------------------------------------------
// Files on disk

class GeometryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters with the name it chose, so it needs a writable array
        // and not a literal.
        char tmpl[] = "/tmp/lumatrove-geometry-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Only the path is set here. The folder above the file does not exist until a test or a
        // save creates it.
        file = dir / "com.orvanta.lumatrove" / ".window-state.json";
    }
    void TearDown() override {
        // With an error code these calls report failure instead of throwing out of the cleanup.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // A missing file reads as an empty string.
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Includes names that start with a dot, so a leftover temporary file would show whatever it is
    // called.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    fs::path file;
};

TEST_F(GeometryFileTest, LoadFillsTheStore) {
    write(kSampleFile);
    GeometryStore store;
    EXPECT_TRUE(loadGeometryFile(store, file));
    EXPECT_EQ(store.find("main"), sample());
}

TEST_F(GeometryFileTest, FaultsLeaveTheStoreEmptyAndTheFileAlone) {
    const std::string bad = std::string(kSampleFile) + " trailing";
    write(bad);
    GeometryStore store;
    // A record from before shows that a failed load empties the store instead of leaving old
    // contents in it.
    store.records()["stale"] = sample();
    EXPECT_FALSE(loadGeometryFile(store, file));
    EXPECT_TRUE(store.snapshot().empty());
    EXPECT_EQ(read(), bad);

    EXPECT_FALSE(loadGeometryFile(store, dir / "missing.json"));
    // No path at all is what configFolderFrom leads to when the environment names no folder. It
    // counts as a failed load.
    EXPECT_FALSE(loadGeometryFile(store, std::nullopt));
    EXPECT_FALSE(loadGeometryFile(store, dir));  // a folder, not a file
    EXPECT_TRUE(store.snapshot().empty());
}

TEST_F(GeometryFileTest, OversizedFileIsRefused) {
    // The parser accepts blanks after the object, so the text itself is valid and only its size
    // can be the reason for the refusal.
    write(std::string(kSampleFile) + std::string(17u * 1024 * 1024, ' '));
    GeometryStore store;
    EXPECT_FALSE(loadGeometryFile(store, file));
    EXPECT_TRUE(store.snapshot().empty());
}

TEST(GeometryFileFormat, ExactLayout) {
    EXPECT_EQ(formatGeometryFile({}), "{}");
    EXPECT_EQ(formatGeometryFile({{"main", sample()}}), kSampleFile);

    WindowGeometry other;
    other.x = -7;
    other.maximized = true;
    other.visible = false;
    other.decorated = false;
    other.fullscreen = true;
    other.width = 4294967295u;
    const std::string mainOnly = kSampleFile;
    const std::string closing = "  }\n}";
    // Cuts the last two closing braces off the sample text, so the second record can follow where
    // the first one ends.
    const std::string expected = mainOnly.substr(0, mainOnly.size() - closing.size()) +
                                 "  },\n"
                                 "  \"quote\\\"d\": {\n"
                                 "    \"width\": 4294967295,\n"
                                 "    \"height\": 0,\n"
                                 "    \"x\": -7,\n"
                                 "    \"y\": 0,\n"
                                 "    \"prev_x\": 0,\n"
                                 "    \"prev_y\": 0,\n"
                                 "    \"maximized\": true,\n"
                                 "    \"visible\": false,\n"
                                 "    \"decorated\": false,\n"
                                 "    \"fullscreen\": true\n"
                                 "  }\n"
                                 "}";
    // The quote in the second label has to be escaped in the file and come back unescaped when it
    // is read.
    const GeometryRecords records{{"main", sample()}, {"quote\"d", other}};
    EXPECT_EQ(formatGeometryFile(records), expected);
    EXPECT_EQ(parseGeometryFile(expected), records);  // what we write, we read back
}

TEST_F(GeometryFileTest, SaveCreatesTheFolderAndWritesTheStore) {
    GeometryStore store;
    // An empty store still makes a file, and the missing folder is created on the way.
    EXPECT_TRUE(saveGeometryFile(store, GeometryFlags::All, file));
    EXPECT_EQ(read(), "{}");
    store.records()["main"] = sample();
    EXPECT_TRUE(saveGeometryFile(store, GeometryFlags::All, file));
    EXPECT_EQ(read(), kSampleFile);
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{".window-state.json"});
}

TEST_F(GeometryFileTest, RewriteKeepsOtherLabelsAndDropsExtraMembers) {
    // "tool" has no window in this test, so its record can get into the new file only by way of
    // the store. The note is lost there, because a record holds just the known fields.
    write("{\"main\":" + recordWith("x", "100,\"note\":\"hi\"") + ",\"tool\":" + recordWith("y", "-9") + "}");
    GeometryStore store;
    ASSERT_TRUE(loadGeometryFile(store, file));
    FakeWindow window;
    restoreGeometry(store, window, GeometryFlags::All);
    // Set without firing events, so the new values reach the record only through the capture made
    // on closing.
    window.position = {300, 200};
    window.size = {640, 480};
    onWindowCloseRequested(store, window, GeometryFlags::All);
    ASSERT_TRUE(saveGeometryFile(store, GeometryFlags::All, file));

    auto saved = parseGeometryFile(read());
    ASSERT_TRUE(saved.has_value());
    WindowGeometry tool = sample();
    tool.y = -9;
    EXPECT_EQ(saved->at("tool"), tool);
    EXPECT_EQ(saved->at("main").x, 300);
    EXPECT_EQ(saved->at("main").width, 640u);
    EXPECT_EQ(read().find("note"), std::string::npos);
}

TEST_F(GeometryFileTest, CorruptFileIsReplacedAtExit) {
    write("{\"main\": {\"width\": ");
    GeometryStore store;
    EXPECT_FALSE(loadGeometryFile(store, file));
    FakeWindow window;
    // The failed load left no record, so this makes one from the window's present state. That is
    // where the 1600 and 40 checked below come from.
    restoreGeometry(store, window, GeometryFlags::All);
    onWindowCloseRequested(store, window, GeometryFlags::All);
    ASSERT_TRUE(saveGeometryFile(store, GeometryFlags::All, file));
    auto saved = parseGeometryFile(read());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("main").width, 1600u);
    EXPECT_EQ(saved->at("main").x, 40);
}

TEST_F(GeometryFileTest, FailedSaveKeepsTheOldFileWhole) {
    // Permission bits do not hold root back, so the save would succeed and the test would say
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    write(kSampleFile);
    // The folder can be listed but takes no new files, while the old file itself stays writable. A
    // save that wrote straight into that file would succeed here, so the test also shows that the
    // new text is first put beside it.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    GeometryStore store;
    store.records()["main"] = WindowGeometry{};
    EXPECT_FALSE(saveGeometryFile(store, GeometryFlags::All, file));
    // Restored before the checks, so the folder can be removed afterwards even if one of them
    // fails.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(read(), kSampleFile);
    EXPECT_EQ(folderEntries().size(), 1u);
}

TEST_F(GeometryFileTest, FailedSaveIsSilent) {
    GeometryStore store;
    // The folder's place is taken by a file, so it cannot be created.
    fs::create_directories(dir);
    std::ofstream(dir / "com.orvanta.lumatrove") << "x";
    EXPECT_FALSE(saveGeometryFile(store, GeometryFlags::All, file));
    EXPECT_FALSE(saveGeometryFile(store, GeometryFlags::All, std::nullopt));
}

TEST_F(GeometryFileTest, FailedRenameLeavesNoTemporary) {
    // A non-empty folder where the file should be cannot be renamed over.
    fs::create_directories(file / "inside");
    GeometryStore store;
    EXPECT_FALSE(saveGeometryFile(store, GeometryFlags::All, file));
    // The one entry is the folder in the file's place, so the temporary was removed after the
    // rename failed.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{".window-state.json"});
    EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST_F(GeometryFileTest, SaveCapturesLiveWindowsFirst) {
    GeometryStore store;
    FakeWindow window;
    // Gives the window a record first, made from its current state.
    restoreGeometry(store, window, GeometryFlags::All);
    window.size = {320, 240};
    std::vector<GeometryWindow*> live{&window};
    ASSERT_TRUE(saveGeometryFile(store, GeometryFlags::All, file, live));
    EXPECT_EQ(parseGeometryFile(read())->at("main").width, 320u);

    // A capture that fails stops the save before anything is written, so the file keeps the width
    // of 320 from the save before.
    window.failing = {"isMaximized"};
    window.size = {111, 222};
    EXPECT_FALSE(saveGeometryFile(store, GeometryFlags::All, file, live));
    EXPECT_EQ(parseGeometryFile(read())->at("main").width, 320u);
}

TEST(GeometryConfigFolder, FollowsXdgThenHome) {
    EXPECT_EQ(configFolderFrom("/x/conf", "/home/u"), fs::path("/x/conf/com.orvanta.lumatrove"));
    EXPECT_EQ(configFolderFrom(nullptr, "/home/u"), fs::path("/home/u/.config/com.orvanta.lumatrove"));
    EXPECT_EQ(configFolderFrom("", "/home/u"), fs::path("/home/u/.config/com.orvanta.lumatrove"));
    EXPECT_EQ(configFolderFrom("relative", "/home/u"), fs::path("/home/u/.config/com.orvanta.lumatrove"));
    EXPECT_EQ(configFolderFrom(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(configFolderFrom(nullptr, ""), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Restore

GeometryStore& storeWith(GeometryStore& store, const WindowGeometry& g) {
    store.records()["main"] = g;
    return store;
}

TEST(GeometryRestore, AppliesTheRecordInOrder) {
    WindowGeometry g = sample();
    g.decorated = false;
    GeometryStore store;
    FakeWindow window;
    restoreGeometry(storeWith(store, g), window, GeometryFlags::All);
    // Position comes before size, and showing comes after both, so the window appears already in
    // place. "windowed" is sent even though the window was not full screen.
    EXPECT_EQ(window.commands(), (std::vector<std::string>{"setDecorations", "setOuterPosition(100,50)",
                                                           "setInnerSize(1000x700)", "windowed", "show", "focus"}));
    EXPECT_EQ(store.find("main"), g);  // applying changes nothing in the store
}

TEST(GeometryRestore, MaximizedGoesToTheNormalCornerFirst) {
    WindowGeometry g = sample();
    // The saved corner is where the maximized window sat. The move expected below goes to prev_x
    // and prev_y, 90,40, so that leaving the maximized state later leads back to the normal place.
    g.x = -8;
    g.y = -8;
    g.maximized = true;
    g.fullscreen = true;
    GeometryStore store;
    FakeWindow window;
    restoreGeometry(storeWith(store, g), window, GeometryFlags::All);
    EXPECT_EQ(window.commands(), (std::vector<std::string>{"setDecorations", "setOuterPosition(90,40)",
                                                           "setInnerSize(1000x700)", "maximize", "fullscreen", "show",
                                                           "focus"}));
}

// The sample window is 1000 by 700. At 1500,100 its left corners lie on the first monitor and its
// right ones on the second, which gives two moves to the same place. At -1000,-700 the
// bottom-right corner falls on 0,0, which still counts, while one pixel further out it does not.
// Right and bottom edges are exclusive, so x = 3200 is off.
TEST(GeometryRestore, PositionOnlyWhenACornerIsOnAMonitor) {
    struct Case {
        const char* what;
        int32_t x, y;
        int moves;  // one per monitor that holds a corner
    };
    // Monitors: [0,1920)x[0,1080) and [1920,3200)x[0,1024).
    const std::vector<Case> cases = {
        {"inside the first", 100, 50, 1},
        {"off every monitor", 5000, 5000, 0},
        {"straddling both", 1500, 100, 2},
        {"only the bottom-right corner on", -999, -699, 1},
        {"left edge is inside", 1920 + 200, 10, 1},
        {"touching the right edge from outside", 3200, 0, 0},
        {"bottom-right corner on the top-left edge", -1000, -700, 1},
        {"bottom-right corner just off", -1001, -701, 0},
        {"below the second", 2000, 1024, 0},
    };
    for (const auto& c : cases) {
        WindowGeometry g = sample();
        g.x = c.x;
        g.y = c.y;
        GeometryStore store;
        FakeWindow window;
        window.monitorList = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
        restoreGeometry(storeWith(store, g), window, GeometryFlags::All);
        const auto cmds = window.commands();
        // A prefix test, since the logged text goes on with the coordinates.
        const auto moves = std::count_if(cmds.begin(), cmds.end(), [](const std::string& s) {
            return s.rfind("setOuterPosition", 0) == 0;
        });
        EXPECT_EQ(moves, c.moves) << c.what;
        const PhysicalPosition expected = c.moves ? PhysicalPosition{c.x, c.y} : PhysicalPosition{40, 30};
        EXPECT_EQ(window.position, expected) << c.what;
        // The rest of the record comes back either way.
        EXPECT_EQ(window.size, (PhysicalSize{1000, 700})) << c.what;
    }
}

TEST(GeometryRestore, InvisibleRecordMakesNoVisibilityCall) {
    WindowGeometry g = sample();
    g.visible = false;
    GeometryStore store;
    FakeWindow window;
    restoreGeometry(storeWith(store, g), window, GeometryFlags::All);
    // Neither show nor focus follows, so the full-screen command is the last one.
    EXPECT_EQ(window.commands().back(), "windowed");
}

// Commands after the refused one are missing from the log, while the refused one is its last
// entry. "monitors" is a query and does not appear among the commands, so that case ends after
// setDecorations.
TEST(GeometryRestore, FirstFailureStopsTheRest) {
    struct Case {
        const char* failing;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {"setDecorations", {"setDecorations"}},
        {"monitors", {"setDecorations"}},
        {"setOuterPosition", {"setDecorations", "setOuterPosition(100,50)"}},
        {"setInnerSize", {"setDecorations", "setOuterPosition(100,50)", "setInnerSize(1000x700)"}},
        {"windowed", {"setDecorations", "setOuterPosition(100,50)", "setInnerSize(1000x700)", "windowed"}},
        {"show", {"setDecorations", "setOuterPosition(100,50)", "setInnerSize(1000x700)", "windowed", "show"}},
    };
    for (const auto& c : cases) {
        GeometryStore store;
        FakeWindow window;
        window.failing = {c.failing};
        restoreGeometry(storeWith(store, sample()), window, GeometryFlags::All);
        EXPECT_EQ(window.commands(), c.commands) << c.failing;
        EXPECT_EQ(store.find("main"), sample()) << c.failing;
    }
}

TEST(GeometryRestore, UntrackedPropertiesAreLeftAlone) {
    GeometryStore store;
    FakeWindow window;
    // Focus belongs to showing and has no flag of its own.
    restoreGeometry(storeWith(store, sample()), window, GeometryFlags::Size | GeometryFlags::Visible);
    EXPECT_EQ(window.commands(), (std::vector<std::string>{"setInnerSize(1000x700)", "show", "focus"}));
}

TEST(GeometryRestore, WithoutARecordTheCurrentGeometryIsRecorded) {
    // A record equal to a default one is treated like no record: it is filled from the window
    // instead of being applied.
    for (bool emptyRecord : {false, true}) {
        GeometryStore store;
        if (emptyRecord) storeWith(store, WindowGeometry{});
        FakeWindow window;
        window.maximized = true;
        restoreGeometry(store, window, GeometryFlags::All);
        WindowGeometry expected;
        expected.width = 1600;
        expected.height = 1200;
        expected.x = 40;
        expected.y = 30;
        expected.maximized = true;
        expected.visible = false;  // as it was before the restore showed it
        EXPECT_EQ(store.find("main"), expected);
        // Nothing is set on the window, not even its maximized state, because what was recorded is
        // what it already has.
        EXPECT_EQ(window.commands(), (std::vector<std::string>{"show", "focus"}));
    }
}

TEST(GeometryRestore, AFailingQueryLeavesTheEmptyRecord) {
    for (const char* failing : {"innerSize", "outerPosition", "isMaximized", "isVisible", "isDecorated", "isFullscreen"}) {
        GeometryStore store;
        FakeWindow window;
        window.failing = {failing};
        restoreGeometry(store, window, GeometryFlags::All);
        // The label is in the store all the same, with default values, and the window gets no
        // command at all.
        EXPECT_EQ(store.find("main"), WindowGeometry{}) << failing;
        EXPECT_TRUE(window.commands().empty()) << failing;
    }
}

TEST(GeometryRestore, EventsDuringTheRestoreStayOutOfTheStore) {
    GeometryStore store;
    FakeWindow window;
    WindowGeometry g = sample();
    g.maximized = true;
    storeWith(store, g);
    int reported = 0;
    // Feeds the reports straight back to the event functions while the restore is still inside its
    // command, which is when they must be ignored.
    window.onMove = [&](PhysicalPosition p) {
        ++reported;
        onWindowMoved(store, window, GeometryFlags::All, p);
    };
    window.onResize = [&](PhysicalSize s) {
        ++reported;
        onWindowResized(store, window, GeometryFlags::All, s);
    };
    restoreGeometry(store, window, GeometryFlags::All);
    // One from the move, one from the resize and two from maximize. The count shows that the hooks
    // really ran, so the unchanged record is no accident.
    EXPECT_EQ(reported, 4);
    EXPECT_EQ(store.find("main"), g);
    // Once the restore is over, moves count again.
    window.onMove(PhysicalPosition{5, 6});
    EXPECT_EQ(store.find("main")->x, 5);
}

// ---------------------------------------------------------------------------------------------
// Events and capture

TEST(GeometryEvents, MoveShiftsThePreviousPosition) {
    GeometryStore store;
    FakeWindow window;
    storeWith(store, sample());
    // The first move puts the sample's 100,50 into prev and 200,300 into x and y. The second
    // shifts 200,300 into prev in turn, so one step of history is kept.
    onWindowMoved(store, window, GeometryFlags::All, {200, 300});
    onWindowMoved(store, window, GeometryFlags::All, {210, 310});
    WindowGeometry g = *store.find("main");
    EXPECT_EQ((PhysicalPosition{g.x, g.y}), (PhysicalPosition{210, 310}));
    EXPECT_EQ((PhysicalPosition{g.prevX, g.prevY}), (PhysicalPosition{200, 300}));
}

TEST(GeometryEvents, MovesThatDoNotCount) {
    struct Case {
        const char* what;
        // Puts the window or the store into the state under test, after the record has been
        // stored.
        std::function<void(FakeWindow&, GeometryStore&)> setUp;
        GeometryFlags flags = GeometryFlags::All;
        bool restoring = false;
    };
    const std::vector<Case> cases = {
        {"minimized", [](FakeWindow& w, GeometryStore&) { w.minimized = true; }},
        {"position untracked", [](FakeWindow&, GeometryStore&) {}, GeometryFlags::Size},
        {"during a restore", [](FakeWindow&, GeometryStore&) {}, GeometryFlags::All, true},
        {"no record", [](FakeWindow& w, GeometryStore&) { w.name = "other"; }},
        {"full screen", [](FakeWindow& w, GeometryStore&) { w.fullscreen = true; }},
    };
    for (const auto& c : cases) {
        GeometryStore store;
        FakeWindow window;
        storeWith(store, sample());
        c.setUp(window, store);
        std::optional<GeometryStore::RestoreScope> restoring;
        // Marks a restore as running for as long as the scope lives, here until the end of this
        // pass through the loop.
        if (c.restoring) restoring.emplace(store);
        onWindowMoved(store, window, c.flags, {1, 2});
        EXPECT_EQ(store.find("main"), sample()) << c.what;
        // The case with another label shows why this is checked: a move must not create a record
        // for an unknown window.
        EXPECT_EQ(store.snapshot().size(), 1u) << c.what;
    }
    // A minimized or full-screen query that fails counts as no.
    for (const char* failing : {"isMinimized", "isFullscreen"}) {
        GeometryStore store;
        FakeWindow window;
        storeWith(store, sample());
        // The window is in the state, but cannot say so.
        window.minimized = failing == std::string("isMinimized");
        window.fullscreen = failing == std::string("isFullscreen");
        window.failing = {failing};
        onWindowMoved(store, window, GeometryFlags::All, {1, 2});
        EXPECT_EQ(store.find("main")->x, 1) << failing;
    }
}

TEST(GeometryEvents, ResizeOnlyInTheNormalState) {
    struct Case {
        const char* what;
        bool minimized, maximized, fullscreen;
        std::string failing;
        // The width expected after a resize to 500: either 500, or the sample's 1000 if the event
        // does not count.
        uint32_t width;
    };
    // One failing query does not hide the others. With isMinimized refused the window still says
    // it is maximized, so the width stays 1000, but with the only state that applies refused, the
    // resize goes through.
    const std::vector<Case> cases = {
        {"normal", false, false, false, "", 500},
        {"minimized", true, false, false, "", 1000},
        {"maximized", false, true, false, "", 1000},
        {"full screen", false, false, true, "", 1000},
        {"failing queries count as no", true, true, false, "isMinimized", 1000},
        {"a failing full-screen query counts as no", false, false, true, "isFullscreen", 500},
        {"all failing", false, false, false, "is", 500},
    };
    for (const auto& c : cases) {
        GeometryStore store;
        FakeWindow window;
        storeWith(store, sample());
        window.minimized = c.minimized;
        window.maximized = c.maximized;
        window.fullscreen = c.fullscreen;
        // "is" is a shorthand of this table for refusing all three state queries at once.
        if (c.failing == "is") {
            window.failing = {"isMinimized", "isMaximized", "isFullscreen"};
        } else if (!c.failing.empty()) {
            window.failing = {c.failing};
        }
        onWindowResized(store, window, GeometryFlags::All, {500, 400});
        EXPECT_EQ(store.find("main")->width, c.width) << c.what;
    }
    GeometryStore store;
    FakeWindow window;
    storeWith(store, sample());
    onWindowResized(store, window, GeometryFlags::Position, {500, 400});
    EXPECT_EQ(store.find("main")->width, 1000u);
}

TEST(GeometryCapture, ClosingMaximizedOrFullScreenKeepsTheNormalRectangle) {
    struct Case {
        const char* what;
        bool maximized, fullscreen;
        // x, y and prev_x, prev_y in the file: maximizing is a move to the screen's corner, going
        // full screen leaves the normal place in x and y.
        PhysicalPosition saved, previous;
    };
    const std::vector<Case> cases = {
        {"maximized", true, false, {0, 0}, {120, 80}},
        {"full screen", false, true, {120, 80}, {100, 50}},
        {"full screen over maximized", true, true, {0, 0}, {120, 80}},
    };
    for (const auto& c : cases) {
        GeometryStore store;
        FakeWindow window;
        storeWith(store, sample());
        // The user moves and resizes, then maximizes or goes full screen, which "moves" the window
        // to the screen's corner and gives it the screen's size.
        onWindowMoved(store, window, GeometryFlags::All, {120, 80});
        onWindowResized(store, window, GeometryFlags::All, {700, 480});
        // Sets the state before sending the events, since the event functions ask the window for
        // it. On maximizing, the move to 0,0 still counts and shifts 120,80 into prev, while the
        // resize does not. In full screen neither counts, so going full screen over maximized
        // leaves 120,80 in prev instead of replacing it with 0,0.
        const auto enter = [&](bool& state) {
            state = true;
            onWindowMoved(store, window, GeometryFlags::All, {0, 0});
            onWindowResized(store, window, GeometryFlags::All, {1920, 1080});
        };
        if (c.maximized) enter(window.maximized);
        if (c.fullscreen) enter(window.fullscreen);
        // From here on the window itself reports the screen's rectangle, so the capture on closing
        // has to leave the recorded one alone.
        window.size = {1920, 1080};
        window.position = {0, 0};
        window.visible = true;
        onWindowCloseRequested(store, window, GeometryFlags::All);
        WindowGeometry g = *store.find("main");
        EXPECT_EQ(g.maximized, c.maximized) << c.what;
        EXPECT_EQ(g.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ((PhysicalPosition{g.x, g.y}), c.saved) << c.what;
        EXPECT_EQ((PhysicalPosition{g.prevX, g.prevY}), c.previous) << c.what;
        // 700 by 480 is the last size reported in the normal state.
        EXPECT_EQ((PhysicalSize{g.width, g.height}), (PhysicalSize{700, 480})) << c.what;

        // The next run puts the window at its normal place and size first, then back into the state.
        FakeWindow next;
        restoreGeometry(store, next, GeometryFlags::All);
        // The same corner comes from two places: from prev when the window was maximized, and from
        // x and y when it was only full screen.
        std::vector<std::string> expected = {"setDecorations", "setOuterPosition(120,80)", "setInnerSize(700x480)"};
        if (c.maximized) expected.push_back("maximize");
        expected.push_back(c.fullscreen ? "fullscreen" : "windowed");
        expected.insert(expected.end(), {"show", "focus"});
        EXPECT_EQ(next.commands(), expected) << c.what;
    }
}

TEST(GeometryCapture, ReadsWhatTheFlagsTrack) {
    FakeWindow window;
    window.size = {640, 480};
    window.position = {-5, 7};
    window.visible = true;
    window.decorated = false;

    // Starts from a filled record, so the comparison also shows that a capture leaves prev_x and
    // prev_y as they were.
    WindowGeometry all = sample();
    EXPECT_TRUE(captureGeometry(window, all, GeometryFlags::All));
    WindowGeometry expected = sample();
    expected.width = 640;
    expected.height = 480;
    expected.x = -5;
    expected.y = 7;
    expected.decorated = false;
    EXPECT_EQ(all, expected);

    window.fullscreen = true;
    WindowGeometry some = sample();
    window.calls.clear();
    EXPECT_TRUE(captureGeometry(window, some, GeometryFlags::Fullscreen | GeometryFlags::Visible));
    // Only the tracked properties are asked for, in this order, with no query for the minimized
    // state.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"isFullscreen", "isVisible"}));
    // The window is visible and so is the sample, which leaves the full-screen flag as the one
    // difference.
    WindowGeometry fullscreenOnly = sample();
    fullscreenOnly.fullscreen = true;
    EXPECT_EQ(some, fullscreenOnly);

    WindowGeometry none = sample();
    window.calls.clear();
    // Tracking nothing is a success without a single query.
    EXPECT_TRUE(captureGeometry(window, none, GeometryFlags::None));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(none, sample());
}

TEST(GeometryCapture, MinimizedOrZeroSizedKeepsTheLastNormalRectangle) {
    FakeWindow window;
    window.minimized = true;
    // Values a minimized window may report, which must not replace the normal rectangle.
    window.size = {160, 28};
    window.position = {-32000, -32000};
    window.visible = true;
    WindowGeometry g = sample();
    EXPECT_TRUE(captureGeometry(window, g, GeometryFlags::All));
    EXPECT_EQ(g, sample());

    window.minimized = false;
    // One side of zero is enough to discard the whole size, so the height of 480 is not taken
    // either. The position is judged apart from it and is recorded.
    window.size = {0, 480};
    EXPECT_TRUE(captureGeometry(window, g, GeometryFlags::All));
    EXPECT_EQ((PhysicalSize{g.width, g.height}), (PhysicalSize{1000, 700}));
    EXPECT_EQ(g.x, -32000);
}

TEST(GeometryCapture, FirstFailingQueryEndsIt) {
    FakeWindow window;
    window.size = {640, 480};
    window.position = {3, 4};
    window.visible = true;
    window.fullscreen = true;
    // Full screen is read before visibility, so the capture breaks off with part of its work done.
    // What was read so far stays in the record, and the size and position remain those of the
    // sample.
    window.failing = {"isVisible"};
    WindowGeometry g = sample();
    EXPECT_FALSE(captureGeometry(window, g, GeometryFlags::All));
    WindowGeometry expected = sample();
    expected.fullscreen = true;  // read before the failure, so it stays
    EXPECT_EQ(g, expected);

    // Close requested drops the error and keeps the partial capture.
    GeometryStore store;
    storeWith(store, sample());
    onWindowCloseRequested(store, window, GeometryFlags::All);
    EXPECT_EQ(store.find("main"), expected);
}

}  // namespace
}  // namespace lumatrove
