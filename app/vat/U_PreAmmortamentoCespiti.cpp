/*
 * Prepares and records the yearly depreciation of assets. The preview loads the assets, drops
 * those already depreciated, already recorded or not yet in service, and turns the next instalment
 * of the others into a row without writing anything. Each row can then be passed to
 * ScriviAmmortamento, which writes the journal entry, the movement in AMMORTAMENTO that points to
 * it, and the recalculation of the asset. The preview reads that same table, so what has been
 * written affects the next preview.
 */
#include "app/vat/U_PreAmmortamentoCespiti.h"

#include <optional>

#include "app/journal/U_NumerazionePN.h"
#include "app/records/recPN.h"
#include "app/vat/U_CespitiComuni.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;

namespace {

// The asset columns the run needs, copied so that the CESPITI cursor is closed before the queries
// made for each asset begin.
struct TCespiteRun {
    int ID_CES = 0, TIPO = 0;
    std::string DESCRIZIONE, CCO_AMM, CCO_FONDO, CCO_AMMANT, CCO_FONDOANT;
    std::optional<zel::TDateTime> ENTRATAFUNZIONE;
};

std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

// Compares the fund with the asset's value: with variations of 1000, provisions of 600 and 100
// released, 500 is below 1000 and the asset still qualifies.
bool Ammortizzato(zel::db::Transaction& tr, int ID_CES) {
    Statement st(tr,
                 "SELECT SUM(COALESCE(VARIAZIONE_IMPORTO, 0)), SUM(COALESCE(ACC_ESERCIZIO, 0)) - "
                 "SUM(COALESCE(UTILIZZAZIONE, 0)) FROM AMMORTAMENTO WHERE ID_CES = :ID_CES");
    st.Set("ID_CES", ID_CES);
    st.Execute();
    if (!st.Next()) return true;
    // Without movements the sums are NULL and count as 0. Since 0 is not below 0, such an asset is
    // treated as fully depreciated.
    const Currency tot = st.IsNull(0) ? Currency() : st.GetCurrency(0);
    const Currency amm = st.IsNull(1) ? Currency() : st.GetCurrency(1);
    return !(amm < tot);
}

bool Registrato(zel::db::Transaction& tr, int ID_CES, zel::TDateTime fine) {
    Statement st(tr,
                 "SELECT COUNT(*) FROM AMMORTAMENTO WHERE ID_CES = :ID_CES AND ID_OP = :OP AND DATA = :DATA "
                 "AND COALESCE(ID_AMM, 0) <> 0");
    // The time of day is dropped because the preview rows carry DATA as a bare date, and the
    // comparison is an equality.
    st.Set("ID_CES", ID_CES).Set("OP", OpAmmortamento).Set("DATA", zel::DateOf(fine));
    st.Execute();
    return st.Next() && st.GetInt(0) > 0;
}

}  // namespace

