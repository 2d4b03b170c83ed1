/*
 * Turns a journal entry into due-date rows and inserts them. DatiScrittura or
 * DatiScritturaDaDocumento gathers what the rows take from the entry, LeggiRegolaPagamento reads
 * the payment term, ScadenzeScrittura builds one row per instalment, and ScriviScadenze gives each
 * row its key and stores it. ScriviScadenzeScrittura chains the last three for callers that
 * already hold the entry's data. Nothing here commits: the caller's transaction decides whether
 * the rows stay.
 */
#include "app/journal/U_Scadenze.h"

#include <optional>

#include "app/core/U_CacheImpostazioni.h"
#include "app/journal/U_IvaPN.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/recPAGAMEN.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// Gives 0 both for a null and for a column the query did not select, so a caller cannot tell
// either from a stored 0.
int IntONull(const zel::db::Statement& st, const char* campo) {
    const int i = st.FindField(campo);
    return i < 0 || st.IsNull(i) ? 0 : st.GetInt(i);
}

zel::db::Value Positivo(int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); }

}  // namespace

zel::Currency SegnoImportoScadenza(int ACC, zel::Currency importo) { return SegnoImporto(ACC, importo); }

zel::Currency TScritturaScadenze::Importo(zel::Currency importo) const {
    if (!Negativo) return importo;
    // For an instalment of -50 the absolute form keeps -50 while the plain one gives 50; for 50
    // both give -50.
    return Assoluto ? SegnoImportoScadenza(1, importo) : -importo;
}

void DatiScritturaInScadenza(rSCADFA& r, const TScritturaScadenze& pn) {
    r.SetCF(static_cast<std::int16_t>(pn.CF));
    r.SetID_CHI(pn.ID_CHI);
    // An empty ID_AGE leaves the row's agent alone, whereas 0 is a value and overwrites it.
    if (pn.ID_AGE) r.SetID_AGE(*pn.ID_AGE);
    r.SetNPROT(pn.NPROT);
    r.SetNDOC(pn.NDOC);
    r.SetDATDOC(pn.DATDOC);
    r.SetID_PAG(pn.ID_PAG);
    r.SetIVA_PER_CASSA(static_cast<std::int16_t>(pn.IVA_PER_CASSA));
}

std::vector<rSCADFA> ScadenzeScrittura(const TRegolaPagamento& regola, zel::TDateTime DataInizio, zel::Currency Imposta,
                                       zel::Currency Imponibile, const TScritturaScadenze& pn) {
    std::vector<rSCADFA> righe;
    // CalcolaScadenze takes the taxable amount before the VAT, the reverse of this function's
    // parameters; both are Currency, so a swap would still compile.
    for (const TRata& rata : CalcolaScadenze(regola, DataInizio, Imponibile, Imposta)) {
        rSCADFA r;
        r.SetID_PN(pn.ID_PN);
        r.SetANNO(0);
        r.SetSCAD(rata.Data);
        r.SetPAGATO(0);
        DatiScritturaInScadenza(r, pn);
        // The sign is applied to each instalment after the split, so the payment term works on the
        // amounts as passed in.
        r.SetIMPOR(pn.Importo(rata.Importo));
        righe.push_back(std::move(r));
    }
    return righe;
}

std::optional<TRegolaPagamento> LeggiRegolaPagamento(zel::db::Transaction& tr, int ID_PAG) {
    zel::db::Statement st(tr, "select * from PAGAMEN where ID_PAG = :P");
    st.Set("P", ID_PAG);
    if (!st.Next()) return std::nullopt;
    if (st.IsNull("RATE")) throw EScadenze("manca il n° di rate sul pagamento?!?");
    rPAGAMEN p;
    p.LeggiDa(st);
    return p.Regola();
}

std::vector<TRata> CalcolaScadenzePagamento(zel::db::Transaction& tr, int ID_PAG, zel::Currency Imposta,
                                            zel::Currency Imponibile, zel::TDateTime DataInizio) {
    const std::optional<TRegolaPagamento> r = LeggiRegolaPagamento(tr, ID_PAG);
    if (!r) return {};
    return CalcolaScadenze(*r, DataInizio, Imponibile, Imposta);
}

TScritturaScadenze DatiScrittura(const rPN& pn) {
    TScritturaScadenze s;
    s.ID_PN = pn.ID_PN();
    s.CF = pn.TSOGG();
    s.ID_CHI = pn.NSOGG();
    s.NPROT = pn.NPROT();
    s.NDOC = pn.NDOCALFA();
    s.DATDOC = pn.DATDOC();
    s.ID_PAG = pn.ID_PAG();
    s.IVA_PER_CASSA = pn.IVA_PER_CASSA();
    return s;
}

namespace {

// `agenteDocumento`: the agent of the entry's document, when already read.
TScritturaScadenze DatiScrittura(zel::db::Transaction& tr, const rPN& pn, std::optional<int> agenteDocumento) {
    TScritturaScadenze s = DatiScrittura(pn);
    // From here the agent counts as read: the 0 that suppliers and accounts keep will replace the
    // agent a due date had.
    s.ID_AGE = 0;
    if (pn.TSOGG() == 0) {
        // A document without an agent gives 0; the customer's agent is not tried as a fallback. An
        // agent passed in is used only when the entry has a document.
        const bool daDocumento = pn.ID_DOC() >= 1;
        if (daDocumento && agenteDocumento) {
            s.ID_AGE = *agenteDocumento;
        } else {
            zel::db::Statement st(tr, daDocumento ? "select ID_AGE from DOCMAST where ID_DOC = :ID"
                                                  : "select ID_AGE from CCC where ID_CLI = :ID");
            st.Set("ID", daDocumento ? pn.ID_DOC() : pn.NSOGG());
            if (st.Next()) s.ID_AGE = IntONull(st, "ID_AGE");
        }
    }
    if (ValoreIntero(LeggiImpostazione(tr, {"CAUS"}, "select ACC from CAUS where ID_CAUS = :ID", {{"ID", pn.ID_CAUS()}})) == 1) {
        s.Negativo = true;
        s.Assoluto = true;
    }
    return s;
}

}  // namespace

