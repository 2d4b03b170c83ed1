/*
 * Keeps the due dates of the previous year in step with their copies in the following year's
 * database, and handles settling and reopening them. TAnnoSeguente works on two transactions:
 * aperto_, the year being edited, and seguente_, which is null when there are no copies to
 * maintain. A copy is found through ID_SCADFA_OLD, which holds the key of its source row.
 * LavoroScadenze opens the transactions, runs the caller's job on a TAnnoSeguente and hands both
 * to ConfermaDueAnni to commit. The functions at the end decide what a change of PAGATO requires
 * and carry out a reopening.
 */
#include "app/journal/U_ScadenzeAnni.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "app/core/U_Avvisi.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// Shared by the queries that fill a whole rSCADFA. A copy is built from such a record, so a column
// dropped here would reach the following year without its value.
const char* const kColonneScadfa =
    "ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_BAN, ID_CHI, RIF, ID_PN_SCADFA, CP, ID_AGE, NPROT, NDOC, "
    "DATDOC, ID_PAG, ID_SCADFA_OLD, IVA_PER_CASSA";

zel::db::Value Intero(int v, bool nullSeZero = false) { return nullSeZero && v == 0 ? zel::db::Value() : zel::db::Value(v); }

// The source's columns a copy takes, by name.
void ParametriCopia(zel::db::Statement& st, const rSCADFA& s) {
    // Serves both the insert and the update of a copy. RIF and ID_SCADFA_OLD are left to the
    // caller because their values depend on the operation. Optional references equal to 0 become
    // null, while PAGATO and CF keep 0, which is a real value for them.
    st.Set("ID_PN", s.ID_PN())
        .Set("SCAD", rec::Valore(s.SCAD()))
        .Set("PAGATO", static_cast<int>(s.PAGATO()))
        .Set("CF", static_cast<int>(s.CF()))
        .Set("IMPOR", s.IMPOR())
        .Set("ID_BAN", Intero(s.ID_BAN(), true))
        .Set("ID_CHI", s.ID_CHI())
        .Set("ID_PN_SCADFA", Intero(s.ID_PN_SCADFA(), true))
        .Set("CP", Intero(s.CP(), true))
        .Set("ID_AGE", Intero(s.ID_AGE(), true))
        .Set("NPROT", Intero(s.NPROT(), true))
        .Set("NDOC", s.NDOC())
        .Set("DATDOC", rec::Valore(s.DATDOC()))
        .Set("ID_PAG", Intero(s.ID_PAG(), true));
}

// Runs `f` and turns a failure into an EScadenze made of the given heading, a line break and the
// original text. An EScadenze raised inside passes unchanged, so nested calls do not pile up
// headings.
template <class F>
void Guardato(const char* errore, F&& f) {
    try {
        f();
    } catch (const EScadenze&) {
        throw;
    } catch (const std::exception& e) {
        throw EScadenze(std::string(errore) + "\n" + e.what());
    }
}

}  // namespace

rSCADFA TAnnoSeguente::LeggiScadenza(int ID_SCADFA) {
    zel::db::Statement st(aperto_, std::string("select ") + kColonneScadfa + " from SCADFA where ID_SCADFA = :ID");
    st.Set("ID", ID_SCADFA);
    if (!st.Next()) throw EScadenze("Scadenza non trovata: " + std::to_string(ID_SCADFA));
    rSCADFA r;
    r.LeggiDa(st);
    return r;
}

bool TAnnoSeguente::AggiungiScadenzaAnnoSeguente(int ID_SCADFA) {
    // Tested before the read, so without a following year even a missing key raises nothing.
    if (!seguente_) return false;
    return AggiungiScadenzaAnnoSeguente(LeggiScadenza(ID_SCADFA));
}

