// Builds the instruction file AggDB.ZelDB from its readable sources.
// Usage: zel_aggdb_compile <output AggDB.ZelDB> <source>...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/U_AggDBSorgente.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output AggDB.ZelDB> <source>...\n", argv[0]);
        return 2;
    }
    try {
        std::vector<zelvora::TVersioneAggDB> tutte;
        for (int i = 2; i < argc; ++i) {
            // Binary mode hands the reader the bytes of the source as they are, with no newline
            // translation.
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) throw std::runtime_error(std::string("cannot read ") + argv[i]);
            std::stringstream ss;
            ss << in.rdbuf();
            // A file a source names sits beside it.
            const std::filesystem::path cartella = std::filesystem::path(argv[i]).parent_path();
            const auto leggi = [&](const std::string& nome) {
                std::ifstream f(cartella / nome, std::ios::binary);
                if (!f) throw std::runtime_error("cannot read " + (cartella / nome).string());
                std::stringstream t;
                t << f.rdbuf();
                return t.str();
            };
            auto v = zelvora::LeggiSorgenteAggDB(ss.str(), argv[i], leggi);
            // The order is checked across files as well as inside one, so the sources must be
            // given in ascending order of version: if the first ends at 320, a second that starts
            // at 320 or 319 stops the build, while 321 is accepted.
            for (auto& x : v) {
                if (!tutte.empty() && x.versione <= tutte.back().versione)
                    throw std::runtime_error(std::string(argv[i]) + ": version " + std::to_string(x.versione) +
                                             " does not follow " + std::to_string(tutte.back().versione));
                tutte.push_back(std::move(x));
            }
        }
        // The output is written after the last source has been read and checked, so an unreadable
        // file or a version out of order ends the run before ScriviAggDB touches the output path.
        zelvora::ScriviAggDB(argv[1], tutte);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zel_aggdb_compile: %s\n", e.what());
        return 1;
    }
    return 0;
}
