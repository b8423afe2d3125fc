#include "engine/layout/scene_layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/content/content_parser.h"
#include "engine/core/diagnostics.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

std::uint32_t hashUnit(std::uint32_t hash, char16_t unit) noexcept {
    hash ^= unit & 0xFF;
    hash *= 16777619u;
    hash ^= unit >> 8;
    hash *= 16777619u;
    return hash;
}

std::uint32_t hashIndex(std::uint32_t hash, std::uint32_t index) noexcept {
    char16_t buf[12];
    int n = 0;
    do {
        buf[n++] = static_cast<char16_t>(u'0' + index % 10);
        index /= 10;
    } while (index != 0);
    while (n > 0) hash = hashUnit(hash, buf[--n]);
    return hash;
}

// Trace rendering: names longer than this are shortened, and paths with more steps than
// kTraceHead + kTraceTail show only their ends, so deep documents keep the log linear in size.
constexpr std::size_t kTraceNameMax = 64;
constexpr std::size_t kTraceHead = 8;
constexpr std::size_t kTraceTail = 16;

// A name in the trace: quoted, '"' and '\\' escaped, controls as \u00xx, in UTF-8 (a lone
// surrogate as U+FFFD), cut after kTraceNameMax code units with "…". Writes at most
// kQuotedMax bytes at p and returns their end.
constexpr std::size_t kQuotedMax = 1 + kTraceNameMax * 6 + 3 + 1;  // a unit takes at most 6 bytes (\u00xx)
char* writeQuoted(char* p, std::u16string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    const bool cut = name.size() > kTraceNameMax;
    if (cut) name = name.substr(0, kTraceNameMax);
    *p++ = '"';
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char32_t c = codePointForUtf8(name, i);
        if (c == U'"' || c == U'\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else if (c < 0x20) {
            std::memcpy(p, "\\u00", 4);
            p[4] = kHex[(c >> 4) & 0xF];
            p[5] = kHex[c & 0xF];
            p += 6;
        } else if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else {
            p = encodeUtf8(p, c);
        }
    }
    if (cut) {
        std::memcpy(p, "\xE2\x80\xA6", 3);  // …
        p += 3;
    }
    *p++ = '"';
    return p;
}

// The root's path step: an array root, an object or null root; a scalar root has none.
bool rootStepOf(const Value& root, EntryType& type) noexcept {
    if (root.isArray()) type = EntryType::Array;
    else if (root.isObject() || root.isNull()) type = EntryType::Object;
    else return false;
    return true;
}

// One step of a trace path. Made in a buffer and appended at once: a trace has a step for every
// card and a line for every card, so character-by-character appends added up.
void renderStep(std::string& out, std::u16string_view name, EntryType type, bool isRoot) {
    char buf[kQuotedMax + 1 + 8];
    char* p = buf;
    if (isRoot) {
        std::memcpy(p, "(root)", 6);
        p += 6;
    } else {
        p = writeQuoted(p, name);
    }
    *p++ = ':';
    const std::string_view typeName = entryTypeName(type);  // at most "OBJECT"
    std::memcpy(p, typeName.data(), typeName.size());
    out.append(buf, static_cast<std::size_t>(p - buf) + typeName.size());
}

class LayoutRun {
public:
    LayoutRun(Scene& scene, bool decodeNestedStrings, DiagnosticLog& log, bool joinRuns)
        : scene_(scene), decodeNestedStrings_(decodeNestedStrings), log_(log), joinRuns_(joinRuns) {}

    void run(const Value& rootValue) {
        PathJoin rootJoin = PathJoin::Bare;
        EntryType rootType;
        if (rootStepOf(rootValue, rootType)) {
            pushStep(u"", rootType, true);
            if (rootType == EntryType::Array) rootJoin = PathJoin::Bracket;
        }
        const Value* value = decodeIfString(rootValue);
        reserveFor(*value, stepEnds_.empty() ? 0 : stepEnds_.back());
        if (hasEntries(*value)) beginCard(*value, -1, 0, 0, rootJoin, 2166136261u);
        walk();
        buildColumns();
    }

private:
    struct Frame {
        const Value* value;
        std::int32_t id;
        std::int32_t next;      // next row to visit
        std::int32_t count;
        PathJoin childJoin;     // how the names of this card's rows join its path
        std::size_t traceDepth; // steps on the trace stack for this card
    };

