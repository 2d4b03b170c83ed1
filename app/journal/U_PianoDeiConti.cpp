/*
 * Keeps the accounts of PDC_IT consistent with their codes, since a code's length gives its level
 * and its leading characters give its parent. Reads turn rows into TConto through one column list
 * and one row reader, and saves derive level and parent again from the code. The checks return an
 * outcome or a message and change nothing, so a caller runs them before SalvaConto or
 * CancellaConto, in the same transaction. The caller owns that transaction, and nothing here
 * commits it.
 */
#include "app/journal/U_PianoDeiConti.h"

#include <regex>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

// Only trailing blanks are dropped, so a leading blank would count as a level; SalvaConto trims
// both ends first. "300115" gives level 6 and parent "3001", while "3001xx" gives level 6 and
// parent "30". A length outside the cases, such as 5, still sets L but leaves PADRE empty.
TLivelloConto LivelloConto(std::string_view codice) {
    const std::string c = zel::TrimRight(codice);
    TLivelloConto r;
    r.L = static_cast<int>(c.size());
    switch (r.L) {
        case 1: r.PADRE = "P"; break;
        case 2: case 3: case 4: r.PADRE = c.substr(0, c.size() - 1); break;
        case 6: r.PADRE = c.substr(4, 2) == "xx" ? c.substr(0, 2) : c.substr(0, 4); break;
        case 10: r.PADRE = c.substr(0, 4); break;
        default: break;
    }
    return r;
}

std::string NomeLivello(std::string_view codice) {
    switch (zel::Trim(codice).size()) {
        case 1: return "la Categoria";
        case 2: return "il Gruppo";
        case 3: return "il Capoconto";
        case 4: return "il Conto";
        case 6: return "il Sottoconto";
        default: return "La riga selezionata";
    }
}

std::string DidascaliaCodice(std::string_view codice) {
    switch (zel::Trim(codice).size()) {
        case 1: return "Codice Categoria";
        case 2: return "Codice Gruppo";
        case 3: return "Codice Capoconto";
        case 4: return "Codice Conto";
        case 6: return "Codice Sottoconto";
        default: return "";
    }
}

std::string TipoConto(std::string_view codice) {
    const std::string c = zel::Trim(codice);
    if (c.empty()) return "";
    if (c[0] == '0') return "D'ordine";
    if (c[0] >= '1' && c[0] <= '7') return "Patrimoniale";
    if (c[0] == '8' || c[0] == '9') return "Economico";
    return "";
}

// The last position is the one mandatory character of the mask, so the empty field needs its own
// test. The optional positions let a code pass at each stage of typing: "3", "3001", "3001x" and
// "3001xx" all match, while "x12" does not. The expression is static because compiling it is
// costly.
bool CodiceAmmesso(std::string_view codice) {
    static const std::regex maschera("[0-9]?[0-9]?[0-9]?[0-9]?[0-9,x]?[0-9,x]");
    return codice.empty() || std::regex_match(codice.begin(), codice.end(), maschera);
}

bool ArticoliApplicabile(std::string_view codice) { return zel::Trim(codice).size() >= 6; }

