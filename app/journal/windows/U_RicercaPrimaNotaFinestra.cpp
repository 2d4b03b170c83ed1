/*
 * Runs the journal search window: criteria typed in edits, picked in combo boxes or chosen in
 * popup editors are gathered by Filtri into one structure, passed to CercaPrimaNota, and the rows
 * found are copied into an in-memory dataset behind the grid. The four popup keys live in a second
 * in-memory dataset of a single record, whose field change handlers refresh the names beside them
 * and start the search. The flag carica_ silences both the handlers and Cerca while fields are
 * changed by code. From a row, VaiClick moves an open TFPrimaNota to that entry, and the window
 * then closes unless the user chose to keep it.
 */
#include "app/journal/windows/U_RicercaPrimaNotaFinestra.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_ObjContratti.h"
#include "app/records/U_ObjLettura.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"

ZEL_FORM(U_RicercaPrimaNota)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression registers the window class during static initialisation and yields true
// just to have a value to store; the constructor mentions the constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRicercaPrimaNota::Classe), true);
const char* const kSezione = "FRicercaPrimaNota";


// Maps the selected position of a combo box to the key at the same position in the parallel
// vector. With keys {0, 7, 12}, index 2 gives 12, while index 0, a negative index or one past the
// end gives no value, meaning no filter.
std::optional<int> Scelto(const TComboBox* c, const std::vector<int>& chiavi) {
    const int i = c->ItemIndex();
    if (i < 1 || i >= static_cast<int>(chiavi.size())) return std::nullopt;  // 0: the empty choice
    return chiavi[static_cast<std::size_t>(i)];
}
}  // namespace

const TWindowClass& TFRicercaPrimaNota::Classe() {
    using T = TFRicercaPrimaNota;
    // Built once by the lambda on the first call; later calls return the same object. The strings
    // are the names by which handlers and components are bound to the members, so renaming one
    // means changing its counterpart too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaPrimaNota", zel::forms::U_RicercaPrimaNota, "TShapedForm");
        c.On("FiltroChange", &T::FiltroChange).On("TuttiClick", &T::TuttiClick).On("VaiClick", &T::VaiClick)
            .On("EsportaClick", &T::EsportaClick).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("NREG", &T::NREG).Component("DATAR", &T::DATAR).Component("NDOC", &T::NDOC)
            .Component("DATAD", &T::DATAD).Component("NPROT", &T::NPROT).Component("Descrizione", &T::Descrizione)
            .Component("Cliente", &T::Cliente).Component("Fornitore", &T::Fornitore).Component("Causale", &T::Causale)
            .Component("Sottoconto", &T::Sottoconto).Component("NomeCliente", &T::NomeCliente)
            .Component("NomeFornitore", &T::NomeFornitore).Component("NomeCausale", &T::NomeCausale).Component("NomeSottoconto", &T::NomeSottoconto)
            .Component("Pagamento", &T::Pagamento).Component("RegistroIva", &T::RegistroIva)
            .Component("Contratto", &T::Contratto).Component("chkRimani", &T::chkRimani)
            .Component("chkTutti", &T::chkTutti).Component("DsFiltri", &T::DsFiltri)
            .Component("DsRisultato", &T::DsRisultato).Component("Risultato", &T::Risultato);
        return c;
    }();
    return c;
}

