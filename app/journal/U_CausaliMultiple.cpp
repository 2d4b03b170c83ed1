/*
 * Stores the automations that chain several causals into one sequence of steps, in a small family
 * of tables: a header (CAUS_W), its steps (CAUSM), the rows of each step (CAUSCOLM), the due-date
 * bases (CAUSM_PAG) and the markers (CAUSM_MARCATORI). Steps, rows and bases refer to markers by
 * name, not by key, so the names have to agree across the tables. An automation is built by hand,
 * causal by causal, or generated whole by the wizard from three chosen causals. Everything runs in
 * the caller's transaction, and nothing here commits.
 */
#include "app/journal/U_CausaliMultiple.h"

#include <algorithm>
#include <set>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/journal/U_CausaliContabili.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {

// NULL and blank both come out as "", so a caller cannot tell them apart; surrounding spaces are
// dropped.
std::string Txt(const Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }
// NULL reads as 0, which the callers below take as "no key" or "flag off".
int Int(const Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
// Keys of 0 or less are stored as an empty Value instead of a number that matches no row; Int
// turns NULL back into 0 on reading.
Value Chiave(int k) { return k > 0 ? Value(k) : Value(); }

// Binds by name, so a statement that mentions :W several times still receives it once in the list.
// The names are given without the colon and must match the SQL text.
void Esegui(Transaction& tr, const char* sql, std::initializer_list<std::pair<const char*, Value>> p) {
    Statement st(tr, sql);
    for (const auto& [n, v] : p) st.Set(n, v);
    st.Execute();
}

}  // namespace

std::vector<TAutomatismo> LeggiAutomatismi(Transaction& tr) {
    std::vector<TAutomatismo> r;
    Statement st(tr, "Select ID_CAUS_W, CAUS_W, DESCRIZIONE, Coalesce(ABILITA, 0), DATA_REGISTRAZIONE From CAUS_W "
                     "Order By ID_CAUS_W");
    while (st.Next()) {
        TAutomatismo a;
        a.ID_CAUS_W = Int(st, 0);
        a.CAUS_W = Txt(st, 1);
        // Read without Txt, so the spaces and line layout of the description survive a load and
        // save.
        a.DESCRIZIONE = st.IsNull(2) ? std::string() : st.GetString(2);
        a.ABILITA = Int(st, 3);
        a.DATA_REGISTRAZIONE = Txt(st, 4);
        r.push_back(std::move(a));
    }
    return r;
}

// Returns 0 and writes nothing when the name is blank. A key of 0 or less means a new automation:
// the key is drawn and put back into `a`, so saving the same object again becomes an update.
int SalvaAutomatismo(Transaction& tr, TAutomatismo& a) {
    if (zel::Trim(a.CAUS_W).empty()) return 0;
    const bool nuovo = a.ID_CAUS_W <= 0;
    if (nuovo) a.ID_CAUS_W = Pk(tr, "ID_CAUS_W");
    Esegui(tr,
           nuovo ? "Insert Into CAUS_W (ID_CAUS_W, CAUS_W, DESCRIZIONE, ABILITA, DATA_REGISTRAZIONE) "
                   "Values (:ID, :CAUS_W, :DESCRIZIONE, :ABILITA, :DATA_REGISTRAZIONE)"
                 : "Update CAUS_W Set CAUS_W = :CAUS_W, DESCRIZIONE = :DESCRIZIONE, ABILITA = :ABILITA, "
                   "DATA_REGISTRAZIONE = :DATA_REGISTRAZIONE Where ID_CAUS_W = :ID",
           {{"ID", a.ID_CAUS_W},
            {"CAUS_W", a.CAUS_W},
            {"DESCRIZIONE", a.DESCRIZIONE},
            {"ABILITA", a.ABILITA},
            {"DATA_REGISTRAZIONE", a.DATA_REGISTRAZIONE}});
    return a.ID_CAUS_W;
}

// The bases go first because CAUSM_PAG knows only the step key: once the CAUSM rows are gone, the
// subselect could no longer find them. The other child tables carry ID_CAUS_W themselves, and the
// header goes last.
void CancellaAutomatismo(Transaction& tr, int idCausW) {
    Esegui(tr, "Delete From CAUSM_PAG Where ID_CAUSM In (Select ID_CAUSM From CAUSM Where ID_CAUS_W = :ID)",
           {{"ID", idCausW}});
    Esegui(tr, "Delete From CAUSM Where ID_CAUS_W = :ID", {{"ID", idCausW}});
    Esegui(tr, "Delete From CAUSCOLM Where ID_CAUS_W = :ID", {{"ID", idCausW}});
    Esegui(tr, "Delete From CAUSM_MARCATORI Where ID_CAUS_W = :ID", {{"ID", idCausW}});
    Esegui(tr, "Delete From CAUS_W Where ID_CAUS_W = :ID", {{"ID", idCausW}});
}

