#pragma once
// TFGestioneEffetti ("Gestione effetti"): the customers' due dates collected by
// bank receipt, ticked and written as the CBI file for the chosen bank, then
// marked presented; "Elimina" parks a bill out of the list.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_RicevuteBancarie.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

struct TAmbienteDocumenti;

// Registers TFGestioneEffetti with the window registry (the main window's "FGestioneEffetti").
void RegistraGestioneEffetti();

class TFGestioneEffetti : public TShapedForm {
public:
    TFGestioneEffetti(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFGestioneEffetti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: S_GestioneEffetti.zfm

    zel::ui::TComboBox *cxID_BAN = nullptr, *flt = nullptr;
    zel::ui::TEdit* cxSIA = nullptr;
    zel::ui::TCheckBox *Raggruppamento = nullptr, *RichiestaEsito = nullptr;
    zel::ui::TDataSource* DsRiba = nullptr;
    zel::ui::TDBGrid* gRiBa = nullptr;
    zel::ui::TLabel *lblBanca = nullptr, *lblSIA = nullptr, *lblErrore = nullptr, *lblDisabilitato = nullptr,
                    *lblTotaleTitolo = nullptr, *lblTotale = nullptr, *lblEffetti = nullptr;
    ZelBitBtn *BtnStampa = nullptr, *btnRefresh = nullptr, *BtnCassetto = nullptr;

    void cxID_BANPropertiesEditValueChanged();
    void cxImageComboBox1PropertiesEditValueChanged();
    void BtnStampaClick();
    void btnRefreshClick();
    void BtnCassettoClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica();
    void MostraTotale();
    void Scegli(int riga);
    void Elimina(int riga);
    void GeneraRiba();
    // The presentation list of the bills in the file, printed from the shipped template.
    void StampaDistinta(const std::vector<TEffettoRiba>& effetti, const std::string& banca);

    std::function<void(const std::string&, const std::string&)> salva_;
    TAmbienteRecord amb_;
    TAziendaRiba azienda_;
    std::vector<TBancaAzienda> banche_;
    std::vector<TRigaEffetto> righe_;
    std::vector<bool> scelte_;
    zel::Currency totale_;
    int conteggio_ = 0;
    zel::db::Dataset riba_;
};

}  // namespace zelvora
