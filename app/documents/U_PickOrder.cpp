/*
 * Builds the pick-order zip from the company database and supplies the choices and checks that go
 * before it. EsportaPickOrder refuses bad options, then runs one TEsportazione inside a single
 * read. That object copies query results into a new SQLite file, matches pictures to the items and
 * packs everything. Its steps share state: FiltroCategorie must set L_ before the item, category
 * and price queries, and EsportaArticoli must fill AAA and conta_ before EsportaImmagini reads
 * them. Failed table copies are told and the run goes on, while errors in writing the zip throw.
 */
#include "app/documents/U_PickOrder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "app/core/U_ZelFunctionIva.h"
#include "app/stock/U_Articoli.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace fs = std::filesystem;

namespace zelvora {

namespace {

// A NULL column reads as an empty string, and other text loses its outer blanks.
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }

// Joins keys for an SQL In list: {7, 3} gives "7,3". An empty vector would lead to "In ()", so at
// least one category is needed; ControllaPickOrder refuses an empty choice before the run starts.
std::string Lista(const std::vector<int>& v) {
    std::string s;
    for (int x : v) {
        if (!s.empty()) s += ",";
        s += std::to_string(x);
    }
    return s;
}

// One export run: the company database read in `tr`, the export database written.
class TEsportazione {
public:
    // Only references are kept, so the environment, options, callbacks and transaction must
    // outlive the object. Decimali is clamped because it goes into the SQL text as a Numeric scale
    // and into PARAMETRI: 7 becomes 4, -1 becomes 0.
    TEsportazione(const TAmbientePickOrder& amb, const TOpzioniPickOrder& o, const TAvanzamentoPickOrder& av,
                  zel::db::Transaction& tr)
        : amb_(amb), o_(o), av_(av), tr_(tr), decimali_(std::clamp(o.Decimali, 0, 4)) {}

    std::optional<fs::path> Esegui();

private:
    // The callbacks are optional, and calling an empty std::function would throw, so they are
    // tested first.
    void Errore(const std::string& t) const {
        if (av_.Errore) av_.Errore(t);
    }
    void Avanza(const std::string& t) const {
        if (av_.Testo) av_.Testo(t);
    }
    // A statement on the export database; a failure is told and the step skipped.
    bool Comando(const std::string& sql, const zel::db::Params& p = {});
    // A table shaped like its source query and filled with all its rows; false when it
    // was not made. `riga` is told the rows done.
    bool Copia(const std::string& nome, const std::string& sql, const zel::db::Params& p = {},
               const std::function<void(int)>& riga = {});
    void Indici(const std::string& tabella, const std::vector<std::string>& colonne);
    void PreparaDatabase();
    void FiltroCategorie();
    void EsportaArticoli();
    void EsportaCategorie();
    void EsportaListini(std::optional<int> listino);
    void EsportaClienti(int ID_AGE);
    void EsportaScoperto(int ID_AGE);
    void EsportaVenduto(int ID_AGE);
    std::vector<std::pair<fs::path, std::string>> EsportaImmagini();
    void CreaPacchetto(const fs::path& zip, const std::vector<std::pair<fs::path, std::string>>& immagini);
    // The customer filter of the agent export ("" for every customer).
    std::string FiltroAgente(int ID_AGE, const std::string& cliente) const;

