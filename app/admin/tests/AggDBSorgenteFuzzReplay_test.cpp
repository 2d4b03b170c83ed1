// Replays the instruction-source fuzz corpus through the fuzz entry, so every test run checks it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/admin/tests/fuzz/AggDBSorgenteFuzzEntry.h"

TEST(AggDBSorgenteFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus";
    ASSERT_TRUE(fs::is_directory(dir));
    std::size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(zel_aggdb_fuzz::FuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}
