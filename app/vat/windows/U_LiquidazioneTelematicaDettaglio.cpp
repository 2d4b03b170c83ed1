/*
 * Lists the rows behind one total of sales or purchases and sums their taxable amounts in the
 * footer. The caller chooses the side with SetTipo and the period with SetDAL and SetAL, and then
 * calls Apri, which reads the rows into dettaglio_ and shows the window. Setting a date afterwards
 * changes nothing on screen until Apri runs again.
 */
#include "app/vat/windows/U_LiquidazioneTelematicaDettaglio.h"

#include "app/vat/U_LiquidazioneTelematica.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_LiquidazioneTelematicaDettaglio)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFLiquidazioneTelematicaDettaglio::Classe), true);
}

const TWindowClass& TFLiquidazioneTelematicaDettaglio::Classe() {
    using T = TFLiquidazioneTelematicaDettaglio;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLiquidazioneTelematicaDettaglio", zel::forms::U_LiquidazioneTelematicaDettaglio,
                            "TShapedForm");
        c.On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("gDettaglio", &T::gDettaglio).Component("DsDettaglio", &T::DsDettaglio);
        return c;
    }();
    return c;
}

TFLiquidazioneTelematicaDettaglio::TFLiquidazioneTelematicaDettaglio(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    TColumn& imp = gDettaglio->AddColumn("IMPONIBILE_OK", "Imponibile", 110);
    imp.DisplayFormat = "#,##0.00";
    imp.Alignment = taRightJustify;
    imp.Summary = skSum;
    imp.SummaryFormat = "#,#0.00";
    gDettaglio->AddColumn("REGISTRO", "Registro iva", 180);
    gDettaglio->AddColumn("TIPOIVA", "Tipo iva", 140);
    gDettaglio->AddColumn("DESCON", "Causale contabile", 200);
    gDettaglio->AddColumn("IV_A", "Aliquota iva", 100);
    gDettaglio->SetFooterVisible(true);
    DsDettaglio->SetDataSet(&dettaglio_);
}

// dettaglio_ is destroyed before the base class, so the source lets go of it first.
TFLiquidazioneTelematicaDettaglio::~TFLiquidazioneTelematicaDettaglio() { DsDettaglio->SetDataSet(nullptr); }

void TFLiquidazioneTelematicaDettaglio::SetTipo(const std::string& t) {
    // Any text but "P" becomes "A", so tipo_ is never empty and Apri can take its first character.
    tipo_ = t == "P" ? "P" : "A";
    SetCaption(tipo_ == "P" ? "Totali operazioni passive (Acquisti)" : "Totali operazioni attive (vendite)");
}

void TFLiquidazioneTelematicaDettaglio::Apri() {
    // Read into a local first: if the read throws, the rows already held stay as they were.
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { nuovo = DettaglioOperazioni(tr, tipo_[0], dal_, al_); });
    dettaglio_ = std::move(nuovo);
    dettaglio_.First();
    gDettaglio->ColumnsChanged();
    Show();
}

void TFLiquidazioneTelematicaDettaglio::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    }
}

// The window frees itself on closing, so a pointer kept by the caller is no longer valid
// afterwards.
void TFLiquidazioneTelematicaDettaglio::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
