/*
 * Lists the open documents of one kind from the previous year's connection, lets the caller tick
 * them, and copies the ticked ones into the current year. Carica fills teste_ with heads and rows,
 * and SegnaDoppi then marks the heads already present in the current year. The Spunta methods
 * change only the ticks in that list, which Importa reads to decide what to copy. Type 8 works on
 * the supplier order tables and the other types on DOCMAST and DOCDET, so tipo_ must stay the type
 * the list was loaded with. Importa ends by loading the list again, which clears the ticks.
 */
#include "app/documents/U_RecuperaDocumenti.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_Magazzino.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Copied unchanged from the previous year's head and rows.
const char* const kTesta[] = {
    "ID_TIPODOC", "ID_NOMEDOC", "ID_CLI",     "TRASP",      "ID_IVA",        "ID_AGE",         "ID_BAN",
    "ID_DES",     "ID_SPE",     "ID_PAG",     "ID_VAL",     "NUMDOC",        "ALFADOC",        "DATDOC",
    "NUMORD",     "ALFAORD",    "DATORD",     "ORACONS",    "ASPETTOEST",    "COLLI",          "PESO",
    "PORTO",      "CP",         "TOTMERCE",   "TOTSCONTO",  "TOTIMPONIBILE", "TOTSPESE",       "TOTIVA",
    "TOTALEDAPAGARE", "TOTALEFATTURA", "DATACONS", "SCONTOC", "SCONTO",      "IVAINC",         "ID_LISTINO",
    "FLAG",       "ID_CT",      "ID_AD1",     "ID_AD2",     "ID_AD3",        "ID_AD4",         "AD1T",
    "AD2T",       "AD3T",       "AD4T",       "AD1",        "AD2",           "AD3",            "AD4",
    "PROVV",      "NOTE",       "SP1",        "SP1_IVA",    "SP2",           "SP2_IVA",        "SP3",
    "SP3_IVA",    "PAG_SCO",    "PAG_SP",     "PAG_PER",    "PAG_IVA",       "ID_CAUS",        "TEL_DES",
    "EMAIL_DES",  "SP1_PER",    "SP2_PER",    "SP3_PER",    "TOTPROV",       "PAGATO",         "VAR1",
    "VAR2",       "VAR3"};
// CS, QUANTITA and QLORDA are left out because CopiaDocumento computes them and appends them
// itself. A name both listed here and appended there would appear twice in the Insert.
const char* const kRiga[] = {"ID_LOTTO", "ID_M",       "ID_FATT", "ID_IVA",     "COLLI",    "CP",       "PREZZO",
                             "PREZZOIVATO", "IMPONIBILE", "IMPORTO", "SCONTO",  "FIX",      "SCONTOCAL", "PERC_PROV",
                             "PROV",     "ID_UM",      "ID_CARICO", "DATA",     "ID_ORD",   "PKL",      "Q1",
                             "Q2",       "Q3",         "Q4",      "MEMO",       "ID_AAA",   "ACQ",      "RAEE",
                             "ORD",      "ID_M2",      "CCO",     "P_ID_DOCDET", "ID_PAG_AAA", "STOP_ORDINE"};
const char* const kOrdine[] = {"ID_CLI", "ID_FOR", "TOTORD", "NUMORD", "FLAG",   "DIRET", "DAT",
                               "ID_BAN", "ID_PAG", "ID_NOMEDOC", "NOTE", "ID_SPE", "PORTO"};
// QUAN and RICEVUTA both travel as they are, so a supplier order row of 10 with 4 received stays
// 10 and 4, with 6 still open.
const char* const kRigaOrdine[] = {"ID_AAA", "ID_CLI", "ID_LOTTO", "QUAN", "PREZZO",     "DATACON",
                                   "RICEVUTA", "CP",   "ID_AAA_FOR", "ID_UM", "NOTA"};

// N is deduced from the array, so a list can grow without a count to update. kOrdine gives
// "ID_CLI, ID_FOR, TOTORD, ...".
template <std::size_t N>
std::string Colonne(const char* const (&c)[N]) {
    std::string s;
    for (std::size_t i = 0; i < N; ++i) s += (i ? ", " : "") + std::string(c[i]);
    return s;
}

std::string Testo(const zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); }
int Intero(const zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : s.GetInt(i); }
zel::Currency Valuta(const zel::db::Statement& s, int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); }