TFRicercaPrimaNota::TFRicercaPrimaNota(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      filtri_(zel::db::Dataset::CreateInMemory({{"ID_CLI", FieldType::Integer},
                                                {"ID_FOR", FieldType::Integer},
                                                {"CCO", FieldType::String, 10},
                                                {"ID_CAUS", FieldType::Integer}})),
      righe_(zel::db::Dataset::CreateInMemory({{"VAI", FieldType::String, 3},
                                               {"NREG", FieldType::Integer},
                                               {"DATREG", FieldType::Date},
                                               {"CAUSALE", FieldType::String, 30},
                                               {"DESCRIZIONE", FieldType::String, 120},
                                               {"NPROT", FieldType::Integer},
                                               {"DATDOC", FieldType::Date},
                                               {"NDOCALFA", FieldType::String, 20},
                                               {"CHI", FieldType::String, 15},
                                               {"NOME", FieldType::String, 80},
                                               {"REGISTROIVA", FieldType::String, 50},
                                               {"PAGAMENTO", FieldType::String, 50},
                                               {"ID_PN", FieldType::Integer}})) {
    (void)registrata;
    // Has to come before anything below, since the component pointers used from here on are filled
    // through the bindings of Classe.
    LoadForm(*this, Classe());
    try {
        // Keeping the window open is the default: a missing entry reads as 1, and a file that
        // can't be read leaves the box ticked as well.
        chkRimani->SetChecked(zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini").ReadInteger(kSezione, "r", 1) != 0);
    } catch (const std::exception&) {
        chkRimani->SetChecked(true);
    }
    // Creates the one record that holds the four popup keys. It is added before the change
    // handlers are installed, so it starts no search.
    filtri_.Append();
    DsFiltri->SetDataSet(&filtri_);
    DsRisultato->SetDataSet(&righe_);
    if (TFComuniForm* c = FComuni()) {
        Cliente->SetRepositoryItem(c->Item("cxPopCCC"));
        Fornitore->SetRepositoryItem(c->Item("cxPopFORN"));
        Causale->SetRepositoryItem(c->Item("cxPopCAUS"));
        Sottoconto->SetRepositoryItem(c->Item("cxPopPDC_10"));
    }
    // A customer and a supplier exclude each other; each key shows its name.
    filtri_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        // True while the supplier handler is clearing this field; without this return the two
        // handlers would react to each other and search twice.
        if (carica_) return;
        const int id = f.IsNull() ? 0 : f.AsInteger();
        NomeCliente->SetCaption(id > 0 ? LeggiTesto(amb_, "Select RAG From CCC Where ID_CLI = :ID", {{"ID", id}}) : "");
        if (id > 0 && Chiave("ID_FOR") != 0) {
            // The flag makes the supplier's handler return at once, which is why its caption is
            // emptied by hand here. It must be down again before Cerca below, which does nothing
            // while it is set.
            carica_ = true;
            filtri_.FieldByName("ID_FOR").Clear();
            NomeFornitore->SetCaption("");
            carica_ = false;
        }
        Cerca();
    });
    // Mirror of the customer handler: choosing a supplier drops the customer and its name, then
    // searches once with the supplier alone. Clearing the supplier leaves the customer as it is.
    filtri_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int id = f.IsNull() ? 0 : f.AsInteger();
        NomeFornitore->SetCaption(id > 0 ? LeggiTesto(amb_, "Select RAG From FORN Where ID_FOR = :ID", {{"ID", id}}) : "");
        if (id > 0 && Chiave("ID_CLI") != 0) {
            carica_ = true;
            filtri_.FieldByName("ID_CLI").Clear();
            NomeCliente->SetCaption("");
            carica_ = false;
        }
        Cerca();
    });
    // The subaccount is a text key, so empty or blank text takes the place of 0 as "none". The
    // caption joins code and description, and First 1 limits the lookup to one row should several
    // share the code.
    filtri_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const std::string cco = f.IsNull() ? "" : zel::Trim(f.AsString());
        NomeSottoconto->SetCaption(cco.empty() ? ""
                                    : cco + " - " + LeggiTesto(amb_, "Select First 1 DES From PDC_IT Where CCO = :C",
                                                               {{"C", cco}}));
        Cerca();
    });
    filtri_.FieldByName("ID_CAUS").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int id = f.IsNull() ? 0 : f.AsInteger();
        NomeCausale->SetCaption(id > 0 ? LeggiTesto(amb_, "Select DESCON From CAUS Where ID_CAUS = :ID", {{"ID", id}}) : "");
        Cerca();
    });
    // Fills a combo box and its key vector in step: the blank item goes with key 0 at position 0,
    // then item n goes with key n. Scelto relies on this pairing, so the items must not be sorted
    // or changed on their own afterwards.
    const auto riempi = [](TComboBox* c, std::vector<int>& chiavi, const std::vector<TVoceLista>& voci) {
        c->Items().Add("");
        chiavi.assign(1, 0);
        for (const auto& [id, nome] : voci) {
            c->Items().Add(nome);
            chiavi.push_back(id);
        }
        c->SetItemIndex(0);
    };
    riempi(Pagamento, pagamenti_, PagamentiPrimaNota(amb_));
    riempi(RegistroIva, registri_, RegistriPrimaNota(amb_));
    std::vector<TVoceLista> contratti;
    std::vector<int> ids;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_CONTRATTI From CONTRATTI Order By DATA, ID_CONTRATTI");
        while (st.Next()) ids.push_back(st.GetInt(0));
    });
    // The ids are collected first and the labels built after the reading block has ended, so no
    // contract object is created while the statement is still being stepped through. One object is
    // built for each contract, so opening the window costs more as contracts grow.
    for (int id : ids) contratti.emplace_back(id, TDbContratti(amb_.Connessione(), id).CONTRATTOTXT());
    riempi(Contratto, contratti_, contratti);

    struct Col {
        const char *campo, *titolo;
        int larghezza;
    };
    // The field names must match those given to righe_ in the initialiser list; ID_PN is in the
    // dataset but has no column, as only VaiClick needs it.
    for (const Col& c : std::initializer_list<Col>{{"VAI", "Vai", 35},
                                                  {"NREG", "N° reg.", 60},
                                                  {"DATREG", "Date Reg", 80},
                                                  {"CAUSALE", "Causale contabile", 160},
                                                  {"DESCRIZIONE", "Descrizione", 220},
                                                  {"NPROT", "N° Prot.", 60},
                                                  {"DATDOC", "Data doc", 80},
                                                  {"NDOCALFA", "N° doc", 120},
                                                  {"CHI", "Sottoconto", 80},
                                                  {"NOME", "Cliente\\Fornitore", 180},
                                                  {"REGISTROIVA", "Registro iva", 120},
                                                  {"PAGAMENTO", "Forma Pagamento", 140}})
        Risultato->AddColumn(c.campo, c.titolo, c.larghezza);
    Risultato->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "VAI") VaiClick();
    };
    // Enter in the grid acts like a click on the "Vai" cell. It is handled here because
    // FormKeyDown steps aside while the grid has the focus.
    Risultato->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN) {
            VaiClick();
            Key = 0;
        }
    };
    // Brings the grid's sorting and footer in line with the initial state of the box. Then the
    // flag is lowered, since Cerca would return at once with it set, and a first search fills the
    // grid.
    TuttiClick();
    carica_ = false;
    Cerca();
}

