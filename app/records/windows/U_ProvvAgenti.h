#pragma once
// TFProvvAgenti ("Provvigioni agenti"): the invoicing documents of a period grouped
// by agent with their commission, the rows of the document picked, its percentage
// and paid flag edited and written at once, the grid exported, and each agent's
// total as a bar on "Grafico".
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Provvigioni.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFProvvAgenti : public TShapedForm {
public:
    TFProvvAgenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFProvvAgenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ProvvAgenti.zfm

    zel::ui::TEdit *Da = nullptr, *A = nullptr, *edProvv = nullptr;
    zel::ui::TComboBox* cbMese = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    // The documents, one row each with its agent; the current row's document below.
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TDataSource* DsDocumenti = nullptr;
    zel::ui::TListBox *lbRighe = nullptr, *lbGrafico = nullptr;
    // "Grafico": one bar per agent, left to right in the order of lbGrafico's lines.
    zel::ui::TImage* imgGrafico = nullptr;
    zel::ui::TLabel* lblTotale = nullptr;
    zel::ui::TCheckBox* ckPagato = nullptr;

    void PaginaClick(zel::ui::TObject* Sender);
    // "Da" or "A:" left: the list and the totals for the period typed.
    void PeriodoUscita();
    // "Mese": 0 the fiscal year's start to today, n the month n of that year.
    void MeseCambiato();
    void DocumentoClick();
    // The picked document's percentage and paid flag; its total follows.
    void SalvaDocumentoClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // "Esporta": the grid export under the name "Provvigioni agenti".
    void EsportaClick();

    const std::vector<TDocumentoProvv>& Documenti() const { return documenti_; }
    const std::vector<TTotaleAgente>& Totali() const { return totali_; }
    // The fiscal year's start (the database settings'; 1 January of this year without them).
    zel::TDateTime InizioEsercizio;

private:
    void ApplicaPeriodo();
    int DocumentoScelto() const;
    TAmbienteRecord amb_;
    std::vector<TDocumentoProvv> documenti_;
    zel::db::Dataset righeDoc_;  // one row per document, in the order of documenti_
    std::vector<TTotaleAgente> totali_;
};

}  // namespace zelvora
