/*
 * Copies a grid or tree list into a TTabellaEsporta and has it written in the chosen format and
 * folder. The caller sets the source with SetGriglia or SetAlbero, the kind with SetTipo and the
 * name with SetNome; cxEsportaClick then builds the table and passes it to EsportaTabella. The
 * source belongs to another window, so the form asks for free notifications and forgets the
 * pointer when the component goes. The folder tree is read lazily, its nodes pointing into
 * cartelle_ and caricate_.
 */
#include "app/reports/windows/U_EsportaGriglia.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "app/core/windows/U_Messaggi.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_EsportaGriglia)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {
const bool registrata = (RegisterWindowClass(&TFEsportaGriglia::Classe), true);

// The cell shows the field's value itself (not a description or a computed text).
bool MostraIlValore(const TColumn& c) {
    if (c.OnGetText) return false;
    const TEditRepositoryItem* i = c.RepositoryItem;
    return !(i && (i->Kind() == ekImageComboBox || i->Kind() == ekRadioGroup || i->Kind() == ekCheckBox));
}
}  // namespace

TTabellaEsporta TabellaDaGriglia(const TDBGrid& g) {
    TTabellaEsporta t;
    // Parallel lists: the visible column's index and its dataset field, or -1 where only the text
    // is exported.
    std::vector<int> colonne, campi;
    zel::db::Dataset* ds = g.DataSource() ? g.DataSource()->DataSet() : nullptr;
    for (int c = 0; c < g.ColumnCount(); ++c) {
        const TColumn& col = g.Columns(c);
        if (!col.Visible) continue;
        colonne.push_back(c);
        t.Titoli.push_back(col.TitleCaption());
        campi.push_back(ds && MostraIlValore(col) ? ds->FindField(col.FieldName) : -1);
    }
    const int righe = g.RowCount();
    // Typed values are read only when the grid has exactly one row per record; otherwise grid row
    // and record number could not be matched, and the cells carry text alone.
    const bool leggiValori = ds && ds->Active() && righe == ds->RecordCount();
    for (int r = 0; r < righe; ++r) {
        TRigaEsporta riga;
        for (std::size_t i = 0; i < colonne.size(); ++i) {
            TCellaEsporta cella{g.CellText(r, colonne[i]), {}};
            // Grid rows count from 0 and dataset rows from 1, so grid row 0 takes its value from
            // record 1.
            if (leggiValori && campi[i] >= 0) cella.Valore = ds->RowValue(r + 1, campi[i]);
            riga.Celle.push_back(std::move(cella));
        }
        t.Righe.push_back(std::move(riga));
    }
    return t;
}

TTabellaEsporta TabellaDaAlbero(TTreeList& a) {
    TTabellaEsporta t;
    t.Albero = true;
    std::vector<std::size_t> colonne;
    for (std::size_t c = 0; c < a.Columns().size(); ++c)
        if (a.Columns()[c].Visible) {
            colonne.push_back(c);
            t.Titoli.push_back(a.Columns()[c].Caption);
        }
    a.ForEach([&](TTreeListNode& n) {
        TRigaEsporta riga;
        riga.Livello = n.Level();
        // A node may hold fewer texts than there are columns; blanks keep its cells lined up with
        // the titles.
        for (std::size_t c : colonne) riga.Celle.push_back({c < n.Texts.size() ? n.Texts[c] : std::string(), {}});
        t.Righe.push_back(std::move(riga));
    });
    return t;
}

const TWindowClass& TFEsportaGriglia::Classe() {
    using T = TFEsportaGriglia;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEsportaGriglia", zel::forms::U_EsportaGriglia, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("cxEsportaClick", &T::cxEsportaClick);
        c.Component("rgFormato", &T::rgFormato).Component("cxShell", &T::cxShell).Component("cxNome", &T::cxNome)
            .Component("cxTesto", &T::cxTesto).Component("cxEsporta", &T::cxEsporta);
        return c;
    }();
    return c;
}

TFEsportaGriglia::TFEsportaGriglia(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxTesto->SetChecked(false);
    cxShell->Columns() = {{"Cartelle", 400, true}};
    cxShell->ColumnsChanged();
    // Folders only, read a level ahead of what is open so every folder shows
    // whether it can be opened.
    cxShell->OnExpanded = [this](TObject*, TTreeListNode* n) {
        for (int i = 0; i < n->Count(); ++i) CaricaSottocartelle(n->Items(i));
    };
    std::error_code ec;
    const char* home = std::getenv("HOME");
    // The home folder is added first, which makes it the default in CartellaScelta; if HOME is
    // unset, empty or not a folder, "/" takes that place. Loading the level below each root is
    // what lets the root be expanded.
    if (home && *home && fs::is_directory(home, ec)) CaricaSottocartelle(AggiungiCartella(nullptr, home, home));
    CaricaSottocartelle(AggiungiCartella(nullptr, "/", "/"));
}

