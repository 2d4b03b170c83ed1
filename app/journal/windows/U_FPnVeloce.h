#pragma once
// TFPnVeloce ("Inserimento rapido"): the quick entry of a purchase invoice as cost
// lines, thin over TPnVeloce; opened by the journal-entry window for a quick-entry
// causal and writing into that window's entry on "Ok".
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_PnVeloce.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPrimaNota;

class TFPnVeloce : public TShapedForm {
public:
    // fileGriglie: the workstation's grid-layout file; the cost-line and VAT-line
    // grids are laid out from it when the window opens and stored there when it
    // closes ("" keeps the grids as designed).
    TFPnVeloce(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, TDialoghiPN dialoghi,
               std::string fileGriglie = {});
    ~TFPnVeloce() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FPnVeloce.zfm

    zel::ui::TEdit *ID_FOR = nullptr, *NDOCALFA = nullptr, *DATDOC = nullptr, *NPROT = nullptr, *ID_PAG = nullptr,
                   *CAUSALE = nullptr;
    zel::ui::TLabel *FORNITORE = nullptr, *Registro_Iva = nullptr;
    zel::ui::TDataSource *DsPNCONT = nullptr, *DsREIV = nullptr, *DsSCADFA = nullptr;
    zel::ui::TDBGrid *GrPNCONT = nullptr, *GrREIV = nullptr, *GrSCADFA = nullptr;
    ZelBitBtn *cxOK = nullptr, *cxAnnulla = nullptr;

    // The editor that opened the window; unset when that one closes.
    TFPrimaNota* frm = nullptr;
    bool chiudi = false;

    void SetID_CAUS(int idCaus);
    void FornitoreExit();
    void DATDOCExit();
    void PagamentoExit();
    void cxOKClick();
    void cxAnnullaClick();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    TPnVeloce& Veloce() { return veloce_; }
    void Mostra();

private:
    void MostraTotali();
    // The layouts of the cost-line and VAT-line grids, from and into fileGriglie_.
    void ApriGriglie();
    void SalvaGriglie();
    TDialoghiPN dlg_;
    std::string fileGriglie_;
    TPnVeloce veloce_;
    zel::db::Dataset pnc_, reiv_, scad_;
    bool carica_ = false;
};

// The quick entry open now (nullptr when none).
extern TFPnVeloce* FPnVeloce;

}  // namespace zelvora
