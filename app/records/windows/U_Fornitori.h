#pragma once
// TFFornitori: the supplier card over TSchedaFornitore, and TFCassettoFornitori,
// its options window (the renumbering of suppliers), opened by the drawer button.
#include <memory>
#include <vector>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/U_SchedaCliente.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_ContattiScheda.h"
#include "app/records/windows/U_LookupScheda.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFFornitori : public TSchedaBase {
public:
    TFFornitori(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Fornitori.zfm

    zel::ui::TComboBox* cbGruppo = nullptr;
    zel::ui::TEdit *CodiceFornitore = nullptr, *RAG = nullptr, *INDI = nullptr, *LOCALITA = nullptr, *CAP = nullptr,
                   *PROV = nullptr, *NAZIONE = nullptr, *CFIS = nullptr, *PIVA = nullptr, *CCO = nullptr,
                   *DATES = nullptr, *NUMES = nullptr;
    zel::ui::TMemo* MEMORANDUM = nullptr;
    zel::ui::TCheckBox* ALARMPN = nullptr;
    zel::ui::TListBox *lbEmail = nullptr, *lbTelefoni = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TScrollBox* sbAggiuntivi = nullptr;
    // Payment terms, bank and carrier picked from their registries.
    zel::ui::TComboBox* LkPagamento = nullptr;
    // Bank and carrier: their names, picked in the shared searches.
    zel::ui::TDBPopupEdit *BANCA = nullptr, *VETTORE = nullptr;
    // The cost account ("Contropartita"): its description picked in a search of the
    // accounts of group 9; its code beside it.
    zel::ui::TDBPopupEdit* DES = nullptr;

    TSchedaFornitore& Regole() { return regole_; }

    void GruppoCambiato();
    void PivaUscita();
    void RagUscita();
    void PaginaClick(zel::ui::TObject* Sender);
    // The subject's contracts.
    // "Utility fornitore": the supplier's due dates, the account card of its
    // sub-account over the fiscal year and, when the workstation keeps contracts,
    // its contracts.
    void UtilityClick();
    zel::ui::TComboBox* cbUtility = nullptr;
    void EmailDoppioClick();
    // E-mails and phones: picked, added, changed, removed; written by the save.
    zel::ui::TEdit *edEmail = nullptr, *edEmailDes = nullptr, *edTelTipo = nullptr, *edTelNum = nullptr;
    void RigaEmailClick();
    void AggiungiEmailClick();
    void ModificaEmailClick();
    void EliminaEmailClick();
    void RigaTelefonoClick();
    void AggiungiTelefonoClick();
    void ModificaTelefonoClick();
    void EliminaTelefonoClick();

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;

private:
    void Riempi();
    TSchedaFornitore regole_;
    std::vector<TGruppoConto> gruppi_;
    std::unique_ptr<TAggiuntiviScheda> aggiuntivi_;
    bool riempie_ = false;
    std::unique_ptr<TLookupScheda> lkPagamento_;
    std::unique_ptr<TPopupScheda> popBanca_, popVettore_, popCosto_;
    std::unique_ptr<TEmailScheda> email_;
    std::unique_ptr<TTelefoniScheda> telefoni_;
};

class TFCassettoFornitori : public TShapedForm {
public:
    TFCassettoFornitori(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoFornitori.zfm
    zel::ui::TButton *btnOldStyle = nullptr, *btnSenzaBuchi = nullptr;
    void OldStyleClick();
    void SenzaBuchiClick();
    // The user's own fields of the suppliers.
    void AggiungiCampiClick() { ApriCampiAggiuntivi("FORN"); }
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
