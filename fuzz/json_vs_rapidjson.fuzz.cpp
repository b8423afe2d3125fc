// parseJson against RapidJSON (full-precision numbers, iterative parser, UTF-16 in and out): the
// same accept or reject on every text, and where both accept, the same tree: numbers bit-equal,
// strings equal code unit for code unit, a repeated key in its first place with the later value,
// in our key order (index keys first).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// RapidJSON asserts on a lone low surrogate escape; note it instead of stopping.
namespace { bool g_rapidjsonAsserted = false; }
#define RAPIDJSON_ASSERT(x) ((x) ? (void)0 : (void)(g_rapidjsonAsserted = true))
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/json/json_reader.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;
using RapidDocument = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
using RapidValue = RapidDocument::ValueType;

// A length-bounded UTF-16 stream: RapidJSON's string streams stop at the first U+0000.
struct Utf16Stream {
    using Ch = char16_t;
    const char16_t* begin;
    const char16_t* p;
    const char16_t* end;
    Ch Peek() const { return p < end ? *p : 0; }
    Ch Take() { return p < end ? *p++ : 0; }
    std::size_t Tell() const { return static_cast<std::size_t>(p - begin); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
};

// Where the rules differ on purpose, in one place. Returns true when the difference explains why
// only one side accepted.
//  - A \u escape of a lone surrogate: we keep the code unit, RapidJSON refuses a lone high one
//    and asserts on a lone low one.
//  - Nesting: we refuse more than kJsonMaxDepth levels; RapidJSON's iterative parser has no bound.
//  - Magnitude: a number beyond the double range reads as +-Infinity here; RapidJSON refuses it.
//  - U+0000 in the text: both must refuse, but RapidJSON's stream cannot carry it, so we alone
//    are asked.
//  - A number of more than kLongestNumberForRapidJson characters: RapidJSON's full-precision path
//    misreads long runs of leading fraction zeros and reads outside its power table after a few
//    hundred of them, so such texts are read by us alone (wrong values below the bound are
//    settled by strtod, see oursIsRight).
constexpr std::size_t kLongestNumberForRapidJson = 200;
// Its power table also ends too soon for a small exponent after a long fraction
// ("-0.000…0003e-308"): texts whose exponent minus fraction digits passes -300 are ours alone.
bool rapidJsonPowerOutOfTable(const std::string& number) {
    const std::size_t dot = number.find('.');
    const std::size_t e = number.find_first_of("eE");
    const long fraction = dot == std::string::npos ? 0 : static_cast<long>((e == std::string::npos ? number.size() : e) - dot - 1);
    const long exponent = e == std::string::npos ? 0 : std::clamp(std::strtol(number.c_str() + e + 1, nullptr, 10), -100000L, 100000L);
    return exponent - fraction < -300;
}
bool deliberateDifference(const ParseResult& ours, rapidjson::ParseErrorCode theirs) {
    if (!ours.ok) return ours.error.find("nesting deeper than") != std::string::npos;
    return theirs == rapidjson::kParseErrorStringUnicodeSurrogateInvalid || theirs == rapidjson::kParseErrorNumberTooBig ||
           g_rapidjsonAsserted;
}
// RapidJSON stores "-0" (no fraction or exponent) as the integer 0, losing the sign.
bool sameNumber(double ours, const RapidValue& theirs) {
    if ((theirs.IsInt64() || theirs.IsUint64()) && ours == 0 && theirs.GetDouble() == 0) return true;
    return fuzz::sameNumber(ours, theirs.GetDouble());
}

// RapidJSON's full-precision path has its own faults (a long run of zeros after "-0." reads as a
// tiny number instead of -0). Where the two disagree, the C library's correctly rounded strtod of
// the number's text decides; a RapidJSON fault is counted and shown, not a failure.
std::size_t g_rapidjsonNumberFaults = 0;
using NumberTexts = std::unordered_map<const RapidValue*, std::string>;
bool oursIsRight(double ours, const std::string& digits) {
    const double reference = std::strtod(digits.c_str(), nullptr);
    if (!fuzz::sameNumber(ours, reference)) return false;
    if (g_rapidjsonNumberFaults++ < 20) std::fprintf(stderr, "RapidJSON misreads the number %s\n", digits.c_str());
    return true;
}

// The texts of the numbers outside strings, in order (rough on a text that is not JSON).
std::vector<std::string> numberTokens(std::u16string_view text) {
    std::vector<std::string> tokens;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (inString) {
            if (c == u'\\') ++i;
            else if (c == u'"') inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
            std::string token;
            while (i < text.size() && std::u16string_view(u"0123456789+-.eE").find(text[i]) != std::u16string_view::npos) {
                token.push_back(static_cast<char>(text[i++]));
            }
            --i;
            tokens.push_back(std::move(token));
        }
    }
    return tokens;
}

