/*
 * Splits a receipt's total over the payment kinds, shown as the rows of an in-memory dataset. The
 * model holds the amounts: a posted row is written to it through ImpostaCifra, and Mostra rebuilds
 * the grid from it. Typed digits reach the model only on a post, so "Salda" and "incassa" close
 * the editor and post first. ImpostaModello has to be called before the buttons do any work, and
 * paying or cancelling drops that binding before the window closes.
 */
#include "app/pos/windows/U_RegCassaIncassoMultiplo.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Format.h"

ZEL_FORM(U_RegCassaIncassoMultiplo)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// The comma expression runs RegisterWindowClass during static initialisation and gives the
// constant a value to hold.
const bool registrata = (RegisterWindowClass(&TFRegCassaIncassoMultiplo::Classe), true);

std::string Importo(zel::Currency v) { return zel::FormatCurr("#,##0.00", v); }
}  // namespace

const TWindowClass& TFRegCassaIncassoMultiplo::Classe() {
    using T = TFRegCassaIncassoMultiplo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaIncassoMultiplo", zel::forms::U_RegCassaIncassoMultiplo, "TShapedForm");
        c.On("TastoClick", &T::TastoClick).On("BtnSaldaClick", &T::BtnSaldaClick).On("BtnIncassaClick", &T::BtnIncassaClick)
            .On("BtnAnnullaClick", &T::BtnAnnullaClick).On("FormClose", &T::FormClose);
        c.Component("Totale", &T::Totale).Component("Residuo", &T::Residuo).Component("DsIncassi", &T::DsIncassi)
            .Component("Griglia", &T::Griglia).Component("BtnSalda", &T::BtnSalda).Component("BtnIncassa", &T::BtnIncassa)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFRegCassaIncassoMultiplo::TFRegCassaIncassoMultiplo(TComponent* AOwner, int dimensione)
    : TShapedForm(AOwner),
      incassi_(zel::db::Dataset::CreateInMemory({{"ID_TIPO_INCASSO", FieldType::Integer},
                                                 {"TIPO_INCASSO", FieldType::String, 100},
                                                 {"CIFRA", FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsIncassi->SetDataSet(&incassi_);
    Griglia->AddColumn("TIPO_INCASSO", "tipo Incasso", 220);
    Griglia->AddColumn("CIFRA", "Incasso", 190);
    Griglia->Columns(0).ReadOnly = true;
    Griglia->Columns(1).DisplayFormat = "#,##0.00";
    Griglia->Columns(1).Summary = skSum;
    Griglia->Columns(1).SummaryFormat = "#,#0.00";
    Griglia->ColumnsChanged();
    if (dimensione > 0) {
        TFont f = Griglia->Font();
        f.Size = dimensione;
        Griglia->SetFont(f);
    }
    // Enter in the grid posts the amount and moves to the next row.
    SetKeyPreview(true);
    // The handler already set is kept in prima and runs first; it gets the key by reference, so it
    // may consume it. On the last row Enter posts and the selection stays where it is.
    OnKeyDown = [this, prima = std::move(OnKeyDown)](TObject* s, Word& key, TShiftState sh) {
        if (prima) prima(s, key, sh);
        if (key != VK_RETURN || ActiveControl() != Griglia) return;
        key = 0;
        Griglia->HideEditor();
        if (incassi_.State() != zel::db::DataSetState::Browse) incassi_.Post();
        if (Griglia->Row() + 1 < Griglia->RowCount()) Griglia->SetRow(Griglia->Row() + 1);
    };
    // Every amount posted goes to the receipt and moves the residual.
    incassi_.AfterPost = [this](zel::db::Dataset& d) {
        // While Mostra reloads the rows, carica_ keeps them from being written back to the model.
        // Rows and INCASSI() match by position: record 3 is index 2.
        if (carica_ || !modello_) return;
        const int riga = d.RecNo() - 1;
        if (riga < 0 || riga >= static_cast<int>(modello_->INCASSI().size())) return;
        const zel::db::Field f = d.FieldByName("CIFRA");
        // A cleared cell counts as zero, the mirror of Mostra, which shows a zero amount as an
        // empty cell.
        modello_->ImpostaCifra(static_cast<std::size_t>(riga), f.IsNull() ? zel::Currency() : f.AsCurrency());
        Residuo->SetCaption(Importo(ResiduoIncassi(modello_->TotaleIncasso(), modello_->INCASSI())));
    };
}

TFRegCassaIncassoMultiplo::~TFRegCassaIncassoMultiplo() {
    incassi_.AfterPost = nullptr;
    if (DsIncassi) DsIncassi->SetDataSet(nullptr);
}

void TFRegCassaIncassoMultiplo::ImpostaModello(IIncassoMultiplo* modello) {
    modello_ = modello;
    // Runs before Mostra, which reads INCASSI() to make the rows.
    if (modello_) modello_->IncassiMultipli();
    Mostra();
    incassi_.First();
}

void TFRegCassaIncassoMultiplo::Mostra() {
    const int rec = incassi_.RecNo();
    carica_ = true;
    incassi_.EmptyDataSet();
    if (modello_)
        for (const TIncasso& i : modello_->INCASSI())
            incassi_.LoadRow({i.ID_TIPO_INCASSO, i.TIPO_INCASSO,
                              i.CIFRA == zel::Currency() ? zel::db::Value() : zel::db::Value(i.CIFRA)});
    carica_ = false;
    // Emptying the dataset loses the current row, so the number saved at the top is restored when
    // that record still exists.
    if (rec > 0 && rec <= incassi_.RecordCount()) incassi_.SetRecNo(rec);
    const zel::Currency tot = modello_ ? modello_->TotaleIncasso() : zel::Currency();
    Totale->SetCaption(Importo(tot));
    Residuo->SetCaption(Importo(modello_ ? ResiduoIncassi(tot, modello_->INCASSI()) : zel::Currency()));
}

TButton* TFRegCassaIncassoMultiplo::Tasto(const std::string& caption) const {
    for (const char* n : {"Tasto0", "Tasto1", "Tasto2", "Tasto3", "Tasto4", "Tasto5", "Tasto6", "Tasto7", "Tasto8", "Tasto9",
                          "TastoPunto", "TastoEnter"})
        if (auto* b = dynamic_cast<TButton*>(FindComponent(n)); b && b->Caption() == caption) return b;
    return nullptr;
}

void TFRegCassaIncassoMultiplo::TastoClick(TObject* Sender) {
    const auto* b = dynamic_cast<TButton*>(Sender);
    const int riga = Griglia->Row();
    if (!b || !modello_ || riga < 0) return;
    const std::string tasto = b->Caption();
    // The typed digits belong to one row: on another row the keypad starts a new number instead of
    // extending the old one.
    if (riga != rigaTastiera_) {
        tastiera_.clear();
        rigaTastiera_ = riga;
    }
    if (tasto == "Enter") {
        if (incassi_.State() != zel::db::DataSetState::Browse) incassi_.Post();
        if (riga + 1 < Griglia->RowCount()) Griglia->SetRow(riga + 1);
        tastiera_.clear();
        rigaTastiera_ = Griglia->Row();
        return;
    }
    // An empty buffer counts as "0", so a first press of 7 calls TastoNumero("0", "7"). The "."
    // key is passed on as a comma.
    tastiera_ = TastoNumero(tastiera_.empty() ? "0" : tastiera_, tasto == "." ? "," : tasto);
    Griglia->UserEditCell(riga, 1, tastiera_);
}

void TFRegCassaIncassoMultiplo::BtnSaldaClick() {
    if (!modello_ || incassi_.IsEmpty()) return;
    Griglia->HideEditor();
    if (incassi_.State() != zel::db::DataSetState::Browse) incassi_.Post();
    // The typed amount was posted above, so the model already has it when it works out the
    // residual. The empty check at the top keeps RecNo() - 1 from going below zero.
    modello_->Salda(static_cast<std::size_t>(incassi_.RecNo() - 1));
    Mostra();
}

void TFRegCassaIncassoMultiplo::BtnIncassaClick() {
    if (!modello_) return;
    Griglia->HideEditor();
    if (incassi_.State() != zel::db::DataSetState::Browse) incassi_.Post();
    // A non-empty answer is the reason for refusal: it is shown and the window stays open, still
    // bound to the receipt.
    if (const std::string no = modello_->effetuaIncassoMultiplo(); !no.empty()) {
        MessaggioAttenzione(no);
        return;
    }
    // Once paid, the binding goes, so a later BtnAnnullaClick can't call AnnullaIncassi on this
    // receipt.
    modello_ = nullptr;
    SetModalResult(mrOk);
    Close();
}

void TFRegCassaIncassoMultiplo::BtnAnnullaClick() {
    if (modello_) modello_->AnnullaIncassi();
    modello_ = nullptr;
    SetModalResult(mrCancel);
    Close();
}

void TFRegCassaIncassoMultiplo::FormClose(TCloseAction& Action) {
    // Closing only hides the window, because the caller that created it owns it and frees it after
    // ShowModal.
    incassi_.AfterPost = nullptr;
    Action = caHide;
}

}  // namespace zelvora
