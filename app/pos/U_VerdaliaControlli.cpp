/*
 * Reads the day's receipts, finds the ones that look entered twice, and deletes those the user
 * marks; it also reads the day's control figures and the fiscal closures. The usual path is
 * ScontriniDelGiorno, CercaDoppi, TSceltaDoppi::Segna on the rows found, then CancellaDoppi on the
 * same rows. Database work stays in the caller's transaction and is not committed here. The rows
 * are filled by column position, so a SELECT list and the reads under it must change together.
 */
#include "app/pos/U_VerdaliaControlli.h"

#include <algorithm>
#include <cmath>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
std::string T(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); }
int I(zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : s.GetInt(i); }
zel::Currency C(zel::db::Statement& s, int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); }
zel::TDateTime D(zel::db::Statement& s, int i) { return s.IsNull(i) ? zel::TDateTime{} : s.GetDateTime(i); }
// The whole part of Val is the day and the fraction the time, so 45000.75 becomes 45000. The
// queries by day need this, as DATDOC is compared for equality.
zel::TDateTime Giorno(zel::TDateTime g) { return zel::TDateTime{std::floor(g.Val)}; }
}  // namespace

std::vector<TScontrinoVerdalia> ScontriniDelGiorno(zel::db::Transaction& tr, zel::TDateTime giorno) {
    std::vector<TScontrinoVerdalia> v;
    // CercaDoppi compares neighbours only, so it depends on this ORDER BY. The left join keeps
    // receipts whose register has no NOMEDOC row.
    zel::db::Statement s(tr, "SELECT M.ID_DOC, M.ID_NOMEDOC, N.NOMEDOC, M.NUMDOC, M.ALFADOC, M.DATDOC, M.TOTALEFATTURA, "
                             "M.ORACONS FROM DOCMAST M LEFT JOIN NOMEDOC N ON N.ID_NOMEDOC = M.ID_NOMEDOC "
                             "WHERE M.ID_TIPODOC = 11 AND M.DATDOC = :D ORDER BY M.ID_DOC");
    s.Set("D", Giorno(giorno));
    while (s.Next()) {
        TScontrinoVerdalia r;
        r.ID_DOC = I(s, 0);
        r.ID_NOMEDOC = I(s, 1);
        r.NOMEDOC = T(s, 2);
        r.NUMDOC = I(s, 3);
        r.ALFADOC = T(s, 4);
        r.DATDOC = D(s, 5);
        r.TOTALEFATTURA = C(s, 6);
        r.ORACONS = T(s, 7);
        v.push_back(std::move(r));
    }
    return v;
}

std::vector<TDoppioVerdalia> CercaDoppi(const std::vector<TScontrinoVerdalia>& sc, const std::function<void()>& passo) {
    std::vector<TDoppioVerdalia> v;
    int g = 1;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number on an empty
    // list. Register and total (1, 10), (1, 10), (2, 10), (1, 10) give one pair, the first two:
    // the last receipt is compared only with the one from register 2. Four receipts make three
    // calls of passo.
    for (std::size_t i = 0; i + 1 < sc.size(); ++i) {
        if (passo) passo();
        if (sc[i].ID_NOMEDOC == sc[i + 1].ID_NOMEDOC && sc[i].TOTALEFATTURA == sc[i + 1].TOTALEFATTURA) {
            v.push_back({sc[i], false, g});
            v.push_back({sc[i + 1], false, g});
            ++g;
        }
    }
    return v;
}

// The pair's number, as text, stands in scelti_ while one of its rows is marked. With three equal
// receipts A, B, C the rows are A1, B1, B2, C2: marking B1 blocks A1 but leaves pair 2 open, so C2
// can be marked too. A row index past the end raises std::out_of_range.
std::string TSceltaDoppi::Segna(std::vector<TDoppioVerdalia>& righe, std::size_t riga, bool del) {
    TDoppioVerdalia& r = righe.at(riga);
    const std::string gr = std::to_string(r.GR);
    // Nothing to change. Without this, marking a row that is already marked would be refused
    // because of its own mark.
    if (del == r.DEL) return {};
    if (del) {
        if (std::find(scelti_.begin(), scelti_.end(), gr) != scelti_.end()) return Rifiuto;
        scelti_.push_back(gr);
        r.DEL = true;
    } else {
        // At most one row of a pair is marked, so clearing that one frees the pair and the other
        // receipt can be chosen.
        scelti_.erase(std::remove(scelti_.begin(), scelti_.end(), gr), scelti_.end());
        r.DEL = false;
    }
    return {};
}

// Works from the DEL flags alone; the list held by TSceltaDoppi is not touched and is emptied by
// Azzera. Rows leave the list after the deletes have run, so if one throws the list is still
// whole.
void CancellaDoppi(zel::db::Transaction& tr, std::vector<TDoppioVerdalia>& righe) {
    zel::db::Statement s(tr, "Delete From DOCMAST Where ID_DOC=:ID_DOC");
    std::vector<int> tolti;
    for (const TDoppioVerdalia& r : righe) {
        if (!r.DEL) continue;
        s.Set("ID_DOC", r.S.ID_DOC);
        s.Execute();
        // Ids are collected because a mark sits on one row while the receipt may have two: with B
        // marked only in pair 2, both B1 and B2 go, and A1 and C2 remain.
        tolti.push_back(r.S.ID_DOC);
    }
    // A receipt listed in two pairs goes from both: no row is left for a deleted receipt.
    righe.erase(std::remove_if(righe.begin(), righe.end(),
                               [&](const TDoppioVerdalia& r) {
                                   return std::find(tolti.begin(), tolti.end(), r.S.ID_DOC) != tolti.end();
                               }),
                righe.end());
}

