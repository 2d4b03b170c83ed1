/*
 * Changes a folder on disk and checks what its watch reports, in both ways of using it. In the
 * polling way, Collect alternates Poll and ReadEvents on the test's own thread. In the callback
 * way, Start passes changes to a function on another thread until Stop. Has searches the gathered
 * changes in any order, so those checks do not depend on the exact sequence.
 */
#include "platform/os/FolderWatch.h"
#include "platform/os/OsError.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace zel::os;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::vector<FolderChange> Collect(FolderWatch& watch)
{
    // Poll waits up to 200 ms for something to read, so collecting ends at the first quiet 200 ms.
    std::vector<FolderChange> all;
    while (watch.Poll(200ms))
        for (auto& change : watch.ReadEvents())
            all.push_back(std::move(change));
    return all;
}

// The old name is compared even when left out, so by default only a change without an old name
// matches.
bool Has(const std::vector<FolderChange>& changes, FolderChangeKind kind, const std::string& name,
         const std::string& oldName = {})
{
    for (const auto& change : changes)
        if (change.kind == kind && change.name == name && change.oldName == oldName)
            return true;
    return false;
}

}  // namespace

TEST(FolderWatch, ReportsCreateWriteRenameDelete)
{
    test::TestFolder folder;
    folder.WriteFile("outside/moved-in.txt");
    FolderWatch watch(folder / ".");
    // The "outside" folder was made before the watch, so it is not reported.
    EXPECT_TRUE(watch.ReadEvents().empty());

    folder.WriteFile("nuovo.txt", "contenuto");
    fs::rename(folder / "nuovo.txt", folder / "rinominato.txt");
    // The source folder is not watched, so there is no old name to pair and the arrival counts as
    // Created, not Renamed.
    fs::rename(folder / "outside/moved-in.txt", folder / "arrivato.txt");
    fs::create_directory(folder / "sotto");
    fs::remove(folder / "rinominato.txt");

    auto changes = Collect(watch);
    EXPECT_TRUE(Has(changes, FolderChangeKind::Created, "nuovo.txt"));
    EXPECT_TRUE(Has(changes, FolderChangeKind::Modified, "nuovo.txt"));
    EXPECT_TRUE(Has(changes, FolderChangeKind::Renamed, "rinominato.txt", "nuovo.txt"));
    EXPECT_TRUE(Has(changes, FolderChangeKind::Created, "arrivato.txt"));
    EXPECT_TRUE(Has(changes, FolderChangeKind::Created, "sotto"));
    EXPECT_TRUE(Has(changes, FolderChangeKind::Deleted, "rinominato.txt"));
    EXPECT_FALSE(Has(changes, FolderChangeKind::Created, "moved-in.txt"));  // sub-folders are not watched
}

TEST(FolderWatch, CallbackThreadSeesACreatedFileAndStops)
{
    test::TestFolder folder;
    FolderWatch watch(folder.Path());
    std::mutex mutex;
    std::condition_variable arrived;
    // Filled on the watch's thread and read here, so both sides hold the mutex.
    std::vector<FolderChange> seen;
    watch.Start([&](const FolderChange& change) {
        std::lock_guard lock(mutex);
        seen.push_back(change);
        arrived.notify_all();
    });
    folder.WriteFile("scontrino.txt");
    {
        std::unique_lock lock(mutex);
        // Creation comes before the write, so once Modified has arrived Created must be there too
        // and needs no wait of its own.
        EXPECT_TRUE(arrived.wait_for(lock, 5s, [&] { return Has(seen, FolderChangeKind::Modified, "scontrino.txt"); }));
        EXPECT_TRUE(Has(seen, FolderChangeKind::Created, "scontrino.txt"));
    }
    watch.Stop();
    folder.WriteFile("dopo.txt");
}

TEST(FolderWatch, CallbackErrorSurfacesOnStop)
{
    test::TestFolder folder;
    FolderWatch watch(folder.Path());
    // Set on the watch's thread and polled here for at most 500 × 10 ms = 5 s.
    std::atomic<bool> called{false};
    watch.Start([&](const FolderChange&) {
        called = true;
        throw std::runtime_error("rotto");
    });
    folder.WriteFile("x.txt");
    for (int i = 0; i < 500 && !called; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(called);
    // An exception cannot cross threads by itself: it has to be kept and thrown again here, with
    // its type intact.
    EXPECT_THROW(watch.Stop(), std::runtime_error);
}

TEST(FolderWatch, FolderGoneAndBadFolders)
{
    test::TestFolder folder;
    fs::create_directory(folder / "w");
    FolderWatch watch(folder / "w");
    fs::remove(folder / "w");
    auto changes = Collect(watch);
    ASSERT_FALSE(changes.empty());
    // Nothing can happen in a folder that no longer exists, so this change has to be the last.
    EXPECT_EQ(changes.back().kind, FolderChangeKind::FolderGone);

    folder.WriteFile("file.txt");
    EXPECT_THROW(FolderWatch(folder / "missing"), OsError);
    EXPECT_THROW(FolderWatch(folder / "file.txt"), OsError);
}
