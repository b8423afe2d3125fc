// The generic value tree every reader produces: object, array, string, number, boolean, null.
// Strings are UTF-16 code units (lone surrogates survive). Object keys are unique; keys that are
// array indexes ("0", or 1-9 followed by digits, value <= 4294967294) come first in ascending
// numeric order, then all other keys in first-insertion order. Replacing a key keeps its place.
//
// A tree lives in a Document, which owns the blocks that hold its strings, item lists and member
// lists. A Value is a 16-byte node: a scalar, a string of up to seven code units held inline, or a
// view into the document's blocks. Nodes are plain data: copying one copies the view, never the
// content, and a whole tree is freed one block at a time when its document goes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumatrove {

enum class ValueKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

class Value;
class Member;
class ObjectView;

// A node of a tree. Containers and long strings view storage that some Document owns.
class Value {
public:
    constexpr Value() noexcept : head_{} {}
    static constexpr Value null() noexcept { return Value(); }
    static Value boolean(bool b) noexcept {
        Value v;
        v.head_.kind = ValueKind::Boolean;
        v.head_.boolean = b;
        return v;
    }
    static Value number(double d) noexcept {
        Value v;
        v.head_.kind = ValueKind::Number;
        v.head_.number = d;
        return v;
    }
    // A string node over `text`: short texts are copied inline, longer ones are viewed, so the
    // text must outlive the node. Readers copy through Document::string instead.
    static Value string(std::u16string_view text) noexcept;
    static Value array() noexcept { return container(ValueKind::Array, nullptr, 0, 0); }
    static Value object() noexcept { return container(ValueKind::Object, nullptr, 0, 0); }

    ValueKind kind() const noexcept { return head_.kind; }
    bool isNull() const noexcept { return kind() == ValueKind::Null; }
    bool isBoolean() const noexcept { return kind() == ValueKind::Boolean; }
    bool isNumber() const noexcept { return kind() == ValueKind::Number; }
    bool isString() const noexcept { return kind() == ValueKind::String; }
    bool isArray() const noexcept { return kind() == ValueKind::Array; }
    bool isObject() const noexcept { return kind() == ValueKind::Object; }

    // Accessors; calling one for another kind is a programming error.
    bool asBoolean() const noexcept { return head_.boolean; }
    double asNumber() const noexcept { return head_.number; }
    std::u16string_view asString() const noexcept {
        if (head_.flags & kInline) return std::u16string_view(units_ + 1, head_.flags & kInlineLength);
        return std::u16string_view(head_.text, head_.count);
    }
    std::span<const Value> asArray() const noexcept { return std::span<const Value>(head_.items, head_.count); }
    ObjectView asObject() const noexcept;
    // Of an array or object: how many children it has (0 for a scalar), and child i (an element,
    // or a member's value). For walks that treat both kinds of container alike.
    std::size_t childCount() const noexcept;
    const Value& child(std::size_t i) const noexcept;

private:
    friend class Document;
    friend class ObjectBuilder;
    friend class ObjectView;

    static constexpr std::uint8_t kInline = 0x80;        // strings: the text sits in units_[1..7]
    static constexpr std::uint8_t kInlineLength = 0x0F;  // its length
    static constexpr std::uint8_t kGrowable = 0x01;      // arrays: capacity is the next power of two
    static constexpr std::uint8_t kHashed = 0x02;        // objects: a key table follows the members
    static constexpr std::size_t kInlineMax = 7;

    static Value container(ValueKind kind, const void* data, std::uint32_t count, std::uint8_t flags) noexcept {
        Value v;
        v.head_.kind = kind;
        v.head_.flags = flags;
        v.head_.count = count;
        v.head_.data = data;
        return v;
    }

    struct Head {
        ValueKind kind;
        std::uint8_t flags;
        std::uint16_t spare;
        std::uint32_t count;  // code units, items or members
        union {
            double number;
            bool boolean;
            const char16_t* text;
            const Value* items;
            const Member* members;
            const void* data;
        };
    };
    // units_[0] overlaps kind and flags; an inline string uses the seven units after it.
    union {
        Head head_;
        char16_t units_[8];
    };
};

static_assert(sizeof(Value) == 16, "a node is 16 bytes");

// One member of an object: the key (a string node, short keys inline) and the value.
class Member {
public:
    Member() noexcept = default;
    Member(Value key, Value value) noexcept : key_(key), value_(value) {}
    std::u16string_view key() const noexcept { return key_.asString(); }
    const Value& value() const noexcept { return value_; }
    void setValue(Value value) noexcept { value_ = value; }

private:
    friend class Document;
    friend class ObjectBuilder;
    Value key_;
    Value value_;
};