std::vector<TRigaScontrinoVerdalia> RigheScontrinoVerdalia(zel::db::Transaction& tr, int ID_DOC) {
    std::vector<TRigaScontrinoVerdalia> v;
    zel::db::Statement s(tr, "SELECT ORD, CODA, CODN, DES, UM, QUANTITA, ALIVA, SCONTO, PREZZO, IMPORTO FROM QDOCDET "
                             "WHERE ID_DOC = :D ORDER BY ORD");
    s.Set("D", ID_DOC);
    while (s.Next()) {
        TRigaScontrinoVerdalia r;
        r.ORD = I(s, 0);
        r.CODA = T(s, 1);
        r.CODN = T(s, 2);
        r.DES = T(s, 3);
        r.UM = T(s, 4);
        r.QUANTITA = C(s, 5);
        r.ALIVA = C(s, 6);
        r.SCONTO = T(s, 7);
        r.PREZZO = C(s, 8);
        r.IMPORTO = C(s, 9);
        v.push_back(std::move(r));
    }
    return v;
}

std::vector<TCtrlImporti> CtrlImporti(zel::db::Transaction& tr, zel::TDateTime giorno) {
    std::vector<TCtrlImporti> v;
    // CTRL_IMPORTI is a stored procedure read like a table. Its totals are passed on as they come;
    // no difference between receipts and registers is worked out here.
    zel::db::Statement s(tr, "SELECT DATDOC, ID_NOMEDOC, NOMEDOC, NUMERO_SC, TOTALE_DOC, TOTALE_RIGHE, TOTALE_CASSA, "
                             "SCONTRINI_CASSA, SCONTI_CASSA FROM CTRL_IMPORTI(:D)");
    s.Set("D", Giorno(giorno));
    while (s.Next()) {
        TCtrlImporti r;
        r.DATDOC = D(s, 0);
        r.ID_NOMEDOC = I(s, 1);
        r.NOMEDOC = T(s, 2);
        r.NUMERO_SC = I(s, 3);
        r.TOTALE_DOC = C(s, 4);
        r.TOTALE_RIGHE = C(s, 5);
        r.TOTALE_CASSA = C(s, 6);
        r.SCONTRINI_CASSA = I(s, 7);
        r.SCONTI_CASSA = C(s, 8);
        v.push_back(std::move(r));
    }
    return v;
}

std::vector<TCtrlCategoria> CtrlCategorie(zel::db::Transaction& tr, zel::TDateTime giorno) {
    std::vector<TCtrlCategoria> v;
    zel::db::Statement s(tr, "SELECT ID_CAT, CATEGORIA, IMPORTO FROM CTRL_CATEGORIE(:D)");
    s.Set("D", Giorno(giorno));
    while (s.Next()) v.push_back({I(s, 0), T(s, 1), C(s, 2)});
    return v;
}

std::vector<TChiusuraFiscaleVerdalia> ChiusureFiscali(zel::db::Transaction& tr) {
    std::vector<TChiusuraFiscaleVerdalia> v;
    // Closures of the same date and time are ordered by register id, which keeps their order
    // steady. SHOPPING_PLUS is the till's code from NOMEDOC, empty when the join finds no
    // register.
    zel::db::Statement s(
        tr, "SELECT C.ID_CASSA_CHIUSURA_FISCALE, C.ID_NOMEDOC, N.NOMEDOC, N.SHOPPING_PLUS, C.DATA, C.ORA, "
            "C.CORRISPETTIVI_GIORNO, C.NOTE_CREDITO_GIORNO, C.STORNI, C.RETTIFICHE, C.RESI, C.SCONTI, C.MAGGIORAZIONI, "
            "C.SCO_FIS_NON_RISCOSSI, C.SCO_FIS_ANNULLATI, C.SCO_FIS_NUMERO, C.SCO_NON_FISCALE, C.NUM_FATTURE, "
            "C.TOT_FATTURE FROM CASSA_CHIUSURA_FISCALE C LEFT JOIN NOMEDOC N ON N.ID_NOMEDOC = C.ID_NOMEDOC "
            "ORDER BY C.DATA DESC, C.ORA DESC, C.ID_NOMEDOC");
    while (s.Next()) {
        TChiusuraFiscaleVerdalia r;
        r.ID_CASSA_CHIUSURA_FISCALE = I(s, 0);
        r.ID_NOMEDOC = I(s, 1);
        r.NOMEDOC = T(s, 2);
        r.SHOPPING_PLUS = T(s, 3);
        r.DATA = D(s, 4);
        r.ORA = D(s, 5);
        r.CORRISPETTIVI_GIORNO = C(s, 6);
        r.NOTE_CREDITO_GIORNO = C(s, 7);
        r.STORNI = C(s, 8);
        r.RETTIFICHE = C(s, 9);
        r.RESI = C(s, 10);
        r.SCONTI = C(s, 11);
        r.MAGGIORAZIONI = C(s, 12);
        r.SCO_FIS_NON_RISCOSSI = I(s, 13);
        r.SCO_FIS_ANNULLATI = I(s, 14);
        r.SCO_FIS_NUMERO = I(s, 15);
        r.SCO_NON_FISCALE = I(s, 16);
        r.NUM_FATTURE = I(s, 17);
        r.TOT_FATTURE = C(s, 18);
        v.push_back(std::move(r));
    }
    return v;
}

void CancellaChiusuraFiscale(zel::db::Transaction& tr, int ID) {
    // Deletes by key alone; a key that is not there removes nothing and raises no error of its
    // own.
    zel::db::Statement s(tr, "DELETE FROM CASSA_CHIUSURA_FISCALE WHERE ID_CASSA_CHIUSURA_FISCALE = :K");
    s.Set("K", ID);
    s.Execute();
}

}  // namespace zelvora
