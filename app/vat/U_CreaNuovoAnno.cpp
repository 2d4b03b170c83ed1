/*
 * Turns a year's archive into the next one. SvuotaArchivi, in the caller's transaction, ages the
 * unpaid due dates, empties journal, documents, orders and loads, moves the fiscal year on and
 * writes the opening stock. RiallineaGeneratori opens transactions of its own on the connection,
 * so it has to follow the commit of that work to see the new opening load. ControlloCreazione
 * finds and deletes rows left from before the new start, and SpostaCartelleAnno shifts the yearly
 * folders on disk, which no rollback can undo.
 */
#include "app/vat/U_CreaNuovoAnno.h"

#include <cmath>
#include <filesystem>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_Magazzino.h"
#include "app/vat/S_Chiusura.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
namespace fs = std::filesystem;

// Whole calendar days, with the time of day dropped from both: from 16 to 31 December gives 15.
// The result is negative once the end has passed.
int GiorniAllaFine(zel::TDateTime oggi, zel::TDateTime fine) {
    return static_cast<int>(std::floor(zel::DateOf(fine).Val - zel::DateOf(oggi).Val));
}

// An empty text means no notice: at 15 days or fewer, and after the end of the year. At 16 days
// the message appears.
std::string AvvisoAnticipo(zel::TDateTime oggi, zel::TDateTime fine) {
    const int giorni = GiorniAllaFine(oggi, fine);
    if (giorni <= 15) return {};
    return "Mancano " + std::to_string(giorni) +
           " giorni alla fine dell'esercizio contabile, la creazione del nuovo anno è possibile solo alla fine "
           "dell'esercizio. Eventualmente controlla la data del tuo esercizio da contabilità-> Prima nota-> "
           "Preferenze!";
}

// True up to 49 entries, false from 50 on.
bool ChiediConfermaCreazione(int scritture) { return scritture < 50; }

namespace {


// The log line is written after Execute has returned, so a command that throws leaves no line
// saying it succeeded. The log may be empty.
void Esegui(zel::db::Transaction& tr, const char* sql, const CLogAnno& log) {
    zel::db::Statement st(tr, sql);
    st.Execute();
    if (log) log(std::string("ComandoSQL(") + sql + ")= True");
}

}  // namespace

