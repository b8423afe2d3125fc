/*
 * Builds, copies, compares and frees trees of values, with pooled memory beneath them. Scalars sit
 * inside a Value, while strings, arrays and objects hang off it by an owning pointer whose header
 * comes from a per-thread free list. An object keeps its members in one vector and, once it grows,
 * a hash table of positions into that vector, so whatever moves members about must rebuild the
 * table. Sorting index keys to the front waits until the first access by position. Work on nested
 * containers runs through explicit lists, so depth costs heap memory and not stack.
 */
#include "convert/value_tree.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

// Under AddressSanitizer every block goes to operator new, so that a use after release is caught.
#if defined(__SANITIZE_ADDRESS__)
#define LUMATROVE_TREE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMATROVE_TREE_POOLS 0
#endif
#endif
#ifndef LUMATROVE_TREE_POOLS
// This is 0 or 1 and not merely defined, because the allocation functions test it in ordinary if
// statements.
#define LUMATROVE_TREE_POOLS 1
#endif

namespace lumatrove {

namespace {

// Objects up to this many keys are searched linearly; a table would cost more than it saves.
constexpr std::size_t kLinearLimit = 16;
// No member can have this position, so lookups return it for a missing key.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Four code units per step: keys are hashed once per insert, and wide objects insert a lot.
inline std::uint32_t hashKey(std::u16string_view key) noexcept {
    const char16_t* p = key.data();
    std::size_t n = key.size();
    // The length is part of the seed because the tail below is padded with zeros: without it, a
    // key and the same key with a trailing zero unit could hash alike.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 4) {
        std::uint64_t w;
        // Copied with memcpy because the key is only sure to be aligned for two-byte units.
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        p += 4;
        n -= 4;
    }
    std::uint64_t w = 0;
    // Packs the last zero to three units, lowest first: 0x61, 0x62 gives 0x00620061.
    for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(p[i]) << (16 * i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h);
}

// The small fixed-size parts of a tree (string, array and object headers) come from per-thread
// free lists carved out of 64 KB blocks: a reading makes millions of them, and malloc per header
// costs more time (and 16 bytes of bookkeeping each) than the parsing itself. Blocks are kept for
// reuse, as a WebAssembly heap keeps its pages anyway.
template <std::size_t Size>
class Slab {
public:
    // Reuses the slot given back last, and cuts a new one from the current block only when the
    // free list is empty.
    static void* take() noexcept {
        if (!LUMATROVE_TREE_POOLS) return ::operator new(kSlot);
        if (free_) {
            Node* n = free_;
            free_ = n->next;
            return n;
        }
        if (next_ == end_) {
            constexpr std::size_t kBlock = 64 * 1024;
            next_ = static_cast<char*>(::operator new(kBlock));
            // The end is rounded down to whole slots so that next_ meets it exactly. With 24-byte
            // slots, 2730 fit and end_ lies 65520 bytes in, leaving 16 bytes unused.
            end_ = next_ + (kBlock / kSlot) * kSlot;
        }
        void* p = next_;
        next_ += kSlot;
        return p;
    }
    // The object must already be destroyed, since its first bytes are overwritten with the list
    // link. The slot joins the list of the calling thread, whichever thread took it.
    static void give(void* p) noexcept {
        if (!LUMATROVE_TREE_POOLS) {
            ::operator delete(p);
            return;
        }
        Node* n = static_cast<Node*>(p);
        n->next = free_;
        free_ = n;
    }

private:
    struct Node {
        Node* next;
    };
    // Headers hold pointers and sizes only, so 8-byte alignment is enough.
    static constexpr std::size_t kSlot = ((Size < sizeof(Node) ? sizeof(Node) : Size) + 7) / 8 * 8;
    // There is one set of these per thread and Size, so no locking is needed, and types of equal
    // size share their free slots.
    static inline thread_local Node* free_ = nullptr;
    static inline thread_local char* next_ = nullptr;
    static inline thread_local char* end_ = nullptr;
};

// Constructs a T in a slab slot. The result has to go back through release() with the same T,
// because sizeof(T) selects the free list.
template <typename T, typename... A>
T* make(A&&... args) {
    static_assert(alignof(T) <= 8);
    return new (Slab<sizeof(T)>::take()) T(std::forward<A>(args)...);
}

// Counterpart of make(): the destructor runs first, while the slot still holds the object and not
// a list link.
template <typename T>
void release(T* p) noexcept {
    p->~T();
    Slab<sizeof(T)>::give(p);
}

}  // namespace

