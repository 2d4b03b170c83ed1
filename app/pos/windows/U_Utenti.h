#pragma once
// TFUtenti ("Operatori"): the operators with their code, ledger account and
// password, and the operator proposed on this workstation. A password is typed
// masked in its own field and stored, on saving the row, as its hash only; the
// grid shows whether one is set, never what it is.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_Utenti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;
class TSQLConnection;

// Registers TFUtenti by class name.
void RegistraFinestraUtenti();

class TFUtenti : public TShapedForm {
public:
    TFUtenti(zel::ui::TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini);
    ~TFUtenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Utenti.zfm

    zel::ui::TDataSource* DsUtenti = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TEdit* Password = nullptr;
    zel::ui::TComboBox* UtentePredefinito = nullptr;
    zel::ui::TButton *BtnSalva = nullptr, *BtnModifica = nullptr, *BtnAggiungi = nullptr, *BtnCancella = nullptr;

    zel::db::Dataset& Utenti() { return utenti_; }
    int FfrmStato() const { return stato_; }  // 1 browse, 2 edit, 3 insert

    void UtentePredefinitoChange();
    void BtnSalvaClick();
    void BtnModificaClick();
    void BtnAggiungiClick();
    void BtnCancellaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica();
    void CaricaPredefinito();
    void Stato(int s);
    TUtente Corrente() const;
    // The sales editor's list of operators follows every change.
    static void AggiornaDocumenti();

    TSQLConnection& dati_;
    TVariabiliINI* ini_ = nullptr;
    bool apertura_ = true;
    int stato_ = 1;
    std::vector<int> predefiniti_;
    zel::db::Dataset utenti_;
};

}  // namespace zelvora