TAnteprimaAmmortamento GeneraAnteprimaAmmortamento(zel::db::Transaction& tr, int ID_CES, zel::TDateTime fine) {
    TAnteprimaAmmortamento a;
    std::vector<TCespiteRun> cespiti;
    {
        Statement st(tr, std::string("SELECT ID_CES, COALESCE(TIPOAMMORTAMENTO, 0), DESCRIZIONE, CCO_CONTOAMMORTAMENTO, "
                                     "CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO, CCO_CONTOFONDOAMMANT, ENTRATAFUNZIONE FROM CESPITI") +
                             (ID_CES ? " WHERE ID_CES = :ID_CES" : "") + " ORDER BY ID_CES");
        // The parameter exists in the statement just when an asset was asked for, so this test
        // must match the one that adds the WHERE.
        if (ID_CES) st.Set("ID_CES", ID_CES);
        st.Execute();
        while (st.Next()) {
            cespiti.push_back({st.GetInt(0), st.GetInt(1), Testo(st, 2), Testo(st, 3), Testo(st, 4), Testo(st, 5),
                               Testo(st, 6), std::nullopt});
            if (!st.IsNull(7)) cespiti.back().ENTRATAFUNZIONE = zel::DateOf(st.GetDateTime(7));
        }
    }
    for (const TCespiteRun& c : cespiti) {
        const bool ammortizzato = Ammortizzato(tr, c.ID_CES);
        // The second query runs just for assets not fully depreciated, so the two messages below
        // exclude each other.
        const bool registrato = !ammortizzato && Registrato(tr, c.ID_CES, fine);
        if (ID_CES) {
            if (ammortizzato) a.Info = "Cespite già ammortizzato";
            else if (registrato) a.Info = "ammortamento già registrato";
        }
        if (ammortizzato || registrato) continue;
        // Depreciation starts in the year the asset enters service.
        if (!c.ENTRATAFUNZIONE) {
            // This warning is given for a single asset and for the full run alike, while the Info
            // messages belong to a single asset.
            a.Avvisi.push_back("Manca la data di entrata in funzione del cespite:" + c.DESCRIZIONE);
            continue;
        }
        // An asset that enters service on the last day of the year still qualifies.
        if (*c.ENTRATAFUNZIONE > zel::DateOf(fine)) {
            if (ID_CES) a.Info = "Cespite non ancora entrato in funzione";
            continue;
        }
        const std::optional<TRAmmortamento> q = TCespite::ProssimoAmmortamento(tr, c.ID_CES);
        if (c.TIPO < 0 || c.TIPO > 4) {
            a.Avvisi.push_back("Metodo ammortamento sconosciuto per cespite:" + c.DESCRIZIONE);
            continue;
        }
        // No next instalment, or one of zero, leaves the asset out without Info or warning, so a
        // single-asset preview can come back with no row and no message.
        if (!q || !(q->quota > Currency())) continue;
        // These two types post to the CCO_AMMANT and CCO_FONDOANT accounts; the others use the
        // ordinary pair.
        const bool anticipato = c.TIPO == static_cast<int>(TTipoAmmortamento::Anticipato) ||
                                c.TIPO == static_cast<int>(TTipoAmmortamento::Accelerato);
        TRigaAnteprimaAmmortamento r;
        r.ID_CES = c.ID_CES;
        r.DATA = zel::DateOf(fine);
        r.DESCRIZIONE = "Amm.to " + c.DESCRIZIONE;
        r.CCO1 = anticipato ? c.CCO_AMMANT : c.CCO_AMM;
        r.CCO2 = anticipato ? c.CCO_FONDOANT : c.CCO_FONDO;
        r.DES1 = TCespite::DesPdc(tr, r.CCO1);
        r.DES2 = TCespite::DesPdc(tr, r.CCO2);
        // The same amount on the debit of the first line and the credit of the second keeps the
        // entry balanced; A1 and D2 stay zero.
        r.D1 = r.A2 = q->quota;
        r.ammDESCRIZIONE = q->Descrizione;
        r.ammPERC = q->Perc;
        r.ammQUOTA = q->quota;
        r.ammRATA = q->Rata;
        a.Righe.push_back(std::move(r));
    }
    return a;
}

int ScriviAmmortamento(zel::db::Transaction& tr, const TRigaAnteprimaAmmortamento& r) {
    rPN pn;
    pn.SetCAUSALE(r.DESCRIZIONE);
    pn.SetTSOGG(2);
    pn.SetDATREG(r.DATA);
    pn.SetNPROT(0);
    rPNCONT d, a;
    d.SetDARAV("D");
    d.SetCIFRA(r.D1);
    d.SetCCO(r.CCO1);
    a.SetDARAV("A");
    a.SetCIFRA(r.A2);
    a.SetCCO(r.CCO2);
    // The debit line must come first: the movement below takes its ID_PNCONT from the front line.
    pn.SetPNCONT({d, a});
    TOpzioniScrittura opz;
    opz.NumeraProtocollo = false;
    // The entry has to be written before the movement, which stores the key of one of its lines.
    const int idPn = ScriviScrittura(tr, pn, opz);
    Statement m(tr,
                "INSERT INTO AMMORTAMENTO (DATA, ID_CES, ID_OP, DESCRIZIONE, PERC, ACC_ESERCIZIO, ID_PNCONT, ANNO, RATA) "
                "VALUES (:DATA, :ID_CES, :ID_OP, :DESCRIZIONE, :PERC, :ACC, :ID_PNCONT, 0, :RATA)");
    m.Set("DATA", r.DATA).Set("ID_CES", r.ID_CES).Set("ID_OP", r.ammOPERAZIONE).Set("DESCRIZIONE", r.ammDESCRIZIONE)
        .Set("PERC", r.ammPERC).Set("ACC", r.ammQUOTA).Set("ID_PNCONT", pn.PNCONT().front().ID_PNCONT())
        .Set("RATA", r.ammRATA);
    m.Execute();
    // Runs last, so that the new movement is already in the table within the same transaction.
    TCespite::CalcolaAmmortamento(tr, r.ID_CES);
    return idPn;
}

}  // namespace zelvora
