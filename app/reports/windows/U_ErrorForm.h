#pragma once
// TReconcileErrorForm: a row the database refused while a dataset was written
// back, field by field (what we wrote, what the table holds now, what we had
// loaded), and the user's answer: skip it, cancel or correct our change, take the
// table's values, or write ours over them.
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// One data field of the failed row, its values as shown.
struct TVoceRiconciliazione {
    int Campo = 0;  // the field's index in the dataset
    std::string Nome, Nuovo, Vecchio, Corrente;
    std::string Modificato;  // typed under "Correggi"
    bool Editato = false;
};

class TReconcileErrorForm : public TShapedForm {
public:
    explicit TReconcileErrorForm(zel::ui::TComponent* AOwner);
    ~TReconcileErrorForm() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ErrorForm.zfm
    // The dialog for the failed row the handler was given (the dataset's fields read it).
    static std::unique_ptr<TReconcileErrorForm> CreateForm(zel::db::Dataset& ds, zel::db::ReconcileError& errore);

    zel::ui::TLabel* LabTipo = nullptr;
    zel::ui::TMemo* MemoErrore = nullptr;
    zel::ui::TDataSource* dsCampi = nullptr;
    zel::ui::TDBGrid* GrigliaCampi = nullptr;
    zel::ui::TRadioGroup* GruppoAzioni = nullptr;
    zel::ui::TCheckBox *cbConflitti = nullptr, *cbModificati = nullptr;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // The action chosen in the group.
    zel::db::ReconcileAction AzioneScelta() const;
    // After the dialog closed: Abort unless "OK"; for "Correggi" the typed texts
    // become the fields' new values.
    zel::db::ReconcileAction Risultato();

    void AzioniClick(zel::ui::TObject* Sender);
    void FiltriClick(zel::ui::TObject* Sender);
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

private:
    void Prepara(zel::db::Dataset& ds, zel::db::ReconcileError& errore);
    void Mostra();

    zel::db::ReconcileError* errore_ = nullptr;
    std::vector<TVoceRiconciliazione> voci_;
    std::vector<zel::db::ReconcileAction> azioni_;  // as offered in the group
    bool conflitto_ = false;
    zel::db::Dataset righe_;
    bool mostrando_ = false;
};

// The names shown for an action and for an update kind.
std::string NomeAzione(zel::db::ReconcileAction a);
std::string NomeTipoAggiornamento(zel::db::UpdateKind k);

// The reconcile handler of the program's cached datasets: shows the dialog for
// the failed row and returns the user's action.
zel::db::ReconcileAction GestisciErroreRiconciliazione(zel::db::Dataset& ds, zel::db::ReconcileError& errore);

}  // namespace zelvora