// The order of the blocks matters: due dates are aged before the journal is deleted, and stock is
// zeroed with its effect suspended before the opening load brings it back. Nothing is committed
// here, so on an exception the caller must roll back.
void SvuotaArchivi(zel::db::Transaction& tr, const std::vector<TRigaInventario>& inventario, const CLogAnno& log) {
    auto stato = [&](const char* t) {
        if (log) log(t);
    };
    stato("INIZIO SvuotaArchivi");
    // Loads and document lines deleted here move no stock: the figures are zeroed below.
    SospendiEffettoGiacenza(tr);

    stato("Esenzioni Clienti");
    Esegui(tr, "Update CCC set  DATES=NULL, NUMES=NULL, PROTES=NULL", log);
    stato("Progressivo protocollo");
    Esegui(tr, "Update APP set  VARIE=1 WHERE ID=52", log);
    stato("Progressivo riepilogo scontrini");
    Esegui(tr, "Update APP Set VARIE=1 WHERE ID=54", log);

    stato("Scadenzario");
    // The order within the list counts. Paid due dates go first and the rest age by one, as do the
    // saved copies of customers, suppliers, banks and agents. The new copies are inserted after
    // that as year 1; put in earlier they would be aged to 2 with the others. Banks come last
    // because they are picked from the customer copies of year 1.
    for (const char* sql : {"DELETE FROM SCADFA WHERE PAGATO=1", "UPDATE SCADFA SET ANNO=ANNO+1",
                            "UPDATE SCADFA SET ID_SCADFA_OLD=ID_SCADFA", "UPDATE CCC_OLD SET ANNO=ANNO+1",
                            "UPDATE FORN_OLD SET ANNO=ANNO+1", "UPDATE BAN_OLD SET ANNO=ANNO+1",
                            "UPDATE AGENTI_OLD SET ANNO=ANNO+1",
                            "INSERT INTO CCC_OLD (ANNO, ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG) "
                            "SELECT 1, ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG FROM CCC WHERE ID_CLI "
                            "IN (SELECT DISTINCT ID_CHI FROM SCADFA WHERE CF = 0 AND ANNO = 1)",
                            "INSERT INTO FORN_OLD (ANNO, ID_FOR, RAG, URAG, ID_BAN) SELECT 1, ID_FOR, RAG, URAG, ID_BAN "
                            "FROM FORN WHERE ID_FOR IN (SELECT DISTINCT ID_CHI FROM SCADFA WHERE CF = 1 AND ANNO = 1)",
                            "INSERT INTO AGENTI_OLD (ANNO, ID_AGE, RAG) SELECT 1, ID_AGE, RAG FROM AGENTI WHERE ID_AGE IN "
                            "(SELECT DISTINCT ID_AGE FROM SCADFA WHERE ANNO = 1)",
                            "INSERT INTO BAN_OLD (ANNO, ID_BAN, ABI, CAB, AGE) SELECT 1, ID_BAN, ABI, CAB, AGE FROM BAN "
                            "WHERE ID_BAN IN (SELECT DISTINCT ID_BAN FROM CCC_OLD WHERE ANNO = 1)"})
        Esegui(tr, sql, log);

    stato("Prima Nota");
    // The due dates have aged: the journal's delete trigger removes only those of age 0.
    for (const char* sql : {"DELETE FROM PNCONT", "DELETE FROM REIV", "DELETE FROM PN",
                            "update REGISTRI_IVA set NProt=1 where NPROT>0"})
        Esegui(tr, sql, log);
    const std::optional<zel::TDateTime> inizio = InizioEsercizioDi(tr);
    // Reached after the deletions above, so the exception relies on the caller's rollback to bring
    // the data back.
    if (!inizio) throw std::runtime_error("Manca la data di inizio dell'esercizio: impossibile creare il nuovo anno");
    const zel::TDateTime nuovoInizio = zel::IncMonth(*inizio, 12);
    // Row 8 takes the new start and row 82 the end worked out from it, both stored as text. A year
    // that began on 1 January moves to 1 January of the following one.
    for (const auto& [id, d] : {std::pair{8, nuovoInizio}, std::pair{82, FineEsercizioDa(nuovoInizio)}}) {
        zel::db::Statement st(tr, "UPDATE APP SET VARIE = :V WHERE ID = :ID");
        st.Set("V", zel::DateToStr(d));
        st.Set("ID", id);
        st.Execute();
    }
    Esegui(tr, "DELETE FROM SDI", log);
    // Raised by 300 and not restarted, unlike the other counters: 120 becomes 420, and a null
    // becomes 300.
    Esegui(tr, "update ZELVORA set PROGRESSIVO_PA = coalesce(PROGRESSIVO_PA, 0) + 300 where ID = 1", log);
    Esegui(tr, "DELETE FROM SDIAUTO", log);

    stato("Documenti di vendita");
    // Document rows without a header go first, then headers and rows in full. Numberings restart
    // from 1 unless they are at 0, a value to keep: the sale of assets offers document names whose
    // numbering is above 0.
    for (const char* sql :
         {"delete from docdet where id_docdet in (Select docdet.id_docdet From docdet left outer join docmast on "
          "(docdet.id_doc = docmast.id_doc) Where (docmast.id_doc is null ))",
          "DELETE FROM DOCMAST", "DELETE FROM SCHEDA_TRASPORTO", "DELETE FROM DOCMAST_AGG", "DELETE FROM DOCDET",
          "DELETE FROM DOCDET_AGG", "DELETE FROM CAST_IVA", "UPDATE NUMERAZIONE SET NUM=1 WHERE NUM<>0"})
        Esegui(tr, sql, log);

    stato("Ordini Fornitori");
    for (const char* sql : {"Delete from ORDFDET", "Delete from ORDF", "Delete from  RL"}) Esegui(tr, sql, log);

    stato("Produzione");
    for (const char* sql : {"Delete from  PRODUZIONE_TESTA", "Delete from  PRODUZIONE_CARICO", "Delete from  PRODUZIONE_SCARICO"})
        Esegui(tr, sql, log);
    stato("Carico Merce");
    // The loads are deleted and the stock and order quantities zeroed while the stock effect is
    // still suspended. It must be switched back on after this block and before the opening rows,
    // or those would add nothing to the zeroed figures.
    for (const char* sql : {"Delete from CARICO", "Delete from CARICO_DET", "Update Giacenza set Giacenza=0",
                            "Update AAA set Giacenza=0", "Update AAA set ORD_CLI=0", "Update AAA set ORD_FOR=0"})
        Esegui(tr, sql, log);

    // The opening load rebuilds the stock figures through the stock triggers.
    SospendiEffettoGiacenza(tr, false);
    int idCarico = 0;
    // The key is taken first because the header and the rows of the opening load share it.
    idCarico = MyDB::Pk(tr, "ID_CARICO");
    CreaTestataRimanenze(tr, idCarico, nuovoInizio);
    stato("inserisco le rimanenze iniziali");
    // Articles with zero or negative stock get no opening row, so they start the new year at 0.
    for (const TRigaInventario& r : inventario)
        if (r.Q > Currency()) InserisciRigaRimanenza(tr, idCarico, r);

    stato("Conservazione");
    Esegui(tr, "Delete From CONSERVAZIONE", log);
    for (const char* sql :
         {"Delete From REGISTRI_IVA_PAGINE", "Delete From LIQUIDAZIONE_IVA", "Delete From LIQUIDAZIONE_TELEMATICA"})
        Esegui(tr, sql, log);
    stato("FINE SvuotaArchivi");
}

