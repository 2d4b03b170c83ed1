/*
 * Runs the quick-entry window, whose header edits and three in-memory grids are only a view over
 * veloce_, which holds and computes the entry. A change in a cost-line cell goes to veloce_ by row
 * index, and MostraTotali then copies back the recomputed line, the VAT lines and the due dates;
 * Mostra reloads the whole view. Both raise carica_ while they write, so that the dataset handlers
 * don't take the program's own writes for typing. Ok gathers what is still pending, has veloce_
 * check it and transfers it to the editor in frm, if there is one.
 */
#include "app/journal/windows/U_FPnVeloce.h"

#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FPnVeloce)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::Data;
using campi_pn::Importo;
using campi_pn::Numero;

TFPnVeloce* FPnVeloce = nullptr;

namespace {
// The comma expression makes the registration part of a static initializer, so it runs at program
// start without an explicit call.
const bool registrata = (RegisterWindowClass(&TFPnVeloce::Classe), true);

}  // namespace

const TWindowClass& TFPnVeloce::Classe() {
    using T = TFPnVeloce;
    // Built once, on the first call, and shared by all later ones. Handlers and components are
    // bound by name, so a renamed component must be renamed here as well.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPnVeloce", zel::forms::U_FPnVeloce, "TShapedForm");
        c.On("FornitoreExit", &T::FornitoreExit).On("DATDOCExit", &T::DATDOCExit)
            .On("PagamentoExit", &T::PagamentoExit).On("cxOKClick", &T::cxOKClick)
            .On("cxAnnullaClick", &T::cxAnnullaClick).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose);
        c.Component("ID_FOR", &T::ID_FOR).Component("NDOCALFA", &T::NDOCALFA).Component("DATDOC", &T::DATDOC)
            .Component("NPROT", &T::NPROT).Component("ID_PAG", &T::ID_PAG).Component("CAUSALE", &T::CAUSALE)
            .Component("FORNITORE", &T::FORNITORE).Component("Registro_Iva", &T::Registro_Iva)
            .Component("DsPNCONT", &T::DsPNCONT).Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA)
            .Component("GrPNCONT", &T::GrPNCONT).Component("GrREIV", &T::GrREIV).Component("GrSCADFA", &T::GrSCADFA)
            .Component("cxOK", &T::cxOK).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