    const TAmbientePickOrder& amb_;
    const TOpzioniPickOrder& o_;
    const TAvanzamentoPickOrder& av_;
    zel::db::Transaction& tr_;
    const int decimali_;
    fs::path nomeDatabase_;
    // Open from PreparaDatabase until CreaPacchetto resets it; no step may use it outside that
    // span.
    std::unique_ptr<zel::db::SqliteDatabase> db_;
    std::string L_;  // the categories as a list
    // Items expected in the export, counted by EsportaArticoli and used again as the total in the
    // progress text of EsportaImmagini.
    int conta_ = 0;
};

bool TEsportazione::Comando(const std::string& sql, const zel::db::Params& p) {
    try {
        // Scripts of several statements separated by semicolons carry no parameters and so go
        // through Exec; a statement with values to bind goes through Execute.
        if (p.empty()) db_->Exec(sql);
        else db_->Execute(sql, p);
        return true;
    } catch (const zel::db::DbError&) {
        Errore("errore nell eseguire il comando:\n" + sql);
        return false;
    }
}

// Opens the source query on the company database, makes the table from the dataset's fields, then
// inserts row by row. The query's column aliases therefore become the column names in the export,
// so renaming an alias changes what a reader of the package finds.
bool TEsportazione::Copia(const std::string& nome, const std::string& sql, const zel::db::Params& p,
                          const std::function<void(int)>& riga) {
    zel::db::Dataset ds;
    try {
        ds = zel::db::OpenDataset(tr_, sql, p);
    } catch (const zel::db::DbError& e) {
        Errore(e.what());
        Errore("Errore nell'aprire: " + nome);
        return false;
    }
    if (!Comando(CreaTabellaSQLITE(ds, nome, av_.Errore))) return false;
    // Two lists of equal length, for example "ID_CAT, PADRE" and "?, ?", so that parameter i + 1
    // belongs to field i.
    std::string campi, segni;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        if (i) campi += ", ";
        campi += ds.GetFieldDefs()[static_cast<std::size_t>(i)].name;
        segni += i ? ", ?" : "?";
    }
    try {
        // One transaction around all the inserts spares SQLite a disk commit for each row; Commit
        // is reached only after the last row went in.
        zel::db::SqliteTransaction t(*db_);
        zel::db::SqliteStatement ins(*db_, "INSERT INTO " + nome + " (" + campi + ") VALUES (" + segni + ")");
        int n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            for (int i = 0; i < ds.FieldCount(); ++i) ins.Bind(i + 1, ds.Fields(i).AsValue());
            ins.Execute();
            // SQLite refuses new bindings on a statement that has run and was not reset.
            ins.Reset();
            if (riga) riga(++n);
        }
        t.Commit();
    } catch (const zel::db::DbError&) {
        // The failure is told but the result stays true, since the table itself exists and callers
        // can still index it.
        Errore("Errore nell'importare " + nome + " !");
    }
    return true;
}

// SQLite index names are unique across the whole database, so the table name is part of them: AAA
// and CODA give AAA_idx_CODA.
void TEsportazione::Indici(const std::string& tabella, const std::vector<std::string>& colonne) {
    for (const std::string& c : colonne) Comando("CREATE INDEX " + tabella + "_idx_" + c + " ON " + tabella + " (" + c + ")");
}

// Deletes the earlier database file, opens a new one and writes the single rows of AZ and
// PARAMETRI. AGENTE and ID_AGE are not in the insert, so they stay NULL unless Esegui sets them
// for one agent.
void TEsportazione::PreparaDatabase() {
    nomeDatabase_ = amb_.ProgramDir / "sqZELVORA.db";
    std::error_code ec;
    fs::remove(nomeDatabase_, ec);
    db_ = std::make_unique<zel::db::SqliteDatabase>(nomeDatabase_.string(), zel::db::SqliteOpen::Create);
    // Without an Azienda callback the row is still written, with empty company fields beside the
    // validity date and the message.
    const TAziendaPickOrder az = amb_.Azienda ? amb_.Azienda() : TAziendaPickOrder{};
    if (Comando("DROP TABLE IF EXISTS AZ; CREATE TABLE AZ (RAG TEXT, CAP TEXT, PROV TEXT, INDI TEXT, STATO TEXT, PIVA TEXT, "
                "TEL1 TEXT, TEL2 TEXT, FAX TEXT, WEB TEXT, EMAIL TEXT, VALIDITA TEXT, MSG TEXT, AGENTE TEXT, ID_AGE INTEGER)"))
        Comando("INSERT INTO AZ (RAG, CAP, PROV, INDI, STATO, PIVA, TEL1, TEL2, FAX, WEB, EMAIL, VALIDITA, MSG) VALUES "
                "(:RAG, :CAP, :PROV, :INDI, :STATO, :PIVA, :TEL1, :TEL2, :FAX, :WEB, :EMAIL, :VALIDITA, :MSG)",
                {{"RAG", az.RAG_SOC}, {"CAP", az.CAP}, {"PROV", az.PROV}, {"INDI", az.INDIRIZZO}, {"STATO", az.STATO},
                 {"PIVA", az.PIVA}, {"TEL1", az.TEL1}, {"TEL2", az.TEL2}, {"FAX", az.FAX}, {"WEB", az.WEB},
                 {"EMAIL", az.EMAIL}, {"VALIDITA", zel::FormatDateTime("dd/mm/yyyy", o_.Validita)},
                 {"MSG", zel::Trim(o_.Messaggio)}});
    // For mdCliente this is the one list exported; the agent and complete kinds carry every list,
    // so the predefined one is recorded instead.
    int listino = 0;
    if (o_.Modalita == TModalitaExp::mdCliente) listino = o_.Listino.Valore;
    else if (o_.Modalita == TModalitaExp::mdAgente || o_.Modalita == TModalitaExp::mdCompleto) listino = o_.ListinoPredefinito;
    if (Comando("DROP TABLE IF EXISTS PARAMETRI; CREATE TABLE PARAMETRI (MODALITA INTEGER, DECIMALI INTEGER, LISTINO INTEGER)"))
        Comando("INSERT INTO PARAMETRI (MODALITA, DECIMALI, LISTINO) VALUES (:M, :D, :L)",
                {{"M", static_cast<int>(o_.Modalita)}, {"D", decimali_}, {"L", listino}});
}

