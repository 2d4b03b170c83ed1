/*
 * Edits the children (size, colour and other variants) of a parent article, and copies chosen data
 * of the parent into them. CaricaPadre fills the heading and the grid of children; moving in that
 * grid runs VARIANTIAfterScroll, which loads the prices, descriptions, suppliers and photos of the
 * current child. Cell changes reach the database at once through field and BeforePost handlers,
 * all by way of Scrivi. Those handlers also fire when the code itself fills a dataset, so the
 * shared flag Cambio is raised meanwhile and makes them return. FchiaveListini holds the child
 * whose detail data is loaded.
 */
#include "app/stock/windows/U_FGestioneVarianti.h"

#include <tuple>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_VariantiArticolo.h"
#include "platform/core/DateTime.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FGestioneVarianti)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrata = (RegisterWindowClass(&TFGestioneVarianti::Classe), true);

// The order of these fields is the order of the values in the LoadRow call of CaricaPadre, so
// change both together. The definitions below are tied in the same way to MostraListini and
// CaricaSchede.
zel::db::FieldDefs CampiFigli() {
    using zel::db::FieldType;
    return {{"ID_AAA", FieldType::Integer}, {"DES", FieldType::String}, {"TAGLIA", FieldType::String},
            {"COLORE", FieldType::String},  {"ALTRO", FieldType::String}, {"CODA", FieldType::String, 40},
            {"CODN", FieldType::String, 40}, {"ACQ", FieldType::Numeric, 0, 4}, {"ID_M", FieldType::Integer},
            {"ID_MARCA", FieldType::Integer}};
}
zel::db::FieldDefs CampiListini() {
    using zel::db::FieldType;
    return {{"ID_LAAA", FieldType::Integer}, {"LISTINO", FieldType::String},
            {"PREZZO", FieldType::Numeric, 0, 4}, {"PREZZOIVATO", FieldType::Numeric, 0, 4},
            {"PERC", FieldType::Numeric, 0, 4}};
}
zel::db::FieldDefs CampiDescrizioni() {
    using zel::db::FieldType;
    return {{"LINGUA", FieldType::String}, {"DES", FieldType::String, 80}, {"ESTESA", FieldType::String}};
}
zel::db::FieldDefs CampiFornitori() {
    using zel::db::FieldType;
    return {{"CODF", FieldType::String, 30}, {"DATACQ", FieldType::String, 10}, {"ACQ", FieldType::Numeric, 0, 4},
            {"ID_FOR", FieldType::Integer}, {"RAG", FieldType::String}, {"PREDEF", FieldType::String, 2}};
}
// An id of 0 or less means "none" in the code and is stored as NULL, so no row refers to an id
// that does not exist.
zel::db::Value Nullo(int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); }
}  // namespace

