#pragma once
// TFParametriGlobali ("Parametri globali"): the server diagnostics for installers
// and support, opened by the maintenance window's "Avanzate": the settings the
// program derived, the server's users, version, backup, ping and port, the state
// of its service, and the hand-off to the elevated setup tool. Thin over
// U_ParametriGlobali of the rules.
#include <string>
#include <vector>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The administrator actions of the program (AzioniAdminDelProgramma) with the
// operator told: what was done with the office folder, a failure ("Errore comando
// privilegiato:" and the tool's message, or why it could not run) and, in
// developer mode, the tool's log offered. True when nothing failed. `avvio`
// empty: pkexec.
bool EseguiAzioniAdmin(TVarGlob& g, const TServerFirebird& fb, TAzioniAdmin azioni, const CAvvioElevato& avvio = {});

class TFParametriGlobali : public TShapedForm {
public:
    TFParametriGlobali(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ParametriGlobali.zfm

    void MostraParametri();
    zel::ui::TForm* ApriTestConnessione();

    void cxCaricaDatiClick();
    void cxTestConnessioneClick();
    void cxMostraClick();
    void cxAggiungiClick();
    void cxModificaClick();
    void cxCancellaClick();
    void cxTestUtenteClick();
    void cxTestConnessioniClick();
    void cxBackupClick();
    void cxTestBackupClick();
    void cxInfoClick();
    void cxPingClick();
    void cxTestPortaClick();
    void cxApriAliasesClick();
    void cxApriConfigClick();
    void cxTestFirebirdInstallatoClick();
    void cxStartClick();
    void cxStopClick();
    void cxAzioniAdminClick();
    void cxButton1Click();
    void FormShow();
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // The read-only fields, in the order of ParametriGlobali.
    std::vector<zel::ui::TEdit*> Valori;
    zel::ui::TEdit *edDirectorycorrente = nullptr, *edServer = nullptr, *edProtocollo = nullptr, *edUtente = nullptr,
                   *edPassword = nullptr, *edUtenteGestione = nullptr, *edPasswordGestione = nullptr;
    zel::ui::TCheckBox *cxDebug = nullptr, *cxAdmin = nullptr, *cxCreaAlias = nullptr, *cxCondividi = nullptr,
                       *cxScondividi = nullptr;
    zel::ui::TMemo* Memo = nullptr;
    ZelBitBtn *cxCaricaDati = nullptr, *cxTestConnessione = nullptr, *cxMostra = nullptr, *cxAggiungi = nullptr,
              *cxModifica = nullptr, *cxCancella = nullptr, *cxTestUtente = nullptr, *cxBackup = nullptr,
              *cxInfo = nullptr, *cxPing = nullptr, *cxTestPorta = nullptr, *cxApriAliases = nullptr,
              *cxApriConfig = nullptr, *cxTestFirebirdInstallato = nullptr, *cxStart = nullptr, *cxStop = nullptr,
              *cxAzioniAdmin = nullptr, *cxGet = nullptr, *cxTestConnessioni = nullptr, *cxTestBackup = nullptr;

private:
    TVarGlob& G() const;
    TServerFirebird Server() const;
    // The server's user-management service, logged in as its administrator.
    zel::db::ServiceParams Amministratore() const;
    void MostraFile(const std::string& nome);
    TAmbienteManutenzione amb_;
};

}  // namespace zelvora
