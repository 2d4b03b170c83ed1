// The item card's children and variants: sizes, colours, their prices and stock.
#include "app/stock/windows/U_FArticoli.h"

#include <map>
#include <vector>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_Prezzi.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/U_FRicercheArticolo.h"
#include "app/stock/windows/internal/Articoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using namespace articoli;

namespace {
// Turns the combo's position into a name from the list behind it. Position 0 is the "none" entry
// and -1 is no selection, and both give an empty name; position 3 gives voci[2]. The upper bound
// keeps a combo with more entries than the list from reading past its end.
std::string NomeScelto(const TComboBox* c, const std::vector<TNomeVariante>& voci) {
    const int i = c->ItemIndex();
    return i > 0 && i <= static_cast<int>(voci.size()) ? voci[static_cast<std::size_t>(i - 1)].Nome : std::string();
}
}  // namespace

// Rebuilds the size/colour matrix and the plain table from the editor's children. celle_ and
// righeVarianti_ hold positions in that list, not keys, so this must run again after children are
// added, erased or replaced. Edits still in the plain table are lost unless LeggiVarianti has
// collected them first, as the callers here do.
void TFArticoli::MostraVarianti() {
    const std::vector<TVariante>& figli = editor_.Varianti();
    const TMatriceVarianti m = MatriceVarianti(figli, false);
    zel::db::FieldDefs campi{{"Colori", zel::db::FieldType::String, 30}, {"Altro", zel::db::FieldType::String, 30}};
    // Size columns are named by position (T0, T1, ...), not by size name. SetID_FIGLIO turns the
    // number back into an index into Celle, so the two must keep the same scheme.
    for (std::size_t t = 0; t < m.Taglie.size(); ++t)
        campi.push_back({"T" + std::to_string(t), zel::db::FieldType::String, 20});
    campi.push_back({"COD_COLORE", zel::db::FieldType::Integer});  // not a column: the row's painting
    std::map<int, int> codici;
    // The colour codes serve only to paint rows, so an item without matrix rows skips the query.
    if (!m.Righe.empty())
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_COLORI, COD_COLORE From COLORI Where COD_COLORE Is Not Null");
            while (st.Next()) codici[st.GetInt(0)] = st.GetInt(1);
        });
    // While this is set SetID_FIGLIO returns at once, so a call made halfway through the rebuild
    // cannot pair the old columns with the new cells. The guard clears it if anything below
    // throws.
    genera_ = true;
    zel::ScopeGuard fine([this] { genera_ = false; });
    celle_ = m;
    matrice_ = zel::db::Dataset(campi);
    for (const TMatriceVarianti::Riga& r : m.Righe) {
        std::vector<zel::db::Value> v{r.COLORE, r.ALTRO};
        // A negative entry means no child for that size and gives an empty text. A child with no
        // stock still gets its zero written out, which is how the painting below tells the two
        // apart.
        for (int i : r.Celle)
            v.emplace_back(i < 0 ? std::string() : figli[static_cast<std::size_t>(i)].GIACENZA.ToFixed(2, ','));
        const auto c = codici.find(r.ID_COLORI);
        v.emplace_back(c == codici.end() ? zel::db::Value() : zel::db::Value(c->second));
        matrice_.LoadRow(std::move(v));
    }
    matrice_.First();
    // The colour's own code paints its name and every size it exists in, the text
    // in the colour that reads on it.
    GrigliaMatrice->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        const zel::db::Field cod = r.FieldByName("COD_COLORE");
        if (!c || cod.IsNull() || c->FieldName == "Altro") return;
        // A size this colour does not exist in stays unpainted.
        if (c->FieldName != "Colori" && r.FieldByName(c->FieldName).AsString().empty()) return;
        s.Color = static_cast<TColor>(cod.AsInteger());
        s.TextColor = ColoreTestoContrasto(s.Color);
    };
    GrigliaMatrice->ClearColumns();
    // Colour and attribute in the fixed band: they stay while the sizes scroll.
    GrigliaMatrice->AddColumn("Colori", "Colori", 80).Band = 0;
    if (m.MostraAltro) GrigliaMatrice->AddColumn("Altro", "Altro", 70).Band = 0;
    for (std::size_t t = 0; t < m.Taglie.size(); ++t)
        GrigliaMatrice->AddColumn("T" + std::to_string(t), m.Taglie[t].TAGLIA, 50).Alignment = taCenter;
    GrigliaMatrice->ColumnsChanged();
    MostraTabellaVarianti();
    // Cleared here and not left to the guard: SetID_FIGLIO on the next line would otherwise return
    // without opening the focused cell's child.
    genera_ = false;
    SetID_FIGLIO();
}

