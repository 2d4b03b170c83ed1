/*
 * Drives the review of journal entries held by a TModelloPN: editing calls change the current
 * entry, Salva checks it, and SalvaScritture writes them all. Stato gates the flow, since lines,
 * due dates and header choices change only in edit or insert, while writing is accepted only in
 * browse. A successful Salva is what leads from one to the other. Questions go through the
 * callback given at construction.
 */
#include "app/journal/U_FormPN.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_ZelFunctionBase.h"
#include "app/journal/U_IvaPN.h"

namespace zelvora {

TFormPN::TFormPN(const TAmbienteRecord& amb,
                 std::function<bool(const std::string&, const std::string&, const std::string&)> domanda,
                 std::string regimeIva, int ivaPerCassa, CConnessioneAnno connessione)
    : amb_(amb), domanda_(std::move(domanda)), regimeIva_(std::move(regimeIva)),
      dati_(std::make_unique<TModelloPN>(amb, ivaPerCassa, std::move(connessione))) {}

void TFormPN::Load(const std::vector<int>& ID_PN, int Anno) {
    try {
        dati_->Load(ID_PN, Anno);
    } catch (const std::exception&) {
        // The failure becomes a message and goes no further, so the move to the first entry below
        // runs in either case.
        Avvisa(amb_.Avviso, "Impossibile caricare i dati!!!");
    }
    dati_->Vai(0);
}

std::string TFormPN::Posizione() const {
    // With no entries the text is "0 di 0" and the model is not asked for its current one.
    return std::to_string(dati_->NumeroScritture() ? dati_->ScritturaCorrente() : 0) + " di " +
           std::to_string(dati_->NumeroScritture());
}

bool TFormPN::ControllaDF() const {
    const auto& pn = dati_->Corrente().Pn;
    // Both dates are needed to compare them; without either the answer is false. The qualified
    // call below reaches the free function, which this method's own name would otherwise hide.
    if (!pn.DATDOC() || !pn.DATREG()) return false;
    return zelvora::ControllaDF(*pn.DATDOC(), *pn.DATREG(), dati_->Corrente().REGISTRI_IVA_TIPO, regimeIva_);
}

// Without a callback the answer counts as a refusal, so nothing is deleted unasked.
bool TFormPN::Chiedi(const std::string& testo) const { return domanda_ && domanda_(testo, "OK", "Annulla"); }

int TFormPN::NuovaRiga(int prima) {
    if (!InModifica() || dati_->NumeroScritture() == 0) return -1;
    const int n = static_cast<int>(dati_->Corrente().PNCONT.size());
    // A position out of range means append: with 3 lines, both -1 and 7 give 3.
    const int i = prima < 0 || prima > n ? n : prima;
    dati_->InserisciRiga(i);
    return i;
}

bool TFormPN::CancellaRiga(int riga) {
    if (!InModifica() || dati_->NumeroScritture() == 0) return false;
    // The index is checked before asking, so the user is never questioned about a line that does
    // not exist.
    if (riga < 0 || riga >= static_cast<int>(dati_->Corrente().PNCONT.size())) return false;
    if (!Chiedi("Cancellare la riga selezionata?")) return false;
    dati_->EliminaRiga(riga);
    return true;
}

int TFormPN::NuovaScadenza(int prima) {
    if (!InModifica() || dati_->NumeroScritture() == 0) return -1;
    const int n = static_cast<int>(dati_->Corrente().SCADFA.size());
    const int i = prima < 0 || prima > n ? n : prima;
    dati_->InserisciScadenza(i);
    return i;
}

bool TFormPN::CancellaScadenza(int riga) {
    if (!InModifica() || dati_->NumeroScritture() == 0) return false;
    if (riga < 0 || riga >= static_cast<int>(dati_->Corrente().SCADFA.size())) return false;
    if (!Chiedi("Cancellare la scadenza selezionata?")) return false;
    return dati_->EliminaScadenza(riga);
}

// Only rows with key 0 are dropped; a stored row stays even when it is empty. Both loops run
// backwards because removing a row shifts the ones after it.
void TFormPN::ScartaVuote() {
    if (dati_->NumeroScritture() == 0) return;
    auto& s = dati_->Corrente();
    for (int i = static_cast<int>(s.PNCONT.size()) - 1; i >= 0; --i) {
        const auto& r = s.PNCONT[static_cast<std::size_t>(i)];
        if (r.R.ID_PNCONT() == 0 && r.R.CCO().empty() && r.DARE.IsZero() && r.AVERE.IsZero()) dati_->EliminaRiga(i);
    }
    for (int i = static_cast<int>(s.SCADFA.size()) - 1; i >= 0; --i) {
        const auto& d = s.SCADFA[static_cast<std::size_t>(i)].R;
        if (d.ID_SCADFA() == 0 && !d.SCAD() && d.IMPOR().IsZero()) s.SCADFA.erase(s.SCADFA.begin() + i);
    }
}

bool TFormPN::ContoEsiste(const std::string& cco) const {
    bool c = false;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { c = EsisteContoPdcIt(tr, cco); });
    return c;
}

