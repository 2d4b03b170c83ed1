// Replays the INI fuzz corpus through the fuzz entry, so every test run checks it.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ini/tests/fuzz/IniFuzzEntry.h"
#include "testing/fuzz/ReplayCorpus.h"

TEST(IniFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus";
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_GT(zel::testing::ReplayCorpus(dir, zel_ini_fuzz::FuzzOne), 0u);
}
