// Second and third YAML readers for the property targets: libfyaml parses the text, and its nodes become a
// value tree by our mapping rules (yaml_schema.h resolves plain scalars and core tags, keys
// become texts as our reader makes them), so any difference left is one of parsing.
#pragma once

#include <libfyaml.h>
#include <sanitizer/lsan_interface.h>
#include <setjmp.h>
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/core/value_tree.h"
#include "engine/yaml/yaml_schema.h"

namespace lumatrove::fuzz {

struct LibfyamlReading {
    enum Outcome { Accepted, Rejected, SeveralDocuments, NotMapped } outcome = Rejected;
    Document value;
    const char* notMapped = nullptr;  // why the tree could not be put in our terms
};

namespace detail {

constexpr std::u16string_view kCoreTagPrefix = u"tag:yaml.org,2002:";

class LibfyamlMapper {
public:
    LibfyamlMapper(Document& doc, yaml::Schema schema) : doc_(doc), schema_(schema) {}
    const char* failure = nullptr;

    Value map(fy_node* node, int depth) {
        if (failure) return Value::null();
        if (++nodes_ > 200000 || depth > 1000) return fail("too large once its aliases are expanded");
        if (fy_node_is_alias(node)) {
            fy_node* target = fy_node_resolve_alias(node);
            if (!target) return fail("an alias libfyaml cannot resolve");
            return map(target, depth + 1);
        }
        std::size_t tagLength = 0;
        const char* tagText = fy_node_get_tag(node, &tagLength);
        const std::u16string tag = tagText ? fromUtf8(std::string_view(tagText, tagLength)) : std::u16string();
        switch (fy_node_get_type(node)) {
            case FYNT_SCALAR: {
                std::size_t length = 0;
                const char* text = fy_node_get_scalar(node, &length);
                const std::u16string value = fromUtf8(std::string_view(text ? text : "", length));
                if (!tagText) {
                    return fy_node_get_style(node) == FYNS_PLAIN ? yaml::resolvePlainScalar(doc_, value, schema_)
                                                                  : doc_.string(value);
                }
                if (tag.compare(0, kCoreTagPrefix.size(), kCoreTagPrefix) == 0) {
                    const yaml::ScalarTag kind = yaml::scalarTagOf(std::u16string_view(tag).substr(kCoreTagPrefix.size()));
                    if (kind != yaml::ScalarTag::Unknown) {
                        if (auto resolved = yaml::resolveTaggedScalar(doc_, kind, value, schema_)) return *resolved;
                    }
                }
                return doc_.string(value);  // "!", unknown tags and misfits read as their text
            }
            case FYNT_SEQUENCE: {
                std::vector<Value> items;
                void* it = nullptr;
                while (fy_node* item = fy_node_sequence_iterate(node, &it)) items.push_back(map(item, depth + 1));
                return doc_.array(items.data(), items.size());
            }
            case FYNT_MAPPING: {
                std::vector<Member> members;
                void* it = nullptr;
                while (fy_node_pair* pair = fy_node_mapping_iterate(node, &it)) {
                    const Value key = map(fy_node_pair_key(pair), depth + 1);
                    std::u16string keyText;
                    switch (key.kind()) {
                        case ValueKind::Null: break;
                        case ValueKind::Boolean: keyText = key.asBoolean() ? u"true" : u"false"; break;
                        case ValueKind::Number: keyText = NumberText(key.asNumber()); break;
                        case ValueKind::String: keyText = key.asString(); break;
                        default: return fail("a collection used as a key");
                    }
                    members.push_back(doc_.member(keyText, map(fy_node_pair_value(pair), depth + 1)));
                }
                return doc_.object(members.data(), members.size());
            }
        }
        return fail("a node of an unknown type");
    }

private:
    Value fail(const char* why) {
        if (!failure) failure = why;
        return Value::null();
    }
    Document& doc_;
    yaml::Schema schema_;
    std::size_t nodes_ = 0;
};

}  // namespace detail

// libfyaml 0.7.12 can crash on its own error paths (a null write while freeing its parser after
// "cannot use tab for indentation of block entry"). A crash inside a libfyaml call is taken as its
// refusal of the text; any other crash still goes to the sanitizer's handler.
namespace detail {
inline sigjmp_buf g_libfyamlCrash;
inline volatile sig_atomic_t g_inLibfyaml = 0;
inline struct sigaction g_sanitizerSegv;
inline std::size_t g_libfyamlCrashes = 0;

inline void onSegv(int sig, siginfo_t* info, void* context) {
    if (g_inLibfyaml) siglongjmp(g_libfyamlCrash, 1);
    if (g_sanitizerSegv.sa_flags & SA_SIGINFO) {
        g_sanitizerSegv.sa_sigaction(sig, info, context);
    } else if (g_sanitizerSegv.sa_handler != SIG_DFL && g_sanitizerSegv.sa_handler != SIG_IGN) {
        g_sanitizerSegv.sa_handler(sig);
    } else {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}
}  // namespace detail

// Call once, from LLVMFuzzerInitialize (after the sanitizer has set its handler).
inline void catchLibfyamlCrashes() {
    struct sigaction action {};
    action.sa_sigaction = detail::onSegv;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &detail::g_sanitizerSegv);
}

// Reads a UTF-8 text with libfyaml (YAML 1.2 by default, aliases resolved by us so that "<<" stays
// an ordinary key, as in our reader) and maps its one document.
inline LibfyamlReading readWithLibfyaml(std::string_view utf8, yaml::Schema schema) {
    LibfyamlReading reading;
    if (sigsetjmp(detail::g_libfyamlCrash, 1) != 0) {
        detail::g_inLibfyaml = 0;
        __lsan_enable();
        ++detail::g_libfyamlCrashes;  // its memory is lost; rare enough not to matter
        return LibfyamlReading{};
    }
    detail::g_inLibfyaml = 1;
    __lsan_disable();  // what a crash leaves behind is not a leak of ours
    // Its error messages go nowhere: refusals are counted, not read.
    static fy_diag* const silent = [] {
        fy_diag_cfg diagCfg;
        fy_diag_cfg_default(&diagCfg);
        diagCfg.fp = nullptr;
        diagCfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
        return fy_diag_create(&diagCfg);
    }();
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
    cfg.diag = silent;
    fy_parser* parser = fy_parser_create(&cfg);
    if (!parser || fy_parser_set_string(parser, utf8.data(), utf8.size()) != 0) {
        if (parser) fy_parser_destroy(parser);
        detail::g_inLibfyaml = 0;
        __lsan_enable();
        return reading;
    }
    fy_document* first = fy_parse_load_document(parser);
    if (first && !fy_parser_get_stream_error(parser)) {
        fy_document* second = fy_parse_load_document(parser);
        if (second) {
            reading.outcome = LibfyamlReading::SeveralDocuments;
            fy_parse_document_destroy(parser, second);
        } else if (!fy_parser_get_stream_error(parser)) {
            detail::LibfyamlMapper mapper(reading.value, schema);
            fy_node* root = fy_document_root(first);
            detail::g_inLibfyaml = 0;  // the mapping runs our schema code: its crashes are ours
            reading.value.setRoot(root ? mapper.map(root, 0) : Value::null());
            detail::g_inLibfyaml = 1;
            reading.outcome = mapper.failure ? LibfyamlReading::NotMapped : LibfyamlReading::Accepted;
            reading.notMapped = mapper.failure;
        }
    }
    if (first) fy_parse_document_destroy(parser, first);
    fy_parser_destroy(parser);
    detail::g_inLibfyaml = 0;
    __lsan_enable();
    return reading;
}

}  // namespace lumatrove::fuzz

