/*
 * Caches the document types, names, series and warehouses, and writes the edits made to names and
 * series back to the database. Apri must run first: it loads the lists, computes every series'
 * preview and only then hooks ScriviNome and ScriviSerie to BeforePost, so that posting a row
 * writes it through Scrivi inside a unit of work. Deletions take two paths: a series goes through
 * its BeforeDelete hook, a name through CancellaNomeDocumento, after which its cached row is
 * dropped. The deferred-invoice names are a separate query, read again after a name is saved or
 * deleted.
 */
#include "app/documents/U_ImpostazioniDocumenti.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/U_ObjClienteDefault.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// The columns of NOMEDOC the window reads and writes (the others stay as they are).
const char* const kColonneNome[] = {"ID_NOMEDOC", "ID_TIPODOC", "NOMEDOC", "COD_TD", "ID_CAUS", "ID_M", "ID_M2",
                                    "IVA", "REPORT", "REPORT_MAIL", "ID_FATTURA", "ID_NUM", "ID_CT", "ID_VAL",
                                    "ID_AD1", "ID_AD2", "ID_AD3", "ID_AD4", "ID_RIV", "ID_CASSA", "ID_SPESE_P"};
// The key comes first, as Scrivi requires. LK is left out: it is a preview added by the query in
// Apri and is not written back.
const char* const kColonneSerie[] = {"ID_NUM", "CONTROLLO", "NOME", "NUM", "CAR", "PRE_POST"};

// Puts the prefix before each name: NOME and NUM give "NOME, NUM", and with ":" the matching
// parameters ":NOME, :NUM".
std::string Elenco(const char* const* c, std::size_t n, const char* prefisso = "") {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(prefisso) + c[i];
    return s;
}

// A null reads as 0, which for PRE_POST selects the form with CAR after the number.
int Intero(const zel::db::Dataset& d, const char* campo) {
    const zel::db::Field f = d.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}

// Writes the current row of `d` with the given columns, the key first: a new row
// is inserted (a key already taken fails rather than overwrite that row), an
// existing one updated by its key.
void Scrivi(zel::db::Transaction& tr, zel::db::Dataset& d, bool nuova, const char* tabella, const char* const* colonne,
            std::size_t n) {
    std::string sql;
    if (nuova) {
        sql = std::string("Insert Into ") + tabella + " (" + Elenco(colonne, n) + ") Values (" + Elenco(colonne, n, ":") + ")";
    } else {
        sql = std::string("Update ") + tabella + " Set ";
        // Starts at 1 because the key in colonne[0] belongs to the Where. A series gives "Set
        // CONTROLLO = :CONTROLLO, NOME = :NOME" and so on, closed by "Where ID_NUM = :ID_NUM".
        for (std::size_t i = 1; i < n; ++i) sql += (i > 1 ? ", " : "") + std::string(colonne[i]) + " = :" + colonne[i];
        sql += std::string(" Where ") + colonne[0] + " = :" + colonne[0];
    }
    zel::db::Statement s(tr, sql);
    // Both statements name each parameter after its column, key included, so one loop binds either
    // of them.
    for (std::size_t i = 0; i < n; ++i) s.Set(colonne[i], d.FieldByName(colonne[i]).AsValue());
    s.Execute();
    // An update that matches no row is not an error for the database, so the count is checked
    // here; raising stops the post that led to this write.
    if (!nuova && s.RowsAffected() != 1) throw std::runtime_error("Riga non trovata: forse cancellata da un altro utente");
}

}  // namespace

// CAR is joined without a separator: "FT", 7 and "/A" give "FT n°7/A" with PRE_POST 0 and "FT
// n°/A7" with 1.
std::string AnteprimaSerie(std::string_view NOME, int NUM, std::string_view CAR, int PRE_POST) {
    const std::string n = std::to_string(NUM);
    if (PRE_POST == 0) return std::string(NOME) + " n°" + n + std::string(CAR);
    if (PRE_POST == 1) return std::string(NOME) + " n°" + std::string(CAR) + n;
    return "";
}

// An empty result makes NuovoNome leave COD_TD unset.
std::string TipoFatturaNuovoNome(int ID_TIPODOC) {
    switch (ID_TIPODOC) {
        case 2: return "TD01";
        case 4: return "TD04";
        case 5: return "TD06";
        case 10: return "TD24";
        default: return "";
    }
}

