/*
 * Gathers what one customer pays for one item: the price in each list, the latest prices charged
 * and the item's suppliers. ApriChiudiListinoCliente puts the customer, item and document on the
 * window and then calls Rinfresca, which reads one snapshot into vista_ and spreads it over three
 * in-memory datasets bound to the grids. The VAT choice only decides which of the already loaded
 * prices the columns show. The last prices can be joined by those of the previous year's archive,
 * which is read again at each refresh while the box is ticked.
 */
#include "app/stock/windows/U_FListinoCliente.h"

#include <algorithm>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FListinoCliente)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// Registers the class during static initialisation, so that ApriChiudiListinoCliente can create
// the window by its class name; the comma expression only gives the constant a value.
const bool registrata = (RegisterWindowClass(&TFListinoCliente::Classe), true);
}  // namespace

const TWindowClass& TFListinoCliente::Classe() {
    using T = TFListinoCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFListinoCliente", zel::forms::U_FListinoCliente, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("DocAnnoPrecedenteClick", &T::DocAnnoPrecedenteClick);
        c.Component("LabArticolo", &T::LabArticolo).Component("LabAcquisto", &T::LabAcquisto)
            .Component("LabModo", &T::LabModo).Component("Acquisto", &T::Acquisto).Component("Pagine", &T::Pagine)
            .Component("DsListini", &T::DsListini).Component("DsUltimiPrezzi", &T::DsUltimiPrezzi)
            .Component("DsFornitori", &T::DsFornitori).Component("gListini", &T::gListini)
            .Component("gUltimiPrezzi", &T::gUltimiPrezzi).Component("gCodF", &T::gCodF)
            .Component("DocAnnoPrecedente", &T::DocAnnoPrecedente);
        return c;
    }();
    return c;
}

// The order of the fields in each dataset is the order in which LoadRow passes its values in
// Rinfresca and CaricaUltimiPrezzi, so a field added here must be added at the same place there.
TFListinoCliente::TFListinoCliente(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      listini_({{"PRE", FieldType::Integer},
                {"Tipo", FieldType::String, 12},
                {"NOME_LISTINO", FieldType::String, 40},
                {"Prezzo", FieldType::Numeric, 0, 4},
                {"PzzoIvato", FieldType::Numeric, 0, 4},
                {"QTA", FieldType::Numeric, 0, 4},
                {"PROVV", FieldType::Numeric, 0, 4},
                {"Perc", FieldType::Numeric, 0, 4}}),
      ultimi_({{"DATDOC", FieldType::Date},
               {"Numero", FieldType::String, 40},
               {"PREZZO", FieldType::Numeric, 0, 4},
               {"PREZZOIVATO", FieldType::Numeric, 0, 4},
               {"SCONTO", FieldType::String, 20},
               {"TIPODOC", FieldType::String, 30}}),
      fornitori_({{"CODF", FieldType::String, 30},
                  {"DATACQ", FieldType::String, 10},
                  {"ACQ", FieldType::Numeric, 0, 4},
                  {"RAG", FieldType::String, 80}}) {
    (void)registrata;
    // Fills the component pointers from the layout, so it must come before every line that uses a
    // grid, a data source or the check box.
    LoadForm(*this, Classe());
    DsListini->SetDataSet(&listini_);
    DsUltimiPrezzi->SetDataSet(&ultimi_);
    DsFornitori->SetDataSet(&fornitori_);
    gCodF->AddColumn("CODF", "Cod fornitore", 100);
    gCodF->AddColumn("DATACQ", "Data acq", 80);
    gCodF->AddColumn("ACQ", "P.zzo Acq.", 80);
    gCodF->AddColumn("RAG", "Fornitore", 250);
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        // Setting the box from the saved setting can fire its click event; the flag makes the
        // handler return, so opening the window neither writes the setting back nor loads prices.
        mostrando_ = true;
        DocAnnoPrecedente->SetChecked(v->DocumentiAnnoPecedente() == 1);
        mostrando_ = false;
    }
    Colonne();
}

// The datasets are members and are destroyed before the base form, so the sources let go of them
// first.
TFListinoCliente::~TFListinoCliente() {
    for (TDataSource* d : {DsListini, DsUltimiPrezzi, DsFornitori})
        if (d) d->SetDataSet(nullptr);
}

// Rebuilds both price grids from nothing, because the VAT mode changes the bound field as well as
// the title: with ivaInc_ 1 the list price comes from PzzoIvato, with 0 from Prezzo.
void TFListinoCliente::Colonne() {
    const bool ivato = ivaInc_ == 1;
    gListini->ClearColumns();
    gListini->AddColumn("PRE", "Pre", 30).Visible = vista_.MostraPre;
    gListini->AddColumn("Tipo", "Tipo", 70);
    gListini->AddColumn("NOME_LISTINO", "Listino", 150);
    gListini->AddColumn(ivato ? "PzzoIvato" : "Prezzo", ivato ? "Prezzo Ivato" : "Prezzo", 80);
    gListini->AddColumn("QTA", "Quantità", 70);
    gListini->AddColumn("PROVV", "Provvigione", 70);
    gListini->AddColumn("Perc", "%", 60);
    gListini->ColumnsChanged();
    gUltimiPrezzi->ClearColumns();
    gUltimiPrezzi->AddColumn("DATDOC", "Data", 80);
    gUltimiPrezzi->AddColumn("Numero", "Numero", 80);
    gUltimiPrezzi->AddColumn(ivato ? "PREZZOIVATO" : "PREZZO", ivato ? "Prezzo Ivato" : "Prezzo", 80);
    gUltimiPrezzi->AddColumn("SCONTO", "Sconto", 70);
    gUltimiPrezzi->AddColumn("TIPODOC", "Tipo documento", 150);
    gUltimiPrezzi->ColumnsChanged();
    LabAcquisto->SetCaption(ivato ? "Prezzo Acquisto Ivato" : "Prezzo Acquisto");
    // With two decimals a purchase price of 12.5 reads "12,50".
    Acquisto->SetText((ivato ? vista_.Testa.ACQ_IVA : vista_.Testa.ACQ).ToFixed(amb_.Decimali, ','));
}