const TWindowClass& TFGestioneVarianti::Classe() {
    using T = TFGestioneVarianti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGestioneVarianti", zel::forms::U_FGestioneVarianti, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("cxCopiaID_MClick", &T::cxCopiaID_MClick)
            .On("cxCopiaCODNClick", &T::cxCopiaCODNClick).On("cxCopiaCODAClick", &T::cxCopiaCODAClick)
            .On("cxCopiaACQClick", &T::cxCopiaACQClick).On("cxCopiaMarcaClick", &T::cxCopiaMarcaClick)
            .On("cxCopiaScontiClick", &T::cxCopiaScontiClick).On("cxRicarichiClick", &T::cxRicarichiClick)
            .On("cxCopiaDescEstesaClick", &T::cxCopiaDescEstesaClick)
            .On("cxCopiaFornitoreClick", &T::cxCopiaFornitoreClick).On("VARIANTINewRecord", &T::VARIANTINewRecord)
            .On("cxCDClick", &T::cxCDClick).On("cxGeneraCodAlfaClick", &T::cxGeneraCodAlfaClick);
        c.Component("CODN", &T::CODN).Component("CODA", &T::CODA).Component("DES", &T::DES)
            .Component("Marca", &T::Marca).Component("ACQ", &T::ACQ).Component("SCONTO1", &T::SCONTO1)
            .Component("QUA_1", &T::QUA_1).Component("SCONTO2", &T::SCONTO2).Component("QUA_2", &T::QUA_2)
            .Component("ID_M", &T::ID_M).Component("NuovaTaglia", &T::NuovaTaglia)
            .Component("NuovoColore", &T::NuovoColore).Component("NuovoAltro", &T::NuovoAltro)
            .Component("cxNuovaVariante", &T::cxNuovaVariante).Component("cxCopiaCODN", &T::cxCopiaCODN)
            .Component("cxCopiaCODA", &T::cxCopiaCODA).Component("cxCopiaMarca", &T::cxCopiaMarca)
            .Component("cxCopiaID_M", &T::cxCopiaID_M).Component("cxCopiaACQ", &T::cxCopiaACQ)
            .Component("cxCopiaSconti", &T::cxCopiaSconti).Component("cxRicarichi", &T::cxRicarichi)
            .Component("cxCopiaDescEstesa", &T::cxCopiaDescEstesa).Component("cxCopiaFornitore", &T::cxCopiaFornitore)
            .Component("cxGeneraCodAlfa", &T::cxGeneraCodAlfa)
            .Component("DsVarianti", &T::DsVarianti).Component("DsListiniColori", &T::DsListiniColori)
            .Component("GrigliaVarianti", &T::GrigliaVarianti).Component("GrigliaListini", &T::GrigliaListini)
            .Component("DsAAA_DES", &T::DsAAA_DES).Component("DsAAA_FOR", &T::DsAAA_FOR)
            .Component("GrigliaDescrizioni", &T::GrigliaDescrizioni).Component("GrigliaFornitori", &T::GrigliaFornitori)
            .Component("cxCD", &T::cxCD).Component("PagineFiglio", &T::PagineFiglio).Component("PagListini", &T::PagListini)
            .Component("PagDescrizioni", &T::PagDescrizioni).Component("PagFornitori", &T::PagFornitori)
            .Component("PagAggiuntivi", &T::PagAggiuntivi).Component("sbAggiuntivi", &T::sbAggiuntivi)
            .Component("PagImmagini", &T::PagImmagini).Component("PagineFoto", &T::PagineFoto)
            .Component("Foto1", &T::Foto1).Component("Foto2", &T::Foto2).Component("Foto3", &T::Foto3)
            .Component("cxCancellaFoto", &T::cxCancellaFoto).Component("cxApriFoto", &T::cxApriFoto)
            .Component("cxCopiaFoto", &T::cxCopiaFoto).Component("cxIncollaFoto", &T::cxIncollaFoto);
        return c;
    }();
    return c;
}