bool TFormPN::ScegliCausale(int idCaus) {
    if (!InModifica() || dati_->NumeroScritture() == 0 || idCaus < 1) return false;
    auto& s = dati_->Corrente();
    if (s.Pn.ID_CAUS() == idCaus) return true;
    // Remembered before SetID_CAUS, which may bring another subject kind; the comparison below
    // needs the old one.
    const int tsogg = s.Pn.TSOGG();
    dati_->SetID_CAUS(idCaus);
    // A customer's key is no supplier's.
    if (s.Pn.TSOGG() != tsogg && s.Pn.NSOGG() != 0) dati_->SetNSOGG(0);
    return true;
}

bool TFormPN::ScegliSoggetto(int nsogg) {
    if (!InModifica() || dati_->NumeroScritture() == 0 || nsogg < 1) return false;
    auto& s = dati_->Corrente();
    if (s.Pn.TSOGG() != 0 && s.Pn.TSOGG() != 1) return false;
    // A copy, not a reference: SetNSOGG may replace CF_CCON, and the lines to move are found by
    // the former account.
    const std::string prima = s.CF_CCON;
    dati_->SetNSOGG(nsogg);
    if (prima.empty()) {
        // An invoice's entry without its subject yet: the subject's line is the first, as the save gives it.
        if (!s.PNCONT.empty() && s.PNCONT.front().R.CCO().empty()) dati_->SetCCO(0, s.CF_CCON);
    } else if (prima != s.CF_CCON) {
        for (int i = 0; i < static_cast<int>(s.PNCONT.size()); ++i)
            if (s.PNCONT[static_cast<std::size_t>(i)].R.CCO() == prima) dati_->SetCCO(i, s.CF_CCON);
    }
    return true;
}

bool TFormPN::ScegliPagamento(int idPag) {
    if (!InModifica() || dati_->NumeroScritture() == 0 || idPag < 1) return false;
    auto& s = dati_->Corrente();
    // The amounts to spread must be in place before SetID_PAG rebuilds the due dates. Without VAT
    // lines the old due dates supply them: 100 and 50 give 150 as taxable amount and zero VAT.
    if (!s.REIV.empty()) {
        dati_->CalcolaTotaliScadenze();
    } else {
        zel::Currency totale;
        for (const auto& d : s.SCADFA) totale += d.R.IMPOR();
        s.IMPONIBILE_SCADENZE = totale;
        s.IVA_SCADENZE = zel::Currency();
    }
    dati_->SetID_PAG(idPag);
    return true;
}

bool TFormPN::Salva() {
    // Empty rows go before the check, so they cannot make it fail. If the check fails, the state
    // stays as it was and the user goes on editing.
    ScartaVuote();
    if (!dati_->ControlloScrittura()) return false;
    Stato = TStato::stBrowse;
    return true;
}

bool TFormPN::SalvaScritture() {
    // An entry still being edited cannot be written: it has to pass Salva first, which returns the
    // state to browse.
    if (Stato != TStato::stBrowse || dati_->NumeroScritture() == 0) return false;
    if (!domanda_ || !domanda_("Salvare scritture in Prima Nota?", "OK", "Annulla")) return false;
    // The received invoice is marked with its entries: a failed save leaves it to be posted again.
    std::function<void(zel::db::Transaction&)> segna;
    // The mark is written in the transaction the model passes to the callback. Without a received
    // invoice the callback stays empty.
    if (idSDI > 0)
        segna = [this](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Update SDI Set ACQUISITOPN = 'Registrato' Where ID_SDI = :ID");
            st.Set("ID", idSDI);
            st.Execute();
        };
    if (!dati_->SalvaScrittureDB(segna)) return false;
    // Runs only after a successful save, so the opener's lists are not refreshed for a failed one.
    if (OnSalvate) OnSalvate();
    return true;
}

}  // namespace zelvora
