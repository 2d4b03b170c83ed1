// One due date: entered by hand, shown and edited.
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/internal/Scadenzario.h"

// A due date is edited here in two ways: one window creates or changes one entered by hand, the
// other shows an existing one with the ledger entry it came from and unlocks it on request. Both
// keep the row in r_, copy it into the controls and read the controls back on saving. Writes run
// in a unit of work that is handed a TAnnoSeguente, and a failed write leaves the window open.
// Each window has a flag that its close query tests, so the flag must be right before Close is
// called.
ZEL_FORM(U_ScadenzaManuale)
ZEL_FORM(U_Scadenza)

namespace zelvora {

// The ledger's shared helpers, with the names of the toolkit and the entry windows they use.
using namespace scadenzario;

// ---------------------------------------------------------------- manual due date

const TWindowClass& TFScadenzaManuale::Classe() {
    using T = TFScadenzaManuale;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzaManuale", zel::forms::U_ScadenzaManuale, "TShapedForm");
        c.On("SoggettoClick", &T::SoggettoClick).On("IncassoPagamentoClick", &T::IncassoPagamentoClick)
            .On("ChiExit", &T::ChiExit).On("ImporExit", &T::ImporExit).On("cxOKClick", &T::cxOKClick)
            .On("cxCancellaClick", &T::cxCancellaClick).On("cxAnnullaClick", &T::cxAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("rgSoggetto", &T::rgSoggetto).Component("rgIncassoPagamento", &T::rgIncassoPagamento)
            .Component("lblSoggetto", &T::lblSoggetto).Component("NOME", &T::NOME).Component("ID_CHI", &T::ID_CHI)
            .Component("RIF", &T::RIF).Component("DATDOC", &T::DATDOC).Component("SCAD", &T::SCAD)
            .Component("IMPOR", &T::IMPOR).Component("NDOC", &T::NDOC).Component("ID_PAG", &T::ID_PAG)
            .Component("cxOK", &T::cxOK).Component("cxCancella", &T::cxCancella).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFScadenzaManuale::TFScadenzaManuale(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFScadenzaManuale::New() {
    r_ = rSCADFA{};
    // A due date entered by hand has no ledger entry. TFScadenza looks up an origin just for an
    // ID_PN above 0, so -1 leaves it blank there.
    r_.SetID_PN(-1);
    r_.SetDATDOC(zel::Date());
    // FormCloseQuery refuses to close while this is false. The buttons turn it true: after a
    // successful save or deletion, or at once for cxAnnulla.
    sfoglia_ = false;
    cxCancella->SetVisible(false);
    Mostra();
    // Mostra ends with carica_ false, so it is raised again here; otherwise selecting the first
    // item could run IncassoPagamentoClick as though the user had clicked.
    carica_ = true;
    rgIncassoPagamento->SetItemIndex(0);
    carica_ = false;
}

void TFScadenzaManuale::Modifica(int ID_SCADFA) {
    r_.Carica(amb_.Record, ID_SCADFA);
    sfoglia_ = false;
    cxCancella->SetVisible(true);
    Mostra();
    carica_ = true;
    if (r_.IMPOR() > Currency()) rgIncassoPagamento->SetItemIndex(r_.CF() == 1 ? 1 : 0);
    else if (r_.IMPOR() < Currency()) rgIncassoPagamento->SetItemIndex(r_.CF() == 1 ? 0 : 1);
    carica_ = false;
}

void TFScadenzaManuale::Mostra() {
    carica_ = true;
    // The subject type is set first because Etichette and ChiExit both read it from this group, to
    // choose the captions and the table for the name.
    rgSoggetto->SetItemIndex(r_.CF() == 1 ? 1 : 0);
    ID_CHI->SetText(r_.ID_CHI() > 0 ? std::to_string(r_.ID_CHI()) : "");
    RIF->SetText(r_.RIF());
    DATDOC->SetText(Data(r_.DATDOC()));
    SCAD->SetText(Data(r_.SCAD()));
    IMPOR->SetText(r_.IMPOR() == Currency() ? "" : zel::FormatCurr("0.00", r_.IMPOR()));
    NDOC->SetText(r_.NDOC());
    ID_PAG->SetText(r_.ID_PAG() > 0 ? std::to_string(r_.ID_PAG()) : "");
    Etichette();
    ChiExit();
    carica_ = false;
}

// For a customer "Incasso" is the positive choice, for a supplier "Pagamento".
void TFScadenzaManuale::Etichette() {
    const bool fornitore = rgSoggetto->ItemIndex() == 1;
    lblSoggetto->SetCaption(fornitore ? "Fornitore" : "Cliente");
    // Clearing the items loses the selection, so callers set the index again afterwards, with
    // carica_ raised.
    rgIncassoPagamento->Items().Clear();
    rgIncassoPagamento->Items().Add(fornitore ? "Pagamento" : "Incasso");
    rgIncassoPagamento->Items().Add(fornitore ? "Incasso" : "Pagamento");
    rgIncassoPagamento->SetColumns(1);
}

void TFScadenzaManuale::SoggettoClick() {
    if (carica_) return;
    r_.SetCF(static_cast<std::int16_t>(rgSoggetto->ItemIndex() == 1 ? 1 : 0));
    // The ids come from two tables: customer 12 and supplier 12 are different subjects. Changing
    // the type therefore drops the id and the name, while the position chosen in the other group
    // is kept across the rebuilt captions.
    r_.SetID_CHI(0);
    ID_CHI->SetText("");
    NOME->SetCaption("");
    const int scelta = rgIncassoPagamento->ItemIndex();
    Etichette();
    carica_ = true;
    rgIncassoPagamento->SetItemIndex(scelta);
    carica_ = false;
}

void TFScadenzaManuale::ChiExit() { LeggiSoggetto(); }

// Reads the id from the field into r_ and shows the matching name. A failed Numero returns false
// before r_ changes, which stops cxOKClick; an id of 0 clears the name without a query.
bool TFScadenzaManuale::LeggiSoggetto() {
    int id = 0;
    if (!Numero(*ID_CHI, id, rgSoggetto->ItemIndex() == 1 ? "Fornitore" : "Cliente")) return false;
    r_.SetID_CHI(id);
    NOME->SetCaption(id > 0 ? LeggiTesto(amb_.Record,
                                         rgSoggetto->ItemIndex() == 1 ? "Select RAG From FORN Where ID_FOR = :ID"
                                                                      : "Select RAG From CCC Where ID_CLI = :ID",
                                         {{"ID", id}})
                            : "");
    return true;
}

void TFScadenzaManuale::ImporExit() { IncassoPagamentoClick(); }

void TFScadenzaManuale::IncassoPagamentoClick() {
    if (carica_) return;
    const Currency v = Importo(IMPOR->Text());
    // A zero amount has no sign to set, and returning here leaves the field's text as it is.
    if (v == Currency()) return;
    // Item 1 gives -1; item 0, or no selection, gives 1. cxOKClick uses the same rule.
    const int scelta = rgIncassoPagamento->ItemIndex() == 1 ? -1 : 1;
    carica_ = true;
    IMPOR->SetText(zel::FormatCurr("0.00", SegnoScadenzaManuale(v, scelta)));
    carica_ = false;
}

void TFScadenzaManuale::cxOKClick() {
    int pagamento = 0;
    // Both ids are parsed before the other fields are copied, so a bad number ends the method with
    // the window still open.
    if (!LeggiSoggetto() || !Numero(*ID_PAG, pagamento, "Forma pagamento")) return;
    r_.SetCF(static_cast<std::int16_t>(rgSoggetto->ItemIndex() == 1 ? 1 : 0));
    r_.SetRIF(RIF->Text());
    r_.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    r_.SetSCAD(campi_pn::Data(SCAD->Text()));
    r_.SetNDOC(NDOC->Text());
    r_.SetID_PAG(pagamento);
    // The sign is applied again from the text, so the stored amount follows the choice even if the
    // field's exit handler has not run.
    r_.SetIMPOR(SegnoScadenzaManuale(Importo(IMPOR->Text()), rgIncassoPagamento->ItemIndex() == 1 ? -1 : 1));
    const std::vector<std::string> mancano = ControllaScadenzaManuale(r_);
    for (const std::string& m : mancano) Avvisa(amb_, m);
    if (!mancano.empty()) return;
    try {
        Lavora(amb_, [this](TAnnoSeguente& a) { SalvaScadenza(a, r_); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    sfoglia_ = true;
    Ricarica();
    Close();
}

void TFScadenzaManuale::cxCancellaClick() {
    // A row without a positive id is not in the table, so there is nothing to delete and the
    // question is not asked.
    if (r_.ID_SCADFA() < 1 || !Chiedi(amb_, "Cancellare la scadenza?")) return;
    try {
        Lavora(amb_, [this](TAnnoSeguente& a) { CancellaScadenzaAperta(a, r_.ID_SCADFA()); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    sfoglia_ = true;
    Ricarica();
    Close();
}

void TFScadenzaManuale::cxAnnullaClick() {
    sfoglia_ = true;
    Close();
}

void TFScadenzaManuale::FormCloseQuery(bool& CanClose) {
    CanClose = sfoglia_;
    if (!CanClose)
        Avvisa(amb_, "Impossibile chiudere direttamente la finestra, usare i pulsanti nel fondo della finestra");
}

// ---------------------------------------------------------------- one due date

const TWindowClass& TFScadenza::Classe() {
    using T = TFScadenza;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenza", zel::forms::U_Scadenza, "TShapedForm");
        c.On("voBitBtn1Click", &T::voBitBtn1Click).On("cxSalvaClick", &T::cxSalvaClick)
            .On("cxAnnullaClick", &T::cxAnnullaClick).On("cxCancellaClick", &T::cxCancellaClick)
            .On("ChiudiClick", &T::ChiudiClick).On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("SOGGETTO", &T::SOGGETTO).Component("lblOrigine", &T::lblOrigine).Component("ORIGINE", &T::ORIGINE)
            .Component("SOGGETTO_PN", &T::SOGGETTO_PN).Component("SCAD", &T::SCAD).Component("IMPOR", &T::IMPOR)
            .Component("DATDOC", &T::DATDOC).Component("NDOC", &T::NDOC).Component("RIF", &T::RIF)
            .Component("PAGATO", &T::PAGATO).Component("IVA_PER_CASSA", &T::IVA_PER_CASSA)
            .Component("btnModifica", &T::btnModifica).Component("cxSalva", &T::cxSalva)
            .Component("cxAnnulla", &T::cxAnnulla).Component("cxCancella", &T::cxCancella);
        return c;
    }();
    return c;
}

TFScadenza::TFScadenza(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

// The row is identified by its id and by the database it lies in; anni tells how many years
// further back its entry lies, counted from that database. A negative cartella means the open
// year, resolved in Cartella().
void TFScadenza::Imposta(int ID_SCADFA, int anni, TCartellaDati cartella) {
    r_.SetID_SCADFA(ID_SCADFA);
    anni_ = anni;
    cartella_ = cartella;
    Init();
}

TCartellaDati TFScadenza::Cartella() const { return cartella_ < 0 ? CartellaDi(amb_) : cartella_; }

void TFScadenza::Init() {
    // The id is kept aside because the read first replaces r_ with a blank row. It is put back
    // even if no row was found, so a later Init still asks for the same one.
    const int id = r_.ID_SCADFA();
    std::string soggettoScad;
    try {
        LeggiIn(amb_, Cartella(), [&](zel::db::Transaction& tr) {
            r_ = rSCADFA{};
            zel::db::Statement st(tr, SelectRiga("SCADFA", "ID_SCADFA", rSCADFA::NomiCampi()));
            st.Set("ID", id);
            if (st.Next()) r_.LeggiDa(st);
            st.CloseCursor();
            zel::db::Statement sg(tr,
                                  "Select SOGGETTO From P_SCADENZIARIO(NULL, NULL, NULL, NULL, NULL, NULL, NULL) "
                                  "Where ID_SCADFA = :ID");
            sg.Set("ID", id);
            if (sg.Next() && !sg.IsNull(0)) soggettoScad = sg.GetString(0);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    r_.SetID_SCADFA(id);
    SCAD->SetText(Data(r_.SCAD()));
    IMPOR->SetText(zel::FormatCurr("0.00", r_.IMPOR()));
    DATDOC->SetText(Data(r_.DATDOC()));
    NDOC->SetText(r_.NDOC());
    RIF->SetText(r_.RIF());
    PAGATO->SetChecked(r_.PAGATO() == 1);
    IVA_PER_CASSA->SetChecked(r_.IVA_PER_CASSA() == 1);
    SOGGETTO->SetCaption(soggettoScad);
    // The entry of origin, in the database of its year.
    std::string origine, soggetto, esercizio;
    const auto leggi = [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              " Select P_PN.NREG, P_PN.DATREG, P_PN.CAUSALE, CAUS.DESCON, P_PN.TSOGG, P_PN.SOGGETTO From "
                              "P_PN(:P) LEFT Outer JOIN CAUS On (P_PN.ID_CAUS=CAUS.ID_CAUS) ");
        st.Set("P", r_.ID_PN());
        if (st.Next()) {
            origine = "N° reg. " + (st.IsNull(0) ? std::string() : st.GetString(0)) + " del " +
                      (st.IsNull(1) ? std::string() : zel::DateToStr(st.GetDateTime(1))) + "  " +
                      (st.IsNull(3) ? std::string() : st.GetString(3)) + "  " + (st.IsNull(2) ? std::string() : st.GetString(2));
            // A null type becomes -1, so the name is shown without a prefix.
            const int tsogg = st.IsNull(4) ? -1 : st.GetInt(4);
            soggetto = (tsogg == 0 ? "Cliente " : tsogg == 1 ? "Fornitore " : "") + (st.IsNull(5) ? std::string() : st.GetString(5));
        }
    };
    try {
        // A due date without an entry skips the query and leaves both captions blank. If the
        // entry's year cannot be read, the error text takes the place of the origin and the due
        // date is still shown.
        if (r_.ID_PN() > 0) LeggiIn(amb_, Cartella() + anni_, leggi);
    } catch (const std::exception& e) {
        origine = e.what();
    }
    // How far back from the open year the entry's year lies.
    const int indietro = Cartella() + anni_ - CartellaDi(amb_);
    lblOrigine->SetCaption(indietro == 0 ? "Prima nota origine esercizio in corso"
                                         : "Prima nota origine esercizio di " + std::to_string(indietro) + " anni fa");
    ORIGINE->SetCaption(origine);
    SOGGETTO_PN->SetCaption(soggetto);
    Stato(false);
}

// Viewing and editing exclude each other, and modifica_ remembers which one is on for
// FormCloseQuery. PAGATO is not touched here nor read by cxSalvaClick, so a save keeps the flag
// the row was loaded with.
void TFScadenza::Stato(bool modifica) {
    modifica_ = modifica;
    for (TEdit* e : {SCAD, IMPOR, DATDOC, NDOC, RIF}) e->SetReadOnly(!modifica);
    IVA_PER_CASSA->SetEnabled(modifica);
    btnModifica->SetEnabled(!modifica);
    cxCancella->SetEnabled(!modifica);
    cxSalva->SetEnabled(modifica);
    cxAnnulla->SetEnabled(modifica);
}

void TFScadenza::voBitBtn1Click() { Stato(true); }

void TFScadenza::cxSalvaClick() {
    if (!Chiedi(amb_, "Salvare le modifiche fatte?")) return;
    // The changes go into a copy, so r_ still holds the loaded values if the save fails. Starting
    // from r_ also carries along the fields without an input here, such as the id and ID_PN.
    rSCADFA r = r_;
    r.SetSCAD(campi_pn::Data(SCAD->Text()));
    // The amount is saved with the sign typed; unlike the manual window, this one has no choice
    // that sets it.
    r.SetIMPOR(Importo(IMPOR->Text()));
    r.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    r.SetNDOC(NDOC->Text());
    r.SetRIF(RIF->Text());
    r.SetIVA_PER_CASSA(static_cast<std::int16_t>(IVA_PER_CASSA->Checked() ? 1 : 0));
    try {
        LavoraIn(amb_, Cartella(), [&](TAnnoSeguente& a) { SalvaScadenza(a, r); });
    } catch (const std::exception& e) {
        // The user's values stay, still being edited.
        Avvisa(amb_, std::string("Errore nel salvataggio !\n") + e.what());
        return;
    }
    r_ = r;
    // Editing must end before Close, or FormCloseQuery would refuse.
    Stato(false);
    Close();
}

// Undo reads the row from the database again, and Init ends by leaving the editing state.
void TFScadenza::cxAnnullaClick() { Init(); }

void TFScadenza::cxCancellaClick() {
    if (!Chiedi(amb_, "Cancellare la scadenza selezionata ?")) return;
    try {
        LavoraIn(amb_, Cartella(), [this](TAnnoSeguente& a) { CancellaScadenzaAperta(a, r_.ID_SCADFA()); });
    } catch (const std::exception& e) {
        Avvisa(amb_, std::string("Errore nel cancellare la scadenza !\n") + e.what());
        return;
    }
    // The button is disabled while editing, so modifica_ is false and the close query passes. The
    // list is not reloaded here: TFScadenzaDettaglio reads its rows again when this window
    // returns.
    Close();
}

void TFScadenza::ChiudiClick() { Close(); }

void TFScadenza::FormCloseQuery(bool& CanClose) {
    CanClose = !modifica_;
    if (!CanClose) Avvisa(amb_, "Salvare le modifiche prima di chiudere la finestra !");
}

}  // namespace zelvora