    static bool hasEntries(const Value& v) noexcept {
        return (v.isArray() && !v.asArray().empty()) || (v.isObject() && !v.asObject().empty());
    }

    // The scene's arrays, and the run of trace lines, are made once at the size the tree asks for
    // (counted first, without nested strings, which may add cards of their own): grown by doubling,
    // each would leave its smaller blocks behind as holes in a heap that never gives memory back
    // (WebAssembly's), and hold up to twice its size. rootStep: the rendered root step's length.
    void reserveFor(const Value& root, std::size_t rootStep) {
        if (!hasEntries(root)) return;
        struct Visit {
            const Value* value;
            std::size_t next;
        };
        std::vector<Visit> path{Visit{&root, 0}};  // as deep as the tree, not as wide
        // ends[i]: length of the rendered trace steps 0..i, separators included.
        std::vector<std::size_t> ends;
        if (rootStep) ends.push_back(rootStep);
        std::size_t cards = 1;
        std::size_t rows = root.childCount();
        std::size_t trace = traceLineLength(ends);
        std::string step;
        while (!path.empty()) {
            Visit& at = path.back();
            if (at.next == at.value->childCount()) {
                path.pop_back();
                if (!path.empty()) ends.pop_back();  // the step into the card just left
                continue;
            }
            const std::size_t i = at.next++;
            const Value& child = at.value->child(i);
            if (!hasEntries(child)) continue;
            ++cards;
            rows += child.childCount();
            step.clear();
            if (at.value->isObject()) {
                renderStep(step, at.value->asObject().at(i).key(), entryTypeOf(child), false);
            } else {
                step += '"';
                step += std::to_string(i);
                step += "\":";
                step += entryTypeName(entryTypeOf(child));
            }
            ends.push_back((ends.empty() ? 0 : ends.back() + 2) + step.size());
            trace += 1 + traceLineLength(ends);
            path.push_back(Visit{&child, 0});
        }
        for (auto* v : {&scene_.depth, &scene_.rowStart, &scene_.rowCount, &scene_.parent, &scene_.parentRow,
                        &scene_.sceneIndex, &scene_.order})
            v->reserve(cards);
        scene_.y.reserve(cards);
        scene_.pathHash.reserve(cards);
        scene_.rows.reserve(rows);
        if (joinRuns_) traceReserve_ = trace;
    }

    // Length of a trace line over steps whose rendered ends are `ends` (see traceLine).
    static std::size_t traceLineLength(const std::vector<std::size_t>& ends) {
        constexpr std::size_t kFrame = sizeof("father path = [") - 1 + 1;
        const std::size_t steps = ends.size();
        if (steps == 0) return kFrame;
        if (steps <= kTraceHead + kTraceTail) return kFrame + ends.back();
        const std::size_t left = steps - kTraceHead - kTraceTail;
        return kFrame + ends[kTraceHead - 1] + sizeof(", \xE2\x80\xA6 ") - 1 + std::to_string(left).size() +
               sizeof(" steps \xE2\x80\xA6") - 1 + (ends.back() - ends[steps - kTraceTail - 1]);
    }

    // The trace path is one buffer of rendered steps; stepEnds_[i] is where step i ends.
    void pushStep(std::u16string_view name, EntryType type, bool isRoot) {
        if (!stepEnds_.empty()) traceBuf_ += ", ";
        renderStep(traceBuf_, name, type, isRoot);
        stepEnds_.push_back(traceBuf_.size());
    }

