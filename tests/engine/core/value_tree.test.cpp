/*
 * Builds trees through Document and ObjectBuilder and reads them back through Value and its array
 * and object views. A Document holds the storage of the nodes it makes, so it has to live as long
 * as the values read from it, unless it is moved or adopted by another. Objects come from a
 * builder, from gathered members or from members filled in place, and the routes must agree: index
 * keys ascending first, then the other keys in the order they first came. The large and deep cases
 * check that nodes survive growth of the storage and that depth does not use up the stack.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/core/value_tree.h"

namespace lumatrove {
namespace {

// The result holds the keys in the order forEach gives them, which is what the ordering tests
// compare. Each view is copied into a string, so the list does not lean on the document's storage.
std::vector<std::u16string> keysOf(const Value& o) {
    std::vector<std::u16string> keys;
    o.asObject().forEach([&](std::u16string_view k, const Value&) { keys.emplace_back(k); });
    return keys;
}

TEST(ArrayIndexKey, RecognisesOnlyCanonicalIndexesUpToTheLimit) {
    struct Case {
        std::u16string key;
        bool index;
    };
    // The highest index is 4294967294, which is 2^32 - 2. One more still fits 32 bits but counts
    // as a name, as do keys with a leading zero, though "0" alone is an index.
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
    // The number handed back is checked at the top of the range, where a signed 32-bit result
    // would not hold it.
    ASSERT_TRUE(isArrayIndexKey(u"4294967294", &idx));
    EXPECT_EQ(idx, 4294967294u);
}

TEST(ObjectBuilder, IndexKeysFirstAscendingThenInsertionOrder) {
    Document doc;
    ObjectBuilder o;
    // Index keys sort by number, not as text: 2 comes before 10, while b and a keep the order they
    // were set in.
    for (const char16_t* k : {u"b", u"2", u"a", u"10"}) o.set(doc, k, Value::null());
    EXPECT_EQ(keysOf(doc.object(o)), (std::vector<std::u16string>{u"2", u"10", u"b", u"a"}));

    ObjectBuilder p;
    // "01", "4294967295" and "-1" are not index keys, so they follow 0, 1 and 4294967294 in the
    // order they were set.
    for (const char16_t* k : {u"01", u"4294967295", u"1", u"-1", u"0", u"4294967294"}) p.set(doc, k, Value::null());
    EXPECT_EQ(keysOf(doc.object(p)),
              (std::vector<std::u16string>{u"0", u"1", u"4294967294", u"01", u"4294967295", u"-1"}));
}

TEST(ObjectBuilder, ReplacingKeepsThePlace) {
    Document doc;
    ObjectBuilder o;
    o.set(doc, u"a", Value::number(1));
    o.set(doc, u"b", Value::number(2));
    // Setting a again changes its value from 1 to 3 but leaves it at position 0, and the size
    // stays 2.
    o.set(doc, u"a", Value::number(3));
    const Value v = doc.object(o);
    ASSERT_EQ(v.asObject().size(), 2u);
    EXPECT_EQ(v.asObject().at(0).key(), u"a");
    EXPECT_EQ(v.asObject().at(0).value().asNumber(), 3);
    EXPECT_EQ(v.asObject().find(u"b")->asNumber(), 2);
    EXPECT_EQ(v.asObject().find(u"c"), nullptr);
    // Making the object empties the builder, so its members cannot be read from it afterwards.
    EXPECT_TRUE(o.empty());
}

TEST(ObjectBuilder, ManyKeysStayIndexedAndOrdered) {
    // Descending index keys mixed with names: the order is fixed once, when the object is made.
    Document doc;
    ObjectBuilder o;
    const int n = 20000;
    // Each round adds one name and one index key, both counting down. The finished object
    // therefore has 0 to 19999 ascending at positions 0 to 19999, then k19999 down to k0 from
    // position 20000 on.
    for (int i = n - 1; i >= 0; --i) {
        std::string s = "k" + std::to_string(i);
        o.set(doc, std::u16string(s.begin(), s.end()), Value::number(i));
        std::string d = std::to_string(i);
        // Index keys carry -i and names carry i, so a lookup that mixed up "12" and "k12" would
        // show in the sign.
        o.set(doc, std::u16string(d.begin(), d.end()), Value::number(-i));
    }
    // The builder must find keys before the object is made, while members still stand in the order
    // they were set. Setting 123 again then replaces its value, so the size stays 40000.
    ASSERT_NE(o.find(u"123"), nullptr);
    o.set(doc, u"123", Value::boolean(true));
    ASSERT_EQ(o.size(), static_cast<std::size_t>(2 * n));
    const ObjectView v = doc.object(o).asObject();
    ASSERT_EQ(v.size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(v.at(0).key(), u"0");
    EXPECT_EQ(v.at(n - 1).key(), u"19999");
    EXPECT_EQ(v.at(n).key(), u"k19999");
    EXPECT_EQ(v.at(2 * n - 1).key(), u"k0");
    EXPECT_EQ(v.find(u"k123")->asNumber(), 123);
    // The index keys run from 0 without gaps, so position 123 holds key "123" and its replaced
    // value.
    EXPECT_EQ(v.at(123).value().asBoolean(), true);
    EXPECT_EQ(v.find(u"12")->asNumber(), -12);
}

// Members gathered up front (the JSON reader's way) follow the same rules as one set() each.
TEST(Document, ObjectOfGatheredMembersMergesRepeatedKeysAndOrdersIndexKeys) {
    // With the extra keys these give 5 and 42 distinct members, on either side of the sixteen keys
    // up to which the in-place test below expects no key table.
    for (int size : {3, 40}) {
        Document doc;
        std::vector<Member> members;
        for (int i = 0; i < size; ++i) {
            const std::string key = "k" + std::to_string(i);
            members.push_back(doc.member(std::u16string(key.begin(), key.end()), Value::number(i)));
        }
        members.push_back(doc.member(u"5", Value::number(-5)));
        // This repeats the first member's key: size + 3 members go in and size + 2 come out. The
        // later value wins, but k0 keeps its place ahead of k1, right after the index keys.
        members.push_back(doc.member(u"k0", Value::string(u"later")));
        members.push_back(doc.member(u"1", Value::number(-1)));
        const Value v = doc.object(members.data(), members.size());
        const std::vector<std::u16string> keys = keysOf(v);
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(size + 2)) << size;
        EXPECT_EQ(keys[0], u"1");
        EXPECT_EQ(keys[1], u"5");
        EXPECT_EQ(keys[2], u"k0");
        EXPECT_EQ(v.asObject().find(u"k0")->asString(), u"later");
        EXPECT_EQ(v.asObject().find(u"k2")->asNumber(), 2);
        EXPECT_EQ(v.asObject().find(u"5")->asNumber(), -5);
        EXPECT_EQ(v.asObject().find(u"k99"), nullptr);
    }
}

TEST(Value, EqualityIgnoresKeyOrder) {
    Document doc;
    const Value items[] = {Value::number(1), doc.string(u"a longer string")};
    ObjectBuilder a;
    a.set(doc, u"x", doc.array(items, 2));
    a.set(doc, u"y", Value::boolean(false));
    const Value v = doc.object(a);
    ObjectBuilder b;
    b.set(doc, u"y", Value::boolean(false));
    b.set(doc, u"x", doc.array(items, 2));
    EXPECT_TRUE(doc.object(b) == v);
    // This object differs from v only inside the nested array, one item against two, so the
    // comparison has to go down into x and heed the length.
    ObjectBuilder c;
    c.set(doc, u"y", Value::boolean(false));
    c.set(doc, u"x", doc.array(items, 1));
    EXPECT_FALSE(doc.object(c) == v);

    // Numbers compare as doubles do: NaN is unequal to itself and the two zeros are equal, so a
    // check on the sign of zero needs std::signbit.
    EXPECT_FALSE(Value::number(0.0 / 0.0) == Value::number(0.0 / 0.0));
    EXPECT_TRUE(Value::number(0.0) == Value::number(-0.0));
    EXPECT_FALSE(Value::null() == Value::boolean(false));
}

TEST(Value, StringsShortAndLongAndLoneSurrogatesSurvive) {
    Document doc;
    // Strings are kept unit by unit, with no repair of invalid UTF-16: the last two hold
    // surrogates without a partner, in the middle and at the end.
    const std::u16string texts[] = {u"", u"abc", u"seven!!", u"eight!!!", std::u16string(1000, u'x'),
                                    std::u16string(1, char16_t(0xD800)),
                                    std::u16string{u'a', char16_t(0xDC00), u'b', char16_t(0xD800), u'c', char16_t(0xDBFF)}};
    std::vector<Value> values;
    // The vector moves its nodes as it grows, so a short string held inside a node must read
    // correctly from its new address.
    for (const auto& t : texts) values.push_back(doc.string(t));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(values[i].isString());
        EXPECT_EQ(values[i].asString(), texts[i]) << i;
        // A copy of the node is the same string.
        const Value copy = values[i];
        EXPECT_EQ(copy.asString(), texts[i]) << i;
    }
    // Every length around the inline limit, with units that use both bytes, at an odd offset.
    const std::u16string units{char16_t(0xFFFF), u'\u0102', char16_t(0xD800), u'\u7F80', u'\u00FF',
                               u'z',              char16_t(0xDC01), u'\uABCD',         u'\u1234'};
    for (std::size_t length = 0; length <= units.size() - 1; ++length) {
        // Starting one unit in, the longest view takes units 1 to 8 and ends exactly at the end of
        // the nine units, so no view reads past them.
        const std::u16string_view text = std::u16string_view(units).substr(1, length);
        EXPECT_EQ(Value::string(text).asString(), text) << length;
        EXPECT_EQ(doc.string(text).asString(), text) << length;
        EXPECT_EQ(doc.string(text).asString().size(), length);
    }
}

// Readers that merged repeated keys themselves skip the second check, not the ordering.
TEST(Document, ObjectOfDistinctKeysOrdersIndexKeysAndFindsEveryKey) {
    for (int size : {3, 40}) {
        Document doc;
        std::vector<Member> members;
        for (int i = 0; i < size; ++i) {
            const std::string key = "key number " + std::to_string(i);
            members.push_back(doc.member(std::u16string(key.begin(), key.end()), Value::number(i)));
        }
        members.push_back(doc.member(u"7", Value::number(-7)));
        members.push_back(doc.member(u"2", Value::number(-2)));
        // The caller vouches that no key repeats, which holds here: the numbered keys differ from
        // each other and from 7 and 2.
        const Value v = doc.objectOfDistinctKeys(members.data(), members.size());
        const std::vector<std::u16string> keys = keysOf(v);
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(size + 2)) << size;
        EXPECT_EQ(keys[0], u"2");
        EXPECT_EQ(keys[1], u"7");
        EXPECT_EQ(keys[2], u"key number 0");
        for (int i = 0; i < size; ++i) {
            const std::string key = "key number " + std::to_string(i);
            const Value* found = v.asObject().find(std::u16string(key.begin(), key.end()));
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->asNumber(), i);
        }
        EXPECT_EQ(v.asObject().find(u"7")->asNumber(), -7);
    }
}

// Members filled in where the document keeps them make the object objectOfDistinctKeys makes of
// the same members: small ones without index keys stay in place, the others are ordered and indexed.
TEST(Document, ObjectBuiltInPlaceMatchesObjectOfDistinctKeys) {
    struct Case {
        const char* what;
        int plainKeys;
        bool indexKeys;
        bool inPlace;  // the object keeps the storage it was filled in
    };
    // Sixteen plain keys may stay where they were filled in, seventeen may not. Index keys force a
    // move even with five members in all, because 7 and 2 come last here and have to lead in
    // ascending order.
    const Case cases[] = {
        {"one key", 1, false, true},
        {"sixteen keys", 16, false, true},
        {"seventeen keys get a key table", 17, false, false},
        {"index keys go first", 3, true, false},
        {"many keys with index keys", 40, true, false},
    };
    for (const Case& c : cases) {
        Document doc;
        std::vector<Member> members;
        for (int i = 0; i < c.plainKeys; ++i) {
            // Odd members get short keys such as "k1" and even ones long keys such as "a longer
            // key 2", so both lengths occur in one object.
            const std::string key = i % 2 ? "k" + std::to_string(i) : "a longer key " + std::to_string(i);
            members.push_back(doc.member(std::u16string(key.begin(), key.end()), Value::number(i)));
        }
        if (c.indexKeys) {
            members.push_back(doc.member(u"7", Value::number(-7)));
            members.push_back(doc.member(u"2", Value::number(-2)));
        }
        // One spare place: a reader may fill fewer members than it asked room for.
        Member* place = doc.allocateMembers(members.size() + 1);
        // Placement new constructs each member in the room the document handed out. The spare
        // place at the end stays unfilled, so objectInPlace must be given the number filled, not
        // the number asked for.
        for (std::size_t i = 0; i < members.size(); ++i) new (&place[i]) Member(members[i]);
        const Value inPlace = doc.objectInPlace(place, members.size());
        const Value expected = doc.objectOfDistinctKeys(members.data(), members.size());
        EXPECT_EQ(keysOf(inPlace), keysOf(expected)) << c.what;
        EXPECT_TRUE(inPlace == expected) << c.what;
        // The address of the first member tells whether the object still uses the filled storage
        // or was laid out elsewhere.
        EXPECT_EQ(inPlace.asObject().begin() == place, c.inPlace) << c.what;
        for (const Member& m : members) {
            const Value* found = inPlace.asObject().find(m.key());
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(found->asNumber(), m.value().asNumber()) << c.what;
        }
    }
    Document doc;
    // No room and no members is a valid request and gives an empty object.
    EXPECT_TRUE(doc.objectInPlace(doc.allocateMembers(0), 0).asObject().empty());
}

// Reserved room, blocks of many megabytes and requests larger than any block hold their nodes.
TEST(Document, ReservedAndLargeBlocksKeepNodes) {
    Document doc;
    doc.reserve(std::size_t{3} << 20);
    auto text = [](int i) { return std::u16string(100, static_cast<char16_t>(u'a' + i % 26)); };
    std::vector<Value> strings;
    // These are 40000 times 100 two-byte units, 8,000,000 bytes of text, against the 3 << 20 =
    // 3,145,728 asked of reserve.
    for (int i = 0; i < 40000; ++i) strings.push_back(doc.string(text(i)));
    // This one string takes 6,291,456 bytes. The short string after it checks that ordinary
    // writing goes on once such a request has been met.
    const Value huge = doc.string(std::u16string(std::size_t{3} << 20, u'z'));
    const Value after = doc.string(u"written after the large one");
    // Reading back waits until everything is written, so a node overwritten by a later one is
    // caught. Neighbouring strings use different letters, which makes an overlap visible.
    for (int i = 0; i < 40000; ++i) ASSERT_EQ(strings[i].asString(), text(i));
    EXPECT_EQ(huge.asString().size(), std::size_t{3} << 20);
    EXPECT_EQ(huge.asString().back(), u'z');
    EXPECT_EQ(after.asString(), u"written after the large one");
}

// Lists grown in turn, with strings written between, across block ends: whether a list grows
// where it stands or moves, every item and every string stays.
TEST(Document, ListsGrownInTurnKeepTheirItems) {
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{1} << 20}) {
        Document doc;
        if (reserved) doc.reserve(reserved);
        Value alone = Value::array();
        Value first = Value::array();
        Value second = Value::array();
        std::vector<Value> strings;
        for (int i = 0; i < 20000; ++i) {
            // Append returns the list to use from then on. The result must replace the old value,
            // since the items may have moved.
            alone = doc.append(alone, Value::number(i));
            if (i % 3 == 0) first = doc.append(first, Value::number(i));
            if (i % 5 == 0) second = doc.append(second, Value::number(-i));
            if (i % 7 == 0) strings.push_back(doc.string(u"a string of some length " + std::u16string(i % 11, u'x')));
        }
        ASSERT_EQ(alone.asArray().size(), 20000u);
        for (int i = 0; i < 20000; ++i) ASSERT_EQ(alone.asArray()[i].asNumber(), i);
        // Item k was added at i = 3k, and in the second list at i = 5k with the sign turned.
        // String k was written at i = 7k, hence its (7 * k) % 11 trailing letters.
        for (std::size_t k = 0; k < first.asArray().size(); ++k) ASSERT_EQ(first.asArray()[k].asNumber(), 3.0 * k);
        for (std::size_t k = 0; k < second.asArray().size(); ++k) ASSERT_EQ(second.asArray()[k].asNumber(), -5.0 * k);
        for (std::size_t k = 0; k < strings.size(); ++k) {
            ASSERT_EQ(strings[k].asString(), u"a string of some length " + std::u16string((7 * k) % 11, u'x'));
        }
    }
}

TEST(Document, AppendGrowsAndAdoptKeepsNodesAlive) {
    Document doc;
    Value list = Value::array();
    for (int i = 0; i < 1000; ++i) list = doc.append(list, Value::number(i));
    ASSERT_EQ(list.asArray().size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(list.asArray()[i].asNumber(), i);
    const Value fixed[] = {Value::number(7)};
    // A list made from a fixed set of items can grow too, keeping the 7 in front of the new 8.
    const Value grown = doc.append(doc.array(fixed, 1), Value::number(8));
    ASSERT_EQ(grown.asArray().size(), 2u);
    EXPECT_EQ(grown.asArray()[1].asNumber(), 8);

    Value kept;
    {
        Document other;
        kept = other.string(std::u16string(100, u'q'));
        // After adopt, doc keeps the nodes of other alive, so kept can still be read once other is
        // gone. Its 100 units are far too many for the node itself to hold.
        doc.adopt(std::move(other));
    }
    EXPECT_EQ(kept.asString(), std::u16string(100, u'q'));
    // Moving a document leaves its nodes valid, adopted ones included: kept and list are read
    // without being fetched again.
    Document moved = std::move(doc);
    EXPECT_EQ(kept.asString(), std::u16string(100, u'q'));
    EXPECT_EQ(list.asArray()[999].asNumber(), 999);
}

TEST(Value, VeryDeepTreesCompareAndDieWithoutRecursion) {
    auto build = [](Document& doc) {
        Value cur = Value::array();
        for (int i = 0; i < 300000; ++i) {
            if (i % 2) {
                // The item is read from cur and the result assigned over it, so the document must
                // have its own copy of the item by then. The member built in the other branch
                // serves the same end.
                cur = doc.array(&cur, 1);
            } else {
                Member m = doc.member(u"k", cur);
                cur = doc.object(&m, 1);
            }
        }
        return cur;
    };
    // Two documents give two trees with no shared nodes, so equality has to be worked out through
    // all 300000 levels. Both trees are destroyed when the test ends, which must not recurse
    // either.
    Document a;
    Document b;
    const Value x = build(a);
    const Value y = build(b);
    EXPECT_TRUE(x == y);
}

}  // namespace
}  // namespace lumatrove
