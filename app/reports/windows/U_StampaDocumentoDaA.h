#pragma once
// TFStampaDocumentoDaA: "Stampa/invia documenti", over the rules of TStampaDocumenti.
#include <memory>
#include <utility>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/core/windows/WindowsForms.h"
#include "app/reports/U_StampaDocumentoDaA.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Implemented by a window that exports the documents ticked in the batch window
// (registered by the subsystem that owns the export).
class IEsportaDocumenti {
public:
    virtual ~IEsportaDocumenti() = default;
    virtual void EsportaDocumenti(const std::vector<int>& ID_DOC) = 0;
};

class TFStampaDocumentoDaA : public TShapedForm {
public:
    explicit TFStampaDocumentoDaA(zel::ui::TComponent* AOwner);
    ~TFStampaDocumentoDaA() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_StampaDocumentoDaA.zfm

    TStampaDocumenti& Regole() { return *regole_; }
    // Nothing when a typed number cannot be read (`avvisa`: after the warning naming it).
    std::optional<TFiltroStampaDocumenti> Filtro(bool avvisa) const;

    zel::ui::TComboBox *cxTipoDoc = nullptr, *cxDaMail = nullptr;
    zel::ui::TEdit *cxDa = nullptr, *cxA = nullptr, *cxDa_Data = nullptr, *cxA_Data = nullptr, *cxUmail = nullptr;
    zel::ui::TCheckBox* cxFiltroDate = nullptr;
    zel::ui::TButton *bMailPredefinita = nullptr, *btnUnicoDestinatario = nullptr, *Anteprima = nullptr, *bSpunta = nullptr, *Stampa = nullptr,
                     *Email = nullptr, *ExpLunardo = nullptr, *OpzioniLunardo = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;
    zel::ui::TDataSource* DsDoc = nullptr;
    zel::ui::TDBGrid* gDoc = nullptr;

    void FiltroCambiato();
    void FiltroDateClick();
    void MailPredefinitaClick();
    void UnicoDestinatarioClick();
    void SpuntaClick();
    void AnteprimaClick();
    void StampaClick();
    void EmailClick();
    // The ticked documents to the chain's export window, shown; its settings window.
    void ExpLunardoClick();
    void OpzioniLunardoClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Aggiorna();
    std::unique_ptr<TStampaDocumenti> regole_;
    std::vector<std::pair<int, std::string>> tipi_;
    std::vector<TVoce> conti_;
    bool spuntati_ = true;
};

}  // namespace zelvora
