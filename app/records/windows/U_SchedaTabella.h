#pragma once
// A registry card over one plain table (TRigaScheda): the controls named after
// the columns show and take the row's values; the card adds its own checks.
#include <string>

#include "app/records/U_RigaScheda.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/ui/ComCtrls.h"

namespace zelvora {

class TSchedaTabella : public TSchedaBase {
public:
    TSchedaTabella(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, TDefinizioneScheda def,
                   std::string domandaCancella);
    TRigaScheda& Riga() { return riga_; }
    // The page buttons: their Tag is the page's index in "Pagine".
    void PaginaClick(zel::ui::TObject* Sender);

protected:
    // After LoadForm.
    void PreparaTabella(bool perNumero = true) { Prepara(riga_.Definizione().Tabella, riga_.Definizione().Chiave, perNumero); }
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override { riga_.Cancella(k); }
    // The row's defaults of a new record (after N and D).
    virtual void Predefiniti() {}
    // Checks before the save (false: not saved; the card said why).
    virtual bool Controlla() { return true; }
    // Runs in the save's transaction after the row is written.
    virtual void SalvaAncora(zel::db::Transaction&, int) {}
    void Riempi();

private:
    TRigaScheda riga_;
    std::string domanda_;
};

}  // namespace zelvora