bool TAnnoSeguente::AggiungiScadenzaAnnoSeguente(const rSCADFA& s) {
    if (!seguente_) return false;
    // The subject's data goes over before its due date. Accounts (CF 2) have no such copy. No
    // check is made for an existing copy of the due date: a second call would insert another,
    // which is why the callers that may repeat test EsisteScadenzaAnnoSeguente first.
    if (s.CF() == 0) CopiaClienteAnnoSeguente(s.ID_CHI());
    if (s.CF() == 1) CopiaFornitoreAnnoSeguente(s.ID_CHI());
    Guardato("Errore in aggiunta scadenza  anno seguente", [&] {
        zel::db::Statement st(*seguente_,
                              "insert into SCADFA (ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_BAN, ID_CHI, RIF, ID_PN_SCADFA, "
                              "CP, ID_AGE, NPROT, NDOC, DATDOC, ID_PAG, ID_SCADFA_OLD, IVA_PER_CASSA) values (:ID_PN, "
                              ":ANNO, :SCAD, :PAGATO, :CF, :IMPOR, :ID_BAN, :ID_CHI, :RIF, :ID_PN_SCADFA, :CP, :ID_AGE, "
                              ":NPROT, :NDOC, :DATDOC, :ID_PAG, :ID_SCADFA_OLD, :IVA_PER_CASSA)");
        ParametriCopia(st, s);
        // ANNO counts the years back to the origin: a row of its own year (0) becomes 1 in the
        // copy, and one already carried once becomes 2. ID_PN is copied as it is, so in the copy
        // it names an entry of the source's database, not of the one holding it.
        st.Set("ANNO", s.ANNO() + 1)
            .Set("RIF", s.RIF() + "(new)")
            .Set("ID_SCADFA_OLD", s.ID_SCADFA())
            .Set("IVA_PER_CASSA", static_cast<int>(s.IVA_PER_CASSA()));
        st.Execute();
    });
    return true;
}

bool TAnnoSeguente::AggiornaScadenzaAnnoSeguente(const rSCADFA& s) {
    if (!seguente_) return false;
    Guardato("Errore aggiornamento anno dopo !", [&] {
        zel::db::Statement st(*seguente_,
                              "update SCADFA set ID_PN = :ID_PN, SCAD = :SCAD, PAGATO = :PAGATO, CF = :CF, IMPOR = :IMPOR, "
                              "ID_BAN = :ID_BAN, ID_CHI = :ID_CHI, RIF = :RIF, ID_PN_SCADFA = :ID_PN_SCADFA, CP = :CP, "
                              "ID_AGE = :ID_AGE, NPROT = :NPROT, NDOC = :NDOC, DATDOC = :DATDOC, ID_PAG = :ID_PAG "
                              "where ID_SCADFA_OLD = :ID_SCADFA_OLD");
        ParametriCopia(st, s);
        // RIF is written without the "(new)" suffix that the insert adds. The result is true even
        // when no copy matched; SincronizzaScadenzaAnnoSeguente looks for the copy first.
        st.Set("RIF", s.RIF()).Set("ID_SCADFA_OLD", s.ID_SCADFA());
        st.Execute();
    });
    return true;
}

bool TAnnoSeguente::SincronizzaScadenzaAnnoSeguente(const rSCADFA& s) {
    if (!seguente_) return false;
    if (EsisteScadenzaAnnoSeguente(s.ID_SCADFA())) return AggiornaScadenzaAnnoSeguente(s);
    return AggiungiScadenzaAnnoSeguente(s);
}

void TAnnoSeguente::CancellaScadenzaAnnoSeguente(int ID_SCADFA) {
    if (!seguente_) return;
    Guardato("Errore nel cancellare la scadenza nell'anno dopo",
             [&] { seguente_->Execute("delete from SCADFA where ID_SCADFA_OLD = :ID", {{"ID", ID_SCADFA}}); });
}