    void truncateSteps(std::size_t steps) {
        stepEnds_.resize(steps);
        traceBuf_.resize(steps ? stepEnds_.back() : 0);
    }

    // Nested-string decoding: a string is read again when its card would be drawn; its row stays as it was.
    const Value* decodeIfString(const Value& value) {
        if (!decodeNestedStrings_ || !value.isString()) return &value;
        DiagnosticLog lines;
        Document decoded = parseContent(value.asString(), lines);
        addLogLines(log_, std::move(lines), joinRuns_);
        if (!hasEntries(decoded.root())) return &value;
        scene_.decoded.push_back(std::move(decoded));
        return &scene_.decoded.back().root();
    }

    void traceLine() {
        std::string& line = openLogLine(log_, LogLevel::Info, joinRuns_);
        if (traceReserve_) {
            line.reserve(line.size() + traceReserve_);
            traceReserve_ = 0;
        }
        line += "father path = [";
        const std::size_t steps = stepEnds_.size();
        if (steps <= kTraceHead + kTraceTail) {
            line += traceBuf_;
        } else {
            // Step i starts after the ", " that follows step i - 1.
            line.append(traceBuf_, 0, stepEnds_[kTraceHead - 1]);
            line += ", \xE2\x80\xA6 ";
            line += std::to_string(steps - kTraceHead - kTraceTail);
            line += " steps \xE2\x80\xA6";
            line.append(traceBuf_, stepEnds_[steps - kTraceTail - 1]);
        }
        line += ']';
    }

    void beginCard(const Value& value, std::int32_t parent, std::int32_t parentRow, std::int32_t depth,
                   PathJoin childJoin, std::uint32_t hash) {
        const std::int32_t count = static_cast<std::int32_t>(value.childCount());
        if (scene_.columnTops.size() <= std::size_t(depth)) scene_.columnTops.resize(std::size_t(depth) + 1, 0.0);
        const double top = scene_.columnTops[std::size_t(depth)];
        scene_.columnTops[std::size_t(depth)] = top + double(count) * ROW_HEIGHT + CARD_GAP;

        traceLine();

        const std::int32_t id = static_cast<std::int32_t>(scene_.depth.size());
        scene_.depth.push_back(depth);
        scene_.y.push_back(top);
        scene_.rowStart.push_back(static_cast<std::int32_t>(scene_.rows.size()));
        scene_.rowCount.push_back(count);
        scene_.parent.push_back(parent);
        scene_.parentRow.push_back(parentRow);
        scene_.sceneIndex.push_back(-1);
        scene_.pathHash.push_back(hash);

        if (value.isArray()) {
            const auto items = value.asArray();
            for (std::size_t i = 0; i < items.size(); ++i)
                scene_.rows.push_back(SceneRow{&items[i], nullptr, static_cast<std::uint32_t>(i)});
        } else {
            const ObjectView members = value.asObject();
            for (std::size_t i = 0; i < members.size(); ++i) {
                const Member& m = members.at(i);
                scene_.rows.push_back(SceneRow{&m.value(), &m, static_cast<std::uint32_t>(i)});
            }
        }
        stack_.push_back(Frame{&value, id, 0, count, childJoin, stepEnds_.size()});
    }

    void walk() {
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.next == frame.count) {
                scene_.sceneIndex[std::size_t(frame.id)] = static_cast<std::int32_t>(scene_.order.size());
                scene_.order.push_back(frame.id);
                stack_.pop_back();
                continue;
            }
            const std::int32_t i = frame.next++;
            const SceneRow row = scene_.rows[std::size_t(scene_.rowStart[std::size_t(frame.id)] + i)];
            const Value* child = decodeIfString(*row.value);
            if (!hasEntries(*child)) continue;

