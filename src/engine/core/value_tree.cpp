#include "engine/core/value_tree.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <new>
#include <unordered_map>

#include "engine/core/huge_pages.h"

namespace lumatrove {

namespace {

// Objects up to this many keys are searched linearly; a table would cost more than it saves.
constexpr std::size_t kLinearLimit = 16;
static_assert(Document::kInPlaceMax == kLinearLimit, "a small object in place is one searched linearly");
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Blocks grow from 4 KB by doubling to this size, so a large tree takes few blocks; requests of
// more than a quarter of it get a block of their own.
constexpr std::size_t kMaxBlock = std::size_t{8} << 20;
// The size to ask for a block of `bytes`: a large block gets one huge page more, so that huge
// pages cover its whole length wherever it starts.
inline std::size_t blockRequest(std::size_t bytes) noexcept {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
    return bytes >= kHugePage ? bytes + kHugePage : bytes;
#else
    return bytes;
#endif
}

// Slots of the key table of an object of n members: a power of two, at most half full.
inline std::size_t tableSlots(std::size_t n) noexcept { return std::max<std::size_t>(32, std::bit_ceil(n * 2)); }

inline bool sameKey(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}

// Probes for `key`; on a miss, `slot` is the empty slot where it would go.
inline std::size_t probe(const std::uint64_t* table, std::uint32_t mask, const Member* members,
                         std::u16string_view key, std::uint32_t hash, std::uint32_t& slot) noexcept {
    slot = hash & mask;
    for (;;) {
        const std::uint64_t e = table[slot];
        if (e == 0) return kNotFound;
        if (static_cast<std::uint32_t>(e >> 32) == hash) {
            const std::size_t pos = static_cast<std::uint32_t>(e) - 1;
            if (sameKey(members[pos].key(), key)) return pos;
        }
        slot = (slot + 1) & mask;
    }
}

inline std::uint64_t slotOf(std::uint32_t hash, std::size_t position) noexcept {
    return (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint64_t>(position + 1);
}

// Array capacity implied by a count, for arrays grown by append.
constexpr std::size_t growCapacity(std::size_t count) noexcept { return count <= 4 ? 4 : std::bit_ceil(count); }
static_assert([] {
    for (std::size_t n = 0; n <= 4096; ++n) {
        if (Document::growableHasRoom(std::uint32_t(n)) == (n == growCapacity(n))) return false;
    }
    return true;
}(), "an array is full exactly when its count is its capacity");

// Index keys first in numeric order, then the rest in their order; false when already so.
bool needsOrdering(const Member* m, std::size_t n) noexcept {
    bool sawOther = false;
    bool haveIndex = false;
    std::uint32_t lastIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::u16string_view k = m[i].key();
        std::uint32_t index = 0;
        if (!k.empty() && k[0] >= u'0' && k[0] <= u'9' && isArrayIndexKey(k, &index)) {
            if (sawOther || (haveIndex && lastIndex > index)) return true;
            haveIndex = true;
            lastIndex = index;
        } else {
            sawOther = true;
        }
    }
    return false;
}

}  // namespace

// Four code units per step: keys are hashed once per insert, and wide objects insert a lot.
std::uint32_t hashKey(std::u16string_view key) noexcept {
    const char16_t* p = key.data();
    std::size_t n = key.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    while (n >= 4) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        p += 4;
        n -= 4;
    }
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(p[i]) << (16 * i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h);
}

void codePointKeyOrder(ObjectView object, std::vector<std::uint32_t>& order) {
    order.resize(object.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Code units compare as code points once surrogates move above U+FFFF's neighbours.
    auto rank = [](char16_t c) -> std::uint32_t {
        return c >= 0xE000 ? c - 0x800u : c >= 0xD800 ? c + 0x2000u : c;
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::u16string_view x = object[a].key();
        const std::u16string_view y = object[b].key();
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i] != y[i]) return rank(x[i]) < rank(y[i]);
        }
        return x.size() < y.size();
    });
}

bool isArrayIndexKey(std::u16string_view key, std::uint32_t* index) noexcept {
    const std::size_t n = key.size();
    if (n == 0 || n > 10) return false;
    if (key[0] < u'0' || key[0] > u'9') return false;
    if (key[0] == u'0' && n > 1) return false;
    std::uint64_t v = 0;
    for (char16_t c : key) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (v > 4294967294ull) return false;
    if (index) *index = static_cast<std::uint32_t>(v);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

const Value* ObjectView::find(std::u16string_view key) const noexcept {
    if (hashed_) {
        const auto* table = reinterpret_cast<const std::uint64_t*>(members_ + count_);
        const std::uint32_t mask = static_cast<std::uint32_t>(tableSlots(count_) - 1);
        std::uint32_t slot = 0;
        const std::size_t at = probe(table, mask, members_, key, hashKey(key), slot);
        return at == kNotFound ? nullptr : &members_[at].value();
    }
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (sameKey(members_[i].key(), key)) return &members_[i].value();
    }
    return nullptr;
}

