#pragma once
// TFDebugTotali: the totals debug window. With the program's debug switch on it
// is created once at start-up and installed as the totals' watcher: each totals
// computation refills its per-rate grid and its total labels, each journal
// posting rewrites its trace list. Hidden until asked for.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_CalcoloTotali.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDebugTotali : public TShapedForm, public IDebugTotali {
public:
    explicit TFDebugTotali(zel::ui::TComponent* AOwner);
    ~TFDebugTotali() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_DebugTotali.zfm

    void Totali(const TRisultatoTotali& r) override;
    void InizioScrittura() override;
    void Traccia(const std::string& riga) override;

    zel::ui::TDataSource* DsAccIva = nullptr;
    zel::ui::TDBGrid* GrigliaIva = nullptr;
    zel::ui::TLabel *lblMerce = nullptr, *lblSpese = nullptr, *lblRaee = nullptr, *lblSconto = nullptr,
                    *lblImponibile = nullptr, *lblIva = nullptr, *lblProv = nullptr, *lblFattura = nullptr,
                    *lblDaPagare = nullptr;
    zel::ui::TMemo* Lista = nullptr;
    const zel::db::Dataset& AccIVA() const { return accIva_; }

private:
    zel::db::Dataset accIva_;
};

// The program's start: with `debug` on, creates the window once (owned by
// `AOwner`), makes it the totals' watcher and adds to `comandi` the command
// "Debug totali" (Ctrl+Shift+T) that shows it; otherwise nothing. Returns the
// window (nullptr with debug off).
TFDebugTotali* AttivaDebugTotali(zel::ui::TComponent* AOwner, zel::ui::TActionList* comandi, bool debug);

}  // namespace zelvora
