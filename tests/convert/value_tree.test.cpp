/*
 * Checks the value tree and its ordered object members. ObjectMembers places keys that
 * isArrayIndexKey accepts ahead of other names, so the key tests come first and the order tests
 * build on the same limit. The Value tests then nest members and arrays in one another and check
 * copying, equality and destruction. Trees are built bottom up with Value factories, or top down
 * through the references that asArray and asObject return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/value_tree.h"

namespace lumatrove {
namespace {

std::vector<std::u16string> keysOf(const ObjectMembers& o) {
    std::vector<std::u16string> keys;
    o.forEach([&](const std::u16string& k, const Value&) { keys.push_back(k); });
    return keys;
}

// An index key is the plain decimal form of 0 to 4294967294, with no sign, leading zero or
// fraction. 4294967295 is one past the limit, and 99999999999 does not fit 32 bits, so a reader
// that wrapped around would wrongly accept it.
TEST(ArrayIndexKey, RecognisesOnlyCanonicalIndexesUpToTheLimit) {
    struct Case {
        std::u16string key;
        bool index;
    };
    const Case cases[] = {
        {u"0", true},           {u"7", true},           {u"10", true},
        {u"4294967294", true},  {u"4294967295", false}, {u"01", false},
        {u"-1", false},         {u"1.0", false},        {u"", false},
        {u"1a", false},         {u"99999999999", false}, {u"00", false},
    };
    for (const auto& c : cases) {
        std::uint32_t idx = 0;
        EXPECT_EQ(isArrayIndexKey(c.key, &idx), c.index) << std::string(c.key.begin(), c.key.end());
    }
    std::uint32_t idx = 0;
    ASSERT_TRUE(isArrayIndexKey(u"4294967294", &idx));
    EXPECT_EQ(idx, 4294967294u);
}

TEST(ObjectMembers, IndexKeysFirstAscendingThenInsertionOrder) {
    ObjectMembers o;
    for (const char16_t* k : {u"b", u"2", u"a", u"10"}) o.set(k, Value::null());
    EXPECT_EQ(keysOf(o), (std::vector<std::u16string>{u"2", u"10", u"b", u"a"}));

    ObjectMembers p;
    // "01", "4294967295" and "-1" look numeric but count as names, so they follow the three real
    // indexes in the order they were set.
    for (const char16_t* k : {u"01", u"4294967295", u"1", u"-1", u"0", u"4294967294"}) p.set(k, Value::null());
    EXPECT_EQ(keysOf(p), (std::vector<std::u16string>{u"0", u"1", u"4294967294", u"01", u"4294967295", u"-1"}));
}

// Setting an existing key changes its value but neither its position nor the size, so "a" stays at
// 0 and holds 3.
TEST(ObjectMembers, ReplacingKeepsThePlace) {
    ObjectMembers o;
    o.set(u"a", Value::number(1));
    o.set(u"b", Value::number(2));
    o.set(u"a", Value::number(3));
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.at(0).first, u"a");
    EXPECT_EQ(o.at(0).second.asNumber(), 3);
    EXPECT_EQ(o.find(u"b")->asNumber(), 2);
    EXPECT_EQ(o.find(u"c"), nullptr);
}

TEST(ObjectMembers, ManyKeysStayIndexedAndOrdered) {
    // Descending index keys mixed with names: the order is fixed once, not on every insert.
    ObjectMembers o;
    const int n = 20000;
    // Each turn adds a name and an index. The indexes 0 to 19999 sort to the front, so position n
    // holds the first name set, k19999, and the last position holds k0.
    for (int i = n - 1; i >= 0; --i) {
        std::string s = "k" + std::to_string(i);
        o.set(std::u16string(s.begin(), s.end()), Value::number(i));
        std::string d = std::to_string(i);
        o.set(std::u16string(d.begin(), d.end()), Value::number(-i));
    }
    ASSERT_EQ(o.size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(o.at(0).first, u"0");
    EXPECT_EQ(o.at(n - 1).first, u"19999");
    EXPECT_EQ(o.at(n).first, u"k19999");
    EXPECT_EQ(o.at(2 * n - 1).first, u"k0");
    EXPECT_EQ(o.find(u"k123")->asNumber(), 123);
    EXPECT_EQ(o.find(u"123")->asNumber(), -123);
    // A replacement after the ordering must reach the entry at its sorted position, 123, without
    // adding one.
    o.set(u"123", Value::boolean(true));
    EXPECT_EQ(o.at(123).second.asBoolean(), true);
    EXPECT_EQ(o.size(), static_cast<std::size_t>(2 * n));
}

TEST(Value, CopyIsDeepAndEqualityIgnoresKeyOrder) {
    ObjectMembers a;
    a.set(u"x", Value::array({Value::number(1), Value::string(u"s")}));
    a.set(u"y", Value::boolean(false));
    Value v = Value::object(std::move(a));
    Value copy = v;
    EXPECT_TRUE(copy == v);
    // Writes two levels down in the copy; a shared array would let the change show through in v.
    copy.asObject().find(u"x")->asArray()[1].asString() = u"t";
    EXPECT_FALSE(copy == v);
    EXPECT_EQ(v.asObject().find(u"x")->asArray()[1].asString(), u"s");

    ObjectMembers b;
    b.set(u"y", Value::boolean(false));
    b.set(u"x", Value::array({Value::number(1), Value::string(u"s")}));
    EXPECT_TRUE(Value::object(std::move(b)) == v);

    // Numbers compare as doubles: NaN differs from itself, and the two zeros are equal although
    // their signs differ.
    EXPECT_FALSE(Value::number(0.0 / 0.0) == Value::number(0.0 / 0.0));
    EXPECT_TRUE(Value::number(0.0) == Value::number(-0.0));
    EXPECT_FALSE(Value::null() == Value::boolean(false));
}

TEST(Value, LoneSurrogatesSurvive) {
    Value v = Value::string(std::u16string(1, char16_t(0xD800)));
    Value c = v;
    ASSERT_EQ(c.asString().size(), 1u);
    EXPECT_EQ(c.asString()[0], 0xD800);
}

TEST(Value, VeryDeepTreesCopyCompareAndDieWithoutRecursion) {
    Value root = Value::array();
    Value* cur = &root;
    // Even turns add an object holding an array under "k", odd turns add a bare array, so cur is
    // an array at the start of each turn. A container gets no more children once cur has moved
    // below it, which keeps the pointer valid.
    for (int i = 0; i < 300000; ++i) {
        cur->asArray().push_back(i % 2 ? Value::array() : Value::object());
        Value& next = cur->asArray().back();
        if (next.isObject()) {
            next.asObject().set(u"k", Value::array());
            cur = next.asObject().find(u"k");
        } else {
            cur = &next;
        }
    }
    // Copying, comparing and, at the end of the scope, destroying both trees would each exhaust
    // the stack if done with one call per level.
    Value copy = root;
    EXPECT_TRUE(copy == root);
}

}  // namespace
}  // namespace lumatrove