// Each generator is set and committed by itself, so a failure partway leaves the earlier ones
// already changed. Running it again is possible, as the values do not depend on the previous ones.
void RiallineaGeneratori(zel::db::Connection& dati) {
    // The tables emptied start again from 0; the opening load keeps the keys it took.
    static constexpr const char* azzerati[] = {
        "G_PNCONT", "G_REIV", "G_PN", "G_NREG", "G_DOCMAST", "G_SCHEDA_TRASPORTO", "G_DOCMAST_AGG", "G_DOCDET",
        "G_DOCDET_AGG", "G_CAST_IVA", "G_ORDFDET", "G_ORDF", "G_RL", "G_PRODUZIONE_TESTA", "G_PRODUZIONE_CARICO",
        "G_PRODUZIONE_SCARICO", "G_CONSERVAZIONE"};
    for (const char* g : azzerati) {
        zel::db::Transaction tr(dati);
        zel::db::Statement(tr, std::string("SET GENERATOR ") + g + " TO 0").Execute();
        tr.Commit();
    }
    // These two tables are not empty after the opening load, so their generators go to the highest
    // key in use, or to 0 if there are no rows. A reset to 0 would hand out keys already taken.
    for (const auto& [g, sql] : {std::pair{"G_CARICO", "select coalesce(max(ID_CARICO), 0) from CARICO"},
                                 std::pair{"G_CARICO_DET", "select coalesce(max(ID_CARICO_DET), 0) from CARICO_DET"}}) {
        zel::db::Transaction tr(dati);
        std::int64_t massimo = 0;
        {
            // The block ends the query before the generator is set in the same transaction.
            zel::db::Statement st(tr, sql);
            if (st.Next()) massimo = st.GetInt64(0);
        }
        zel::db::Statement(tr, std::string("SET GENERATOR ") + g + " TO " + std::to_string(massimo)).Execute();
        tr.Commit();
    }
}

// Counts and deletes in one go: the texts returned describe rows already removed, and an empty
// list means that nothing was found.
std::vector<std::string> ControlloCreazione(zel::db::Transaction& tr, zel::TDateTime inizio) {
    struct Controllo {
        const char *conta, *voce, *cancella;
    };
    // The order is part of the check: deleting old loads can leave load rows without a header,
    // which the next check then finds, and the same holds for sales headers and their rows. The
    // date test is strict, so a document dated on the first day of the year stays.
    static constexpr Controllo controlli[] = {
        {"Select count(*) From CARICO Where DATDOC<:D", "Carichi anno precedente: ", "Delete From CARICO Where DATDOC<:D"},
        {"Select count(*) from carico_det where id_carico>0 and id_carico not in (select id_carico from carico)",
         "Orfani carico: ", "Delete from carico_det where id_carico>0 and id_carico not in (select id_carico from carico)"},
        {"Select count(*) from carico_det where id_docdet>0 and id_docdet not in (select id_docdet from docdet)",
         "Orfani Scarico: ", "Delete from carico_det where id_docdet>0 and id_docdet not in (select id_docdet from docdet)"},
        {"Select count(*) From DOCMAST Where Trim(Coalesce(CS,'')) in ('S','C','FD','') And DATDOC<:D",
         "Vendite anno precedente: ",
         "Delete From DOCMAST Where Trim(Coalesce(CS,'')) in ('S','C','FD','') And DATDOC<:D"},
        {"Select count(*) from DOCDET Where DOCDET.ID_DOC not in (SELECT ID_DOC FROM DOCMAST)", "Orfani vendite: ",
         "Delete from DOCDET Where DOCDET.ID_DOC not in (SELECT ID_DOC FROM DOCMAST)"},
    };
    std::vector<std::string> trovati;
    for (const Controllo& c : controlli) {
        zel::db::Statement st(tr, c.conta);
        // The checks for orphans have no date parameter, so it is set where the statement has one.
        if (st.HasParam("D")) st.Set("D", inizio);
        const int n = st.Next() ? st.GetInt(0) : 0;
        // The cursor on the count is closed before rows are deleted from the same table.
        st.CloseCursor();
        if (n <= 0) continue;
        trovati.push_back(c.voce + std::to_string(n));
        zel::db::Statement d(tr, c.cancella);
        if (d.HasParam("D")) d.Set("D", inizio);
        d.Execute();
    }
    // Runs when at least one check found something. Load rows tied to document rows are deleted,
    // then DOCDET is written with its own quantities: no value changes, but update triggers on
    // that table run again.
    if (!trovati.empty())
        for (const char* sql : {"Delete From DISTINTA WHERE ID_AAA=ID_AAAP", "Delete From carico_det Where ID_DOCDET>0",
                                "Update DOCDET set QUANTITA=QUANTITA"})
            zel::db::Statement(tr, sql).Execute();
    return trovati;
}