void TAnnoSeguente::CopiaClienteAnnoSeguente(int ID_CLI) {
    if (!seguente_) return;
    Guardato("Errore nella copia del cliente nell'anno seguente", [&] {
        zel::db::Statement c(*seguente_, "select 1 from CCC_OLD where ID_CLI = :ID and ANNO = 1");
        c.Set("ID", ID_CLI);
        // A customer already copied is left as it was, even if its data has changed since. The
        // return leaves only the lambda.
        if (c.Next()) return;
        zel::db::Statement s(aperto_,
                             "select RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG from CCC where ID_CLI = :ID");
        s.Set("ID", ID_CLI);
        // A customer missing from the open year is skipped without an error, and the due date is
        // still copied.
        if (!s.Next()) return;
        zel::db::Statement i(*seguente_,
                             "insert into CCC_OLD (ANNO, ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG) "
                             "values (1, :ID, :RAG, :INDI, :CAP, :LOCALITA, :PROV, :ID_BAN, :CFIS, :PIVA, :URAG)");
        i.Set("ID", ID_CLI);
        // Parameters bear the names of the source columns, so one loop binds them; a column added
        // to the query must be added to this list and to the insert.
        for (const char* c2 : {"RAG", "INDI", "CAP", "LOCALITA", "PROV", "ID_BAN", "CFIS", "PIVA", "URAG"}) i.Set(c2, s.Get(c2));
        i.Execute();
    });
}

void TAnnoSeguente::CopiaFornitoreAnnoSeguente(int ID_FOR) {
    if (!seguente_) return;
    Guardato("Errore nella copia del fornitore nell'anno seguente", [&] {
        // Same steps as for a customer, with fewer columns: an existing copy is kept and an
        // unknown supplier is skipped.
        zel::db::Statement c(*seguente_, "select 1 from FORN_OLD where ID_FOR = :ID and ANNO = 1");
        c.Set("ID", ID_FOR);
        if (c.Next()) return;
        zel::db::Statement s(aperto_, "select RAG, URAG, ID_BAN from FORN where ID_FOR = :ID");
        s.Set("ID", ID_FOR);
        if (!s.Next()) return;
        zel::db::Statement i(*seguente_,
                             "insert into FORN_OLD (ANNO, ID_FOR, RAG, URAG, ID_BAN) values (1, :ID, :RAG, :URAG, :ID_BAN)");
        i.Set("ID", ID_FOR).Set("RAG", s.Get("RAG")).Set("URAG", s.Get("URAG")).Set("ID_BAN", s.Get("ID_BAN"));
        i.Execute();
    });
}

int TAnnoSeguente::LeggiPagatoScadenza(int ID_SCADFA) {
    if (!seguente_) return 0;
    zel::db::Statement st(*seguente_, "select coalesce(PAGATO, 0) from SCADFA where ID_SCADFA_OLD = :ID");
    st.Set("ID", ID_SCADFA);
    // -1 means that no copy exists, 0 that it is open or there is no following year, 1 that it is
    // settled. A stored PAGATO other than 1, such as -1, reads as 0.
    if (!st.Next()) return -1;
    return st.GetInt(0) == 1 ? 1 : 0;
}

bool TAnnoSeguente::EsisteScadenzaAnnoSeguente(int ID_SCADFA) {
    if (!seguente_) return false;
    zel::db::Statement st(*seguente_, "select ID_SCADFA from SCADFA where ID_SCADFA_OLD = :ID");
    st.Set("ID", ID_SCADFA);
    return st.Next() && !st.IsNull(0) && st.GetInt(0) > 0;
}

bool TAnnoSeguente::AggiornaPagatoAnnoSeguente(int ID_SCADFA, int pagato) {
    if (!seguente_) return false;
    Guardato("Errore nella modifica scadenza in anno seguente", [&] {
        // Overwrites the RIF of the copy with a fixed text. As with the full update, true does not
        // prove that a copy was there.
        seguente_->Execute("update SCADFA set PAGATO = :P, RIF = 'Modificato in anno precedente' where ID_SCADFA_OLD = :ID",
                           {{"P", pagato}, {"ID", ID_SCADFA}});
    });
    return true;
}

bool TAnnoSeguente::PropagaPagatoAnnoSeguente(int ID_SCADFA, int pagato) {
    // Having no following year counts as success here, unlike in the methods that return false for
    // it.
    if (!seguente_) return true;
    if (pagato == 0) {
        // Reopening needs a copy in the following year, so a missing one is created from the
        // stored row. Settling only updates: a copy that is not there stays absent.
        if (!EsisteScadenzaAnnoSeguente(ID_SCADFA)) return AggiungiScadenzaAnnoSeguente(ID_SCADFA);
        return AggiornaPagatoAnnoSeguente(ID_SCADFA, 0);
    }
    if (pagato == 1) return AggiornaPagatoAnnoSeguente(ID_SCADFA, 1);
    return true;
}

