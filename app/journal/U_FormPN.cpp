#include "app/journal/U_FormPN.h"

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
        Avvisa(amb_.Avviso, "Impossibile caricare i dati!!!");
    }
    dati_->Vai(0);
}

std::string TFormPN::Posizione() const {
    return std::to_string(dati_->NumeroScritture() ? dati_->ScritturaCorrente() : 0) + " di " +
           std::to_string(dati_->NumeroScritture());
}

bool TFormPN::ControllaDF() const {
    const auto& pn = dati_->Corrente().Pn;
    if (!pn.DATDOC() || !pn.DATREG()) return false;
    return zelvora::ControllaDF(*pn.DATDOC(), *pn.DATREG(), dati_->Corrente().REGISTRI_IVA_TIPO, regimeIva_);
}

bool TFormPN::Salva() {
    if (!dati_->ControlloScrittura()) return false;
    Stato = TStato::stBrowse;
    return true;
}

bool TFormPN::SalvaScritture() {
    if (Stato != TStato::stBrowse || dati_->NumeroScritture() == 0) return false;
    if (!domanda_ || !domanda_("Salvare scritture in Prima Nota?", "OK", "Annulla")) return false;
    // The received invoice is marked with its entries: a failed save leaves it to be posted again.
    std::function<void(zel::db::Transaction&)> segna;
    if (idSDI > 0)
        segna = [this](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Update SDI Set ACQUISITOPN = 'Registrato' Where ID_SDI = :ID");
            st.Set("ID", idSDI);
            st.Execute();
        };
    if (!dati_->SalvaScrittureDB(segna)) return false;
    if (OnSalvate) OnSalvate();
    return true;
}

}  // namespace zelvora
