#pragma once
// TFCassettoRegCassa ("Opzioni registratore di cassa"): which register this
// workstation's till uses, its switches, and the payment kinds with the account
// their takings are posted to; "Chiusura giornaliera" opens the list of the
// day's closures. The register, the new row and the report switch are stored
// when the window closes, the other switches as they change.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_CampagnaPremi.h"
#include "app/pos/U_TipiIncasso.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistratoreCassa;
class TVariabiliINI;
class TVariabiliDB;
class TSQLConnection;

class TFCassettoRegCassa : public TShapedForm {
public:
    TFCassettoRegCassa(zel::ui::TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini, TVariabiliDB* vdb);
    ~TFCassettoRegCassa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoRegCassa.zfm

    zel::ui::TButton *BtnVarie = nullptr, *BtnTipoIncassi = nullptr, *BtnPremiClienti = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagVarie = nullptr, *PagTipiIncasso = nullptr, *PagPremi = nullptr;
    zel::ui::TEdit *CAMPAGNA = nullptr, *Premio = nullptr, *DAL = nullptr, *AL = nullptr;
    zel::ui::TLabel *PremioDes = nullptr, *LabStato = nullptr;
    zel::ui::TButton *BtnNuovaCampagna = nullptr, *BtnAttiva = nullptr;
    zel::ui::TComboBox *Cassa = nullptr, *Listino = nullptr;
    zel::ui::TCheckBox *NuovaRiga = nullptr, *StampaReport = nullptr, *ShoppingPlus = nullptr,
                       *CassaCumulativo = nullptr, *CassaPagamentoMultiplo = nullptr;
    zel::ui::TButton* btnChiusuraGiornaliera = nullptr;
    zel::ui::TDataSource* DsTipiIncasso = nullptr;
    zel::ui::TDBGrid* GrigliaTipiIncasso = nullptr;
    zel::ui::TButton *BtnSalva = nullptr, *BtnModifica = nullptr, *BtnAggiungi = nullptr, *BtnCancella = nullptr;

    // The classic till that opened the window (its title follows the register).
    void SetFrm(TFRegistratoreCassa* f) { frm_ = f != nullptr; }
    // The price list of that till's open receipt (-1: opened otherwise).
    void SetID_L(int ID);
    // The payment-kind grid's state: 1 browse, 2 edit, 3 insert.
    int FfrmStato() const { return stato_; }

    void BtnVarieClick();
    void BtnTipoIncassiClick();
    void BtnPremiClientiClick();
    void PremioExit();
    void BtnNuovaCampagnaClick();
    void BtnAttivaClick();
    void ShoppingPlusClick();
    void CassaCumulativoClick();
    void CassaPagamentoMultiploClick();
    void btnChiusuraGiornalieraClick();
    void BtnSalvaClick();
    void BtnModificaClick();
    void BtnAggiungiClick();
    void BtnCancellaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void CaricaTipi();
    void Stato(int s);
    TTipoIncasso Corrente() const;
    void MostraCampagna();
    void CampagnaModificabile(bool si);
    // The campaign as the controls hold it.
    TCampagnaPremi CampagnaDaControlli() const;

    TSQLConnection& dati_;
    TVariabiliINI* ini_ = nullptr;
    TVariabiliDB* vdb_ = nullptr;
    bool frm_ = false, apertura_ = true;
    int stato_ = 1;
    std::vector<int> casse_, listini_;
    int FID_L = -1;
    zel::db::Dataset tipi_;
    TCampagnaPremi campagna_;
    bool campagnaInModifica_ = false;
};

}  // namespace zelvora