// Each of RapidJSON's numbers with its text: the number tokens of a text it accepted, in order,
// are its number values in document order (every repeated member included).
NumberTexts numberTexts(const std::vector<std::string>& tokens, const RapidValue& root) {
    NumberTexts texts;
    std::size_t next = 0;
    std::vector<const RapidValue*> todo{&root};
    while (!todo.empty()) {
        const RapidValue* v = todo.back();
        todo.pop_back();
        if (v->IsNumber() && next < tokens.size()) texts[v] = tokens[next++];
        if (v->IsArray()) {
            for (rapidjson::SizeType i = v->Size(); i-- > 0;) todo.push_back(&(*v)[i]);
        } else if (v->IsObject()) {
            for (auto m = v->MemberEnd(); m != v->MemberBegin();) todo.push_back(&(--m)->value);
        }
    }
    return texts;
}

bool sameTree(const Value& ours, const RapidValue& theirs, const NumberTexts& texts) {
    std::vector<std::pair<const Value*, const RapidValue*>> todo{{&ours, &theirs}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        switch (x->kind()) {
            case ValueKind::Null:
                if (!y->IsNull()) return false;
                break;
            case ValueKind::Boolean:
                if (!y->IsBool() || y->GetBool() != x->asBoolean()) return false;
                break;
            case ValueKind::Number:
                if (!y->IsNumber()) return false;
                if (!sameNumber(x->asNumber(), *y)) {
                    const auto found = texts.find(y);
                    const std::string digits = found == texts.end() ? std::string() : found->second;
                    if (oursIsRight(x->asNumber(), digits)) break;
                    std::fprintf(stderr, "number %s: ours %.17g, RapidJSON's %.17g\n", digits.c_str(), x->asNumber(), y->GetDouble());
                    return false;
                }
                break;
            case ValueKind::String:
                if (!y->IsString() || std::u16string_view(y->GetString(), y->GetStringLength()) != x->asString()) return false;
                break;
            case ValueKind::Array:
                if (!y->IsArray() || y->Size() != x->asArray().size()) return false;
                for (rapidjson::SizeType i = 0; i < y->Size(); ++i) todo.push_back({&x->asArray()[i], &(*y)[i]});
                break;
            case ValueKind::Object: {
                if (!y->IsObject()) return false;
                // RapidJSON keeps every member; a repeated key keeps its first place, the later value.
                struct Entry {
                    std::u16string_view key;
                    const RapidValue* value;
                };
                std::vector<Entry> members;
                for (auto m = y->MemberBegin(); m != y->MemberEnd(); ++m) {
                    const std::u16string_view key(m->name.GetString(), m->name.GetStringLength());
                    bool seen = false;
                    for (Entry& e : members) {
                        if (e.key == key) {
                            e.value = &m->value;
                            seen = true;
                            break;
                        }
                    }
                    if (!seen) members.push_back({key, &m->value});
                }
                // Our key order: index keys ("0", "17") first, ascending, as JavaScript orders them.
                std::stable_partition(members.begin(), members.end(), [](const Entry& e) { return isArrayIndexKey(e.key); });
                std::stable_sort(members.begin(), members.end(), [](const Entry& a, const Entry& b) {
                    std::uint32_t i = 0, j = 0;
                    return isArrayIndexKey(a.key, &i) && isArrayIndexKey(b.key, &j) && i < j;
                });
                if (members.size() != x->asObject().size()) return false;
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (x->asObject()[i].key() != members[i].key) return false;
                    todo.push_back({&x->asObject()[i].value(), members[i].value});
                }
                break;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::textFromFuzzInput(data, size);
    const ParseResult ours = parseJson(text);
    if (text.find(u'\0') != std::u16string::npos) {
        if (ours.ok) fuzz::propertyFailed("read a text holding U+0000", text);
        return 0;
    }
    const std::vector<std::string> tokens = numberTokens(text);
    for (const std::string& t : tokens) {
        if (t.size() > kLongestNumberForRapidJson || rapidJsonPowerOutOfTable(t)) return 0;
    }
    g_rapidjsonAsserted = false;
    RapidDocument theirs;
    Utf16Stream in{text.data(), text.data(), text.data() + text.size()};
    theirs.ParseStream<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag, rapidjson::UTF16<char16_t>>(in);
    const rapidjson::ParseErrorCode code = theirs.GetParseError();
    if (ours.ok != (code == rapidjson::kParseErrorNone) && !deliberateDifference(ours, code)) {
        std::fprintf(stderr, "ours: %s; RapidJSON: %s at %zu\n", ours.ok ? "accepted" : ours.error.c_str(),
                     code == rapidjson::kParseErrorNone ? "accepted" : rapidjson::GetParseError_En(code), theirs.GetErrorOffset());
        fuzz::propertyFailed("accept or reject differs from RapidJSON", text);
    }
    if (ours.ok && code == rapidjson::kParseErrorNone && !g_rapidjsonAsserted) {
        if (!sameTree(ours.value, theirs, numberTexts(tokens, theirs))) fuzz::propertyFailed("tree differs from RapidJSON's", text);
    }
    return 0;
}
