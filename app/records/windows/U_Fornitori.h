#pragma once
// TFFornitori: the supplier card over TSchedaFornitore, and TFCassettoFornitori,
// its options window (the renumbering of suppliers), opened by the drawer button.
#include <vector>

#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/U_SchedaCliente.h"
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

    TSchedaFornitore& Regole() { return regole_; }

    void GruppoCambiato();
    void PivaUscita();
    void RagUscita();
    void PaginaClick(zel::ui::TObject* Sender);
    // The subject's contracts.
    void ContrattiClick();
    void EmailDoppioClick();

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;

private:
    void Riempi();
    TSchedaFornitore regole_;
    std::vector<TGruppoConto> gruppi_;
    std::vector<TColonnaAggiuntiva> aggiuntivi_;
    std::vector<zel::ui::TEdit*> editAggiuntivi_;
    bool riempie_ = false;
};

class TFCassettoFornitori : public TShapedForm {
public:
    TFCassettoFornitori(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoFornitori.zfm
    zel::ui::TButton *btnOldStyle = nullptr, *btnSenzaBuchi = nullptr;
    void OldStyleClick();
    void SenzaBuchiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
