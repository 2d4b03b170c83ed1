/*
 * Exchanges data with a second installation's database: documents are copied from there to here,
 * while open due dates, items, price lists, stock, customers and counters are written from here to
 * there. CollegaZelvora opens altro_, keeps the chosen record in corrente_ and has DDT load the
 * other's documents into teste_. The Spunta methods tick entries of teste_, and ImportaDocumenti
 * copies the ticked ones under new keys. Sincronizza works in the opposite direction on the same
 * connection, and SyncData then stores the date from which its next run picks changed items and
 * price list rows.
 */
#include "app/admin/trasferimento/U_TrasferimentoDati.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_Magazzino.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

using zel::db::Params;
using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

// Customer columns to copy, narrowed by Comuni to those both databases have. ID_CLI and URAG are
// left out because CopiaClienteEsterno sets them itself.
const char* const kCliente[] = {
    "ID_IVA",     "ID_VAL",      "ID_BAN",      "ID_PAG",      "ID_DES",     "ID_AGE",        "ID_SPE",
    "ID_NOMEDOC", "RAG",         "LOCALITA",    "CAP",         "INDI",       "PROV",          "NAZIONE",
    "CFIS",       "PIVA",        "ID_LISTINO2", "ID_LISTINO",  "RAGGB",      "DATES",         "NUMES",
    "PROTES",     "ALARMPN",     "ALARM",       "MEMORAN",     "PORTO",      "TRASP",         "PRINBOL",
    "MEM1",       "MEM2",        "DATA1",       "DATA2",       "LOGIC1",     "LOGIC2",        "NUMERIC1",
    "CHAR1",      "CHAR2",       "CHAR3",       "CP",          "SCONTO",     "D",             "PW",
    "PW_EMAIL",   "CCON",        "ECOM",        "MAFAT",       "N",          "ESCLUDI",       "ID_PAG30",
    "FIDO_ROSSO", "FIDO_GIALLO", "FIDO_ATTIVA", "FIDO_BLOCCANTE"};
// Document header columns to copy. ID_DOC, ID_CLI and ID_DOC_EXT are absent because
// ImportaDocumenti gives them values of its own; a column added here is copied unchanged.
const char* const kTesta[] = {
    "ID_TIPODOC", "ID_NOMEDOC", "TRASP",   "ID_IVA",  "ID_AGE",   "ID_BAN",   "ID_DES",  "ID_SPE",   "ID_PAG",
    "ID_VAL",     "NUMDOC",     "ALFADOC", "DATDOC",  "ORACONS",  "ASPETTOEST", "COLLI", "PESO",     "PORTO",
    "CP",         "TOTMERCE",   "TOTSCONTO", "TOTIMPONIBILE", "TOTSPESE", "TOTIVA", "TOTALEDAPAGARE",
    "TOTALEFATTURA", "DATACONS", "SCONTOC", "SCONTO", "IVAINC", "ID_LISTINO", "FLAG", "ID_CT",   "ID_AD1",
    "ID_AD2",     "ID_AD3",     "ID_AD4",  "AD1T",    "AD2T",     "AD3T",     "AD4T",    "AD1",      "AD2",
    "AD3",        "AD4",        "PROVV",   "NOTE",    "SP1",      "SP1_IVA",  "SP2",     "SP2_IVA",  "SP3",
    "SP3_IVA",    "PAG_SCO",    "PAG_SP",  "PAG_PER", "PAG_IVA",  "CS",       "ID_CAUS", "TEL_DES",  "EMAIL_DES",
    "SP1_PER",    "SP2_PER",    "SP3_PER", "TOTPROV", "PAGATO",   "VAR1",     "VAR2",    "VAR3"};
// Document row columns to copy. ID_DOCDET must stay out of this list: ImportaDocumenti selects it
// separately, in first place, and turns it into ID_DOCDET_EXT.
const char* const kRiga[] = {
    "ID_AAA",   "ID_LOTTO", "ID_M",   "ID_FATT", "ID_IVA", "COLLI",       "CP",       "CS",          "PREZZO",
    "PREZZOIVATO", "IMPONIBILE", "IMPORTO", "SCONTO", "FIX", "MEMO",     "QUANTITA", "SCONTOCAL",   "PERC_PROV",
    "PROV",     "QLORDA",   "ID_UM",  "ID_CARICO", "DATA", "ID_ORD",     "Q1",       "Q2",          "Q3",
    "Q4",       "ACQ",      "RAEE",   "ORD",     "ID_M2",  "CCO",         "P_ID_DOCDET", "ID_PAG_AAA", "STOP_ORDINE"};
