// The templates offered to a supplier order's document name: those of the first
// report folder named "08-".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/stock/U_CassettoOrdini.h"

namespace zelvora::test {
namespace {

// Builds a small report tree on disk and checks that the .zrp files of the first "08-" folder by
// name are returned, without its text file or the templates of the second one.
TEST(ReportOrdineFornitore, TheTemplatesOfTheFirstFolderStartingWith08) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path r = fs::temp_directory_path() / ("zel_cassetto_ordini_" + std::to_string(::getpid()));
    fs::remove_all(r);
    fs::create_directories(r / "08-Ordine Fornitore");
    fs::create_directories(r / "08-Zeta");
    fs::create_directories(r / "02-Fatture");
    for (const char* f : {"08-Ordine Fornitore/Ordine.zrp", "08-Ordine Fornitore/Ordine2.zrp",
                          "08-Ordine Fornitore/note.txt", "08-Zeta/Altro.zrp", "02-Fatture/Fattura.zrp"})
        std::ofstream(r / f) << "x";
    EXPECT_EQ(ReportOrdineFornitore(r.string()), (std::vector<std::string>{"Ordine.zrp", "Ordine2.zrp"}));
    // A root folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ReportOrdineFornitore((r / "manca").string()).empty());
    fs::remove_all(r);
}

}  // namespace
}  // namespace zelvora::test