// One row of the previous year by key: every named column, as parameters of the same names.
zel::db::Params Riga(zel::db::Transaction& tr, const std::string& sql, int id, const char* const* colonne,
                     std::size_t n) {
    zel::db::Statement s(tr, sql);
    s.Set("ID", id);
    // The list may be older than the data. Throwing makes the unit of work in Importa fail, so no
    // document is written with a missing head or row.
    if (!s.Next()) throw std::runtime_error("Documento non più presente nell'anno precedente");
    zel::db::Params p;
    // Only the named columns become parameters; others in the Select are ignored, as happens to CS
    // in the head query.
    for (std::size_t i = 0; i < n; ++i) p.emplace_back(colonne[i], s.Get(colonne[i]));
    return p;
}

// Each parameter name serves both as column and as placeholder: ID_DOC and NUMDOC give "(ID_DOC,
// NUMDOC) Values (:ID_DOC, :NUMDOC)". Names go into the SQL text as they are, so they must be
// column names from the code; values are bound.
void Inserisci(zel::db::Transaction& tr, const char* tabella, const zel::db::Params& p) {
    std::string campi, valori;
    for (std::size_t i = 0; i < p.size(); ++i) {
        campi += (i ? ", " : "") + p[i].first;
        valori += (i ? ", :" : ":") + p[i].first;
    }
    zel::db::Statement s(tr, std::string("Insert Into ") + tabella + " (" + campi + ") Values (" + valori + ")");
    s.Bind(p);
    s.Execute();
}

// Replaces the value when the name is already there and appends it otherwise, so a column is not
// named twice in the Insert.
void Imposta(zel::db::Params& p, const std::string& nome, zel::db::Value v) {
    for (auto& [n, x] : p)
        if (n == nome) {
            x = std::move(v);
            return;
        }
    p.emplace_back(nome, std::move(v));
}

std::string Articolo(const zel::db::Statement& s) {
    // A null or non-positive ID_AAA marks a row without an article, described by its MEMO text;
    // otherwise the description is joined from the article columns.
    const int aaa = s.IsNull("ID_AAA") ? -1 : s.GetInt("ID_AAA");
    if (aaa <= 0) return zel::Trim(Testo(s, s.FieldIndex("MEMO")));
    std::string a;
    for (const char* c : {"DES", "TAGLIA", "COLORE", "ALT_ALTRO"}) {
        const std::string t = Testo(s, s.FieldIndex(c));
        if (!a.empty()) a += " ";
        a += t;
    }
    return a;
}

}  // namespace

// The number is what Carica expects as its type. The list is built once, so the returned reference
// stays valid.
const std::vector<TTipoRecupero>& TipiRecupero() {
    static const std::vector<TTipoRecupero> t{{"DDT", 0},         {"Preventivi", 7},        {"Ordini clienti", 6},
                                              {"Ordini fornitori", 8}, {"Scontrino", 1},    {"Conto lavorazione", 14},
                                              {"Ddt triangolazione", 13}};
    return t;
}

std::string NormalizzaCS(std::string_view CS) {
    const std::string t = zel::Trim(std::string(CS));
    // The comparison is exact and follows the trim: " SD " becomes "S1", while "s" or "S2" come
    // back as they are, only trimmed.
    return t == "S" || t == "SD" ? "S1" : t;
}

// The environment is copied, but the previous year's connection is held by reference and must
// outlive this object.
TRecuperoDocumenti::TRecuperoDocumenti(const TAmbienteRecord& corrente, zel::db::Connection& annoPrima)
    : amb_(corrente), prima_(annoPrima) {}