// Item columns sent to the other database. GIACENZA is not among them, since Sincronizza
// recomputes the stock there from the movements.
const char* const kArticolo[] = {
    "ID_AAA",  "FOR_PRE",  "ID_ASPM",  "ID_VAL",   "ID_M",       "ID_CAT",   "ID_CAT1",   "ID_CAT2",  "ID_IVA",
    "CODA",    "CODN",     "DES",      "CAT",      "UNI",        "SCONTO1",  "SCONTO2",   "UBICAZ",   "DISTBASE",
    "DETTAGL", "RICARICO", "DATA1",    "DATA2",    "LOGIC1",     "LOGIC2",   "CHAR1",     "CHAR2",    "CHAR3",
    "CP",      "ACQ",      "CASSA",    "ECOM",     "D",          "UDES",     "EVAS",      "TCOD",     "CCO",
    "ORD_CLI", "RIORD",    "QUA_1",    "SOTTSC",   "SCORTA",     "NUMERIC1", "QUA_2",     "ORD_FOR",  "IMBAL",
    "PROVVIG", "TIPO_PROV", "ID_UM",   "PESO",     "ID_PADRE",   "ID_TAGLIA", "ID_COLORI", "ALTRO",   "ID_ALTRO",
    "N",       "ID_TIPO_TAGLIA", "LIFO", "FIFO",   "CMEDIO",     "ID_MARCA", "ID_STAGIONE", "RAEE",   "RAEE_CCO",
    "P_DETTAGL", "ESCLUDI_EC", "ID_NSERIE", "IMG1", "IMG2",      "IMG3",     "IMG_ECOM",  "NOVITA",   "ESAURITO",
    "ID_PAG_AAA", "ESTESA_FORMATO", "IMG1_DATA", "IMG2_DATA", "IMG3_DATA", "CODP"};

// These three readers turn a null column into an empty text or a zero, so the code below tests for
// "missing" with empty() or with 0.
std::string Testo(const Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }
int Intero(const Statement& s, int i) { return s.IsNull(i) ? 0 : s.GetInt(i); }
zel::Currency Valuta(const Statement& s, int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); }

// The stored (not computed) columns of a table, as the database's catalogue names them.
std::vector<std::string> Catalogo(Transaction& tr, const std::string& tabella) {
    // A computed column has its expression in RDB$COMPUTED_BLR and cannot be written, so it must
    // not reach the Insert statements built from this list.
    Statement s(tr,
                "Select Trim(RF.RDB$FIELD_NAME) From RDB$RELATION_FIELDS RF Join RDB$FIELDS F On F.RDB$FIELD_NAME = "
                "RF.RDB$FIELD_SOURCE Where RF.RDB$RELATION_NAME = :T And F.RDB$COMPUTED_BLR Is Null Order By "
                "RF.RDB$FIELD_POSITION");
    // The name is compared as plain text with the catalogue, so it has to be written as stored
    // there: upper case for a table created without quotes.
    s.Set("T", tabella);
    std::vector<std::string> c;
    while (s.Next()) c.push_back(s.GetString(0));
    // An unknown table gives no rows rather than an error from the database, so it is caught here,
    // before an empty column list can produce broken SQL.
    if (c.empty()) throw std::runtime_error("Tabella " + tabella + " mancante nel database");
    return c;
}

// The columns both databases have: `voluti` (all when empty) kept in their order.
std::vector<std::string> Comuni(Transaction& a, Transaction& b, const std::string& tabella,
                                const std::vector<std::string>& voluti = {}) {
    // Reading both catalogues lets two databases with different schemas exchange data: a column
    // that one side lacks is dropped from the copy without a message. With no wanted list, the
    // order is that of the first database.
    const std::vector<std::string> ca = Catalogo(a, tabella), cb = Catalogo(b, tabella);
    const std::set<std::string> sa(ca.begin(), ca.end()), sb(cb.begin(), cb.end());
    std::vector<std::string> out;
    for (const std::string& c : voluti.empty() ? ca : voluti)
        if (sa.count(c) && sb.count(c)) out.push_back(c);
    return out;
}

template <std::size_t N>
std::vector<std::string> Lista(const char* const (&c)[N]) {
    return {std::begin(c), std::end(c)};
}

// Joins the names with commas, each preceded by `prima`: A and B with ":" give ":A, :B". Column
// list and parameter list made from the same vector therefore match position by position.
std::string Elenco(const std::vector<std::string>& c, const char* prima = "") {
    std::string s;
    for (std::size_t i = 0; i < c.size(); ++i) s += (i ? ", " : "") + std::string(prima) + c[i];
    return s;
}

// Replaces the value if the name is already present and appends it otherwise. Either way the
// column appears once, as it must: an Insert that names a column twice is refused.
void Imposta(Params& p, const std::string& nome, Value v) {
    for (auto& [n, x] : p)
        if (n == nome) {
            x = std::move(v);
            return;
        }
    p.emplace_back(nome, std::move(v));
}

// The names in `p` serve both as columns and as parameters, so each of them must be a real,
// writable column of the table.
void Inserisci(Transaction& tr, const std::string& tabella, const Params& p) {
    std::vector<std::string> n;
    for (const auto& [c, v] : p) n.push_back(c);
    Statement s(tr, "Insert Into " + tabella + " (" + Elenco(n) + ") Values (" + Elenco(n, ":") + ")");
    s.Bind(p);
    s.Execute();
}

// The rows of a statement, as parameters named after its columns.
std::vector<Params> Righe(Statement& s) {
    // All rows are read into memory before returning, so the caller can bind the same statement to
    // another key, or insert other rows, without a half-read cursor.
    std::vector<Params> out;
    while (s.Next()) {
        Params p;
        for (int i = 0; i < s.FieldCount(); ++i) p.emplace_back(s.Field(i).name, s.Get(i));
        out.push_back(std::move(p));
    }
    return out;
}

