// Objects read from JSON text, around the size where the value tree switches from a linear key check to
// a hash index: repeated keys keep their first place with the later value, index keys come first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// The member names in key order, and the value of "k0" (which is repeated at the end).
std::vector<std::string> keysOf(const Value& v) {
    std::vector<std::string> keys;
    v.asObject().forEach([&](std::u16string_view k, const Value&) { keys.push_back(toUtf8(k)); });
    return keys;
}

TEST(JsonObjectBuilding, RepeatedAndIndexKeysAtEverySize) {
    for (int size : {1, 2, 15, 16, 17, 18, 40, 300}) {
        SCOPED_TRACE(size);
        std::string text = "{";
        std::vector<std::string> expected;
        // Index keys arrive out of order and after named ones; they still lead, ascending.
        for (int i = 0; i < size; ++i) {
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
            expected.push_back("k" + std::to_string(i));
        }
        text += "\"7\":1,\"3\":2,\"10\":3,\"k0\":\"later\"}";
        expected.insert(expected.begin(), {"3", "7", "10"});

        const ParseResult r = parseJson(fromUtf8(text));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(keysOf(r.value), expected);
        ASSERT_NE(r.value.root().asObject().find(u"k0"), nullptr);
        EXPECT_EQ(r.value.root().asObject().find(u"k0")->asString(), u"later");
        EXPECT_EQ(r.value.root().asObject().size(), expected.size());
        if (size > 1) EXPECT_EQ(r.value.root().asObject().find(u"k1")->asNumber(), 1);
    }
}

TEST(JsonObjectBuilding, EveryKeyRepeatedKeepsFirstPlacesAndLastValues) {
    std::string text = "{";
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(round) + ",";
    }
    text.back() = '}';
    const ParseResult r = parseJson(fromUtf8(text));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.root().asObject().size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(toUtf8(r.value.root().asObject().at(i).key()), "k" + std::to_string(i));
        EXPECT_EQ(r.value.root().asObject().at(i).value().asNumber(), 2);
    }
}

}  // namespace
}  // namespace lumatrove