TCampiTipo CampiTipo(const TTipoDocumento& t, bool magazzinoPrima) {
    TCampiTipo c;
    // Trimmed so that a code padded with blanks still matches the comparisons below.
    const std::string cs = zel::Trim(t.CS);
    c.Causale = t.PN == 1;
    // "SP" sets this and also enters the first branch below, so a transfer has both an unloading
    // and a receiving warehouse.
    c.MagazzinoCarico = cs == "SP";
    // Only EURO2 = 1 turns it off; a null arrives from TipoCorrente as 0 and leaves it on.
    c.IvaInclusa = t.EURO2 != 1;
    if (cs == "SP" || cs == "S") {
        c.EtichettaMagazzino = "Magazzino Scarico";
        c.Magazzino = true;
    } else if (cs == "C") {
        c.EtichettaMagazzino = "Magazzino Carico";
        c.Magazzino = true;
    } else {
        // Any code other than "P", the empty one included, disables the warehouse. The label keeps
        // its default here.
        c.Magazzino = cs == "P" ? magazzinoPrima : false;
    }
    c.DocumentoSegue = t.SF == 1;
    return c;
}

// With the print template going from A to B, a mail template A becomes B and a mail template C
// stays. Two empty templates count as equal, so the first print template chosen also fills the
// mail one.
std::string ReportMailDopo(std::string_view prima, std::string_view nuovo, std::string_view mail) {
    return mail == prima ? std::string(nuovo) : std::string(mail);
}

// An empty return covers both a deletion and a declined question; `cancellato` tells them apart.
// The question is asked between the two database blocks, so neither is held open while the user
// decides.
std::string CancellaNomeDocumento(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& NOMEDOC,
                                  const std::function<bool(const std::string&)>& conferma, bool* cancellato) {
    if (cancellato) *cancellato = false;
    std::int64_t usi = 0;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select (Select Count(*) From DOCMAST Where ID_NOMEDOC = :N) + (Select Count(*) From ORDF "
                             "Where ID_NOMEDOC = :N) From RDB$DATABASE");
        s.Set("N", ID_NOMEDOC);
        if (s.Next()) usi = s.GetInt64(0);
    });
    if (usi >= 1) return "Impossibile cancellare il documento: " + NOMEDOC + " perché è stato usato";
    // A missing `conferma` counts as a no: nothing is deleted without an explicit yes.
    if (!conferma || !conferma("Cancellare il documento: " + NOMEDOC + "?")) return "";
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Counted again inside the deletion: a document saved meanwhile keeps its name.
        zel::db::Statement s(tr,
                             "Delete From NOMEDOC Where ID_NOMEDOC = :N And Not Exists (Select 1 From DOCMAST Where "
                             "ID_NOMEDOC = :N) And Not Exists (Select 1 From ORDF Where ID_NOMEDOC = :N)");
        s.Set("N", ID_NOMEDOC);
        s.Execute();
        if (cancellato) *cancellato = s.RowsAffected() > 0;
    });
    if (cancellato && !*cancellato) return "Impossibile cancellare il documento: " + NOMEDOC + " perché è stato usato";
    return "";
}

TImpostazioniDocumenti::TImpostazioniDocumenti(const TAmbienteRecord& amb) : amb_(amb) {}