// The members of an object in key order, with lookup by key.
class ObjectView {
public:
    ObjectView(const Member* members, std::uint32_t count, bool hashed) noexcept
        : members_(members), count_(count), hashed_(hashed) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const Member& at(std::size_t i) const noexcept { return members_[i]; }
    const Member& operator[](std::size_t i) const noexcept { return members_[i]; }
    const Member* begin() const noexcept { return members_; }
    const Member* end() const noexcept { return members_ + count_; }
    // The value under `key`, or null. Objects of more than a few keys use a hash table.
    const Value* find(std::u16string_view key) const noexcept;

    // Visits the members in key order as (key view, value).
    template <typename F>
    void forEach(F&& f) const {
        for (const Member& m : *this) f(m.key(), m.value());
    }

private:
    const Member* members_;
    std::uint32_t count_;
    bool hashed_;
};

inline ObjectView Value::asObject() const noexcept {
    return ObjectView(head_.members, head_.count, (head_.flags & kHashed) != 0);
}

inline std::size_t Value::childCount() const noexcept {
    if (isArray()) return asArray().size();
    return isObject() ? asObject().size() : 0;
}

inline const Value& Value::child(std::size_t i) const noexcept {
    return isArray() ? asArray()[i] : asObject().at(i).value();
}

inline Value Value::string(std::u16string_view text) noexcept {
    Value v;
    v.head_.kind = ValueKind::String;
    if (text.size() <= kInlineMax) {
        // Short keys and texts are the most frequent nodes of all. The node is put together in
        // two registers from at most two overlapping loads: storing the units one by one and
        // returning the node whole stalls on store forwarding, and a memcpy of a length known
        // only here is a library call.
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t bytes = text.size() * sizeof(char16_t);
        std::uint64_t low = 0;   // text bytes 0 to 7
        std::uint64_t high = 0;  // text bytes 8 to 13
        if (bytes >= 8) {
            std::memcpy(&low, p, 8);
            if (bytes > 8) {
                std::memcpy(&high, p + bytes - 8, 8);
                high >>= 8 * (16 - bytes);
            }
        } else if (bytes >= 4) {
            std::uint32_t a = 0;
            std::uint32_t b = 0;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + bytes - 4, 4);
            low = a | (std::uint64_t{b} << (8 * (bytes - 4)));
        } else if (bytes == 2) {
            std::uint16_t a = 0;
            std::memcpy(&a, p, 2);
            low = a;
        }
        static_assert(std::endian::native == std::endian::little, "the node's layout is little-endian");
        const std::uint64_t flags = kInline | text.size();
        const std::uint64_t words[2] = {static_cast<std::uint64_t>(ValueKind::String) | flags << 8 | low << 16,
                                        low >> 48 | high << 16};
        std::memcpy(static_cast<void*>(&v), words, sizeof words);
        return v;
    } else {
        v.head_.count = static_cast<std::uint32_t>(text.size());
        v.head_.text = text.data();
    }
    return v;
}

// Structural equality (numbers compare with ==, so NaN != NaN; key order matters not).
bool operator==(const Value& a, const Value& b) noexcept;

class ObjectBuilder;

// Owns the storage of one tree and builds its nodes. Move-only; moving keeps every node valid.
class Document {
public:
    Document() noexcept = default;
    // A document whose root is `root`; its storage, if any, belongs elsewhere (see Value::string).
    Document(Value root) noexcept : root_(root) {}  // NOLINT: a scalar converts freely
    Document(Document&& o) noexcept;
    Document& operator=(Document&& o) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    const Value& root() const noexcept { return root_; }
    void setRoot(Value root) noexcept { root_ = root; }
    operator const Value&() const noexcept { return root_; }  // NOLINT: a document reads as its root

