/*
 * Lays out a temporary program folder whose Data.ini points its data root back at the same folder,
 * then fills in the numbered companies by copying template databases. Paths and connection
 * parameters are computed from company and year by the same naming rule as the copy. A separate
 * helper counts the rows of a database's tables, so that states before and after an operation can
 * be compared.
 */
#pragma once
// A test installation on the embedded engine: a program folder with Zelvora.ini
// and Res/Data.ini, and companies Az1..Azn copied from the build's template (the
// Dati database, optionally older years).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora::test {

namespace fs = std::filesystem;

class Installazione {
public:
    // With aziende = 2 and anni = {0, 3} this makes Az1 and Az2, each with Dati and Anno3, and
    // lists "1=Azienda 1" and "2=Azienda 2" under [Aziende].
    explicit Installazione(int aziende = 1, std::vector<int> anni = {0}) {
        fs::create_directories(Dir() / "Res");
        {
            std::ofstream zel(Dir() / "Zelvora.ini");
            zel << "[General]\nTipoLan=0\n";
        }
        std::ofstream data(Dir() / "Res" / "Data.ini");
        data << "[General]\nDataRoot=" << Dir().string() << "/\n[Aziende]\n";
        for (int n = 1; n <= aziende; ++n) {
            data << n << "=Azienda " << n << "\n";
            AggiungiAzienda(n, anni);
        }
    }

    // Makes folders and databases but does not touch Data.ini: a company added after construction
    // is not listed there. A year the template lacks makes copy_file throw.
    void AggiungiAzienda(int n, const std::vector<int>& anni) {
        const fs::path az = Dir() / ("Az" + std::to_string(n));
        for (const char* sotto : {"AutoBackup", "Img", "Report", "eCommerce"})
            fs::create_directories(az / sotto);
        for (int a : anni) {
            const std::string cartella = a == 0 ? "Dati" : "Anno" + std::to_string(a);
            fs::create_directories(az / cartella);
            fs::copy_file(zel::testing::CompanyTemplateDir() / cartella / "Zelvora.fdb", az / cartella / "Zelvora.fdb",
                          fs::copy_options::overwrite_existing);
        }
    }

    const fs::path& Dir() const { return dir_.Path(); }
    // Just builds the path; the year need not have been copied.
    std::string DbFile(int n, int anno = 0) const {
        return (Dir() / ("Az" + std::to_string(n)) / (anno == 0 ? "Dati" : "Anno" + std::to_string(anno)) /
                "Zelvora.fdb")
            .string();
    }
    zel::db::ConnectionParams Params(int n, int anno = 0) const {
        zel::db::ConnectionParams p;
        p.database = DbFile(n, anno);
        return p;
    }

private:
    zel::testing::TempDir dir_;
};

// Rows of every user table, by name.
inline std::vector<std::pair<std::string, long>> ContaRighe(const zel::db::ConnectionParams& p) {
    // Declared before the transaction, so it is destroyed after it.
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    std::vector<std::string> tabelle;
    {
        // Leaves out system tables and views. The order by name makes two results comparable
        // element by element; trim removes the padding of the fixed-length name.
        zel::db::Statement st(tr,
                              "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                              "and RDB$VIEW_BLR is null order by 1");
        while (st.Next())
            tabelle.push_back(st.GetString(0));
    }
    std::vector<std::pair<std::string, long>> out;
    for (const auto& t : tabelle) {
        // Quoted, so a name is taken exactly as stored, even in mixed case. The count gives one
        // row on an empty table too, so Next is not checked.
        zel::db::Statement st(tr, "select count(*) from \"" + t + "\"");
        st.Next();
        out.emplace_back(t, static_cast<long>(st.GetInt64(0)));
    }
    return out;
}

}  // namespace zelvora::test
