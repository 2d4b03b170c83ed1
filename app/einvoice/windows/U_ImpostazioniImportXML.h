#pragma once
// TFImpostazioniImportXML ("Impostazioni importazione fatture"): the import
// settings of received invoices, shown modally by the import window. Every row
// edited is written at once; "Modifica" opens the grids, "Salva" closes them.
#include "app/core/windows/WindowsForms.h"
#include "app/einvoice/S_ImpostazioniImportXML.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImpostazioniImportXML : public TShapedForm {
public:
    enum class TStato { stClose, stBrowse, stEdit, stInsert };

    explicit TFImpostazioniImportXML(zel::ui::TComponent* AOwner);
    ~TFImpostazioniImportXML() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImpostazioniImportXML.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagAcquisto = nullptr, *PagVendita = nullptr, *PagIva = nullptr;
    zel::ui::TDataSource *DsAcquisto = nullptr, *DsVendita = nullptr, *DsIva = nullptr;
    // The document kinds of the sales page's "Documento" list: ID_NOMEDOC, NOMEDOC, COD_TD.
    zel::ui::TDataSource* DsDocumenti = nullptr;
    zel::ui::TDBGrid *GrAcquisto = nullptr, *GrVendita = nullptr, *GrIva = nullptr;
    zel::ui::TButton *btnModifica = nullptr, *btnSalva = nullptr;

    // The causal pages the invoice's direction allows (ACQ_VEN: 0 none, 2 sales,
    // 1 and 3 purchases), that page shown; `modifica` opens the grids at once.
    void Direzione(int acqVen, bool modifica);
    TStato Stato() const { return stato_; }

    void ModificaClick();
    void SalvaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void SetStato(TStato s);
    // Runs on the main connection; an error is shown and false returned.
    bool Lavoro(const std::function<void(zel::db::Transaction&)>& f);
    zel::db::Dataset acquisto_, vendita_, iva_, documenti_;
    TStato stato_ = TStato::stClose;
};

}  // namespace zelvora
