/*
 * Finds the cash-VAT entries reported by CercaErroriIvaPerCassa and has the ticked ones rebuilt.
 * Both grids sit on in-memory datasets filled row by row, so a tick in SCEGLI stays in the window
 * until RigeneraRegistro collects the ids and passes them on. Moving through pn_ reloads scadfa_
 * with the due dates paid by the current entry, which makes pn_ the master of the two. A rebuild
 * ends with a new search, so the list and its ticks start afresh. A click on VAI in either grid
 * takes that row's entry to the TFPrimaNota window.
 */
#include "app/journal/windows/U_ControlloIncassiIvaPerCassaFinestra.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_ControlloIncassiIvaPerCassa)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Registration happens while the program's globals are initialised: the comma expression calls
// RegisterWindowClass and then yields true, so the constant exists only for that side effect.
const bool registrata = (RegisterWindowClass(&TFControlloIncassiIvaPerCassa::Classe), true);

// The separator goes in front of an item once the text has content, so "12" and "15" give "12, 15"
// and an empty vector gives an empty string.
std::string Elenco(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}
}  // namespace

const TWindowClass& TFControlloIncassiIvaPerCassa::Classe() {
    using T = TFControlloIncassiIvaPerCassa;
    // Built on the first call and shared by later ones. The strings tie layout names to members,
    // so a member renamed here without its string, or the reverse, breaks the link between the
    // two.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloIncassiIvaPerCassa", zel::forms::U_ControlloIncassiIvaPerCassa, "TShapedForm");
        c.On("ControllaClick", &T::ControllaClick).On("RicalcolaClick", &T::RicalcolaClick)
            .On("FormClose", &T::FormClose);
        c.Component("BtnControlla", &T::BtnControlla).Component("BtnRicalcola", &T::BtnRicalcola)
            .Component("DsPN", &T::DsPN).Component("DsSCADFA", &T::DsSCADFA)
            .Component("GridPN", &T::GridPN).Component("GridSCADFA", &T::GridSCADFA);
        return c;
    }();
    return c;
}

// The column order is a contract with LoadRow, which takes values by position. In pn_ the first
// three columns are filled by hand and the other nine follow the Select in CercaErrori, so a
// column added or moved here must be added or moved there too.
TFControlloIncassiIvaPerCassa::TFControlloIncassiIvaPerCassa(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      pn_(zel::db::Dataset::CreateInMemory({{"VAI", FieldType::String, 3},
                                            {"ID_PN", FieldType::Integer},
                                            {"SCEGLI", FieldType::Integer},
                                            {"IVA_PER_CASSA", FieldType::Integer},
                                            {"NREG", FieldType::Integer},
                                            {"DATREG", FieldType::Date},
                                            {"NPROT", FieldType::Integer},
                                            {"NDOCALFA", FieldType::String, 30},
                                            {"DATDOC", FieldType::Date},
                                            {"CAUSALE", FieldType::String, 120},
                                            {"SOGGETTO", FieldType::String, 200},
                                            {"RIVA", FieldType::Integer}})),
      scadfa_(zel::db::Dataset::CreateInMemory({{"VAI", FieldType::String, 3},
                                                {"ID_SCADFA", FieldType::Integer},
                                                {"ID_PN", FieldType::Integer},
                                                {"SCAD", FieldType::Date},
                                                {"IMPOR", FieldType::Numeric, 0, 2},
                                                {"PAGATO", FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    struct Col {
        const char *campo, *titolo;
    };
    for (const Col& c : {Col{"VAI", "<<<"}, Col{"SCEGLI", "Scegli"}, Col{"IVA_PER_CASSA", "Iva per cassa"},
                         Col{"NREG", "N°reg"}, Col{"DATREG", "Data reg"}, Col{"NPROT", "N°prot"},
                         Col{"NDOCALFA", "N°Doc"}, Col{"DATDOC", "Data doc"}, Col{"CAUSALE", "Causale"},
                         Col{"SOGGETTO", "Soggetto"}, Col{"RIVA", "Reg. iva"}}) {
        TColumn& col = GridPN->AddColumn(c.campo, c.titolo, 80);
        // SCEGLI is the one column the user may edit; the rest show what was read.
        col.ReadOnly = std::string(c.campo) != "SCEGLI";
    }
    GridPN->Columns(0).Summary = skCount;
    for (const Col& c : {Col{"VAI", "<<<"}, Col{"SCAD", "Scadenza"}, Col{"IMPOR", "Importo"}, Col{"PAGATO", "Pagato?"}})
        GridSCADFA->AddColumn(c.campo, c.titolo, 100);
    // Set after LoadForm and before any row is loaded, so the due dates follow the cursor from the
    // first search on.
    pn_.AfterScroll = [this](zel::db::Dataset&) { MostraScadenze(); };
    DsPN->SetDataSet(&pn_);
    DsSCADFA->SetDataSet(&scadfa_);
    GridPN->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "VAI" && !pn_.IsEmpty()) Vai(pn_.FieldByName("ID_PN").AsInteger());
    };
    GridSCADFA->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "VAI" && !scadfa_.IsEmpty()) Vai(scadfa_.FieldByName("ID_PN").AsInteger());
    };
}