TFGestioneVarianti::TFGestioneVarianti(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      varianti_(CampiFigli()),
      listini_(CampiListini()),
      descrizioni_(CampiDescrizioni()),
      fornitori_(CampiFornitori()) {
    (void)registrata;
    LoadForm(*this, Classe());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "SELECT ID_LISTINO FROM NOME_LISTINI WHERE ACQ = 1 Order By ID_LISTINO");
        // With several purchase price lists the one with the lowest id is taken; with none the
        // member keeps its initial value.
        if (st.Next()) ID_ListinoSconto = st.GetInt(0);
        zel::db::Statement m(tr, "Select ID_M, MAGAZZINO From MAGAZZINO Order By ID_M");
        while (m.Next()) {
            // magazzini_ and the combo items grow together, so the item index finds the id. A
            // warehouse without a name still adds an empty item to keep them aligned.
            magazzini_.push_back(m.GetInt(0));
            ID_M->Items().Add(m.IsNull(1) ? std::string() : m.GetString(1));
        }
        taglie_ = Taglie(tr);
        colori_ = Colori(tr);
        altri_ = AltriAttributi(tr);
    });
    // The blank first item shifts the names by one: combo item 1 is element 0 of the vector.
    // VARIANTINewRecord undoes the shift.
    for (auto [c, v] : {std::pair{NuovaTaglia, &taglie_}, {NuovoColore, &colori_}, {NuovoAltro, &altri_}}) {
        c->Items().Add("");  // none
        for (const TNomeVariante& x : *v) c->Items().Add(x.Nome);
    }
    DsVarianti->SetDataSet(&varianti_);
    DsListiniColori->SetDataSet(&listini_);
    // The child's names in the fixed band: they stay while its codes and data scroll.
    for (auto [campo, titolo, larghezza] : {std::tuple{"DES", "Descrizione", 160}, {"TAGLIA", "Taglia", 60},
                                            {"COLORE", "Colore", 70}, {"ALTRO", "Altro", 60}}) {
        TColumn& c = GrigliaVarianti->AddColumn(campo, titolo, larghezza);
        c.ReadOnly = true;
        c.Band = 0;
    }
    GrigliaVarianti->AddColumn("CODA", "Cod. Alfa", 80);
    GrigliaVarianti->AddColumn("CODN", "Cod. Num", 90);
    GrigliaVarianti->AddColumn("ACQ", "P.zzo Acq.", 70).DisplayFormat = "0.00";
    TColumn& magazzino = GrigliaVarianti->AddColumn("ID_M", "Magazzino", 90);
    // The shared form may be absent; the column then simply gets no lookup.
    if (TFComuniForm* c = FComuni()) magazzino.RepositoryItem = c->Lookup("LkMagazzino");
    GrigliaVarianti->AddColumn("ID_MARCA", "Marca", 60).ReadOnly = true;
    GrigliaVarianti->SetFooterVisible(true);
    // Sorting starts disabled and is switched by cxCDClick.
    GrigliaVarianti->SetColumnSorting(false);
    GrigliaListini->AddColumn("LISTINO", "Listino", 110).ReadOnly = true;
    GrigliaListini->AddColumn("PREZZO", "Prezzo Iva esclusa", 70).DisplayFormat = "0.00";
    GrigliaListini->AddColumn("PREZZOIVATO", "Prezzo Iva inclusa", 70).DisplayFormat = "0.00";
    GrigliaListini->AddColumn("PERC", "Ricarico\\Sconto", 60).DisplayFormat = "0.00";
    DsAAA_DES->SetDataSet(&descrizioni_);
    DsAAA_FOR->SetDataSet(&fornitori_);
    GrigliaDescrizioni->AddColumn("LINGUA", "LINGUA", 70).ReadOnly = true;
    GrigliaDescrizioni->AddColumn("DES", "DES", 140);
    GrigliaDescrizioni->AddColumn("ESTESA", "ESTESA", 120);
    GrigliaFornitori->AddColumn("CODF", "Cod Fornitore", 70);
    GrigliaFornitori->AddColumn("DATACQ", "Data Acquisto", 70);
    GrigliaFornitori->AddColumn("ACQ", "P.zzo Acq.", 60).DisplayFormat = "0.00";
    GrigliaFornitori->AddColumn("ID_FOR", "Fornitore", 50);
    GrigliaFornitori->AddColumn("RAG", "", 90).ReadOnly = true;
    GrigliaFornitori->AddColumn("PREDEF", "Predef.", 40).ReadOnly = true;
    aggiuntivi_ = std::make_unique<TAggiuntiviScheda>(this, sbAggiuntivi, amb_.Record.Connessione(), "AAA_AGG",
                                                      "ID_AAA_AGG", "ID_AAA");
    aggiuntivi_->SolaLettura();
    // Descriptions and suppliers are written when the row is posted, not cell by cell as in the
    // grids of children and prices.
    descrizioni_.BeforePost = [this](zel::db::Dataset&) { AAA_DESBeforePost(); };
    fornitori_.BeforePost = [this](zel::db::Dataset&) { AAA_FORBeforePost(); };
    // A supplier chosen: its name beside it.
    fornitori_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field f) {
        if (Cambio) return;
        std::string rag;
        if (!f.IsNull())
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                zel::db::Statement st(tr, "Select RAG From FORN Where ID_FOR = :F");
                st.Set("F", f.AsInteger());
                if (st.Next() && !st.IsNull(0)) rag = st.GetString(0);
            });
        Cambio = true;
        zel::ScopeGuard g([this] { Cambio = false; });
        fornitori_.FieldByName("RAG").SetValue(rag);
    });
    varianti_.AfterScroll = [this](zel::db::Dataset&) { VARIANTIAfterScroll(); };
    // These are the columns of the child that can be edited; each change is written at once by
    // ApplicaModifiche. The field name is captured as a copy because the handler runs long after
    // the loop.
    for (const char* campo : {"CODA", "CODN", "ACQ", "ID_M"})
        varianti_.FieldByName(campo).SetOnChange(
            [this, nome = std::string(campo)](zel::db::Field f) { ApplicaModifiche(nome, f); });
    // The three cells depend on each other, so CambioPrezzo must know which one was typed to work
    // out the others.
    for (const char* campo : {"PREZZO", "PREZZOIVATO", "PERC"})
        listini_.FieldByName(campo).SetOnChange(
            [this, nome = std::string(campo)](zel::db::Field f) { CambioPrezzo(nome, f); });
}

