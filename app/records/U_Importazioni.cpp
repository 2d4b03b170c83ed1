/*
 * Imports customers, suppliers or banks from a sheet whose first row holds the field names. Carica
 * maps the columns to fields, keeps the rows that have content and looks each one up in the
 * database; Importa then picks the rows that may go in, asks for a backup and inserts them through
 * one unit of work. The two steps share righe_, so Importa works on what the last Carica left
 * there, including the ID of a matching record. Rows left out are reported in the result with
 * their number in the sheet and the reason.
 */
#include "app/records/U_Importazioni.h"

#include <climits>
#include <optional>
#include <set>

#include "app/records/recCCC.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {


std::string Taglio(const std::string& s, int n) { return Taglia(s, n); }

// The free number of a row, read as typed numbers are ("1.500" is 1500); empty is 0;
// nothing for a text that is no whole number.
std::optional<int> Numeric1(const TRigaImportazione& r) {
    const std::string t = zel::Trim(r.Campo("Numeric1"));
    if (t.empty()) return 0;
    const auto v = zel::ParseTypedAmount(t);
    // Refuses fractions such as "12,5", whose raw value is no multiple of the scale, and amounts
    // beyond INT32_MAX in either direction, so the cast below cannot overflow.
    if (!v || v->Raw() % zel::Currency::Scale != 0 || v->Abs() > zel::Currency::FromInt(INT32_MAX)) return std::nullopt;
    return static_cast<int>(v->Raw() / zel::Currency::Scale);
}

}  // namespace

std::string TitoloImportazione(TTipoImportazione tipo) {
    return tipo == TTipoImportazione::Clienti     ? "Importa clienti"
           : tipo == TTipoImportazione::Fornitori ? "Importa fornitori"
                                                  : "Importa banche";
}

// These names serve both as the titles looked for in the first row and as the keys of Campi, which
// the rest of the code reads by literal name. Renaming one here means renaming it in Inserisci,
// ControllaDoppio and Importa too.
const std::vector<std::string>& CampiImportazione(TTipoImportazione tipo) {
    static const std::vector<std::string> persone{"Rag",   "Localita", "Cap",       "Indi",  "Prov",  "Nazione",  "Cfis",
                                                  "Piva",  "Tel1",     "Tel2",      "Fax",   "Cell",  "Email",    "web",
                                                  "Rag2",  "Localita2", "cap2",     "Indi2", "Prov2", "Nazione2", "Char1",
                                                  "Char2", "Char3",    "Numeric1"};
    static const std::vector<std::string> banche{"Age", "Localita", "Cap", "Indi", "Prov", "Nazione", "CCORR", "CAB", "ABI"};
    return tipo == TTipoImportazione::Banche ? banche : persone;
}

// A column the file does not have and an empty cell both give an empty text, so callers need no
// separate test for missing columns.
std::string TRigaImportazione::Campo(const std::string& nome) const {
    const auto it = Campi.find(nome);
    return it == Campi.end() ? std::string() : it->second;
}

TImportazione::TImportazione(TAmbienteRecord amb, TTipoImportazione tipo) : amb_(std::move(amb)), tipo_(tipo) {}

// The file is read before the other overload clears anything, so an unreadable file leaves the
// rows loaded earlier in place. A sheet refused for its titles, instead, leaves no rows.
void TImportazione::Carica(const std::filesystem::path& file) { Carica(LeggiFoglio(file)); }