// The left join keeps a marker whose type is not in CAUSM_TIPO_M, with TIPO "". Markers come
// grouped by type and, inside a type, by key.
std::vector<TMarcatoreCausale> MarcatoriAutomatismo(Transaction& tr, int idCausW) {
    std::vector<TMarcatoreCausale> r;
    Statement st(tr, "Select M.ID_CAUSM_MARCATORI, M.ID_CAUSM_TIPO_M, M.MARCATORE, M.ALIAS, M.VALORE, "
                     "Coalesce(M.COLORE, 0), Coalesce(M.USATO, 0), T.TIPO From CAUSM_MARCATORI M "
                     "Left Join CAUSM_TIPO_M T On T.ID_CAUSM_TIPO_M = M.ID_CAUSM_TIPO_M "
                     "Where M.ID_CAUS_W = :ID Order By M.ID_CAUSM_TIPO_M, M.ID_CAUSM_MARCATORI");
    st.Set("ID", idCausW);
    while (st.Next()) {
        TMarcatoreCausale m;
        m.ID_CAUSM_MARCATORI = Int(st, 0);
        m.ID_CAUSM_TIPO_M = Int(st, 1);
        m.MARCATORE = Txt(st, 2);
        m.ALIAS = Txt(st, 3);
        m.VALORE = Txt(st, 4);
        m.COLORE = Int(st, 5);
        m.USATO = Int(st, 6);
        m.TIPO = Txt(st, 7);
        r.push_back(std::move(m));
    }
    return r;
}

// Inserts a marker under a name still free in this automation and returns that name, which is what
// steps and rows must store. The first of a series is the bare base, the next ones get a number.
// With `suffissoAlias` the alias takes the same number; otherwise it stays exactly as given. The
// marker starts with USATO 0, so PulisciMarcatori removes it if nothing refers to it by then.
std::string AggiungiMarcatore(Transaction& tr, int idCausW, const std::string& base, const std::string& alias, int tipo,
                              bool suffissoAlias, std::optional<int> colore) {
    std::set<std::string> nomi;
    {
        Statement st(tr, "Select MARCATORE From CAUSM_MARCATORI Where ID_CAUS_W = :ID");
        st.Set("ID", idCausW);
        while (st.Next()) nomi.insert(Txt(st, 0));
    }
    // The starting suffix is the count of names beginning with `base`. With Imp and Imp1 present
    // the count is 2 and the new name is Imp2; with Imp, Imp1 and Imp3 the count is 3, Imp3 is
    // taken, and the loop below moves on to Imp4.
    int n = static_cast<int>(std::count_if(nomi.begin(), nomi.end(),
                                           [&](const std::string& s) { return s.rfind(base, 0) == 0; }));
    const auto nome = [&](int k) { return k > 0 ? base + std::to_string(k) : base; };
    // A series with a gap would give a name again: the next free suffix instead.
    while (nomi.count(nome(n))) ++n;
    Esegui(tr,
           "Insert Into CAUSM_MARCATORI (ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, COLORE, ALIAS, USATO) "
           "Values (:ID_CAUS_W, :TIPO, :MARCATORE, :COLORE, :ALIAS, 0)",
           {{"ID_CAUS_W", idCausW},
            {"TIPO", tipo},
            {"MARCATORE", nome(n)},
            {"COLORE", colore ? Value(*colore) : Value()},
            {"ALIAS", suffissoAlias && n > 0 ? alias + std::to_string(n) : alias}});
    return nome(n);
}

void SalvaAliasMarcatore(Transaction& tr, int idMarcatore, const std::string& alias) {
    Esegui(tr, "Update CAUSM_MARCATORI Set ALIAS = :A Where ID_CAUSM_MARCATORI = :ID", {{"A", alias}, {"ID", idMarcatore}});
}

void SalvaValoreMarcatore(Transaction& tr, int idMarcatore, const std::string& valore) {
    Esegui(tr, "Update CAUSM_MARCATORI Set VALORE = :V Where ID_CAUSM_MARCATORI = :ID", {{"V", valore}, {"ID", idMarcatore}});
}