// Refills the plain table and records in righeVarianti_ which child each row shows. With three
// children and the second one deleted it holds {0, 2}, so table row 2 is child 2 of the list. Code
// going from a row to a child must pass through it.
void TFArticoli::MostraTabellaVarianti() {
    const std::vector<TVariante>& figli = editor_.Varianti();
    tabellaVarianti_.EmptyDataSet();
    righeVarianti_.clear();
    for (std::size_t i = 0; i < figli.size(); ++i) {
        const TVariante& v = figli[i];
        // Hidden children stay in the editor's list, so the positions held by the matrix remain
        // valid.
        if (v.Cancellata || v.DaCancellare) continue;
        righeVarianti_.push_back(static_cast<int>(i));
        tabellaVarianti_.LoadRow({v.CODA, v.CODN, v.ACQ, v.ID_M > 0 ? zel::db::Value(v.ID_M) : zel::db::Value(),
                                  v.TAGLIA, v.COLORE, v.ALTRO, v.GIACENZA});
    }
    tabellaVarianti_.First();
}

// Empties the child panel and cancels whatever is being edited in it. A caller that wants to keep
// the edits must post them first, as SetID_FIGLIO does.
void TFArticoli::ChiudiFiglio() {
    FID_FIGLIO = 0;
    LabFiglio->SetCaption("");
    for (zel::db::Dataset* d : {&figlio_, &listiniFiglio_})
        if (d->State() == zel::db::DataSetState::Edit || d->State() == zel::db::DataSetState::Insert) d->Cancel();
    prezzoNuovo_ = {};
    figlio_.EmptyDataSet();
    listiniFiglio_.EmptyDataSet();
}

// Posts the open child's edits, closes it and loads the child of the focused cell. The posts must
// precede ChiudiFiglio, because the before-post handlers write under FID_FIGLIO, which it sets to
// zero. An exception from a refused save leaves the method there, with the old child still open.
void TFArticoli::SetID_FIGLIO() {
    if (genera_) return;
    // A pending edit of the child is written before another one opens; so is a typed first price.
    for (zel::db::Dataset* d : {&figlio_, &listiniFiglio_})
        if (d->State() == zel::db::DataSetState::Edit) d->Post();
    // An appended row with no price typed is not posted; ChiudiFiglio cancels it.
    if (listiniFiglio_.State() == zel::db::DataSetState::Insert && !listiniFiglio_.FieldByName("LISTINO").IsNull())
        listiniFiglio_.Post();
    ChiudiFiglio();
    // RecNo counts from 1 and celle_.Righe from 0; an empty matrix gives -1 and opens nothing.
    const int riga = matrice_.IsEmpty() ? -1 : matrice_.RecNo() - 1;
    const int col = GrigliaMatrice->SelectedIndex();
    if (riga < 0 || riga >= static_cast<int>(celle_.Righe.size()) || col < 0 || col >= GrigliaMatrice->ColumnCount())
        return;
    const TColumn& c = GrigliaMatrice->Columns(col);
    // Only size columns lead to a child: "T2" gives index 2 into the row's cells, while "Colori"
    // and "Altro" stop here.
    if (c.FieldName.size() < 2 || c.FieldName[0] != 'T') return;
    const std::size_t t = static_cast<std::size_t>(std::stoi(c.FieldName.substr(1)));
    const TMatriceVarianti::Riga& r = celle_.Righe[static_cast<std::size_t>(riga)];
    if (t >= r.Celle.size() || r.Celle[t] < 0) return;
    const int id = editor_.Varianti()[static_cast<std::size_t>(r.Celle[t])].ID_AAA;
    // A child added on the card and not saved yet has no key to read it by, so the panel stays
    // empty.
    if (id <= 0) return;
    FID_FIGLIO = id;
    TFiglio f;
    std::vector<TListinoFiglio> prezzi;
    Currency aliquota;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        f = LeggiFiglio(tr, id);
        prezzi = ListiniFiglio(tr, id);
        aliquota = AliquotaIva(tr, editor_.Articolo().ID_IVA());
    });
    figlio_.LoadRow({f.ID_AAA, f.ACQ, f.CODA, f.CODN, f.GIACENZA, f.ORD_CLI, f.ORD_FOR,
                     f.ID_M > 0 ? zel::db::Value(f.ID_M) : zel::db::Value()});
    figlio_.First();
    for (TListinoFiglio& p : prezzi) {
        // The VAT-inclusive price and RS are worked out on loading, from the item's VAT rate and
        // the child's own purchase price.
        CalcolaListinoFiglio(p, aliquota, f.ACQ, amb_.Decimali);
        listiniFiglio_.LoadRow({p.ID_LAAA, p.NOME, p.LISTINO, p.ListinoIvato, p.RS});
    }
    listiniFiglio_.First();
    std::string titolo = c.Title + " - " + r.COLORE;
    if (!zel::Trim(r.ALTRO).empty()) titolo += " - " + r.ALTRO;
    LabFiglio->SetCaption(titolo);
}