namespace {
// Moves `da` to `a`; a failure is reported, not skipped in silence.
void Sposta(const fs::path& da, const fs::path& a, std::vector<std::string>& falliti) {
    // The error_code form does not throw, so one failed move does not stop those that follow. A
    // rename cannot carry a file to another file system; that too ends up in the list.
    std::error_code ec;
    fs::rename(da, a, ec);
    if (ec) falliti.push_back("Impossibile spostare " + da.string() + " in " + a.string() + ": " + ec.message());
}
}  // namespace

// Failed moves are collected and the work goes on, so a list that is not empty means the folders
// are partly shifted.
std::vector<std::string> SpostaCartelleAnno(const TVarGlob& g) {
    std::vector<std::string> falliti;
    std::error_code ec;
    const fs::path img = g.BmpDir();
    if (fs::is_directory(img)) {
        // The oldest image folder is dropped to free the name that Anno18 is about to take.
        fs::remove_all(img / "Anno19", ec);
        if (ec) falliti.push_back("Impossibile cancellare " + (img / "Anno19").string() + ": " + ec.message());
        // From the highest down, so that each target name has just been freed: Anno2 becomes Anno3
        // before Anno1 becomes Anno2. Going up, the first move would run into a folder still
        // there.
        for (int n = 18; n >= 1; --n)
            if (fs::exists(img / ("Anno" + std::to_string(n))))
                Sposta(img / ("Anno" + std::to_string(n)), img / ("Anno" + std::to_string(n + 1)), falliti);
        // Anno1 was renamed just above and is made anew for the images of the year being closed.
        // If it cannot be created those images stay where they are.
        fs::create_directories(img / "Anno1", ec);
        if (ec) falliti.push_back("Errore nello spostare le immagini della prima nota !");
        else
            for (const char* prefisso : {"PN", "EM"}) {
                // The names are gathered before anything is moved, because changing a directory
                // while iterating over it gives no certain result. The prefix must match at the
                // start of the name, in capitals.
                std::vector<fs::path> file;
                for (const fs::directory_entry& e : fs::directory_iterator(img, ec))
                    if (e.is_regular_file() && e.path().filename().string().rfind(prefisso, 0) == 0) file.push_back(e.path());
                for (const fs::path& f : file) Sposta(f, img / "Anno1" / f.filename(), falliti);
            }
    }
    // Down again for the same reason, this time to 0, the year being closed, whose contents go to
    // folder 1. The contents are moved entry by entry into the target, so the source folder itself
    // remains, ready for use.
    for (int n = 18; n >= 0; --n) {
        for (const std::string& da_ : {g.GetIvaDir(n), g.GetPrimaNotaDir(n)}) {
            const fs::path da = da_;
            if (!fs::is_directory(da)) continue;
            const fs::path a = (da_ == g.GetIvaDir(n)) ? fs::path(g.GetIvaDir(n + 1)) : fs::path(g.GetPrimaNotaDir(n + 1));
            fs::create_directories(a, ec);
            std::vector<fs::path> voci;
            for (const fs::directory_entry& e : fs::directory_iterator(da, ec)) voci.push_back(e.path());
            for (const fs::path& v : voci) {
                // Checked first because a rename can silently replace an existing file. The entry
                // stays in its folder and is reported.
                if (fs::exists(a / v.filename())) {
                    falliti.push_back("Impossibile spostare " + v.string() + ": " + (a / v.filename()).string() + " esiste già");
                    continue;
                }
                Sposta(v, a / v.filename(), falliti);
            }
        }
    }
    return falliti;
}

}  // namespace zelvora
