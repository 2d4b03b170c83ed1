// Replays the instruction-source fuzz corpus through the fuzz entry, so every test run checks it.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/admin/tests/fuzz/AggDBSorgenteFuzzEntry.h"
#include "testing/fuzz/ReplayCorpus.h"

TEST(AggDBSorgenteFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus";
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_GT(zel::testing::ReplayCorpus(dir, zel_aggdb_fuzz::FuzzOne), 0u);
}