TFGestioneVarianti::~TFGestioneVarianti() {
    if (DsVarianti) DsVarianti->SetDataSet(nullptr);
    if (DsListiniColori) DsListiniColori->SetDataSet(nullptr);
}

void TFGestioneVarianti::FormClose(TCloseAction& Action) { Action = caFree; }

// Runs f in one unit of work and turns an exception into a warning and a false result. Callers use
// false to leave their in-memory rows unchanged or to stop before refreshing the screen.
bool TFGestioneVarianti::Scrivi(const std::function<void(zel::db::Transaction&)>& f) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), f);
        return true;
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Modifica non registrata: ") + e.what());
        return false;
    }
}

// Loads the parent's heading and its children, then the detail data of the first child. Also
// called after a new child or a copy, to show what the database now holds.
void TFGestioneVarianti::CaricaPadre(int ID_AAA) {
    FID_AAA = ID_AAA;
    // -1 matches neither a child nor the 0 used for an empty grid, so the detail data is reloaded
    // even when the same child comes first again.
    FchiaveListini = -1;
    // -1 means that the parent has no mode recorded.
    int marca = 0, magazzino = 0, ricarico = -1;
    // Emptying, filling and positioning the grid must not write to the database or load detail
    // data for each row passed.
    Cambio = true;
    zel::ScopeGuard fine([this] { Cambio = false; });
    varianti_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement p(tr, "select CODN, CODA, DES, Coalesce(ID_MARCA, 0), Coalesce(ID_M, 0), ACQ, SCONTO1, QUA_1,"
                                 " SCONTO2, QUA_2, RICARICO from AAA where id_aaa=:P");
        p.Set("P", ID_AAA);
        if (p.Next()) {
            auto testo = [&](int i) { return p.IsNull(i) ? std::string() : p.GetString(i); };
            // Amounts are shown with two decimals and a comma, for example 12,50; a NULL leaves
            // the box empty instead of showing zero.
            auto importo = [&](int i) { return p.IsNull(i) ? std::string() : p.GetCurrency(i).ToFixed(2, ','); };
            CODN->SetText(testo(0));
            CODA->SetText(testo(1));
            DES->SetText(testo(2));
            marca = p.GetInt(3);
            magazzino = p.GetInt(4);
            ACQ->SetText(importo(5));
            SCONTO1->SetText(importo(6));
            QUA_1->SetText(importo(7));
            SCONTO2->SetText(importo(8));
            QUA_2->SetText(importo(9));
            if (!p.IsNull(10)) ricarico = p.GetInt(10);
        }
        for (const TVariante& v : LeggiVarianti(tr, ID_AAA)) {
            // Children marked as deleted are not shown, so Copia does not list them among the
            // shown ids either.
            if (v.Cancellata) continue;
            zel::db::Statement d(tr, "Select DES, ID_MARCA From AAA Where ID_AAA = :A");
            d.Set("A", v.ID_AAA);
            d.Next();
            // The values follow the field order of CampiFigli. A child without a warehouse gets a
            // NULL, not a 0.
            varianti_.LoadRow({v.ID_AAA, d.IsNull(0) ? std::string() : d.GetString(0), v.TAGLIA, v.COLORE, v.ALTRO,
                               v.CODA, v.CODN, v.ACQ, Nullo(v.ID_M), d.IsNull(1) ? zel::db::Value() : d.Get(1)});
        }
    });
    Marca->SetText(marca > 0 ? std::to_string(marca) : std::string());
    cxCopiaMarca->SetVisible(marca > 0);  // no brand, nothing to copy
    // Cleared first, so a parent whose warehouse is missing or unknown shows no selection.
    ID_M->SetItemIndex(-1);
    for (std::size_t i = 0; i < magazzini_.size(); ++i)
        if (magazzini_[i] == magazzino) ID_M->SetItemIndex(static_cast<int>(i));
    // Column 3 is PERC, the fourth one added. Mode 0 titles it "Ricarico", 1 "Sconto"; with other
    // values the title stays as it is.
    if (ricarico == 0 || ricarico == 1) GrigliaListini->Columns(3).Title = ricarico == 0 ? "Ricarico" : "Sconto";
    GrigliaListini->ColumnsChanged();
    // A failure in the additional data only gives a warning, and the rest of the window still
    // loads.
    try {
        aggiuntivi_->Mostra(FID_AAA);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    varianti_.First();
    // The flag is lowered by hand here because the guard would do so only on return, and
    // VARIANTIAfterScroll does nothing while it is up.
    fine.Dismiss();
    Cambio = false;
    VARIANTIAfterScroll();
}