            // `frame` may move when the stack grows; copy what the child needs first.
            const Frame parent = frame;
            const EntryType stepType = entryTypeOf(*row.value);
            std::uint32_t hash = scene_.pathHash[std::size_t(parent.id)];
            if (parent.childJoin == PathJoin::Bracket) hash = hashUnit(hash, u'[');
            if (parent.childJoin == PathJoin::Dot) hash = hashUnit(hash, u'.');
            std::u16string indexName;
            if (row.member) {
                hash = pathHashOf(row.member->key(), hash);
            } else {
                hash = hashIndex(hash, row.index);
                indexName = decimalText(row.index);
            }
            if (parent.childJoin == PathJoin::Bracket) hash = hashUnit(hash, u']');

            truncateSteps(parent.traceDepth);
            pushStep(row.member ? row.member->key() : std::u16string_view(indexName), stepType, false);
            const PathJoin grandChildJoin = stepType == EntryType::Array ? PathJoin::Bracket : PathJoin::Dot;
            beginCard(*child, parent.id, i, scene_.depth[std::size_t(parent.id)] + 1, grandChildJoin, hash);
        }
    }

    void buildColumns() {
        const std::size_t columns = scene_.columnTops.size();
        scene_.columnStart.assign(columns + 1, 0);
        for (std::int32_t d : scene_.depth) ++scene_.columnStart[std::size_t(d) + 1];
        for (std::size_t d = 0; d < columns; ++d) scene_.columnStart[d + 1] += scene_.columnStart[d];
        std::vector<std::int32_t> fill(scene_.columnStart.begin(), scene_.columnStart.end() - 1);
        scene_.columnCards.resize(scene_.depth.size());
        for (std::size_t id = 0; id < scene_.depth.size(); ++id)
            scene_.columnCards[std::size_t(fill[std::size_t(scene_.depth[id])]++)] = static_cast<std::int32_t>(id);
    }

    Scene& scene_;
    bool decodeNestedStrings_;
    DiagnosticLog& log_;
    bool joinRuns_;
    std::vector<Frame> stack_;
    std::string traceBuf_;
    std::vector<std::size_t> stepEnds_;
    std::size_t traceReserve_ = 0;  // bytes the trace run will take, reserved at its first line
};

}  // namespace

std::uint32_t pathHashOf(std::u16string_view text, std::uint32_t hash) noexcept {
    for (char16_t unit : text) hash = hashUnit(hash, unit);
    return hash;
}

std::u16string Scene::rowName(std::size_t row) const {
    const SceneRow& r = rows[row];
    return r.member ? std::u16string(r.member->key()) : decimalText(r.index);
}

std::u16string Scene::rowValue(std::size_t row) const { return valueTextOf(*rows[row].value); }

std::u16string Scene::cardPath(std::size_t id) const {
    std::vector<std::size_t> chain;
    for (std::int32_t c = static_cast<std::int32_t>(id); c >= 0 && parent[std::size_t(c)] >= 0; c = parent[std::size_t(c)])
        chain.push_back(std::size_t(c));
    std::vector<PathStep> steps;
    steps.reserve(chain.size() + 1);
    EntryType rootType;
    if (rootStepOf(root.root(), rootType)) steps.push_back(PathStep{u"", rootType, true});
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::size_t c = *it;
        const std::size_t row = std::size_t(rowStart[std::size_t(parent[c])] + parentRow[c]);
        steps.push_back(PathStep{rowName(row), rowType(row), false});
    }
    return cardPathOf(steps);
}

std::int32_t Scene::findCard(std::u16string_view path) const {
    const std::uint32_t hash = pathHashOf(path);
    std::int32_t best = -1;
    for (std::size_t id = 0; id < pathHash.size(); ++id) {
        if (pathHash[id] != hash) continue;
        if (best >= 0 && sceneIndex[id] >= sceneIndex[std::size_t(best)]) continue;
        if (cardPath(id) == path) best = static_cast<std::int32_t>(id);
    }
    return best;
}

void layoutScene(Scene& scene, Document root, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns) {
    scene.root = std::move(root);
    LayoutRun(scene, decodeNestedStrings, log, joinLogRuns).run(scene.root.root());
}

}  // namespace lumatrove