namespace detail {

namespace {

// Size classes of 16 bytes up to 256 bytes; a member list of up to five members fits.
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kClasses = 16;
constexpr std::size_t kPoolBlock = 64 * 1024;

// Overlays a returned block; the smallest class has 16 bytes, so the link fits in all of them.
struct FreeSlot {
    FreeSlot* next;
};

// For each size class, the returned blocks and the uncut rest of its current large block.
struct Pool {
    FreeSlot* free[kClasses];
    char* next[kClasses];
    char* end[kClasses];
};

// Zeroed at the start, so each class has a next and end that are both null and its first request
// fetches a block.
thread_local Pool pool{};

}  // namespace

void* treeTake(std::size_t bytes) {
    if (!LUMATROVE_TREE_POOLS || bytes == 0 || bytes > kClassStep * kClasses) return ::operator new(bytes);
    // Rounds up to a class: 1 to 16 bytes give class 0, 17 gives class 1, and 256 gives class 15.
    const std::size_t c = (bytes - 1) / kClassStep;
    if (FreeSlot* f = pool.free[c]) {
        pool.free[c] = f->next;
        return f;
    }
    const std::size_t slot = (c + 1) * kClassStep;
    // A remainder too short for one slot is abandoned. For 48-byte slots, 1365 fit in a block and
    // the last 16 bytes stay unused.
    if (static_cast<std::size_t>(pool.end[c] - pool.next[c]) < slot) {
        pool.next[c] = static_cast<char*>(::operator new(kPoolBlock));
        pool.end[c] = pool.next[c] + kPoolBlock;
    }
    void* p = pool.next[c];
    pool.next[c] += slot;
    return p;
}

// The block carries no size of its own, so bytes must equal the count passed to treeTake(); it
// decides both the class and whether operator delete is used.
void treeGive(void* p, std::size_t bytes) noexcept {
    if (!LUMATROVE_TREE_POOLS || bytes == 0 || bytes > kClassStep * kClasses) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = (bytes - 1) / kClassStep;
    FreeSlot* f = static_cast<FreeSlot*>(p);
    f->next = pool.free[c];
    pool.free[c] = f;
}

}  // namespace detail

bool isArrayIndexKey(std::u16string_view key, std::uint32_t* index) noexcept {
    const std::size_t n = key.size();
    // The largest index has ten digits, and this limit also keeps the sum below well inside 64
    // bits.
    if (n == 0 || n > 10) return false;
    if (key[0] < u'0' || key[0] > u'9') return false;
    // "0" is an index but "01" is not, so each index has exactly one spelling.
    if (key[0] == u'0' && n > 1) return false;
    std::uint64_t v = 0;
    for (char16_t c : key) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (v > 4294967294ull) return false;
    // Written only on success; after a false result the caller's variable keeps its old value.
    if (index) *index = static_cast<std::uint32_t>(v);
    return true;
}

// Internal access for the iterative copy, comparison and teardown below.
struct ValueTreeAccess {
    static void copyInto(const Value& src, Value& dst);
    static bool equal(const Value& a, const Value& b) noexcept;
    static void destroyDeep(Value& v) noexcept;
    static void copyMembers(const ObjectMembers& src, ObjectMembers& dst);
};

// ---------------------------------------------------------------------------------------------
// Value

Value Value::string(std::u16string s) {
    Value v;
    v.string_ = make<std::u16string>(std::move(s));
    // The kind is set after the pointer, so v counts as null until it really owns something.
    v.kind_ = ValueKind::String;
    return v;
}

Value Value::array(Array items) {
    Value v;
    v.array_ = make<Array>(std::move(items));
    v.kind_ = ValueKind::Array;
    return v;
}

Value Value::object() {
    Value v;
    v.object_ = make<ObjectMembers>();
    v.kind_ = ValueKind::Object;
    return v;
}

Value Value::object(ObjectMembers members) {
    Value v;
    v.object_ = make<ObjectMembers>(std::move(members));
    v.kind_ = ValueKind::Object;
    return v;
}