void TImportazione::Carica(const TFoglio& foglio) {
    righe_.clear();
    ignorate_.clear();
    if (foglio.empty()) throw EFoglio("Il file è vuoto");
    const auto& campi = CampiImportazione(tipo_);
    std::vector<std::string> mappa;  // column -> staging field ("" : ignored; "ID" is the user's to set)
    for (const std::string& h : foglio[0]) {
        // "ID" is recognised only to keep it out of ignorate_; its cells are skipped when the rows
        // are read.
        std::string trovato = zel::SameText(zel::Trim(h), "ID") ? "ID" : "";
        for (const std::string& c : campi)
            if (zel::SameText(zel::Trim(h), c)) trovato = c;
        if (trovato.empty() && !zel::Trim(h).empty()) ignorate_.push_back(zel::Trim(h));
        // Pushed for unknown titles too, since the position in mappa is the column number in the
        // sheet.
        mappa.push_back(trovato);
    }
    const std::string nome = tipo_ == TTipoImportazione::Banche ? "Age" : "Rag";
    bool haNome = false;
    for (const std::string& m : mappa) haNome = haNome || m == nome || m == "Rag2";
    if (!haNome) throw EFoglio("La prima riga del file non ha la colonna \"" + nome + "\"");
    for (std::size_t i = 1; i < foglio.size(); ++i) {
        TRigaImportazione r;
        // The number counts the title row as 1, so foglio[1] is row 2. It comes from the position
        // in the sheet, and blank rows dropped below do not shift the numbers of those after them.
        r.Numero = static_cast<int>(i) + 1;
        bool vuota = true;
        for (std::size_t c = 0; c < foglio[i].size() && c < mappa.size(); ++c) {
            if (mappa[c].empty() || mappa[c] == "ID") continue;
            // When two columns have the same title, the rightmost cell present in the row wins.
            r.Campi[mappa[c]] = foglio[i][c];
            vuota = vuota && zel::Trim(foglio[i][c]).empty();
        }
        // A row with text only under "ID" or an ignored title counts as blank.
        if (!vuota) righe_.push_back(std::move(r));
    }
    // Rows are compared with the database, not with one another.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        for (TRigaImportazione& r : righe_) ControllaDoppio(tr, r);
    });
}

// Records in the row whether a matching record exists and its ID, which Importa later uses to
// leave the row out. A bank without a name is not looked up, and its fields stay as they were.
void TImportazione::ControllaDoppio(zel::db::Transaction& tr, TRigaImportazione& r) {
    std::string sql;
    zel::db::Params p;
    if (tipo_ == TTipoImportazione::Banche) {
        const std::string age = zel::Trim(r.Campo("Age"));
        if (age.empty()) return;
        sql = "select first 1 ID_BAN from BAN where upper(AGE) = upper(:AGE)";
        p = {{"AGE", zel::db::Value(age)}};
    } else {
        // Empty fields compare with nothing; the VAT numbers are compared without blanks,
        // "IT" in front or not.
        const std::string rag = zel::UpperCase(zel::Trim(r.Campo("Rag")));
        const std::string cfis = zel::Trim(r.Campo("Cfis"));
        // "it 0123" becomes "IT0123" and then "0123"; the query looks for both "0123" and
        // "IT0123".
        std::string piva = zel::UpperCase(zel::StringReplace(r.Campo("Piva"), " ", "", 1));
        if (piva.starts_with("IT")) piva.erase(0, 2);
        const bool clienti = tipo_ == TTipoImportazione::Clienti;
        // One match among tax code, VAT number and name is enough, and records with D other than 0
        // or null do not count. The tests against '' keep a field left empty in the file from
        // matching every record where it is empty as well.
        sql = std::string("select first 1 ") + (clienti ? "ID_CLI from CCC" : "ID_FOR from FORN") +
              " where coalesce(D, 0) = 0 and ((cast(:C as varchar(20)) <> '' and CFIS = cast(:C as varchar(20))) or "
              "(cast(:P as varchar(20)) <> '' and upper(replace(PIVA, ' ', '')) in (cast(:P as varchar(20)), "
              "'IT' || cast(:P as varchar(20)))) or (cast(:R as varchar(80)) <> '' and "
              "(URAG = cast(:R as varchar(80)) or upper(trim(RAG)) = cast(:R as varchar(80)))))";
        // The lengths repeat those of the casts in the query and have to change together with
        // them.
        p = {{"C", zel::db::Value(Taglio(cfis, 20))}, {"P", zel::db::Value(Taglio(piva, 20))},
             {"R", zel::db::Value(Taglio(rag, 80))}};
    }
    zel::db::Statement st(tr, sql);
    st.Bind(p);
    if (st.Next()) {
        r.Doppio = true;
        r.ID = st.GetInt(0);
    } else {
        r.Doppio = false;
        r.ID = 0;
    }
}