int TAnnoSeguente::PagatoScadenza(int ID_SCADFA) {
    zel::db::Statement st(aperto_, "select coalesce(PAGATO, 0) from SCADFA where ID_SCADFA = :ID");
    st.Set("ID", ID_SCADFA);
    // A due date that does not exist reads as open.
    return st.Next() ? st.GetInt(0) : 0;
}

// Only 1 means settled; 0 and -1 both count as open.
bool ScadenzaPagata(const rSCADFA& s) { return s.PAGATO() == 1; }

bool TAnnoSeguente::Pagata(const rSCADFA& s) {
    // The following year is asked only when the row is open here and has a key; a row just built
    // by ScadenzeScrittura has key 0 and cannot have a copy.
    return ScadenzaPagata(s) || (seguente_ && s.ID_SCADFA() > 0 && LeggiPagatoScadenza(s.ID_SCADFA()) == 1);
}

std::vector<rSCADFA> TAnnoSeguente::ScadenzePagate(int ID_PN) {
    std::vector<rSCADFA> proprie, pagate;
    {
        // ANNO = 0 is essential: a carried row's ID_PN belongs to an older year's database and may
        // equal the number of an unrelated entry here.
        zel::db::Statement st(aperto_, std::string("select ") + kColonneScadfa + " from SCADFA where ID_PN = :ID and ANNO = 0");
        st.Set("ID", ID_PN);
        while (st.Next()) {
            rSCADFA r;
            r.LeggiDa(st);
            proprie.push_back(std::move(r));
        }
    }
    for (rSCADFA& r : proprie)
        if (Pagata(r)) pagate.push_back(std::move(r));
    return pagate;
}

bool TAnnoSeguente::ScritturaPagata(int ID_PN, const std::vector<rSCADFA>& righe) {
    // Stored rows are checked first, then the ones passed in, which may differ from them. An entry
    // not yet saved has ID_PN 0 and goes straight to the second check.
    if (ID_PN > 0 && ControllaScadenzaPagataAnnoSeguente(ID_PN)) return true;
    for (const rSCADFA& r : righe)
        if (Pagata(r)) return true;
    return false;
}

bool TAnnoSeguente::ControllaScadenzaPagataAnnoSeguente(int ID_PN) {
    const std::vector<rSCADFA> pagate = ScadenzePagate(ID_PN);
    // ScadenzePagate does not say in which year a due date was settled, so the following year is
    // asked again to choose the message. It appears once for each due date settled there; the
    // result is true for a settlement in either year.
    if (seguente_)
        for (const rSCADFA& r : pagate)
            if (LeggiPagatoScadenza(r.ID_SCADFA()) == 1) MostraMessaggio("Scadenza saldata nell'anno successivo !");
    return !pagate.empty();
}

void TAnnoSeguente::CancellaScadenzeScrittura(int ID_PN) {
    aperto_.Execute("delete from SCADFA where ID_PN = :ID and ANNO = 0", {{"ID", ID_PN}});
    // The copies kept ID_PN and had 1 added to ANNO. Rows with ANNO 0 in that database belong to
    // its own entries and must survive. Settled rows are deleted too, so the caller checks for
    // them beforehand.
    if (seguente_) seguente_->Execute("delete from SCADFA where ID_PN = :ID and ANNO = 1", {{"ID", ID_PN}});
}

