// Tree equality for the property targets: the same kinds, key order and values, where NaN equals
// NaN and -0 differs from 0 (Value's own == follows double comparison). Iterative, so deep trees
// from the fuzzer cannot overflow the stack.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text_helpers.h"
#include "engine/core/value_tree.h"

namespace lumatrove::fuzz {

inline bool sameNumber(double m, double n) {
    if (std::isnan(m) || std::isnan(n)) return std::isnan(m) && std::isnan(n);
    return m == n && std::signbit(m) == std::signbit(n);
}

// With asJsonWrites, `b` is `a` after a JSON round trip, where numbers follow JavaScript's
// JSON.stringify: NaN and infinities become null and -0 becomes 0.
inline bool sameTree(const Value& a, const Value& b, bool asJsonWrites = false) {
    std::vector<std::pair<const Value*, const Value*>> todo{{&a, &b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (asJsonWrites && x->isNumber() && !std::isfinite(x->asNumber())) {
            if (!y->isNull()) return false;
            continue;
        }
        if (asJsonWrites && x->isNumber() && x->asNumber() == 0) {
            if (!y->isNumber() || y->asNumber() != 0) return false;
            continue;
        }
        if (x->kind() != y->kind()) return false;
        switch (x->kind()) {
            case ValueKind::Null: break;
            case ValueKind::Boolean:
                if (x->asBoolean() != y->asBoolean()) return false;
                break;
            case ValueKind::Number:
                if (!sameNumber(x->asNumber(), y->asNumber())) return false;
                break;
            case ValueKind::String:
                if (x->asString() != y->asString()) return false;
                break;
            case ValueKind::Array:
                if (x->asArray().size() != y->asArray().size()) return false;
                for (std::size_t i = 0; i < x->asArray().size(); ++i) todo.push_back({&x->asArray()[i], &y->asArray()[i]});
                break;
            case ValueKind::Object:
                if (x->asObject().size() != y->asObject().size()) return false;
                for (std::size_t i = 0; i < x->asObject().size(); ++i) {
                    const Member& m = x->asObject()[i];
                    const Member& n = y->asObject()[i];
                    if (m.key() != n.key()) return false;
                    todo.push_back({&m.value(), &n.value()});
                }
                break;
        }
    }
    return true;
}

// Nesting depth: 0 for a scalar, 1 for a flat array or object.
inline std::size_t treeDepth(const Value& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Value*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        auto [v, d] = todo.back();
        todo.pop_back();
        if (!v->isArray() && !v->isObject()) continue;
        if (d + 1 > deepest) deepest = d + 1;
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back({&item, d + 1});
        } else {
            for (const Member& m : v->asObject()) todo.push_back({&m.value(), d + 1});
        }
    }
    return deepest;
}

// A failed property: the input's texts go to stderr before the fuzzer is stopped.
[[noreturn]] inline void propertyFailed(const char* what, std::u16string_view first, std::u16string_view second = {}) {
    std::fprintf(stderr, "property failed: %s\n--- first\n%s\n--- second\n%s\n---\n", what, toUtf8(first).c_str(),
                 toUtf8(second).c_str());
    std::abort();
}

}  // namespace lumatrove::fuzz
