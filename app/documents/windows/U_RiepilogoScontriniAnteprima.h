#pragma once
// TFRiepilogoScontriniAnteprima ("Riepilogo scontrini anteprima"): the summaries
// of a run or of a reprint, previewed one at a time or all printed with the
// type-12 name's template; closing it after a trial frees that trial's receipts.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_RiepilogoScontrini.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TRichiestaReport;

class TFRiepilogoScontriniAnteprima : public TShapedForm {
public:
    TFRiepilogoScontriniAnteprima(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRiepilogoScontriniAnteprima() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RiepilogoScontriniAnteprima.zfm

    // The summaries to show; `diProva`: a trial run's, freed on closing.
    void Imposta(std::vector<TRiepilogo> riepiloghi, bool diProva);

    zel::ui::TLabel* lblData = nullptr;
    zel::ui::TDateTimePicker* cxData = nullptr;
    ZelBitBtn *NAV1Anteprima = nullptr, *NAV1Stampa = nullptr, *Chiudi = nullptr;
    zel::ui::TDataSource* DsDocmast = nullptr;
    zel::ui::TDBGrid* gDocmast = nullptr;

    void NAV1AnteprimaClick();
    void NAV1StampaClick();
    void ChiudiClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    // Prints (or previews) summary i; false after saying why it cannot.
    bool Stampa(std::size_t i, bool anteprima);

    TAmbienteRecord amb_;
    std::vector<TRiepilogo> riepiloghi_;
    bool diProva_ = false;
    zel::db::Dataset docmast_;
};

}  // namespace zelvora
