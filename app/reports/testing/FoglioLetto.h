#pragma once
// A spreadsheet the program wrote, read back by an independent reader (openpyxl):
// each row of the first sheet, its cells as "type:value" joined by "|".
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Process.h"

namespace zelvora::test {

inline std::vector<std::string> RigheFoglio(const std::filesystem::path& file) {
    const zel::os::RunResult r = zel::os::Run(
        {"/usr/bin/python3", "-c",
         "import sys, openpyxl\n"
         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
         "for row in ws.iter_rows():\n"
         "  print('|'.join('%s:%s' % (c.data_type, c.value) for c in row))",
         file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    std::vector<std::string> righe;
    std::istringstream in(r.stdoutText);
    for (std::string riga; std::getline(in, riga);) righe.push_back(riga);
    return righe;
}

// The same cells one by one, row after row.
inline std::vector<std::string> CelleFoglio(const std::filesystem::path& file) {
    std::vector<std::string> celle;
    for (const std::string& riga : RigheFoglio(file)) {
        std::istringstream in(riga);
        for (std::string c; std::getline(in, c, '|');) celle.push_back(c);
    }
    return celle;
}

}  // namespace zelvora::test