// No database read is needed here, since the loaded rows hold both the net and the VAT-inclusive
// price.
void TFListinoCliente::SetIvaInc(int v) {
    if (v != 0 && v != 1) return;
    ivaInc_ = v;
    Colonne();
}

void TFListinoCliente::Rinfresca() {
    if (paramA < 0) paramA = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        vista_ = LeggiVistaListinoCliente(tr, paramC, paramA, paramDoc, amb_.Decimali);
    });
    const TVistaListinoCliente::Articolo& a = vista_.Testa;
    LabArticolo->SetCaption(a.Trovato ? a.CODA + "  " + a.CODN + "  " + a.DES : std::string());
    if (a.RICARICO == 0) LabModo->SetCaption("Ricarico");
    if (a.RICARICO == 1) LabModo->SetCaption("Sconto");
    listini_.EmptyDataSet();
    for (const auto& r : vista_.Listini)
        listini_.LoadRow({r.PRE, r.Tipo, r.NOME_LISTINO, r.Prezzo, r.PzzoIvato, r.QTA, r.PROVV, r.Perc});
    listini_.First();
    // Needs the vista_ just read above, because it starts from the last prices held there.
    CaricaUltimiPrezzi();
    fornitori_.EmptyDataSet();
    for (const auto& f : vista_.Fornitori) fornitori_.LoadRow({f.CODF, f.DATACQ, f.ACQ, f.RAG});
    fornitori_.First();
    // Comes last because the purchase price and the visibility of the "Pre" column depend on the
    // new vista_.
    Colonne();
}

void TFListinoCliente::CaricaUltimiPrezzi() {
    // Works on a copy, so vista_ keeps the open year's prices alone and ticking the box repeatedly
    // does not pile up the older ones.
    std::vector<TVistaListinoCliente::UltimoPrezzo> righe = vista_.UltimiPrezzi;
    if (DocAnnoPrecedente->Checked() && amb_.Cartella) {
        // The year folder one step older than the one open.
        const auto cartelle = ConnessioniAnni(amb_);
        zel::db::Connection* anno = (*cartelle)(static_cast<TCartellaDati>(amb_.Cartella() + 1));
        if (!anno) {
            // A missing archive is only reported; the open year's prices are still listed.
            if (amb_.Record.Avviso) amb_.Record.Avviso("Impossibile connettersi all'archivio dell'anno precedente");
        } else {
            zel::db::Transaction tr(*anno, zel::db::TransactionAccess::ReadOnly);
            // paramDoc identifies a document of the open archive, so -1 is passed in its place
            // here.
            const auto vecchi = UltimiPrezziCliente(tr, paramC, paramA, -1);
            righe.insert(righe.end(), vecchi.begin(), vecchi.end());
        }
    }
    // Newest first. The sort is stable, so on equal dates the open year's rows stay ahead of those
    // appended from the year before.
    std::stable_sort(righe.begin(), righe.end(),
                     [](const auto& a, const auto& b) { return a.DATDOC.Val > b.DATDOC.Val; });
    ultimi_.EmptyDataSet();
    for (const auto& u : righe) ultimi_.LoadRow({u.DATDOC, u.Numero, u.PREZZO, u.PREZZOIVATO, u.SCONTO, u.TIPODOC});
    ultimi_.First();
}

void TFListinoCliente::DocAnnoPrecedenteClick() {
    if (mostrando_) return;
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr)
        v->SetDocumentiAnnoPecedente(DocAnnoPrecedente->Checked() ? 1 : 0);
    CaricaUltimiPrezzi();
}

void TFListinoCliente::FormClose(TCloseAction& Action) { Action = caFree; }

// Acts as a toggle: a second call while the window is open closes it and ignores the arguments.
void ApriChiudiListinoCliente(int ID_CLI, int ID_AAA, int ID_DOC, int ivaInc) {
    if (TForm* aperta = IstanzaFinestra("TFListinoCliente")) {
        aperta->Close();
        return;
    }
    auto* f = dynamic_cast<TFListinoCliente*>(CreaFinestraUnaVolta("TFListinoCliente"));
    if (!f) return;
    f->Show();
    f->paramC = ID_CLI;
    f->paramA = ID_AAA;
    f->paramDoc = ID_DOC;
    f->SetIvaInc(ivaInc);
    // Has to follow the assignments above, since it reads the customer, item and document from the
    // window's fields.
    f->Rinfresca();
}

}  // namespace zelvora
