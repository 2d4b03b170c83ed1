// The item card's prices: the official list, the supplier, the price lists' grid.
#include "app/stock/windows/U_FArticoli.h"

#include <vector>
#include <optional>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_ListinoBrevi.h"
#include "app/stock/U_Prezzi.h"
#include "app/stock/windows/U_FBREVI.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/internal/Articoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using namespace articoli;

// Returns the key of a list flagged ACQ = 1, or 0 when there is none; First 1 keeps it to a single
// row if several are flagged. MostraListini takes 0 as no official list and disables the price
// box.
int TFArticoli::ListinoUfficiale() {
    int ufficiale = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement u(tr, "Select First 1 ID_LISTINO From NOME_LISTINI Where ACQ = 1");
        if (u.Next()) ufficiale = u.GetInt(0);
    });
    return ufficiale;
}

// Recalculates the purchase price and the price rows from the official price typed, when the
// second RICARICO choice is selected. The rows are rebuilt from the grid, recalculated in memory,
// copied to the item and then shown again by MostraListini.
void TFArticoli::UfficialeExit() {
    if (RICARICO->ItemIndex() != 1) return;
    Currency letto;
    // A blank box is not read as zero: it leaves the item untouched, as does text that
    // ImportoDaCasella rejects.
    if (zel::Trim(Ufficiale->Text()).empty() || !ImportoDaCasella(*Ufficiale, letto)) return;
    const std::optional<Currency> nuovo = letto;
    const int ufficiale = ListinoUfficiale();
    std::vector<TRigaPrezzo> righe;
    for (listini_.First(); !listini_.Eof(); listini_.Next())
        righe.push_back({listini_.FieldByName("ID_LISTINO").AsInteger(), listini_.FieldByName("LISTINO").AsCurrency(),
                         listini_.FieldByName("RS").AsCurrency()});
    bool presente = false;
    for (const TRigaPrezzo& r : righe) presente = presente || r.ID_LISTINO == ufficiale;
    // Both cases stop before the recalculation, so neither a missing official row nor a zero price
    // can overwrite the item's prices.
    if (!presente || *nuovo == Currency{}) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Listino ufficiale a zero !");
        return;
    }
    const Currency acq = RicalcolaDaListinoUfficiale(righe, ufficiale, *nuovo, amb_.Decimali);
    editor_.Articolo().SetACQ(acq.ToDouble());
    std::vector<rLISTINI_AAA> rec = editor_.Articolo().LISTINI();
    // Rows are paired by position, which holds because MostraListini loads the grid in the order
    // of the item's LISTINI. The double bound covers lists of different length. Anything that
    // reorders the grid rows must pair by ID_LISTINO, as PrezzoDigitato does.
    for (std::size_t i = 0; i < rec.size() && i < righe.size(); ++i) rec[i].SetLISTINO(righe[i].LISTINO.ToDouble());
    editor_.Articolo().SetLISTINI(std::move(rec));
    ACQ->SetText(acq.ToFixed(amb_.Decimali, ','));
    MostraListini();
}

// Shows the supplier's name in both boxes. A key of 0, a supplier not found or a null name all
// blank them, so the previous item's supplier does not linger.
void TFArticoli::MostraFornitore(int id) {
    std::string nome;
    if (id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select RAG From FORN Where ID_FOR = :F");
            st.Set("F", id);
            if (st.Next() && !st.IsNull(0)) nome = zel::Trim(st.GetString(0));
        });
    FOP->SetText(nome);
    FOPMagazzino->SetText(nome);
}

