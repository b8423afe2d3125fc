// The generic value tree every reader produces: object, array, string, number, boolean, null.
// Strings are UTF-16 code units (lone surrogates survive). Object keys are unique; keys that are
// array indexes ("0", or 1-9 followed by digits, value <= 4294967294) iterate first in ascending
// numeric order, then all other keys in first-insertion order. Replacing a key keeps its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumatrove {

enum class ValueKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

class Value;
class ObjectMembers;

namespace detail {

// Storage for the small arrays of a tree (member lists): per-thread free lists by size class,
// carved out of large blocks, so that a reading does not call malloc once per container.
// Larger requests go to operator new.
void* treeTake(std::size_t bytes);
void treeGive(void* p, std::size_t bytes) noexcept;

template <typename T>
struct TreeAllocator {
    using value_type = T;
    TreeAllocator() noexcept = default;
    template <typename U>
    TreeAllocator(const TreeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(treeTake(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { treeGive(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TreeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace detail

using Array = std::vector<Value>;

class Value {
public:
    Value() noexcept;  // null
    static Value null() noexcept { return Value(); }
    static Value boolean(bool b) noexcept;
    static Value number(double d) noexcept;
    static Value string(std::u16string s);
    static Value array(Array items = {});
    static Value object();
    static Value object(ObjectMembers members);

    Value(Value&&) noexcept;
    Value& operator=(Value&&) noexcept;
    Value(const Value&);  // deep copy
    Value& operator=(const Value&);
    ~Value();

    ValueKind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == ValueKind::Null; }
    bool isBoolean() const noexcept { return kind_ == ValueKind::Boolean; }
    bool isNumber() const noexcept { return kind_ == ValueKind::Number; }
    bool isString() const noexcept { return kind_ == ValueKind::String; }
    bool isArray() const noexcept { return kind_ == ValueKind::Array; }
    bool isObject() const noexcept { return kind_ == ValueKind::Object; }

    // Accessors; calling one for another kind is a programming error (asserted in debug builds).
    bool asBoolean() const noexcept;
    double asNumber() const noexcept;
    const std::u16string& asString() const noexcept;
    std::u16string& asString() noexcept;
    const Array& asArray() const noexcept;
    Array& asArray() noexcept;
    const ObjectMembers& asObject() const noexcept;
    ObjectMembers& asObject() noexcept;

    // Structural equality (numbers compare with ==, so NaN != NaN; key order matters not).
    friend bool operator==(const Value& a, const Value& b) noexcept;

private:
    friend struct ValueTreeAccess;
    ValueKind kind_;
    union {
        bool boolean_;
        double number_;
        std::uint64_t raw_;  // the whole payload, for moves
        std::u16string* string_;
        Array* array_;
        ObjectMembers* object_;
    };
    void destroy() noexcept;
    void moveFrom(Value& o) noexcept {
        kind_ = o.kind_;
        raw_ = o.raw_;
        o.kind_ = ValueKind::Null;
        o.raw_ = 0;
    }
    bool ownsHeap() const noexcept { return kind_ >= ValueKind::String; }
};

// Ordered, unique-key member list of an object. Lookups and inserts are O(1) on average.
class ObjectMembers {
public:
    using Member = std::pair<std::u16string, Value>;

    ObjectMembers();
    ObjectMembers(ObjectMembers&&) noexcept;
    ObjectMembers& operator=(ObjectMembers&&) noexcept;
    ObjectMembers(const ObjectMembers&);
    ObjectMembers& operator=(const ObjectMembers&);
    ~ObjectMembers();

    // Inserts the key, or replaces the value of an existing key in its place.
    void set(std::u16string key, Value value);
    // The pointer stays valid until the next set(), or the next at()/forEach() after an index key
    // arrived out of order (that access puts the members in order once).
    const Value* find(std::u16string_view key) const noexcept;
    Value* find(std::u16string_view key) noexcept;
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    // Visits the members in key order (index keys ascending, then the rest by first insertion).
    template <typename F>
    void forEach(F&& f) const {
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            const Member& m = at(i);
            f(m.first, m.second);
        }
    }
    // The i-th member in key order.
    const Member& at(std::size_t i) const noexcept;
    Member& at(std::size_t i) noexcept;

    // Room for n members without regrowth (readers that know the count up front).
    void reserve(std::size_t n);

    // Moves the members of [first, last) in, in that order, with the same result as set() on each
    // in turn. A reader that gathers an object's members first builds it in one go this way: one
    // allocation, and the repeated-key check without a hash table for small objects.
    void appendMembers(Member* first, Member* last);

private:
    friend class Value;
    friend struct ValueTreeAccess;

    // Members are kept in one vector. They are in key order unless an index key arrived after a
    // non-index key or a larger index; then `unordered_` is set and the first ordered access sorts
    // once (O(n log n)), so building never costs quadratic time. Objects with more than a few keys
    // also get an open-addressing table of member positions with hash bits (8 bytes a slot, no key
    // copies), so that a probe touches a key only when its hash matches.
    void ensureOrdered() const;
    void rebuildTable() const;
    std::size_t lookup(std::u16string_view key) const noexcept;  // position, or npos
    std::size_t lookupHashed(std::u16string_view key, std::uint32_t hash) const noexcept;

    using MemberList = std::vector<Member, detail::TreeAllocator<Member>>;
    mutable MemberList members_;
    mutable std::unique_ptr<std::uint64_t[]> table_;  // slot = hash << 32 | position + 1, 0 = empty
    mutable std::uint32_t tableMask_ = 0;             // capacity - 1 when table_ is set
    mutable bool unordered_ = false;
};

// Moves and scalars are on every reader's hot path, so they are inline.
inline Value::Value() noexcept : kind_(ValueKind::Null), raw_(0) {}
inline Value Value::boolean(bool b) noexcept {
    Value v;
    v.kind_ = ValueKind::Boolean;
    v.boolean_ = b;
    return v;
}
inline Value Value::number(double d) noexcept {
    Value v;
    v.kind_ = ValueKind::Number;
    v.number_ = d;
    return v;
}
inline Value::Value(Value&& o) noexcept : kind_(ValueKind::Null), raw_(0) { moveFrom(o); }
inline Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        if (ownsHeap()) {
            Value old;  // o may live inside this value, so take o before letting the old content go
            old.moveFrom(*this);
            moveFrom(o);
        } else {
            moveFrom(o);
        }
    }
    return *this;
}
inline Value::~Value() {
    if (ownsHeap()) destroy();
}

// True for "0" and for a digit 1-9 followed by digits whose value is at most 4294967294.
bool isArrayIndexKey(std::u16string_view key, std::uint32_t* index = nullptr) noexcept;

}  // namespace lumatrove