// Every row `da` selects here (columns `colonne`), written there matching `chiave`.
void AggiornaTabellaEsterna(Transaction& qui, Transaction& la, const std::string& tabella,
                            const std::vector<std::string>& colonne, const std::string& chiave,
                            const std::string& dove = {}, const Params& filtro = {}) {
    // `dove` is appended directly after the table name, so it must begin with a space. `filtro`
    // holds the values of its parameters.
    Statement leggi(qui, "Select " + Elenco(colonne) + " From " + tabella + dove);
    leggi.Bind(filtro);
    // A row with the same key is overwritten and a missing one is inserted; rows that exist there
    // but not here are left alone. The key has to be among the columns, both for Matching and for
    // the error text below.
    Statement scrivi(la, " Update Or Insert Into " + tabella + " (" + Elenco(colonne) + ") Values (" +
                             Elenco(colonne, ":") + ") Matching (" + chiave + ") ");
    while (leggi.Next()) {
        // Field i of the select is colonne[i], because the select was built from that very list.
        for (int i = 0; i < leggi.FieldCount(); ++i) scrivi.Set(colonne[static_cast<std::size_t>(i)], leggi.Get(i));
        try {
            scrivi.Execute();
        } catch (const std::exception& e) {
            // Stops at the first row refused and names it, since the database's own message may
            // not say which one it was: for item 12 the text starts with "AAA, riga ID_AAA 12:".
            throw std::runtime_error(tabella + ", riga " + chiave + " " + leggi.GetString(chiave) + ":\n" + e.what());
        }
    }
}

std::string NomeDatabase(Transaction& tr) {
    // Asks the server which database the connection is attached to. CollegaZelvora compares these
    // answers, because two different connection strings can lead to the same file.
    Statement s(tr, "Select Trim(MON$DATABASE_NAME) From MON$DATABASE");
    return s.Next() ? s.GetString(0) : std::string();
}

}  // namespace

TdmTrasferimentoDati::TdmTrasferimentoDati(const TAmbienteRecord& amb) : amb_(amb) {}

std::vector<TAltroZelvora> TdmTrasferimentoDati::Altri() {
    std::vector<TAltroZelvora> out;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement s(tr, "Select ID_SYNC_EXT, ALIAS, DB, COMPUTER, ID_NOMEDOC, ID_M, DATA_SYNC From SYNC_EXT Order By "
                        "ID_SYNC_EXT");
        while (s.Next()) {
            TAltroZelvora a;
            a.ID_SYNC_EXT = s.GetInt(0);
            a.ALIAS = Testo(s, 1);
            a.DB = Testo(s, 2);
            a.COMPUTER = Testo(s, 3);
            a.ID_NOMEDOC = Intero(s, 4);
            a.ID_M = Intero(s, 5);
            // With a null date the field keeps its default; Sincronizza reads a missing date as
            // "send everything".
            if (!s.IsNull(6)) a.DATA_SYNC = s.GetDateTime(6);
            out.push_back(std::move(a));
        }
    });
    return out;
}

// An ID of zero or less makes a new record, any other updates the one with that key; the key used
// is returned. DATA_SYNC is not in the statement, so editing a record does not disturb the date of
// its last synchronisation.
int TdmTrasferimentoDati::SalvaAltro(const TAltroZelvora& a) {
    int id = a.ID_SYNC_EXT;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        if (id <= 0) id = Pk(tr, "ID_SYNC_EXT");
        Statement s(tr, "Update Or Insert Into SYNC_EXT (ID_SYNC_EXT, ALIAS, DB, COMPUTER, ID_NOMEDOC, ID_M) Values (:I, "
                        ":A, :D, :C, :N, :M) Matching (ID_SYNC_EXT)");
        s.Set("I", id).Set("A", a.ALIAS).Set("D", a.DB).Set("C", a.COMPUTER);
        // Zero stands for "not chosen" in memory and is stored as null; Altri turns the null back
        // into zero.
        s.Set("N", a.ID_NOMEDOC ? Value(a.ID_NOMEDOC) : Value()).Set("M", a.ID_M ? Value(a.ID_M) : Value());
        s.Execute();
    });
    // When the record being saved is the current one, corrente_ takes the new values but keeps its
    // own date: the save did not write a date, and the one in `a` may be older.
    if (id == corrente_.ID_SYNC_EXT) {
        const TDataNull d = corrente_.DATA_SYNC;
        corrente_ = a;
        corrente_.ID_SYNC_EXT = id;
        corrente_.DATA_SYNC = d;
    }
    return id;
}

void TdmTrasferimentoDati::EliminaAltro(int id) {
    // The connection and the document list belong to this record, so they are closed before it is
    // deleted.
    if (id == corrente_.ID_SYNC_EXT) DisconnettiEXT();
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        Statement s(tr, "Delete From SYNC_EXT Where ID_SYNC_EXT = :I");
        s.Set("I", id);
        s.Execute();
    });
}