namespace {

// Shared by LeggiConti and ContiDelCodice. Riga fetches these columns by name, so a column it
// reads must stay in this list.
const char* const kColonne =
    "ID_PDC, CCO, DES, L, PADRE, RICLD, RICL1, RICL2, RICL3, ARTICOLI, INDEDUCIBILITA, INDEDUCIBILITA_FISSA, "
    "STUD_SETT_AZ, STUD_SETT_AZ2, STUD_SETT_PRO, STUD_SETT_PRO2";

// Keeps a database null apart from a stored 0, so that SalvaConto writes back null where null was
// read.
std::optional<int> Opz(const Statement& st, const char* n) {
    if (st.IsNull(n)) return std::nullopt;
    return st.GetInt(n);
}

// Nulls become empty text or zero, except in the Opz fields, which stay unset. Code and parent
// lose their trailing blanks so that their length is the level again.
TConto Riga(const Statement& st) {
    TConto c;
    c.ID_PDC = st.GetInt("ID_PDC");
    c.CCO = st.IsNull("CCO") ? "" : zel::TrimRight(st.GetString("CCO"));
    c.DES = st.IsNull("DES") ? "" : st.GetString("DES");
    c.L = st.IsNull("L") ? 0 : st.GetInt("L");
    c.PADRE = st.IsNull("PADRE") ? "" : zel::TrimRight(st.GetString("PADRE"));
    c.RICLD = Opz(st, "RICLD");
    c.RICL1 = Opz(st, "RICL1");
    c.RICL2 = Opz(st, "RICL2");
    c.RICL3 = Opz(st, "RICL3");
    c.ARTICOLI = st.IsNull("ARTICOLI") ? 0 : st.GetInt("ARTICOLI");
    c.INDEDUCIBILITA = st.IsNull("INDEDUCIBILITA") ? 0 : st.GetInt("INDEDUCIBILITA");
    c.INDEDUCIBILITA_FISSA = st.IsNull("INDEDUCIBILITA_FISSA") ? zel::Currency() : st.GetCurrency("INDEDUCIBILITA_FISSA");
    c.STUD_SETT_AZ = Opz(st, "STUD_SETT_AZ");
    c.STUD_SETT_AZ2 = Opz(st, "STUD_SETT_AZ2");
    c.STUD_SETT_PRO = Opz(st, "STUD_SETT_PRO");
    c.STUD_SETT_PRO2 = Opz(st, "STUD_SETT_PRO2");
    return c;
}

// Gives the first column of the first row, or 0 when there is no row or the value is null.
int Conta(Transaction& tr, const std::string& sql, const zel::db::Params& p) {
    Statement st(tr, sql);
    st.Bind(p);
    st.Execute();
    return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
}

}  // namespace

std::vector<TConto> LeggiConti(Transaction& tr) {
    std::vector<TConto> r;
    // Rows with a null L fail this comparison too and are left out, as are the ten-character
    // accounts.
    Statement st(tr, std::string("SELECT ") + kColonne + " FROM PDC_IT WHERE L < 10 ORDER BY CCO, ID_PDC");
    st.Execute();
    while (st.Next()) r.push_back(Riga(st));
    return r;
}

// An empty code is never a duplicate. The row's own key is excluded, so saving an account again
// under its unchanged code does not report itself.
bool CodiceDoppio(Transaction& tr, std::string_view codice, int ID_PDC) {
    const std::string c = zel::Trim(codice);
    if (c.empty()) return false;
    return Conta(tr, "SELECT COUNT(*) FROM PDC_IT WHERE TRIM(CCO) = :C AND ID_PDC <> :ID",
                 {{"C", c}, {"ID", ID_PDC}}) > 0;
}

TEsitoConto ControllaSalvataggio(const TConto& c, bool doppio, const CAvviso& avviso,
                                 const std::function<bool(const std::string&)>& chiediSiNo) {
    const bool senzaDes = zel::Trim(c.DES).empty(), senzaCodice = zel::Trim(c.CCO).empty();
    if (senzaDes && senzaCodice) return TEsitoConto::Annulla;
    TEsitoConto esito = TEsitoConto::Salva;
    // Each question overwrites the outcome, so once a check has failed the result can no longer be
    // Salva. With no description and a duplicate code, "No" and then "Sì" ends as Continua.
    // Without a chiediSiNo callback the answer counts as "No".
    auto chiedi = [&](const std::string& domanda) {
        esito = chiediSiNo && chiediSiNo(domanda) ? TEsitoConto::Continua : TEsitoConto::Annulla;
    };
    if (senzaDes) chiedi("Impossibile salvare senza la descrizione. Continuare l'inserimento?");
    if (senzaCodice) chiedi("Impossibile salvare senza il codice. Continuare l'inserimento?");
    if (doppio) {
        Avvisa(avviso, MsgContoDoppio);
        chiedi("Continuare l'inserimento?");
    }
    return esito;
}