// Proposes the markers a causal just added is likely to need, from its subject, its flags and the
// shape of its template. Does nothing when the causal does not exist. The step must already be in
// CAUSM, because the count of steps below decides whether the general amounts are added.
void AggiungiMarcatoriCausale(Transaction& tr, int idCausW, int idCaus) {
    const auto c = LeggiCausale(tr, idCaus);
    if (!c) return;
    // Aliases are numbered along with the names, so a second supplier appears as Fornitore1 in
    // both.
    const auto agg = [&](const char* nome, const char* alias, int tipo) { AggiungiMarcatore(tr, idCausW, nome, alias, tipo, true); };
    // Remember that the subject flag has already produced a marker, so that the count of generic
    // accounts at the end does not add the same subject twice.
    bool cliente = false, fornitore = false;
    if (c->SOGG == 0) agg("Cliente", "Cliente", 1), cliente = true;
    if (c->SOGG == 1) agg("Fornitore", "Fornitore", 2), fornitore = true;
    if (c->TNUMPRO == 1) agg("N_Prot", "N° Protocollo", 3);
    if (c->TNUMDOC == 1) {
        agg("Data_Doc", "Data Documento", 4);
        agg("N_Doc", "N° Documento", 5);
    }
    int passi = 0;
    {
        Statement st(tr, "Select Count(*) From CAUSM Where ID_CAUS_W = :ID");
        st.Set("ID", idCausW);
        if (st.Next()) passi = Int(st, 0);
    }
    // Exactly one step means the one just inserted is the first: the four general amounts are
    // created once per automation, and later causals add only sub-amounts.
    if (passi == 1) {
        agg("Imp", "Imponibile", 6);
        agg("Tot", "Totale", 6);
        agg("Iva", "Iva", 6);
        agg("IndIva", "Iva indetraibile", 6);
    }
    const std::size_t righe = c->Righe.size();
    // Number of groups of four sub-amounts: none below 3 rows, one for 3, then half the rows
    // rounded down, so 4 or 5 rows give 2 and 6 give 3. For a first step with 3 rows the general
    // Tot, Imp, Iva and IndIva already exist, so the single group becomes Tot1, Imp1, Iva1 and
    // IndIva1.
    const std::size_t gruppi = righe == 0 ? 0 : righe < 3 ? 0 : righe == 3 ? 1 : righe / 2;
    // A template of one or two rows has no group, only a sub-total.
    if (righe == 1 || righe == 2) agg("Tot", "sub-Totale", 6);
    for (std::size_t g = 0; g < gruppi; ++g) {
        agg("Tot", "sub-Totale", 6);
        agg("Imp", "sub-Imponibile", 6);
        agg("Iva", "sub-Iva", 6);
        agg("IndIva", "sub-Iva indet", 6);
    }
    // Generic accounts starting with 3 count as customers, those starting with 7 as suppliers.
    int clienti = 0, fornitori = 0;
    for (const TRigaTemplate& r : c->Righe) {
        if (ContoGenerico(r.CCO, '3')) ++clienti;
        if (ContoGenerico(r.CCO, '7')) ++fornitori;
    }
    // Starts from 1 when the subject flag already gave a customer: SOGG 0 with two generic
    // customer rows ends with two customer markers, not three. Without that flag, both come from
    // this loop. Suppliers work the same way.
    for (int i = cliente ? 1 : 0; i < clienti; ++i) agg("Cliente", "Cliente", 1);
    for (int i = fornitore ? 1 : 0; i < fornitori; ++i) agg("Fornitore", "Fornitore", 2);
}

// Appends a causal as a new step: the step itself, one CAUSCOLM row for each template row (no
// marker assigned yet), then the suggested markers. Returns the key of the step.
int AggiungiCausale(Transaction& tr, int idCaus, int idCausW) {
    const int id = Pk(tr, "ID_CAUSM");
    int ord = 0;
    // The new step goes after the highest ORD; the first step of an automation gets 1. With
    // idCausW -1 there is no lookup and ORD stays 0.
    if (idCausW != -1) {
        Statement st(tr, "Select Coalesce(Max(ORD), 0) From CAUSM Where ID_CAUS_W = :ID");
        st.Set("ID", idCausW);
        if (st.Next()) ord = Int(st, 0) + 1;
    }
    Esegui(tr, "Insert Into CAUSM (ID_CAUSM, ID_CAUS_W, ID_CAUS, ORD) Values (:ID, :W, :C, :ORD)",
           {{"ID", id}, {"W", idCausW}, {"C", idCaus}, {"ORD", ord}});
    Esegui(tr,
           "Insert Into CAUSCOLM (ID_CAUSM, ID_CAUS_W, ID_CAUSCOL) "
           "Select :ID, :W, ID_CAUSCOL From CAUSCOL Where ID_CAUS = :C",
           {{"ID", id}, {"W", idCausW}, {"C", idCaus}});
    // Has to follow the insert into CAUSM, since the function counts the steps including this one.
    AggiungiMarcatoriCausale(tr, idCausW, idCaus);
    return id;
}

// Rebuilds USATO from scratch and deletes the markers left at 0. The order matters: clear, mark,
// then delete. Run it only once the references are saved, because a marker just added and not yet
// named by a step, row or base is deleted.
void PulisciMarcatori(Transaction& tr, int idCausW) {
    Esegui(tr, "Update CAUSM_MARCATORI Set USATO = 0 Where ID_CAUS_W = :W", {{"W", idCausW}});
    // Imp, Iva and Tot are kept even when nothing names them, as long as the automation has at
    // least one step.
    Esegui(tr,
           "Update CAUSM_MARCATORI Set USATO = 1 Where ID_CAUS_W = :W And MARCATORE In ('Imp', 'Iva', 'Tot') "
           "And Exists (Select 1 From CAUSM Where ID_CAUS_W = :W)",
           {{"W", idCausW}});
    // A marker is in use when a field of a step, a row of a step or a due-date base holds exactly
    // its name. NULL fields match nothing.
    Esegui(tr,
           "Update CAUSM_MARCATORI K Set USATO = 1 Where K.ID_CAUS_W = :W And ("
           " Exists (Select 1 From CAUSM M Where M.ID_CAUS_W = :W And K.MARCATORE In (M.SOGGETTO, M.NPROT, "
           "M.PAGAMENTO, M.NDOC, M.DATDOC))"
           " Or Exists (Select 1 From CAUSCOLM R Where R.ID_CAUS_W = :W And K.MARCATORE In (R.SOGGETTO, R.VALORE))"
           " Or Exists (Select 1 From CAUSM_PAG P Join CAUSM M On M.ID_CAUSM = P.ID_CAUSM Where M.ID_CAUS_W = :W "
           "And P.CAUSM_PAG = K.MARCATORE))",
           {{"W", idCausW}});
    Esegui(tr, "Delete From CAUSM_MARCATORI Where ID_CAUS_W = :W And Coalesce(USATO, 0) = 0", {{"W", idCausW}});
}