bool TdmTrasferimentoDati::CollegaZelvora(int id) {
    // Any earlier connection goes first, so a failed attempt cannot leave the previous
    // installation's documents on view under the new choice.
    DisconnettiEXT();
    if (id < 1) {
        if (amb_.Avviso) amb_.Avviso("Scegliere l'Zelvora esterno");
        return false;
    }
    try {
        bool trovato = false;
        for (const TAltroZelvora& a : Altri())
            if (a.ID_SYNC_EXT == id) {
                corrente_ = a;
                trovato = true;
            }
        if (!trovato) throw std::runtime_error("Zelvora esterno non più presente in archivio");
        TSQLConnection& qui = amb_.Connessione();
        // Starts from the parameters of the open database and replaces just the database name, so
        // the other installation is opened with the same credentials and settings.
        zel::db::ConnectionParams p = qui.Params();
        const std::string db = zel::Trim(corrente_.DB), pc = zel::Trim(corrente_.COMPUTER);
        if (db.empty()) throw std::runtime_error("Archivio esterno non indicato");
        // With a computer name the string takes the remote form: PC1 and D:/a.fdb give
        // PC1:D:/a.fdb. Without one the path is used alone. A Risolutore, if set, has the last
        // word on the result.
        p.database = pc.empty() ? db : pc + ":" + db;
        if (qui.Risolutore) p.database = qui.Risolutore(p.database);
        altro_.Open(p);
        std::string questo;
        Lettura(qui, [&](Transaction& tr) { questo = NomeDatabase(tr); });
        Transaction tr(altro_, zel::db::TransactionAccess::ReadOnly);
        const bool stesso = NomeDatabase(tr) == questo;
        tr.Commit();
        // Copying a database onto itself would double its documents and wipe its stock.
        if (stesso) throw std::runtime_error("l'archivio indicato è il database aperto in questo momento");
        // Loading the list is part of connecting: if DDT throws, the handler below disconnects and
        // the method returns false.
        DDT();
        return true;
    } catch (const std::exception& e) {
        // The failure may come after altro_ was opened, as with the same-database check, so the
        // connection is closed before the message is shown.
        DisconnettiEXT();
        if (amb_.Messaggio) amb_.Messaggio(std::string("Zelvora esterno non connesso !\n") + e.what());
        return false;
    }
}

void TdmTrasferimentoDati::DisconnettiEXT() {
    teste_.clear();
    // The test makes the call harmless when nothing is connected, which is the usual case at the
    // start of CollegaZelvora.
    if (altro_.IsOpen()) altro_.Close();
}

// Rebuilds teste_ from nothing, in two stages: first headers and rows from the other database,
// then a lookup here that marks documents already imported and finds each customer. Ticks set
// before the call are lost.
void TdmTrasferimentoDati::DDT() {
    teste_.clear();
    if (!altro_.IsOpen()) return;
    {
        Transaction tr(altro_, zel::db::TransactionAccess::ReadOnly);
        Statement s(tr, "Select ID_DOC, ID_NOMEDOC, NUMDOC, ALFADOC, DATDOC, NOMEDOC, CLIENTE, CCC_PIVA, CCC_CFIS, "
                        "ID_CLI From QDOCMAST Where ID_NOMEDOC = :N Order By DATDOC Desc, NUMDOC Desc");
        s.Set("N", corrente_.ID_NOMEDOC);
        while (s.Next()) {
            TTestaEsterna t;
            t.ID_DOC = s.GetInt(0);
            t.ID_NOMEDOC = Intero(s, 1);
            t.NUMDOC = Intero(s, 2);
            t.ALFADOC = Testo(s, 3);
            if (!s.IsNull(4)) t.DATDOC = s.GetDateTime(4);
            t.NOMEDOC = Testo(s, 5);
            t.CLIENTE = Testo(s, 6);
            t.PIVA = Testo(s, 7);
            t.CFIS = Testo(s, 8);
            t.ID_CLI = Intero(s, 9);
            teste_.push_back(std::move(t));
        }
        // Prepared once and bound again for each header; the inner loop reads every result to its
        // end before the next key is set.
        Statement r(tr, "Select ID_DOCDET, ID_AAA, DES, TAGLIA, COLORE, ALT_ALTRO, QUANTITA, QLORDA From QDOCDET "
                        "Where ID_DOC = :D Order By ORD, ID_DOCDET");
        for (TTestaEsterna& t : teste_) {
            r.Set("D", t.ID_DOC);
            while (r.Next()) {
                TRigaEsterna g;
                g.ID_DOCDET = r.GetInt(0);
                // A row without an item keeps an empty `articolo`, while its quantities are still
                // shown.
                if (Intero(r, 1) > 0)
                    g.articolo = Testo(r, 2) + " " + Testo(r, 3) + " " + Testo(r, 4) + " " + Testo(r, 5);
                g.QUANTITA = Valuta(r, 6);
                g.QLORDA = Valuta(r, 7);
                t.Righe.push_back(std::move(g));
            }
        }
        tr.Commit();
    }
    // ControllaDoppi: a document is here once its key is some document's ID_DOC_EXT
    // under the same name; customers are matched by VAT number, then fiscal code,
    // then (with a fiscal code) by name.
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement d(tr, "Select First 1 ID_DOC From DOCMAST Where ID_DOC_EXT = :E And ID_NOMEDOC = :N");
        // If several customers share a VAT number, the ordering makes First 1 return the lowest
        // key, so the choice is the same on each run. The two searches below follow the same rule.
        Statement piva(tr, "Select First 1 ID_CLI From CCC Where Trim(PIVA) = :V Order By ID_CLI");
        Statement cfis(tr, "Select First 1 ID_CLI From CCC Where Trim(CFIS) = :V Order By ID_CLI");
        // URAG holds the name in upper case, as CopiaClienteEsterno writes it, hence the UpperCase
        // on the value searched for.
        Statement nome(tr, "Select First 1 ID_CLI From CCC Where URAG = :V Order By ID_CLI");
        // Runs one of the three searches and returns the customer's key, or 0 when nothing
        // matches. The cursor is closed because the statement is executed again for the next
        // document.
        const auto primo = [](Statement& s, const std::string& v) {
            s.Set("V", v);
            s.Execute();
            const int id = s.Next() ? Intero(s, 0) : 0;
            s.CloseCursor();
            return id;
        };
        for (TTestaEsterna& t : teste_) {
            d.Set("E", t.ID_DOC).Set("N", t.ID_NOMEDOC);
            d.Execute();
            t.DOPPIO = d.Next();
            d.CloseCursor();
            // ImportaDocumenti skips a document marked here, so no customer needs to be searched
            // for it.
            if (t.DOPPIO) {
                t.ID_CLI_IN = t.ID_CLI;
                continue;
            }
            // Each search runs only if the ones before it gave 0. A document with no VAT number
            // and a fiscal code known here for customer 35 gets 35 from the second search, and the
            // name is not tried.
            int id = t.PIVA.empty() ? 0 : primo(piva, t.PIVA);
            if (!id && !t.CFIS.empty()) id = primo(cfis, t.CFIS);
            if (!id && !t.CFIS.empty() && !t.CLIENTE.empty()) id = primo(nome, zel::UpperCase(t.CLIENTE));
            // Zero tells ImportaDocumenti that the customer is unknown here and has to be copied.
            t.ID_CLI_IN = id;
        }
    });
}