// Recalculates the prices after a value is typed in the grid. CambioListino works on a copy of all
// the rows; the results go to the item, to the purchase price box and to the row being edited,
// while changes to other rows wait for ListiniAfterPost.
void TFArticoli::PrezzoDigitato(TValorePrezzo campo, const zel::db::Field& f) {
    // The SetValue calls further down write to the same grid row, so cambioPrezzo_ stops a nested
    // call from starting the calculation again. Outside Edit state nothing has been typed into an
    // existing row.
    if (cambioPrezzo_ || listini_.State() != zel::db::DataSetState::Edit) return;
    cambioPrezzo_ = true;
    // Clears the flag on every way out, including the return on empty rows and an exception; left
    // set, it would make later typing be ignored.
    zel::ScopeGuard fine([this] { cambioPrezzo_ = false; });
    rAAA& a = editor_.Articolo();
    const TModoPrezzi modo = a.RICARICO() == 1 ? TModoPrezzi::Sconto : TModoPrezzi::Ricarico;
    const int ufficiale = ListinoUfficiale();
    Currency aliquota;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { aliquota = AliquotaIva(tr, IvaMostrata()); });
    // The rows as shown, the one being edited with the value just typed.
    std::vector<TRigaPrezzo> righe;
    const int id = listini_.FieldByName("ID_LISTINO").AsInteger();
    std::size_t riga = 0;
    for (int r = 1; r <= listini_.RecordCount(); ++r) {
        TRigaPrezzo p = listini_.ReadRow(r, [](const zel::db::Dataset& d) {
            return TRigaPrezzo{d.FieldByName("ID_LISTINO").AsInteger(), d.FieldByName("LISTINO").AsCurrency(),
                               d.FieldByName("RS").AsCurrency()};
        });
        // The row in edit takes its values from the current fields, and its position is kept in
        // riga for CambioListino and for writing the result back.
        if (p.ID_LISTINO == id) {
            riga = righe.size();
            p = {id, listini_.FieldByName("LISTINO").AsCurrency(), listini_.FieldByName("RS").AsCurrency()};
        }
        righe.push_back(p);
    }
    if (righe.empty()) return;
    // A cleared field counts as zero.
    const Currency valore = f.IsNull() ? Currency{} : f.AsCurrency();
    // Kept to tell afterwards which other rows the calculation changed.
    const std::vector<TRigaPrezzo> prima = righe;
    const TCambioPrezzo esito = CambioListino(righe, riga, campo, valore, modo, Currency::FromDouble(a.ACQ()),
                                              aliquota, ufficiale, amb_.Decimali);
    if (!esito.Avviso.empty() && amb_.Record.Avviso) amb_.Record.Avviso(esito.Avviso);
    prezziDigitati_ = true;
    std::vector<rLISTINI_AAA> rec = a.LISTINI();
    // Paired by ID_LISTINO, so the order of the item's rows does not matter and a row without a
    // match keeps its price.
    for (rLISTINI_AAA& r : rec)
        for (const TRigaPrezzo& p : righe)
            if (p.ID_LISTINO == r.ID_LISTINO()) r.SetLISTINO(p.LISTINO.ToDouble());
    a.SetLISTINI(std::move(rec));
    if (esito.Acquisto) {
        a.SetACQ(esito.Acquisto->ToDouble());
        ACQ->SetText(esito.Acquisto->ToFixed(amb_.Decimali, ','));
    }
    const TRigaPrezzo& r = righe[riga];
    listini_.FieldByName("LISTINO").SetValue(r.LISTINO);
    listini_.FieldByName("RS").SetValue(r.RS);
    listini_.FieldByName("IVATO").SetValue(PrezzoIvato(r.LISTINO, aliquota, amb_.Decimali));
    // MostraListini empties the dataset, which would destroy the row in edit, so only a flag is
    // set here. If row 0 is typed and row 2 goes from 10 to 12, the grid is reloaded after the
    // post; if only row 0 changes, it is not.
    for (std::size_t i = 0; i < righe.size(); ++i)
        if (i != riga && righe[i].LISTINO != prima[i].LISTINO) ricaricaListini_ = true;
    if (esito.Acquisto) ricaricaListini_ = true;  // every percentage follows the purchase price
}