// dlg_ is declared before veloce_ and so is initialized first: veloce_ must take Avviso from dlg_,
// because the parameter has already been moved from.
TFPnVeloce::TFPnVeloce(TComponent* AOwner, const TAmbienteRecord& amb, TDialoghiPN dialoghi, std::string fileGriglie)
    : TShapedForm(AOwner),
      dlg_(std::move(dialoghi)),
      fileGriglie_(std::move(fileGriglie)),
      veloce_(amb, dlg_.Avviso),
      pnc_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10},
                                             {"CCO_DES", FieldType::String, 150},
                                             {"ID_IVA", FieldType::Integer},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA_IND", FieldType::Numeric, 0, 4},
                                             {"IMPORTO", FieldType::Numeric, 0, 4},
                                             {"DAL", FieldType::Date},
                                             {"AL", FieldType::Date}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"ID_IVA", FieldType::Integer},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                              {"IMPOSTA", FieldType::Numeric, 0, 2},
                                              {"IMPOSTA_IND", FieldType::Numeric, 0, 4},
                                              {"IMPORTO", FieldType::Numeric, 0, 2}})),
      scad_(zel::db::Dataset::CreateInMemory({{"DATA", FieldType::Date}, {"IMPORTO", FieldType::Numeric, 0, 2}})) {
    (void)registrata;
    // The component pointers are null until the layout is loaded; everything below dereferences
    // them.
    LoadForm(*this, Classe());
    FPnVeloce = this;
    DsPNCONT->SetDataSet(&pnc_);
    DsREIV->SetDataSet(&reiv_);
    DsSCADFA->SetDataSet(&scad_);
    GrPNCONT->AddColumn("CCO", "Sottoconto", 90);
    // The description comes from the account that veloce_ looked up, so it can't be typed.
    GrPNCONT->AddColumn("CCO_DES", "Descrizione", 200).ReadOnly = true;
    GrPNCONT->AddColumn("ID_IVA", "Aliq. IVA", 60);
    campi_pn::ColonnaImporto(GrPNCONT, "IMPONIBILE", "Imponibile", 90, true);
    campi_pn::ColonnaImporto(GrPNCONT, "IMPOSTA", "Imposta", 80, true);
    campi_pn::ColonnaImporto(GrPNCONT, "IMPOSTA_IND", "Imposta indetr.", 90, true, true);
    campi_pn::ColonnaImporto(GrPNCONT, "IMPORTO", "Importo", 90, true);
    GrPNCONT->AddColumn("DAL", "Dal", 80);
    GrPNCONT->AddColumn("AL", "Al", 80);
    GrPNCONT->SetFooterVisible(true);
    GrREIV->AddColumn("ID_IVA", "Iva", 60);
    campi_pn::ColonnaImporto(GrREIV, "IMPONIBILE", "Imponibile", 110, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPOSTA", "Imposta", 100, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPOSTA_IND", "Imposta indetr.", 110, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPORTO", "Importo", 110, true);
    GrREIV->SetFooterVisible(true);
    GrSCADFA->AddColumn("DATA", "Scadenza", 100);
    campi_pn::ColonnaImporto(GrSCADFA, "IMPORTO", "Totale", 110, true);
    GrSCADFA->SetFooterVisible(true);
    // Comes after the AddColumn calls, so that the stored layout finds the columns it applies to.
    ApriGriglie();

    // A row added by the user gets its counterpart in veloce_.PNCONT at once; the later handlers
    // find a line by its row number alone.
    pnc_.OnNewRecord = [this](zel::db::Dataset&) {
        if (!carica_) veloce_.AggiungiRiga();
    };
    // The index must be read while the row still exists. RecNo counts from 1, so deleting record 3
    // removes PNCONT[2].
    pnc_.BeforeDelete = [this](zel::db::Dataset&) {
        const int i = pnc_.RecNo() - 1;
        if (!carica_ && i >= 0 && i < static_cast<int>(veloce_.PNCONT.size())) veloce_.EliminaRiga(i);
    };
    // The totals wait until the row has left the dataset, since MostraTotali uses the current row
    // number.
    pnc_.AfterDelete = [this](zel::db::Dataset&) {
        if (!carica_) MostraTotali();
    };
    pnc_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        veloce_.SetCCO(pnc_.RecNo() - 1, f.AsString());
        MostraTotali();
    });
    // An emptied rate is passed on as 0, which Mostra shows as an empty cell again.
    pnc_.FieldByName("ID_IVA").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        veloce_.SetID_IVA(pnc_.RecNo() - 1, f.IsNull() ? 0 : f.AsInteger());
        MostraTotali();
    });
    // IMPOSTA_IND has no handler: its value only travels from veloce_ to the grid.
    const std::pair<const char*, TCampoVeloce> campi[] = {{"IMPONIBILE", TCampoVeloce::Imponibile},
                                                          {"IMPOSTA", TCampoVeloce::Imposta},
                                                          {"IMPORTO", TCampoVeloce::Importo}};
    for (const auto& [nome, campo] : campi) {
        // The handler outlives the loop, and a structured binding can't be captured before C++20,
        // hence the copy.
        const TCampoVeloce k = campo;
        pnc_.FieldByName(nome).SetOnChange([this, k](zel::db::Field f) {
            if (carica_) return;
            veloce_.SetImporto(pnc_.RecNo() - 1, k, f.IsNull() ? zel::Currency() : f.AsCurrency());
            MostraTotali();
        });
    }
    for (const char* nome : {"DAL", "AL"}) {
        const std::string n = nome;
        pnc_.FieldByName(n).SetOnChange([this, n](zel::db::Field f) {
            if (carica_) return;
            // The dates go straight into the line without a recalculation; at() throws if the row
            // has no counterpart.
            auto& r = veloce_.PNCONT.at(static_cast<std::size_t>(pnc_.RecNo() - 1));
            (n == "DAL" ? r.DAL : r.AL) = f.IsNull() ? TDataNull() : TDataNull(f.AsDateTime());
        });
    }
}

