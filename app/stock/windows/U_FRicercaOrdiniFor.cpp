#include "app/stock/windows/U_FRicercaOrdiniFor.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/windows/U_FOrdiniFornitori.h"
#include "platform/core/ScopeGuard.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"

ZEL_FORM(U_FRicercaOrdiniFor)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFRicercaOrdiniFor::Classe), true);
constexpr const char* kSezione = "FRicercaOrdiniFor";

std::string Ini() { return CartellaProgramma() + "Zelvora.INI"; }
}  // namespace

const TWindowClass& TFRicercaOrdiniFor::Classe() {
    using T = TFRicercaOrdiniFor;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaOrdiniFor", zel::forms::U_FRicercaOrdiniFor, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("FiltroChange", &T::FiltroChange)
            .On("ScegliClick", &T::ScegliClick).On("CaricaTuttiClick", &T::CaricaTuttiClick);
        c.Component("cNumero", &T::cNumero).Component("cData", &T::cData).Component("cTipoOrdine", &T::cTipoOrdine)
            .Component("Cliente", &T::Cliente).Component("Fornitore", &T::Fornitore).Component("Articolo", &T::Articolo)
            .Component("NomeCliente", &T::NomeCliente).Component("NomeFornitore", &T::NomeFornitore)
            .Component("NomeArticolo", &T::NomeArticolo)
            .Component("cbRimaniAperto", &T::cbRimaniAperto).Component("cbCaricaTutti", &T::cbCaricaTutti).Component("BtnScegli", &T::BtnScegli)
            .Component("DsFiltri", &T::DsFiltri).Component("DsCerca", &T::DsCerca).Component("gCerca", &T::gCerca);
        return c;
    }();
    return c;
}

TFRicercaOrdiniFor::TFRicercaOrdiniFor(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      filtri_(zel::db::Dataset::CreateInMemory({{"ID_CLI", FieldType::Integer},
                                                {"ID_FOR", FieldType::Integer},
                                                {"ID_AAA", FieldType::Integer}})),
      cerca_(zel::db::FieldDefs{{"ID_ORD", FieldType::Integer},
                                {"NOMEDOC", FieldType::String, 40},
                                {"NUMORD", FieldType::Integer},
                                {"DAT", FieldType::Date},
                                {"CLIENTE", FieldType::String, 80},
                                {"FORNITORE", FieldType::String, 80}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    filtri_.Append();
    DsFiltri->SetDataSet(&filtri_);
    DsCerca->SetDataSet(&cerca_);
    gCerca->AddColumn("NOMEDOC", "Tipo doc", 120);
    gCerca->AddColumn("NUMORD", "Numero", 60);
    gCerca->AddColumn("DAT", "Data", 80);
    gCerca->AddColumn("CLIENTE", "Cliente", 200);
    gCerca->AddColumn("FORNITORE", "Fornitore", 200);
    for (int i = 0; i < gCerca->ColumnCount(); ++i) gCerca->Columns(i).ReadOnly = true;
    if (TFComuniForm* c = FComuni()) {
        Cliente->SetRepositoryItem(c->Item("cxPopCCC"));
        Fornitore->SetRepositoryItem(c->Item("cxPopFORN"));
        Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    }
    // A key chosen in a popup searches again only when it changed; an emptied
    // field clears its filter.
    const auto filtro = [this](const char* campo, int& chiave, TLabel*& nome, const char* sql) {
        filtri_.FieldByName(campo).SetOnChange([this, &chiave, &nome, sql](zel::db::Field f) {
            if (carica_) return;
            const int k = f.IsNull() ? 0 : f.AsInteger();
            if (k == chiave) return;
            chiave = k;
            std::string testo;
            if (k > 0)
                Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                    zel::db::Statement st(tr, sql);
                    st.Set("ID", k);
                    if (st.Next() && !st.IsNull(0)) testo = st.GetString(0);
                });
            nome->SetCaption(testo);
            CercaOrdini();
        });
    };
    filtro("ID_CLI", cli_, NomeCliente, "Select RAG From CCC Where ID_CLI = :ID");
    filtro("ID_FOR", for_, NomeFornitore, "Select RAG From FORN Where ID_FOR = :ID");
    filtro("ID_AAA", aaa_, NomeArticolo, "Select DES From AAA Where ID_AAA = :ID");
    gCerca->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN) ScegliClick();
    };
    CaricaTuttiClick();
    cTipoOrdine->Items().Clear();
    for (const char* t : {"Tutti", "Da ricevere", "Ricevuti"}) cTipoOrdine->Items().Add(t);
    cTipoOrdine->SetItemIndex(0);
    try {
        cbRimaniAperto->SetChecked(zel::ini::TIniFile(Ini()).ReadInteger(kSezione, "r", 1) != 0);
    } catch (const std::exception&) {
        cbRimaniAperto->SetChecked(true);
    }
}