// Loads the detail data when the current child changes. An empty grid gives key 0, for which the
// loaders show empty grids and no photos.
void TFGestioneVarianti::VARIANTIAfterScroll() {
    if (Cambio) return;
    const int chiave = varianti_.IsEmpty() ? 0 : varianti_.FieldByName("ID_AAA").AsInteger();
    // Staying on the same child, for instance after a post, does not read everything again.
    if (chiave == FchiaveListini) return;
    // Set before the calls, since both loaders take the child from this member.
    FchiaveListini = chiave;
    CaricaListini();
    CaricaSchede();
}

void TFGestioneVarianti::MostraFoto() {
    TImage* foto[] = {Foto1, Foto2, Foto3};
    for (int n = 0; n < 3; ++n) {
        // Cleared before the search, so a child without a picture does not keep the one of the
        // previous child.
        foto[n]->Picture().Clear();
        // The picture numbers run from 1 to 3 while the controls are indexed from 0. An unreadable
        // file gives a warning and the loop goes on with the next one.
        const std::string file =
            FchiaveListini > 0 ? CercaImmagineArticolo(CartellaImmagini(amb_), n + 1, FchiaveListini) : std::string();
        if (file.empty()) continue;
        try {
            foto[n]->Picture().LoadFromFile(file);
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        }
    }
}

// Reads the rows into righeDes_ and righeFor_ and loads the grids in the same order, so that
// record number minus one is the index of the row behind it.
void TFGestioneVarianti::CaricaSchede() {
    righeDes_.clear();
    righeFor_.clear();
    if (FchiaveListini > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            righeDes_ = DescrizioniFiglio(tr, FchiaveListini);
            righeFor_ = FornitoriFiglio(tr, FchiaveListini);
        });
    // While the flag is up the BeforePost handlers take these rows as loaded, not as edited by the
    // user.
    Cambio = true;
    zel::ScopeGuard fine([this] { Cambio = false; });
    descrizioni_.EmptyDataSet();
    for (const TDescrizioneFiglio& d : righeDes_) descrizioni_.LoadRow({d.LINGUA, d.DES, d.ESTESA});
    descrizioni_.First();
    fornitori_.EmptyDataSet();
    // A date value of 0 stands for no date and is shown empty; the default supplier is marked with
    // an X.
    for (const TFornitoreFiglio& f : righeFor_)
        fornitori_.LoadRow({f.CODF, f.DATACQ.Val != 0 ? zel::DateToStr(f.DATACQ) : std::string(), f.ACQ, Nullo(f.ID_FOR),
                            f.RAG, f.Predefinito ? std::string("X") : std::string()});
    fornitori_.First();
    MostraFoto();
}

void TFGestioneVarianti::AAA_DESBeforePost() {
    if (Cambio || FchiaveListini <= 0) return;
    const int r = descrizioni_.RecNo() - 1;
    // Only rows that were loaded can be saved; a row with nothing behind it in righeDes_ is
    // ignored.
    if (r < 0 || static_cast<std::size_t>(r) >= righeDes_.size()) return;
    // The change is made on a copy, which replaces the stored row only if the write succeeded.
    TDescrizioneFiglio d = righeDes_[static_cast<std::size_t>(r)];
    d.DES = descrizioni_.FieldByName("DES").AsString();
    d.ESTESA = descrizioni_.FieldByName("ESTESA").AsString();
    if (Scrivi([&](zel::db::Transaction& tr) { SalvaDescrizioneFiglio(tr, FchiaveListini, d); }))
        righeDes_[static_cast<std::size_t>(r)] = d;
}

