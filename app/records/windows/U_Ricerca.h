#pragma once
// TFRicerca: the generic search window. The calling form sets the table (which
// creates the search of the shared modules' connection and lists it), the
// dataset and field that receive the chosen key; the window binds the chooser,
// the text box, the result grid and the OK button to the search's rules.
#include <functional>
#include <memory>
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjRicerca.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRicerca : public TShapedForm {
public:
    explicit TFRicerca(zel::ui::TComponent* AOwner);
    ~TFRicerca() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Ricerca.zfm

    zel::ui::TComboBox* cxCAMPI = nullptr;
    zel::ui::TEdit* cxXXX = nullptr;
    zel::ui::TDataSource* DsRicerca = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* BtnImpostazioni = nullptr;
    // The till's mode: left unticked, the window closes after each item inserted.
    zel::ui::TCheckBox* RimaniAperto = nullptr;

    zel::ui::TForm* FFrmChiamante = nullptr;
    int FTipo = 0;
    zel::db::Dataset* FCds = nullptr;        // receives the chosen key
    zel::db::Dataset* FTarget = nullptr;     // where a new record goes
    std::string FCampo_target;               // its field
    // The till's mode: with no dataset to fill, the chosen key (above 0) goes to the
    // till, which adds the item or sets the customer; the OK button reads "Inserisci".
    void ImpostaInserisci(std::function<void(int)> inserisci);
    // A new table creates its search on the grid and lists it.
    void SetTabella(const std::string& tabella);
    const std::string& Tabella() const { return FTabella; }
    TRicerca* Ricerca() const { return ricerca_.get(); }

    void CampoCambiato();
    void TestoTastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void TestoTastoSu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void GrigliaTastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void OkClick();
    // The search settings of this table, modally; then the definition is read again.
    void ImpostazioniClick();
    // Stored for the workstation at once ([RICERCA] "r").
    void RimaniApertoClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Colonne();
    void Scelte();
    void Stato();
    std::string FTabella;
    std::unique_ptr<TRicerca> ricerca_;
    std::function<void(int)> inserisci_;
    bool carica_ = false;
};

// An open search window other than `tranne` (the till reads no codes while one is open).
bool RicercaAperta(const TFRicerca* tranne = nullptr);

// Opens the search window on `tabella` without waiting (TZelFunction.Ricerca):
// the chosen row's key goes into `ds`'s field named as the search's key.
TFRicerca* ApriRicerca(zel::ui::TForm* chiamante, const std::string& tabella, int tipo, zel::db::Dataset* ds);

}  // namespace zelvora