// Works on the caller's record: the trimmed code, level, parent and, for a new row, the key are
// all left in `c`. Whatever L and PADRE held before is ignored.
int SalvaConto(Transaction& tr, TConto& c) {
    c.CCO = zel::Trim(c.CCO);
    const TLivelloConto lv = LivelloConto(c.CCO);
    c.L = lv.L;
    c.PADRE = lv.PADRE;
    // The flag is dropped silently when the code is shorter than six characters, for instance
    // after a sub-account's code was cut to "3001".
    if (c.ARTICOLI && !ArticoliApplicabile(c.CCO)) c.ARTICOLI = 0;
    const bool nuovo = c.ID_PDC < 1;
    if (nuovo) c.ID_PDC = Pk(tr, "ID_PDC_IT");
    const zel::db::Params p = {{"ID", c.ID_PDC},
                               {"CCO", c.CCO},
                               {"DES", c.DES},
                               {"L", c.L},
                               {"PADRE", c.PADRE.empty() ? zel::db::Value() : zel::db::Value(c.PADRE)},
                               {"RICLD", c.RICLD},
                               {"RICL1", c.RICL1},
                               {"RICL2", c.RICL2},
                               {"RICL3", c.RICL3},
                               {"ARTICOLI", c.ARTICOLI},
                               {"INDED", c.INDEDUCIBILITA},
                               {"FISSA", c.INDEDUCIBILITA_FISSA},
                               {"AZ", c.STUD_SETT_AZ},
                               {"AZ2", c.STUD_SETT_AZ2},
                               {"PRO", c.STUD_SETT_PRO},
                               {"PRO2", c.STUD_SETT_PRO2}};
    tr.Execute(
        nuovo ? "INSERT INTO PDC_IT (ID_PDC, CCO, DES, L, PADRE, RICLD, RICL1, RICL2, RICL3, ARTICOLI, "
                "INDEDUCIBILITA, INDEDUCIBILITA_FISSA, STUD_SETT_AZ, STUD_SETT_AZ2, STUD_SETT_PRO, STUD_SETT_PRO2) "
                "VALUES (:ID, :CCO, :DES, :L, :PADRE, :RICLD, :RICL1, :RICL2, :RICL3, :ARTICOLI, :INDED, :FISSA, :AZ, "
                ":AZ2, :PRO, :PRO2)"
              : "UPDATE PDC_IT SET CCO = :CCO, DES = :DES, L = :L, PADRE = :PADRE, RICLD = :RICLD, RICL1 = :RICL1, "
                "RICL2 = :RICL2, RICL3 = :RICL3, ARTICOLI = :ARTICOLI, INDEDUCIBILITA = :INDED, "
                "INDEDUCIBILITA_FISSA = :FISSA, STUD_SETT_AZ = :AZ, STUD_SETT_AZ2 = :AZ2, STUD_SETT_PRO = :PRO, "
                "STUD_SETT_PRO2 = :PRO2 WHERE ID_PDC = :ID",
        p);
    return c.ID_PDC;
}

namespace {
// Where a sub-account is used (" perchè usato ..."), "" when nowhere.
std::string Uso(Transaction& tr, const std::string& c) {
    // The two lookups run for six-character codes alone; groups, accounts and ten-character codes
    // are reported as unused without a query. Causal templates are checked first, so they are the
    // reason given when both tables use the code.
    if (c.size() != 6) return "";
    if (Conta(tr, "SELECT COUNT(*) FROM CAUSCOL WHERE TRIM(CCO) = :C", {{"C", c}}) > 0)
        return " perchè usato nelle causali contabili";
    if (Conta(tr, "SELECT COUNT(*) FROM PNCONT WHERE TRIM(CCO) = :C", {{"C", c}}) > 0) return " perchè usato in prima nota";
    return "";
}
}  // namespace

std::string MotivoNonCancellabile(Transaction& tr, std::string_view codice) {
    const std::string c = zel::Trim(codice);
    const std::string uso = Uso(tr, c);
    return uso.empty() ? "" : "Impossibile cancellare " + NomeLivello(c) + uso;
}

// A new account (empty old code) and a code that differs only in outer blanks pass without
// touching the database.
std::string MotivoCodiceBloccato(Transaction& tr, std::string_view vecchio, std::string_view nuovo) {
    const std::string v = zel::Trim(vecchio);
    if (v.empty() || v == zel::Trim(nuovo)) return "";
    const std::string uso = Uso(tr, v);
    return uso.empty() ? "" : "Impossibile cambiare il codice " + v + uso;
}

std::string DomandaCancellaConto(std::string_view codice) {
    return "Cancellare " + NomeLivello(codice) + ": " + zel::Trim(codice) + "?";
}