// Writes the child to the database before its row is accepted, then brings the editor's list, the
// plain table and the price rows into line. On failure EAbort leaves before any of these is
// touched.
void TFArticoli::FIGLIBeforePost() {
    TFiglio f;
    f.ID_AAA = FID_FIGLIO;
    f.CODA = zel::UpperCase(zel::Trim(figlio_.FieldByName("CODA").AsString()));
    f.CODN = zel::Trim(figlio_.FieldByName("CODN").AsString());
    f.ACQ = figlio_.FieldByName("ACQ").IsNull() ? Currency{} : figlio_.FieldByName("ACQ").AsCurrency();
    f.ID_M = figlio_.FieldByName("ID_M").IsNull() ? 0 : figlio_.FieldByName("ID_M").AsInteger();
    if (f.ID_AAA <= 0) throw zel::SysUtils::EAbort();
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaFiglio(tr, f); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Variante non registrata: ") + e.what());
        throw zel::SysUtils::EAbort();
    }
    // The editor's list and the plain table follow, so the item's save does not write the old values back.
    LeggiVarianti();
    // LeggiVarianti has just collected the plain table's pending edits, which the reload below
    // would drop. The values just stored then replace whatever that table held for this child.
    for (TVariante& v : editor_.Varianti())
        if (v.ID_AAA == f.ID_AAA) {
            v.CODA = f.CODA;
            v.CODN = f.CODN;
            v.ACQ = f.ACQ;
            v.ID_M = f.ID_M;
        }
    MostraTabellaVarianti();
    // Shows the code as it was stored: " ab1 " typed becomes "AB1".
    figlio_.FieldByName("CODA").SetValue(f.CODA);
    // The markup follows the child's purchase price.
    Currency aliquota;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        aliquota = AliquotaIva(tr, editor_.Articolo().ID_IVA());
    });
    std::vector<TListinoFiglio> prezzi;
    // The rows are copied out first because the dataset is emptied and loaded again with the new
    // figures; ReadRow counts from 1.
    for (int n = 1; n <= listiniFiglio_.RecordCount(); ++n)
        listiniFiglio_.ReadRow(n, [&](const zel::db::Dataset& d) {
            TListinoFiglio p;
            p.ID_LAAA = d.FieldByName("ID_LAAA").AsInteger();
            p.NOME = d.FieldByName("NOME").AsString();
            p.LISTINO = d.FieldByName("LISTINO").AsCurrency();
            prezzi.push_back(p);
        });
    listiniFiglio_.EmptyDataSet();
    for (TListinoFiglio& p : prezzi) {
        CalcolaListinoFiglio(p, aliquota, f.ACQ, amb_.Decimali);
        listiniFiglio_.LoadRow({p.ID_LAAA, p.NOME, p.LISTINO, p.ListinoIvato, p.RS});
    }
    listiniFiglio_.First();
}

// Moving to the prices posts a child being edited, and offers a first price row when it has none.
// If the child is not in edit, nothing happens.
void TFArticoli::ListiniColoriEnter() {
    if (FID_FIGLIO <= 0 || figlio_.IsEmpty() || figlio_.State() != zel::db::DataSetState::Edit) return;
    figlio_.Post();
    if (!listiniFiglio_.IsEmpty() || listiniFiglio_.State() == zel::db::DataSetState::Insert) return;
    // Must be filled before the append: the price rows carry no list key, and
    // ListiniColoriBeforePost takes it from here. Without a list no row is offered.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { prezzoNuovo_ = PrimoListinoFiglio(tr); });
    if (prezzoNuovo_.ID_LISTINO <= 0) return;
    listiniFiglio_.Append();
}