void TRecuperoDocumenti::Carica(int tipo) {
    tipo_ = tipo;
    teste_.clear();
    // With the previous year closed the list is left empty and no error is raised; tipo_ has
    // already been changed.
    if (!prima_.IsOpen()) return;
    zel::db::Transaction tr(prima_, zel::db::TransactionAccess::ReadOnly);
    const bool aperte = tipo == 6 || tipo == 14;  // only the rows not yet delivered
    if (tipo == 8) {
        // A null quantity counts as 0: 10 ordered with null received is open, 10 with 10 received
        // is not.
        zel::db::Statement s(tr,
                             "Select O.ID_ORD, O.DAT, O.NUMORD, O.FOR_RAG, O.ID_FOR, O.ID_NOMEDOC From QORDF O Where "
                             "Exists (Select 1 From ORDFDET R Where R.ID_ORD = O.ID_ORD And Coalesce(R.QUAN, 0) > "
                             "Coalesce(R.RICEVUTA, 0) And Coalesce(R.STOP_ORDINE, 0) = 0) Order By O.DAT, O.NUMORD");
        while (s.Next()) {
            TTestaRecupero t;
            t.ID = s.GetInt(0);
            if (!s.IsNull(1)) t.Data = s.GetDateTime(1);
            t.NUMDOC = Intero(s, 2);
            t.Numero = std::to_string(t.NUMDOC);
            t.Soggetto = Testo(s, 3);
            t.ID_FOR = Intero(s, 4);
            t.ID_NOMEDOC = Intero(s, 5);
            teste_.push_back(std::move(t));
        }
        // One statement serves all the heads; only :ID changes from one to the next.
        zel::db::Statement r(tr,
                             "Select ID_ORDFDET, DES, QUAN, RICEVUTA From QORDDEF Where ID_ORD = :ID And "
                             "Coalesce(QUAN, 0) > Coalesce(RICEVUTA, 0) Order By ID_ORDFDET");
        for (TTestaRecupero& t : teste_) {
            r.Set("ID", t.ID);
            while (r.Next()) t.Righe.push_back({r.GetInt(0), Testo(r, 1), Valuta(r, 2), Valuta(r, 3), false});
        }
    } else {
        // Types 0 and 13 need FLAG equal to 0, so a null FLAG excludes the head, while for type 1
        // null counts as 0. Type 7 matches none of the branches and is listed without a further
        // condition. The text added here is constant; the type itself is bound as :T.
        std::string dove = "D.ID_TIPODOC = :T";
        if (tipo == 0 || tipo == 13)
            dove += " And D.FLAG = 0 And Exists (Select 1 From CT Where CT.ID_CT = D.ID_CT And CT.SF = 1)";
        else if (tipo == 1)
            dove += " And Coalesce(D.FLAG, 0) = 0";
        else if (aperte)
            dove += " And Exists (Select 1 From DOCDET R Where R.ID_DOC = D.ID_DOC And Coalesce(R.QUANTITA, 0) > "
                    "Coalesce(R.QLORDA, 0))";
        zel::db::Statement s(tr,
                             "Select D.ID_DOC, D.NOMEDOC, D.DATDOC, D.NUMDOC, D.ALFADOC, D.CLIENTE, D.ID_TIPODOC, "
                             "D.ID_NOMEDOC, D.ID_CLI From QDOCMAST D Where " + dove + " Order By D.DATDOC, D.NUMDOC");
        s.Set("T", tipo);
        while (s.Next()) {
            TTestaRecupero t;
            t.ID = s.GetInt(0);
            t.NomeDocumento = Testo(s, 1);
            if (!s.IsNull(2)) t.Data = s.GetDateTime(2);
            t.NUMDOC = Intero(s, 3);
            t.Numero = std::to_string(t.NUMDOC) + " " + Testo(s, 4);
            t.Soggetto = Testo(s, 5);
            t.ID_TIPODOC = Intero(s, 6);
            t.ID_NOMEDOC = Intero(s, 7);
            t.ID_CLI = Intero(s, 8);
            teste_.push_back(std::move(t));
        }
        // For types 6 and 14 the rows pass the same test as the Exists on the heads, so a
        // delivered row of a partly open document is not offered. The other types list all their
        // rows.
        zel::db::Statement r(tr, std::string("Select ID_DOCDET, ID_AAA, MEMO, DES, TAGLIA, COLORE, ALT_ALTRO, QUANTITA, "
                                             "QLORDA From QDOCDET Where ID_DOC = :ID") +
                                     (aperte ? " And Coalesce(QUANTITA, 0) > Coalesce(QLORDA, 0)" : "") +
                                     " Order By ORD, ID_DOCDET");
        for (TTestaRecupero& t : teste_) {
            r.Set("ID", t.ID);
            while (r.Next()) t.Righe.push_back({r.GetInt(0), Articolo(r), Valuta(r, 7), Valuta(r, 8), false});
        }
    }
    tr.Commit();
    SegnaDoppi();
}

