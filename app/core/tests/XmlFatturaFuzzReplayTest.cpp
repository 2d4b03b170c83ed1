// Replays the e-invoice fuzz corpus through the fuzz entry, so every test run checks it.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/tests/fuzz/XmlFatturaFuzzEntry.h"
#include "testing/fuzz/ReplayCorpus.h"

TEST(XmlFatturaFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus";
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_GT(zel::testing::ReplayCorpus(dir, zel_fattura_fuzz::FuzzOne), 0u);
}