// Fills FILTRO_CAT and builds L_. A ticked category 7 with parent 3 gives the rows (3, 7) and (7,
// 7), so it is found from either level, and L_ becomes "7,3". Only the direct parent is added, not
// the levels above it.
void TEsportazione::FiltroCategorie() {
    std::map<int, int> padri;
    {
        zel::db::Statement st(tr_, "Select ID_CAT, PADRE From CAT");
        while (st.Next()) padri[st.GetInt(0)] = st.IsNull(1) ? -1 : st.GetInt(1);
    }
    const bool fatta = Comando(
        "CREATE TABLE FILTRO_CAT (ID_FCAT INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FCAT INTEGER, ID_CAT INTEGER);"
        "CREATE INDEX FILTRO_CAT_idx_FCAT ON FILTRO_CAT (FCAT);"
        "CREATE INDEX FILTRO_CAT_idx_ID_CAT ON FILTRO_CAT (ID_CAT)");
    std::vector<int> lista;
    // Keeps the list free of repeats when ticked categories share a parent: 7 and 8 under 3 give
    // "7,3,8".
    const auto aggiungi = [&lista](int c) {
        if (std::find(lista.begin(), lista.end(), c) == lista.end()) lista.push_back(c);
    };
    for (int c : o_.Categorie) {
        const auto p = padri.find(c);
        // A ticked key that CAT does not hold is treated as a top category.
        const int padre = p == padri.end() ? -1 : p->second;
        // The list is built even when FILTRO_CAT could not be made, because the later queries run
        // on the company database and need only L_.
        if (fatta) {
            Comando("INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (:F, :C)", {{"F", padre != -1 ? padre : c}, {"C", c}});
            Comando("INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (:F, :C)", {{"F", c}, {"C", c}});
        }
        aggiungi(c);
        if (padre != -1) aggiungi(padre);
    }
    L_ = Lista(lista);
}

// Exports the items with D = 0 in the categories of L_ that have a price in at least one list. The
// count and the copy repeat the same conditions so that the total matches the rows; change them
// together. If the count fails the copy still runs.
void TEsportazione::EsportaArticoli() {
    const std::string conListino = "Exists (Select 1 From LISTINI_AAA L Where L.ID_AAA = A.ID_AAA)";
    try {
        zel::db::Statement st(tr_, "Select Count(*) From AAA A Where (A.D = 0) And A.ID_CAT In (" + L_ + ") And " + conListino);
        conta_ = st.Next() ? st.GetInt(0) : 0;
    } catch (const zel::db::DbError& e) {
        Errore(e.what());
    }
    const std::string di = " di " + std::to_string(conta_);
    Avanza("Articoli 0" + di);
    // The First 1 subquery keeps one row per item even if AAA_DES holds several texts for it,
    // where a join would repeat the item. The left joins keep items without unit, size, colour or
    // ALTRO.
    const bool fatta = Copia(
        "AAA",
        "Select A.ID_AAA, A.CODA, A.CODN, A.DES, A.ID_CAT, A.ID_MARCA, U.UM, A.ID_UM, "
        "Cast(Coalesce(A.SCONTO1, 0) As Double Precision) As SCONTO1, Cast(Coalesce(A.SCONTO2, 0) As Double Precision) As SCONTO2, "
        "Cast(Coalesce(A.GIACENZA, 0) As Double Precision) As GIACENZA, A.ID_PADRE, A.D, T.TAGLIA, C.COLORE, X.ALTRO, "
        "A.ID_TAGLIA, A.ID_COLORI, A.ID_ALTRO, "
        "(Select First 1 E.ESTESA From AAA_DES E Where E.ID_AAA = A.ID_AAA And E.ID_LING = 0) As ESTESA, "
        "A.IMG1, A.IMG2, A.IMG3 From AAA A "
        "Left Join UM U On U.ID_UM = A.ID_UM Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA "
        "Left Join COLORI C On C.ID_COLORI = A.ID_COLORI Left Join ALTRO X On X.ID_ALTRO = A.ID_ALTRO "
        "Where (A.D = 0) And A.ID_CAT In (" + L_ + ") And " + conListino + " Order By A.ID_AAA",
        {}, [&](int n) { Avanza("Articoli " + std::to_string(n) + di); });
    if (fatta) Indici("AAA", {"CODA", "CODN", "DES", "ID_PADRE", "ID_CAT"});
}