TFControlloIncassiIvaPerCassa::~TFControlloIncassiIvaPerCassa() {
    // The datasets are members and are destroyed before the base class part of the form, so the
    // data sources must let go of them here or they would point at dead objects.
    if (DsPN) DsPN->SetDataSet(nullptr);
    if (DsSCADFA) DsSCADFA->SetDataSet(nullptr);
}

void TFControlloIncassiIvaPerCassa::CercaErrori() {
    // A tick still being edited is dropped, because its row is about to be removed anyway.
    if (pn_.State() != zel::db::DataSetState::Browse) pn_.Cancel();
    pn_.EmptyDataSet();
    scadfa_.EmptyDataSet();
    const std::vector<int> ids = CercaErroriIvaPerCassa(amb_.Connessione());
    // Both datasets are already empty here, so the message appears over blank grids and not over
    // the previous result.
    if (ids.empty()) {
        MessaggioAttenzione("nessun errore nelle registrazioni iva per cassa");
        return;
    }
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        for (int id : ids) {
            zel::db::Statement st(tr, "Select N.IVA_PER_CASSA, P.NREG, P.DATREG, P.NPROT, P.NDOCALFA, P.DATDOC, "
                                      "P.CAUSALE, P.SOGGETTO, P.RIVA From P_PN(:ID_PN) P Join PN N On N.ID_PN = P.ID_PN");
            st.Set("ID_PN", id);
            // The join with PN gives no row for an id that is no longer there, and such an id is
            // left out of the list.
            if (!st.Next()) continue;
            // VAI, ID_PN and SCEGLI come first, with SCEGLI at 0 so that nothing starts ticked.
            // For id 57 the row begins "<<<", 57, 0 and then takes the nine selected fields in
            // order.
            std::vector<Value> riga{std::string("<<<"), Value(id), Value(0)};
            for (int i = 0; i < st.FieldCount(); ++i) riga.push_back(st.Get(i));
            pn_.LoadRow(std::move(riga));
        }
    });
    pn_.First();
    // Called directly so that the due dates match the first row without relying on the scroll
    // event.
    MostraScadenze();
}

void TFControlloIncassiIvaPerCassa::MostraScadenze() {
    // Emptied before the test below, so an empty entry list leaves no due dates of an earlier row
    // on show.
    scadfa_.EmptyDataSet();
    if (pn_.IsEmpty()) return;
    for (const TScadenzaPagata& s : ScadenzePagateDa(amb_.Connessione(), pn_.FieldByName("ID_PN").AsInteger()))
        scadfa_.LoadRow({std::string("<<<"), Value(s.ID_SCADFA), Value(s.ID_PN), Value(s.SCAD), Value(s.IMPOR),
                         Value(s.PAGATO)});
    scadfa_.First();
}

void TFControlloIncassiIvaPerCassa::RigeneraRegistro() {
    // Posts the row being edited first; otherwise a tick just made on it could be missed by the
    // loop.
    if (pn_.State() != zel::db::DataSetState::Browse) pn_.Post();
    std::vector<int> scelte;
    for (pn_.First(); !pn_.Eof(); pn_.Next())
        if (!pn_.FieldByName("SCEGLI").IsNull() && pn_.FieldByName("SCEGLI").AsInteger() == 1)
            scelte.push_back(pn_.FieldByName("ID_PN").AsInteger());
    // A due date carried from an earlier year reads its invoice in that year's database.
    const TAmbienteScadenzario& anni = AmbienteScadenzario();
    // Cartella is a callable that may be unset, and 0 is passed in that case, since calling an
    // empty std::function would throw.
    const TEsitoRicalcoloIva e = RigeneraRegistroIvaPerCassa(amb_.Connessione(), anni.Cartella ? anni.Cartella() : 0,
                                                             anni.Anno, scelte);
    std::string avviso;
    if (!e.Saltate.empty()) avviso = "Registrazioni stampate o bloccate non ricalcolate: " + Elenco(e.Saltate);
    // Both lists may be filled at once. The line break is added only when the first message
    // exists, so a lone second message does not start with a blank line.
    if (!e.SenzaScadenza.empty())
        avviso += (avviso.empty() ? "" : "\n") + std::string("Registrazioni senza scadenze pagate: ") +
                  Elenco(e.SenzaScadenza);
    if (!avviso.empty()) MessaggioAttenzione(avviso);
    // The search reads the database again, so an entry stays listed only if it is still reported.
    CercaErrori();
}

void TFControlloIncassiIvaPerCassa::Vai(int idPn) {
    auto* pn = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota"));
    // The cast gives null when no TFPrimaNota is available, and the click then does nothing. Focus
    // moves only if that window reports that it reached the entry.
    if (pn && idPn > 0 && pn->VaiAScrittura(idPn)) pn->SetFocus();
}

// caFree destroys the form on closing, so a pointer kept to it is invalid afterwards.
void TFControlloIncassiIvaPerCassa::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