void TFGestioneVarianti::AAA_FORBeforePost() {
    if (Cambio || FchiaveListini <= 0) return;
    // A row being inserted has no record behind it, so it starts from an empty TFornitoreFiglio.
    const bool nuova = fornitori_.State() == zel::db::DataSetState::Insert;
    const int r = fornitori_.RecNo() - 1;
    TFornitoreFiglio f;
    // An existing row starts from the stored record, so what is not read back from the grid, such
    // as Predefinito, is kept.
    if (!nuova && r >= 0 && static_cast<std::size_t>(r) < righeFor_.size()) f = righeFor_[static_cast<std::size_t>(r)];
    f.CODF = fornitori_.FieldByName("CODF").AsString();
    f.ACQ = fornitori_.FieldByName("ACQ").IsNull() ? zel::Currency{} : fornitori_.FieldByName("ACQ").AsCurrency();
    f.ID_FOR = fornitori_.FieldByName("ID_FOR").IsNull() ? 0 : fornitori_.FieldByName("ID_FOR").AsInteger();
    const std::string data = zel::Trim(fornitori_.FieldByName("DATACQ").AsString());
    // Reset first, so that emptying the cell also removes the date.
    f.DATACQ = {};
    if (!data.empty() && !zel::TryStrToDate(data, f.DATACQ)) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Data non valida: " + data);
        return;
    }
    if (!Scrivi([&](zel::db::Transaction& tr) { SalvaFornitoreFiglio(tr, FchiaveListini, f); })) return;
    if (nuova) righeFor_.push_back(f);
    else if (r >= 0 && static_cast<std::size_t>(r) < righeFor_.size()) righeFor_[static_cast<std::size_t>(r)] = f;
}

// prezzi_ holds one element for the current child, or none when there is no child; the other
// methods test it for empty before using element 0.
void TFGestioneVarianti::CaricaListini() {
    prezzi_.clear();
    if (FchiaveListini > 0) {
        TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
        // Price list 1 is the default when the environment supplies no variables.
        const int predefinito = v ? v->ListinoDefault() : 1;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            prezzi_.push_back(TPrezziVariante::Leggi(tr, FchiaveListini, ID_ListinoSconto, predefinito, amb_.Decimali));
        });
    }
    MostraListini();
}

// Refills the grid from the prices in memory, without reading the database. Its row order is that
// of Righe(), on which CambioPrezzo relies to find the price being edited.
void TFGestioneVarianti::MostraListini() {
    const int riga = listini_.IsEmpty() ? 1 : listini_.RecNo();
    Cambio = true;
    zel::ScopeGuard fine([this] { Cambio = false; });
    listini_.EmptyDataSet();
    if (!prezzi_.empty())
        for (const TRigaPrezzoVariante& r : prezzi_[0].Righe())
            listini_.LoadRow({r.ID_LAAA, r.Listino, r.Prezzo, r.PrezzoIvato, Currency::FromDouble(r.Perc)});
    listini_.First();
    // Coming from row 3, the loop calls Next twice after First and is back on row 3; with fewer
    // rows it stops at the end.
    for (int i = 1; i < riga && !listini_.Eof(); ++i) listini_.Next();  // the position kept
}

// Writes one changed cell of the child grid. A new purchase price also alters the sale prices that
// depend on it, so these are recomputed and saved with it.
void TFGestioneVarianti::ApplicaModifiche(const std::string& campo, const zel::db::Field& f) {
    if (Cambio || varianti_.IsEmpty()) return;
    const int figlio = varianti_.FieldByName("ID_AAA").AsInteger();
    zel::db::Value valore = f.IsNull() ? zel::db::Value() : f.AsValue();
    // A warehouse id of 0 is written as NULL, as in the rest of the window.
    if (campo == "ID_M" && !f.IsNull()) valore = Nullo(f.AsInteger());
    // The prices in memory belong to FchiaveListini, so they take part only when the edited row is
    // that same child.
    const bool acquisto = campo == "ACQ" && figlio == FchiaveListini && !prezzi_.empty();
    if (acquisto) prezzi_[0].AcquistoCambiato(f.IsNull() ? Currency{} : f.AsCurrency());
    Scrivi([&](zel::db::Transaction& tr) {
        // The column name comes from the fixed list in the constructor; the value and the child's
        // id are passed as parameters.
        tr.Execute("Update AAA Set " + campo + " = :V Where ID_AAA = :A", {{"V", valore}, {"A", figlio}});
        // In the same unit of work, so the purchase price and the sale prices are stored together
        // or not at all.
        if (acquisto) prezzi_[0].Scrivi(tr, figlio);
    });
    if (acquisto) MostraListini();
}

