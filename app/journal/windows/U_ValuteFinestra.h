#pragma once
// TFValute "Valute": the currency card on the record navigator; a new currency is
// copied into the adjacent fiscal year. TFSistemaValute "Sistema Valute": moves
// what still uses an old currency to a currency of the current list, then
// deletes, after asking, the old currencies nobody uses.
#include <vector>

#include "app/journal/U_Valute.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFValute : public TSchedaBase {
public:
    TFValute(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFValute() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ValuteFinestra.zfm

    zel::ui::TLabel *Label1 = nullptr, *lblN = nullptr;
    zel::ui::TEdit *DIVISA = nullptr, *CODICE = nullptr, *SIMBOLO = nullptr, *DATA = nullptr, *CAMBIO = nullptr;
    zel::ui::TCheckBox* LOCALE = nullptr;

    // The "Valuta" label: the replacement of the old list.
    void Label1Click();
    // Closing frees the window (the registry forgets it).
    void FormClose(zel::ui::TCloseAction& Action);
    const TValuta& Valuta() const { return v_; }

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override { return DomandaCancellaValuta(v_.DIVISA); }
    void CancellaRecord(int k) override;

private:
    void Riempi();
    TAmbienteSchedeContabili amb_;
    TValuta v_;
};

class TFSistemaValute : public TShapedForm {
public:
    TFSistemaValute(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFSistemaValute() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SistemaValute.zfm

    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TDataSource *DsValute = nullptr, *DsCorrenti = nullptr;
    // The "Nuova Valuta" cells' list: the current currencies by code and name.
    zel::ui::TEditRepositoryItem* LkNuova = nullptr;
    zel::ui::TButton *cxCambia = nullptr, *cxAnnulla = nullptr;

    // Replaces automatically what it can; true when currencies are left to choose
    // (the window is then shown). With nothing left the old list is offered for deletion.
    bool Prepara();
    void cxCambiaClick();
    void cxAnnullaClick();
    // Enter: the next control (Shift: the previous); Esc closes. An open cell editor keeps both.
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void PuoChiudere(bool& CanClose);
    void Chiusura();
    const std::vector<TValutaDaScegliere>& Lista() const { return lista_; }
    zel::db::Dataset& Righe() { return righe_; }

private:
    void Ricarica();
    TAmbienteSchedeContabili amb_;
    TSistemaValute sistema_;
    std::vector<TValuta> correnti_;
    std::vector<TValutaDaScegliere> lista_;
    zel::db::Dataset righe_, correntiDs_;
    bool fatto_ = false, carica_ = false;
};

}  // namespace zelvora