// Stores a typed price, then fills in the row's calculated values. A row without a positive
// ID_LAAA is inserted, any other is updated by that key. A failed write aborts before the row's
// other values change.
void TFArticoli::ListiniColoriBeforePost() {
    TListinoFiglio p;
    p.ID_LAAA = listiniFiglio_.FieldByName("ID_LAAA").AsInteger();
    p.LISTINO = listiniFiglio_.FieldByName("LISTINO").IsNull() ? Currency{} : listiniFiglio_.FieldByName("LISTINO").AsCurrency();
    const bool nuovo = p.ID_LAAA <= 0;
    if (nuovo) p.ID_LISTINO = prezzoNuovo_.ID_LISTINO;
    Currency aliquota;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            if (nuovo) InserisciListinoFiglio(tr, FID_FIGLIO, p);
            else SalvaListinoFiglio(tr, p);
            aliquota = AliquotaIva(tr, editor_.Articolo().ID_IVA());
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Prezzo non registrato: ") + e.what());
        throw zel::SysUtils::EAbort();
    }
    const Currency acq = figlio_.IsEmpty() || figlio_.FieldByName("ACQ").IsNull() ? Currency{} : figlio_.FieldByName("ACQ").AsCurrency();
    CalcolaListinoFiglio(p, aliquota, acq, amb_.Decimali);
    if (nuovo) {
        // With a key in the row, a later post of it takes the update branch, and the pending list
        // is no longer needed.
        listiniFiglio_.FieldByName("ID_LAAA").SetValue(p.ID_LAAA);
        prezzoNuovo_ = {};
    }
    listiniFiglio_.FieldByName("ListinoIvato").SetValue(p.ListinoIvato);
    listiniFiglio_.FieldByName("RS").SetValue(p.RS);
}

// Marks the open child deleted in the database at once, without waiting for the item's save as
// EliminaVarianteClick does. When no Chiedi handler is set it goes ahead without asking.
void TFArticoli::CancellaFiglioClick() {
    const int id = FID_FIGLIO;
    if (id <= 0) return;
    if (amb_.Chiedi && !amb_.Chiedi("cancellare la variante selezionata ?")) return;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { tr.Execute("Update AAA Set D = 1 Where ID_AAA = :A", {{"A", id}}); });
    // It leaves the plain table; the matrix keeps its cell.
    LeggiVarianti();
    for (TVariante& v : editor_.Varianti())
        if (v.ID_AAA == id) v.Cancellata = true;
    MostraTabellaVarianti();
}

void TFArticoli::GiacenzaFiglioClick() {
    if (FID_FIGLIO <= 0) return;
    auto* f = dynamic_cast<TFRiepilogoGiacenza*>(CreaFinestraUnaVolta("TFRiepilogoGiacenza"));
    if (!f) return;
    f->Carica(FID_FIGLIO);
    f->Show();
}

// Merges the stored children with those that exist only on the card. Six stored and two unsaved
// give eight, the unsaved ones last. LeggiVarianti runs first because righeVarianti_ still refers
// to the old list.
void TFArticoli::MatriceTagliaColori(int ID_PADRE) {
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() != ID_PADRE) return;
    LeggiVarianti();
    std::vector<TVariante> figli;
    // The qualifier is needed: the member of the same name hides the free function that reads from
    // the database.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { figli = zelvora::LeggiVarianti(tr, ID_PADRE); });
    for (TVariante& v : editor_.Varianti())
        if (v.ID_AAA <= 0) figli.push_back(std::move(v));
    editor_.Varianti() = std::move(figli);
    if (!editor_.Varianti().empty()) editor_.Articolo().SetID_PADRE(0);
    // The list was replaced, so the positions kept for the matrix and the table must be rebuilt.
    MostraVarianti();
    MostraGiacenze();
}