// Calling it again reloads every list from the database. The order matters: rows first, previews
// with the hooks off, then the hooks, and the filter last because it depends on the current type.
void TImpostazioniDocumenti::Apri() {
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        tipi_ = zel::db::OpenDataset(tr, "Select ID_TIPODOC, TIPODOC, ID_CAUS, CP, CS, PN, EURO2, CLI, DA, V, SF From "
                                         "TIPODOC Order By ID_TIPODOC");
        nomi_ = zel::db::OpenDataset(tr, "Select " + Elenco(kColonneNome, std::size(kColonneNome)) +
                                             " From NOMEDOC Order By NOMEDOC");
        // LK starts as an empty text of up to 80 characters, which gives the cached rows a field
        // for the preview.
        serie_ = zel::db::OpenDataset(tr, "Select " + Elenco(kColonneSerie, std::size(kColonneSerie)) +
                                              ", Cast('' As Varchar(80)) As LK From NUMERAZIONE Order By ID_NUM");
        tipiFE_ = zel::db::OpenDataset(tr, "Select COD_TD, DESCRIZIONE From FEPA_TIPO_DOCUMENTO Order By COD_TD");
        zel::db::Dataset m = zel::db::OpenDataset(tr, "Select ID_M, MAGAZZINO From MAGAZZINO Order By ID_M");
        // Built in memory because the list needs a row that does not come from MAGAZZINO: key 0,
        // the value NuovoNome puts in ID_M.
        magazzini_ = zel::db::Dataset::CreateInMemory(
            {{"ID_M", zel::db::FieldType::Integer}, {"MAGAZZINO", zel::db::FieldType::String}});
        magazzini_.LoadRow({0, std::string("(Magazzino dell'articolo)")});
        for (m.First(); !m.Eof(); m.Next())
            magazzini_.LoadRow({m.FieldByName("ID_M").AsValue(), m.FieldByName("MAGAZZINO").AsValue()});
        magazzini_.First();
    });
    ApriFatture();
    // The hooks must be off here: the loop below posts every series just to store its preview, and
    // with ScriviSerie attached each post would also update NUMERAZIONE.
    serie_.BeforePost = nullptr;
    nomi_.BeforePost = nullptr;
    for (serie_.First(); !serie_.Eof(); serie_.Next()) {
        serie_.Edit();
        serie_.FieldByName("LK").SetValue(AnteprimaSerie(serie_.FieldByName("NOME").AsString(), Intero(serie_, "NUM"),
                                                         serie_.FieldByName("CAR").AsString(), Intero(serie_, "PRE_POST")));
        serie_.Post();
    }
    serie_.First();
    serie_.OnNewRecord = [](zel::db::Dataset& d) {
        d.FieldByName("NUM").SetValue(1);
        d.FieldByName("PRE_POST").SetValue(0);
        d.FieldByName("CONTROLLO").SetValue(0);
    };
    serie_.BeforePost = [this](zel::db::Dataset& d) { ScriviSerie(d); };
    // The database row goes before the cached one, so a deletion the database refuses raises
    // before the list changes.
    serie_.BeforeDelete = [this](zel::db::Dataset& d) {
        const int id = Intero(d, "ID_NUM");
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            tr.Execute("Delete From NUMERAZIONE Where ID_NUM = :N", {{"N", id}});
        });
    };
    // There is no delete hook for names: CancellaNome has already removed the database row when it
    // deletes the cached one.
    nomi_.BeforePost = [this](zel::db::Dataset& d) { ScriviNome(d); };
    tipi_.First();
    FiltraNomi();
}

// Kept apart from Apri because a saved or deleted name may belong to type 10 and change this list.
void TImpostazioniDocumenti::ApriFatture() {
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Dataset f =
            zel::db::OpenDataset(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = 10 Order By NOMEDOC");
        // The object stays (bound lists follow it); its rows are replaced.
        fatture_ = std::move(f);
    });
}

// With no types loaded it returns the defaults, ID_TIPODOC 0; null flags also become 0.
TTipoDocumento TImpostazioniDocumenti::TipoCorrente() const {
    TTipoDocumento t;
    if (tipi_.IsEmpty()) return t;
    t.ID_TIPODOC = tipi_.FieldByName("ID_TIPODOC").AsInteger();
    t.TIPODOC = tipi_.FieldByName("TIPODOC").AsString();
    t.CS = tipi_.FieldByName("CS").AsString();
    t.PN = tipi_.FieldByName("PN").IsNull() ? 0 : tipi_.FieldByName("PN").AsInteger();
    t.EURO2 = tipi_.FieldByName("EURO2").IsNull() ? 0 : tipi_.FieldByName("EURO2").AsInteger();
    t.SF = tipi_.FieldByName("SF").IsNull() ? 0 : tipi_.FieldByName("SF").AsInteger();
    return t;
}

// The type is captured by value, so the filter does not follow the cursor of the types: call this
// again whenever the current type changes. Names with a null type are not shown.
void TImpostazioniDocumenti::FiltraNomi() {
    const int tipo = TipoCorrente().ID_TIPODOC;
    nomi_.SetFilter([tipo](const zel::db::Dataset& d) {
        const zel::db::Field f = d.FieldByName("ID_TIPODOC");
        return !f.IsNull() && f.AsInteger() == tipo;
    });
    nomi_.First();
}