TFPnVeloce::~TFPnVeloce() {
    // A newer window may have taken over the global pointer, which must then stay as it is.
    if (FPnVeloce == this) FPnVeloce = nullptr;
    // The datasets are members and are destroyed before the base form, so the sources must let go
    // of them first.
    for (TDataSource* d : {DsPNCONT, DsREIV, DsSCADFA})
        if (d) d->SetDataSet(nullptr);
}

void TFPnVeloce::SetID_CAUS(int idCaus) {
    veloce_.SetID_CAUS(idCaus);
    Mostra();
}

// Discards the rows of the cost grid and rebuilds them in the order of PNCONT, the order on which
// the row-number lookups depend. Ids equal to 0 are shown as empty fields.
void TFPnVeloce::Mostra() {
    carica_ = true;
    const TTestaVeloce& pn = veloce_.PN;
    ID_FOR->SetText(pn.ID_FOR ? std::to_string(pn.ID_FOR) : "");
    FORNITORE->SetCaption(pn.FORNITORE);
    NDOCALFA->SetText(pn.NDOCALFA);
    DATDOC->SetText(pn.DATDOC ? zel::DateToStr(*pn.DATDOC) : "");
    NPROT->SetText(pn.NPROT ? std::to_string(pn.NPROT) : "");
    ID_PAG->SetText(pn.ID_PAG ? std::to_string(pn.ID_PAG) : "");
    Registro_Iva->SetCaption(pn.Registro_Iva);
    CAUSALE->SetText(pn.CAUSALE);
    pnc_.EmptyDataSet();
    for (const auto& r : veloce_.PNCONT)
        pnc_.LoadRow({Value(r.CCO), Value(r.CCO_DES), r.ID_IVA ? Value(r.ID_IVA) : Value(), Importo(r.IMPONIBILE),
                      Importo(r.IMPOSTA), Importo(r.IMPOSTA_IND), Importo(r.IMPORTO),
                      r.DAL ? Value(*r.DAL) : Value(), r.AL ? Value(*r.AL) : Value()});
    pnc_.First();
    // MostraTotali raises and lowers the flag itself, so it is called after the load and not
    // within it.
    carica_ = false;
    MostraTotali();
}

// The current cost line as recomputed, the register lines and the due-date preview.
void TFPnVeloce::MostraTotali() {
    carica_ = true;
    const int i = pnc_.RecNo() - 1;
    // Only a row being edited or inserted is written back. After a deletion or a reload the
    // dataset is browsing, and only the two lists below are refreshed.
    if (i >= 0 && i < static_cast<int>(veloce_.PNCONT.size()) &&
        (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert)) {
        const auto& r = veloce_.PNCONT[static_cast<std::size_t>(i)];
        pnc_.FieldByName("CCO_DES").SetValue(r.CCO_DES);
        pnc_.FieldByName("IMPONIBILE").SetValue(Importo(r.IMPONIBILE));
        pnc_.FieldByName("IMPOSTA").SetValue(Importo(r.IMPOSTA));
        pnc_.FieldByName("IMPOSTA_IND").SetValue(Importo(r.IMPOSTA_IND));
        pnc_.FieldByName("IMPORTO").SetValue(Importo(r.IMPORTO));
    }
    reiv_.EmptyDataSet();
    for (const auto& v : veloce_.REIV)
        reiv_.LoadRow({Value(v.ID_IVA), Value(v.IMPONIBILE), Value(v.IMPOSTA), Value(v.IMPOSTA_IND), Value(v.IMPORTO)});
    reiv_.First();
    scad_.EmptyDataSet();
    for (const auto& s : veloce_.SCADFA) scad_.LoadRow({Value(s.Data), Value(s.Importo)});
    scad_.First();
    carica_ = false;
}