TScritturaScadenze DatiScrittura(zel::db::Transaction& tr, const rPN& pn) { return DatiScrittura(tr, pn, std::nullopt); }

TScritturaScadenze DatiScritturaDaDocumento(zel::db::Transaction& tr, int ID_PN) {
    zel::db::Statement st(tr,
                          "select PN.ID_PN, PN.ID_DOC, PN.ID_CAUS, PN.TSOGG, PN.NSOGG, PN.NPROT, PN.NDOCALFA, PN.DATDOC, "
                          "PN.ID_PAG, PN.IVA_PER_CASSA, DOCMAST.ID_TIPODOC, DOCMAST.ID_AGE from PN inner join DOCMAST on "
                          "DOCMAST.ID_DOC = PN.ID_DOC where PN.ID_PN = :ID");
    st.Set("ID", ID_PN);
    // The inner join also drops an entry that has no document, so that case ends here too.
    if (!st.Next()) throw EScadenze("Errore inserimento scadenze: scrittura o documento non trovato");
    rPN pn;
    pn.LeggiDa(st);
    const bool notaCredito = IntONull(st, "ID_TIPODOC") == 4;
    const int agente = IntONull(st, "ID_AGE");
    // The values needed are copied out before the cursor closes, and it closes before
    // DatiScrittura runs its own queries in the same transaction.
    st.CloseCursor();
    TScritturaScadenze s = DatiScrittura(tr, pn, agente);
    // Replaces the sign taken from the causal. With type 4 an instalment of 100 becomes -100 and
    // one of -100 becomes 100; with another type the amount is unchanged even if the causal has
    // ACC 1.
    s.Negativo = notaCredito;
    s.Assoluto = false;
    return s;
}

void ScriviScadenze(zel::db::Transaction& tr, std::vector<rSCADFA>& righe, TAnnoSeguente* seguente) {
    for (rSCADFA& r : righe) {
        try {
            // The key is set on the row before the insert because the following year's copy stores
            // it as ID_SCADFA_OLD.
            r.SetID_SCADFA(MyDB::Pk(tr, "ID_SCADFA"));
            zel::db::Statement st(tr,
                                  "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_AGE, "
                                  "NPROT, NDOC, DATDOC, ID_PAG, IVA_PER_CASSA, ID_PN_SCADFA) values (:ID_SCADFA, :ID_PN, "
                                  ":ANNO, :SCAD, :PAGATO, :CF, :IMPOR, :ID_CHI, :ID_AGE, :NPROT, :NDOC, :DATDOC, :ID_PAG, "
                                  ":IVA_PER_CASSA, :ID_PN_SCADFA)");
            // NPROT goes in as null for 0 or less, but ID_PN_SCADFA only for 0: the -1 that marks
            // a reopened due date is stored.
            st.Set("ID_SCADFA", r.ID_SCADFA())
                .Set("ID_PN", r.ID_PN())
                .Set("ANNO", static_cast<int>(r.ANNO()))
                .Set("SCAD", rec::Valore(r.SCAD()))
                .Set("PAGATO", static_cast<int>(r.PAGATO()))
                .Set("CF", static_cast<int>(r.CF()))
                .Set("IMPOR", r.IMPOR())
                .Set("ID_CHI", r.ID_CHI())
                .Set("ID_AGE", r.ID_AGE())
                .Set("NPROT", Positivo(r.NPROT()))
                .Set("NDOC", r.NDOC())
                .Set("DATDOC", rec::Valore(r.DATDOC()))
                .Set("ID_PAG", r.ID_PAG())
                .Set("IVA_PER_CASSA", static_cast<int>(r.IVA_PER_CASSA()))
                .Set("ID_PN_SCADFA", r.ID_PN_SCADFA() != 0 ? zel::db::Value(r.ID_PN_SCADFA()) : zel::db::Value());
            st.Execute();
        } catch (const EScadenze&) {
            throw;
        } catch (const std::exception& e) {
            throw EScadenze(std::string("Errore inserimento scadenze\n") + e.what());
        }
        // A failure in either year stops the loop with earlier rows already inserted, so the
        // caller must roll back, not commit.
        if (seguente) seguente->AggiungiScadenzaAnnoSeguente(r);
    }
}

std::vector<rSCADFA> ScriviScadenzeScrittura(zel::db::Transaction& tr, const TScritturaScadenze& pn,
                                             zel::Currency Imposta, zel::Currency Imponibile,
                                             zel::TDateTime DataInizio, TAnnoSeguente* seguente) {
    const std::optional<TRegolaPagamento> r = LeggiRegolaPagamento(tr, pn.ID_PAG);
    // An unknown term writes nothing and raises no error.
    if (!r) return {};
    std::vector<rSCADFA> righe = ScadenzeScrittura(*r, DataInizio, Imposta, Imponibile, pn);
    ScriviScadenze(tr, righe, seguente);
    return righe;
}

}  // namespace zelvora