// Steps with the same ORD follow their key, so the sequence is stable.
std::vector<int> PassiAutomatismo(Transaction& tr, int idCausW) {
    std::vector<int> r;
    Statement st(tr, "Select ID_CAUSM From CAUSM Where ID_CAUS_W = :W Order By ORD, ID_CAUSM");
    st.Set("W", idCausW);
    while (st.Next()) r.push_back(Int(st, 0));
    return r;
}

// Left joins return the step even when its causal or VAT register is missing; the joined texts are
// then "" and the numbers 0, except SOGG, which becomes 2 (no subject). nullopt means there is no
// step with that key.
std::optional<TPassoAutomatismo> LeggiPasso(Transaction& tr, int idCausM) {
    Statement st(tr,
                 "Select M.ID_CAUSM, M.ID_CAUS_W, M.ID_CAUS, M.ORD, M.AUTOFATTURA, M.ID_NOMEDOC, M.SCAD_PAGATO, "
                 "M.SCAD_ID_CAUS, M.SOGGETTO, M.NPROT, M.PAGAMENTO, M.NDOC, M.DATDOC, M.DESCRIZIONE, C.DESCON, "
                 "R.REGISTRO, Coalesce(C.SOGG, 2), C.TNUMPRO, C.TNUMDOC, C.TPAG, R.TIPO From CAUSM M "
                 "Left Join CAUS C On C.ID_CAUS = M.ID_CAUS Left Join REGISTRI_IVA R On R.ID_REG = C.REIVA "
                 "Where M.ID_CAUSM = :ID");
    st.Set("ID", idCausM);
    if (!st.Next()) return std::nullopt;
    TPassoAutomatismo p;
    p.ID_CAUSM = Int(st, 0);
    p.ID_CAUS_W = Int(st, 1);
    p.ID_CAUS = Int(st, 2);
    p.ORD = Int(st, 3);
    p.AUTOFATTURA = Int(st, 4);
    p.ID_NOMEDOC = Int(st, 5);
    p.SCAD_PAGATO = Int(st, 6);
    p.SCAD_ID_CAUS = Int(st, 7);
    p.SOGGETTO = Txt(st, 8);
    p.NPROT = Txt(st, 9);
    p.PAGAMENTO = Txt(st, 10);
    p.NDOC = Txt(st, 11);
    p.DATDOC = Txt(st, 12);
    p.DESCRIZIONE = Txt(st, 13);
    p.DESCON = Txt(st, 14);
    p.REGISTRO = Txt(st, 15);
    p.SOGG = Int(st, 16);
    p.TNUMPRO = Int(st, 17);
    p.TNUMDOC = Int(st, 18);
    p.TPAG = Int(st, 19);
    p.TIPO_REGISTRO = Int(st, 20);
    return p;
}

// Writes the step's own settings only. Causal, automation and ORD stay as they are, and the fields
// LeggiPasso takes from CAUS and REGISTRI_IVA are ignored here.
void SalvaPasso(Transaction& tr, const TPassoAutomatismo& p) {
    Esegui(tr,
           "Update CAUSM Set AUTOFATTURA = :AUTOFATTURA, ID_NOMEDOC = :ID_NOMEDOC, SCAD_PAGATO = :SCAD_PAGATO, "
           "SCAD_ID_CAUS = :SCAD_ID_CAUS, SOGGETTO = :SOGGETTO, NPROT = :NPROT, PAGAMENTO = :PAGAMENTO, NDOC = :NDOC, "
           "DATDOC = :DATDOC, DESCRIZIONE = :DESCRIZIONE Where ID_CAUSM = :ID",
           {{"AUTOFATTURA", p.AUTOFATTURA},
            {"ID_NOMEDOC", Chiave(p.ID_NOMEDOC)},
            {"SCAD_PAGATO", p.SCAD_PAGATO},
            {"SCAD_ID_CAUS", Chiave(p.SCAD_ID_CAUS)},
            {"SOGGETTO", p.SOGGETTO},
            {"NPROT", p.NPROT},
            {"PAGAMENTO", p.PAGAMENTO},
            {"NDOC", p.NDOC},
            {"DATDOC", p.DATDOC},
            {"DESCRIZIONE", p.DESCRIZIONE},
            {"ID", p.ID_CAUSM}});
}

void CancellaPasso(Transaction& tr, int idCausM) {
    Esegui(tr, "Delete From CAUSM_PAG Where ID_CAUSM = :ID", {{"ID", idCausM}});
    Esegui(tr, "Delete From CAUSM Where ID_CAUSM = :ID", {{"ID", idCausM}});
}