#include <yaml.h>

#include <map>

namespace lumatrove::fuzz {

// The same mapping over libyaml's events: the tie-breaker where libfyaml and we differ, as
// libfyaml 0.7.12 has faults of its own (it can hand back bytes that are not in the text).
// Accepted only for exactly one document that maps in our terms.
inline bool readWithLibyaml(std::string_view utf8, yaml::Schema schema, Document& out) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) return false;
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    struct Frame {
        bool mapping;
        std::vector<Value> items;
        std::vector<Member> members;
        bool haveKey = false;
        std::u16string key;
        std::string anchor;
    };
    std::vector<Frame> stack;
    std::map<std::string, Value> anchors;
    int documents = 0;
    bool ok = true, done = false;
    std::size_t events = 0;
    auto deliver = [&](Value v) {
        if (stack.empty()) {
            out.setRoot(v);
            return;
        }
        Frame& f = stack.back();
        if (!f.mapping) {
            f.items.push_back(v);
        } else if (!f.haveKey) {
            switch (v.kind()) {
                case ValueKind::Null: f.key.clear(); break;
                case ValueKind::Boolean: f.key = v.asBoolean() ? u"true" : u"false"; break;
                case ValueKind::Number: f.key = NumberText(v.asNumber()); break;
                case ValueKind::String: f.key = v.asString(); break;
                default: ok = false;  // a collection used as a key: not mapped here
            }
            f.haveKey = true;
        } else {
            f.members.push_back(out.member(f.key, v));
            f.haveKey = false;
        }
    };
    while (ok && !done) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event) || ++events > 200000) {
            ok = false;
            break;
        }
        const auto anchorOf = [](const yaml_char_t* a) { return a ? std::string(reinterpret_cast<const char*>(a)) : std::string(); };
        switch (event.type) {
            case YAML_STREAM_END_EVENT: done = true; break;
            case YAML_DOCUMENT_START_EVENT: ok = ++documents == 1; break;
            case YAML_ALIAS_EVENT: {
                const auto found = anchors.find(anchorOf(event.data.alias.anchor));
                if (found == anchors.end()) ok = false;
                else deliver(found->second);
                break;
            }
            case YAML_SCALAR_EVENT: {
                const std::u16string text = fromUtf8(std::string_view(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length));
                const std::string tag = anchorOf(event.data.scalar.tag);
                Value v;
                if (tag.empty()) {
                    v = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE ? yaml::resolvePlainScalar(out, text, schema) : out.string(text);
                } else {
                    v = out.string(text);
                    const std::u16string wide = fromUtf8(tag);
                    if (wide.compare(0, detail::kCoreTagPrefix.size(), detail::kCoreTagPrefix) == 0) {
                        const yaml::ScalarTag kind = yaml::scalarTagOf(std::u16string_view(wide).substr(detail::kCoreTagPrefix.size()));
                        if (kind != yaml::ScalarTag::Unknown) {
                            if (auto resolved = yaml::resolveTaggedScalar(out, kind, text, schema)) v = *resolved;
                        }
                    }
                }
                if (event.data.scalar.anchor) anchors[anchorOf(event.data.scalar.anchor)] = v;
                deliver(v);
                break;
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT:
                stack.push_back(Frame{event.type == YAML_MAPPING_START_EVENT, {}, {}, false, {},
                                      anchorOf(event.type == YAML_MAPPING_START_EVENT ? event.data.mapping_start.anchor
                                                                                     : event.data.sequence_start.anchor)});
                ok = stack.size() <= 1000;
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                Frame f = std::move(stack.back());
                stack.pop_back();
                const Value v = f.mapping ? out.object(f.members.data(), f.members.size()) : out.array(f.items.data(), f.items.size());
                if (!f.anchor.empty()) anchors[f.anchor] = v;
                deliver(v);
                break;
            }
            default: break;
        }
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return ok && done && documents == 1;
}

}  // namespace lumatrove::fuzz