// L_ also holds the direct parents of the ticked categories, so a child's PADRE can be followed in
// the export. The left join keeps a category that has no description.
void TEsportazione::EsportaCategorie() {
    Copia("CAT",
          "Select C.ID_CAT, C.PADRE, D.D_LUNGA, D.D_BREVE From CAT C "
          "Left Join CAT_DES D On D.ID_CAT = C.ID_CAT And D.ID_LING = 0 Where C.ID_CAT In (" + L_ + ") Order By C.ID_CAT");
}

// With a key only that list is copied, without one every list. The join to AAA repeats the D and
// category conditions, so prices of items in other categories stay out.
void TEsportazione::EsportaListini(std::optional<int> listino) {
    // The price as text with the chosen decimals (12.5 with 4 decimals: "12.5000").
    const std::string sql =
        "Select L.ID_LAAA, L.ID_LISTINO, Cast(Cast(Coalesce(L.LISTINO, 0) As Numeric(18, " + std::to_string(decimali_) +
        ")) As Varchar(18)) As LISTINO, L.ID_AAA From LISTINI_AAA L Join AAA A On A.ID_AAA = L.ID_AAA "
        "Where (A.D = 0) And A.ID_CAT In (" + L_ + ")" + (listino ? " And L.ID_LISTINO = :LISTINO" : "") + " Order By L.ID_LAAA";
    zel::db::Params p;
    if (listino) p.push_back({"LISTINO", *listino});
    if (!Copia("LISTINI_AAA", sql, p)) return;
    Comando("CREATE INDEX LISTINI_AAA_idx_ID_CLI ON LISTINI_AAA (ID_AAA)");
    Comando("CREATE INDEX LISTINI_AAA_idx_ID_LISTINO ON LISTINI_AAA (ID_LISTINO)");
}

// The text begins with And, so the query it is added to must already have a Where. Agent 5 with
// "M.ID_CLI" gives " And M.ID_CLI In (Select ID_CLI From CCC Where CCC.ID_AGE=5)".
std::string TEsportazione::FiltroAgente(int ID_AGE, const std::string& cliente) const {
    return ID_AGE > 0 ? " And " + cliente + " In (Select ID_CLI From CCC Where CCC.ID_AGE=" + std::to_string(ID_AGE) + ")"
                      : std::string();
}

