/*
 * Lists the accruals and deferrals of the kind chosen in Tipo and prints the marked ones through a
 * report template. TipoPropertiesChange reloads rr_ for each kind; the STAMPA field of its rows
 * holds the marks, and the Tag of that column holds the state of the heading's tick. Clicks on a
 * cell lead to the journal entry or the account, and the report commands meet in
 * cbNomeReportButtonClick. The grid's layout is read in the constructor and saved on closing.
 */
#include "app/vat/windows/U_Ratei.h"

#include <filesystem>

#include "app/core/U_FunzioniFile.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_Ratei)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRatei::Classe), true);
// Null while there is no report module, so callers test it before use.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
const TColor Evidenziato = static_cast<TColor>(0xFFF0D8);  // light blue (BGR)
}  // namespace

void RegistraFinestraRatei() {
    RegistraFinestra("TFRatei", [](TComponent* owner) -> TForm* { return new TFRatei(owner, AmbienteRegistriIva()); });
}

const TWindowClass& TFRatei::Classe() {
    using T = TFRatei;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRatei", zel::forms::U_Ratei, "TShapedForm");
        c.On("TipoPropertiesChange", &T::TipoPropertiesChange).On("BtnEsportaClick", &T::BtnEsportaClick)
            .On("BtnAnteprimaClick", &T::BtnAnteprimaClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("BtnModificaClick", &T::BtnModificaClick).On("FormClose", &T::FormClose);
        c.Component("Tipo", &T::Tipo).Component("gRatei", &T::gRatei).Component("DsRR", &T::DsRR)
            .Component("cbNomeReport", &T::cbNomeReport).Component("BtnAnteprima", &T::BtnAnteprima)
            .Component("BtnStampa", &T::BtnStampa).Component("BtnModifica", &T::BtnModifica)
            .Component("BtnEsporta", &T::BtnEsporta);
        return c;
    }();
    return c;
}