// Writes one row and its dependent records in the caller's transaction. It repeats none of the
// checks on name, existing record or number, so Importa must have made them.
void TImportazione::Inserisci(zel::db::Transaction& tr, const TRigaImportazione& r, const TOpzioniImportazione& o) {
    const auto t = [&](const char* c) { return zel::Trim(r.Campo(c)); };
    if (tipo_ == TTipoImportazione::Banche) {
        const int id = MyDB::Pk(tr, "ID_BAN");
        zel::db::Statement st(tr,
                              "insert into BAN (ID_BAN, N, AGE, ABI, CAB, CCORR, INDI, CAP, LOCALITA, PROV, NAZIONE, D) "
                              "values (:ID, :N, :AGE, :ABI, :CAB, :CCORR, :INDI, :CAP, :LOC, :PROV, :NAZ, 0)");
        st.Set("ID", id).Set("N", MyDB::newN(tr, "BAN")).Set("AGE", Taglio(t("Age"), 80)).Set("ABI", Taglio(t("ABI"), 5))
            .Set("CAB", Taglio(t("CAB"), 5)).Set("CCORR", Taglio(t("CCORR"), 30)).Set("INDI", Taglio(t("Indi"), 40))
            .Set("CAP", Taglio(t("Cap"), 5)).Set("LOC", Taglio(t("Localita"), 50)).Set("PROV", Taglio(t("Prov"), 2))
            .Set("NAZ", Taglio(t("Nazione"), 50));
        st.Execute();
        return;
    }
    const bool clienti = tipo_ == TTipoImportazione::Clienti;
    // The outer Trim removes the blank left over when one part is missing: "Rossi" and "Mario"
    // give "Rossi Mario", "Rossi" alone stays "Rossi". For a customer this full name goes to the
    // DESTINAS row.
    std::string rag = zel::Trim(t("Rag") + " " + (clienti ? t("Rag2") : std::string()));
    const int numeric1 = Numeric1(r).value_or(0);
    int id = 0;
    if (clienti) {
        rCCC c;
        c.SetRAG(t("Rag"));
        c.SetLOCALITA(t("Localita"));
        c.SetCAP(t("Cap"));
        c.SetINDI(t("Indi"));
        c.SetPROV(t("Prov"));
        c.SetNAZIONE(t("Nazione"));
        c.SetCFIS(t("Cfis"));
        c.SetPIVA(t("Piva"));
        c.SetCHAR1(t("Char1"));
        c.SetCHAR2(t("Char2"));
        c.SetCHAR3(t("Char3"));
        c.SetNUMERIC1(zel::Currency::FromInt(numeric1));
        c.SetID_IVA(o.ID_IVA);
        c.SetID_VAL(o.ID_VAL);
        c.SetID_NOMEDOC(o.ID_NOMEDOC);
        c.SetID_PAG(o.ID_PAG);
        c.SetCodiceConto("3000");
        // The ID is needed by the destination, telephone and e-mail records below, so the main
        // record is saved first.
        id = c.SalvaIn(tr);
        // Fills the upper-case name that ControllaDoppio compares; for suppliers it is set before
        // saving.
        zel::db::Statement u(tr, "update CCC set URAG = upper(trim(RAG)) where ID_CLI = :ID");
        u.Set("ID", id);
        u.Execute();
        // A second address is written if at least one of its five fields has text; Rag2 alone does
        // not create one.
        if (!(t("Localita2") + t("cap2") + t("Indi2") + t("Prov2") + t("Nazione2")).empty()) {
            zel::db::Statement d(tr,
                                 "insert into DESTINAS (ID_DES, ID_CLI, RAG, INDI, CAP, NAZIONE, PROV, LOCALITA, P) "
                                 "values (:K, :ID, :RAG, :INDI, :CAP, :NAZ, :PROV, :LOC, 1)");
            d.Set("K", MyDB::Pk(tr, "ID_DES")).Set("ID", id).Set("RAG", Taglio(rag, 80)).Set("INDI", Taglio(t("Indi2"), 40))
                .Set("CAP", Taglio(t("cap2"), 5)).Set("NAZ", Taglio(t("Nazione2"), 50)).Set("PROV", Taglio(t("Prov2"), 4))
                .Set("LOC", Taglio(t("Localita2"), 50));
            d.Execute();
        }
    } else {
        rFORN f;
        f.SetRAG(t("Rag"));
        f.SetURAG(zel::UpperCase(t("Rag")));
        f.SetLOCALITA(t("Localita"));
        f.SetCAP(t("Cap"));
        f.SetINDI(t("Indi"));
        f.SetPROV(t("Prov"));
        f.SetNAZIONE(t("Nazione"));
        f.SetCFIS(t("Cfis"));
        f.SetPIVA(t("Piva"));
        f.SetCHAR1(t("Char1"));
        f.SetCHAR2(t("Char2"));
        f.SetCHAR3(t("Char3"));
        f.SetNUMERIC1(zel::Currency::FromInt(numeric1));
        f.SetID_PAG(o.ID_PAG);
        f.SetCodiceConto("7000");
        id = f.SalvaIn(tr);
    }
    // Telephones and e-mails of customers and suppliers go through the same record types, so the
    // ID needs this letter to tell whose it is.
    const char* chi = clienti ? "C" : "F";
    for (const char* tel : {"Tel1", "Tel2", "Fax", "Cell"}) {
        if (t(tel).empty()) continue;
        rTELEFONI x;
        x.SetID_CHI(id);
        x.SetCHI(chi);
        // The type is the column's title, except that a supplier's "Cell" is stored as "cell".
        x.SetTIPO(!clienti && std::string(tel) == "Cell" ? "cell" : tel);
        x.SetNUM(r.Campo(tel));
        x.SalvaIn(tr);
    }
    for (const auto& [campo, des] : {std::pair{"Email", "E-Mail"}, std::pair{"web", "Web"}}) {
        if (t(campo).empty()) continue;
        rEMAIL x;
        x.SetID_CHI(id);
        x.SetCHI(chi);
        x.SetEMAIL(r.Campo(campo));
        x.SetDES(des);
        x.SalvaIn(tr);
    }
}