// If the text is not accepted as a number, nothing changes. The payment is read back too, because
// setting the supplier may change it.
void TFPnVeloce::FornitoreExit() {
    int n = 0;
    if (!Numero(*ID_FOR, n, "Fornitore")) return;
    veloce_.SetID_FOR(n);
    FORNITORE->SetCaption(veloce_.PN.FORNITORE);
    ID_PAG->SetText(veloce_.PN.ID_PAG ? std::to_string(veloce_.PN.ID_PAG) : "");
    MostraTotali();
}

void TFPnVeloce::DATDOCExit() {
    veloce_.SetDATDOC(Data(DATDOC->Text()));
    // The field shows the date as stored, which rewrites it in the standard format or empties it.
    DATDOC->SetText(veloce_.PN.DATDOC ? zel::DateToStr(*veloce_.PN.DATDOC) : "");
    MostraTotali();
}

void TFPnVeloce::PagamentoExit() {
    int n = 0;
    if (!Numero(*ID_PAG, n, "Pagamento")) return;
    veloce_.SetID_PAG(n);
    MostraTotali();
}

void TFPnVeloce::cxOKClick() {
    chiudi = true;
    // A cell still being edited reaches veloce_ through its change handler, so the row is posted
    // before anything is checked.
    if (pnc_.State() == zel::db::DataSetState::Edit || pnc_.State() == zel::db::DataSetState::Insert) pnc_.Post();
    int fornitore = 0, pagamento = 0;
    if (!Numero(*ID_FOR, fornitore, "Fornitore") || !Numero(*ID_PAG, pagamento, "Pagamento")) return;
    // Ok can be pressed before the exit handler has run; comparing with the stored value catches a
    // supplier not yet taken over. The date below is treated the same way.
    if (fornitore != veloce_.PN.ID_FOR) FornitoreExit();
    veloce_.PN.NDOCALFA = NDOCALFA->Text();
    veloce_.PN.CAUSALE = CAUSALE->Text();
    if (Data(DATDOC->Text()) != veloce_.PN.DATDOC) DATDOCExit();
    // A failed check or transfer leaves the window open with the entry intact.
    if (!veloce_.Controlla()) return;
    if (!veloce_.TrasferisciInPrimaNota(frm ? &frm->Editor() : nullptr)) return;
    if (frm) frm->Mostra();
    Close();
}

void TFPnVeloce::cxAnnullaClick() {
    chiudi = true;
    Close();
}

void TFPnVeloce::FormCloseQuery(bool& CanClose) {
    // Ok and Annulla have set chiudi, so the question appears only when the window is closed in
    // another way; without a Domanda callback it closes unasked.
    if (chiudi) return;
    CanClose = dlg_.Domanda ? dlg_.Domanda("Chiudere finestra inserimento veloce?", "Sì", "No") : true;
}

void TFPnVeloce::FormClose(TCloseAction& Action) {
    // The layouts are stored on every close, also after Annulla, while the grids still exist.
    SalvaGriglie();
    Action = caFree;
}

// Stored under the form's name, the grid's name and "2".
void TFPnVeloce::ApriGriglie() {
    if (fileGriglie_.empty()) return;
    for (TDBGrid* g : {GrPNCONT, GrREIV}) ApriGriglia(*g, Name() + g->Name() + "2", fileGriglie_);
}

void TFPnVeloce::SalvaGriglie() {
    if (fileGriglie_.empty()) return;
    try {
        for (TDBGrid* g : {GrPNCONT, GrREIV}) SalvaGriglia(*g, Name() + g->Name() + "2", fileGriglie_);
    } catch (const std::exception& e) {
        // The entry is unaffected; the user learns why the columns come back as designed.
        if (dlg_.Avviso) dlg_.Avviso("Disposizione delle griglie non salvata: " + std::string(e.what()));
    }
}

}  // namespace zelvora