void TAnnoSeguente::RiapriScadenzeSaldateDa(int ID_PN) {
    // Its own year's due dates name it by ID_PN_SCADFA alone; a copy carried from the
    // year before may hold that year's settling entry there, so it counts only when
    // this entry's lines settle it.
    std::vector<int> saldate;
    {
        zel::db::Statement st(aperto_, "select S.ID_SCADFA from SCADFA S where S.ID_PN_SCADFA = :K and (S.ANNO = 0 "
                                       "or exists (select 1 from PNCONT R where R.ID_PN = :K and R.ID_SCADFA = "
                                       "S.ID_SCADFA))");
        st.Set("K", ID_PN);
        while (st.Next()) saldate.push_back(st.GetInt(0));
    }
    // The keys are collected before any update because the loop changes ID_PN_SCADFA, the column
    // the query selects on.
    for (int id : saldate) {
        // -1 removes the link to the settling entry, and RecuperaScadenza treats it as no entry.
        // This update precedes the propagation because a missing copy is built by reading this row
        // again, and must find it open.
        aperto_.Execute("update SCADFA set PAGATO = 0, ID_PN_SCADFA = -1 where ID_SCADFA = :ID", {{"ID", id}});
        PropagaPagatoAnnoSeguente(id, 0);
    }
}

bool TAnnoSeguente::RigeneraScadenzeScrittura(const TScritturaScadenze& pn, zel::Currency Imposta,
                                              zel::Currency Imponibile, zel::TDateTime DataInizio, bool nuova) {
    if (!nuova) {
        // The check has to come before the delete: false means that a settled due date blocked the
        // change and that nothing was touched in either year. A new entry has no rows to check or
        // remove.
        if (ControllaScadenzaPagataAnnoSeguente(pn.ID_PN)) return false;
        CancellaScadenzeScrittura(pn.ID_PN);
    }
    ScriviScadenzeScrittura(aperto_, pn, Imposta, Imponibile, DataInizio, this);
    return true;
}

void ConfermaDueAnni(zel::db::Transaction& aperto, zel::db::Transaction* seguente) {
    if (!seguente) {
        aperto.Commit();
        return;
    }
    // Both transactions are prepared before either commits, so a database that refuses does so
    // while neither year is stored. Committing them one after the other without this step could
    // leave the open year changed alone.
    seguente->Prepare();
    aperto.Prepare();
    aperto.Commit();
    try {
        seguente->Commit();
    } catch (const std::exception& e) {
        // The open year is already committed at this point and cannot be undone; the error tells
        // the user that only the following year is behind.
        throw EScadenze(std::string("Scadenze non aggiornate nell'anno seguente\n") + e.what());
    }
}

void LavoroScadenze(TSQLConnection& aperto, TSQLConnection* seguente, const std::function<void(TAnnoSeguente&)>& lavoro) {
    // The function starts and commits transactions of its own, so neither connection may already
    // be inside an explicit one.
    if (aperto.InTransaction() || (seguente && seguente->InTransaction()))
        throw std::logic_error("LavoroScadenze: una transazione esplicita è già attiva");
    zel::db::Transaction ta(aperto.Connessione());
    std::optional<zel::db::Transaction> ts;
    if (seguente) ts.emplace(seguente->Connessione());
    TAnnoSeguente anni(ta, ts ? &*ts : nullptr);
    // An exception from the job skips the confirmation, so neither year is committed.
    lavoro(anni);
    ConfermaDueAnni(ta, ts ? &*ts : nullptr);
}

namespace {
std::unique_ptr<TMyConn> ConnessioneCartella(const TAmbienteDati& amb, TCartellaDati cartella) {
    auto c = std::make_unique<TMyConn>(amb);
    c->SetDbName(amb.VarGlob->dbPath(cartella));
    // A folder that cannot be reached raises here, so callers never receive a null connection.
    if (!c->Test) throw EScadenze("Errore collegamento ad Anno: " + c->DbName() + "\n" + c->msgError);
    return c;
}
}  // namespace

std::unique_ptr<TMyConn> ConnessioneAnnoSeguente(const TAmbienteDati& amb) {
    // Only the previous year's folder (cdAnno1) has copies to maintain, and they live in cdDati.
    // Null tells LavoroScadenze to work on a single database.
    if (!amb.VarGlob || amb.VarGlob->CartellaDati() != cdAnno1) return nullptr;
    return ConnessioneCartella(amb, cdDati);
}

void LavoroScadenze(const TAmbienteDati& amb, const std::function<void(TAnnoSeguente&)>& lavoro) {
    const std::unique_ptr<TMyConn> seguente = ConnessioneAnnoSeguente(amb);
    LavoroScadenze(DatiDi(amb, "LavoroScadenze"), seguente.get(), lavoro);
}

