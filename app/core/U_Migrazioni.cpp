/*
 * Brings an accounting database up to the state the program expects, together with the
 * workstation's settings and its statistics reports. The set-up of self-invoices is gated by one
 * VAT rate, the version migration by the version stored in the INI and in the database. Rows are
 * inserted in dependency order: the keys the triggers assign are kept in arrays, and later tables
 * refer to them by position. Writes go through transactions committed at the end of each stage.
 * The folder copy, the dialog and the stored INI version wait until the data is committed.
 */
#include "app/core/U_Migrazioni.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_GlobaliINI.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace fs = std::filesystem;
using zel::db::Params;
using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace zelvora {
namespace {

// Evaluated as the argument of each Transaction, so a missing or closed connection stops a
// migration before a transaction exists. The logic_error is not a DbError and is not passed over
// by Passo.
zel::db::Connection& Dati(const TAmbienteMigrazioni& amb) {
    if (amb.Dati == nullptr || !amb.Dati->IsOpen())
        throw std::logic_error("migrazioni: connessione principale non aperta");
    return *amb.Dati;
}

// An empty path stays empty, which lets MigrazioneC test for it later; adding the slash would turn
// it into the root folder. "rep" becomes "rep/" and "rep/" is unchanged.
std::string Cartella(const std::string& dir) {
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + '/';
}

// Inserts one row and gives back the key the insert trigger assigned.
int Inserisci(Transaction& tr, const std::string& sql, const Params& p, const char* chiave) {
    // The key column is joined into the text because a column name cannot be a bound parameter;
    // the callers pass literals.
    Statement s(tr, sql + " returning " + chiave);
    s.Bind(p);
    s.Execute();
    return s.GetInt(0);
}

// Only the presence of a row counts. The selected value is ignored, so a row holding null still
// gives true.
bool Esiste(Transaction& tr, const std::string& sql, const Params& p = {}) {
    Statement s(tr, sql);
    s.Bind(p);
    s.Execute();
    return s.Next();
}

// No row and a null in the first column both give nullopt, so a caller cannot tell them apart.
// Which row comes first depends on the "order by" in the caller's SQL.
std::optional<int> PrimoIntero(Transaction& tr, const std::string& sql, const Params& p = {}) {
    Statement s(tr, sql);
    s.Bind(p);
    s.Execute();
    if (!s.Next() || s.IsNull(0)) return std::nullopt;
    return s.GetInt(0);
}

// Asks Firebird's catalogue, where unquoted names are stored in upper case; table and column must
// be passed in upper case or the answer is false.
bool EsisteColonna(Transaction& tr, const char* tabella, const char* colonna) {
    return Esiste(tr,
                  "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T and RDB$FIELD_NAME = :C",
                  {{"T", tabella}, {"C", colonna}});
}


// A step whose failure is reported and passed over: the statement is undone by the
// engine, the transaction goes on.
template <class F>
void Passo(const TAmbienteMigrazioni& amb, const std::string& messaggio, F&& f) {
    // Only database errors are passed over; other exceptions leave through the caller before its
    // commit. When f runs several statements, those finished before the failing one stay in the
    // transaction.
    try {
        f();
    } catch (const zel::db::DbError&) {
        Avvisa(amb.Avviso, messaggio);
    }
}

// ---- Migration B ------------------------------------------------------------------

struct TGruppo {
    // First of the nine codes MigrazioneB tries for the group: 9110 means 9110 to 9118.
    int primo;
    const char* padre;
    const char* des;
    std::vector<const char*> sottoconti;  // suffix 00, 01, ...
};

// The order is a contract. Position g here is position g in the codes MigrazioneB chooses, and
// EseguiB unpacks them as services, goods, VAT debit and VAT credit.
const std::array<TGruppo, 4>& Gruppi() {
    static const std::array<TGruppo, 4> g{{
        {9110, "911", "Acquisto di servizi da fornitori UE- EXTRA UE",
         {"Acquisto SERVIZI EXTRA UE - emessa autofattura a SDI con TD17",
          "Acquisto SERVIZI UE - emessa integrazione a SDI con TD17"}},
        {9100, "910", "Acquisto di beni da fornitori UE- EXTRA UE",
         {"Acquisto BENI UE - emessa integrazione a SDI con TD18",
          "Acquisto BENI UE - fornitore con Rappresentante Fiscale con P.IVA IT - emessa integrazione a SDI con TD19",
          "Acquisto BENI EXTRA UE - fornitore con Rappresentante Fiscale con P.IVA IT - emessa autofattura a SDI con "
          "TD19"}},
        {7620, "762", "IVA a DEBITO su Integrazione Fat. UE e Autofatture EXTRA UE",
         {"IVA a DEBITO - su Integrazione Fat. UE - TD17 - TD18", "IVA a DEBITO - su Autofatture Fat. EXTRA UE - TD17",
          "IVA a DEBITO - su Integrazione Fat. UE - TD 19 - con Rappresentante Fiscale IT",
          "IVA a DEBITO - su Autofatture Fat. EXTRA UE - TD 19 - con Rappresentante Fiscale IT"}},
        {3420, "342", "IVA a CREDITO su Fat. Acq. UE - EXTRA UE",
         {"IVA a CREDITO - su Fat. Acq. UE", "IVA a CREDITO - su Fat. Acq. EXTRA UE",
          "IVA a CREDITO - su Fat. Acq. UE - con Rappresentante Fiscale IT",
          "IVA a CREDITO - su Fat. Acq. EXTRA UE - con Rappresentante Fiscale IT"}},
    }};
    return g;
}

// One line of a causal: the account, the side ("D" or "A") and the VAT rate as a position in the
// array of keys EseguiB fills, not as a database key.
struct TRigaCaus {
    std::string cco;
    const char* da;
    int iva;  // index of the VAT rate, -1 none
};

// Filled by position in the table below, so the field order matters. In the first row 1, 0, 1, 1,
// 1, 2, 17 are sogg, registro 0, the three T flags, idTc 2 and idNum 17.
struct TCausale {
    const char* descon;
    int sogg;
    int registro;  // index R0..R3, -1: REIVA 0
    int tnumpro, tnumdoc, tpag, idTc;
    std::optional<int> idNum;
    std::vector<TRigaCaus> righe;
};

// Writes the whole self-invoice set-up in the caller's transaction and leaves the commit to
// MigrazioneB. It expects four non-empty, free account codes in the order of Gruppi. The sections
// cannot be swapped freely: causals need the keys of rates and registers, document names those of
// the numbering series, and automatisms those of causals, causal lines and document names.
void EseguiB(const TAmbienteMigrazioni& amb, Transaction& tr, const std::array<std::string, 4>& codici) {
    const std::string& S = codici[0];
    const std::string& B = codici[1];
    const std::string& D = codici[2];
    const std::string& C = codici[3];

    // VAT rates
    static const std::array<std::array<const char*, 3>, 5> aliquote{{
        {"22% IVA Acq.Servizi EXTRA UE", "EXTUE", "TD17 - Autofattura per acquisto Servizi EXTRA UE"},
        {"22% IVA Acq.Servizi UE AR.7ter", "UE-A7", "TD17 - Integrazione per acquisto servizi UE"},
        {"22% IVA Acq.Beni UE ART.38", "UE-A38", "TD18 - Integrazione per acquisto beni UE"},
        {"22% IVA Acq.Beni UE - RF IT", "RFUE",
         "TD19 - Integrazione per acquisto beni UE Art.17 c.2 DPR 633/72 - Rap. fisc. IT"},
        {"22% IVA Acq.Beni EXTRAUE-RF IT", "RFEXUE",
         "TD19 - Autofattura per acquisto beni EXTRA UE Art.17 c.2 DPR 633/72 - Rap. fisc. IT"},
    }};
    // Keys of the rates in table order. The causal lines refer to them by index, so 4 is the
    // RFEXUE rate, the same one MigrazioneB tests as its gate.
    std::array<int, 5> V{};
    for (std::size_t i = 0; i < aliquote.size(); ++i) {
        const int n = ProssimoNumeratore(tr, "IVA");
        V[i] = Inserisci(tr,
                         "insert into IVA (IV_A, DBI, ESTESA, ALIVA, CP, ARTICOLI, TIVA, REPARTO, ID_PRORATA, "
                         "IVAINDETR, N) values (:IVA, :DBI, :EST, 22, 0, 0, 0, 0, 0, 0, :N)",
                         {{"IVA", aliquote[i][0]}, {"DBI", aliquote[i][1]}, {"EST", aliquote[i][2]}, {"N", n}},
                         "ID_IVA");
    }

    // account groups
    for (std::size_t g = 0; g < Gruppi().size(); ++g) {
        const TGruppo& gr = Gruppi()[g];
        const std::string& cod = codici[g];
        // The level 4 row goes in before its sub-accounts, which name its code as their PADRE.
        tr.Execute("insert into PDC_IT (CCO, L, PADRE, DES) values (:CCO, 4, :P, :DES)",
                   {{"CCO", cod}, {"P", gr.padre}, {"DES", gr.des}});
        for (std::size_t k = 0; k < gr.sottoconti.size(); ++k) {
            // Two-digit suffix: code "9110" with k = 1 gives "911001". The lambda used for the
            // causals builds the same codes with a fixed "0", which fits indexes 0 to 9.
            const std::string sub = cod + (k < 10 ? "0" : "") + std::to_string(k);
            tr.Execute("insert into PDC_IT (CCO, L, PADRE, DES) values (:CCO, 6, :P, :DES)",
                       {{"CCO", sub}, {"P", cod}, {"DES", gr.sottoconti[k]}});
        }
    }

    // VAT registers
    static const std::array<std::tuple<const char*, int, int>, 4> registri{{
        {"Acq. Ft. UE-EXTRA UE", 1, 1},
        {"Acq. Ft. Rap.Fisc.IT", 1, 1},
        {"AUTOFATT. TD17-TD18", 0, 2},
        {"AUTOFATT. RF IT-TD19", 0, 2},
    }};
    // Register keys in table order, reached through the registro index of each causal.
    std::array<int, 4> R{};
    for (std::size_t i = 0; i < registri.size(); ++i) {
        const auto& [nome, nprot, tipo] = registri[i];
        R[i] = Inserisci(tr, "insert into REGISTRI_IVA (REGISTRO, NPROT, TIPO) values (:R, :NP, :T)",
                         {{"R", nome}, {"NP", nprot}, {"T", tipo}}, "ID_REG");
        // The register points to itself for its protocol numbering. Its key is known only after
        // the insert, hence the second statement: key 12 gets P_NPROT 12.
        tr.Execute("update REGISTRI_IVA set P_NPROT = ID_REG where ID_REG = :ID", {{"ID", R[i]}});
    }

    // causals and their lines
    const auto sub = [](const std::string& cod, int k) { return cod + "0" + std::to_string(k); };
    // Rows 0 to 9 go in pairs, the purchase followed by its self-invoice or integration; rows 10
    // and 11 are the VAT transfers. The automatisms refer to these rows by position, so a new row
    // belongs at the end. Each sub index must exist in Gruppi: sub(C, 3) with C = "3420" is
    // "342003", the last sub-account of that group.
    const std::vector<TCausale> causali{
        {"Fat.Acq.SERVIZI - EXTRA UE", 1, 0, 1, 1, 1, 2, 17, {{"7010xx", "A", -1}, {sub(S, 0), "D", 0}, {sub(C, 1), "D", -1}}},
        {"Autofattura SERVIZI - EXTRA UE", 0, 2, 0, 1, 0, 0, 17, {{"3010xx", "D", -1}, {"3010xx", "A", 0}, {sub(D, 1), "A", -1}}},
        {"Fat.Acq.SERVIZI - UE", 1, 0, 1, 1, 1, 2, 17, {{"7010xx", "A", -1}, {sub(S, 1), "D", 1}, {sub(C, 0), "D", -1}}},
        {"Integrazione SERVIZI - UE", 0, 2, 0, 1, 0, 0, 17, {{"3010xx", "D", -1}, {"3010xx", "A", 1}, {sub(D, 0), "A", -1}}},
        {"Fat.Acq.BENI - UE", 1, 0, 1, 1, 1, 2, 18, {{"7010xx", "A", -1}, {sub(B, 0), "D", 2}, {sub(C, 0), "D", -1}}},
        {"Integrazione BENI - UE", 0, 2, 0, 1, 0, 0, 18, {{"3010xx", "D", -1}, {"3010xx", "A", 2}, {sub(D, 0), "A", -1}}},
        {"Fat.Acq.BENI_RF_IT_ UE", 1, 1, 1, 1, 1, 2, 19, {{"7010xx", "A", -1}, {sub(B, 1), "D", 3}, {sub(C, 2), "D", -1}}},
        {"Integrazione BENI_RF_IT_ UE", 0, 3, 0, 1, 0, 0, 19, {{"3010xx", "D", -1}, {"3010xx", "A", 3}, {sub(D, 2), "A", -1}}},
        {"Fat.Acq.BENI_RF_IT_ EXTRA UE", 1, 1, 1, 1, 1, 2, 19, {{"7010xx", "A", -1}, {sub(B, 2), "D", 4}, {sub(C, 3), "D", -1}}},
        {"Autofattura BENI_RF_IT_EXTRAUE", 0, 3, 0, 1, 0, 0, 19, {{"3010xx", "D", -1}, {"3010xx", "A", 4}, {sub(D, 3), "A", -1}}},
        {"G/C IVA Autofattura EXTRA UE", 1, -1, 0, 1, 0, 0, std::nullopt, {{"7010xx", "D", -1}, {"3010xx", "A", -1}}},
        {"G/C IVA Integrazione UE", 1, -1, 0, 1, 0, 0, std::nullopt, {{"7010xx", "D", -1}, {"3010xx", "A", -1}}},
    };
    std::vector<int> K, L;  // causals and the first line of each
    for (const TCausale& c : causali) {
        const int n = ProssimoNumeratore(tr, "CAUS");
        // A registro of -1 writes REIVA 0, as the two transfer causals do; the others store the
        // key found in R.
        const int id = Inserisci(tr,
                                 "insert into CAUS (DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, CP, TRATEI, TINC_PAG, "
                                 "N, ACC, BLOCCO, ID_TC, ID_NUM) values (:DES, :SOGG, :REIVA, :TNP, :TND, :TPAG, 0, 0, "
                                 "0, :N, 0, 0, :TC, :NUM)",
                                 {{"DES", c.descon},
                                  {"SOGG", c.sogg},
                                  {"REIVA", c.registro < 0 ? 0 : R[c.registro]},
                                  {"TNP", c.tnumpro},
                                  {"TND", c.tnumdoc},
                                  {"TPAG", c.tpag},
                                  {"N", n},
                                  {"TC", c.idTc},
                                  {"NUM", Value(c.idNum)}},
                                 "ID_CAUS");
        K.push_back(id);
        int primo = 0;
        for (std::size_t r = 0; r < c.righe.size(); ++r) {
            const TRigaCaus& riga = c.righe[r];
            // The order of righe is the order of insertion, and the automatisms depend on it. A
            // rate index of -1 passes an empty Value instead of a key.
            const int idr = Inserisci(
                tr, "insert into CAUSCOL (ID_CAUS, CCO, CP, DA, A, ID_IVA) values (:C, :CCO, 0, :DA, null, :IVA)",
                {{"C", id},
                 {"CCO", riga.cco},
                 {"DA", riga.da},
                 {"IVA", riga.iva < 0 ? Value() : Value(V[riga.iva])}},
                "ID_CAUSCOL");
            // Only the first key is kept. The automatisms reach the following lines by adding 1
            // and 2, so they rely on the trigger giving consecutive keys to the lines of one
            // causal.
            if (r == 0) primo = idr;
        }
        L.push_back(primo);
    }

    // numbering series
    const int M0 = Inserisci(tr, "insert into NUMERAZIONE (NUM, NOME, CAR) values (1, :N, :C)",
                             {{"N", "AUTOFATTURA TD 17-18"}, {"C", "/EST"}}, "ID_NUM");
    // The second series is for TD19 documents alone; TD17 and TD18 share the first.
    const int M1 = Inserisci(tr, "insert into NUMERAZIONE (NUM, NOME, CAR) values (1, :N, :C)",
                             {{"N", "AUTOFATTURA TD 19"}, {"C", "/RFIT"}}, "ID_NUM");

    // document names
    const std::optional<int> E = PrimoIntero(tr, "select first 1 ID_VAL from VALUTE where CODICE = 'EUR'");
    // Both names differ only in series and title. A missing EUR currency does not stop the set-up:
    // the empty optional is passed on as ID_VAL.
    const auto nomedoc = [&](int num, const char* nome) {
        return Inserisci(tr,
                         "insert into NOMEDOC (ID_TIPODOC, IVA, REPORT, STAMPANTE, NCOPIE, CP, ID_VAL, ID_CT, ID_NUM, "
                         "NOMEDOC) values (16, 0, null, -1, 1, 0, :VAL, 1, :NUM, :NOME)",
                         {{"VAL", Value(E)}, {"NUM", num}, {"NOME", nome}}, "ID_NOMEDOC");
    };
    // Created before the automatisms because their table copies these keys by value.
    const int Q0 = nomedoc(M0, "AUTOFAT.TD17-TD18");
    const int Q1 = nomedoc(M1, "AUTOFAT.TD19");

    // automatisms
    struct TAutomatismo {
        // k1, k2 and k3 are positions in K and L, while q is already a NOMEDOC key.
        const char* nome;
        const char* des;
        int k1, k2, q, k3;
    };
    // Each row chains a purchase, its self-document and a VAT transfer: 0, 1, Q0, 10 joins the
    // first pair of causals to the transfer for self-invoices. Rows that use an integration end in
    // 11 instead. The name of the TD18 row is the one MigrazioneA looks for, so the two texts must
    // stay equal.
    const std::array<TAutomatismo, 5> automatismi{{
        {"Automatismo TD17 Fatt. Acq. SERVIZI EXTRA UE", "Autofattura ai sensi dell art. 17, comma 2 del D.P.R. 633/1972", 0, 1, Q0, 10},
        {"Automatismo TD17 Fatt. Acq. SERVIZI UE", "Integrazione ai sensi dell art. 17, comma 2 del D.P.R. 633/1972", 2, 3, Q0, 11},
        {"Automatismo TD18 Fatt. Acq. BENI UE", "Integrazione ai sensi dell art. art. 46 DL 331/1993", 4, 5, Q0, 11},
        {"Automatismo TD19 Fatt. Acq. BENI_RF_IT UE", "Integrazione ai sensi dell art. 17, comma 2 del D.P.R. 633/1972", 6, 7, Q1, 11},
        {"Automatismo TD19 Fatt. Acq. BENI_RF_IT EXTRA UE", "Autofattura ai sensi dell art. 17, comma 2 del D.P.R. 633/1972", 8, 9, Q1, 10},
    }};
    // Marker type, name and label. The steps and line values below refer to these names as plain
    // text ("Tot", "Data_Doc1"), so renaming one here means renaming it there as well.
    static const std::array<std::tuple<int, const char*, const char*>, 10> marcatori{{
        {2, "Fornitore", "Fornitore"},
        {3, "N_Prot", "N° Protocollo"},
        {4, "Data_Doc", "Data Documento"},
        {5, "N_Doc", "N° Documento"},
        {6, "Imp", "Imponibile"},
        {6, "Tot", "Totale"},
        {6, "Iva", "Iva"},
        {1, "Cliente", "Cliente transitorio"},
        {4, "Data_Doc1", "Data Autofattura"},
        {5, "N_Doc1", "N° Autofattura"},
    }};
    for (const TAutomatismo& a : automatismi) {
        const int W = Inserisci(tr,
                                "insert into CAUS_W (CAUS_W, DESCRIZIONE, ABILITA, DATA_REGISTRAZIONE) values (:N, :D, "
                                "1, 'Data_Doc1')",
                                {{"N", a.nome}, {"D", a.des}}, "ID_CAUS_W");
        for (const auto& [tipo, marc, alias] : marcatori)
            tr.Execute("insert into CAUSM_MARCATORI (ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, COLORE, ALIAS, USATO, "
                       "VALORE) values (:W, :T, :M, null, :A, 1, '')",
                       {{"W", W}, {"T", tipo}, {"M", marc}, {"A", alias}});
        // Adds one step of the automatism and returns its key. k is translated through K, whereas
        // idNomedoc is stored as given, with 0 for a step that has no document name.
        const auto passo = [&](int k, int ord, int autofattura, int idNomedoc, const char* sogg, const char* nprot,
                               const char* ndoc, const char* datdoc) {
            return Inserisci(tr,
                             "insert into CAUSM (ID_CAUS_W, ID_CAUS, PAGAMENTO, DESCRIZIONE, SCAD_PAGATO, SCAD_ID_CAUS, "
                             "ORD, AUTOFATTURA, ID_NOMEDOC, SOGGETTO, NPROT, NDOC, DATDOC) values (:W, :C, '', '', 0, "
                             "0, :O, :AF, :ND, :S, :NP, :NDOC, :DD)",
                             {{"W", W},
                              {"C", K[k]},
                              {"O", ord},
                              {"AF", autofattura},
                              {"ND", idNomedoc},
                              {"S", sogg},
                              {"NP", nprot},
                              {"NDOC", ndoc},
                              {"DD", datdoc}},
                             "ID_CAUSM");
        };
        // The step keys are kept because the payment row and the line values refer to them. Only
        // the second step is flagged as a self-invoice and carries a document name.
        const int P1 = passo(a.k1, 1, 0, 0, "Fornitore", "N_Prot", "N_Doc", "Data_Doc");
        const int P2 = passo(a.k2, 2, 1, a.q, "Cliente", "", "N_Doc1", "Data_Doc1");
        const int P3 = passo(a.k3, 3, 0, 0, "Fornitore", "", "N_Doc", "Data_Doc");
        tr.Execute("insert into CAUSM_PAG (ID_CAUSM, CAUSM_PAG) values (:P, 'Imp')", {{"P", P1}});
        // riga is a CAUSCOL key, taken from L plus an offset, not a line number.
        const auto valore = [&](int P, int riga, const char* val, const char* sogg) {
            tr.Execute("insert into CAUSCOLM (ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE, SOGGETTO) values (:W, :P, :R, "
                       ":V, :S)",
                       {{"W", W}, {"P", P}, {"R", riga}, {"V", val}, {"S", sogg}});
        };
        // With Imp 1000, Iva 220 and Tot 1220, the purchase puts 1220 on side A of 7010xx against
        // 1000 and 220 on D. The self-document puts 1220 on D of 3010xx against 1000 on A of the
        // same account and 220 on A of the VAT debit account. The transfer then moves 220, D on
        // 7010xx and A on 3010xx. That leaves 1000 on 7010xx and brings 3010xx to zero.
        valore(P1, L[a.k1], "Tot", "Fornitore");
        valore(P1, L[a.k1] + 1, "Imp", "");
        valore(P1, L[a.k1] + 2, "Iva", "");
        valore(P2, L[a.k2], "Tot", "Cliente");
        valore(P2, L[a.k2] + 1, "Imp", "Cliente");
        valore(P2, L[a.k2] + 2, "Iva", "");
        // The transfer causals have two lines, so only offsets 0 and 1 exist here, and both take
        // the VAT amount.
        valore(P3, L[a.k3], "Iva", "Fornitore");
        valore(P3, L[a.k3] + 1, "Iva", "Cliente");
    }
    (void)amb;
}

// ---- Migration D --------------------------------------------------------------------

struct TDopoCommit {
    // Decisions taken inside the transaction and carried out by MigrazioneC after the commit, so a
    // failed commit copies no folder and shows no dialog.
    bool copiaParcelle = false;
    bool avvisoNature = false;
};

// Duplicates a document name with some columns replaced. The column list comes from the catalogue,
// so columns added to the table later are copied too. A source key that matches no row inserts
// nothing, because the insert takes its rows from the select.
void CopiaNomedoc(Transaction& tr, int sorgente, const Params& valori) {
    std::vector<std::string> colonne;
    {
        // Catalogue names are padded with blanks; without trim the comparisons with "ID_NOMEDOC"
        // and with the keys of valori would fail.
        Statement s(tr,
                    "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'NOMEDOC' "
                    "order by RDB$FIELD_POSITION");
        s.Execute();
        while (s.Next()) colonne.push_back(s.GetString(0));
    }
    std::string elenco, scelte;
    Params p{{"SRC", sorgente}};
    for (const std::string& c : colonne) {
        if (c == "ID_NOMEDOC") continue;  // the trigger gives the key
        // Catalogue names are plain identifiers; quoted all the same.
        const std::string q = "\"" + c + "\"";
        // Both lists gain one entry per column in the same pass, which keeps target and source
        // aligned. Overriding COD_TD puts "COD_TD" in the first list and :COD_TD in the second,
        // while an untouched column appears under its own name in both.
        elenco += (elenco.empty() ? "" : ", ") + q;
        const auto v = std::find_if(valori.begin(), valori.end(), [&](const auto& kv) { return kv.first == c; });
        if (v != valori.end()) {
            scelte += (scelte.empty() ? ":" : ", :") + c;
            // Only overrides that match a real column are bound. One for a column the table lacks
            // is dropped, and no parameter is left without its placeholder.
            p.push_back(*v);
        } else {
            scelte += (scelte.empty() ? "" : ", ") + q;
        }
    }
    tr.Execute("insert into NOMEDOC (" + elenco + ") select " + scelte + " from NOMEDOC where ID_NOMEDOC = :SRC", p);
}

// Runs in MigrazioneC's transaction and reports through dopo what is to follow the commit. The
// order counts: blank invoice codes are filled first, then types are changed on the strength of
// those codes, then document heads follow their names, and only then are names copied for the
// codes still absent.
void EseguiD(const TAmbienteMigrazioni& amb, Transaction& tr, TDopoCommit& dopo) {
    const std::string assistenza = " " + amb.EmailAssistenza;
    // search columns
    static const std::array<std::tuple<int, int, int>, 5> colonne{{{157, 0, -1}, {30, 1, 1}, {31, 1, 2}, {32, 1, 3}, {114, 1, 5}}};
    // Takes position 4, which the table above leaves free between 3 and 5.
    tr.Execute("update RICERCAD set ALIAS = 'Natura', MOSTRA = 1, ORDINE = 4 where IDRICERCAD = 195");
    for (const auto& [id, mostra, ordine] : colonne) {
        // A negative position changes visibility only: column 157 is hidden and keeps its ORDINE.
        if (ordine < 0)
            tr.Execute("update RICERCAD set MOSTRA = :M where IDRICERCAD = :ID", {{"M", mostra}, {"ID", id}});
        else
            tr.Execute("update RICERCAD set MOSTRA = :M, ORDINE = :O where IDRICERCAD = :ID",
                       {{"M", mostra}, {"O", ordine}, {"ID", id}});
    }
    // e-invoice codes of the document names
    Passo(amb, "Errore durante sistemazione del tipo documento, riferire questo errore al servizio di assistenza" + assistenza,
          [&] {
              // Touches only names without a code; types not listed end as null, even where the
              // column held blanks. Type 10 gets TD01 here like the others, and the update that
              // follows turns TD01 into TD24 for that type.
              tr.Execute("update NOMEDOC set COD_TD = case when ID_TIPODOC in (2, 3, 5, 10) then 'TD01' when "
                         "ID_TIPODOC = 4 then 'TD04' else null end where COD_TD is null or trim(COD_TD) = ''");
          });
    // deferred invoices, type names, professional invoices
    tr.Execute("update NOMEDOC set COD_TD = 'TD24' where ID_TIPODOC = 10 and COD_TD = 'TD01'");
    // 'Fattura immediata' is also the text MigrazioneC searches for to decide whether this
    // migration has run. Changing it here alone would make the migration run again at the next
    // version.
    static const std::array<std::pair<int, const char*>, 4> tipi{
        {{9, "XRF Ric. (soppressa)"}, {3, "XRF Fatt (soppressa)"}, {2, "Fattura immediata"}, {5, "Fatt. professionista"}}};
    for (const auto& [id, nome] : tipi)
        tr.Execute("update TIPODOC set TIPODOC = :T where ID_TIPODOC = :ID", {{"T", nome}, {"ID", id}});
    // Depends on the codes filled in above: a type 5 name that was blank now has TD01 and moves to
    // type 2, while one with TD06 stays type 5.
    tr.Execute("update NOMEDOC set ID_TIPODOC = 2 where ID_TIPODOC = 5 and COD_TD = 'TD01'");
    // document heads of immediate invoices (report folder copied after the commit)
    dopo.copiaParcelle = true;
    // Follows the change of type above, so that documents of the names just moved are included.
    tr.Execute("update DOCMAST set ID_TIPODOC = 2 where ID_NOMEDOC in (select ID_NOMEDOC from NOMEDOC where "
               "ID_TIPODOC = 2)");
    // advance-invoice account and causal
    const std::optional<int> primoTipo2 =
        PrimoIntero(tr, "select first 1 ID_NOMEDOC from NOMEDOC where ID_TIPODOC = 2 order by ID_NOMEDOC");
    // Besides being the account's description, this text is how a later run recognises that the
    // account exists.
    const char* desAnticipi = "Creditori diversi per anticipi ricevuti da clienti";
    std::optional<int> X;  // the advance-invoice causal
    if (!Esiste(tr, "select 1 from PDC_IT where DES = :D", {{"D", desAnticipi}})) {
        std::optional<std::string> libero;
        // Stops at the first free code: with 771001 taken and 771002 free, the account is 771002.
        // If all nine are taken, neither the account nor its causal is created and the migration
        // goes on.
        for (int c = 771001; c <= 771009 && !libero; ++c)
            if (!EsisteContoPdcIt(tr, std::to_string(c))) libero = std::to_string(c);
        if (libero) {
            tr.Execute("insert into PDC_IT (CCO, L, PADRE, DES) values (:CCO, 6, '7710', :DES)",
                       {{"CCO", *libero}, {"DES", desAnticipi}});
            const int n = ProssimoNumeratore(tr, "CAUS");
            X = Inserisci(tr,
                          "insert into CAUS (DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, CP, TRATEI, TINC_PAG, N, "
                          "ID_TC) values ('Fattura di acconto', 0, 1, 0, 1, 1, 0, 0, 0, :N, 0)",
                          {{"N", n}}, "ID_CAUS");
            // The new account code is used at once here, which is why account, causal and lines
            // are created together.
            for (const auto& [cco, da] : std::array<std::pair<std::string, const char*>, 3>{
                     {{"3000xx", "D"}, {*libero, "A"}, {"762000", "A"}}})
                tr.Execute("insert into CAUSCOL (ID_CAUS, CCO, DA) values (:C, :CCO, :DA)",
                           {{"C", *X}, {"CCO", cco}, {"DA", da}});
        }
    }
    if (!X)  // the causal of an earlier run, else the copied name keeps its own
        X = PrimoIntero(tr, "select first 1 ID_CAUS from CAUS where DESCON = 'Fattura di acconto' order by ID_CAUS");
    // document names of the newer e-invoice codes
    const auto conCodice = [&](const char* cod) {
        return Esiste(tr, "select first 1 1 from NOMEDOC where COD_TD = :C", {{"C", cod}});
    };
    const auto primoCodice = [&](const char* cod) {
        return PrimoIntero(tr, "select first 1 ID_NOMEDOC from NOMEDOC where COD_TD = :C order by ID_NOMEDOC",
                           {{"C", cod}});
    };
    // `modelloDelTipo`: the copy prints with the template shipped for its type, not with the source's.
    const auto copia = [&](std::optional<int> src, const char* nome, bool modelloDelTipo, const char* cod, bool causale) {
        // Without a source name there is nothing to copy, and the step is skipped without a
        // message.
        if (!src) return;
        Params v{{"NOMEDOC", nome}, {"COD_TD", cod}, {"ID_M", 1}};
        if (modelloDelTipo) {
            v.push_back({"REPORT", Value()});
            v.push_back({"REPORT_MAIL", Value()});
        }
        // Only the two advance-invoice copies ask for the causal; the other copies keep the one of
        // their source.
        if (causale && X) v.push_back({"ID_CAUS", *X});
        CopiaNomedoc(tr, *src, v);
    };
    // A code already in use is not copied again, so names created by hand or by an earlier run are
    // kept. The TD03 name is the exception in its source: it derives from a TD06 name and is made
    // only where one exists.
    if (!conCodice("TD02")) copia(primoTipo2, "Acconto su fattura", true, "TD02", true);
    if (conCodice("TD06") && !conCodice("TD03")) copia(primoCodice("TD06"), "Acconto su parcella", true, "TD03", true);
    if (!conCodice("TD05")) copia(primoTipo2, "Nota di debito", true, "TD05", false);
    if (!conCodice("TD26")) copia(primoTipo2, "Cessione beni amm.", false, "TD26", false);
    if (!conCodice("TD27")) copia(primoTipo2, "Fatt. cessioni grat.", false, "TD27", false);
    // exemption natures no longer valid (the dialog after the commit)
    if (amb.CartellaDati == cdDati &&
        Esiste(tr, "select first 1 1 from IVA where TIVA in (2, 4, 6) and D = 0"))
        dopo.avvisoNature = true;
    // customers' nation and VAT prefix
    Passo(amb, "Errore durante sistemazione campo Nazione su Clienti, riferire questo errore al servizio di assistenza" + assistenza,
          [&] { tr.Execute("update CCC set NAZIONE = 'Italia' where NAZIONE is null or trim(NAZIONE) = ''"); });
    // Not a Passo, because here the engine's own message is shown instead of a fixed text. It
    // comes after the nation has been filled in, so customers whose nation was blank count as
    // Italian.
    try {
        // Only values starting with a digit are changed: "123" becomes "IT  123", while one that
        // already begins with letters is left alone, so the prefix is not added twice.
        tr.Execute("update CCC set PIVA = 'IT  ' || trim(PIVA) where upper(NAZIONE) = 'ITALIA' and "
                   "substring(trim(PIVA) from 1 for 1) between '0' and '9'");
    } catch (const zel::db::DbError& e) {
        Avvisa(amb.Avviso, e.what());  // passed over, never silently
    }
    // payment method codes
    Passo(amb, "Errore durante sistemazione del tipo pagamento, riferire questo errore al servizio di assistenza" + assistenza,
          [&] {
              // The rows are read into memory first, so no cursor is open on PAGAMEN while it is
              // being updated.
              std::vector<std::pair<int, std::string>> righe;
              {
                  Statement s(tr, "select ID_PAG, PAGAME from PAGAMEN where COD_MP is null or trim(COD_MP) = ''");
                  s.Execute();
                  while (s.Next()) righe.emplace_back(s.GetInt(0), s.IsNull(1) ? "" : s.GetString(1));
              }
              for (const auto& [id, des] : righe) {
                  const std::string cod = CodiceModalitaPagamento(des);
                  // A description that is not recognised stores null rather than an empty string.
                  tr.Execute("update PAGAMEN set COD_MP = :C where ID_PAG = :ID",
                             {{"C", cod.empty() ? Value() : Value(cod)}, {"ID", id}});
              }
          });
    // the receipt-invoice flag
    Passo(amb, "Errore durante la creazione del flag FatturaConScontrino", [&] {
        // An existing row is left alone, which preserves a value already chosen for the flag.
        if (!Esiste(tr, "select 1 from APP where ID = :ID", {{"ID", AppFatturaConScontrino}}))
            RegistraRigaApp(tr, AppFatturaConScontrino, "0", "Fattura con Scontrino");
    });
}

// Changes ASCII letters only, so the bytes of a UTF-8 accented letter pass through untouched. The
// extension is lowered as well: "VENDITE ZONA.FR3" becomes "Vendite zona.fr3".
std::string Capitalizza(const std::string& nome) {
    std::string r = nome;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const auto c = static_cast<unsigned char>(r[i]);
        if (c < 128) r[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return r;
}

bool FinisceFr3(const std::string& nome) {
    // Without this test the subtraction below would wrap around for a shorter name, and substr
    // would throw.
    if (nome.size() < 4) return false;
    std::string est = nome.substr(nome.size() - 4);
    std::transform(est.begin(), est.end(), est.begin(), [](unsigned char c) { return std::tolower(c); });
    return est == ".fr3";
}

}  // namespace

// Derives the payment code from words in the description, ignoring the case of ASCII letters. The
// first match wins, so the order of the tests is part of the rule: "Assegno circolare" contains
// both words and gives MP03 because CIRCOLAR is tested before ASSEGN, and "Bonifico SEPA" gives
// MP05, not MP19.
std::string CodiceModalitaPagamento(const std::string& descrizione) {
    std::string u = descrizione;
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto ha = [&](const char* s) { return u.find(s) != std::string::npos; };
    if (ha("CONTAN")) return "MP01";
    if (ha("RIMESSA")) return "MP01";
    if (ha("CIRCOLAR")) return "MP03";
    if (ha("ASSEGN")) return "MP02";
    if (ha("BONIFICO")) return "MP05";
    if (ha("CARTA")) return "MP08";
    if (ha("RID")) return "MP09";
    // Accepts any text between the two syllables. In "RI.BA. 30 GG" RI is at 0, the search for BA
    // starts at 2 and finds it at 3. Looking from the first RI is enough, since a BA after a later
    // RI also follows the first.
    if (const auto ri = u.find("RI"); ri != std::string::npos && u.find("BA", ri + 2) != std::string::npos)
        return "MP12";
    if (ha("MAV")) return "MP13";
    if (ha("SEPA")) return "MP19";
    // Empty means not recognised; EseguiD turns it into null.
    return {};
}

// Has no gate and runs at each call. Where the automatism does not exist no row is updated; where
// the text is already right, the same text is written again.
void MigrazioneA(const TAmbienteMigrazioni& amb) {
    Transaction tr(Dati(amb));
    tr.Execute("update CAUS_W set DESCRIZIONE = :D where CAUS_W = :W",
               {{"D", "Integrazione ai sensi dell art. art. 46 DL 331/1993"},
                {"W", "Automatismo TD18 Fatt. Acq. BENI UE"}});
    tr.Commit();
}

// Returns true only when the set-up was written and committed. Both early returns come before the
// first insert, so they leave the database as it was.
bool MigrazioneB(const TAmbienteMigrazioni& amb) {
    Transaction tr(Dati(amb));
    // The gate is the rate V4 alone: a database where it was deleted gets the set-up again.
    if (Esiste(tr, "select first 1 1 from IVA where DBI = 'RFEXUE' and IV_A = '22% IVA Acq.Beni EXTRAUE-RF IT'"))
        return false;
    // The four account codes are chosen before anything is written.
    std::array<std::string, 4> codici;
    // All groups are settled first, so a shortage in the last one cannot leave the others half
    // created. With 9110 taken and 9111 free the group becomes "9111" and its sub-accounts
    // "911100" and "911101". The loop stops as soon as a code has been found.
    for (std::size_t g = 0; g < Gruppi().size(); ++g) {
        for (int c = Gruppi()[g].primo; c < Gruppi()[g].primo + 9 && codici[g].empty(); ++c)
            if (!EsisteContoPdcIt(tr, std::to_string(c))) codici[g] = std::to_string(c);
        if (codici[g].empty()) {
            Avvisa(amb.Avviso, "Impostazione delle autofatture non eseguita: nessun codice libero tra " +
                                   std::to_string(Gruppi()[g].primo) + " e " + std::to_string(Gruppi()[g].primo + 8) +
                                   " nel piano dei conti.");
            return false;
        }
    }
    EseguiB(amb, tr, codici);
    tr.Commit();
    // The self-invoice names print with the template shipped for their type: no
    // template of the old format is copied for them.
    return true;
}

// The workstation and the database are checked separately, since several workstations can share
// one database. With "2" in the INI and "3" in both program and database, only the workstation
// part runs. Versions are compared for difference, not for order, so an older program also
// triggers the work.
TEsitoMigrazioni MigrazioneC(const TAmbienteMigrazioni& amb) {
    TEsitoMigrazioni esito;
    // Without an INI the workstation counts as out of date, and its part runs at each call.
    const bool postazione = amb.Ini == nullptr || amb.Ini->VersINI() != amb.VersioneProgramma;
    bool database;
    {
        // Read in a scope of its own, so this transaction ends before the writing ones start.
        Transaction tr(Dati(amb), zel::db::TransactionAccess::ReadOnly);
        database = LeggiRigaApp(tr, AppMigrazioneVersione) != amb.VersioneProgramma;
    }
    if (!postazione && !database) return esito;
    esito.C = true;
    const std::string rep = Cartella(amb.ReportDir);

    if (postazione) {
        // workstation switches
        if (amb.Ini) {
            amb.Ini->SetBeta(false);
            amb.Ini->SetDebug(false);
        }
        // statistics report names: a failed rename is passed over.
        std::error_code ec;
        const fs::path stat = rep + "44-Statistiche";
        // An empty report folder is excluded because the path would then be relative to the
        // current directory.
        if (!rep.empty() && fs::is_directory(stat, ec)) {
            // Names are collected before renaming: whether a directory iterator sees entries
            // changed during the walk is unspecified.
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(stat, ec))
                if (e.is_regular_file(ec) && FinisceFr3(e.path().filename().string())) files.push_back(e.path());
            for (const fs::path& f : files) {
                const std::string nuovo = Capitalizza(f.filename().string());
                // Names already in the right form are skipped, and ec takes the error that would
                // otherwise be thrown.
                if (nuovo != f.filename().string()) fs::rename(f, f.parent_path() / nuovo, ec);
            }
        }
    }

    if (database) {
        // e-commerce column: metadata in a transaction of its own, before the data.
        {
            Transaction tr(Dati(amb));
            // The test lets this part run again at each new version without adding the column
            // twice.
            if (!EsisteColonna(tr, "ECOMMERCE", "AUTOSYNC")) {
                tr.Execute("execute block as begin execute statement 'alter table ECOMMERCE add AUTOSYNC LOGIC "
                           "default 0'; end");
            }
            tr.Commit();
        }
        TDopoCommit dopo;
        Transaction tr(Dati(amb));
        // search definitions
        Passo(amb, "Errore durante sistemazione della ricerca su pagamenti.", [&] {
            // Only a definition with a null in one of the two letter columns is changed; a
            // complete one keeps its values.
            tr.Execute("update RICERCAM set ID_MAIUSCOLO = 48, ID_MINUSCOLO = 48, ID_NUMERO = 47 where IDRICERCAM = 7 "
                       "and (ID_MAIUSCOLO is null or ID_MINUSCOLO is null)");
        });
        Passo(amb, "Errore durante sistemazione della ricerca su valute.", [&] {
            tr.Execute("update RICERCAM set ID_MAIUSCOLO = 69, ID_MINUSCOLO = 69, ID_NUMERO = 68 where IDRICERCAM = 10 "
                       "and (ID_MAIUSCOLO is null or ID_MINUSCOLO is null)");
        });
        // withholding type of the charges: only where the charges have a withholding type.
        if (EsisteColonna(tr, "AD", "TIPO_RITENUTA"))
            tr.Execute("update AD set TIPO_RITENUTA = :T where coalesce(trim(PR), '') <> '' and "
                       "coalesce(trim(TIPO_RITENUTA), '') = ''",
                       {{"T", amb.Persona != "0" ? "RT01" : "RT02"}});
        // the document-type migration, once per database
        if (!Esiste(tr, "select first 1 1 from TIPODOC where TIPODOC = 'Fattura immediata'")) {
            // A second gate inside the version check: a new version alone does not repeat this
            // migration.
            EseguiD(amb, tr, dopo);
            esito.D = true;
        }
        // Written in the same transaction as the data, so the database is marked as current only
        // together with the changes themselves.
        RegistraRigaApp(tr, AppMigrazioneVersione, amb.VersioneProgramma, "Migrazione dati versione");
        tr.Commit();

        if (dopo.copiaParcelle && !rep.empty()) {
            std::error_code ec;
            if (fs::is_directory(rep + "05-Parc.Fattura", ec)) {
                std::string errore;
                // A failed copy is reported and does not stop the rest; the data is committed by
                // now.
                if (!CopiaCartellaSenzaConferma(rep + "05-Parc.Fattura", rep + "02-XD fatt. Acc", &errore))
                    Avvisa(amb.Avviso, errore);
            }
        }
        // Needed only after the search columns were rearranged, and only if the caller supplied
        // the callback.
        if (esito.D && amb.AttivaOrdinamentoColonne) amb.AttivaOrdinamentoColonne();
        if (dopo.avvisoNature) {
            Messaggio(amb.Dialogo, "Controllo automatico",
                      "PROBLEMA: sono presenti nell'archivio \"Aliquote Iva\" alcune esenzioni con NATURA N2 - N3 - N6 "
                      "codici natura non più validi.\r\n\r\nSOLUZIONE: OBBLIGATORIO sostituirli con i nuovi codici in "
                      "vigore dal 2021. Seguire le istruzioni del manuale che si aprirà.");
            if (amb.ApriUrl) amb.ApriUrl(amb.UrlManualeFE);
        }
    }
    // Stored last, so an exception in either part leaves the old version in the INI and the
    // workstation part is tried again next time.
    if (postazione && amb.Ini) amb.Ini->SetVersINI(amb.VersioneProgramma);
    return esito;
}

// Runs the two migrations that do not depend on the program version; only B is reported in the
// result. An exception in the first prevents the second.
TEsitoMigrazioni MigrazioniConnessione(const TAmbienteMigrazioni& amb) {
    MigrazioneA(amb);
    TEsitoMigrazioni e;
    e.B = MigrazioneB(amb);
    return e;
}

}  // namespace zelvora