// The account description comes from a subselect limited to one row, so a code found twice in
// PDC_IT does not double the step's row. Codes are compared trimmed, so padding does not hide a
// match. A row whose template row no longer exists is still returned, with an empty account.
std::vector<TRigaPasso> RighePasso(Transaction& tr, int idCausM) {
    std::vector<TRigaPasso> r;
    Statement st(tr,
                 "Select R.ID_CAUSCOLM, R.ID_CAUSCOL, C.CCO, "
                 "(Select First 1 P.DES From PDC_IT P Where Trim(P.CCO) = Trim(C.CCO) Order By P.ID_PDC), C.DA, "
                 "R.VALORE, R.SOGGETTO, C.ID_IVA From CAUSCOLM R Left Join CAUSCOL C On C.ID_CAUSCOL = R.ID_CAUSCOL "
                 "Where R.ID_CAUSM = :ID Order By R.ID_CAUSCOL, R.ID_CAUSCOLM");
    st.Set("ID", idCausM);
    while (st.Next()) {
        TRigaPasso x;
        x.ID_CAUSCOLM = Int(st, 0);
        x.ID_CAUSCOL = Int(st, 1);
        x.CCO = Txt(st, 2);
        x.DES = Txt(st, 3);
        x.DA = Txt(st, 4);
        x.VALORE = Txt(st, 5);
        x.SOGGETTO = Txt(st, 6);
        // Left unset when NULL, so "no rate" stays distinct from a key.
        if (!st.IsNull(7)) x.ID_IVA = Int(st, 7);
        r.push_back(std::move(x));
    }
    return r;
}

void SalvaRigaPasso(Transaction& tr, const TRigaPasso& r) {
    Esegui(tr, "Update CAUSCOLM Set VALORE = :V, SOGGETTO = :S Where ID_CAUSCOLM = :ID",
           {{"V", r.VALORE}, {"S", r.SOGGETTO}, {"ID", r.ID_CAUSCOLM}});
}

// Changes the causal's own template, not a copy held by the step: every automation and every use
// of that causal sees the new rate. nullopt clears it.
void SalvaIvaRigaTemplate(Transaction& tr, int idCausCol, std::optional<int> idIva) {
    Esegui(tr, "Update CAUSCOL Set ID_IVA = :IVA Where ID_CAUSCOL = :ID",
           {{"IVA", idIva ? Value(*idIva) : Value()}, {"ID", idCausCol}});
}

// Brings the rows of a step back in line with the causal's current template while keeping the
// markers already assigned. If the template has rows 10, 11 and 12 and the step holds 9, 10 and
// 11, then 9 is deleted, 12 is added without markers, and 10 and 11 are untouched. A second run
// changes nothing.
void RicaricaSottoconti(Transaction& tr, int idCausM) {
    Esegui(tr,
           "Delete From CAUSCOLM R Where R.ID_CAUSM = :ID And Not Exists (Select 1 From CAUSCOL C Join CAUSM M On "
           "M.ID_CAUS = C.ID_CAUS Where M.ID_CAUSM = :ID And C.ID_CAUSCOL = R.ID_CAUSCOL)",
           {{"ID", idCausM}});
    Esegui(tr,
           "Insert Into CAUSCOLM (ID_CAUS_W, ID_CAUSM, ID_CAUSCOL) Select M.ID_CAUS_W, M.ID_CAUSM, C.ID_CAUSCOL From "
           "CAUSM M Join CAUSCOL C On C.ID_CAUS = M.ID_CAUS Where M.ID_CAUSM = :ID And Not Exists (Select 1 From "
           "CAUSCOLM R Where R.ID_CAUSM = M.ID_CAUSM And R.ID_CAUSCOL = C.ID_CAUSCOL)",
           {{"ID", idCausM}});
}

std::vector<TBaseScadenza> BasiScadenzaPasso(Transaction& tr, int idCausM) {
    std::vector<TBaseScadenza> r;
    Statement st(tr, "Select ID_CAUSM_PAG, CAUSM_PAG From CAUSM_PAG Where ID_CAUSM = :ID Order By ID_CAUSM_PAG");
    st.Set("ID", idCausM);
    while (st.Next()) r.push_back({Int(st, 0), Txt(st, 1)});
    return r;
}

// Stores the marker's name, which PulisciMarcatori compares with MARCATORE to keep the marker
// alive.
int AggiungiBaseScadenza(Transaction& tr, int idCausM, const std::string& marcatore) {
    const int id = Pk(tr, "ID_CAUSM_PAG");
    Esegui(tr, "Insert Into CAUSM_PAG (ID_CAUSM_PAG, ID_CAUSM, CAUSM_PAG) Values (:ID, :M, :P)",
           {{"ID", id}, {"M", idCausM}, {"P", marcatore}});
    return id;
}

void CancellaBaseScadenza(Transaction& tr, int idCausMPag) {
    Esegui(tr, "Delete From CAUSM_PAG Where ID_CAUSM_PAG = :ID", {{"ID", idCausMPag}});
}

// ---------------------------------------------------------------- wizard

std::string DescrizioneCasoWizard(TCasoWizard caso) {
    switch (caso) {
        case TCasoWizard::ReverseCharge: return "Automatismo Reverse charge";
        case TCasoWizard::Cee: return "Automatismo Cee";
        case TCasoWizard::ExtraCee: return "Automatismo Extra Cee";
        default: return {};
    }
}

