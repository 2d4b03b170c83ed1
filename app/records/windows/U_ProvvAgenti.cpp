/*
 * Shows the commissions agents earned in a period, with the lines of the chosen document and a bar
 * chart per agent, and lets the user change a document's percentage and paid mark. ApplicaPeriodo
 * is the centre: it reads both dates, queries again and rebuilds grid, totals, list and chart
 * together. The grid is filled in the order of documenti_, so a grid row number serves as index
 * into it. Saving writes to the database and then reloads the period, never patching the grid by
 * hand.
 */
#include "app/records/windows/U_ProvvAgenti.h"

#include <algorithm>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ProvvAgenti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class during static initialisation, before a form of this kind is built.
const bool registrata = (RegisterWindowClass(&TFProvvAgenti::Classe), true);

// The bars of the chart on a white ground, scaled on the highest value (a value
// at or below zero has no bar), with a margin of 10 pixels all round.
TBitmap Barre(const std::vector<zel::Currency>& valori, int w, int h) {
    TBitmap b(w, h, 0xFFFFFFFFu);
    constexpr int margine = 10;
    b.FillRect({margine, h - margine, w - margine, h - margine + 1}, 0xFF000000u);  // the axis
    zel::Currency massimo;
    // The maximum starts from zero, so negative totals cannot lower it.
    for (const zel::Currency& v : valori) massimo = std::max(massimo, v);
    // Also keeps the two divisions below from dividing by zero; the empty chart still has its
    // axis.
    if (valori.empty() || massimo <= zel::Currency()) return b;
    // Each bar gets an equal slot and fills two thirds of it. With a width of 320 and 3 values the
    // slot is 100: the first bar runs from 26 to 92, the second starts at 126.
    const int passo = (w - 2 * margine) / static_cast<int>(valori.size());
    const int alto = h - 2 * margine;
    for (std::size_t i = 0; i < valori.size(); ++i) {
        if (valori[i] <= zel::Currency()) continue;
        // Multiplying before dividing keeps the proportion in whole numbers: at a height of 120
        // the highest bar takes 100 pixels and a value of half the maximum takes 50.
        const int barra = static_cast<int>(valori[i].Raw() * alto / massimo.Raw());
        const int x = margine + static_cast<int>(i) * passo + passo / 6;
        b.FillRect({x, h - margine - barra, x + passo * 2 / 3, h - margine}, 0xFF3060C0u);
    }
    return b;
}

// Puts a decimal comma in place of the point, so 12.5 reads "12,5"; thousands are not grouped.
std::string Soldi(zel::Currency c) { return zel::StringReplace(c.ToString(), ".", ",", 1); }
std::optional<zel::TDateTime> Data(const TEdit* e) {
    zel::TDateTime d;
    if (!zel::TryStrToDate(zel::Trim(e->Text()), d)) return std::nullopt;
    return d;
}
}  // namespace

// Links the handler and component names of the layout to the members; a name changed here must
// change there too.
const TWindowClass& TFProvvAgenti::Classe() {
    using T = TFProvvAgenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProvvAgenti", zel::forms::U_ProvvAgenti, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("PeriodoUscita", &T::PeriodoUscita).On("MeseCambiato", &T::MeseCambiato)
            .On("DocumentoClick", &T::DocumentoClick).On("SalvaDocumentoClick", &T::SalvaDocumentoClick)
            .On("TastoGiu", &T::TastoGiu).On("EsportaClick", &T::EsportaClick);
        c.Component("Da", &T::Da).Component("A", &T::A).Component("edProvv", &T::edProvv).Component("cbMese", &T::cbMese)
            .Component("Pagine", &T::Pagine).Component("Griglia", &T::Griglia)
            .Component("DsDocumenti", &T::DsDocumenti).Component("lbRighe", &T::lbRighe)
            .Component("lbGrafico", &T::lbGrafico).Component("imgGrafico", &T::imgGrafico).Component("lblTotale", &T::lblTotale).Component("ckPagato", &T::ckPagato);
        return c;
    }();
    return c;
}