// Each table is copied and indexed by itself, so one that cannot be made does not hold back the
// next. An ID_AGE of 0 exports every customer.
void TEsportazione::EsportaClienti(int ID_AGE) {
    const std::string agente = ID_AGE > 0 ? " Where CCC.ID_AGE=" + std::to_string(ID_AGE) : std::string();
    if (Copia("CCC",
              "Select ID_CLI, RAG, LOCALITA, CAP, INDI, NAZIONE, CFIS, PROV, PIVA, ID_LISTINO2, ID_LISTINO, ID_DES From CCC" +
                  agente + " Order By ID_CLI"))
        Indici("CCC", {"ID_CLI", "RAG", "ID_DES", "ID_LISTINO2", "ID_LISTINO"});
    // "1 = 1" gives FiltroAgente a Where to extend and keeps all rows when there is no agent.
    if (Copia("DESTINAS",
              "Select ID_DES, ID_CLI, RAG, INDI, CAP, NAZIONE, PROV, CP, LOCALITA, COD_CLIENTE, COD_COOP, COD_SOCIO "
              "From DESTINAS Where 1 = 1" + FiltroAgente(ID_AGE, "DESTINAS.ID_CLI") + " Order By ID_DES"))
        Indici("DESTINAS", {"ID_CLI", "ID_DES"});
    // CHI = 'C' picks the rows whose ID_CHI is a customer key; it is renamed ID_CLI so that it
    // joins like the other customer tables.
    if (Copia("EMAIL",
              "Select ID_CHI As ID_CLI, ID_EMAIL, EMAIL, DES, NOTE, PRE From EMAIL Where CHI = 'C'" +
                  FiltroAgente(ID_AGE, "EMAIL.ID_CHI") + " Order By ID_EMAIL"))
        Indici("EMAIL", {"ID_CLI"});
    if (Copia("TELEFONI",
              "Select ID_TEL, TIPO, NUM, NOTE, PRE, ID_CHI As ID_CLI From TELEFONI Where CHI = 'C'" +
                  FiltroAgente(ID_AGE, "TELEFONI.ID_CHI") + " Order By ID_TEL"))
        Indici("TELEFONI", {"ID_CLI"});
}

// Keeps only the due dates with CF = 0 and PAGATO = 0. The order by SCAD, then key, fixes the row
// order when several fall on one date.
void TEsportazione::EsportaScoperto(int ID_AGE) {
    if (Copia("Pagamenti",
              "Select ID_SCADFA, ID_CHI As ID_CLI, SCAD, NDOC, DATDOC, IMPOR, PAGATO, RIF From SCADFA "
              "Where CF = 0 And PAGATO = 0" + FiltroAgente(ID_AGE, "SCADFA.ID_CHI") + " Order By SCAD, ID_SCADFA"))
        Indici("Pagamenti", {"ID_CLI"});
}

// Sums the document rows to one row per customer and item: 3 pieces at 10 and 2 at 12 give maximum
// 12, minimum 10 and quantity 5. A plain column added to the select must be added to Group By as
// well.
void TEsportazione::EsportaVenduto(int ID_AGE) {
    if (Copia("Venduto",
              "Select M.ID_CLI, R.ID_AAA, A.CODA, A.CODN, A.DES, Max(R.PREZZO) As MAX_OF_PREZZO, Min(R.PREZZO) As MIN_OF_PREZZO, "
              "Sum(R.QUANTITA) As SUM_OF_QUANTITA, Sum(R.IMPONIBILE) As SUM_OF_IMPONIBILE, T.TAGLIA, C.COLORE, X.ALTRO "
              "From DOCDET R Join DOCMAST M On M.ID_DOC = R.ID_DOC Join AAA A On A.ID_AAA = R.ID_AAA "
              "Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA Left Join COLORI C On C.ID_COLORI = A.ID_COLORI "
              "Left Join ALTRO X On X.ID_ALTRO = A.ID_ALTRO Where M.ID_CLI > 0" + FiltroAgente(ID_AGE, "M.ID_CLI") +
              " Group By M.ID_CLI, R.ID_AAA, A.CODA, A.CODN, A.DES, T.TAGLIA, C.COLORE, X.ALTRO"))
        Indici("Venduto", {"ID_CLI"});
}

// Looks for a picture of each item already in the export's AAA, stores its bare file name in IMG1
// and returns the disk path paired with its name in the archive. The files themselves are read
// later by CreaPacchetto.
std::vector<std::pair<fs::path, std::string>> TEsportazione::EsportaImmagini() {
    std::vector<std::pair<fs::path, std::string>> trovate;
    std::vector<int> articoli;
    try {
        // All keys are collected first, so the select is finished before the updates of the same
        // table begin.
        zel::db::SqliteStatement st(*db_, "SELECT ID_AAA FROM AAA ORDER BY ID_AAA");
        while (st.Step()) articoli.push_back(st.GetInt(0));
    } catch (const zel::db::DbError&) {
        return trovate;  // no items table: its failure was told
    }
    int n = 0;
    for (int id : articoli) {
        fs::path trovata;
        // The .jpg is tried first and wins when both files exist. With the error code a folder
        // that cannot be read counts as no picture instead of throwing.
        for (const char* est : {".jpg", ".gif"}) {
            const fs::path p = amb_.ImmaginiDir / NomeImmagineArticolo(1, id, est);
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) {
                trovata = p;
                break;
            }
        }
        ++n;
        if (!trovata.empty()) {
            // A picture is packed only when its name could be stored, so the archive gets no
            // picture whose update failed.
            if (Comando("UPDATE AAA SET IMG1 = :IMG WHERE ID_AAA = :ID", {{"IMG", trovata.filename().string()}, {"ID", id}}))
                trovate.emplace_back(trovata, "Img/" + trovata.filename().string());
            else Errore("non riesco a copiare ->" + trovata.string());
        }
        Avanza(" Articolo " + std::to_string(n) + " di " + std::to_string(conta_) + " Immagini copiate N°" +
               std::to_string(trovate.size()));
    }
    return trovate;
}