TEsitoImportazione TImportazione::Importa(const TOpzioniImportazione& o, const std::function<bool()>& backup,
                                          const std::function<void(int, int)>& avanzamento) {
    TEsitoImportazione e;
    // Checked before the rows are examined and before the backup is asked for.
    if (tipo_ == TTipoImportazione::Clienti && o.ID_IVA < 1) {
        e.Annullata = true;
        e.Scartate.push_back("Inserire l'iva di default");
        return e;
    }
    // Which rows go in, and why the others do not.
    std::vector<const TRigaImportazione*> da;
    for (const TRigaImportazione& r : righe_) {
        const std::string n = "riga " + std::to_string(r.Numero) + ": ";
        const std::string nome = tipo_ == TTipoImportazione::Banche ? zel::Trim(r.Campo("Age"))
                                 : tipo_ == TTipoImportazione::Clienti
                                     ? zel::Trim(zel::Trim(r.Campo("Rag")) + " " + zel::Trim(r.Campo("Rag2")))
                                     : zel::Trim(r.Campo("Rag"));
        if (nome.empty()) {
            e.Scartate.push_back(n + "nome vuoto, non importata");
            continue;
        }
        // Tests ID rather than Doppio. Banks are exempt: a bank already present is marked by
        // ControllaDoppio but still inserted.
        if (r.ID != 0 && tipo_ != TTipoImportazione::Banche) {
            e.Scartate.push_back(n + nome + " già presente (" + std::to_string(r.ID) + "), non importata");
            continue;
        }
        // Banks have no such field, so it reads as empty, counts as 0 and passes.
        if (!Numeric1(r)) {
            e.Scartate.push_back(n + nome + ": Numeric1 non numerico (" + zel::Trim(r.Campo("Numeric1")) + "), non importata");
            continue;
        }
        // Points into righe_, so the backup and avanzamento callbacks must not reload the rows
        // while this runs.
        da.push_back(&r);
    }
    // With nothing to insert, no backup is requested.
    if (da.empty()) return e;
    // A missing callback counts as a failed backup, so nothing is written without one that reports
    // success.
    if (!backup || !backup()) {
        e.Annullata = true;
        e.Scartate.insert(e.Scartate.begin(), "Backup non eseguito: importazione annullata");
        return e;
    }
    // Kept outside the try so the handler can name the row being inserted; it stays null, shown as
    // 0, if the failure comes before the first row.
    const TRigaImportazione* corrente = nullptr;
    try {
        // The rows share one unit of work, and the message below that no row was imported relies
        // on it being undone when an exception leaves the lambda. Catching errors row by row in
        // here would break that. An exception from avanzamento ends the import as well.
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            int i = 0;
            for (const TRigaImportazione* r : da) {
                corrente = r;
                Inserisci(tr, *r, o);
                if (avanzamento) avanzamento(++i, static_cast<int>(da.size()));
            }
        });
    } catch (const std::exception& x) {
        e.Annullata = true;
        e.Scartate.push_back("errore di importazione del record n° " + std::to_string(corrente ? corrente->Numero : 0) +
                             ": " + x.what() + " (nessuna riga importata)");
        return e;
    }
    // Set only once the unit of work has returned, so a cancelled import does not report the rows
    // it had reached.
    e.Importate = static_cast<int>(da.size());
    return e;
}

}  // namespace zelvora
