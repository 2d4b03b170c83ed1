#pragma once
// TFContabilitaSemplificataMancatiIncassiPagamenti ("Mancata incassi e pagamenti"),
// from the journal preferences under simplified accounting regime 2: the paid
// due dates carried over from earlier years' documents, each of which can be left
// out of the registers, and this year's due dates not yet collected or paid; each
// list previewed or printed through its template.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_RegistroIncassiPagamenti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFContabilitaSemplificataMancatiIncassiPagamenti : public TShapedForm {
public:
    TFContabilitaSemplificataMancatiIncassiPagamenti(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    ~TFContabilitaSemplificataMancatiIncassiPagamenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ContabilitaSemplificataMancatiIncassiPagamenti.zfm

    zel::ui::TSpeedButton *btnAnniPrecedenti = nullptr, *btnMancati = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagAnniPrecedenti = nullptr, *PagMancati = nullptr;
    zel::ui::TRadioGroup *rgAnniPrecedenti = nullptr, *rgMancati = nullptr;
    zel::ui::TDataSource *DsAnniPrecedenti = nullptr, *DsMancati = nullptr;
    zel::ui::TDBGrid *grAnniPrecedenti = nullptr, *grMancati = nullptr;

    // The two templates: the report folder + "39-Scadenziario/...".
    std::string ReportAnniPrecedenti, ReporMancatiIncassiPagamenti;
    zel::db::Dataset& Scadenze() { return scadenze_; }

    void btnAnniPrecedentiClick();
    void btnMancatiClick();
    void rgAnniPrecedentiClick();
    void rgMancatiClick();
    void btnEscludiTuttoClick();
    void btnIncludiTuttoClick();
    void btnEscludiAnniPrecedentiClick();
    void btnVideoClick();
    void btnStampaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    bool PrimaPagina() const { return Pagine->ActivePage() == PagAnniPrecedenti; }
    void ApriScadenze();
    void Escludi(const std::vector<int>& ids, bool escludi);
    void Stampa(bool video);
    void Avviso(const std::string& t) const;

    TAmbientePrimaNota amb_;
    std::vector<TRataRegistro> rate_;
    zel::db::Dataset scadenze_;
    bool carica_ = false;
};

}  // namespace zelvora
