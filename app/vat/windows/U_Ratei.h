#pragma once
// TFRatei "Ratei e Risconti": the journal lines of one kind of accrual or deferral
// with their shares before, inside and after the fiscal year, grouped by account;
// the marked lines previewed, printed or designed through a template of the report
// folder's "50-" folder, or the grid exported. It writes nothing to the journal.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_Ratei.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFRatei (command "FRatei") with the dispatcher's window registry.
void RegistraFinestraRatei();

class TFRatei : public TShapedForm {
public:
    TFRatei(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    ~TFRatei() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Ratei.zfm

    zel::ui::TRadioGroup* Tipo = nullptr;
    zel::ui::TDBGrid* gRatei = nullptr;
    zel::ui::TDataSource* DsRR = nullptr;
    zel::ui::TComboBox* cbNomeReport = nullptr;
    zel::ui::TButton *BtnAnteprima = nullptr, *BtnStampa = nullptr, *BtnModifica = nullptr, *BtnEsporta = nullptr;

    // The lines' statement; each kind adds its condition.
    std::string Query1 = Query1Ratei;
    // The templates' folder, with a trailing '/'.
    std::string CartellaReport;
    zel::db::Dataset& RR() { return rr_; }
    // The grid's column bound to `campo` (nullptr when none).
    zel::ui::TColumn* Colonna(const std::string& campo);

    void TipoPropertiesChange();
    void BtnEsportaClick();
    void BtnAnteprimaClick() { cbNomeReportButtonClick(1); }
    void BtnStampaClick() { cbNomeReportButtonClick(2); }
    void BtnModificaClick() { cbNomeReportButtonClick(3); }
    void gRateiID_PNPropertiesButtonClick();
    void gRateiCCOPropertiesButtonClick();
    void gRateiSTAMPAHeaderClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void cbNomeReportButtonClick(int bottone);
    void ImpostaIntestazioneStampa(bool segno);
    std::string FileGriglie() const;
    std::string ResDir() const;
    TAmbienteRegistriIva amb_;
    zel::db::Dataset rr_;
};

}  // namespace zelvora