    // ---- building ----
    // A string node holding a copy of `text`.
    Value string(std::u16string_view text);
    // An array of the n items (copied).
    Value array(const Value* items, std::size_t n);
    // `array` with `item` appended. Appending one by one costs amortised O(1): the items move to
    // a block of double size when full. The node passed in is spent: append to the result only.
    Value append(Value array, Value item);
    // Whether a growable array of n items has room for one more: its room is n rounded up to a power
    // of two, and at least 4.
    static constexpr bool growableHasRoom(std::uint32_t n) noexcept { return n < 4 || (n & (n - 1)) != 0; }
    // `append` with its common case inline, for a reader's hottest list: a growable array with
    // room takes the item where it stands.
    Value appendInline(Value array, Value item) {
        const std::uint32_t n = array.head_.count;
        if ((array.head_.flags & Value::kGrowable) && growableHasRoom(n)) {
            const_cast<Value*>(array.head_.items)[n] = item;
            array.head_.count = n + 1;
            return array;
        }
        return append(array, item);
    }
    // An object of the n members, as if each were set in turn: a repeated key keeps its first
    // place and takes the later value; index keys are put first. `members` is used as scratch.
    Value object(Member* members, std::size_t n);
    // `object` for members whose keys are known to differ (a reader merged repeated keys as they
    // came), so that they are not compared again.
    Value objectOfDistinctKeys(Member* members, std::size_t n);
    // The object of a builder's members; the builder is left empty.
    Value object(ObjectBuilder& builder);
    // Building in place, for readers that gather an object's members elsewhere: storage for n
    // members in this document, which the reader fills and hands to objectInPlace with the count
    // it filled (at most n), so that the members are not copied once more into the document.
    Member* allocateMembers(std::size_t n) { return static_cast<Member*>(allocate(n * sizeof(Member))); }
    // objectOfDistinctKeys of the members filled in at `members` (from allocateMembers). A small
    // object without index keys keeps its members where they are; any other is built as
    // objectOfDistinctKeys builds it, using the members as scratch.
    Value objectInPlace(Member* members, std::size_t n);
    // objectInPlace for members none of whose keys starts with a digit, so that none is an index
    // key: a small object is made where its members are without looking at them again.
    static constexpr std::size_t kInPlaceMax = 16;
    Value objectInPlaceWithoutIndexKeys(Member* members, std::size_t n) {
        if (n - 1 < kInPlaceMax) return Value::container(ValueKind::Object, members, static_cast<std::uint32_t>(n), 0);
        return objectInPlace(members, n);
    }
    // A member with a copy of `key`.
    Member member(std::u16string_view key, Value value) { return Member(string(key), value); }
    // Takes over the storage of `other`, so that its nodes live as long as this document.
    void adopt(Document&& other) noexcept;

    // Makes room for about `bytes` more in one block, so that a reader that expects a large tree
    // fills few blocks (large ones go on huge pages where the system offers them).
    void reserve(std::size_t bytes);

private:
    struct Block {
        Block* next;
        std::size_t size;  // bytes after the header
    };
    Value buildObject(Member* members, std::size_t n, bool distinct);
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - next_) >= bytes) {
            void* p = next_;
            next_ += bytes;
            return p;
        }
        return allocateSlow(bytes);
    }
    void* allocateSlow(std::size_t bytes);
    void pushBlock(std::size_t size);
    void release() noexcept;

    Value root_;
    Block* blocks_ = nullptr;  // the current block first
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextBlock_ = 4096;
};

// An object under construction that readers add to one key at a time (set replaces in place).
// Its lists are reused from one object to the next, so a reader keeps one per nesting level.
class ObjectBuilder {
public:
    // The value under `key`, or null; valid until the next set.
    Value* find(std::u16string_view key) noexcept;
    // Inserts the key (copied into `doc`), or replaces the value of an existing key in its place.
    void set(Document& doc, std::u16string_view key, Value value);
    std::size_t size() const noexcept { return members_.size(); }
    bool empty() const noexcept { return members_.empty(); }
    void reserve(std::size_t n) { members_.reserve(n); }
    void clear() noexcept;

private:
    friend class Document;
    std::size_t lookup(std::u16string_view key, std::uint32_t hash) const noexcept;
    void rebuildTable();
    std::vector<Member> members_;
    std::vector<std::uint64_t> table_;  // slot = hash << 32 | position + 1, 0 = empty
};

// The positions of the object's members with their keys in Unicode code point order (surrogate
// pairs after U+E000..U+FFFF, as UTF-8 byte order would have them), for writers that sort keys.
void codePointKeyOrder(ObjectView object, std::vector<std::uint32_t>& order);

// True for "0" and for a digit 1-9 followed by digits whose value is at most 4294967294.
bool isArrayIndexKey(std::u16string_view key, std::uint32_t* index = nullptr) noexcept;

// The hash that objects' key tables use; readers that index keys of their own use it too.
std::uint32_t hashKey(std::u16string_view key) noexcept;

}  // namespace lumatrove
