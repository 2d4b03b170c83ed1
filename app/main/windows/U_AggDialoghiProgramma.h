#pragma once
// The upgrade engines' dialogs as the program answers them: its message boxes,
// the event loop between steps, and the progress windows shown while they run.
#include <memory>
#include <string>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggDialoghi.h"
#include "app/admin/U_FmsgAgg.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The window of the instruction-file engine's progress (TFAggMsgNew's state).
class TFAggMsgNewFinestra : public TShapedForm {
public:
    explicit TFAggMsgNewFinestra(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAggMsgNew.zfm
    // Shows `stato` as it is now: one line per database, the bar on the focused one.
    void Mostra(const TFAggMsgNew& stato);
    zel::ui::TLabel* Titolo = nullptr;
    zel::ui::TLabel* Titolo2 = nullptr;
    zel::ui::TProgressBar* Barra = nullptr;
    zel::ui::TMemo* Annate = nullptr;
    int Ridisegni = 0;  // how many states it showed
};

// The line of a database in the progress window.
std::string RigaAvanzamento(const TFAggMsgNew::TRiga& r);

// The ladder's progress window below the first instruction-file version (TFmsgAgg's state).
class TFmsgAggFinestra : public TShapedForm {
public:
    explicit TFmsgAggFinestra(zel::ui::TComponent* AOwner);
    void Mostra(const TFmsgAgg& stato);
    zel::ui::TLabel* Ltitolo = nullptr;
    zel::ui::TLabel* Lanno = nullptr;
    zel::ui::TLabel* Txt = nullptr;
    zel::ui::TProgressBar* Barra = nullptr;
};

class TDialoghiAggProgramma : public IAggDialoghi {
public:
    void ShowMessage(const std::string& text) override;
    void Avviso(const std::string& text) override;
    void MessaggioDebug(const std::string& text) override;
    void ProcessMessages() override;
    void Avanzamento(TFAggMsgNew& stato) override;
    void Avanzamento(TFmsgAgg& stato) override;

    // The windows of the last run (kept by the application until it ends).
    TFAggMsgNewFinestra* FinestraNew = nullptr;
    TFmsgAggFinestra* FinestraScala = nullptr;
};

}  // namespace zelvora
