// Replays the stored corpus of each reader and a bounded, seeded run of
// mutations of it: every input must end in a result or an ordinary
// exception, never in a crash, a hang or a foreign exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ShtcFuzzTargets.h"
#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

using namespace Zel::SHTC;
using namespace ShtcTest;

namespace {

class RuntimeDirCleanup : public ::testing::Environment {
public:
    // Called for its side effect: the directory is set up before the first test runs.
    void SetUp() override { RuntimeDir(); }
    void TearDown() override {
        std::error_code ec;
        // The error code overload keeps a failed deletion from throwing during teardown.
        std::filesystem::remove_all(RuntimeDir(), ec);
    }
};
// GoogleTest takes ownership of the environment. Registering it from a static initializer puts it
// in place before the tests run.
const auto* const g_cleanup = ::testing::AddGlobalTestEnvironment(new RuntimeDirCleanup);

std::vector<std::vector<std::uint8_t>> LoadCorpus(const std::string& name) {
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEL_TEST_DATA_DIR) + "/corpus/" + name))
        files.push_back(entry.path());
    // Directory order is unspecified. Sorting ties each file to the same stretch of random numbers
    // on every run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

std::vector<std::uint8_t> Mutate(std::vector<std::uint8_t> data, std::mt19937& rng) {
    int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        // Always below the size, or 0 for empty data, where just the insertion and the harmless
        // resize to 0 apply.
        std::size_t at = data.empty() ? 0 : rng() % data.size();
        switch (rng() % 6) {
            case 0: if (!data.empty()) data[at] ^= std::uint8_t(1u << (rng() % 8)); break;
            case 1: data.insert(data.begin() + std::ptrdiff_t(at), std::uint8_t(rng())); break;
            case 2: if (!data.empty()) data.erase(data.begin() + std::ptrdiff_t(at)); break;
            // Truncates: with 10 bytes and position 3, the first 3 remain.
            case 3: data.resize(at); break;
            case 4: if (!data.empty()) data[at] = 0xFF; break;
            case 5: if (!data.empty()) data[at] = std::uint8_t(rng() % 3); break;
        }
    }
    return data;
}

// Runs the reader on every seed and on mutations of it.
template <class F>
void Replay(const std::string& corpus, F&& reader, int mutationsPerSeed = 400) {
    auto seeds = LoadCorpus(corpus);
    // An empty corpus directory would otherwise pass, since 0 accepted inputs satisfy the final
    // check against 0 seeds.
    ASSERT_FALSE(seeds.empty());
    // The fixed seed makes a failure repeatable. One generator serves the whole corpus, so adding
    // a file changes the mutations of those sorted after it.
    std::mt19937 rng(20261217);
    int accepted = 0;
    auto run = [&](const std::vector<std::uint8_t>& input) {
        try {
            reader(input);
            ++accepted;
        } catch (const std::exception&) {
        } catch (...) {
            ADD_FAILURE() << "foreign exception";
        }
    };
    for (const auto& seed : seeds) {
        run(seed);
        // Mutate works on a copy, so each mutation starts from the intact seed and damage does not
        // pile up. By default one seed means 401 runs.
        for (int i = 0; i < mutationsPerSeed; ++i) run(Mutate(seed, rng));
    }
    EXPECT_GE(accepted, int(seeds.size()));  // the seeds themselves are read
}

}  // namespace

TEST(ShtcCorpus, RequestReader) {
    Replay("request", [](const std::vector<std::uint8_t>& in) { ShtcFuzz::RequestReader(in.data(), in.size()); });
}

TEST(ShtcCorpus, ResponseReader) {
    Replay("response", [](const std::vector<std::uint8_t>& in) { ShtcFuzz::ResponseReader(in.data(), in.size()); });
}

TEST(ShtcCorpus, FrameReceiver) {
    Replay("frame", [](const std::vector<std::uint8_t>& in) {
        // A frame of 40 bytes must yield 8. An input below 32 bytes has to end in an exception,
        // because the unsigned difference would wrap to a huge number.
        EXPECT_EQ(ShtcFuzz::FrameReceiver(in.data(), in.size()), in.size() - 32);
    });
}
