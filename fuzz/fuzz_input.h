// Turns a fuzzer's bytes into a text. The first byte picks the decoding: UTF-8 (bad sequences become
// U+FFFD), or raw UTF-16 code units, which lets lone surrogates reach the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/text_helpers.h"

namespace lumatrove::fuzz {

inline std::u16string textFromFuzzInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size == 0) return text;
    if (data[0] & 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        text = fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    return text;
}

}  // namespace lumatrove::fuzz