void LavoroScadenze(const TAmbienteDati& amb, TCartellaDati cartella, const std::function<void(TAnnoSeguente&)>& lavoro) {
    // When the folder asked for is the open one, its existing connection is used instead of a
    // second one.
    if (!amb.VarGlob || amb.VarGlob->CartellaDati() == cartella) return LavoroScadenze(amb, lavoro);
    const std::unique_ptr<TMyConn> qui = ConnessioneCartella(amb, cartella);
    // The copies in the following year are kept in step by the same rule as for
    // the open folder: only the previous year has them written.
    std::unique_ptr<TMyConn> propria;
    TSQLConnection* seguente = nullptr;
    if (cartella == cdAnno1) {
        // If the open folder is itself the following year, its connection is reused; otherwise a
        // new one is opened and `propria` keeps it alive until the work ends. For a folder other
        // than cdAnno1, `seguente` stays null.
        if (amb.VarGlob->CartellaDati() == cdDati) {
            seguente = &DatiDi(amb, "LavoroScadenze");
        } else {
            propria = ConnessioneCartella(amb, cdDati);
            seguente = propria.get();
        }
    }
    LavoroScadenze(*qui, seguente, lavoro);
}

TEsitoPagato CambioPagatoScadenza(TAnnoSeguente& anni, int ID_SCADFA, int nuovo) {
    // Only decides and writes nothing; the caller acts on the result.
    if (anni.PagatoScadenza(ID_SCADFA) == nuovo) return TEsitoPagato::Nulla;
    if (nuovo == 1) {
        // The open year may show the due date as open while its copy has been settled; settling it
        // again here is refused.
        if (anni.Attivo() && anni.LeggiPagatoScadenza(ID_SCADFA) == 1) {
            MostraMessaggio("Scadenza già pagata nell'anno seguente");
            return TEsitoPagato::Rifiutato;
        }
        return TEsitoPagato::Salda;
    }
    return TEsitoPagato::Recupera;
}

std::string TestoRecuperoScadenza(const std::string& soggetto, const std::string& ndoc, const std::string& datdoc,
                                  const std::string& impor) {
    return "Stai recuperando la seguente scadenza:\n" + soggetto + " n. doc. " + ndoc + " del " + datdoc + " euro " + impor +
           "\nla ritroverai tra le scadenze in sospeso!\n"
           "Fai clic su OK per visualizzare la relativa scrittura contabile e poterla MODIFICARE o ELIMINARE.\n"
           "Fai clic su ANNULLA per lasciare INVARIATA la scrittura contabile in Prima Nota.";
}

int RecuperaScadenza(TAnnoSeguente& anni, int ID_SCADFA) {
    int apri = 0;
    zel::db::Statement st(anni.Aperto(), "select ID_PN_SCADFA, coalesce(PAGATO, 0) from SCADFA where ID_SCADFA = :ID");
    st.Set("ID", ID_SCADFA);
    if (st.Next() && st.GetInt(1) == 1) {
        const int derivata = st.IsNull(0) ? 0 : st.GetInt(0);
        // A null, 0 or -1 link names no entry, so the user is told to delete it by hand and the
        // result is 0. A settled due date linked to entry 812 returns 812, the entry to open.
        if (derivata < 1)
            MostraMessaggio("Bisogna cancellare manualmente la scrittura che definisce il pagamento");
        else
            apri = derivata;
    }
    st.CloseCursor();
    anni.PropagaPagatoAnnoSeguente(ID_SCADFA, 0);
    return apri;
}

int RiapriScadenza(TAnnoSeguente& anni, int ID_SCADFA, bool recupera) {
    // Without `recupera` the settling entry is not looked up and the following year is not
    // touched; the result is then 0.
    const int apri = recupera ? RecuperaScadenza(anni, ID_SCADFA) : 0;
    // The cleared flag is stored either way.
    anni.Aperto().Execute("Update SCADFA Set PAGATO = 0 Where ID_SCADFA = :ID", {{"ID", ID_SCADFA}});
    return apri;
}

}  // namespace zelvora