// Looks in the current year for a document with the same type or supplier, name, customer, number
// and date. Intero turned nulls into 0 when the list was loaded, so the queries apply Coalesce to
// 0 to match them. A missing date is bound as null, and Is Not Distinct From lets it equal another
// null, which a plain = would not.
void TRecuperoDocumenti::SegnaDoppi() {
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement d(tr,
                             "Select Count(*) From DOCMAST Where Coalesce(ID_TIPODOC, 0) = :T And Coalesce(ID_NOMEDOC, 0) "
                             "= :N And Coalesce(ID_CLI, 0) = :C And Coalesce(NUMDOC, 0) = :U And DATDOC Is Not Distinct "
                             "From :D");
        zel::db::Statement o(tr,
                             "Select Count(*) From ORDF Where Coalesce(ID_FOR, 0) = :F And Coalesce(NUMORD, 0) = :U And "
                             "DAT Is Not Distinct From :D And Coalesce(ID_NOMEDOC, 0) = :N");
        const auto data = [](const TDataNull& x) { return x ? zel::db::Value(*x) : zel::db::Value(); };
        for (TTestaRecupero& t : teste_) {
            // Each statement has its own parameters: F exists only in the supplier query, T and C
            // only in the other.
            zel::db::Statement& s = tipo_ == 8 ? o : d;
            if (tipo_ == 8) {
                s.Set("F", t.ID_FOR);
            } else {
                s.Set("T", t.ID_TIPODOC);
                s.Set("C", t.ID_CLI);
            }
            s.Set("N", t.ID_NOMEDOC);
            s.Set("U", t.NUMDOC);
            s.Set("D", data(t.Data));
            s.Execute();
            t.Doppio = s.Next() && s.GetInt64(0) >= 1;
            // The statement is used again for the next head, so its cursor is closed before new
            // values are set.
            s.CloseCursor();
        }
    });
}

void TRecuperoDocumenti::SpuntaTesta(std::size_t i, bool importa) {
    if (i >= teste_.size()) return;
    TTestaRecupero& t = teste_[i];
    // The rows take the head's resulting tick and not the argument, so ticking a twin clears its
    // rows too.
    t.Importa = importa && !t.Doppio;
    for (TRigaRecuperoDocumento& r : t.Righe) r.Importa = t.Importa;
}

void TRecuperoDocumenti::SpuntaRiga(std::size_t i, std::size_t riga, bool importa) {
    if (i >= teste_.size() || riga >= teste_[i].Righe.size()) return;
    // The head's tick is left alone. A row ticked under an unticked head is therefore not copied,
    // and a ticked head whose rows are all unticked is skipped by Importa.
    teste_[i].Righe[riga].Importa = importa && !teste_[i].Doppio;
}

void TRecuperoDocumenti::SpuntaTutte(bool importa) {
    for (std::size_t i = 0; i < teste_.size(); ++i) SpuntaTesta(i, importa);
}

// Works with two transactions: `letto` reads the previous year, while `tr`, owned by the caller,
// writes the current one. An exception from here leaves the outcome of `tr` to the caller.
void TRecuperoDocumenti::CopiaDocumento(zel::db::Transaction& tr, const TTestaRecupero& t) {
    zel::db::Transaction letto(prima_, zel::db::TransactionAccess::ReadOnly);
    zel::db::Params testa = Riga(letto, "Select " + Colonne(kTesta) + ", CS From QDOCMAST Where ID_DOC = :ID", t.ID,
                                 kTesta, std::size(kTesta));
    {
        // CS is not in kTesta, so Riga did not collect it; it is read here from the table and
        // normalised, with null kept as null.
        zel::db::Statement cs(letto, "Select CS From DOCMAST Where ID_DOC = :ID");
        cs.Set("ID", t.ID);
        Imposta(testa, "CS", cs.Next() && !cs.IsNull(0) ? zel::db::Value(NormalizzaCS(cs.GetString(0))) : zel::db::Value());
    }
    // The new key is taken before the insert because the rows below need it as their ID_DOC; the
    // old key is kept in ID_DOC_A1.
    const int idDoc = Pk(tr, "ID_DOCMAST");
    Imposta(testa, "ID_DOC", idDoc);
    Imposta(testa, "ID_DOC_A1", t.ID);
    Inserisci(tr, "DOCMAST", testa);
    const std::string sqlRiga = "Select " + Colonne(kRiga) + ", CS, QUANTITA, QLORDA From QDOCDET Where ID_DOCDET = :ID";
    for (const TRigaRecuperoDocumento& r : t.Righe) {
        if (!r.Importa) continue;
        zel::db::Statement s(letto, sqlRiga);
        s.Set("ID", r.ID);
        if (!s.Next()) throw std::runtime_error("Riga non più presente nell'anno precedente");
        zel::db::Params p;
        for (const char* c : kRiga) p.emplace_back(c, s.Get(c));
        zel::Currency q = Valuta(s, s.FieldIndex("QUANTITA")), consegnata = Valuta(s, s.FieldIndex("QLORDA"));
        // A customer order row of 10 with 4 delivered is written as 6 and 0. For the other types,
        // including 14, both figures are copied unchanged.
        if (tipo_ == 6) {
            // What is left to deliver is the order of the new year.
            q = q - consegnata;
            consegnata = zel::Currency();
        }
        // A null stays null except on customer orders, where the computed figures are written: a
        // null QLORDA becomes 0.
        p.emplace_back("QUANTITA", s.IsNull("QUANTITA") && tipo_ != 6 ? zel::db::Value() : zel::db::Value(q));
        p.emplace_back("QLORDA", s.IsNull("QLORDA") && tipo_ != 6 ? zel::db::Value() : zel::db::Value(consegnata));
        p.emplace_back("CS", s.IsNull("CS") ? zel::db::Value() : zel::db::Value(NormalizzaCS(s.GetString("CS"))));
        p.emplace_back("ID_DOCDET", Pk(tr, "ID_DOCDET"));
        p.emplace_back("ID_DOC", idDoc);
        p.emplace_back("ID_DOCDET_A1", r.ID);
        Inserisci(tr, "DOCDET", p);
    }
    letto.Commit();
}

