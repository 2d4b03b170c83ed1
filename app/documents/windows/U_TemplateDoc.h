#pragma once
// The document templates' windows: TFTemplateDoc (the templates with their rows and
// tags), TFTemplateRigaLibera and TFTemplateArticolo (one row), TFTemplateDocPreview
// (a template filled for a customer, put into the open document or just tested).
// Thin handlers over app/documents/U_TemplateDoc.h.
#include <functional>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_TemplateDoc.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

enum class TStatoModello { Browse, Edit, Insert };

class TFTemplateRigaLibera : public TShapedForm {
public:
    TFTemplateRigaLibera(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_TemplateRigaLibera.zfm

    zel::ui::TLabel* LabRL = nullptr;
    zel::ui::TMemo* RL = nullptr;
    zel::ui::TPopupMenu* PopSegnaposto = nullptr;
    zel::ui::TEdit *PREZZO = nullptr, *QUANTITA = nullptr;
    ZelBitBtn *BtnSalva = nullptr, *BtnAnnulla = nullptr;

    // The row to edit and the tags its menu offers ("<TAG>", customer tags first).
    void Prepara(const TRigaModello& riga, const std::vector<std::string>& tag);
    // A placeholder chosen in the menu: a blank and "<TAG>" after the text.
    void InserisciSegnaposto(const std::string& voce);
    void SalvaClick();
    void AnnullaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    bool Salvata() const { return salvata_; }
    const TRigaModello& Riga() const { return riga_; }

private:
    TAmbienteRecord amb_;
    TRigaModello riga_;
    bool salvata_ = false;
};

class TFTemplateArticolo : public TShapedForm {
public:
    TFTemplateArticolo(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFTemplateArticolo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_TemplateArticolo.zfm

    zel::ui::TDataSource* DsArticolo = nullptr;
    zel::ui::TDBPopupEdit* ID_AAA = nullptr;
    zel::ui::TLabel* DES = nullptr;
    zel::ui::TEdit *PREZZO = nullptr, *QUANTITA = nullptr;
    ZelBitBtn *BtnSalva = nullptr, *BtnAnnulla = nullptr;

    void Prepara(const TRigaModello& riga);
    void SalvaClick();
    void AnnullaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    bool Salvata() const { return salvata_; }
    const TRigaModello& Riga() const { return riga_; }
    zel::db::Dataset& Scelta() { return scelta_; }

private:
    TAmbienteRecord amb_;
    TRigaModello riga_;
    zel::db::Dataset scelta_;
    bool salvata_ = false;
};

class TFTemplateDocPreview : public TShapedForm {
public:
    TFTemplateDocPreview(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFTemplateDocPreview() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_TemplateDocPreview.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagModello = nullptr, *PagCliente = nullptr;
    zel::ui::TComboBox* Modello = nullptr;
    zel::ui::TDBPopupEdit* CLIENTE = nullptr;
    zel::ui::TLabel *RAG = nullptr, *LabModello = nullptr, *LabCliente = nullptr;
    zel::ui::TDataSource *DsScelte = nullptr, *DsRighe = nullptr, *DsTag = nullptr;
    zel::ui::TDBGrid *GrRighe = nullptr, *GrTag = nullptr;
    ZelBitBtn *BtnGenera = nullptr, *BtnInserisci = nullptr;

    // From the editor: the templates to choose from, the document's customer, and
    // where "Insrisci nel documento" puts the rows.
    void DaDocumento(int ID_CLI, std::function<void(TAnteprimaModello&)> inserisci);
    // A test of one template: the customer chosen here; nothing is inserted.
    void Test(int ID_TMPL_DOC);
    // The editor it was opened from goes: nothing more is inserted, and the window closes.
    void Sgancia();
    void ModelloChange();
    void EtichettaClick();
    void GeneraClick();
    void InserisciClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    TAnteprimaModello& Anteprima() { return a_; }
    zel::db::Dataset& Scelte() { return scelte_; }
    zel::db::Dataset& Tag() { return tag_; }

private:
    void Cliente(int id);
    void MostraRighe();
    void MostraTag();
    void LeggiTag();
    TAmbienteRecord amb_;
    TAnteprimaModello a_;
    std::vector<TModelloDoc> modelli_;
    std::function<void(TAnteprimaModello&)> inserisci_;
    zel::db::Dataset scelte_, righe_, tag_;
};

class TFTemplateDoc : public TShapedForm {
public:
    TFTemplateDoc(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFTemplateDoc() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_TemplateDoc.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrecedente = nullptr, *BtnSeguente = nullptr, *BtnUltimo = nullptr,
              *BtnNuovo = nullptr, *BtnModifica = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr,
              *BtnTest = nullptr, *BtnModificaRiga = nullptr, *BtnAggiungiArticolo = nullptr,
              *BtnAggiungiRigaLibera = nullptr, *BtnCancellaRiga = nullptr, *BtnTagClienti = nullptr,
              *BtnTagCustom = nullptr, *BtnAggiungiTag = nullptr, *BtnEliminaTag = nullptr;
    zel::ui::TEdit *TMPL_DOC = nullptr, *NuovoTag = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TLabel* LabTMPL_DOC = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsTagClienti = nullptr, *DsTag = nullptr;
    zel::ui::TDBGrid *GrRighe = nullptr, *GrTagClienti = nullptr, *GrTag = nullptr;
    zel::ui::TPageControl* PagTag = nullptr;
    zel::ui::TTabSheet *PagClienti = nullptr, *PagCustom = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;

    void PrimoClick();
    void PrecedenteClick();
    void SeguenteClick();
    void UltimoClick();
    void NuovoClick();
    void ModificaClick();
    // Posts the template (and what is pending), back to browse.
    void SalvaClick();
    // After "Cancellare il modello documento?".
    void CancellaClick();
    // "Test Modello": the preview for this template, its customer chosen there.
    void TestClick();
    void ModificaRigaClick();
    void AggiungiArticoloClick();
    void AggiungiRigaLiberaClick();
    void CancellaRigaClick();
    void AggiungiTagClick();
    void EliminaTagClick();
    void PaginaTagClick(zel::ui::TObject* Sender);
    // Rebuilds the placeholders the free-row window offers.
    void TemplateLabelClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    TStatoModello Stato() const { return stato_; }
    const TModelloDoc& Corrente() const { return m_; }
    const std::vector<TRigaModello>& Righe() const { return righe_; }
    const std::vector<TTagModello>& Tag() const { return tag_; }

private:
    void Carica();            // the templates, on the same one when it is still there
    void Mostra(std::size_t i);
    void MostraDettagli();
    bool PostaModello();      // the fields into the template, written; false after the message
    // The item window for an item row, the free-row window otherwise.
    void ApriRiga(TRigaModello r, bool articolo);
    std::vector<std::string> Segnaposto() const;
    TAmbienteRecord amb_;
    TStatoModello stato_ = TStatoModello::Browse;
    std::vector<TModelloDoc> modelli_;
    std::size_t pos_ = 0;
    TModelloDoc m_;
    std::vector<TRigaModello> righe_;
    std::vector<TTagModello> tag_;
    std::vector<TTagCliente> tagClienti_;
    zel::db::Dataset dsRighe_, dsTagClienti_, dsTag_;
};

}  // namespace zelvora
