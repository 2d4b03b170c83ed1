/*
 * Compiles the readable upgrade script into the SQLite instruction file. LeggiSorgenteAggDB walks
 * the text line by line and gathers plain lines in corpo; at the next directive, or at the end,
 * ChiudiComando moves them into the open step. corrente points at that step and is null where
 * command text is not allowed. The resulting versions, with their numbered steps, go to
 * ScriviAggDB. Syntax errors are thrown as ErroreSorgenteAggDB, naming the source.
 */
#include "app/admin/U_AggDBSorgente.h"

#include "app/admin/U_DatiRiferimento.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Sqlite.h"

namespace zelvora {

using namespace zel;

namespace {

std::vector<std::string> Parole(std::string_view riga) {
    std::vector<std::string> out;
    std::istringstream in{std::string(riga)};
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// test is the number stored in TEST; nomi is how many names must follow the test in the script.
struct Guardia { int test; int nomi; };

const std::map<std::string, Guardia>& Guardie() {
    static const std::map<std::string, Guardia> g = {
        {"TestCampo", {1, 2}},      {"TestDominio", {2, 1}},   {"TestFunzione", {3, 1}},  {"TestGeneratore", {4, 1}},
        {"TestIndice", {5, 2}},     {"TestProcedura", {6, 1}}, {"TestTabella", {7, 1}},   {"TestTrigger", {8, 2}},
    };
    return g;
}

// stoi accepts a numeric prefix, so the characters it read must cover the whole string: "12a"
// stops after 2 of 3 and is refused. Empty or overflowing text throws inside stoi and ends in the
// same error.
int Intero(const std::string& s, const std::string& dove) {
    try {
        std::size_t n = 0;
        int v = std::stoi(s, &n);
        if (n == s.size()) return v;
    } catch (const std::exception&) {
    }
    throw ErroreSorgenteAggDB(dove + "not an integer: '" + s + "'");
}

// Drops outer blank lines, keeps inner ones and always leaves righe empty for the next step. With
// a null istr the lines are just discarded.
void ChiudiComando(std::vector<std::string>& righe, TIstruzioneAggDB* istr) {
    while (!righe.empty() && Trim(righe.back()).empty()) righe.pop_back();
    std::size_t primo = 0;
    while (primo < righe.size() && Trim(righe[primo]).empty()) ++primo;
    if (istr) {
        std::string t;
        for (std::size_t i = primo; i < righe.size(); ++i) {
            if (i > primo) t += '\n';
            t += righe[i];
        }
        // Assigned, not appended: the command is the text gathered since the latest directive.
        istr->comando = std::move(t);
    }
    righe.clear();
}

}  // namespace

std::vector<TVersioneAggDB> LeggiSorgenteAggDB(std::string_view testo, std::string_view nome, const CLeggiFileAggDB& leggi) {
    std::vector<TVersioneAggDB> out;
    std::vector<std::string> corpo;
    // Points into the last version's list, whose elements can move when it grows. Each directive
    // that adds a version or steps therefore sets it again or clears it.
    TIstruzioneAggDB* corrente = nullptr;
    int numeroRiga = 0;
    std::size_t start = 0;
    // The end is marked by size() + 1, so what follows the last newline is read even when empty;
    // an empty text takes one pass and gives no versions.
    while (start <= testo.size()) {
        auto e = testo.find('\n', start);
        std::string riga(testo.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start));
        start = e == std::string_view::npos ? testo.size() + 1 : e + 1;
        ++numeroRiga;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        const std::string dove = std::string(nome) + ":" + IntToStr(numeroRiga) + ": ";
        // Skipped after counting, so line numbers in errors stay true. This holds inside commands
        // too: a command line cannot begin with '#'.
        if (!riga.empty() && riga[0] == '#') continue;
        // Only an '@' in the first column makes a directive; an indented one is command text.
        if (riga.empty() || riga[0] != '@') {
            if (!corrente) {
                if (Trim(riga).empty()) continue;
                throw ErroreSorgenteAggDB(dove + "text outside an @step");
            }
            corpo.push_back(riga);
            continue;
        }
        // Must come before the directive is handled, which may change corrente or move the step it
        // points at.
        ChiudiComando(corpo, corrente);
        auto w = Parole(riga);
        if (w[0] == "@version") {
            if (w.size() < 3) throw ErroreSorgenteAggDB(dove + "@version needs a number and a date");
            TVersioneAggDB v;
            v.versione = Intero(w[1], dove);
            int y = 0, m = 0, d = 0;
            TDateTime dt;
            // The length check forces two-digit months and days, which sscanf alone would not:
            // "2023-5-10" has 9 characters and is refused.
            if (w[2].size() != 10 || std::sscanf(w[2].c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || !TryEncodeDate(y, m, d, dt))
                throw ErroreSorgenteAggDB(dove + "bad date '" + w[2] + "' (yyyy-mm-dd)");
            v.data = w[2];
            // Cut from the raw line rather than joined from the words, so spacing inside the
            // description survives.
            auto pos = riga.find(w[2]) + w[2].size();
            v.descrizione = Trim(riga.substr(pos));
            if (!out.empty() && v.versione <= out.back().versione)
                throw ErroreSorgenteAggDB(dove + "versions must ascend: " + w[1] + " after " + IntToStr(out.back().versione));
            out.push_back(std::move(v));
            corrente = nullptr;
        } else if (w[0] == "@step") {
            if (out.empty()) throw ErroreSorgenteAggDB(dove + "@step before any @version");
            if (w.size() < 2) throw ErroreSorgenteAggDB(dove + "@step needs a guard");
            TIstruzioneAggDB istr;
            std::size_t i = 1;
            if (w[1] == "always") {
                istr.test = 0;
                i = 2;
            } else if (w[1] == "exists" || w[1] == "missing") {
                if (w.size() < 3) throw ErroreSorgenteAggDB(dove + "@step " + w[1] + " needs a test");
                auto g = Guardie().find(w[2]);
                if (g == Guardie().end()) throw ErroreSorgenteAggDB(dove + "unknown test '" + w[2] + "'");
                istr.test = g->second.test;
                istr.rTest = w[1] == "exists" ? 1 : 0;
                // "@step missing TestCampo MY_MAIL PORTA" has the five words that two names need:
                // PORTA is w[4] and options start at index 5.
                if (w.size() < 3 + static_cast<std::size_t>(g->second.nomi))
                    throw ErroreSorgenteAggDB(dove + w[2] + " needs " + IntToStr(g->second.nomi) + " name(s)");
                istr.param1 = w[3];
                if (g->second.nomi == 2) istr.param2 = w[4];
                i = 3 + g->second.nomi;
            } else if (w[1].rfind("test=", 0) == 0) {
                // The number is not checked against Guardie(); expected result and names come from
                // the options r_test, param1 and param2.
                istr.test = Intero(w[1].substr(5), dove);
                i = 2;
            } else {
                throw ErroreSorgenteAggDB(dove + "unknown guard '" + w[1] + "'");
            }
            // Options are applied after the guard, so r_test or param1 given here replaces what
            // the guard set. The split is at the first '=', so a value may contain others.
            for (; i < w.size(); ++i) {
                auto eq = w[i].find('=');
                if (eq == std::string::npos) throw ErroreSorgenteAggDB(dove + "unexpected '" + w[i] + "'");
                const std::string k = w[i].substr(0, eq), val = w[i].substr(eq + 1);
                if (k == "mode") istr.modalita = Intero(val, dove);
                else if (k == "r_test") istr.rTest = Intero(val, dove);
                else if (k == "param1") istr.param1 = val;
                else if (k == "param2") istr.param2 = val;
                else throw ErroreSorgenteAggDB(dove + "unknown option '" + k + "'");
            }
            // Matches the VARCHAR(50) of PARAM1 and PARAM2, a width SQLite does not enforce.
            // size() counts bytes, so accented letters in UTF-8 take more than one.
            if (istr.param1.size() > 50 || istr.param2.size() > 50) throw ErroreSorgenteAggDB(dove + "names are at most 50 characters");
            auto& lista = out.back().istruzioni;
            istr.step = static_cast<int>(lista.size()) + 1;
            lista.push_back(std::move(istr));
            corrente = &lista.back();
        } else if (w[0] == "@riferimento") {
            if (out.empty()) throw ErroreSorgenteAggDB(dove + "@riferimento before any @version");
            if (w.size() != 2) throw ErroreSorgenteAggDB(dove + "@riferimento needs one file");
            if (!leggi) throw ErroreSorgenteAggDB(dove + "@riferimento: no reader for " + w[1]);
            std::vector<std::string> istruzioni;
            try {
                istruzioni = IstruzioniRiferimento(LeggiDatiRiferimento(leggi(w[1]), w[1]), out.back().versione);
            } catch (const std::exception& e) {
                // Reader and parser errors are rethrown with the script line that named the file
                // in front.
                throw ErroreSorgenteAggDB(dove + e.what());
            }
            auto& lista = out.back().istruzioni;
            for (auto& c : istruzioni) {
                // test and modalita keep their default 0: each command runs unguarded, as one
                // statement. Numbering continues from the steps already there, so after two steps
                // the first is 3.
                TIstruzioneAggDB istr;
                istr.step = static_cast<int>(lista.size()) + 1;
                istr.comando = std::move(c);
                istr.commento = "Dati di riferimento: " + w[1];
                lista.push_back(std::move(istr));
            }
            // No step stays open, so command text right after this directive is refused.
            corrente = nullptr;
        } else if (w[0] == "@comment") {
            if (!corrente) throw ErroreSorgenteAggDB(dove + "@comment outside an @step");
            corrente->commento = Trim(riga.substr(8));
        } else {
            throw ErroreSorgenteAggDB(dove + "unknown directive '" + w[0] + "'");
        }
    }
    // No directive follows the last step, so its command is closed here.
    ChiudiComando(corpo, corrente);
    // Modes 0, 1 and 3 are the ones AggiornaStep acts on, so only they need a command.
    for (const auto& v : out)
        for (const auto& i : v.istruzioni)
            if (i.comando.empty() && (i.modalita == 0 || i.modalita == 1 || i.modalita == 3))
                throw ErroreSorgenteAggDB(std::string(nome) + ": version " + IntToStr(v.versione) + " step " + IntToStr(i.step) +
                                          " has no command");
    return out;
}

void ScriviAggDB(const std::string& percorso, const std::vector<TVersioneAggDB>& versioni) {
    std::error_code ec;
    // With ec, a missing file is not an error.
    std::filesystem::remove(percorso, ec);
    db::SqliteDatabase f(percorso, db::SqliteOpen::Create);
    // RISULTATO stays null here; TDAggDBNew fills it with each step's log during an upgrade.
    f.Exec(
        "CREATE TABLE MAIN (ID_MAIN INTEGER PRIMARY KEY AUTOINCREMENT, VERSIONE INTEGER, DATA DATE, DESCRIZIONE TEXT);"
        "CREATE TABLE ISTRUZIONI (ID_DET INTEGER PRIMARY KEY AUTOINCREMENT, VERSIONE INTEGER, STEP INTEGER, TEST INTEGER,"
        " PARAM1 VARCHAR(50), PARAM2 VARCHAR(50), R_TEST INTEGER, MODALITA INTEGER, COMANDO TEXT, RISULTATO TEXT,"
        " COMMENTO TEXT);"
        "CREATE INDEX ISTRUZIONI_VERSIONE ON ISTRUZIONI (VERSIONE, STEP);");
    // The tables already exist at this point; only the rows depend on the Commit.
    db::SqliteTransaction tr(f);
    for (const auto& v : versioni) {
        f.Execute("INSERT INTO MAIN (VERSIONE, DATA, DESCRIZIONE) VALUES (:V, :D, :DES)",
                  {{"V", v.versione}, {"D", v.data}, {"DES", v.descrizione}});
        for (const auto& i : v.istruzioni)
            f.Execute("INSERT INTO ISTRUZIONI (VERSIONE, STEP, TEST, PARAM1, PARAM2, R_TEST, MODALITA, COMANDO, COMMENTO) "
                      "VALUES (:V, :S, :T, :P1, :P2, :R, :M, :C, :COM)",
                      {{"V", v.versione}, {"S", i.step}, {"T", i.test}, {"P1", i.param1}, {"P2", i.param2},
                       {"R", i.rTest}, {"M", i.modalita}, {"C", i.comando}, {"COM", i.commento}});
    }
    tr.Commit();
}

}  // namespace zelvora
