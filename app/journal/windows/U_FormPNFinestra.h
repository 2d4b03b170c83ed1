#pragma once
// TFFormPN ("Template Prima Nota"): the entries of a journal-entry template, one
// at a time; "Modifica" and "Salva" correct the current one, "Salva Scritture"
// writes them all. Opened by ApriPrimaNotaNew on stored entries.
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_FormPN.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"

namespace zelvora {
class TPannelloRicerca;
}
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFFormPN : public TShapedForm, public IFinestraPrimaNota, public IFinestraFormPN {
public:
    TFFormPN(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb,
             std::function<bool(const std::string&, const std::string&, const std::string&)> domanda,
             std::string regimeIva, int ivaPerCassa);
    ~TFFormPN() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FormPN.zfm

    zel::ui::TEdit *NREG = nullptr, *DATREG = nullptr, *CAUSALE = nullptr, *NPROT = nullptr, *DATDOC = nullptr,
                   *NDOCALFA = nullptr, *INIZIO_ES = nullptr, *FINE_ES = nullptr, *REGISTRI_IVA_REGISTRO = nullptr;
    // The causal, subject and payment term shown by name; their searches (the
    // program's shared ones) open only while the entry is edited.
    zel::ui::TDBPopupEdit *CAUS_DESCON = nullptr, *CF_SOGGETTO = nullptr, *PAGAMEN_PAGAME = nullptr;
    zel::ui::TLabel *LAB_SOGGETTO = nullptr, *Posizione = nullptr;
    zel::ui::TCheckBox *COMPETENZADF = nullptr, *VisualizzaCompetenze = nullptr;
    zel::ui::TDataSource *DsTestata = nullptr, *DsPNCONT = nullptr, *DsREIV = nullptr, *DsSCADFA = nullptr;
    zel::ui::TDBGrid *GrPNCONT = nullptr, *GrREIV = nullptr, *GrSCADFA = nullptr;
    zel::ui::TButton *btnPrimo = nullptr, *btnPrecedente = nullptr, *btnSuccessivo = nullptr, *btnUltimo = nullptr,
                     *btnModifica = nullptr, *btnSalva = nullptr, *cxSalvaScritture = nullptr;

    void Load(const std::vector<int>& ID_PN, int Anno) override;
    TFormPN& Template() override { return form_; }
    void Aggiorna() override { Mostra(); }
    // The received-invoice row the entries come from.
    void SetIdSDI(int id) { form_.idSDI = id; }
    // The chart-of-accounts search of the lines' "N°Conto" cells (nullptr without a database).
    TPannelloRicerca* RicercaConti() const { return popPDC_; }

    void PrimoClick();
    void PrecedenteClick();
    void SuccessivoClick();
    void UltimoClick();
    void ModificaClick();
    void SalvaClick();
    void SalvaScrittureClick();
    void COMPETENZADFClick();
    // Shows or hides the lines' accrual columns ("Dal", "Al").
    void VisualizzaCompetenzeClick();
    // Insert: a new row before the current one; Down on the last row: one after
    // it; Ctrl+Del: the current row deleted after asking. Only while editing.
    void GrPNCONTKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void GrSCADFAKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void DATDOCExit();
    void DATREGExit();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    // The current entry into the controls and grids.
    void Mostra();
    // The header's causal, subject and payment term by name (a text typed there is no choice).
    void NomiTestata();
    void SetStato(TFormPN::TStato s);
    // The amount columns the current line's side allows.
    void Lato();
    // A settled due date's date and amount are not typed.
    void Pagata();
    // The edited header, account lines and due dates back into the model.
    void Riprendi();
    // The grids' row commands: the edits kept, the model changed, the entry shown
    // again on row `riga` of `griglia`.
    void Comando(zel::db::Dataset& griglia, const std::function<int(int riga)>& comando);
    // A typed account code stays in the cell; any other text is searched for.
    void ContoDigitato(zel::ui::TObject* editor, zel::ui::TColumn& colonna, bool& accetta);
    TAmbienteRecord amb_;
    TFormPN form_;
    zel::ui::TEditRepositoryItem* itemPDC_ = nullptr;
    TPannelloRicerca* popPDC_ = nullptr;
    // The header's searches write their keys here (ID_CAUS, ID_CLI or ID_FOR, ID_PAG).
    zel::db::Dataset tes_, pncont_, reiv_, scadfa_;
    bool mostra_ = false;
};

}  // namespace zelvora
