#pragma once
// TFDocumento: what every sales-document editor shares, without controls of its
// own: the program's document environment, the document it edits (TDocumento,
// one model for every editor), the warning box, the preview and print with the
// choice of another template when the name's is missing, the PDF of a posted
// document beside its journal entry, the expense names and the sales-preferences
// drawer. The editors derive from it and add their controls.
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ControlliPA.h"
#include "app/documents/U_PickOrder.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_RicevuteBancarie.h"
#include "app/documents/U_StampaInvio.h"
#include "app/records/U_EditorComuni.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliDB;
class TVariabiliINI;

struct TAmbienteDocumenti {
    TAmbienteDocumento Documento;
    IStampaDocumentoPtr Stampa;         // null: no report host in this program
    ICostruttoreFatturaPtr Fattura;     // null: no e-invoice builder wired
    IInvioSdiPtr Sdi;                   // null: no user-service sending
    // Stores the saved document's PDF beside the journal entry it was posted to
    // (ID_DOC, ID_PN); null: no report host in this program.
    std::function<void(int ID_DOC, int ID_PN)> PdfPrimaNota;
    // Business-to-business e-invoicing is on for the open company (null: off).
    std::function<bool()> B2BAttivo;
    std::string CartellaAzienda;        // "Az1\"
    std::string ScambioDir;             // where a mailed document's PDF is written (trailing delimiter)
    std::string CartellaInvio;          // the outgoing e-invoices (images folder + "OUT/")
    // The company's TipoConnessioneB2B: not 0, e-invoices leave through another channel (null: 0).
    std::function<int()> TipoConnessioneB2B;
    // The company's receiving certified mailbox (null: not known, taken as set).
    std::function<std::string()> PecRicezione;
    // The creditor of bank receipts from the company record, with the bank and SIA code
    // last used, and their write-back (null: "Gestione effetti" has no company record).
    std::function<TAziendaRiba()> AziendaRiba;
    std::function<void(const std::string& BANCA_RIBA, const std::string& COD_SIA)> SalvaBancaRiba;
    // Now (date and hour): a new document's date and its goods' leaving time (null: the clock).
    std::function<zel::TDateTime()> Oggi;
    bool Debug = false;                                // the program's debug switch
    std::function<TAziendaControlliPA()> AziendaPA;  // the company record's e-invoice identity
    // "Listini": the customer price-list view for (customer, row's item, document,
    // IvaInc), opened or closed (null: the button does nothing).
    std::function<void(int ID_CLI, int ID_AAA, int ID_DOC, int IvaInc)> Listini;
    // The settings the sales preferences edit: the company's and this workstation's
    // (null or returning null: that page writes nothing).
    std::function<TVariabiliDB*()> VarDB;
    std::function<TVariabiliINI*()> VarIni;
    std::string ImpCustom;  // the custom terminal's saved import mapping
    // The pick-order package: the company record's data (null: none), the program folder
    // (the export database is made there) and the report folder (the company logo).
    std::function<TAziendaPickOrder()> AziendaPickOrder;
    std::string ProgramDir, ReportDir;
};

class TFDocumento : public TShapedForm {
public:
    TFDocumento(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);

    TDocumento& Documento() { return doc_; }

protected:
    void Avvisa(const std::string& t);
    // A number typed in a head or row field, read by the program's one rule (empty: no
    // value); what it cannot read, or a fraction where a whole number goes, is refused
    // naming the field, whose focus comes back.
    bool Numero(zel::ui::TEdit* e, const std::string& nome, bool intero, std::optional<zel::Currency>& valore);
    // The head's discount chain ("10+5"), refused the same way when a term cannot be read.
    bool ScontoTestata(zel::ui::TEdit* e, std::string& sconto);
    // Brings a refused field forward; a window whose fields sit on hidden pages shows the page first.
    virtual void FocalizzaCampo(zel::ui::TWinControl* e);
    // The document's preview ("Anteprima") or its print ("Stampa": the preview ready
    // to print on the name's printer and copies); a missing template offers the
    // type's templates, and the document prints with the one picked.
    void Anteprima(bool stampa);
    // After a save that posted the document: its PDF beside the journal entry. False,
    // with the reason in `errore`, when it cannot be stored (the save stands).
    bool PdfPrimaNota(std::string& errore);
    // The three expense labels take the company's invoice expenses' names.
    void EtichetteSpese(zel::ui::TLabel* sp1, zel::ui::TLabel* sp2, zel::ui::TLabel* sp3);
    // The sales preferences ("Preferenze documenti di vendita"), centred over the editor.
    void Cassetto();
    // A key chosen in one of the head's lists or searches, by its column's name, into
    // the document being edited: the document follows it (prices, VAT, instalments,
    // charges, totals). Nothing while browsing, and a name it does not know changes nothing.
    void ImpostaTestata(const std::string& campo, int v);
    // The shared edit styles while the document edits, the browse ones otherwise: the
    // editors' background (another while focused) and the grid's rows (its current row
    // in the focused colour). A transport document no invoice will take is browsed in
    // the disabled style. A colour the grid's own drawing gives a cell stays.
    void StiliStato(std::initializer_list<zel::ui::TWinControl*> editori, zel::ui::TDBGrid* griglia);
    // Row i goes once the user confirms; a delivery note's row of a deferred invoice is
    // refused by the document itself, without a question first. True when it went.
    bool EliminaRigaConfermata(std::size_t i);

    TAmbienteDocumenti amb_;
    TDocumento doc_;

private:
    // A shared style by name in this workstation's colours.
    std::optional<TStile> Stile(const std::string& nome) const;
    mutable std::optional<TColoriGriglia> colori_;
    bool stiliModifica_ = false;
    bool bloccato_ = false;  // browsing a transport document no invoice will take
    std::set<zel::ui::TWinControl*> stilati_;  // the controls whose focus and drawing follow the styles
};

}  // namespace zelvora