// Carries the plain table's edits into the editor's list. Call it before changing that list or
// reloading the table. The post comes first so that values typed in the current row are included.
void TFArticoli::LeggiVarianti() {
    if (tabellaVarianti_.State() == zel::db::DataSetState::Edit ||
        tabellaVarianti_.State() == zel::db::DataSetState::Insert)
        tabellaVarianti_.Post();
    std::vector<TVariante>& figli = editor_.Varianti();
    // A row with no entry in righeVarianti_ has no child behind it and is passed over.
    for (int r = 1; r <= tabellaVarianti_.RecordCount() && r <= static_cast<int>(righeVarianti_.size()); ++r) {
        TVariante& v = figli[static_cast<std::size_t>(righeVarianti_[static_cast<std::size_t>(r - 1)])];
        std::string coda, codn;
        Currency acq;
        int magazzino = 0;
        tabellaVarianti_.ReadRow(r, [&](const zel::db::Dataset& d) {
            coda = zel::UpperCase(d.FieldByName("CODA").AsString());
            codn = d.FieldByName("CODN").AsString();
            acq = d.FieldByName("ACQ").AsCurrency();
            magazzino = d.FieldByName("ID_M").IsNull() ? 0 : d.FieldByName("ID_M").AsInteger();
        });
        // Only a real difference sets Modificata, so calling this repeatedly does not mark
        // untouched children; it never clears the flag.
        if (coda != v.CODA || codn != v.CODN || acq != v.ACQ || magazzino != v.ID_M) {
            v.CODA = coda;
            v.CODN = codn;
            v.ACQ = acq;
            v.ID_M = magazzino;
            v.Modificata = true;
        }
    }
}

void TFArticoli::AggiungiVarianteClick() {
    LeggiVarianti();
    TVariante v;
    v.ID_TAGLIA = Scelta(NuovaTaglia, taglie_);
    v.ID_COLORI = Scelta(NuovoColore, colori_);
    v.ID_ALTRO = Scelta(NuovoAltro, altri_);
    v.TAGLIA = NomeScelto(NuovaTaglia, taglie_);
    v.COLORE = NomeScelto(NuovoColore, colori_);
    v.ALTRO = NomeScelto(NuovoAltro, altri_);
    // The editor decides whether the combination is accepted: an empty text means added, any other
    // is shown to the user and the grids stay as they are.
    const std::string errore = editor_.AggiungiVariante(std::move(v));
    if (!errore.empty()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(errore);
        return;
    }
    MostraVarianti();
    tabellaVarianti_.Last();
    StatusBar1->SetSimpleText("Variante aggiunta: salvare l'articolo per registrarla");
}

// Removes the current row's child from the card. One with a key is only flagged, which hides it
// from the table.
void TFArticoli::EliminaVarianteClick() {
    LeggiVarianti();
    const int r = tabellaVarianti_.RecNo();
    if (r < 1 || r > static_cast<int>(righeVarianti_.size())) return;
    if (amb_.Chiedi && !amb_.Chiedi("cancellare la variante selezionata ?")) return;
    TVariante& v = editor_.Varianti()[static_cast<std::size_t>(righeVarianti_[static_cast<std::size_t>(r - 1)])];
    // Erasing position 1 of four moves children 2 and 3 to 1 and 2, which is why MostraVarianti
    // must follow. The reference v is not valid after the erase.
    if (v.ID_AAA <= 0) {
        // Never saved: it simply leaves the list.
        editor_.Varianti().erase(editor_.Varianti().begin() + righeVarianti_[static_cast<std::size_t>(r - 1)]);
    } else {
        v.DaCancellare = true;
    }
    MostraVarianti();
}

void TFArticoli::GiacenzaVarianteClick() {
    const int r = tabellaVarianti_.RecNo();
    if (r < 1 || r > static_cast<int>(righeVarianti_.size())) return;
    const int id = editor_.Varianti()[static_cast<std::size_t>(righeVarianti_[static_cast<std::size_t>(r - 1)])].ID_AAA;
    if (id < 1) return;  // not saved yet
    auto* f = dynamic_cast<TFRiepilogoGiacenza*>(CreaFinestraUnaVolta("TFRiepilogoGiacenza"));
    if (!f) return;
    f->Carica(id);
    f->Show();
}

void TFArticoli::GeneraVariantiClick() {
    if (editor_.IsNuovo()) {
        // Without a description the save would drop the new item and show another.
        if (!Leggi() || zel::Trim(editor_.Articolo().DES()).empty()) return;
        SalvaClick();
    }
    const rAAA& a = editor_.Articolo();
    // Checked again because the save may not have gone through; without a key the generator has no
    // parent to attach children to.
    if (editor_.IsNuovo() || a.ID_AAA() <= 0) return;
    ApriTaglieColori({a.ID_TIPO_TAGLIA(), a.ID_AAA()}, "Taglie & Colori -> " + a.DES());
}

// Unlike the generator, this does not save a new item first: without a key it does nothing.
void TFArticoli::GestioneVariantiClick() {
    if (!editor_.IsNuovo() && editor_.Articolo().ID_AAA() > 0) ApriGestioneVarianti(editor_.Articolo().ID_AAA());
}

}  // namespace zelvora
