/*
 * Builds a JSON description of the numbers shared with the page: layout constants, row type and
 * kind codes, text test bits, and the slots of the scene and log headers. The macro lists and the
 * same code functions the engine calls supply the entries, so the description follows the code.
 * The text is assembled as bytes, widened to UTF-16 and parked as the result.
 */
#include "engine/wasm/page_interface.h"

#include <string>

#include "engine/wasm/wasm_bridge.h"

namespace lumatrove::page {

int rowTypeCode(EntryType type) noexcept {
    switch (type) {
        case EntryType::Value: return 0;
        case EntryType::Array: return 1;
        case EntryType::Object: return 2;
    }
    // Reached only by a value outside the enumerators; it then reads as a plain value row.
    return 0;
}

int kindCode(ContentKind kind) noexcept {
    switch (kind) {
        case ContentKind::Json: return 0;
        case ContentKind::Xml: return 1;
        case ContentKind::Yaml: return 2;
        case ContentKind::Query: return 3;
        case ContentKind::Unknown: return 4;
    }
    return 4;
}

namespace {

// Commas depend on one flag, not a stack: opening clears the need for one, and closing restores
// it, because the closed object was itself a member of the outer one. Names are written unescaped,
// so they must hold no quotes or backslashes.
class Writer {
public:
    void open(const char* c) { text_ += c; first_ = true; }
    void close(const char* c) { text_ += c; first_ = false; }
    void key(const char* name) {
        comma();
        text_ += '"';
        text_ += name;
        text_ += "\":";
    }
    void number(int n) { text_ += std::to_string(n); }
    // A header field: {"slot": n} or, for an array, {"slot": n, "length": m, "type": "i32"}.
    void field(const char* name, int slot, int lengthSlot = -1, const char* type = nullptr) {
        key(name);
        text_ += "{\"slot\":" + std::to_string(slot);
        // An array must come with a type, since a null one cannot be appended. For example, slot 4
        // with length slot 5 and type i32 gives {"slot":4,"length":5,"type":"i32"}.
        if (lengthSlot >= 0) text_ += ",\"length\":" + std::to_string(lengthSlot) + ",\"type\":\"" + type + '"';
        text_ += '}';
        first_ = false;
    }
    // Widens byte by byte, which is correct only while the text is ASCII.
    std::u16string done() const { return std::u16string(text_.begin(), text_.end()); }

private:
    void comma() {
        if (!first_) text_ += ',';
        first_ = false;
    }
    std::string text_;
    bool first_ = true;
};

}  // namespace

std::u16string describe() {
    Writer w;
    w.open("{");
    w.key("layout");
    w.open("{");
#define LT_DESCRIBE_CONSTANT(name) \
    w.key(#name);                  \
    w.number(name);
    LT_LAYOUT_CONSTANTS(LT_DESCRIBE_CONSTANT)
#undef LT_DESCRIBE_CONSTANT
    w.close("}");

    w.key("rowTypes");
    w.open("{");
    for (EntryType t : {EntryType::Value, EntryType::Array, EntryType::Object}) {
        w.key(entryTypeName(t));
        w.number(rowTypeCode(t));
    }
    w.close("}");

    w.key("kinds");
    w.open("{");
    for (ContentKind k : {ContentKind::Json, ContentKind::Xml, ContentKind::Yaml, ContentKind::Query,
                          ContentKind::Unknown}) {
        w.key(contentKindName(k));
        w.number(kindCode(k));
    }
    w.close("}");

    w.key("textTests");
    w.open("{");
// Only the name and bit are published; the test expression is dropped.
#define LT_DESCRIBE_TEST(name, bit, test) \
    w.key(#name);                   \
    w.number(bit);
    LT_TEXT_TESTS(LT_DESCRIBE_TEST)
#undef LT_DESCRIBE_TEST
    w.close("}");

    w.key("sceneHeader");
    w.open("{");
#define LT_DESCRIBE_COUNT(name) w.field(#name, int(SceneSlot::name));
// Each listed array needs a second SceneSlot enumerator, its name plus "Length".
#define LT_DESCRIBE_ARRAY(name, type) w.field(#name, int(SceneSlot::name), int(SceneSlot::name##Length), #type);
    LT_SCENE_COUNTS(LT_DESCRIBE_COUNT)
    LT_SCENE_ARRAYS(LT_DESCRIBE_ARRAY)
#undef LT_DESCRIBE_COUNT
#undef LT_DESCRIBE_ARRAY
    w.close("}");

    w.key("logHeader");
    w.open("{");
#define LT_DESCRIBE_LOG(name) w.field(#name, int(LogSlot::name));
    LT_LOG_FIELDS(LT_DESCRIBE_LOG)
#undef LT_DESCRIBE_LOG
    w.close("}");
    w.close("}");
    return w.done();
}

}  // namespace lumatrove::page

// The interface description, parked as the result; read once when the page loads the module.
LT_EXPORT(lt_page_interface) void lt_page_interface() { lumatrove::wasm::setResult(lumatrove::page::describe()); }