TFProvvAgenti::TFProvvAgenti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righeDoc_(zel::db::FieldDefs{{"AGENTE", zel::db::FieldType::String, 80},
                                   {"CLIENTE", zel::db::FieldType::String, 80},
                                   {"DOCUMENTO", zel::db::FieldType::String, 120},
                                   {"BASE", zel::db::FieldType::Numeric, 0, 2},
                                   {"PROVV", zel::db::FieldType::Numeric, 0, 2},
                                   {"TOTPROV", zel::db::FieldType::Numeric, 0, 2},
                                   {"PAGATO", zel::db::FieldType::String, 2}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The grid reads its rows through this data source, and the column names added below are the
    // field names of righeDoc_.
    DsDocumenti->SetDataSet(&righeDoc_);
    Griglia->AddColumn("AGENTE", "Agente", 120);
    Griglia->AddColumn("CLIENTE", "Cliente", 170);
    Griglia->AddColumn("DOCUMENTO", "Documento", 200);
    Griglia->AddColumn("BASE", "Base di calcolo", 90);
    Griglia->AddColumn("PROVV", "% Provv.", 60);
    Griglia->AddColumn("TOTPROV", "Totale provvigione", 100);
    Griglia->AddColumn("PAGATO", "Pagato", 50);
    Griglia->OnCellClick = [this](TColumn&) { DocumentoClick(); };
    Pagine->SetActivePageIndex(0);
    // The first of January of the current year stands in when the shared modules or their
    // variables are not available.
    InizioEsercizio = zel::EncodeDate(zel::YearOf(zel::Date()), 1, 1);
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB)
        if (TVariabiliDB* v = m->Comuni().Ambiente().VarDB()) InizioEsercizio = v->InizioEsercizio();
    // MeseCambiato makes the first load, and it needs InizioEsercizio set and the dataset
    // connected by then.
    cbMese->SetItemIndex(0);
    MeseCambiato();
}

TFProvvAgenti::~TFProvvAgenti() {
    // righeDoc_ is a member and is destroyed before the base class part of the form, so the data
    // source must let go of it first.
    if (DsDocumenti) DsDocumenti->SetDataSet(nullptr);
}

void TFProvvAgenti::EsportaClick() { EsportaGriglia(Griglia, "Provvigioni agenti"); }

