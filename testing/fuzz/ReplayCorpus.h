#pragma once
// The replay of a fuzz corpus in a test run: every file of the corpus folder (none
// over 1 MiB) through the fuzz entry, each under its file name's trace, none of them
// raising. Header only, on GoogleTest and the standard library alone, so any test
// target may include it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zel::testing {

// The number of inputs replayed.
template <class Entry>
std::size_t ReplayCorpus(const std::filesystem::path& dir, Entry&& fuzzOne) {
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(fuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    return replayed;
}

}  // namespace zel::testing