// Deletes without any check; MotivoNonCancellabile has to be asked beforehand.
void CancellaConto(Transaction& tr, int ID_PDC) {
    tr.Execute("DELETE FROM PDC_IT WHERE ID_PDC = :ID", {{"ID", ID_PDC}});
}

// For "300115" the rows are "3", "30", "300", "3001" and "300115"; a five-character code stops at
// "3001". When several accounts share a prefix, the description comes from the one with the lowest
// key.
std::vector<TContoMancante> GeneraContiMancanti(Transaction& tr, std::string_view codice) {
    const std::string c = zel::Trim(codice);
    std::vector<TContoMancante> r;
    for (std::size_t n : {1u, 2u, 3u, 4u, 6u}) {
        if (n == 6 ? c.size() <= 5 : c.size() < n) continue;
        TContoMancante m;
        m.CCO = c.substr(0, n);
        Statement st(tr, "SELECT FIRST 1 DES FROM PDC_IT WHERE TRIM(CCO) = :C ORDER BY ID_PDC");
        st.Set("C", m.CCO);
        st.Execute();
        if (st.Next()) {
            m.Esiste = true;
            m.DES = st.IsNull(0) ? "" : st.GetString(0);
        }
        r.push_back(std::move(m));
    }
    return r;
}

std::vector<int> AggiungiContiMancanti(Transaction& tr, const std::vector<TContoMancante>& righe) {
    std::vector<int> inseriti;
    for (const TContoMancante& m : righe) {
        // A missing account whose description was left blank is skipped, which is how the user
        // declines to create it.
        if (m.Esiste || zel::Trim(m.DES).empty()) continue;
        const int id = Pk(tr, "ID_PDC_IT");
        tr.Execute("INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (:ID, :C, :D)",
                   {{"ID", id}, {"C", zel::Trim(m.CCO)}, {"D", m.DES}});
        inseriti.push_back(id);
    }
    return inseriti;
}

std::vector<std::string> CodiciDoppi(Transaction& tr) {
    std::vector<std::string> r;
    // Null codes form one group of their own, and both null and empty codes are listed as "".
    Statement st(tr, "SELECT TRIM(CCO) FROM PDC_IT GROUP BY TRIM(CCO) HAVING COUNT(*) > 1 ORDER BY 1");
    st.Execute();
    while (st.Next()) r.push_back(st.IsNull(0) ? "" : st.GetString(0));
    return r;
}

std::vector<TConto> ContiDelCodice(Transaction& tr, std::string_view codice) {
    std::vector<TConto> r;
    Statement st(tr, std::string("SELECT ") + kColonne + " FROM PDC_IT WHERE TRIM(CCO) = :C ORDER BY ID_PDC");
    st.Set("C", zel::Trim(codice));
    st.Execute();
    while (st.Next()) r.push_back(Riga(st));
    return r;
}

// Counting the other rows first keeps the last account of a code: of three duplicates two can go,
// then the count is 0 and the third is refused. An unknown key or a null code also counts 0,
// because a comparison with null matches nothing.
bool CancellaDoppio(Transaction& tr, int ID_PDC) {
    const int altri = Conta(tr,
                            "SELECT COUNT(*) FROM PDC_IT P WHERE P.ID_PDC <> :ID AND TRIM(P.CCO) = "
                            "(SELECT FIRST 1 TRIM(Q.CCO) FROM PDC_IT Q WHERE Q.ID_PDC = :ID)",
                            {{"ID", ID_PDC}});
    if (altri < 1) return false;
    CancellaConto(tr, ID_PDC);
    return true;
}

// A failed copy must not upset the save already made in the open year, so a standard exception
// becomes a notice and false. The folder is asked for at the moment of the call, not when the
// structure was filled.
bool CopiaAnnoAdiacente(const TAnnoAdiacente& anni, const std::function<bool(TCopiatore&)>& copia) {
    if (!anni.Cartella || !anni.Percorso) return false;
    try {
        return zelvora::CopiaAnnoAdiacente(anni.Cartella(), anni.Principale, anni.Percorso, anni.NoSync, copia);
    } catch (const std::exception& e) {
        Avvisa(anni.Avviso, e.what());
        return false;
    }
}

}  // namespace zelvora