// The zip's last record holds the archive comment; libarchive writes none, so it is
// set on the finished file (the record's comment length, then the comment).
void CommentoZip(const fs::path& zip, const std::string& commento) {
    std::fstream f(zip, std::ios::in | std::ios::out | std::ios::binary);
    // The end record takes 22 bytes when it has no comment. The signature and the zero comment
    // length are checked before anything is written, so another ending throws and leaves the file
    // as it was.
    f.seekg(-22, std::ios::end);
    char fine[22];
    if (!f.read(fine, sizeof fine) || fine[0] != 'P' || fine[1] != 'K' || fine[2] != 5 || fine[3] != 6 || fine[20] || fine[21])
        throw std::runtime_error("archivio " + zip.string() + " senza la chiusura attesa");
    // The seek also serves the stream, which needs one between reading and writing.
    f.seekp(-2, std::ios::end);
    // Two bytes, low one first: the 20 characters of kCommentoPickOrder give 20 and 0. The field
    // cannot hold a length above 65535.
    const char lunghezza[2] = {static_cast<char>(commento.size() & 0xff), static_cast<char>(commento.size() >> 8)};
    f.write(lunghezza, 2);
    f.seekp(0, std::ios::end);
    f.write(commento.data(), static_cast<std::streamsize>(commento.size()));
    if (!f) throw std::runtime_error("impossibile scrivere il commento di " + zip.string());
}

void TEsportazione::CreaPacchetto(const fs::path& zip, const std::vector<std::pair<fs::path, std::string>>& immagini) {
    db_.reset();  // the export database closed before it is packed
    std::vector<std::pair<fs::path, std::string>> voci = immagini;
    const fs::path logo = amb_.ReportDir / "LogoAz.jpg";
    std::error_code ec;
    // A missing logo is no error: it is left out, and the archive comment is then not written
    // either.
    const bool conLogo = fs::is_regular_file(logo, ec);
    if (conLogo) voci.emplace_back(logo, "LogoAz.jpg");
    voci.emplace_back(nomeDatabase_, "sqZELVORA.db");
    struct Chiudi {
        void operator()(archive* a) const noexcept { archive_write_free(a); }
    };
    std::unique_ptr<archive, Chiudi> a(archive_write_new());
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK || archive_write_open_filename(a.get(), zip.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("Impossibile creare l'archivio " + zip.string() + ": " + archive_error_string(a.get()));
    for (const auto& [file, nome] : voci) {
        std::ifstream in(file, std::ios::binary);
        const std::string dati{std::istreambuf_iterator<char>(in), {}};
        // A file that cannot be opened is told and skipped before its header is written, so no
        // incomplete entry results.
        if (!in && !in.eof()) {
            Errore("non riesco a copiare ->" + file.string());
            continue;
        }
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), nome.c_str());
        // The size belongs to the entry header and must be set before archive_write_header; it is
        // known because the whole file is already in memory.
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(dati.size()));
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), dati.data(), dati.size()) != static_cast<la_ssize_t>(dati.size()))
            throw std::runtime_error("Errore di scrittura dell'archivio " + zip.string() + ": " + archive_error_string(a.get()));
    }
    // Closing writes the zip's central directory and can still fail, for instance on a full disk.
    // The deleter ignores errors, so the result is checked here.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw std::runtime_error("Errore di scrittura dell'archivio " + zip.string() + ": " + archive_error_string(a.get()));
    // The archive must be finished and released before CommentoZip reopens it to find the end
    // record.
    a.reset();
    if (conLogo) CommentoZip(zip, kCommentoPickOrder);
}

