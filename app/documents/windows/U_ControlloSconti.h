#pragma once
// TFControlloSconti ("Controllo Sconti"): the deferred invoices in which the customer
// discount may have been applied twice, shown after connecting when there are any.
// "<<<" opens one in the sales-document editor, "***" takes it as correct.
// Thin handlers over app/documents/U_ControlloSconti.h.
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ControlloSconti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFControlloSconti, the window the post-connect check creates once.
void RegistraControlloSconti();

class TFControlloSconti : public TShapedForm {
public:
    TFControlloSconti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFControlloSconti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloSconti.zfm

    zel::ui::TLabel* Intestazione = nullptr;
    zel::ui::TDataSource* DsSconti = nullptr;
    zel::ui::TDBGrid* GrSconti = nullptr;

    // The invoice of the current row into the sales-document editor, created when absent.
    void ApriClick();
    // Asked first; "OK" marks the invoice of the current row correct and drops the row.
    void CorrettoClick();
    void FormShow();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    const std::vector<TFatturaSconti>& Fatture() const { return fatture_; }

private:
    void Carica();
    const TFatturaSconti* Corrente() const;

    TAmbienteRecord amb_;
    std::vector<TFatturaSconti> fatture_;
    zel::db::Dataset sconti_;
};

}  // namespace zelvora