TFRicercaOrdiniFor::~TFRicercaOrdiniFor() {
    if (DsFiltri) DsFiltri->SetDataSet(nullptr);
    if (DsCerca) DsCerca->SetDataSet(nullptr);
}

void TFRicercaOrdiniFor::FormShow() {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        numeri_ = NumeriOrdiniFor(tr);
        date_ = DateOrdiniFor(tr);
    });
    // The first item of each list is "no filter".
    cNumero->Items().Clear();
    cNumero->Items().Add("");
    for (int n : numeri_) cNumero->Items().Add(std::to_string(n));
    cNumero->SetItemIndex(0);
    cData->Items().Clear();
    cData->Items().Add("");
    for (zel::TDateTime d : date_) cData->Items().Add(zel::DateToStr(d));
    cData->SetItemIndex(0);
}

void TFRicercaOrdiniFor::FiltroChange() {
    if (!carica_) CercaOrdini();
}

void TFRicercaOrdiniFor::CercaOrdini() {
    TFiltriOrdiniFor f;
    const int n = cNumero->ItemIndex(), d = cData->ItemIndex();
    if (n >= 1 && static_cast<std::size_t>(n) <= numeri_.size()) f.NUMORD = numeri_[static_cast<std::size_t>(n - 1)];
    if (d >= 1 && static_cast<std::size_t>(d) <= date_.size()) f.DAT = date_[static_cast<std::size_t>(d - 1)];
    f.ID_CLI = cli_;
    f.ID_FOR = for_;
    f.ID_AAA = aaa_;
    const int t = cTipoOrdine->ItemIndex();
    f.Tipo = t == 1 ? TTipoOrdineFor::DaRicevere : t == 2 ? TTipoOrdineFor::Ricevuti : TTipoOrdineFor::Tutti;
    cerca_.EmptyDataSet();
    std::vector<TOrdineForTrovato> v;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = CercaOrdiniFor(tr, f); });
    } catch (const std::exception& e) {
        if (amb_.Record.Debug) amb_.Record.Debug(e.what());
        return;
    }
    for (const TOrdineForTrovato& o : v) cerca_.LoadRow({o.ID_ORD, o.NOMEDOC, o.NUMORD, o.DAT, o.CLIENTE, o.FORNITORE});
    cerca_.First();
}

void TFRicercaOrdiniFor::ScegliClick() {
    if (!cerca_.IsEmpty()) {
        const int id = cerca_.FieldByName("ID_ORD").AsInteger();
        if (id > 0)
            if (auto* e = dynamic_cast<TFOrdiniFornitori*>(IstanzaFinestra("TFOrdiniFornitori")); e && !e->InModifica())
                e->Apri(id);
    }
    if (!cbRimaniAperto->Checked()) Close();
}

void TFRicercaOrdiniFor::CaricaTuttiClick() {
    const bool tutti = cbCaricaTutti->Checked();
    gCerca->SetColumnSorting(tutti);
    gCerca->SetFooterVisible(tutti);
}

void TFRicercaOrdiniFor::FormClose(TCloseAction& Action) {
    try {
        zel::ini::TIniFile ini(Ini());
        ini.WriteInteger(kSezione, "r", cbRimaniAperto->Checked() ? 1 : 0);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    Action = caFree;
}

}  // namespace zelvora