// An index past the end is ignored. A document already here stays unticked whatever is asked, and
// the rows take the state the header really received, not the one requested.
void TdmTrasferimentoDati::SpuntaTesta(std::size_t i, bool importa) {
    if (i >= teste_.size()) return;
    TTestaEsterna& t = teste_[i];
    t.IMPORTA = importa && !t.DOPPIO;
    for (TRigaEsterna& r : t.Righe) r.IMPORTA = t.IMPORTA;
}

void TdmTrasferimentoDati::SpuntaTutte(bool importa) {
    for (std::size_t i = 0; i < teste_.size(); ++i) SpuntaTesta(i, importa);
}

// Copies one customer with its destinations, phones and e-mail addresses, and returns its new key.
// It works inside the caller's transactions, so the copy is kept or lost together with the
// documents being imported.
int TdmTrasferimentoDati::CopiaClienteEsterno(Transaction& qui, Transaction& la, int idCli) {
    const int nuovo = Pk(qui, "ID_CLI");
    {
        const std::vector<std::string> c = Comuni(la, qui, "CCC", Lista(kCliente));
        Statement s(la, "Select " + Elenco(c) + " From CCC Where ID_CLI = :C");
        s.Set("C", idCli);
        std::vector<Params> r = Righe(s);
        if (r.empty()) throw std::runtime_error("Cliente " + std::to_string(idCli) + " non trovato nel database esterno");
        Params p = std::move(r.front());
        std::string rag;
        // The name is picked out of the copied values to build URAG. If it is null or not a text,
        // `rag` stays empty and so does URAG.
        for (const auto& [n, v] : p)
            if (n == "RAG" && v.GetIf<std::string>()) rag = *v.GetIf<std::string>();
        Imposta(p, "ID_CLI", nuovo);
        Imposta(p, "URAG", zel::UpperCase(zel::Trim(rag)));
        Inserisci(qui, "CCC", p);
        // The destinations below are the other's, its default one included.
        Statement d(qui, "Delete From DESTINAS Where ID_CLI = :C");
        d.Set("C", nuovo);
        d.Execute();
    }
    // Describes a table of customer details: its own key, the condition that selects one
    // customer's rows, and the column that points to the customer.
    struct TElenco {
        const char* Tabella;
        const char* Chiave;
        const char* Dove;
        const char* Cliente;
    };
    for (const TElenco& e : {TElenco{"DESTINAS", "ID_DES", " Where ID_CLI = :C", "ID_CLI"},
                             TElenco{"TELEFONI", "ID_TEL", " Where CHI = 'C' And ID_CHI = :C", "ID_CHI"},
                             TElenco{"EMAIL", "ID_EMAIL", " Where CHI = 'C' And ID_CHI = :C", "ID_CHI"}}) {
        std::vector<std::string> c = Comuni(la, qui, e.Tabella);
        c.erase(std::remove(c.begin(), c.end(), std::string(e.Chiave)), c.end());
        Statement s(la, "Select " + Elenco(c) + " From " + e.Tabella + e.Dove);
        s.Set("C", idCli);
        for (Params& p : Righe(s)) {
            // Both keys change. If customer 7 there became 120 here, a phone with ID_CHI 7 is
            // inserted with ID_CHI 120 and a fresh ID_TEL, so it cannot collide with a phone
            // already here.
            Imposta(p, e.Chiave, Pk(qui, e.Chiave));
            Imposta(p, e.Cliente, nuovo);
            Inserisci(qui, e.Tabella, p);
        }
    }
    return nuovo;
}

