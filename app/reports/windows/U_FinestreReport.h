#pragma once
// The reports' and mail windows the dispatcher and other windows open.
namespace zelvora {

// Registers the windows the main menu opens by class name (TFImpostazioniMail,
// TFStampaDocumentoDaA, TFStatistiche ...); called once at start-up.
void RegistraFinestreReport();

// The compose window with a test message from the account.
void ApriComposizioneDiProva(int account);
// The sent-mail log (a new window each time).
void ApriMailSpedite();
// The mail preferences (one window).
void ApriPreferenzeMail();

}  // namespace zelvora
