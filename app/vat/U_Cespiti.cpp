/*
 * Keeps assets and their movements in the CESPITI and AMMORTAMENTO tables. An asset travels as one
 * TCespiteScheda: it is read from its row, altered in memory by the category or the depreciation
 * type, and reaches the table only when saved. Plan recalculation works on the movements instead,
 * replacing stored instalments with the rows the caller passes in. The functions share no state
 * and none of them commits: what they write belongs to the caller's transaction, so a change in
 * several steps, such as a deletion, stands or falls with it.
 */
#include "app/vat/U_Cespiti.h"

#include <stdexcept>

#include "app/vat/U_CespitiComuni.h"
#include "app/vat/U_ObjCespiteCategoria.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {
// Blank text is stored as NULL; other text goes in as it is, outer spaces included, since the trim
// only serves the test.
zel::db::Value Testo(const std::string& s) { return zel::Trim(s).empty() ? zel::db::Value() : zel::db::Value(s); }
// The time of day is dropped and a missing date becomes NULL, which LeggiCespite reads back as an
// empty optional.
zel::db::Value Data(const std::optional<zel::TDateTime>& d) { return d ? zel::db::Value(zel::DateOf(*d)) : zel::db::Value(); }

// Draws a key by selecting from `procedura`. The name is joined into the SQL text, as it cannot be
// a parameter, so it must be a fixed name from the code.
int Chiave(zel::db::Transaction& tr, const char* procedura) {
    zel::db::Statement st(tr, std::string("SELECT ID FROM ") + procedura);
    st.Execute();
    st.Next();
    return st.GetInt(0);
}

void ControllaAliquota(const Currency& a, const char* nome) {
    if (a < Currency() || a > Currency::FromInt(100))
        throw std::invalid_argument(std::string("L'aliquota ") + nome + " deve essere compresa tra 0 e 100.");
}
}  // namespace

std::optional<TCespiteScheda> LeggiCespite(zel::db::Transaction& tr, int ID_CES) {
    zel::db::Statement st(tr,
                          "SELECT ID_CES, DESCRIZIONE, CCO_CAT, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, "
                          "CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS, IMG_CESPITE, ID_IVA, "
                          "TIPOAMMORTAMENTO, ALIQORDINARIA, ALIQACCELERATA, ENTRATAFUNZIONE, DISMISSIONE "
                          "FROM CESPITI WHERE ID_CES = :ID_CES");
    st.Set("ID_CES", ID_CES);
    st.Execute();
    if (!st.Next()) return std::nullopt;
    TCespiteScheda c;
    // Columns are read by position, so the SELECT list and these indexes must change together.
    c.ID_CES = st.GetInt(0);
    c.DESCRIZIONE = st.GetString(1);
    c.CCO_CAT = st.GetString(2);
    c.CCO_CESPITE = st.GetString(3);
    c.CCO_CONTOAMMORTAMENTO = st.GetString(4);
    c.CCO_CONTOFONDOAMM = st.GetString(5);
    c.CCO_CONTOAMMANTICIPATO = st.GetString(6);
    c.CCO_CONTOFONDOAMMANT = st.GetString(7);
    c.CCO_PLUS = st.GetString(8);
    c.CCO_MINUS = st.GetString(9);
    c.IMG_CESPITE = st.GetString(10);
    c.ID_IVA = st.GetInt(11);
    c.TIPOAMMORTAMENTO = st.GetInt(12);
    c.ALIQORDINARIA = st.GetCurrency(13);
    c.ALIQACCELERATA = st.GetCurrency(14);
    if (!st.IsNull(15)) c.ENTRATAFUNZIONE = st.GetDateTime(15);
    if (!st.IsNull(16)) c.DISMISSIONE = st.GetDateTime(16);
    return c;
}