// The order is shared with PassiWizard and with the causals chosen in TSceltaWizard: index 0
// purchase invoice, 1 self-invoice, 2 VAT transfer. Change the three together.
std::vector<std::string> DescrizioniCausaliWizard() {
    return {"Causale per la fattura di acquisto", "Causale per l'autofattura", "Causale per il giroconto iva"};
}

// Lists the template rows that need a rate: accounts starting with 8 or 9 that exist in PDC_IT.
// ID_IVA is not loaded from the template, and ControllaScelte refuses a row whose rate is still 0
// or less.
std::vector<TRigaAliquota> RigheAliquotaCausale(Transaction& tr, int idCaus) {
    std::vector<TRigaAliquota> r;
    Statement st(tr,
                 "Select C.ID_CAUSCOL, C.ID_CAUS, C.CCO, (Select First 1 P.DES From PDC_IT P Where Trim(P.CCO) = "
                 "Trim(C.CCO) Order By P.ID_PDC) From CAUSCOL C Where C.ID_CAUS = :ID And (C.CCO Starting With '8' "
                 "Or C.CCO Starting With '9') And Exists (Select 1 From PDC_IT P Where Trim(P.CCO) = Trim(C.CCO)) "
                 "Order By C.ID_CAUSCOL");
    st.Set("ID", idCaus);
    while (st.Next()) {
        TRigaAliquota a;
        a.ID_CAUSCOL = Int(st, 0);
        a.ID_CAUS = Int(st, 1);
        a.CCO = Txt(st, 2);
        a.DES = Txt(st, 3);
        r.push_back(std::move(a));
    }
    return r;
}

namespace {

// Marker names for one row of a step, matched to the causal's template rows by position.
struct TRigaValore {
    const char* VALORE;
    const char* SOGGETTO;
};

// Blueprint of one generated step: the markers of its header fields, the due-date bases and the
// rows. "" leaves a field without a marker.
struct TPassoWizard {
    const char *SOGGETTO, *NPROT, *NDOC, *DATDOC;
    std::vector<const char*> Basi;
    std::vector<TRigaValore> Righe;
};

// Every name used here must also be in MarcatoriWizard for the same case, or the step would refer
// to a marker that is not created. The length of Righe is also the minimum number of template rows
// ControllaScelte asks for. In the reverse charge case the bases leave out Iva1: with Imp1 100,
// Iva1 22, Imp2 50 and Iva2 11, the named markers add up to 161, not 183.
std::vector<TPassoWizard> PassiWizard(TCasoWizard caso) {
    if (caso == TCasoWizard::ReverseCharge)
        return {{"Fornitore", "N_Prot", "N_Doc", "Data_Doc", {"Imp2", "Iva2", "Imp1"},
                 {{"Tot", "Fornitore"}, {"Imp1", ""}, {"Iva1", ""}, {"Imp2", ""}, {"Iva2", ""}}},
                {"Cliente", "", "N_Doc1", "Data_Doc1", {}, {{"Tot1", "Cliente"}, {"Imp1", "Cliente"}, {"Iva1", ""}}},
                {"Fornitore", "", "N_Doc", "Data_Doc", {}, {{"Iva1", "Fornitore"}, {"Iva1", "Cliente"}}}};
    return {{"Fornitore", "N_Prot", "N_Doc", "Data_Doc", {"Imp"}, {{"Tot", "Fornitore"}, {"Imp", ""}, {"Iva", ""}}},
            {"Cliente", "", "N_Doc1", "Data_Doc1", {}, {{"Tot", "Cliente"}, {"Imp", "Cliente"}, {"Iva", ""}}},
            {"Fornitore", "", "N_Doc", "Data_Doc", {}, {{"Iva", "Fornitore"}, {"Iva", "Cliente"}}}};
}

// TIPO uses the same numbers as the markers added by hand: 1 customer, 2 supplier, 3 protocol, 4
// document date, 5 document number, 6 amount. SoloRC limits a marker to the reverse charge case.
struct TMarcatoreWizard {
    int TIPO;
    const char *MARCATORE, *ALIAS;
    bool SoloRC;
};

const TMarcatoreWizard MarcatoriWizard[] = {
        {2, "Fornitore", "Fornitore", false},
        {3, "N_Prot", "N° Protocollo", false},
        {4, "Data_Doc", "Data Documento", false},
        {5, "N_Doc", "N° Documento", false},
        {6, "Imp", "Imponibile", false},
        {6, "Tot", "Totale", false},
        {6, "Iva", "Iva", false},
        {6, "Tot1", "Totale REVERSE CHARGE", true},
        {6, "Imp1", "Imponibile REVERSE CHARGE", true},
        {6, "Iva1", "Iva REVERSE CHARGE", true},
        {6, "Imp2", "Imponibile normale", true},
        {6, "Iva2", "Iva normale", true},
        {1, "Cliente", "Cliente transitorio", false},
        {4, "Data_Doc1", "Data Autofattura", false},
        {5, "N_Doc1", "N° Autofattura", false},
};

// The key order is the row order for the whole wizard: "second row" or "row i" means a position in
// this list.
std::vector<int> RigheTemplate(Transaction& tr, int idCaus) {
    std::vector<int> r;
    Statement st(tr, "Select ID_CAUSCOL From CAUSCOL Where ID_CAUS = :ID Order By ID_CAUSCOL");
    st.Set("ID", idCaus);
    while (st.Next()) r.push_back(Int(st, 0));
    return r;
}

std::string NomeCausale(Transaction& tr, int idCaus) {
    const auto c = LeggiCausale(tr, idCaus);
    return c ? c->DESCON : std::to_string(idCaus);
}

// The rate the self-invoice causal's second row takes: that of its own causal's
// first rate row, or the first rate row of all when it has none.
std::optional<std::pair<int, int>> AliquotaAutofattura(Transaction& tr, const TSceltaWizard& s) {
    const std::vector<int> righe = RigheTemplate(tr, s.Causali[1]);
    // The rate goes to the row at index 1, so a shorter template, or no rate rows at all, gives no
    // assignment.
    if (righe.size() < 2 || s.Aliquote.empty()) return std::nullopt;
    const TRigaAliquota* a = &s.Aliquote.front();
    for (const TRigaAliquota& r : s.Aliquote)
        if (r.ID_CAUS == s.Causali[1]) {
            a = &r;
            break;
        }
    // Template row key first, rate key second.
    return std::make_pair(righe[1], a->ID_IVA);
}

}  // namespace

