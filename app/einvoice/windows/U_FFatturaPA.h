#pragma once
// The invoice builder's window: it builds the FatturaPA file of a saved sales
// document with the program's own questions (the TD21 data, the till receipt, a file
// the schema rejects), and in debug mode stays open with the build's diagnostics or
// the file's text, the intermediary block and the causal template. "Crea XML"
// builds the document whose id is typed beside "ID Documento".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "app/documents/U_StampaInvio.h"
#include "app/einvoice/S_FatturaPA.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The writer of the open company (schema and folders included); null when none.
using TGeneratoreFatturaPA = std::function<std::unique_ptr<TFatturaPA>()>;

class TFFatturaPA : public TShapedForm {
public:
    explicit TFFatturaPA(zel::ui::TComponent* AOwner);
    ~TFFatturaPA() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FFatturaPA.zfm

    zel::ui::TPanel* Barra = nullptr;
    zel::ui::TLabel* Label1 = nullptr;
    zel::ui::TEdit* Edit1 = nullptr;
    zel::ui::TButton* Button1 = nullptr;
    zel::ui::TMemo* Memo1 = nullptr;  // diagnostics, then the text of the file written
    zel::ui::TMemo* Memo2 = nullptr;  // Intermediario.xml
    zel::ui::TMemo* Memo3 = nullptr;  // the causal template

    // Builds the file of one document; a stop or a refusal is told to the user.
    TEsitoFE FatturaPA(int idDoc, const std::vector<std::string>& allegati);
    void Button1Click();
    void FormClose(zel::ui::TCloseAction& Action);
};

// The open builder window, nullptr when none.
extern TFFatturaPA* FFatturaPA;

// Set at start-up: the writer of the open company, the program folder (its
// Intermediario.xml) and the debug switch.
void ImpostaGeneratoreFatturaPA(TGeneratoreFatturaPA generatore, std::string cartellaProgramma, bool debug);

// Builds through the window (created when missing): afterwards it is shown in
// debug mode and closed otherwise.
TEsitoFE CreaFatturaPA(int idDoc, const std::vector<std::string>& allegati);

// The farmer's self-invoice of a saved supplier order, with the user's attachments;
// what came of it is told to the user. The send/receive window, when open, shows it.
void CreaAutofatturaOrdine(const TOrdineAutofattura& ordine);
// The e-invoice of the self-invoice an automatism's run saved, with the user's
// attachments; returns what to tell the user. The send/receive window, when open, shows it.
std::string CreaAutofatturaScrittureMultiple(const TAutofatturaSalvata& a);

// The document editor's builder: the file through the window, or an error saying why not.
ICostruttoreFatturaPtr CostruttoreFatturaPAFinestra();

// Registers "TFFatturaPA" with the window registry.
void RegistraFinestraFatturaPA();

}  // namespace zelvora