TFRatei::TFRatei(TComponent* AOwner, const TAmbienteRegistriIva& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Dressing shared by the amount columns: two decimals, right-aligned, with a sum in the same
    // format.
    auto importo = [](TColumn& c) {
        c.DisplayFormat = "#,#0.00";
        c.Summary = skSum;
        c.SummaryFormat = "#,#0.00";
        c.Alignment = taRightJustify;
    };
    // Returns the column it locks, so that a property can be set in the same statement. STAMPA is
    // the one column not passed through it, since its marks are changed by the user.
    auto sola = [](TColumn& c) -> TColumn& { c.ReadOnly = true; return c; };
    TColumn& vai = sola(gRatei->AddColumn("ID_PN", "Vai", 40));
    // The key itself is not shown: a row with an entry gets a "<<<" to click, a row without one
    // stays blank.
    vai.OnGetText = [](const zel::db::Field& f) { return f.IsNull() ? std::string() : std::string("<<<"); };
    TColumn& stampa = gRatei->AddColumn("STAMPA", "Stampa", 50);
    stampa.Sorting = false;
    sola(gRatei->AddColumn("DATREG", "Data reg.", 75)).Visible = false;
    sola(gRatei->AddColumn("NPROT", "N°Prot", 55)).Visible = false;
    sola(gRatei->AddColumn("DATDOC", "Data doc.", 75));
    sola(gRatei->AddColumn("NDOCALFA", "N° doc", 60));
    sola(gRatei->AddColumn("Soggetto", "Soggetto", 160));
    sola(gRatei->AddColumn("CAUSALE", "Causale", 160));
    sola(gRatei->AddColumn("CCO", "N° conto", 85));
    sola(gRatei->AddColumn("DES", "Descrizione conto", 160)).GroupIndex = 0;
    importo(sola(gRatei->AddColumn("CIFRA", "Cifra", 80)));
    TColumn& darav = sola(gRatei->AddColumn("DARAV", "Dare/Avere", 60));
    darav.Visible = false;
    // RRDARAVGetText
    darav.OnGetText = [](const zel::db::Field& f) {
        const std::string v = f.IsNull() ? std::string() : f.AsString();
        return v == "D" ? std::string("Dare") : v == "A" ? std::string("Avere") : v;
    };
    sola(gRatei->AddColumn("DAL", "Dal", 75));
    sola(gRatei->AddColumn("AL", "Al", 75));
    sola(gRatei->AddColumn("Giorni", "Tot Giorni", 60));
    sola(gRatei->AddColumn("G3", "Eserc.passato gg.", 70));
    sola(gRatei->AddColumn("G1", "Eserc.attuale gg.", 70));
    sola(gRatei->AddColumn("G2", "Eserc.futuro gg.", 70));
    importo(sola(gRatei->AddColumn("Cifra1", "Eserc.attuale cifra", 90)));
    importo(sola(gRatei->AddColumn("Cifra2", "Cifra2", 90)));
    importo(sola(gRatei->AddColumn("Cifra3", "Cifra3", 90)));
    gRatei->SetFooterVisible(true);
    // Clicks are told apart by field name, not by position, so they still work when the columns
    // are rearranged.
    gRatei->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_PN") gRateiID_PNPropertiesButtonClick();
        else if (c.FieldName == "CCO") gRateiCCOPropertiesButtonClick();
    };
    gRatei->OnTitleClick = [this](TColumn& c) {
        if (c.FieldName == "STAMPA") gRateiSTAMPAHeaderClick();
    };
    // Highlights the pair of columns that matters for the kind: past-year days and amount (G3,
    // Cifra3) for kinds 0 and 1, future-year ones (G2, Cifra2) for 2 and 3. With kind 0, Cifra3
    // turns light blue and Cifra2 white; with kind 2 it is the reverse. Other columns keep the
    // style they came with.
    gRatei->OnGetContentStyle = [this](const zel::db::Dataset&, const TColumn* c, TCellStyle& s) {
        if (!c) return;
        const bool ratei = Tipo->ItemIndex() < 2;
        const bool prima = c->FieldName == "G3" || c->FieldName == "Cifra3";
        const bool dopo = c->FieldName == "G2" || c->FieldName == "Cifra2";
        if ((ratei && prima) || (!ratei && dopo)) s.Color = Evidenziato;
        else if (prima || dopo) s.Color = clWhite;
    };
    DsRR->SetDataSet(&rr_);
    // The saved layout is applied once all the columns exist; a layout that cannot be read only
    // gives a warning and the window opens with the columns as set above.
    if (const std::string f = FileGriglie(); !f.empty()) {
        try {
            ApriGriglia(*gRatei, "gRatei", f, true);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // Done after the layout is read, so that no sort order stored there survives on STAMPA: a
    // click on its heading marks rows instead of sorting.
    if (TColumn* s = Colonna("STAMPA")) {
        s->Sorting = false;
        s->SortOrder = soNone;
        s->SortIndex = -1;
        gRatei->ColumnsChanged();
    }
    Tipo->SetItemIndex(0);
    TipoPropertiesChange();
    // Without a report host the folder stays empty and no template is listed;
    // cbNomeReportButtonClick then stops at its missing-file message.
    if (TRepView* h = Host()) CartellaReport = CartellaRatei(h->ReportDir());
    std::vector<std::string> nomi;
    if (!CartellaReport.empty()) ElencoFile(CartellaReport, nomi, Rext, false);
    for (const std::string& n : nomi) cbNomeReport->Items().Add(n);
    if (!nomi.empty()) cbNomeReport->SetItemIndex(0);
    // TipoPropertiesChange returns before setting the tick when the reading fails, so it is set
    // here in any case.
    ImpostaIntestazioneStampa(true);
}

// Detached before rr_ is destroyed with the other members.
TFRatei::~TFRatei() { DsRR->SetDataSet(nullptr); }

// Looks the column up by field name because its position may change with the layout. Gives null
// when there is none, which callers must test.
TColumn* TFRatei::Colonna(const std::string& campo) {
    for (int i = 0; i < gRatei->ColumnCount(); ++i)
        if (gRatei->Columns(i).FieldName == campo) return &gRatei->Columns(i);
    return nullptr;
}

void TFRatei::TipoPropertiesChange() {
    const int tipo = Tipo->ItemIndex();
    if (tipo < 0 || tipo > 3) return;
    // Without an Esercizio function both dates are zero values.
    const auto [inizio, fine] = amb_.Esercizio ? amb_.Esercizio() : std::make_pair(zel::TDateTime{}, zel::TDateTime{});
    // Filled apart from rr_, so that after a failed read the window still shows the former list.
    zel::db::Dataset nuovo;
    try {
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& tr) { nuovo = CaricaRatei(tr, Query1, tipo, inizio, fine); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (TColumn* c = Colonna("Cifra3")) c->Title = "Rateo";
    if (TColumn* c = Colonna("Cifra2")) c->Title = "Risconto";
    gRatei->ColumnsChanged();
    rr_ = std::move(nuovo);
    rr_.First();
    ImpostaIntestazioneStampa(true);
}

// The Tag is what gRateiSTAMPAHeaderClick reads to choose the next state; the glyph only shows it.
// A missing image file leaves the heading without a picture, while the Tag still changes.
void TFRatei::ImpostaIntestazioneStampa(bool segno) {
    TColumn* c = Colonna("STAMPA");
    if (!c) return;
    c->Tag = segno ? 1 : 0;
    const std::string file = ResDir() + (segno ? "ck1.bmp" : "ck0.bmp");
    std::error_code ec;
    c->HeaderGlyph = std::filesystem::is_regular_file(file, ec) ? TBitmap::LoadFromFile(file) : TBitmap();
    gRatei->ColumnsChanged();
}

void TFRatei::gRateiSTAMPAHeaderClick() {
    TColumn* c = Colonna("STAMPA");
    if (!c) return;
    // Inverts the heading: with Tag 1 segno becomes false, the Tag goes to 0 and every row gets
    // STAMPA 0; the next click sets them all to 1.
    const bool segno = c->Tag == 0;
    ImpostaIntestazioneStampa(segno);
    if (rr_.State() == zel::db::DataSetState::Edit || rr_.State() == zel::db::DataSetState::Insert) rr_.Post();
    // Keeps the grid from following the cursor through every row. Both ways out of the loop must
    // enable it again, hence the catch that rethrows.
    DsRR->DisableControls();
    try {
        for (rr_.First(); !rr_.Eof(); rr_.Next()) {
            rr_.Edit();
            rr_.FieldByName("STAMPA").SetValue(zel::db::Value(segno ? 1 : 0));
            rr_.Post();
        }
    } catch (...) {
        DsRR->EnableControls();
        throw;
    }
    DsRR->EnableControls();
    rr_.First();
}

void TFRatei::cbNomeReportButtonClick(int bottone) {
    // Posts a mark just changed, so that RateiDaStampare sees it in the row.
    if (rr_.State() == zel::db::DataSetState::Edit || rr_.State() == zel::db::DataSetState::Insert) rr_.Post();
    const int tipo = Tipo->ItemIndex();
    // Folder and name are joined as they are, so CartellaReport has to end with a separator.
    const std::string file = cbNomeReport->Text().empty() ? std::string() : CartellaReport + cbNomeReport->Text();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        MessaggioAttenzione("Il report selezionato non esiste !\nSelezionane un altro");
        return;
    }
    TRepView* host = Host();
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return;
    }
    // The template reads the marked lines in account order; the grid keeps its own.
    zel::db::Dataset marcate = RateiDaStampare(rr_);
    TRichiestaReport r{file};
    // The range test keeps an index outside 0-3 from reading past TipiRatei: with nothing chosen
    // the template gets ID_TIPO=-1 and an empty TIPO.
    r.Variabili = {"ID_TIPO=" + std::to_string(tipo), std::string("TIPO=") + (tipo >= 0 && tipo < 4 ? TipiRatei[tipo] : "")};
    // The request holds the address of a local dataset, so the report calls below must be done
    // with it before this method returns.
    r.Dataset["frxRR"] = &marcate;
    try {
        // 1 previews, 2 prints one copy, any other value opens the template for editing.
        if (bottone == 1) host->ReportAnteprima(r);
        else if (bottone == 2) host->ReportStampa(r, 1, "");
        else host->ReportModifica(r);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFRatei::gRateiID_PNPropertiesButtonClick() {
    if (!rr_.Active() || rr_.IsEmpty()) return;
    const zel::db::Field f = rr_.FieldByName("ID_PN");
    // A null or zero key means that no journal entry belongs to the row, and the click does
    // nothing.
    if (!f.IsNull() && f.AsLargeInt() > 0) VerificaPrimaNotaAnno(static_cast<int>(f.AsLargeInt()), 0);
}

void TFRatei::gRateiCCOPropertiesButtonClick() {
    if (!rr_.Active() || rr_.IsEmpty()) return;
    const zel::db::Field f = rr_.FieldByName("CCO");
    if (!f.IsNull()) ApriControlloSchedaContabile(f.AsString(), zel::TDateTime{}, zel::TDateTime{});
}

void TFRatei::BtnEsportaClick() { EsportaGriglia(gRatei, "Ratei risconti"); }

// Empty when the main window or its settings are not there; the constructor and FormClose then
// skip reading and saving the layout.
std::string TFRatei::FileGriglie() const {
    return FormMain && FormMain->VariabiliINI() ? FormMain->VariabiliINI()->Griglia_Ini() : std::string();
}

std::string TFRatei::ResDir() const {
    const TAmbienteFinestre& f = AmbienteFinestre();
    return f.VarGlob ? f.VarGlob->ResDir() : std::string();
}

void TFRatei::FormClose(TCloseAction& Action) {
    // A layout that cannot be saved gives a warning but does not keep the window from closing.
    if (const std::string f = FileGriglie(); !f.empty()) {
        try {
            SalvaGriglia(*gRatei, "gRatei", f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    Action = caFree;
}

}  // namespace zelvora
