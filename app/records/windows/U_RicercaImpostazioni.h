/*
 * Declares a modal window whose controls are tied by event handlers to a rules object that holds
 * the data. The control pointers start null, and the window owns the rules through regole_. The
 * search panel creates the window, calls SetIDRICERCAM with the search to edit, and only then
 * shows it.
 */
#pragma once
// TFRicercaImpostazioni: the search settings window over the rules of
// TRicercaImpostazioni. Opened modally by the search window's settings button on
// that search's table; the search reloads its definition afterwards.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Comuni.h"
#include "app/records/U_RicercaImpostazioni.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRicercaImpostazioni : public TShapedForm {
public:
    explicit TFRicercaImpostazioni(zel::ui::TComponent* AOwner);
    ~TFRicercaImpostazioni() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RicercaImpostazioni.zfm

    zel::ui::TComboBox *cxTabelle = nullptr, *cxMaiuscole = nullptr, *cxMinuscole = nullptr, *cxNumeri = nullptr;
    zel::ui::TCheckBox *cxIntelligente = nullptr, *cxOrdinamento = nullptr;
    zel::ui::TDataSource* DsCampi = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TEdit* cxMaxRecord = nullptr;
    ZelBitBtn *cxSU = nullptr, *cxGIU = nullptr, *Modifica = nullptr, *Salva = nullptr, *Annulla = nullptr;

    void SetIDRICERCAM(int v);
    // regole_ is dereferenced without a check, so call this only while it holds an object, and do
    // not keep the reference beyond the window's life.
    TRicercaImpostazioni& Regole() { return *regole_; }

    void TabellaCambiata();
    void ModificaClick();
    void SalvaClick();
    void AnnullaClick();
    void SuClick();
    void GiuClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void PuoChiudere(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();
    void Stato();
    void Raccogli();
    int IdSelezionato() const;
    TAmbienteComuni amb_;
    // Declared after amb_, so it is built after the environment and destroyed before it.
    std::unique_ptr<TRicercaImpostazioni> regole_;
    std::vector<TVoce> tabelle_;
    zel::db::Dataset campi_;
    bool cambia_ = false;
};

}  // namespace zelvora
