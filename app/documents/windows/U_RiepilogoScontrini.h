#pragma once
// TFRiepilogoScontrini ("Riepilogo scontrini"): a named customer's receipts up to
// a date gathered into numbered summaries, on trial or for good; earlier
// summaries listed for reprinting, a receipt taken back out of one.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_RiepilogoScontrini.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

struct TAmbienteDocumenti;

// Registers TFRiepilogoScontrini (the main window's "FRiepilogoScontrini").
void RegistraRiepilogoScontrini();

class TFRiepilogoScontrini : public TShapedForm {
public:
    TFRiepilogoScontrini(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFRiepilogoScontrini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RiepilogoScontrini.zfm

    ZelBitBtn *botNuovo = nullptr, *botRistampa = nullptr, *Ok = nullptr, *No = nullptr, *botOkR = nullptr,
              *botNoR = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *tabNuovo = nullptr, *tabRiemetti = nullptr;
    zel::ui::TLabel *lblData = nullptr, *lblTotali = nullptr;
    zel::ui::TDateTimePicker* cxData = nullptr;
    zel::ui::TRadioGroup* rgTipo = nullptr;
    zel::ui::TCheckListBox* cxTR = nullptr;
    zel::ui::TDataSource* DsEmessi = nullptr;
    zel::ui::TDBGrid* gEmessi = nullptr;

    void botNuovoclick();
    void botRistampaclick();
    void cxDataPropertiesChange();
    void trChChange();
    void OkClick();
    void NoClick();
    void botOkRClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void CaricaScontrini();
    void CaricaEmessi();
    void Ristampa(int riga);
    void Recupera(int riga);
    // The summaries as the preview would list them, shown; a trial's receipts freed after.
    void MostraRiepiloghi(const std::vector<TRiepilogo>& r, bool prova);

    TAmbienteRecord amb_;
    TSelezioneDdt sel_;
    std::vector<TScontrinoEmesso> emessi_;
    std::vector<int> listaFLAG_;
    zel::db::Dataset ds_;
};

}  // namespace zelvora