// Only prepares a pending row; nothing reaches the database until SalvaNome. The currency is
// looked up before the Append, so a failure there cannot interrupt a half-filled row.
void TImpostazioniDocumenti::NuovoNome() {
    const TTipoDocumento t = TipoCorrente();
    int valuta = 0;
    try {
        valuta = TdbClienteDefault(amb_).GetID_VAL();
    } catch (const std::exception&) {
        valuta = 0;  // no customer defaults: the currency is chosen by hand
    }
    nomi_.Append();
    nomi_.FieldByName("ID_TIPODOC").SetValue(t.ID_TIPODOC);
    nomi_.FieldByName("ID_CT").SetValue(1);
    nomi_.FieldByName("IVA").SetValue(0);
    nomi_.FieldByName("ID_M").SetValue(0);
    if (const std::string td = TipoFatturaNuovoNome(t.ID_TIPODOC); !td.empty()) nomi_.FieldByName("COD_TD").SetValue(td);
    if (valuta > 0) nomi_.FieldByName("ID_VAL").SetValue(valuta);
}

// Runs as the BeforePost hook, while the state still tells an insertion from an edit. An exception
// here stops the post.
void TImpostazioniDocumenti::ScriviNome(zel::db::Dataset& d) {
    if (zel::Trim(d.FieldByName("NOMEDOC").AsString()).empty()) throw std::runtime_error("Manca il nome del documento");
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        const bool nuova = d.State() == zel::db::DataSetState::Insert;
        // The key is drawn in the same transaction as the insert. If the write then fails, the
        // pending row may already hold a key, which is why `nuova` comes from the state and not
        // from a null key.
        if (d.FieldByName("ID_NOMEDOC").IsNull()) d.FieldByName("ID_NOMEDOC").SetValue(Pk(tr, "ID_NOMEDOC"));
        Scrivi(tr, d, nuova, "NOMEDOC", kColonneNome, std::size(kColonneNome));
    });
}

// Does nothing unless an edit is pending. A refused post raises, so the deferred-invoice names are
// then not read again.
void TImpostazioniDocumenti::SalvaNome() {
    if (nomi_.State() != zel::db::DataSetState::Edit && nomi_.State() != zel::db::DataSetState::Insert) return;
    nomi_.Post();
    ApriFatture();
}

void TImpostazioniDocumenti::AnnullaNome() { nomi_.Cancel(); }

std::string TImpostazioniDocumenti::CancellaNome(const std::function<bool(const std::string&)>& conferma) {
    // A pending edit must be saved or cancelled first; until then the call returns "" without
    // asking.
    if (nomi_.IsEmpty() || nomi_.State() != zel::db::DataSetState::Browse) return "";
    bool via = false;
    const std::string r = CancellaNomeDocumento(amb_, Intero(nomi_, "ID_NOMEDOC"), nomi_.FieldByName("NOMEDOC").AsString(),
                                                conferma, &via);
    if (via) {
        // Already gone from the database: only the cached row goes.
        nomi_.Delete();
        ApriFatture();
    }
    return r;
}

void TImpostazioniDocumenti::ImpostaReport(const std::string& report) {
    if (nomi_.State() == zel::db::DataSetState::Browse) nomi_.Edit();
    // The old print template has to be read before it is overwritten, since ReportMailDopo
    // compares the mail template with it.
    const std::string prima = nomi_.FieldByName("REPORT").AsString();
    const std::string mail = nomi_.FieldByName("REPORT_MAIL").AsString();
    nomi_.FieldByName("REPORT").SetValue(report);
    nomi_.FieldByName("REPORT_MAIL").SetValue(ReportMailDopo(prima, report, mail));
}

void TImpostazioniDocumenti::ScriviSerie(zel::db::Dataset& d) {
    if (zel::Trim(d.FieldByName("NOME").AsString()).empty()) throw std::runtime_error("Manca il nome della serie numerica");
    // Recomputed on each post so that the list shows the edited values: raising NUM from 7 to 8
    // turns "FT n°7" into "FT n°8".
    d.FieldByName("LK").SetValue(
        AnteprimaSerie(d.FieldByName("NOME").AsString(), Intero(d, "NUM"), d.FieldByName("CAR").AsString(), Intero(d, "PRE_POST")));
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        const bool nuova = d.State() == zel::db::DataSetState::Insert;
        if (d.FieldByName("ID_NUM").IsNull()) d.FieldByName("ID_NUM").SetValue(Pk(tr, "ID_NUM"));
        Scrivi(tr, d, nuova, "NUMERAZIONE", kColonneSerie, std::size(kColonneSerie));
    });
}

}  // namespace zelvora
