#pragma once
// TFCassettoOrdini: the supplier order options, thin over U_CassettoOrdini. Page
// "Nome documento": the document names of supplier orders, each row written at
// its post; page "Varie": the price list new order lines are priced from.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_CassettoOrdini.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoOrdini : public TShapedForm {
public:
    TFCassettoOrdini(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCassettoOrdini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCassettoOrdini.zfm

    ZelBitBtn *BtnNomeDocumento = nullptr, *BtnVarie = nullptr, *BtnAggiungi = nullptr, *BtnElimina = nullptr,
              *BtnConferma = nullptr, *BtnAnnulla = nullptr;
    zel::ui::TPanel *PanelNomeDocumento = nullptr, *PanelVarie = nullptr;
    zel::ui::TDataSource* DsNomeDocumenti = nullptr;
    zel::ui::TDBGrid* NomeDocumenti = nullptr;
    zel::ui::TComboBox* cListino = nullptr;

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void NomeDocumentoClick();
    void VarieClick();
    void ListinoChange();
    // The grid's navigator: a new row, the current one deleted, posted or cancelled.
    void AggiungiClick();
    void EliminaClick();
    void ConfermaClick();
    void AnnullaClick();

    // The reports a document name may take (the template folder of supplier orders).
    const std::vector<std::string>& Report() const { return report_; }

private:
    void Carica();
    void EditoriColonne();
    TVariabiliDB* VarDB() const { return amb_.VarDB ? amb_.VarDB() : nullptr; }
    TAmbienteMagazzino amb_;
    zel::db::Dataset nomi_;
    std::vector<TNumerazioneOrdine> numerazioni_;
    std::vector<std::pair<int, std::string>> listini_;
    std::vector<std::string> report_;
    zel::ui::TEditRepositoryComboBoxItem* reportEd_ = nullptr;
    zel::ui::TEditRepositoryImageComboBoxItem* serieEd_ = nullptr;
    bool Cambia = false;  // rows being filled: nothing is written
    bool ricarica_ = false, predefinito_ = false;
};

}  // namespace zelvora
