#pragma once
// TFFattureDifferiteD ("Fatture differite"): the editor of the invoices one
// deferred-invoicing run made. It moves over those invoices only ("Fattura 2 di
// 3"), shows their rows grouped by the delivery note each belongs to, and edits,
// saves, previews and prints them through the same document model as every
// editor. In the row grid, while the invoice is edited, Insert adds a row (the
// invoice's alone), Ctrl+Del deletes one, F5 turns a row into a free-text row and back.
// Outside a trial the navigator also makes a new invoice of the run's name (for the
// customer chosen, with rows of its own) and deletes one, its notes given back.
#include <map>
#include <string>
#include <vector>

#include "app/core/windows/U_NAV.h"
#include "app/documents/windows/U_Documento.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFFattureDifferiteD : public TFDocumento {
public:
    TFFattureDifferiteD(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFFattureDifferiteD() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FattureDifferiteD.zfm

    // The run's invoices, in the order made; `prova`: a trial run (its invoices
    // are shown, not changed). Shows the first one.
    void ImpostaFatture(std::vector<int> fatture, bool prova);

    TNAV* NAV1 = nullptr;
    zel::ui::TPanel* pnSfondo = nullptr;
    zel::ui::TComboBox *cxID_NOMEDOC = nullptr, *cxReport = nullptr;
    zel::ui::TEdit *NUMDOC = nullptr, *DATDOC = nullptr, *SCONTO = nullptr, *SCONTOC = nullptr, *SP1 = nullptr,
                   *SP2 = nullptr, *SP3 = nullptr, *SP1_PER = nullptr, *SP2_PER = nullptr, *SP3_PER = nullptr;
    zel::ui::TCheckBox* IVAINC = nullptr;
    zel::ui::TLabel *labContatore = nullptr, *labRB = nullptr, *ALFADOC = nullptr, *RAGIONE = nullptr,
                    *CCC_INDIRIZZO = nullptr, *SCONTO_CLI = nullptr, *LabSP1 = nullptr, *LabSP2 = nullptr,
                    *LabSP3 = nullptr, *BANCA_DES = nullptr, *TOTMERCE = nullptr, *TOTSCONTO = nullptr, *TOTSPESE = nullptr,
                    *TOTIMPONIBILE = nullptr, *TOTIVA = nullptr, *TOTALEFATTURA = nullptr, *TOTALEDAPAGARE = nullptr,
                    *RAEE_TOT = nullptr, *TOTPROV = nullptr;
    // The head's keys chosen from the shared lists and the bank search.
    zel::ui::TLookupEdit *LISTINO = nullptr, *VALUTA = nullptr, *PAGAMENTO = nullptr, *TIPOIVA = nullptr,
                         *SP1_IVA = nullptr, *SP2_IVA = nullptr, *SP3_IVA = nullptr;
    zel::ui::TDBPopupEdit *BANCA = nullptr, *CLIENTE = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsIva = nullptr, *DsScelte = nullptr;
    zel::ui::TDBGrid *DEFAULT = nullptr, *GridIva = nullptr;
    // The item search of the rows' "Articolo" (none without the shared searches).
    TPannelloRicerca* popAAA = nullptr;
    zel::ui::TEditRepositoryItem* cxPopAAA = nullptr;

    // While an invoice is edited: asked whether to save it; a failed save keeps it open.
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void FormResize();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormKeyUp(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // A new row of the grid (Insert while the invoice is edited): the invoice's alone.
    void DOCDETNewRecord();
    void GdettEnter();
    void GdettExit();
    void DOCMASTIVAINCChange();
    void cxID_NOMEDOCPropertiesInitPopup();
    void cxID_NOMEDOCPropertiesCloseUp();
    // The template chosen becomes the invoice name's at once.
    void cxReportPropertiesEditValueChanged();
    void NAV1PrimoClick();
    void NAV1precedenteClick();
    void NAV1seguenteClick();
    void NAV1ultimoClick();
    void NAV1refreshClick();
    // A new invoice of the run's name: the customer is chosen while it is new; once
    // saved it is the run's last.
    void NAV1newClick();
    void NAV1EditClick();
    void NAV1SalvaClick();
    // The invoice deleted after asking (TDocumento::Cancellazione); the one before
    // it shows, else the one after.
    void NAV1cancellaClick();
    void NAV1cassettoClick();
    void NAV1AnteprimaClick();
    void NAV1StampaClick();

    int FnFatture() const { return static_cast<int>(fatture_.size()); }
    bool diProva() const { return prova_; }

private:
    void Navigatore();
    // The invoice at position i of the run (0-based).
    void Vai(int i);
    // The current invoice, deleted, leaves the run: the one before (or after) is shown.
    void Tolta();
    // Head, rows and totals of the current invoice; the controls follow its state.
    void DOCMASTAfterScroll();
    void SetfrmStato();
    void MostraRighe();
    void MostraTotali();
    // Row i of the grid as the document has it.
    void MostraRiga(std::size_t i);
    // "Articolo" edits with the item search, or as text on a free-text row.
    void DEFAULTMEMOGetProperties();
    // The description of a VAT code, read once.
    std::string Aliquota(int ID_IVA);
    // The price and total columns as the invoice types its prices (IVAINC).
    void ColonnePrezzo();
    // A cell typed in the row grid, into the current row.
    void RigaCambiata(const std::string& campo);
    // The head's typed fields into the invoice; false after the message at the first
    // one that cannot be read.
    bool LeggiTestata();
    // A key chosen in the head: the invoice follows it (rows, expenses, totals).
    void SceltaTestata(const std::string& campo, int v);
    void MostraChiavi();
    // The customer chosen for a new invoice: the head takes the customer's data.
    void Cliente(int ID_CLI);
    // F5 in the row grid.
    void RigaLiberaF5();
    // Ctrl+Del in the row grid: the invoice's own row goes after asking; a note's row is refused.
    void EliminaRiga();
    // The focus on the current row's "Articolo".
    void SuArticolo();
    // The invoice names (type 10) the drop-down offers: all, or those whose series
    // has a number (NUM > 0).
    void CaricaNomi(bool soloNumerati);
    // The templates of the type's report folders, the name's own chosen.
    void DOCMASTID_NOMEDOCChange();

    std::vector<int> fatture_;
    int corrente_ = -1;
    int nome_ = 0;  // the run's invoice name, for a new invoice
    bool prova_ = false;
    bool inGriglia_ = false;  // the row grid has the focus (between GdettEnter and GdettExit)
    bool carica_ = false;
    std::vector<int> nomi_;  // the drop-down's ID_NOMEDOC, by item
    std::map<int, std::string> aliquote_;  // VAT code -> description
    zel::db::Dataset righe_;
    zel::db::Dataset iva_;
    zel::db::Dataset scelte_;  // what the lists and the bank search write
};

}  // namespace zelvora