// Deep trees (readers allow 10,000 levels) are compared with a work list, never by recursion.
bool operator==(const Value& a, const Value& b) noexcept {
    std::vector<std::pair<const Value*, const Value*>> work;
    work.emplace_back(&a, &b);
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (x->kind() != y->kind()) return false;
        switch (x->kind()) {
            case ValueKind::Null:
                break;
            case ValueKind::Boolean:
                if (x->asBoolean() != y->asBoolean()) return false;
                break;
            case ValueKind::Number:
                if (!(x->asNumber() == y->asNumber())) return false;
                break;
            case ValueKind::String:
                if (x->asString() != y->asString()) return false;
                break;
            case ValueKind::Array: {
                const auto xa = x->asArray();
                const auto ya = y->asArray();
                if (xa.size() != ya.size()) return false;
                for (std::size_t i = 0; i < xa.size(); ++i) work.emplace_back(&xa[i], &ya[i]);
                break;
            }
            case ValueKind::Object: {
                const ObjectView xo = x->asObject();
                const ObjectView yo = y->asObject();
                if (xo.size() != yo.size()) return false;
                for (const Member& m : xo) {
                    const Value* other = yo.find(m.key());
                    if (!other) return false;
                    work.emplace_back(&m.value(), other);
                }
                break;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Document storage

Document::Document(Document&& o) noexcept
    : root_(o.root_), blocks_(o.blocks_), next_(o.next_), end_(o.end_), nextBlock_(o.nextBlock_) {
    o.root_ = Value();
    o.blocks_ = nullptr;
    o.next_ = o.end_ = nullptr;
}

Document& Document::operator=(Document&& o) noexcept {
    if (this != &o) {
        release();
        root_ = o.root_;
        blocks_ = o.blocks_;
        next_ = o.next_;
        end_ = o.end_;
        nextBlock_ = o.nextBlock_;
        o.root_ = Value();
        o.blocks_ = nullptr;
        o.next_ = o.end_ = nullptr;
    }
    return *this;
}

Document::~Document() { release(); }

void Document::release() noexcept {
    Block* b = blocks_;
    while (b) {
        Block* next = b->next;
        ::operator delete(b);
        b = next;
    }
    blocks_ = nullptr;
    next_ = end_ = nullptr;
}

// A fresh block of `size` bytes, made the current one.
void Document::pushBlock(std::size_t size) {
    Block* b = static_cast<Block*>(::operator new(sizeof(Block) + size));
    b->size = size;
    adviseHugePages(b, sizeof(Block) + size);
    b->next = blocks_;
    blocks_ = b;
    next_ = reinterpret_cast<char*>(b + 1);
    end_ = next_ + size;
}

void* Document::allocateSlow(std::size_t bytes) {
    static_assert(sizeof(Block) % 8 == 0);
    if (bytes > kMaxBlock / 4) {
        // A block of its own, behind the current one, so that the current block's rest stays in use.
        const std::size_t size = blockRequest(bytes);
        Block* b = static_cast<Block*>(::operator new(sizeof(Block) + size));
        b->size = size;
        adviseHugePages(b, sizeof(Block) + size);
        if (blocks_) {
            b->next = blocks_->next;
            blocks_->next = b;
        } else {
            b->next = nullptr;
            blocks_ = b;
        }
        return reinterpret_cast<char*>(b + 1);
    }
    pushBlock(blockRequest(std::max(nextBlock_, bytes)));
    nextBlock_ = std::min(nextBlock_ * 2, kMaxBlock);
    void* p = next_;
    next_ += bytes;
    return p;
}

void Document::reserve(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - next_) >= bytes) return;
    pushBlock(blockRequest(bytes));
    nextBlock_ = std::max(nextBlock_, std::min(bytes, kMaxBlock));
}

void Document::adopt(Document&& other) noexcept {
    if (!other.blocks_) return;
    Block* last = other.blocks_;
    while (last->next) last = last->next;
    if (blocks_) {
        // Behind our current block, which keeps serving allocations.
        last->next = blocks_->next;
        blocks_->next = other.blocks_;
    } else {
        last->next = nullptr;
        blocks_ = other.blocks_;
        next_ = other.next_;
        end_ = other.end_;
    }
    other.blocks_ = nullptr;
    other.next_ = other.end_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building

Value Document::string(std::u16string_view text) {
    if (text.size() <= Value::kInlineMax) return Value::string(text);
    auto* p = static_cast<char16_t*>(allocate(text.size() * sizeof(char16_t)));
    std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    Value v;
    v.head_.kind = ValueKind::String;
    v.head_.count = static_cast<std::uint32_t>(text.size());
    v.head_.text = p;
    return v;
}

Value Document::array(const Value* items, std::size_t n) {
    if (n == 0) return Value::array();
    auto* p = static_cast<Value*>(allocate(n * sizeof(Value)));
    std::memcpy(static_cast<void*>(p), items, n * sizeof(Value));
    return Value::container(ValueKind::Array, p, static_cast<std::uint32_t>(n), 0);
}

Value Document::append(Value array, Value item) {
    const std::size_t n = array.head_.count;
    auto* items = const_cast<Value*>(array.head_.items);
    if (!(array.head_.flags & Value::kGrowable) || !growableHasRoom(static_cast<std::uint32_t>(n))) {
        const std::size_t capacity = growCapacity(n + 1);
        // A full array that was the last thing allocated grows where it stands while the block has
        // room: a long list read item by item is then neither copied nor left behind on growth.
        const std::size_t more = (capacity - n) * sizeof(Value);
        if ((array.head_.flags & Value::kGrowable) && reinterpret_cast<char*>(items + n) == next_ &&
            static_cast<std::size_t>(end_ - next_) >= more) {
            next_ += more;
            items[n] = item;
            return Value::container(ValueKind::Array, items, static_cast<std::uint32_t>(n + 1), Value::kGrowable);
        }
        auto* grown = static_cast<Value*>(allocate(capacity * sizeof(Value)));
        if (n) std::memcpy(static_cast<void*>(grown), items, n * sizeof(Value));
        items = grown;
    }
    items[n] = item;
    return Value::container(ValueKind::Array, items, static_cast<std::uint32_t>(n + 1), Value::kGrowable);
}

Value Document::object(Member* members, std::size_t n) { return buildObject(members, n, false); }

Value Document::objectOfDistinctKeys(Member* members, std::size_t n) { return buildObject(members, n, true); }

Value Document::buildObject(Member* members, std::size_t n, bool distinct) {
    if (n == 0) return Value::object();
    bool repeated = false;
    bool digitKey = false;  // only keys that start with a digit can be index keys
    Member* out = nullptr;
    std::uint64_t* table = nullptr;
    std::uint32_t mask = 0;
    if (n <= kLinearLimit && distinct) {
        for (std::size_t i = 0; i < n && !digitKey; ++i) {
            const std::u16string_view k = members[i].key();
            digitKey = !k.empty() && k[0] >= u'0' && k[0] <= u'9';
        }
    } else if (n <= kLinearLimit) {
        // Repeated keys are rare: look for one first, and only if there is one merge.
        for (std::size_t i = 0; i < n && !repeated; ++i) {
            const std::u16string_view k = members[i].key();
            digitKey = digitKey || (!k.empty() && k[0] >= u'0' && k[0] <= u'9');
            for (std::size_t j = 0; j < i; ++j) {
                if (sameKey(members[j].key(), k)) {
                    repeated = true;
                    break;
                }
            }
        }
    } else {
        // The key table is built while looking for a repeated key; it is the object's own when
        // there is none and the order holds.
        const std::size_t slots = tableSlots(n);
        out = static_cast<Member*>(allocate(n * sizeof(Member) + slots * sizeof(std::uint64_t)));
        table = reinterpret_cast<std::uint64_t*>(out + n);
        std::memset(table, 0, slots * sizeof(std::uint64_t));
        mask = static_cast<std::uint32_t>(slots - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::u16string_view k = members[i].key();
            digitKey = digitKey || (!k.empty() && k[0] >= u'0' && k[0] <= u'9');
            const std::uint32_t hash = hashKey(k);
            std::uint32_t slot = hash & mask;
            if (distinct) {
                while (table[slot] != 0) slot = (slot + 1) & mask;
            } else if (probe(table, mask, members, k, hash, slot) != kNotFound) {
                repeated = true;
                break;
            }
            table[slot] = slotOf(hash, i);
        }
    }
    // After a repeated key the rest was not looked at; the merge below orders in any case.
    const bool unordered = !repeated && digitKey && needsOrdering(members, n);
    if (repeated || unordered) {
        // Merge repeated keys (first place, last value), then put index keys first, stably.
        std::size_t kept = n;
        if (repeated) {
            std::unordered_map<std::u16string_view, std::size_t> seen;
            seen.reserve(n);
            kept = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // Keys that sit inline move with their member, so the map holds positions.
                auto [it, fresh] = seen.try_emplace(members[i].key(), kept);
                if (fresh) {
                    if (kept != i) {
                        members[kept] = members[i];
                        // Re-point the map's view at the moved key when it is held inline.
                        seen.erase(it);
                        seen.emplace(members[kept].key(), kept);
                    }
                    ++kept;
                } else {
                    members[it->second].value_ = members[i].value_;
                }
            }
        }
        if (needsOrdering(members, kept)) {
            auto rank = [](const Member& m) {
                std::uint32_t idx = 0;
                return isArrayIndexKey(m.key(), &idx) ? static_cast<std::uint64_t>(idx) : (std::uint64_t{1} << 32);
            };
            std::stable_sort(members, members + kept,
                             [&](const Member& a, const Member& b) { return rank(a) < rank(b); });
        }
        if (kept > kLinearLimit) {
            const std::size_t slots = tableSlots(kept);
            out = static_cast<Member*>(allocate(kept * sizeof(Member) + slots * sizeof(std::uint64_t)));
            table = reinterpret_cast<std::uint64_t*>(out + kept);
            std::memset(table, 0, slots * sizeof(std::uint64_t));
            mask = static_cast<std::uint32_t>(slots - 1);
            std::memcpy(static_cast<void*>(out), members, kept * sizeof(Member));
            for (std::size_t i = 0; i < kept; ++i) {
                std::uint32_t slot = 0;
                const std::uint32_t hash = hashKey(out[i].key());
                probe(table, mask, out, out[i].key(), hash, slot);
                table[slot] = slotOf(hash, i);
            }
            return Value::container(ValueKind::Object, out, static_cast<std::uint32_t>(kept), Value::kHashed);
        }
        out = static_cast<Member*>(allocate(kept * sizeof(Member)));
        std::memcpy(static_cast<void*>(out), members, kept * sizeof(Member));
        return Value::container(ValueKind::Object, out, static_cast<std::uint32_t>(kept), 0);
    }
    if (out) {
        std::memcpy(static_cast<void*>(out), members, n * sizeof(Member));
        return Value::container(ValueKind::Object, out, static_cast<std::uint32_t>(n), Value::kHashed);
    }
    out = static_cast<Member*>(allocate(n * sizeof(Member)));
    std::memcpy(static_cast<void*>(out), members, n * sizeof(Member));
    return Value::container(ValueKind::Object, out, static_cast<std::uint32_t>(n), 0);
}

Value Document::objectInPlace(Member* members, std::size_t n) {
    if (n == 0) return Value::object();
    if (n <= kLinearLimit) {
        bool digitKey = false;  // only keys that start with a digit can be index keys
        for (std::size_t i = 0; i < n; ++i) {
            const std::u16string_view k = members[i].key();
            digitKey = digitKey || (!k.empty() && k[0] >= u'0' && k[0] <= u'9');
        }
        if (!digitKey) return Value::container(ValueKind::Object, members, static_cast<std::uint32_t>(n), 0);
    }
    return buildObject(members, n, true);
}

Value Document::object(ObjectBuilder& builder) {
    // The builder merged repeated keys as they came.
    const Value v = objectOfDistinctKeys(builder.members_.data(), builder.members_.size());
    builder.clear();
    return v;
}

// ---------------------------------------------------------------------------------------------
// ObjectBuilder

std::size_t ObjectBuilder::lookup(std::u16string_view key, std::uint32_t hash) const noexcept {
    if (!table_.empty()) {
        std::uint32_t slot = 0;
        return probe(table_.data(), static_cast<std::uint32_t>(table_.size() - 1), members_.data(), key, hash, slot);
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (sameKey(members_[i].key(), key)) return i;
    }
    return kNotFound;
}

Value* ObjectBuilder::find(std::u16string_view key) noexcept {
    const std::size_t at = lookup(key, table_.empty() ? 0 : hashKey(key));
    return at == kNotFound ? nullptr : &members_[at].value_;
}

void ObjectBuilder::set(Document& doc, std::u16string_view key, Value value) {
    const std::uint32_t hash = table_.empty() ? 0 : hashKey(key);
    const std::size_t at = lookup(key, hash);
    if (at != kNotFound) {
        members_[at].value_ = value;
        return;
    }
    members_.push_back(doc.member(key, value));
    const std::size_t n = members_.size();
    if (!table_.empty() && n * 2 <= table_.size()) {
        std::uint32_t slot = 0;
        probe(table_.data(), static_cast<std::uint32_t>(table_.size() - 1), members_.data(), key, hash, slot);
        table_[slot] = slotOf(hash, n - 1);
    } else if (n > kLinearLimit) {
        rebuildTable();
    }
}

void ObjectBuilder::rebuildTable() {
    table_.assign(tableSlots(members_.size()), 0);
    const auto mask = static_cast<std::uint32_t>(table_.size() - 1);
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::uint32_t hash = hashKey(members_[i].key());
        std::uint32_t slot = 0;
        probe(table_.data(), mask, members_.data(), members_[i].key(), hash, slot);
        table_[slot] = slotOf(hash, i);
    }
}

void ObjectBuilder::clear() noexcept {
    members_.clear();
    table_.clear();
}

}  // namespace lumatrove