// Copies the ticked documents and returns how many were written. The transaction on the other
// database is read-only; all inserts happen here, in a single unit of work for the whole
// selection.
int TdmTrasferimentoDati::ImportaDocumenti() {
    if (!altro_.IsOpen()) throw std::runtime_error("Zelvora esterno non collegato!");
    int n = 0;
    Transaction la(altro_, zel::db::TransactionAccess::ReadOnly);
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& qui) {
        const std::vector<std::string> ct = Comuni(la, qui, "DOCMAST", Lista(kTesta));
        const std::vector<std::string> cr = Comuni(la, qui, "DOCDET", Lista(kRiga));
        Statement testa(la, "Select " + Elenco(ct) + " From DOCMAST Where ID_DOC = :D");
        // ID_DOCDET comes first so that the loop below can find it at the front of each row,
        // whatever columns Comuni has kept.
        Statement righe(la, "Select ID_DOCDET, " + Elenco(cr) + " From DOCDET Where ID_DOC = :D Order By ORD, ID_DOCDET");
        std::vector<std::pair<int, int>> copiati;  // the other's customer, its copy here
        for (TTestaEsterna& t : teste_) {
            if (!t.IMPORTA || t.DOPPIO) continue;
            // The customer is the match found by DDT, else a copy made earlier in this run, else a
            // new copy. With two ticked documents of unknown customer 7, the first copies it, say
            // as 120, and the second finds the pair 7, 120 and reuses it. Without the list,
            // customer 7 would be created twice.
            int cli = t.ID_CLI_IN;
            for (const auto& [e, q] : copiati)
                if (!cli && e == t.ID_CLI) cli = q;
            if (!cli && t.ID_CLI > 0) {
                cli = CopiaClienteEsterno(qui, la, t.ID_CLI);
                copiati.emplace_back(t.ID_CLI, cli);
            }
            testa.Set("D", t.ID_DOC);
            std::vector<Params> h = Righe(testa);
            // teste_ was read in an earlier transaction, so the document may have been deleted
            // there in the meantime.
            if (h.empty()) throw std::runtime_error("Documento " + t.Numero() + " non più presente nel database esterno");
            Params p = std::move(h.front());
            const int idDoc = Pk(qui, "ID_DOCMAST");
            Imposta(p, "ID_DOC", idDoc);
            // A document with no customer there arrives with a null ID_CLI, not with zero.
            Imposta(p, "ID_CLI", cli > 0 ? Value(cli) : Value());
            // Keeps the other database's key. DDT looks for this value, together with ID_NOMEDOC,
            // to recognise the document as already imported.
            Imposta(p, "ID_DOC_EXT", t.ID_DOC);
            Inserisci(qui, "DOCMAST", p);
            righe.Set("D", t.ID_DOC);
            for (Params& r : Righe(righe)) {
                // The old key is copied out before the erase destroys it; it comes back below as
                // ID_DOCDET_EXT, next to the new key.
                const Value ext = r.front().second;
                r.erase(r.begin());
                Imposta(r, "ID_DOCDET", Pk(qui, "ID_DOCDET"));
                Imposta(r, "ID_DOC", idDoc);
                Imposta(r, "ID_DOCDET_EXT", ext);
                Inserisci(qui, "DOCDET", r);
            }
            ++n;
        }
    });
    la.Commit();
    return n;
}

