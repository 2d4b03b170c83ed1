// The shop-answer fuzz target's corpus, replayed in every run with a bounded,
// seeded run of mutations of each input: every one ends in a result or an
// ordinary exception, never a crash or a request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "eshop/tests/fuzz/ShopAnswerEntry.h"

namespace fs = std::filesystem;

TEST(ShopAnswerCorpus, ReplaysWithoutCrashing) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "fuzz" / "corpus")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::mt19937 rng(20261217);
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ShopAnswerFuzzOne(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        for (int i = 0; i < 100 && !data.empty(); ++i) {
            std::string m = data;
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
                const std::size_t at = rng() % m.size();
                switch (rng() % 4) {
                    case 0: m[at] = static_cast<char>(rng()); break;
                    case 1: m.erase(at, 1 + rng() % 8); break;
                    case 2: m.insert(at, m.substr(rng() % m.size(), 1 + rng() % 16)); break;
                    case 3: m.resize(at); break;
                }
                if (m.empty()) break;
            }
            ShopAnswerFuzzOne(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
        }
    }
}