// The datasets are members and are destroyed right after this body, before the base form;
// detaching them first keeps the data sources from pointing at datasets that are gone.
TFRicercaPrimaNota::~TFRicercaPrimaNota() {
    if (DsFiltri) DsFiltri->SetDataSet(nullptr);
    if (DsRisultato) DsRisultato->SetDataSet(nullptr);
}

// Reads an integer key of the filter record, with null turned into 0, the value the handlers treat
// as "nothing chosen". CCO is text and is read separately in Filtri.
int TFRicercaPrimaNota::Chiave(const char* campo) const {
    const zel::db::Field f = filtri_.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}

TFiltriRicercaPN TFRicercaPrimaNota::Filtri() const {
    TFiltriRicercaPN f;
    f.NREG = NREG->Text();
    f.NDOC = NDOC->Text();
    f.NPROT = NPROT->Text();
    f.DATAR = campi_pn::Data(DATAR->Text());
    f.DATAD = campi_pn::Data(DATAD->Text());
    f.Descrizione = Descrizione->Text();
    // Payment and register stay optional, so a real key of 0 remains distinct from no choice; the
    // contract below folds no choice into 0.
    f.ID_PAG = Scelto(Pagamento, pagamenti_);
    f.RIVA = Scelto(RegistroIva, registri_);
    f.ID_CLI = Chiave("ID_CLI");
    f.ID_FOR = Chiave("ID_FOR");
    f.ID_CAUS = Chiave("ID_CAUS");
    const zel::db::Field cco = filtri_.FieldByName("CCO");
    f.CCO = cco.IsNull() ? "" : cco.AsString();
    f.ID_CONTRATTI = Scelto(Contratto, contratti_).value_or(0);
    return f;
}

