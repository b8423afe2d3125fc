#include "engine/wasm/log_batch.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wasm/page_interface.h"
#include "engine/wasm/wasm_bridge.h"

namespace lumatrove::wasm {

namespace {

struct Batch {
    std::string bytes;
    std::vector<std::int32_t> levels;
    std::vector<std::int32_t> byteLengths;
    std::vector<std::int32_t> unitLengths;
    std::int32_t header[page::kLogHeaderSize] = {};
};

Batch& batch() {
    static Batch b;
    return b;
}

// UTF-16 units of well-formed UTF-8: one per sequence, two for a four-byte one. Every byte is or-ed
// into `seen`, so the caller learns whether the text was ASCII alone.
std::int32_t unitsOf(const char* p, std::size_t n, unsigned& seen) {
    std::int32_t units = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        seen |= b;
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

}  // namespace

void addToBatch(DiagnosticLog& log) {
    Batch& b = batch();
    for (LogLine& line : log) {
        const auto level = static_cast<std::int32_t>(line.level);
        if (!b.levels.empty() && b.levels.back() == level) {
            b.bytes += '\n';
            b.bytes += line.text;
            b.byteLengths.back() += static_cast<std::int32_t>(line.text.size() + 1);
            continue;
        }
        b.levels.push_back(level);
        b.byteLengths.push_back(static_cast<std::int32_t>(line.text.size()));
        // The scene's trace arrives as one long run: take it over rather than copy it.
        if (b.bytes.empty()) b.bytes = std::move(line.text);
        else b.bytes += line.text;
    }
    log.clear();
}

}  // namespace lumatrove::wasm

using lumatrove::page::LogSlot;

// The batch as the page reads it; its lengths in UTF-16 units are counted here.
LT_EXPORT(lt_log_batch) const std::int32_t* lt_log_batch() {
    auto& b = lumatrove::wasm::batch();
    b.unitLengths.clear();
    std::size_t at = 0;
    unsigned seen = 0;
    for (std::int32_t n : b.byteLengths) {
        b.unitLengths.push_back(lumatrove::wasm::unitsOf(b.bytes.data() + at, std::size_t(n), seen));
        at += std::size_t(n);
    }
    auto put = [&](LogSlot slot, std::int32_t value) { b.header[int(slot)] = value; };
    put(LogSlot::bytes, lumatrove::wasm::addressOf(b.bytes.data()));
    put(LogSlot::byteLength, static_cast<std::int32_t>(b.bytes.size()));
    put(LogSlot::runCount, static_cast<std::int32_t>(b.levels.size()));
    put(LogSlot::runLevels, lumatrove::wasm::addressOf(b.levels.data()));
    put(LogSlot::runByteLengths, lumatrove::wasm::addressOf(b.byteLengths.data()));
    put(LogSlot::runUnitLengths, lumatrove::wasm::addressOf(b.unitLengths.data()));
    put(LogSlot::ascii, seen < 0x80 ? 1 : 0);
    return b.header;
}

// Frees the batch once the page has written it.
LT_EXPORT(lt_log_batch_clear) void lt_log_batch_clear() {
    auto& b = lumatrove::wasm::batch();
    std::string().swap(b.bytes);
    b.levels.clear();
    b.byteLengths.clear();
    b.unitLengths.clear();
}