// Starts as null because copyInto() overwrites the payload without releasing anything.
Value::Value(const Value& o) : kind_(ValueKind::Null), number_(0) { ValueTreeAccess::copyInto(o, *this); }

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        // The copy is complete before the old content goes, so o may be a part of this value, and
        // a copy that throws leaves this value unchanged.
        Value copy(o);
        *this = std::move(copy);
    }
    return *this;
}

// A string has no children and is released directly; arrays and objects go through the work list
// in destroyDeep().
void Value::destroy() noexcept {
    switch (kind_) {
        case ValueKind::String:
            release(string_);
            break;
        case ValueKind::Array:
        case ValueKind::Object:
            ValueTreeAccess::destroyDeep(*this);
            break;
        default:
            break;
    }
    kind_ = ValueKind::Null;
    number_ = 0;
}

bool Value::asBoolean() const noexcept {
    assert(kind_ == ValueKind::Boolean);
    return boolean_;
}
double Value::asNumber() const noexcept {
    assert(kind_ == ValueKind::Number);
    return number_;
}
// The reference is to the heap-held string and not into this Value, so moving the Value elsewhere
// does not invalidate it.
const std::u16string& Value::asString() const noexcept {
    assert(kind_ == ValueKind::String);
    return *string_;
}
std::u16string& Value::asString() noexcept {
    assert(kind_ == ValueKind::String);
    return *string_;
}
const Array& Value::asArray() const noexcept {
    assert(kind_ == ValueKind::Array);
    return *array_;
}
Array& Value::asArray() noexcept {
    assert(kind_ == ValueKind::Array);
    return *array_;
}
const ObjectMembers& Value::asObject() const noexcept {
    assert(kind_ == ValueKind::Object);
    return *object_;
}
ObjectMembers& Value::asObject() noexcept {
    assert(kind_ == ValueKind::Object);
    return *object_;
}

bool operator==(const Value& a, const Value& b) noexcept { return ValueTreeAccess::equal(a, b); }

// Deep trees (readers allow 10,000 levels and more can be built by hand) are copied, compared and
// torn down with explicit work lists, never by recursion.

void ValueTreeAccess::destroyDeep(Value& root) noexcept {
    // Detach nested containers into a work list so that no destructor recurses more than one level.
    std::vector<Value> pending;
    // Empties one container of its nested containers, then frees it. For [[1], {"a": [2]}] the
    // root queues two children; the object is taken next and queues [2], then [2] and [1] are
    // freed.
    auto detach = [&pending](Value& v) {
        if (v.kind_ == ValueKind::Array) {
            Array* arr = v.array_;
            for (Value& child : *arr) {
                if (child.kind_ == ValueKind::Array || child.kind_ == ValueKind::Object) {
                    pending.push_back(std::move(child));
                }
            }
            // The moved-out slots are null by now, so the element destructors meet only scalars,
            // nulls and strings.
            release(arr);
        } else {
            ObjectMembers* obj = v.object_;
            for (auto& m : obj->members_) {
                if (m.second.kind_ == ValueKind::Array || m.second.kind_ == ValueKind::Object) {
                    pending.push_back(std::move(m.second));
                }
            }
            release(obj);
        }
        // The container is gone, so v must become null or its own destructor would release it
        // again.
        v.kind_ = ValueKind::Null;
        v.number_ = 0;
    };
    detach(root);
    while (!pending.empty()) {
        // Taken out of the list before detach(), which pushes to the same list and may reallocate
        // it.
        Value v = std::move(pending.back());
        pending.pop_back();
        detach(v);
    }
}