int SalvaCespite(zel::db::Transaction& tr, const TCespiteScheda& c, bool inserimento) {
    if (zel::Trim(c.DESCRIZIONE).empty()) return 0;
    ControllaAliquota(c.ALIQORDINARIA, "ordinaria");
    ControllaAliquota(c.ALIQACCELERATA, "accelerata");
    // The checks come first, so a refused asset uses up no key. With `inserimento` set, the ID_CES
    // in `c` is ignored.
    const int id = inserimento || c.ID_CES <= 0 ? Chiave(tr, "ID_CESPITI") : c.ID_CES;
    // MATCHING (ID_CES) makes one statement serve both cases: a key already in the table is
    // rewritten, one that is not there is inserted.
    tr.Execute(
        "UPDATE OR INSERT INTO CESPITI (ID_CES, DESCRIZIONE, CCO_CAT, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, "
        "CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS, IMG_CESPITE, ID_IVA, TIPOAMMORTAMENTO, "
        "ALIQORDINARIA, ALIQACCELERATA, ENTRATAFUNZIONE, DISMISSIONE) VALUES (:ID_CES, :DESCRIZIONE, :CCO_CAT, "
        ":CCO_CESPITE, :CCO_CONTOAMMORTAMENTO, :CCO_CONTOFONDOAMM, :CCO_CONTOAMMANTICIPATO, :CCO_CONTOFONDOAMMANT, "
        ":CCO_PLUS, :CCO_MINUS, :IMG_CESPITE, :ID_IVA, :TIPOAMMORTAMENTO, :ALIQORDINARIA, :ALIQACCELERATA, "
        ":ENTRATAFUNZIONE, :DISMISSIONE) MATCHING (ID_CES)",
        {{"ID_CES", id},
         {"DESCRIZIONE", c.DESCRIZIONE},
         {"CCO_CAT", Testo(c.CCO_CAT)},
         {"CCO_CESPITE", Testo(c.CCO_CESPITE)},
         {"CCO_CONTOAMMORTAMENTO", Testo(c.CCO_CONTOAMMORTAMENTO)},
         {"CCO_CONTOFONDOAMM", Testo(c.CCO_CONTOFONDOAMM)},
         {"CCO_CONTOAMMANTICIPATO", Testo(c.CCO_CONTOAMMANTICIPATO)},
         {"CCO_CONTOFONDOAMMANT", Testo(c.CCO_CONTOFONDOAMMANT)},
         {"CCO_PLUS", Testo(c.CCO_PLUS)},
         {"CCO_MINUS", Testo(c.CCO_MINUS)},
         {"IMG_CESPITE", Testo(c.IMG_CESPITE)},
         {"ID_IVA", c.ID_IVA > 0 ? zel::db::Value(c.ID_IVA) : zel::db::Value()},
         {"TIPOAMMORTAMENTO", c.TIPOAMMORTAMENTO},
         {"ALIQORDINARIA", c.ALIQORDINARIA},
         {"ALIQACCELERATA", c.ALIQACCELERATA},
         {"ENTRATAFUNZIONE", Data(c.ENTRATAFUNZIONE)},
         {"DISMISSIONE", Data(c.DISMISSIONE)}});
    return id;
}

void CancellaCespite(zel::db::Transaction& tr, int ID_CES) {
    // The movements go first, while their asset still exists, so neither step leaves rows pointing
    // at a missing asset.
    tr.Execute("DELETE FROM AMMORTAMENTO WHERE ID_CES = :ID_CES", {{"ID_CES", ID_CES}});
    tr.Execute("DELETE FROM CESPITI WHERE ID_CES = :ID_CES", {{"ID_CES", ID_CES}});
}

std::string DomandaCancellaCespite(const std::string& descrizione) {
    return "Cancellare il cespite " + zel::Trim(descrizione) + " ?";
}

// Changes `c` in memory only and leaves CCO_CAT as it is, so the caller sets the category code
// itself and saves afterwards.
void ApplicaCategoria(TCespiteScheda& c, const TdbCespiteCategoria& cat) {
    c.CCO_CONTOAMMORTAMENTO = cat.FCCO_CONTOAMMORTAMENTO;
    c.CCO_CONTOFONDOAMM = cat.FCCO_CONTOFONDOAMM;
    c.CCO_CONTOAMMANTICIPATO = cat.FCCO_CONTOAMMANTICIPATO;
    c.CCO_CONTOFONDOAMMANT = cat.FCCO_CONTOFONDOAMMANT;
    c.ALIQORDINARIA = cat.FALIQORDINARIA;
    c.ALIQACCELERATA = cat.FALIQACCELERATA;
    c.CCO_PLUS = cat.FCCO_PLUS;
    c.CCO_MINUS = cat.FCCO_MINUS;
}

// The earlier rates are not kept: moving from Totale to another type leaves both at 100 until they
// are set again.
void ApplicaTipoAmmortamento(TCespiteScheda& c, int tipo) {
    c.TIPOAMMORTAMENTO = tipo;
    if (static_cast<TTipoAmmortamento>(tipo) == TTipoAmmortamento::Totale)
        c.ALIQORDINARIA = c.ALIQACCELERATA = Currency::FromInt(100);
}

zel::db::Dataset CaricaMovimenti(zel::db::Transaction& tr, int ID_CES) {
    // In SQL a NULL operand makes a whole concatenation NULL, hence the COALESCE round each part.
    // Number 12, 5 March 2024 and "Fornitore" give "12 05/03/2024 Fornitore". The LEFT JOIN keeps
    // movements whose operation has no row.
    return zel::db::OpenDataset(
        tr,
        "SELECT A.*, CAST(TRIM(COALESCE(A.NUMDOC, '') || ' ' || COALESCE(LPAD(EXTRACT(DAY FROM A.DATADOC), 2, '0') || '/' || "
        "LPAD(EXTRACT(MONTH FROM A.DATADOC), 2, '0') || '/' || EXTRACT(YEAR FROM A.DATADOC), '') || ' ' || "
        "COALESCE(A.SOGGETTO, '')) AS VARCHAR(200)) AS DOCUMENTO, O.DESCRIZIONE AS OPERAZIONE FROM AMMORTAMENTO A "
        "LEFT JOIN OPERAZIONICES O ON O.ID_OP = A.ID_OP WHERE A.ID_CES = :ID_CES "
        "ORDER BY A.DATA, A.RATA, A.ID_AMM",
        {{"ID_CES", ID_CES}});
}

