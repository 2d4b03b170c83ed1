// Replays the fuzz corpus through the fuzz entry, so every test run checks it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "libs/foundation/text/tests/fuzz/JsonFuzzEntry.h"

TEST(JsonFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus";
    ASSERT_TRUE(fs::is_directory(dir));
    constexpr std::size_t kMaxInputs = 2000, kMaxBytes = 1 << 20;
    std::size_t replayed = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Anything that is not a regular file, or is larger than 1 MiB, is passed over and not
        // counted.
        if (!entry.is_regular_file() || entry.file_size() > kMaxBytes) continue;
        // Counting comes before the test, so 2000 inputs run and the next one ends the loop.
        if (++replayed > kMaxInputs) break;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Names the corpus file in any failure reported while it runs.
        SCOPED_TRACE(entry.path().filename().string());
        zel_json_fuzz::FuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // Without this an empty directory would pass, as the loop would have nothing to check.
    EXPECT_GT(replayed, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}