void TFProvvAgenti::PaginaClick(TObject* Sender) {
    if (auto* c = dynamic_cast<TComponent*>(Sender)) Pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

// Turns the month box into two dates. Item 0, or no selection, runs from 1 January to today; items
// 1 to 12 are that whole month, so item 2 in a leap year ends on the 29th. Only the year of
// InizioEsercizio counts, not its day and month.
void TFProvvAgenti::MeseCambiato() {
    const int m = std::max(0, cbMese->ItemIndex());
    const int anno = zel::YearOf(InizioEsercizio);
    if (m == 0) {
        Da->SetText(zel::DateToStr(zel::EncodeDate(anno, 1, 1)));
        A->SetText(zel::DateToStr(zel::Date()));
    } else {
        Da->SetText(zel::DateToStr(zel::EncodeDate(anno, m, 1)));
        A->SetText(zel::DateToStr(zel::EncodeDate(anno, m, zel::DaysInMonth(anno, m))));
    }
    ApplicaPeriodo();
}

void TFProvvAgenti::PeriodoUscita() { ApplicaPeriodo(); }

// Both dates are checked before anything is touched: on a bad one the warning quotes the first
// that fails and the previous results stay on screen.
void TFProvvAgenti::ApplicaPeriodo() {
    const auto da = Data(Da), a = Data(A);
    if (!da || !a) {
        MessaggioAttenzione("Data non valida: " + (da ? A->Text() : Da->Text()));
        return;
    }
    documenti_ = DocumentiProvvigioni(amb_.Connessione(), *da, *a);
    totali_ = TotaliAgenti(amb_.Connessione(), *da, *a);
    righeDoc_.EmptyDataSet();
    // The lines listed belong to a document of the previous load.
    lbRighe->Items().Clear();
    zel::Currency totale, base;
    for (const TDocumentoProvv& d : documenti_) {
        righeDoc_.AppendRecord({d.Agente, d.Cliente, d.Documento, d.Base, d.PROVV, d.TOTPROV,
                                std::string(d.PAGATO == 1 ? "Sì" : "")});
        totale += d.TOTPROV;
        base += d.Base;
    }
    // Appending leaves the dataset on its last row; this brings the grid back to the top.
    righeDoc_.First();
    lblTotale->SetCaption("Totale provvigione " + Soldi(totale) + "   Base di calcolo " + Soldi(base));
    // The chart: one bar per agent, scaled on the highest total; the list names them in order.
    lbGrafico->Items().Clear();
    // The bars carry no names, so the numbers in the list match them from left to right: "1." is
    // the leftmost slot, even when its total is too low to draw a bar.
    std::vector<zel::Currency> valori;
    for (std::size_t i = 0; i < totali_.size(); ++i) {
        valori.push_back(totali_[i].TOTPROV);
        lbGrafico->Items().Add(std::to_string(i + 1) + ". " + totali_[i].Agente + "  " + Soldi(totali_[i].TOTPROV));
    }
    imgGrafico->Picture().Assign(Barre(valori, imgGrafico->Width(), imgGrafico->Height()));
}

// Checks the grid's row against documenti_ and gives -1 when there is no matching document, as
// with an empty period.
int TFProvvAgenti::DocumentoScelto() const {
    const int i = Griglia->Row();
    return i >= 0 && i < static_cast<int>(documenti_.size()) ? i : -1;
}

// The line list is cleared before the row is checked, so with nothing chosen it stays empty.
void TFProvvAgenti::DocumentoClick() {
    lbRighe->Items().Clear();
    const int d = DocumentoScelto();
    if (d < 0) return;
    const TDocumentoProvv& doc = documenti_[static_cast<std::size_t>(d)];
    edProvv->SetText(Soldi(doc.PROVV));
    ckPagato->SetChecked(doc.PAGATO == 1);
    for (const TRigaDocumentoProvv& r : RigheDocumentoProvv(amb_.Connessione(), doc.ID_DOC, doc.ID_TIPODOC))
        lbRighe->Items().Add(r.Articolo + " | listino " + std::to_string(r.FIX) + " | imponibile " + Soldi(r.Imponibile) +
                             " | " + Soldi(r.Percentuale) + "% | " + Soldi(r.Prov));
}

// Stores the percentage and the paid mark for the chosen document. Both 0 and 100 are accepted;
// 100,01 is refused and the focus goes back to the box.
void TFProvvAgenti::SalvaDocumentoClick() {
    const int d = DocumentoScelto();
    if (d < 0) return;
    zel::Currency provv;
    if (!ImportoDaCasella(*edProvv, provv)) return;
    if (provv < zel::Currency() || provv > zel::Currency::FromInt(100)) {
        MessaggioAttenzione("Percentuale non valida: " + edProvv->Text());
        if (edProvv->CanFocus()) edProvv->SetFocus();
        return;
    }
    // The row is noted now because the reload below moves the grid to its first row.
    const int riga = Griglia->Row();
    try {
        ImpostaProvvigioneDocumento(amb_.Connessione(), documenti_[static_cast<std::size_t>(d)].ID_DOC, provv,
                                    ckPagato->Checked() ? 1 : 0);
    } catch (const std::exception& e) {
        // After a database error nothing is reloaded, so what the user typed is still there for
        // another try.
        MessaggioAttenzione(e.what());
        return;
    }
    ApplicaPeriodo();
    // The reload may return fewer documents than before, hence the check before going back to the
    // row. DocumentoClick then refreshes the boxes and lines from the new data.
    if (riga < Griglia->RowCount()) Griglia->SetRow(riga);
    DocumentoClick();
}

void TFProvvAgenti::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