void ScriviImportoAggiornato(zel::db::Transaction& tr, int ID_AMM, Currency valore) {
    tr.Execute("UPDATE AMMORTAMENTO SET IMPORTO_AGGIORNATO = :V WHERE ID_AMM = :ID_AMM", {{"V", valore}, {"ID_AMM", ID_AMM}});
}

void RicalcolaPiano(zel::db::Transaction& tr, int ID_CES, int ID_AMM, Currency valore, const std::vector<TRigaPiano>& piano) {
    ScriviImportoAggiornato(tr, ID_AMM, valore);
    // The keys are gathered first and deleted once the statement is closed, so the rows do not
    // change under the open cursor.
    std::vector<std::int64_t> via;
    {
        zel::db::Statement st(tr, "SELECT ID_AMM, RATA FROM AMMORTAMENTO WHERE ID_CES = :ID_CES ORDER BY DATA, RATA, ID_AMM");
        st.Set("ID_CES", ID_CES);
        st.Execute();
        bool dopo = false;
        while (st.Next()) {
            // `dopo` turns true on the movement itself and stays so. With RATA 0, 1, 2, 0 on
            // movements 10 to 13 and ID_AMM 11, movements 11 and 12 go and 13 stays. An ID_AMM
            // outside this asset's list deletes nothing, yet the plan is still inserted.
            dopo = dopo || st.GetInt64(0) == ID_AMM;
            if (dopo && st.GetInt(1) >= 1) via.push_back(st.GetInt64(0));
        }
    }
    for (std::int64_t id : via)
        tr.Execute("DELETE FROM AMMORTAMENTO WHERE ID_AMM = :ID_AMM", {{"ID_AMM", static_cast<long long>(id)}});
    for (const TRigaPiano& r : piano)
        tr.Execute(
            "INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, DATA, ID_OP, DESCRIZIONE, ACC_ESERCIZIO, PERC, TOT_ACC, RESIDUO_AMM, "
            "RATA, MANUALE, ANNO) VALUES (:ID_AMM, :ID_CES, :DATA, :ID_OP, :DESCRIZIONE, :ACC, :PERC, :TOT, :RES, :RATA, 0, 0)",
            {{"ID_AMM", Chiave(tr, "ID_AMMORTAMENTO")},
             {"ID_CES", ID_CES},
             {"DATA", r.data},
             {"ID_OP", OpAmmortamento},
             {"DESCRIZIONE", "AMM.TO " + std::to_string(zel::YearOf(r.data))},
             {"ACC", r.importo},
             {"PERC", r.Aliq},
             {"TOT", r.Acc},
             {"RES", r.Residuo},
             {"RATA", r.N}});
}

void CancellaMovimento(zel::db::Transaction& tr, int ID_AMM) {
    // ID_AMM_VEND links a purchase to its sale; clearing it before the deletion leaves no purchase
    // tied to a row that is gone.
    tr.Execute("UPDATE AMMORTAMENTO SET ID_AMM_VEND = 0 WHERE ID_AMM_VEND = :ID_AMM", {{"ID_AMM", ID_AMM}});
    tr.Execute("DELETE FROM AMMORTAMENTO WHERE ID_AMM = :ID_AMM", {{"ID_AMM", ID_AMM}});
}

std::string NomeImmagineCespite(int ID_CES, const std::string& estensione) {
    std::string n = std::to_string(ID_CES);
    if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
    return "C" + n + estensione;
}

zel::db::Dataset CaricaOperazioni(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(tr, "SELECT ID_OP, DESCRIZIONE FROM OPERAZIONICES ORDER BY ID_OP");
}

int SalvaOperazione(zel::db::Transaction& tr, int ID_OP, const std::string& descrizione) {
    int id = ID_OP;
    if (id <= 0) {
        // The seeded operations were written with their keys, not through the
        // generator: a new key must pass them, or it would overwrite "Acquisto".
        zel::db::Statement m(tr, "SELECT COALESCE(MAX(ID_OP), 0) FROM OPERAZIONICES");
        m.Execute();
        m.Next();
        const int massimo = m.GetInt(0);
        // Keys are drawn until one passes the highest stored: with a maximum of 5 and a generator
        // about to give 3, the keys 3, 4 and 5 are discarded and 6 is used.
        do id = Chiave(tr, "ID_OPERAZIONICES");
        while (id <= massimo);
    }
    tr.Execute("UPDATE OR INSERT INTO OPERAZIONICES (ID_OP, DESCRIZIONE) VALUES (:ID_OP, :DESCRIZIONE) MATCHING (ID_OP)",
               {{"ID_OP", id}, {"DESCRIZIONE", descrizione}});
    return id;
}

}  // namespace zelvora