void ValueTreeAccess::copyInto(const Value& src, Value& dst) {
    // dst is null on entry. Containers are allocated at their final size first, so the addresses
    // of their slots stay put while the work list refers to them.
    std::vector<std::pair<const Value*, Value*>> work;
    // Copies one node without descending. A container gets null placeholders for its children and
    // is queued, and the loop below fills them in.
    auto shallow = [&work](const Value& s, Value& d) {
        switch (s.kind_) {
            case ValueKind::Null:
            case ValueKind::Boolean:
            case ValueKind::Number:
                d.kind_ = s.kind_;
                // Copies all eight payload bytes, so one case serves null, boolean and number
                // alike.
                std::memcpy(static_cast<void*>(&d.number_), static_cast<const void*>(&s.number_),
                            sizeof(d.number_));
                break;
            case ValueKind::String:
                d.string_ = make<std::u16string>(*s.string_);
                d.kind_ = ValueKind::String;
                break;
            case ValueKind::Array:
                d.array_ = make<Array>(s.array_->size());
                d.kind_ = ValueKind::Array;
                work.emplace_back(&s, &d);
                // Queued by address: s belongs to the source, which does not change, and d is dst
                // itself or a slot in a container already at full size.
                break;
            case ValueKind::Object: {
                auto* obj = make<ObjectMembers>();
                const ObjectMembers& so = *s.object_;
                obj->members_.reserve(so.members_.size());
                for (const auto& m : so.members_) obj->members_.emplace_back(m.first, Value());
                // The table holds positions and hashes but no pointers, and the members are copied
                // in the same order, so it can be taken over as it is without hashing the keys
                // again.
                if (so.table_) {
                    const std::size_t cap = static_cast<std::size_t>(so.tableMask_) + 1;
                    obj->table_.reset(new std::uint64_t[cap]);
                    std::memcpy(obj->table_.get(), so.table_.get(), cap * sizeof(std::uint64_t));
                    obj->tableMask_ = so.tableMask_;
                }
                // A pending sort is carried over, so the copy puts itself in order on its own
                // first ordered access.
                obj->unordered_ = so.unordered_;
                d.object_ = obj;
                d.kind_ = ValueKind::Object;
                work.emplace_back(&s, &d);
                break;
            }
        }
    };
    shallow(src, dst);
    while (!work.empty()) {
        // Taken by value, because shallow() may grow the list and move its entries.
        auto [s, d] = work.back();
        work.pop_back();
        if (s->kind_ == ValueKind::Array) {
            const Array& sa = *s->array_;
            Array& da = *d->array_;
            for (std::size_t i = 0; i < sa.size(); ++i) shallow(sa[i], da[i]);
        } else {
            const auto& sm = s->object_->members_;
            auto& dm = d->object_->members_;
            for (std::size_t i = 0; i < sm.size(); ++i) shallow(sm[i].second, dm[i].second);
        }
    }
}

void ValueTreeAccess::copyMembers(const ObjectMembers& o, ObjectMembers& dst) {
    // Borrow o as a Value for the iterative copy, without taking ownership.
    Value src;
    src.kind_ = ValueKind::Object;
    src.object_ = const_cast<ObjectMembers*>(&o);
    Value copy;
    copyInto(src, copy);
    // src has to forget o before going out of scope, as its destructor releases what it points to.
    src.kind_ = ValueKind::Null;
    src.object_ = nullptr;
    dst = std::move(*copy.object_);
}