// Runs the steps in the order their shared state needs. The older archive is removed first, so one
// that cannot be replaced ends the run before any database work; a file that does not exist is no
// error for fs::remove.
std::optional<fs::path> TEsportazione::Esegui() {
    const fs::path zip = o_.Cartella / NomeArchivioPickOrder(o_);
    std::error_code ec;
    fs::remove(zip, ec);
    if (ec) {
        Errore("Impossibile sostituire l'archivio " + zip.string() + ": " + ec.message());
        return std::nullopt;
    }
    PreparaDatabase();
    FiltroCategorie();
    EsportaArticoli();
    EsportaCategorie();
    if (o_.Modalita == TModalitaExp::mdCliente) {
        EsportaListini(o_.Listino.Valore);
    } else {
        // ControllaPickOrder lets only mdAgente and mdCompleto reach this branch; 0 switches the
        // agent filters off.
        const int agente = o_.Modalita == TModalitaExp::mdAgente ? o_.Agente.Valore : 0;
        EsportaListini(std::nullopt);
        EsportaClienti(agente);
        if (o_.Scoperto) EsportaScoperto(agente);
        if (o_.Venduto) EsportaVenduto(agente);
        if (agente > 0)
            Comando("UPDATE AZ SET AGENTE = :AGENTE, ID_AGE = :ID_AGE", {{"AGENTE", o_.Agente.Testo}, {"ID_AGE", agente}});
    }
    // Pictures need AAA filled and the database still open, so they come between the copies and
    // CreaPacchetto.
    const auto immagini = o_.Immagini ? EsportaImmagini() : std::vector<std::pair<fs::path, std::string>>{};
    CreaPacchetto(zip, immagini);
    return zip;
}

}  // namespace

// Reads the categories by key, then reorders them. With 1 under 5, 5 at the top and 9 under a
// missing 40, the rows 1, 5, 9 come out as 5, 1, 9. N is counted through the company's own
// FILTRO_CAT, not the one made for an export.
std::vector<TCategoriaPickOrder> CategoriePickOrder(zel::db::Transaction& tr) {
    std::vector<TCategoriaPickOrder> tutte;
    zel::db::Statement st(tr,
                          "Select C.ID_CAT, C.PADRE, "
                          "(Select First 1 D.D_BREVE From CAT_DES D Where D.ID_CAT = C.ID_CAT And D.ID_LING = 0), "
                          "(Select Count(*) From AAA A Where A.ID_CAT In (Select F.ID_CAT From FILTRO_CAT F Where F.FCAT = C.ID_CAT)) "
                          "From CAT C Order By C.ID_CAT");
    while (st.Next()) tutte.push_back({st.GetInt(0), st.IsNull(1) ? -1 : st.GetInt(1), Testo(st, 2), st.GetInt(3)});
    // Parents before their children; a category whose parent is missing stands at the top.
    std::set<int> chiavi;
    for (const auto& c : tutte) chiavi.insert(c.ID_CAT);
    std::vector<TCategoriaPickOrder> ordinate;
    std::set<int> messe;
    // Adds the children of a category depth first, each followed by its own subtree. Since messe
    // admits a key only once, a loop of parents cannot recurse forever.
    std::function<void(int)> figli = [&](int padre) {
        for (const auto& c : tutte)
            if (c.PADRE == padre && c.ID_CAT != padre && messe.insert(c.ID_CAT).second) {
                ordinate.push_back(c);
                figli(c.ID_CAT);
            }
    };
    for (const auto& c : tutte)
        if ((c.PADRE == -1 || !chiavi.count(c.PADRE) || c.PADRE == c.ID_CAT) && messe.insert(c.ID_CAT).second) {
            ordinate.push_back(c);
            figli(c.ID_CAT);
        }
    for (const auto& c : tutte)  // what a loop of parents left out
        if (messe.insert(c.ID_CAT).second) ordinate.push_back(c);
    return ordinate;
}