// Takes a typed net price, gross price or percentage, lets the price object work out the values
// that follow from it, and saves the result at once.
void TFGestioneVarianti::CambioPrezzo(const std::string& campo, const zel::db::Field& f) {
    if (Cambio || prezzi_.empty() || listini_.IsEmpty()) return;
    // Record numbers start at 1 and Righe() at 0, so the first grid row is element 0.
    const int r = listini_.RecNo() - 1;
    if (r < 0 || static_cast<std::size_t>(r) >= prezzi_[0].Righe().size()) return;
    const std::size_t i = static_cast<std::size_t>(r);
    const Currency v = f.IsNull() ? Currency{} : f.AsCurrency();
    if (campo == "PREZZO") prezzi_[0].PrezzoDigitato(i, v);
    else if (campo == "PREZZOIVATO") prezzi_[0].PrezzoIvatoDigitato(i, v);
    else prezzi_[0].PercentualeDigitata(i, v.ToDouble());
    // After a failed write the prices in memory already hold the typed value, so they are read
    // again from the database.
    if (!Scrivi([&](zel::db::Transaction& tr) { prezzi_[0].Scrivi(tr, FchiaveListini); })) return CaricaListini();
    // The row's own cells follow at once; the other rows when the edit is posted.
    Cambio = true;
    // Setting the cells below fires the same change handlers; without the flag each one would
    // count as a new entry by the user.
    zel::ScopeGuard fine([this] { Cambio = false; });
    const TRigaPrezzoVariante& riga = prezzi_[0].Righe()[i];
    listini_.FieldByName("PREZZO").SetValue(riga.Prezzo);
    listini_.FieldByName("PREZZOIVATO").SetValue(riga.PrezzoIvato);
    listini_.FieldByName("PERC").SetValue(Currency::FromDouble(riga.Perc));
    // The full refill waits for the post, because it empties the dataset while this row is still
    // being edited.
    listini_.AfterPost = [this](zel::db::Dataset&) {
        listini_.AfterPost = nullptr;
        MostraListini();
        // The purchase price the discount mode may have changed.
        for (int k = 1; k <= varianti_.RecordCount(); ++k) {
            bool suo = false;
            // ReadRow looks at a row by number, and the current position is checked separately on
            // the next line.
            varianti_.ReadRow(k, [&](const zel::db::Dataset& d) { suo = d.FieldByName("ID_AAA").AsInteger() == FchiaveListini; });
            // Edit works on the current row, so the price is written only when the child found is
            // also the one the grid stands on.
            if (suo && varianti_.RecNo() == k && !prezzi_.empty()) {
                // The price was already saved with the others, so ApplicaModifiche must not write
                // it a second time.
                Cambio = true;
                zel::ScopeGuard g([this] { Cambio = false; });
                varianti_.Edit();
                varianti_.FieldByName("ACQ").SetValue(prezzi_[0].ACQ());
                varianti_.Post();
            }
        }
    };
}

void TFGestioneVarianti::cxCDClick() {
    GrigliaVarianti->SetColumnSorting(cxCD->Checked());
    // Switching sorting on leaves the columns as they are; switching it off also removes any order
    // already chosen.
    if (cxCD->Checked()) return;
    for (int i = 0; i < GrigliaVarianti->ColumnCount(); ++i) {
        GrigliaVarianti->Columns(i).SortOrder = TSortOrder::soNone;
        // -1 takes the column out of the sort sequence.
        GrigliaVarianti->Columns(i).SortIndex = -1;
    }
    GrigliaVarianti->ColumnsChanged();
}