// Compares pairs from a work list and stops at the first difference, so the order in which pairs
// are visited does not affect the result.
bool ValueTreeAccess::equal(const Value& a, const Value& b) noexcept {
    std::vector<std::pair<const Value*, const Value*>> work;
    work.emplace_back(&a, &b);
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (x->kind_ != y->kind_) return false;
        switch (x->kind_) {
            case ValueKind::Null:
                break;
            case ValueKind::Boolean:
                if (x->boolean_ != y->boolean_) return false;
                break;
            case ValueKind::Number:
                // A NaN fails this test even against itself, so a tree that contains one is not
                // equal to itself.
                if (!(x->number_ == y->number_)) return false;
                break;
            case ValueKind::String:
                if (*x->string_ != *y->string_) return false;
                break;
            case ValueKind::Array: {
                const Array& xa = *x->array_;
                const Array& ya = *y->array_;
                if (xa.size() != ya.size()) return false;
                for (std::size_t i = 0; i < xa.size(); ++i) work.emplace_back(&xa[i], &ya[i]);
                break;
            }
            case ValueKind::Object: {
                const ObjectMembers& xo = *x->object_;
                const ObjectMembers& yo = *y->object_;
                // Keys are unique, so with equal counts it is enough that each key of xo is found
                // in yo; no check the other way round is needed.
                if (xo.members_.size() != yo.members_.size()) return false;
                for (const auto& m : xo.members_) {
                    // find() never sorts, so the addresses queued here stay valid throughout the
                    // comparison.
                    const Value* other = yo.find(m.first);
                    if (!other) return false;
                    work.emplace_back(&m.second, other);
                }
                break;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ObjectMembers

ObjectMembers::ObjectMembers() = default;
// Member positions do not change in a move, so the table comes along as it is. The source is left
// as an empty object that can be filled again.
ObjectMembers::ObjectMembers(ObjectMembers&& o) noexcept
    : members_(std::move(o.members_)),
      table_(std::move(o.table_)),
      tableMask_(o.tableMask_),
      unordered_(o.unordered_) {
    o.members_.clear();
    o.tableMask_ = 0;
    o.unordered_ = false;
}

ObjectMembers& ObjectMembers::operator=(ObjectMembers&& o) noexcept {
    if (this != &o) {
        // Let the old members go through the iterative teardown.
        Value old = Value::object(std::move(*this));
        // o may lie inside the old tree. old keeps that tree alive until the end of this block,
        // after everything has been taken from o.
        members_ = std::move(o.members_);
        table_ = std::move(o.table_);
        tableMask_ = o.tableMask_;
        unordered_ = o.unordered_;
        o.members_.clear();
        o.tableMask_ = 0;
        o.unordered_ = false;
    }
    return *this;
}

ObjectMembers::ObjectMembers(const ObjectMembers& o) { ValueTreeAccess::copyMembers(o, *this); }

ObjectMembers& ObjectMembers::operator=(const ObjectMembers& o) {
    if (this != &o) {
        ObjectMembers copy(o);
        *this = std::move(copy);
    }
    return *this;
}

ObjectMembers::~ObjectMembers() {
    // Nested containers are released without recursion.
    bool nested = false;
    // Looks for a nested container first, so that flat objects are destroyed without setting up a
    // second list.
    for (auto& m : members_) {
        if (m.second.kind() == ValueKind::Array || m.second.kind() == ValueKind::Object) {
            nested = true;
            break;
        }
    }
    if (nested) {
        std::vector<Value> children;
        for (auto& m : members_) {
            if (m.second.kind() == ValueKind::Array || m.second.kind() == ValueKind::Object) {
                children.push_back(std::move(m.second));
            }
        }
        // What remains here are keys, scalars and strings; the nested containers are freed when
        // children goes out of scope.
        members_.clear();
        // Each child's destructor takes the iterative path.
    }
}

void ObjectMembers::reserve(std::size_t n) {
    members_.reserve(n);
    // The table is kept at most half full. reserve(17) needs 34 slots and so allocates 64, while
    // reserve(16) on a new object makes no table.
    if (n > kLinearLimit && (!table_ || n * 2 > static_cast<std::size_t>(tableMask_) + 1)) {
        std::size_t cap = 16;
        while (cap < n * 2) cap <<= 1;
        table_.reset(new std::uint64_t[cap]);
        tableMask_ = static_cast<std::uint32_t>(cap - 1);
        rebuildTable();
    }
}

namespace {

// Linear probing that needs a free slot and a key not yet present. Hash 0x12345678 with mask 31
// and position 4 starts at slot 24 and stores 0x1234567800000005; the added 1 keeps position 0
// from looking like an empty slot.
inline void tableInsert(std::uint64_t* table, std::uint32_t mask, std::uint32_t hash, std::size_t position) noexcept {
    std::uint32_t slot = hash & mask;
    while (table[slot] != 0) slot = (slot + 1) & mask;
    table[slot] = (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint64_t>(position + 1);
}

}  // namespace

// Refills the table from the members, which is needed after it was newly allocated, since its
// contents are then undefined, and after members changed places.
void ObjectMembers::rebuildTable() const {
    if (!table_) return;
    const std::size_t cap = static_cast<std::size_t>(tableMask_) + 1;
    std::memset(table_.get(), 0, cap * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < members_.size(); ++i) tableInsert(table_.get(), tableMask_, hashKey(members_[i].first), i);
}

std::size_t ObjectMembers::lookup(std::u16string_view key) const noexcept {
    // Without a table the search is linear and ignores the hash, so it is not computed.
    return lookupHashed(key, table_ ? hashKey(key) : 0);
}

std::size_t ObjectMembers::lookupHashed(std::u16string_view key, std::uint32_t hash) const noexcept {
    if (table_) {
        std::uint32_t slot = hash & tableMask_;
        for (;;) {
            const std::uint64_t e = table_[slot];
            // An empty slot ends the probe. As at least half the slots are empty, the loop
            // terminates for a missing key too.
            if (e == 0) return kNotFound;
            if (static_cast<std::uint32_t>(e >> 32) == hash) {
                // The low half holds the position plus one.
                const std::size_t pos = static_cast<std::uint32_t>(e) - 1;
                if (std::u16string_view(members_[pos].first) == key) return pos;
            }
            slot = (slot + 1) & tableMask_;
        }
    }
    const std::size_t n = key.size();
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::u16string& k = members_[i].first;
        // Length and first unit are compared first, which rules out most keys cheaply; the n == 0
        // test keeps key[0] from being read on an empty key.
        if (k.size() == n && (n == 0 || (k[0] == key[0] && std::u16string_view(k) == key))) return i;
    }
    return kNotFound;
}

void ObjectMembers::set(std::u16string key, Value value) {
    // Computed before the key is moved away, and used for both the lookup and the insert.
    std::uint32_t hash = table_ ? hashKey(key) : 0;
    const std::size_t at = lookupHashed(key, hash);
    if (at != kNotFound) {
        // Only the value changes, so the key's place, the table and the ordering flag stay
        // correct.
        members_[at].second = std::move(value);
        return;
    }
    std::uint32_t newIndex = 0;
    // Only an index key can break the order, since other keys belong at the end anyway. The tests
    // on length and first unit spare most keys the full parse.
    if (!unordered_ && !members_.empty() && !key.empty() && key.size() <= 10 && key[0] >= u'0' && key[0] <= u'9' &&
        isArrayIndexKey(key, &newIndex)) {
        std::uint32_t lastIndex = 0;
        // While the members are in order, the last one is enough to compare with: "2" then "10"
        // stays ordered, but "5" then "2" or "a" then "1" needs a sort.
        if (!isArrayIndexKey(members_.back().first, &lastIndex) || lastIndex > newIndex) unordered_ = true;
    }
    members_.emplace_back(std::move(key), std::move(value));
    const std::size_t n = members_.size();
    // n already counts the new member. The hash is valid here because table_ was set when it was
    // computed.
    if (table_ && n * 2 <= static_cast<std::size_t>(tableMask_) + 1) {
        tableInsert(table_.get(), tableMask_, hash, n - 1);
    } else if (n > kLinearLimit) {
        // The 17th member of an object without a table starts at 32, which is below 34, and so
        // gets 64 slots; the 33rd raises that to 128. The rebuild also enters the new member.
        std::size_t cap = table_ ? (static_cast<std::size_t>(tableMask_) + 1) * 2 : 32;
        while (cap < n * 2) cap <<= 1;
        table_.reset(new std::uint64_t[cap]);
        tableMask_ = static_cast<std::uint32_t>(cap - 1);
        rebuildTable();
    }
}

void ObjectMembers::appendMembers(Member* first, Member* last) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    // The fast path relies on an empty object, where an offset from first is also the final
    // position in members_.
    if (!members_.empty() || n == 0) {
        for (Member* m = first; m != last; ++m) set(std::move(m->first), std::move(m->second));
        return;
    }
    // Repeated keys are rare: look for one first, and only if there is one go member by member.
    bool repeated = false;
    // Built on the side and only installed at the end, so the repeated-key check and the final
    // table share one round of hashing.
    std::unique_ptr<std::uint64_t[]> table;
    std::uint32_t mask = 0;
    if (n <= kLinearLimit) {
        // Compares each key with those before it, at most 120 pairs for 16 members.
        for (std::size_t i = 1; i < n && !repeated; ++i) {
            const std::u16string& k = first[i].first;
            const std::size_t len = k.size();
            for (std::size_t j = 0; j < i; ++j) {
                const std::u16string& o = first[j].first;
                if (o.size() == len && (len == 0 || (o[0] == k[0] && o == k))) {
                    repeated = true;
                    break;
                }
            }
        }
    } else {
        std::size_t cap = 32;
        while (cap < n * 2) cap <<= 1;
        table.reset(new std::uint64_t[cap]);
        std::memset(table.get(), 0, cap * sizeof(std::uint64_t));
        mask = static_cast<std::uint32_t>(cap - 1);
        for (std::size_t i = 0; i < n && !repeated; ++i) {
            const std::u16string& k = first[i].first;
            const std::uint32_t hash = hashKey(k);
            std::uint32_t slot = hash & mask;
            for (;;) {
                const std::uint64_t e = table[slot];
                if (e == 0) {
                    table[slot] = (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint64_t>(i + 1);
                    break;
                }
                // Entries point into the input range, as nothing has been moved into members_ yet.
                if (static_cast<std::uint32_t>(e >> 32) == hash && first[static_cast<std::uint32_t>(e) - 1].first == k) {
                    repeated = true;
                    break;
                }
                slot = (slot + 1) & mask;
            }
        }
    }
    if (repeated) {
        // The check only read the input, so all of it is still there for set(), which puts a
        // repeated key's last value in its first place.
        members_.reserve(n);
        for (Member* m = first; m != last; ++m) set(std::move(m->first), std::move(m->second));
        return;
    }
    // Index keys must come first in ascending order; note whether they did.
    bool sawOther = false;
    bool haveIndex = false;
    std::uint32_t lastIndex = 0;
    for (std::size_t i = 0; i < n && !unordered_; ++i) {
        const std::u16string& k = first[i].first;
        std::uint32_t index = 0;
        if (!k.empty() && k[0] >= u'0' && k[0] <= u'9' && isArrayIndexKey(k, &index)) {
            // "1", "3", "a" stays ordered; "a", "1" and "3", "1" do not. Once the flag is set the
            // loop ends, as one sort covers all further cases.
            if (sawOther || (haveIndex && lastIndex > index)) unordered_ = true;
            haveIndex = true;
            lastIndex = index;
        } else {
            sawOther = true;
        }
    }
    members_.reserve(n);
    // Leaves moved-from members in the input range, which the caller still owns.
    members_.insert(members_.end(), std::make_move_iterator(first), std::make_move_iterator(last));
    // Replaces a table made by an earlier reserve() as well. Up to 16 members this installs null
    // with mask 0, so lookups turn linear and do not consult a table that lacks these members.
    table_ = std::move(table);
    tableMask_ = mask;
}

const Value* ObjectMembers::find(std::u16string_view key) const noexcept {
    const std::size_t at = lookup(key);
    return at == kNotFound ? nullptr : &members_[at].second;
}

Value* ObjectMembers::find(std::u16string_view key) noexcept {
    const std::size_t at = lookup(key);
    return at == kNotFound ? nullptr : &members_[at].second;
}

std::size_t ObjectMembers::size() const noexcept { return members_.size(); }

// Rearranges the members even on a const object, so pointers and references to members obtained
// earlier no longer refer to the same ones.
void ObjectMembers::ensureOrdered() const {
    if (!unordered_) return;
    // Index keys first by numeric value, then the other keys in their insertion order.
    struct Slot {
        std::uint64_t rank;
        std::uint32_t pos;
    };
    std::vector<Slot> order;
    order.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        std::uint32_t idx = 0;
        // Indexes stay below 2^32, so other keys rank after them, and adding i keeps their
        // insertion order. The keys "b", "10", "a", "2" rank 2^32, 10, 2^32 + 2 and 2, giving "2",
        // "10", "b", "a".
        const std::uint64_t rank =
            isArrayIndexKey(members_[i].first, &idx) ? idx : (std::uint64_t{1} << 32) + i;
        order.push_back(Slot{rank, static_cast<std::uint32_t>(i)});
    }
    // Keys are unique, so no two ranks are equal and an unstable sort is enough.
    std::sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) { return a.rank < b.rank; });
    MemberList sorted;
    sorted.reserve(members_.size());
    for (const Slot& s : order) sorted.push_back(std::move(members_[s.pos]));
    members_ = std::move(sorted);
    unordered_ = false;
    // The table still holds the positions from before the sort.
    rebuildTable();
}

// i must be below size(); it is not checked. The sort runs first because i counts in key order,
// not in insertion order.
const ObjectMembers::Member& ObjectMembers::at(std::size_t i) const noexcept {
    if (unordered_) ensureOrdered();
    return members_[i];
}

ObjectMembers::Member& ObjectMembers::at(std::size_t i) noexcept {
    if (unordered_) ensureOrdered();
    return members_[i];
}

}  // namespace lumatrove
