/*
 * Runs a support SQL script on an open connection and reports its progress as lines of text. The
 * script is split into steps before a transaction is opened; statements run in the current one,
 * and a COMMIT or ROLLBACK step ends it and puts a new one in its place. Database errors while a
 * step runs are reported with the statement and its position, other exceptions by their text
 * alone.
 */
#include "app/admin/manutenzione/U_ProcedureFirebird.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Only the name is looked at, the file is not opened: "fix.ZelSql" passes, "fix.sql" does not.
bool FileScript(const std::string& percorso) {
    const std::string ext = zel::UpperCase(std::filesystem::path(percorso).extension().string());
    return ext == ".ZELSP" || ext == ".ZELSQL";
}

bool EseguiScript(zel::db::Connection& conn, std::string_view script, std::vector<std::string>& righe,
                  const CRisultatiAggiornati& aggiornati) {
    const auto mostra = [&] {
        if (aggiornati) aggiornati(righe);
    };
    // Replaces whatever the caller left in the list. Indexes 1 and 2 are overwritten at each step,
    // so later lines must be appended after these three.
    righe = {"---------------------- INIZIO SCRIPT ---------------", "", ""};
    mostra();
    bool riuscito = false;
    // Declared outside the try so that the handler below can reach it; still empty if splitting
    // the script throws.
    std::optional<zel::db::Transaction> tr;
    try {
        const auto comandi = zel::db::SplitSqlScriptLines(script);
        tr.emplace(conn);
        int nComando = 1;
        bool errore = false;
        for (const auto& c : comandi) {
            righe[1] = "---------------------- inizio comando " + std::to_string(nComando) + " ---------------";
            mostra();
            try {
                // the script's own COMMIT ends the transaction, so that what its DDL
                // created is there for the statements after it
                if (c.step == zel::db::SqlScriptStep::Statement) {
                    tr->Execute(c.text);
                } else {
                    if (c.step == zel::db::SqlScriptStep::Commit)
                        tr->Commit();
                    else
                        tr->Rollback();
                    tr.emplace(conn);
                }
            } catch (const zel::db::DbError& e) {
                // COMMIT and ROLLBACK steps count too: in "A; COMMIT; B;" a failing B is number 3,
                // while the "fine comando" line still says 2.
                righe.push_back("----------------------ScriptExecuteError---------------");
                righe.push_back("StatementNo: " + std::to_string(nComando));
                righe.push_back("Line: " + std::to_string(c.line));
                righe.push_back("Statement:");
                std::istringstream testo(c.text);
                for (std::string r; std::getline(testo, r);) righe.push_back(r);
                righe.push_back("");
                righe.push_back("SQLCode: " + std::to_string(e.SqlCode()));
                righe.push_back("Msg: " + e.Message());
                mostra();
                tr->Rollback();
                errore = true;
                break;
            }
            righe[2] = "---------------------- fine comando " + std::to_string(nComando) + " ---------------";
            ++nComando;
            mostra();
        }
        if (!errore && tr->IsActive()) {
            // Success is set only once this returns: a commit that throws leaves the result false.
            tr->Commit();
            riuscito = true;
        }
    } catch (const std::exception& e) {
        righe.push_back("Errore esecuzione script");
        righe.push_back(e.what());
        if (tr && tr->IsActive()) {
            try {
                tr->Rollback();
            } catch (const std::exception&) {
                // the attachment is gone: nothing of the script was kept
            }
        }
    }
    righe.push_back("---------------------- FINE SCRIPT ---------------");
    mostra();
    return riuscito;
}

}  // namespace zelvora