// Collects all the problems instead of stopping at the first; an empty list means the choices can
// be generated. GeneraAutomatismo does not repeat these checks, so call this before it.
std::vector<std::string> ControllaScelte(Transaction& tr, const TSceltaWizard& s) {
    std::vector<std::string> r;
    if (zel::Trim(s.Descrizione).empty()) r.push_back("Manca la descrizione dell'automatismo");
    const auto descrizioni = DescrizioniCausaliWizard();
    const auto passi = PassiWizard(s.Caso);
    for (std::size_t i = 0; i < 3; ++i) {
        if (s.Causali[i] <= 0) {
            r.push_back("Manca la causale per: " + descrizioni[i]);
            // Without a causal there is no template to measure.
            continue;
        }
        const std::size_t n = RigheTemplate(tr, s.Causali[i]).size();
        // Extra rows are accepted. The reverse charge purchase invoice needs 5 rows, the VAT
        // transfer 2, the others 3.
        if (n < passi[i].Righe.size())
            r.push_back("La causale " + NomeCausale(tr, s.Causali[i]) + " ha " + std::to_string(n) +
                        " righe: per " + descrizioni[i] + " ne servono " + std::to_string(passi[i].Righe.size()));
    }
    for (const TRigaAliquota& a : s.Aliquote)
        if (a.ID_IVA <= 0) r.push_back("Manca l'aliquota iva  per: " + a.DES);
    if (s.ID_NOMEDOC <= 0) r.push_back("Manca il documento per l'autofattura");
    return r;
}

// Lists the rates that GeneraAutomatismo is about to overwrite, as "causal - account: old rate".
// Call it before generating, because afterwards the old rates are gone from CAUSCOL.
std::vector<std::string> AliquoteSostituite(Transaction& tr, const TSceltaWizard& s) {
    std::vector<std::pair<int, int>> nuove;
    for (const TRigaAliquota& a : s.Aliquote) nuove.emplace_back(a.ID_CAUSCOL, a.ID_IVA);
    // The self-invoice row is assigned by the wizard and is not necessarily among the listed rate
    // rows, so it is checked as well.
    if (const auto af = AliquotaAutofattura(tr, s)) nuove.push_back(*af);
    std::vector<std::string> r;
    for (const auto& [riga, iva] : nuove) {
        Statement st(tr, "Select C.ID_IVA, K.DESCON, C.CCO, I.IV_A From CAUSCOL C Join CAUS K On K.ID_CAUS = C.ID_CAUS "
                         "Left Join IVA I On I.ID_IVA = C.ID_IVA Where C.ID_CAUSCOL = :ID");
        st.Set("ID", riga);
        // A row without a rate loses nothing, and one that already has the chosen rate does not
        // change: neither is reported.
        if (st.Next() && !st.IsNull(0) && Int(st, 0) != iva) {
            std::string t = Txt(st, 1) + " - " + Txt(st, 2) + ": " + Txt(st, 3);
            // The same row can arrive both from the list and from the self-invoice assignment; the
            // text is shown once.
            if (std::find(r.begin(), r.end(), t) == r.end()) r.push_back(t);
        }
    }
    return r;
}