void TFRicercaPrimaNota::Cerca() {
    if (carica_) return;
    std::vector<TRigaRicercaPN> trovate;
    try {
        // The query runs before the grid is emptied, so if it fails the user gets the message and
        // the previous results stay in place.
        trovate = CercaPrimaNota(amb_, Filtri());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("errore nella ricerca\r\n") + e.what());
        return;
    }
    righe_.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    // Values go in by position, in the field order declared for righe_ in the constructor; a new
    // field must be added in both places. Missing dates and a protocol number of 0 become empty
    // cells.
    for (const TRigaRicercaPN& r : trovate)
        righe_.LoadRow({std::string("<<<"), r.NREG, data(r.DATREG), r.CAUSALE, r.DESCRIZIONE,
                        r.NPROT ? Value(r.NPROT) : Value(), data(r.DATDOC), NumDoc(r.NDOCALFA), r.CHI, r.NOME,
                        r.REGISTROIVA, r.PAGAMENTO, r.ID_PN});
    righe_.First();
}

void TFRicercaPrimaNota::FiltroChange() { Cerca(); }

// Empties the criterion held by the given control and tells whether it was one of them, so that
// the caller knows if the key was used up.
bool TFRicercaPrimaNota::Svuota(TWinControl* c) {
    for (TEdit* e : {NREG, DATAR, NDOC, DATAD, NPROT, Descrizione})
        if (c == e) {
            e->SetText("");
            return true;
        }
    for (TComboBox* l : {Pagamento, RegistroIva, Contratto})
        if (c == l) {
            l->SetItemIndex(0);
            // The search is started here explicitly, whereas a popup key gets it from its field's
            // change handler, which also resets the name shown.
            Cerca();
            return true;
        }
    const std::pair<TDBPopupEdit*, const char*> popup[] = {
        {Cliente, "ID_CLI"}, {Fornitore, "ID_FOR"}, {Causale, "ID_CAUS"}, {Sottoconto, "CCO"}};
    for (const auto& [p, campo] : popup)
        if (c == p) {
            // A record in browse state has to be put in edit before a field can change; while it
            // is still being inserted or edited, this is skipped.
            if (filtri_.State() == zel::db::DataSetState::Browse) filtri_.Edit();
            filtri_.FieldByName(campo).Clear();
            return true;
        }
    return false;
}

// Every row is loaded at once: the box only offers sorting and the footer.
void TFRicercaPrimaNota::TuttiClick() {
    Risultato->SetColumnSorting(chkTutti->Checked());
    Risultato->SetFooterVisible(chkTutti->Checked());
}

// Does nothing when there are no rows or no TFPrimaNota is open. If the editor refuses to move to
// the entry, the search window stays open whatever the box says.
void TFRicercaPrimaNota::VaiClick() {
    if (righe_.IsEmpty()) return;
    auto* editor = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota"));
    if (!editor) return;
    const int id = righe_.FieldByName("ID_PN").AsInteger();
    if (id > 0 && !editor->VaiAScrittura(id)) return;
    if (!chkRimani->Checked()) Close();
}

void TFRicercaPrimaNota::EsportaClick() { EsportaGriglia(Risultato, "Ricerca prima nota"); }

void TFRicercaPrimaNota::FormKeyDown(Word& Key, TShiftState Shift) {
    // Leaves the keys to the grid, so Delete and Escape have no effect from here while it is
    // focused.
    if (Risultato->Focused()) return;
    // Delete wipes the whole criterion, not one character; on a control Svuota doesn't know, the
    // key passes through untouched.
    if (Key == VK_DELETE && Svuota(ActiveControl())) {
        Key = 0;
        return;
    }
    if (Key == VK_ESCAPE) {
        Close();
        Key = 0;
    } else if (Key == VK_RETURN) {
        // Enter moves through the controls like Tab, and Shift+Enter goes backwards.
        if (TWinControl* c = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) c->SetFocus();
        Key = 0;
    }
}

void TFRicercaPrimaNota::FormClose(TCloseAction& Action) {
    try {
        zel::ini::TIniFile ini(CartellaProgramma() + "Zelvora.ini");
        ini.WriteInteger(kSezione, "r", chkRimani->Checked() ? 1 : 0);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    // Closing destroys the form rather than hiding it, so a pointer to it must not be used
    // afterwards.
    Action = caFree;
}

}  // namespace zelvora