// Withdraws the notification request, since the source may outlive this form.
TFEsportaGriglia::~TFEsportaGriglia() { Osserva(Griglia ? static_cast<TComponent*>(Griglia) : Albero, nullptr); }

void TFEsportaGriglia::Osserva(TComponent* vecchio, TComponent* nuovo) {
    if (vecchio && vecchio != nuovo) RemoveFreeNotification(vecchio);
    if (nuovo) FreeNotification(nuovo);
}

// The grid belongs to another window, which may close first.
void TFEsportaGriglia::Notification(TComponent* c, TOperation op) {
    // Clearing the pointer on removal lets cxEsportaClick report that the source window was closed
    // instead of using a destroyed component.
    TShapedForm::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == Griglia) Griglia = nullptr;
    if (c == Albero) Albero = nullptr;
}

void TFEsportaGriglia::SetGriglia(TDBGrid* g) {
    // Must run before the assignments, while the members still name the old source. At most one of
    // Griglia and Albero is set, so setting one clears the other.
    Osserva(Griglia ? static_cast<TComponent*>(Griglia) : Albero, g);
    Griglia = g;
    Albero = nullptr;
}

void TFEsportaGriglia::SetAlbero(TTreeList* a) {
    Osserva(Griglia ? static_cast<TComponent*>(Griglia) : Albero, a);
    Albero = a;
    Griglia = nullptr;
}

void TFEsportaGriglia::SetNome(const std::string& n) {
    Nome = n;
    cxNome->SetCaption(n);
}

TTreeListNode* TFEsportaGriglia::AggiungiCartella(TTreeListNode* padre, const fs::path& p, const std::string& testo) {
    cartelle_.push_back(p);
    caricate_.push_back(false);
    // Data holds the index plus one, the size just after the push: the first folder gets 1, and 0
    // is left to mean no folder.
    return cxShell->Add(padre, {testo}, static_cast<std::intptr_t>(cartelle_.size()));
}

void TFEsportaGriglia::CaricaSottocartelle(TTreeListNode* n) {
    const auto i = static_cast<std::size_t>(n->Data - 1);
    if (caricate_[i]) return;
    // Marked before reading, so a folder is listed at most once, even if reading it fails.
    caricate_[i] = true;
    std::vector<std::string> nomi;
    std::error_code ec;
    // The error_code forms report failure without throwing: an error ends the loop and the names
    // found so far are still added. The separate e2 keeps a failed test on one entry from ending
    // the whole listing.
    for (fs::directory_iterator it(cartelle_[i], fs::directory_options::skip_permission_denied, ec), fine;
         !ec && it != fine; it.increment(ec)) {
        std::error_code e2;
        const std::string nome = it->path().filename().string();
        // Names starting with a dot are left out.
        if (!nome.empty() && nome[0] != '.' && it->is_directory(e2)) nomi.push_back(nome);
    }
    std::sort(nomi.begin(), nomi.end());
    // A copy, not a reference: AggiungiCartella appends to cartelle_, which may reallocate and
    // invalidate references into it.
    const fs::path base = cartelle_[i];
    for (const auto& nome : nomi) AggiungiCartella(n, base / nome, nome);
}

fs::path TFEsportaGriglia::CartellaScelta() const {
    if (TTreeListNode* n = cxShell->FocusedNode(); n && n->Data > 0) return cartelle_[static_cast<std::size_t>(n->Data - 1)];
    return cartelle_.empty() ? fs::path() : cartelle_.front();
}

void TFEsportaGriglia::cxEsportaClick() {
    // Indexed by the radio group's selection, so the order must match its items: 0 is Xls, 3 is
    // Xml.
    static constexpr TFormatoEsporta formati[] = {TFormatoEsporta::Xls, TFormatoEsporta::Html, TFormatoEsporta::Txt,
                                                  TFormatoEsporta::Xml};
    try {
        const int f = rgFormato->ItemIndex();
        if (f < 0 || f > 3) throw EEsporta("Scegliere il formato di esportazione");
        TTabellaEsporta t;
        // "A" selects the tree; other values, including the default "G", select the grid.
        if (tipo == "A") {
            if (!Albero) throw EEsporta("La finestra dell'albero da esportare è stata chiusa");
            t = TabellaDaAlbero(*Albero);
        } else {
            if (!Griglia) throw EEsporta("La finestra della griglia da esportare è stata chiusa");
            t = TabellaDaGriglia(*Griglia);
        }
        EsportaTabella(t, formati[f], CartellaScelta(), Nome, cxTesto->Checked());
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Esportazione non riuscita !\r\n") + e.what());
        // After a failure the window stays open with its choices, so the user can try again.
        return;
    }
    Close();
}

// Closing destroys the form, so a pointer to it must not be used after Close.
void TFEsportaGriglia::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

}  // namespace zelvora