// The first entry is not in NOME_LISTINI; its -1 is the value ControllaPickOrder refuses for
// mdCliente.
std::vector<TSceltaPickOrder> ListiniPickOrder(zel::db::Transaction& tr) {
    std::vector<TSceltaPickOrder> v{{-1, "(Nessuno)"}};
    zel::db::Statement st(tr, "Select ID_LISTINO, LISTINO From NOME_LISTINI Order By ID_LISTINO");
    while (st.Next()) v.push_back({st.GetInt(0), Testo(st, 1)});
    return v;
}

// The inner join drops agents without customers and supplies the number in brackets. The whole
// text, number included, becomes the archive name and AZ.AGENTE when used as the chosen agent.
std::vector<TSceltaPickOrder> AgentiPickOrder(zel::db::Transaction& tr) {
    std::vector<TSceltaPickOrder> v{{0, "(Tutti)"}};
    zel::db::Statement st(tr,
                          "Select A.ID_AGE, A.RAG, Count(C.ID_CLI) From AGENTI A Join CCC C On C.ID_AGE = A.ID_AGE "
                          "Group By A.ID_AGE, A.RAG, A.URAG Order By A.URAG, A.ID_AGE");
    while (st.Next()) v.push_back({st.GetInt(0), Testo(st, 1) + " (" + std::to_string(st.GetInt(2)) + ")"});
    return v;
}

// The vector is both result and queue. With 7 (N = 2) and 8 (N = 0) under 3, and 9 (N = 1) under
// 7, ticking 3 gives {3, 7, 9}. A child with N = 0 is passed over together with what lies below
// it, while ID_CAT itself is not tested.
std::vector<int> SpuntaCategoria(const std::vector<TCategoriaPickOrder>& albero, int ID_CAT) {
    std::vector<int> v{ID_CAT};
    // Goes by index because push_back may move the elements while the loop runs.
    for (std::size_t i = 0; i < v.size(); ++i)
        for (const auto& c : albero)
            if (c.PADRE == v[i] && c.ID_CAT != v[i] && c.N > 0 && std::find(v.begin(), v.end(), c.ID_CAT) == v.end())
                v.push_back(c.ID_CAT);
    return v;
}

std::string NomeArchivioPickOrder(const TOpzioniPickOrder& o) {
    std::string nome;
    switch (o.Modalita) {
        case TModalitaExp::mdCompleto: return "Completo.zip";
        case TModalitaExp::mdAgente: nome = o.Agente.Valore > 0 ? o.Agente.Testo : o.Listino.Testo; break;
        default: nome = o.Listino.Testo; break;
    }
    // A name from the records: never a path, never a character a file name cannot hold.
    for (char& c : nome)
        if (static_cast<unsigned char>(c) < 32 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    nome = zel::Trim(nome);
    // A name of dots alone, such as "..", has a special meaning to the file system, so it gets the
    // fixed name as an empty one does.
    if (nome.empty() || nome.find_first_not_of('.') == std::string::npos) nome = "Pick order";
    return nome + ".zip";
}

// Returns the first reason found, the kind before the categories and the folder. The number of
// decimals is not checked, as the export clamps it.
std::string ControllaPickOrder(const TOpzioniPickOrder& o) {
    switch (o.Modalita) {
        case TModalitaExp::mdUndefined: return "Scegliere il tipo di esportazione";
        case TModalitaExp::mdTentataVendita: return "Non ancora implementato !";
        case TModalitaExp::mdCliente:
            if (o.Listino.Valore < 0) return "Scegliere il listino da esportare";
            break;
        default: break;
    }
    if (o.Categorie.empty()) return "Scegliere almeno una categoria da esportare";
    std::error_code ec;
    if (o.Cartella.empty() || !fs::is_directory(o.Cartella, ec)) return "Scegliere la cartella di salvataggio";
    return {};
}

std::optional<fs::path> EsportaPickOrder(const TAmbientePickOrder& amb, const TOpzioniPickOrder& o,
                                         const TAvanzamentoPickOrder& av) {
    if (const std::string e = ControllaPickOrder(o); !e.empty()) {
        if (av.Errore) av.Errore(e);
        return std::nullopt;
    }
    std::optional<fs::path> zip;
    // All the company data is read in this one transaction. The callback hands its result out
    // through zip, and the temporary TEsportazione ends with the call.
    Lettura(amb.Rec.Connessione(), [&](zel::db::Transaction& tr) { zip = TEsportazione(amb, o, av, tr).Esegui(); });
    return zip;
}

}  // namespace zelvora