void TFGestioneVarianti::cxGeneraCodAlfaClick() {
    if (FID_AAA > 0) ApriGeneraCodAlfa(FID_AAA);
}

// Creates a child from the attributes chosen in the three combo boxes, then shows it selected in
// the grid.
void TFGestioneVarianti::VARIANTINewRecord() {
    if (FID_AAA <= 0) return;
    auto scelto = [](const TComboBox* c, const std::vector<TNomeVariante>& v) {
        // Item 0 is the blank one: choosing item 2 gives index 1 and the second name, while the
        // blank or no selection gives -1 and so the id 0, meaning no attribute.
        const int i = c->ItemIndex() - 1;
        return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)].ID : 0;
    };
    TNuovoFiglio n;
    // Kept in a local variable until the write is over, because the generators are built on it.
    const auto cartelle = ConnessioniAnni(amb_);
    const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle);
    if (!Scrivi([&](zel::db::Transaction& tr) {
            n = NuovoFiglio(tr, gen, FID_AAA, scelto(NuovaTaglia, taglie_), scelto(NuovoColore, colori_),
                            scelto(NuovoAltro, altri_));
        }))
        return;
    // A refusal does not arrive as an exception: the id is not positive and Errore holds the
    // reason. Scrivi has already reported real failures.
    if (n.ID_AAA <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(n.Errore);
        return;
    }
    CaricaPadre(FID_AAA);
    // The reload went back to the first row. Each step runs VARIANTIAfterScroll, so when the loop
    // stops the detail data is that of the new child.
    for (varianti_.First(); !varianti_.Eof(); varianti_.Next())
        if (varianti_.FieldByName("ID_AAA").AsInteger() == n.ID_AAA) break;
}

// Copies one kind of data from the heading into the children: it asks for confirmation, reads the
// boxes, writes, then refreshes what the copy may have changed. The values come from the boxes as
// they stand now, and a blank amount keeps the default of TTestaVarianti.
void TFGestioneVarianti::Copia(TCopiaVarianti c) {
    if (FID_AAA <= 0) return;
    // Without a question handler in the environment the copy goes ahead unasked.
    if (amb_.Chiedi && !amb_.Chiedi(DomandaCopia(c))) return;
    TTestaVarianti t;
    const int m = ID_M->ItemIndex();
    // With no warehouse selected the index is -1 and t.ID_M keeps its default.
    if (m >= 0 && static_cast<std::size_t>(m) < magazzini_.size()) t.ID_M = magazzini_[static_cast<std::size_t>(m)];
    // A wrong amount is shown by the check and stops the copy.
    for (auto [casella, v] : {std::pair{ACQ, &t.ACQ}, {SCONTO1, &t.SCONTO1}, {QUA_1, &t.QUA_1}, {SCONTO2, &t.SCONTO2},
                              {QUA_2, &t.QUA_2}})
        if (!zel::Trim(casella->Text()).empty() && !ImportoDaCasella(*casella, *v)) return;
    // The ids of the children on screen are handed to the copy. They are read by row number
    // instead of scrolling, which would load the detail data of each child.
    std::vector<int> mostrati;
    for (int k = 1; k <= varianti_.RecordCount(); ++k)
        varianti_.ReadRow(k, [&](const zel::db::Dataset& d) { mostrati.push_back(d.FieldByName("ID_AAA").AsInteger()); });
    if (!Scrivi([&](zel::db::Transaction& tr) { CopiaNeiFigli(tr, FID_AAA, c, t, mostrati); })) return;
    switch (c) {
        // The child grid has no discount columns, so a message is the only sign that the copy was
        // made.
        case TCopiaVarianti::Sconti:
            if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto !");
            return;
        case TCopiaVarianti::DescEstese:
        case TCopiaVarianti::Fornitore:
            CaricaSchede();  // grid position kept
            return;
        // The brand is a column of the child grid, so the children are read again before the
        // message.
        case TCopiaVarianti::Marca:
            CaricaPadre(FID_AAA);
            if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto !");
            return;
        default:
            // The remaining copies also reload the whole parent, which reads the heading boxes
            // again and puts the grid back on the first child.
            CaricaPadre(FID_AAA);
    }
}

}  // namespace zelvora