// The VAT choice shown on the card comes before the item's own, so taxed prices follow a choice
// not yet copied to the item.
int TFArticoli::IvaMostrata() {
    const zel::db::Field f = scelte_.FieldByName("ID_IVA");
    return f.IsNull() ? editor_.Articolo().ID_IVA() : f.AsInteger();
}

// Does the reload that PrezzoDigitato put off. The flag is cleared first so that one change causes
// one reload, and the key is read beforehand because MostraListini goes back to the first row;
// Locate then returns to the row the user was on.
void TFArticoli::ListiniAfterPost() {
    if (!ricaricaListini_) return;
    ricaricaListini_ = false;
    const int id = listini_.FieldByName("ID_LISTINO").AsInteger();
    MostraListini();
    listini_.Locate("ID_LISTINO", id);
}

// Rebuilds the price grid from the item in memory, not from stored prices, so unsaved changes stay
// visible. Only the list names, the official list and the VAT rate come from the database.
void TFArticoli::MostraListini() {
    const rAAA& a = editor_.Articolo();
    const TModoPrezzi modo = a.RICARICO() == 1 ? TModoPrezzi::Sconto : TModoPrezzi::Ricarico;
    std::vector<TRigaPrezzo> righe;
    std::vector<std::string> nomi;
    const int ufficiale = ListinoUfficiale();
    Currency aliquota;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        aliquota = AliquotaIva(tr, IvaMostrata());
        for (const rLISTINI_AAA& r : a.LISTINI()) {
            zel::db::Statement st(tr, "Select LISTINO From NOME_LISTINI Where ID_LISTINO = :L");
            st.Set("L", r.ID_LISTINO());
            // A list with no name row, or a null name, is shown by its key: list 7 appears as "7".
            nomi.push_back(st.Next() && !st.IsNull(0) ? st.GetString(0) : std::to_string(r.ID_LISTINO()));
            righe.push_back({r.ID_LISTINO(), Currency::FromDouble(r.LISTINO()), {}});
        }
    });
    // Needs all the rows collected first, since it is given the official list's key to find among
    // them; until here RS is zero.
    CalcolaPercentuali(righe, modo, Currency::FromDouble(a.ACQ()), ufficiale);
    listini_.EmptyDataSet();
    for (std::size_t i = 0; i < righe.size(); ++i)
        listini_.LoadRow({righe[i].ID_LISTINO, nomi[i], righe[i].LISTINO, righe[i].RS,
                          PrezzoIvato(righe[i].LISTINO, aliquota, amb_.Decimali)});
    // Stays at zero when the item has no row for the official list.
    Currency prezzoUfficiale;
    for (const TRigaPrezzo& r : righe)
        if (r.ID_LISTINO == ufficiale) prezzoUfficiale = r.LISTINO;
    Ufficiale->SetText(prezzoUfficiale.ToFixed(amb_.Decimali, ','));
    // The official price can be typed only in discount mode and when an official list exists.
    Ufficiale->SetEnabled(modo == TModoPrezzi::Sconto && ufficiale > 0);
    listini_.First();
    if (GrigliaListini->ColumnCount() > 2) {
        // The same column holds a discount or a markup depending on the item's mode, so its
        // heading changes with it.
        GrigliaListini->Columns(2).Title = modo == TModoPrezzi::Sconto ? "Sconto" : "Ricarico";
        GrigliaListini->ColumnsChanged();
    }
}

// Hands each dropped file that FileListinoBrevi accepts to the TFBREVI window and skips the
// others. The window's open button is hidden because the file is already chosen. If the window
// cannot be obtained, the remaining files are dropped too.
void TFArticoli::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (!FileListinoBrevi(file)) continue;
        auto* f = dynamic_cast<TFBREVI*>(CreaFinestraUnaVolta("TFBREVI"));
        if (!f) return;
        f->btnApriFile->SetVisible(false);
        f->Show();
        f->ImpostaFile(file);
    }
}

}  // namespace zelvora
