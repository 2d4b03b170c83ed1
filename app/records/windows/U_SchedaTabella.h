#pragma once
// A registry card over one plain table (TRigaScheda): the controls named after
// the columns show and take the row's values; the card adds its own checks.
#include <map>
#include <memory>
#include <string>

#include "app/records/U_RigaScheda.h"
#include "app/records/windows/U_ContattiScheda.h"
#include "app/records/windows/U_LookupScheda.h"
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
    // The e-mail and phone pages of a card with contacts (see Contatti).
    void RigaEmailClick();
    void AggiungiEmailClick();
    void ModificaEmailClick();
    void EliminaEmailClick();
    void RigaTelefonoClick();
    void AggiungiTelefonoClick();
    void ModificaTelefonoClick();
    void EliminaTelefonoClick();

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
    // Before PreparaTabella: the drop-down named after `colonna` lists `quale`; the
    // column keeps its stored value unless the user picks a row.
    void Lookup(const std::string& colonna, TElenco quale);
    // ... lists the rows `leggi` gives (a list kept by the shared lookup module).
    void Lookup(const std::string& colonna, std::function<std::vector<TVoceElenco>()> leggi);
    // Before PreparaTabella: the record's e-mails and phones (subject letter `chi`)
    // on the form's lbEmail/edEmail/edEmailDes and lbTelefoni/edTelTipo/edTelNum,
    // written and deleted by the save in its transaction; a new row gets PRE `pre`.
    void Contatti(const char* chi, int pre = 0);

private:
    std::map<std::string, std::unique_ptr<TLookupScheda>> lookup_;
    bool InModifica() const { return frmStato() == stEdit || frmStato() == stInsert; }
    const char* chi_ = nullptr;
    std::vector<rEMAIL> email_;
    std::vector<rTELEFONI> telefoni_;
    std::vector<int> emailTolte_, telefoniTolti_;
    std::unique_ptr<TEmailScheda> listaEmail_;
    std::unique_ptr<TTelefoniScheda> listaTelefoni_;
    TRigaScheda riga_;
    std::string domanda_;
};

}  // namespace zelvora