// Brings the other database up to date with this one and returns the statements it refused but
// could do without. The data goes through one transaction, committed near the end, so an exception
// before that point means the commit is not reached. The date of the run is left to SyncData.
std::vector<std::string> TdmTrasferimentoDati::Sincronizza(const CAvanzamento& passo) {
    if (!altro_.IsOpen()) throw std::runtime_error("Zelvora esterno non collegato!");
    std::vector<std::string> avvisi;
    const auto dice = [&](const char* t) {
        if (passo) passo(t);
    };
    Lettura(amb_.Connessione(), [&](Transaction& qui) {
        Transaction la(altro_);
        // A statement the other database refuses is reported and the run goes on
        // (rows its own documents still point at stay).
        const auto tollera = [&](const std::string& sql) {
            try {
                Statement(la, sql).Execute();
            } catch (const std::exception& e) {
                avvisi.push_back(sql + "\n" + e.what());
            }
        };
        // Unlike `tollera`, a failure here is not caught and ends the run: the steps that use it
        // depend on one another.
        const auto esegui = [&](const std::string& sql, const Params& p = {}) {
            Statement s(la, sql);
            s.Bind(p);
            s.Execute();
        };

        dice("Sincronizzo scadenzario");
        // The due dates there are replaced as a whole. What goes back is what is still unpaid, a
        // null PAGATO counting as unpaid, for customers who have at least one document here under
        // the linked ID_NOMEDOC.
        esegui(" Delete From SCADFA ");
        {
            std::vector<std::string> c = Comuni(qui, la, "SCADFA",
                                                {"ID_SCADFA", "ID_PN", "ANNO", "SCAD", "PAGATO", "CF", "IMPOR", "ID_BAN",
                                                 "ID_CHI", "RIF", "ID_PN_SCADFA", "CP", "ID_AGE", "NPROT", "NDOC", "DATDOC",
                                                 "ID_PAG", "ID_SCADFA_OLD", "IVA_PER_CASSA"});
            Statement s(qui, "Select " + Elenco(c) +
                                 " From SCADFA Where CF = 0 And Coalesce(PAGATO, 0) = 0 And ID_CHI In (Select ID_CLI From "
                                 "DOCMAST Where ID_NOMEDOC = :N)");
            s.Set("N", corrente_.ID_NOMEDOC);
            for (Params& p : Righe(s)) {
                // ID_PN is overwritten with -1, so the row does not carry over a reference to a
                // record of this database.
                Imposta(p, "ID_PN", -1);
                Inserisci(la, "SCADFA", p);
            }
        }

        dice("Sincronizzo articoli e listini");
        const Value dal = corrente_.DATA_SYNC ? Value(*corrente_.DATA_SYNC) : Value();
        // Never synchronised: everything goes.
        const std::string cambiati = " Where :DAL Is Null Or DATA_MOD > :DAL";
        // If the last run was at 12:00, an item modified at 11:59 is skipped and one modified at
        // 12:01 is sent. Once a date exists, a row with a null DATA_MOD fails the comparison and
        // is not sent.
        AggiornaTabellaEsterna(qui, la, "AAA", Comuni(qui, la, "AAA", Lista(kArticolo)), "ID_AAA", cambiati, {{"DAL", dal}});
        AggiornaTabellaEsterna(qui, la, "LISTINI_AAA",
                               Comuni(qui, la, "LISTINI_AAA",
                                      {"ID_LAAA", "ID_LISTINO", "LISTINO", "ID_AAA", "PROVV", "CP", "SCONTO", "QTA"}),
                               "ID_LAAA", cambiati, {{"DAL", dal}});
        AggiornaTabellaEsterna(
            qui, la, "NOME_LISTINI",
            Comuni(qui, la, "NOME_LISTINI", {"ID_LISTINO", "LISTINO", "CASSA", "ECOM", "CLIENTE", "CP", "ACQ", "PREDEFINITO"}),
            "ID_LISTINO");

        dice("Sincronizzo Magazzino");
        // The stock is rebuilt whole below: the movements' own effect is suspended.
        SospendiEffettoGiacenza(la, true);
        // Keeps the movements tied to the other database's own document rows and removes the rest.
        // Those inserted by an earlier synchronisation have no ID_DOCDET, so they go too.
        esegui("Delete From CARICO_DET Where ID_DOCDET Is Null Or Not Exists (Select 1 From DOCDET D Where D.ID_DOCDET = "
               "CARICO_DET.ID_DOCDET)");
        // Has to follow the delete above: once its movements are gone, header 1 of the previous
        // run is empty and is removed here, which frees the key for the insert below.
        esegui("Delete From CARICO Where Not Exists (Select 1 From CARICO_DET D Where D.ID_CARICO = CARICO.ID_CARICO)");
        esegui("Update AAA Set GIACENZA = 0");
        esegui("Update GIACENZA Set GIACENZA = 0");
        esegui("Insert Into CARICO (ID_CARICO, NOTE, CS, DATDOC) Values (1, 'Sync giacenze', 'C', Current_Date)");
        {
            // Sums this database's movements for the linked warehouse by item, lot and CS.
            // Documents under the linked ID_NOMEDOC are excluded because they are the kind
            // imported from there, where their own movements have just been kept. With 10 loaded
            // here and an imported sale of -2, the 10 is sent, the other side still has its -2,
            // and the total is 8. Sending both would give 6.
            Statement s(qui,
                        "Select CD.ID_M, CD.ID_AAA, Coalesce(CD.ID_LOTTO, 0), CD.CS, Sum(CD.QUAN) From CARICO_DET CD "
                        "Left Join CARICO C On C.ID_CARICO = CD.ID_CARICO Left Join DOCDET DD On DD.ID_DOCDET = "
                        "CD.ID_DOCDET Left Join DOCMAST DM On DM.ID_DOC = DD.ID_DOC Where CD.ID_M = :M And "
                        "Coalesce(DM.ID_NOMEDOC, 0) <> :N Group By CD.ID_M, CD.ID_AAA, Coalesce(CD.ID_LOTTO, 0), CD.CS "
                        "Order By CD.ID_AAA");
            s.Set("M", corrente_.ID_M).Set("N", corrente_.ID_NOMEDOC);
            // All these rows hang from header 1 and name no document row, which is how the next
            // run recognises and deletes them.
            Statement ins(la, "Insert Into CARICO_DET (ID_AAA, ID_LOTTO, QUAN, ID_M, CS, ID_CARICO) Values (:A, :L, :Q, "
                              ":M, :C, 1)");
            while (s.Next()) {
                ins.Set("M", s.Get(0)).Set("A", s.Get(1)).Set("L", s.Get(2)).Set("C", s.Get(3)).Set("Q", Valuta(s, 4));
                ins.Execute();
            }
        }
        // The item total covers the movements of all warehouses, and Coalesce gives 0 to an item
        // without any.
        esegui("Update AAA Set GIACENZA = (Select Coalesce(Sum(CD.QUAN), 0) From CARICO_DET CD Where CD.ID_AAA = "
               "AAA.ID_AAA)");
        // Each warehouse row takes its own warehouse's movements.
        esegui("Update GIACENZA G Set GIACENZA = (Select Coalesce(Sum(CD.QUAN), 0) From CARICO_DET CD Where CD.ID_AAA "
               "= G.ID_AAA And CD.ID_M = G.ID_M)");
        // The update above cannot reach an item that has no row yet for this warehouse, so the
        // missing pairs are added here.
        esegui("Insert Into GIACENZA (ID_AAA, ID_M, GIACENZA) Select CD.ID_AAA, CD.ID_M, Sum(CD.QUAN) From CARICO_DET "
               "CD Where CD.ID_M = :M And Not Exists (Select 1 From GIACENZA G Where G.ID_AAA = CD.ID_AAA And G.ID_M = "
               "CD.ID_M) Group By CD.ID_AAA, CD.ID_M",
               {{"M", corrente_.ID_M}});
        SospendiEffettoGiacenza(la, false);
        AggiornaTabellaEsterna(
            qui, la, "LOTTO",
            Comuni(qui, la, "LOTTO", {"ID_LOTTO", "LOTTO", "DATA", "NSERIE", "ALTRO", "NOTE", "GIACENZA", "CP"}), "ID_LOTTO");

        dice("Sincronizzo Clienti");
        // `Dove` limits both the delete and the copy that follows, so in TELEFONI and EMAIL the
        // rows with another CHI are not touched.
        struct TPassata {
            const char* Tabella;
            const char* Chiave;
            const char* Dove;
        };
        for (const TPassata& p : {TPassata{"CCC", "ID_CLI", ""}, TPassata{"DESTINAS", "ID_DES", ""},
                                  TPassata{"TELEFONI", "ID_TEL", " Where CHI = 'C'"},
                                  TPassata{"EMAIL", "ID_EMAIL", " Where CHI = 'C'"}, TPassata{"BAN", "ID_BAN", ""}}) {
            // One customer still used by a document there can make the whole delete fail, and then
            // every row stays. The copy that follows still works, because it updates the rows it
            // finds by key and inserts the others.
            tollera(std::string("Delete From ") + p.Tabella + p.Dove);
            AggiornaTabellaEsterna(qui, la, p.Tabella, Comuni(qui, la, p.Tabella), p.Chiave, p.Dove);
        }

        dice("Sincronizzo Numeratori");
        AggiornaTabellaEsterna(qui, la, "NUMERATORI", Comuni(qui, la, "NUMERATORI"), "ID_NUMERATORE");
        // Committed before the sequences are changed, so a sequence that is refused costs a
        // warning and not the data already sent.
        la.Commit();

        // New rows of the other installation then take keys after this database's.
        for (const char* g : {"G_CCC", "G_DES", "G_TEL", "G_EMAIL", "G_BAN"}) {
            // A step of 0 reads the current value of the sequence without advancing it.
            Statement v(qui, std::string("Select Gen_id(") + g + ", 0) From RDB$DATABASE");
            if (!v.Next()) continue;
            const std::string sql = std::string("ALTER SEQUENCE ") + g + " RESTART WITH " + std::to_string(v.GetInt64(0));
            // Each sequence has its own transaction, so a refusal on one does not undo or block
            // the others. The value is written into the text because this kind of statement takes
            // no parameters.
            Transaction ddl(altro_);
            try {
                Statement(ddl, sql).Execute();
                ddl.Commit();
            } catch (const std::exception& e) {
                avvisi.push_back(sql + "\n" + e.what());
            }
        }
    });
    return avvisi;
}

// To be called after Sincronizza has succeeded: until then the old date stands, and the rows
// changed since are still picked up by the next run.
void TdmTrasferimentoDati::SyncData() {
    if (corrente_.ID_SYNC_EXT < 1) return;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        Statement s(tr, "Update SYNC_EXT Set DATA_SYNC = Current_Timestamp Where ID_SYNC_EXT = :I");
        s.Set("I", corrente_.ID_SYNC_EXT);
        s.Execute();
        // The timestamp comes from the server's clock, so it is read back; corrente_ then holds
        // the stored value, and another Sincronizza on the same connection starts from it.
        Statement d(tr, "Select DATA_SYNC From SYNC_EXT Where ID_SYNC_EXT = :I");
        d.Set("I", corrente_.ID_SYNC_EXT);
        if (d.Next() && !d.IsNull(0)) corrente_.DATA_SYNC = d.GetDateTime(0);
    });
}

}  // namespace zelvora
