#pragma once
// TFDocRicorsivi ("Documenti ricorsivi"): the recurring document definitions and
// their customers; "Test" opens TFDocRicorsiviPreview, which holds nothing yet.
// Thin handlers over app/documents/U_DocRicorsivi.h.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_DocRicorsivi.h"
#include "app/documents/U_TemplateDoc.h"
#include "app/documents/windows/U_TemplateDoc.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDocRicorsiviPreview : public TShapedForm {
public:
    explicit TFDocRicorsiviPreview(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_DocRicorsiviPreview.zfm
};

class TFDocRicorsivi : public TShapedForm {
public:
    TFDocRicorsivi(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFDocRicorsivi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_DocRicorsivi.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrecedente = nullptr, *BtnSeguente = nullptr, *BtnUltimo = nullptr,
              *BtnNuovo = nullptr, *BtnCancella = nullptr, *BtnModifica = nullptr, *BtnSalva = nullptr,
              *BtnAnnulla = nullptr, *BtnTest = nullptr, *BtnAggiungiCliente = nullptr, *BtnSalvaCliente = nullptr,
              *BtnEliminaCliente = nullptr;
    zel::ui::TLabel* Posizione = nullptr;
    zel::ui::TEdit *RICO_DOC = nullptr, *GIORNO = nullptr, *RAG = nullptr, *DAL = nullptr, *AL = nullptr,
                   *DATA_REVOCA = nullptr;
    zel::ui::TComboBox *Modello = nullptr, *PERIODO = nullptr;
    zel::ui::TCheckBox* REVOCA = nullptr;
    zel::ui::TDBPopupEdit* CLIENTE = nullptr;
    zel::ui::TDataSource *DsClienti = nullptr, *DsCliente = nullptr;
    zel::ui::TDBGrid* GrClienti = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;

    // The navigator: a move goes back to browse, dropping what was not saved.
    void PrimoClick();
    void PrecedenteClick();
    void SeguenteClick();
    void UltimoClick();
    void NuovoClick();
    void CancellaClick();
    void ModificaClick();
    void SalvaClick();
    void AnnullaClick();
    void TestClick();
    // A new customer row; a definition being inserted is saved first.
    void AggiungiClienteClick();
    void SalvaClienteClick();
    void EliminaClienteClick();
    // An emptied name clears the customer.
    void RagExit();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Refused in edit or insert: "Salvare le modifiche prima di chiudere la finestra!!!".
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    TStatoModello Stato() const { return stato_; }
    const TDocRicorsivo& Corrente() const { return d_; }
    const std::vector<TClienteRicorsivo>& Clienti() const { return clienti_; }
    zel::db::Dataset& Cliente() { return cliente_; }

private:
    void Carica();
    void Mostra(std::size_t i);
    void MostraClienti();
    void MostraCliente(std::size_t i);
    bool PostaDefinizione();
    TAmbienteRecord amb_;
    TStatoModello stato_ = TStatoModello::Browse;
    std::vector<TDocRicorsivo> definizioni_;
    std::vector<TModelloDoc> modelli_;
    std::size_t pos_ = 0;
    TDocRicorsivo d_;
    std::vector<TClienteRicorsivo> clienti_;
    TClienteRicorsivo c_;
    zel::db::Dataset griglia_, cliente_;
};

}  // namespace zelvora