// Same pattern as CopiaDocumento on ORDF and ORDFDET, but without any recalculation: each row is
// copied through Riga, then gets its new key, its new head and its old key.
void TRecuperoDocumenti::CopiaOrdine(zel::db::Transaction& tr, const TTestaRecupero& t) {
    zel::db::Transaction letto(prima_, zel::db::TransactionAccess::ReadOnly);
    zel::db::Params testa =
        Riga(letto, "Select " + Colonne(kOrdine) + " From ORDF Where ID_ORD = :ID", t.ID, kOrdine, std::size(kOrdine));
    const int idOrd = Pk(tr, "ID_ORDF");
    Imposta(testa, "ID_ORD", idOrd);
    Imposta(testa, "ID_ORD_A1", t.ID);
    Inserisci(tr, "ORDF", testa);
    for (const TRigaRecuperoDocumento& r : t.Righe) {
        if (!r.Importa) continue;
        zel::db::Params p = Riga(letto, "Select " + Colonne(kRigaOrdine) + " From ORDFDET Where ID_ORDFDET = :ID", r.ID,
                                 kRigaOrdine, std::size(kRigaOrdine));
        p.emplace_back("ID_ORDFDET", Pk(tr, "ID_ORDFDET"));
        p.emplace_back("ID_ORD", idOrd);
        p.emplace_back("ID_ORDFDET_A1", r.ID);
        Inserisci(tr, "ORDFDET", p);
    }
    letto.Commit();
}

TRecuperoDocumenti::TEsito TRecuperoDocumenti::Importa() {
    TEsito e;
    for (const TTestaRecupero& t : teste_) {
        if (!t.Importa || t.Doppio) continue;
        int righe = 0;
        for (const TRigaRecuperoDocumento& r : t.Righe) righe += r.Importa ? 1 : 0;
        // A head without ticked rows is passed over, so no document without rows is created.
        if (righe == 0) continue;
        try {
            // Head and rows share one unit of work, so a failure on the third row does not leave a
            // head with two rows behind.
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                if (tipo_ == 8) CopiaOrdine(tr, t);
                else CopiaDocumento(tr, t);
            });
        } catch (const std::exception& x) {
            e.Errore = "Documento " + t.Numero + " non importato:\n" + x.what();
            break;
        }
        // Counted only once the unit of work has returned, so the totals leave out the document
        // that failed.
        ++e.Documenti;
        e.Righe += righe;
    }
    // Also runs when a later document stopped the import, since the orders copied before it
    // already change the quantities on order. This step and the reload are outside the try, so
    // their exceptions reach the caller instead of e.Errore.
    if (e.Documenti > 0 && (tipo_ == 6 || tipo_ == 8)) {
        TFunzioniMagazzino m(amb_);
        if (tipo_ == 6) m.SistemaOrdiniClienti(true);
        else m.SistemaOrdiniFornitori(true);
    }
    // Must come after the loop, which holds references into teste_, because Carica empties that
    // list. The copies kept their number and date, so SegnaDoppi now finds them and they cannot be
    // ticked a second time.
    Carica(tipo_);
    return e;
}

}  // namespace zelvora