// Writes a complete automation from choices already checked: rates, header, markers, then the
// three steps with their bases and rows. The header comes before the rest because all the rows
// carry its key, which is also the result.
int GeneraAutomatismo(Transaction& tr, const TSceltaWizard& s) {
    for (const TRigaAliquota& a : s.Aliquote) SalvaIvaRigaTemplate(tr, a.ID_CAUSCOL, a.ID_IVA);
    // Runs after the listed rates, so it prevails if both touch the same row.
    if (const auto af = AliquotaAutofattura(tr, s)) SalvaIvaRigaTemplate(tr, af->first, af->second);

    TAutomatismo a;
    a.CAUS_W = s.Descrizione;
    a.ABILITA = 1;
    // Name of the marker for the self-invoice date, which MarcatoriWizard creates in all cases.
    a.DATA_REGISTRAZIONE = "Data_Doc1";
    const int id = SalvaAutomatismo(tr, a);

    const bool rc = s.Caso == TCasoWizard::ReverseCharge;
    // Markers are inserted directly under their fixed names, since the steps below refer to them
    // literally; a numbered name from AggiungiMarcatore could differ. They start with USATO 1, and
    // only the customer marker (type 1) receives a value, the transitory customer.
    for (const TMarcatoreWizard& m : MarcatoriWizard) {
        if (m.SoloRC && !rc) continue;
        Esegui(tr,
               "Insert Into CAUSM_MARCATORI (ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS, USATO, VALORE) "
               "Values (:W, :T, :M, :A, 1, :V)",
               {{"W", id},
                {"T", m.TIPO},
                {"M", std::string(m.MARCATORE)},
                {"A", std::string(m.ALIAS)},
                {"V", m.TIPO == 1 ? s.ClienteTransitorio : std::string()}});
    }
    const auto passi = PassiWizard(s.Caso);
    for (std::size_t k = 0; k < passi.size(); ++k) {
        const TPassoWizard& p = passi[k];
        const int idm = Pk(tr, "ID_CAUSM");
        // Only the second step carries the document type, and it is flagged AUTOFATTURA only in
        // the extra-CEE case.
        const bool autofattura = k == 1;
        Esegui(tr,
               "Insert Into CAUSM (ID_CAUSM, ID_CAUS_W, ID_CAUS, ORD, AUTOFATTURA, ID_NOMEDOC, SOGGETTO, NPROT, "
               "PAGAMENTO, NDOC, DATDOC, DESCRIZIONE, SCAD_PAGATO, SCAD_ID_CAUS) Values (:ID, :W, :C, :ORD, :AF, "
               ":ND, :S, :NP, '', :NDOC, :DD, '', 0, 0)",
               {{"ID", idm},
                {"W", id},
                {"C", s.Causali[k]},
                {"ORD", static_cast<int>(k + 1)},
                {"AF", autofattura && s.Caso == TCasoWizard::ExtraCee ? 1 : 0},
                {"ND", autofattura ? s.ID_NOMEDOC : 0},
                {"S", std::string(p.SOGGETTO)},
                {"NP", std::string(p.NPROT)},
                {"NDOC", std::string(p.NDOC)},
                {"DD", std::string(p.DATDOC)}});
        for (const char* b : p.Basi)
            Esegui(tr, "Insert Into CAUSM_PAG (ID_CAUSM, CAUSM_PAG) Values (:M, :P)", {{"M", idm}, {"P", std::string(b)}});
        const std::vector<int> righe = RigheTemplate(tr, s.Causali[k]);
        // Pairs blueprint and template by position and stops at the shorter of the two: surplus
        // template rows get no CAUSCOLM row. In the reverse charge VAT transfer, the first row
        // takes Iva1 with Fornitore and the second Iva1 with Cliente.
        for (std::size_t i = 0; i < p.Righe.size() && i < righe.size(); ++i)
            Esegui(tr,
                   "Insert Into CAUSCOLM (ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE, SOGGETTO) Values (:W, :M, :C, :V, :S)",
                   {{"W", id},
                    {"M", idm},
                    {"C", righe[i]},
                    {"V", std::string(p.Righe[i].VALORE)},
                    {"S", std::string(p.Righe[i].SOGGETTO)}});
    }
    return id;
}

// ---------------------------------------------------------------- markers by hand

std::vector<std::string> AggiungiMarcatoriUtente(Transaction& tr, int idCausW, int tipo,
                                                 const std::vector<std::string>& caselle) {
    // Indexed directly by type; the empty entry at 0 only shifts the others into place.
    static const char* const basi[] = {"", "Cliente", "Fornitore", "N_Prot", "Data_Doc", "N_Doc"};
    static const char* const valori[] = {"Imp", "Iva", "Tot", "IndIva"};
    std::vector<std::string> r;
    // A missing box counts as blank, so the caller may pass fewer boxes than the type has.
    const auto casella = [&](std::size_t i) { return i < caselle.size() ? zel::Trim(caselle[i]) : std::string(); };
    // For types 1 to 5 only the first box counts. The text typed is the alias, kept without a
    // number; the name comes from the type.
    if (tipo >= 1 && tipo <= 5) {
        if (!casella(0).empty()) r.push_back(AggiungiMarcatore(tr, idCausW, basi[tipo], casella(0), tipo, false));
    } else if (tipo == 6) {
        // Each amount box has its own base. With Imp and Tot already present, the boxes "Nolo",
        // "", "Totale nolo" add Imp1 and Tot1, and the result holds those two names. Other types
        // add nothing.
        for (std::size_t i = 0; i < 4; ++i)
            if (!casella(i).empty()) r.push_back(AggiungiMarcatore(tr, idCausW, valori[i], casella(i), 6, false));
    }
    return r;
}

}  // namespace zelvora
