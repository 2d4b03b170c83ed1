/*
 * Compares the batches of the year before with those of the open year and lets the user level the
 * differences. A load puts the comparison into lista_, Mostra copies it into the in-memory lotti_,
 * and moving through lotti_ runs Movimenti, which fills the two movement grids for the current
 * row. Copying descriptors and making a new batch both start from the row that Corrente finds, so
 * they do nothing before a load. They also need precedente_, the connection the constructor tries
 * to open; while it is null the window stays empty.
 */
#include "app/stock/windows/U_FLottiAnnoPrecedente.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_EditorComuni.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FLottiAnnoPrecedente)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression makes the registration run while this file's statics are initialised,
// before a window can be asked for by its class name.
const bool registrata = (RegisterWindowClass(&TFLottiAnnoPrecedente::Classe), true);

// The comparison grid's bands, as its form file lists them.
constexpr int kBandaAnnoPrecedente = 0, kBandaAnnoInCorso = 2;

// The fields stand in the order of the select list in Movimenti, because rows are loaded by
// position. A new field needs its column there at the same place, and the loop that reads 16
// values must grow with it.
zel::db::FieldDefs CampiMovimenti() {
    return {{"ID_LOTTO", FieldType::Integer},   {"ID_DOCDET", FieldType::Integer},  {"ID_PRO_SCA", FieldType::Integer},
            {"ID_PRO_CA", FieldType::Integer},  {"ID_CARICO_DET", FieldType::Integer}, {"ID_AAA", FieldType::Integer},
            {"CODA", FieldType::String, 30},    {"CODN", FieldType::String, 30},    {"DES", FieldType::String, 200},
            {"QUAN", FieldType::Numeric, 0, 4},       {"PREZZO", FieldType::Numeric, 0, 4},     {"TIPO_MOVIMENTO", FieldType::String, 50},
            {"DATDOC", FieldType::Date},        {"NUMDOC", FieldType::Integer},     {"ALFADOC", FieldType::String, 30},
            {"NUOVO", FieldType::Integer}};
}

// The grid of the open year passes nuovo = true and gets the tick column, the one column not set
// read-only here. The grid of the year before is for reading.
void ColonneMovimenti(TDBGrid& g, bool nuovo) {
    struct Col {
        const char *campo, *titolo;
    };
    static constexpr Col kColonne[] = {{"ID_AAA", "ID_AAA"},      {"CODA", "Cod. alfa"},       {"CODN", "Cod. num"},
                                       {"DES", "Descrizione"},    {"QUAN", "Quantità"},        {"PREZZO", "Prezzo"},
                                       {"TIPO_MOVIMENTO", "Tipo movimento"}, {"DATDOC", "Data Doc"},
                                       {"NUMDOC", "Numero doc"},  {"ALFADOC", "Alfa doc"}};
    for (const Col& c : kColonne) g.AddColumn(c.campo, c.titolo, 80).ReadOnly = true;
    if (nuovo) g.AddColumn("NUOVO", "Nuovo lotto", 70);
    // A ticked movement holds 1 in NUOVO and the others 0, so the footer sum is the number of
    // ticked rows: three ticks show 3.
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Columns(i).FieldName == "QUAN" || g.Columns(i).FieldName == "NUOVO") g.Columns(i).Summary = skSum;
    g.SetFooterVisible(true);
}

// An absent date becomes a null value and not a zero date, so the cell has nothing to show.
Value Data(const std::optional<zel::TDateTime>& d) { return d ? Value(*d) : Value(); }
}  // namespace

const TWindowClass& TFLottiAnnoPrecedente::Classe() {
    using T = TFLottiAnnoPrecedente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLottiAnnoPrecedente", zel::forms::U_FLottiAnnoPrecedente, "TShapedForm");
        // These names tie the layout to the class: renaming a handler or a component in the form
        // file means changing its string here too.
        c.On("CaricaLottiClick", &T::CaricaLottiClick).On("VersoCorrenteClick", &T::VersoCorrenteClick)
            .On("VersoPrecedenteClick", &T::VersoPrecedenteClick).On("CreaNuovoLottoClick", &T::CreaNuovoLottoClick)
            .On("gLottiCopiaLottoClick", &T::gLottiCopiaLottoClick)
            .On("FormClose", &T::FormClose);
        c.Component("cxCaricaLotti", &T::cxCaricaLotti).Component("BtnVersoPrecedente", &T::BtnVersoPrecedente)
            .Component("BtnVersoCorrente", &T::BtnVersoCorrente).Component("cxImporta", &T::cxImporta)
            .Component("LabNonDisponibile", &T::LabNonDisponibile).Component("DsLotti", &T::DsLotti)
            .Component("DsMovA1", &T::DsMovA1).Component("DsMovA0", &T::DsMovA0).Component("gLotti", &T::gLotti)
            .Component("gMovA1", &T::gMovA1).Component("gMovA0", &T::gMovA0);
        return c;
    }();
    return c;
}

// The fields of lotti_ are in the order in which Mostra loads them. Two naming rules matter to the
// cell styles below: the values of the year before end in _A1, and a difference flag is D_ plus
// the descriptor's name without that ending.
TFLottiAnnoPrecedente::TFLottiAnnoPrecedente(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      lotti_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                {"ID_LOTTO_A1", FieldType::Integer},
                                {"NSERIE_A1", FieldType::String, 30},
                                {"LOTTO_A1", FieldType::String, 30},
                                {"ALTRO_A1", FieldType::String, 30},
                                {"DATA_A1", FieldType::Date},
                                {"ID_LOTTO", FieldType::Integer},
                                {"NSERIE", FieldType::String, 30},
                                {"LOTTO", FieldType::String, 30},
                                {"ALTRO", FieldType::String, 30},
                                {"DATA", FieldType::Date},
                                {"D_NSERIE", FieldType::Boolean},
                                {"D_LOTTO", FieldType::Boolean},
                                {"D_ALTRO", FieldType::Boolean},
                                {"D_DATA", FieldType::Boolean},
                                {"COPIA", FieldType::String, 4}}),
      movA1_(CampiMovimenti()),
      movA0_(CampiMovimenti()) {
    (void)registrata;
    LoadForm(*this, Classe());
    // COPIA carries buttons and no data, so sorting by it is switched off. Its count in the footer
    // gives the number of batches listed.
    for (int i = 0; i < gLotti->ColumnCount(); ++i) {
        TColumn& col = gLotti->Columns(i);
        if (col.FieldName != "COPIA") continue;
        col.Sorting = false;
        col.VisibleForCustomization = false;
        col.Summary = skCount;
    }
    gLotti->SetFooterVisible(true);
    // A year without the batch in grey, a differing descriptor in the error style.
    gLotti->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        // A cell without a column, or one outside the two year bands, keeps its normal look.
        if (!c || (c->Band != kBandaAnnoPrecedente && c->Band != kBandaAnnoInCorso)) return;
        // Finds the side and the descriptor from the field name: LOTTO_A1 loses its last three
        // characters and gives LOTTO, so the cell looks at ID_LOTTO_A1 and D_LOTTO, while LOTTO
        // looks at ID_LOTTO and the same D_LOTTO.
        const bool a1 = c->FieldName.ends_with("_A1");
        const std::string campo = a1 ? c->FieldName.substr(0, c->FieldName.size() - 3) : c->FieldName;
        const zel::db::Field chiave = r.FieldByName(a1 ? "ID_LOTTO_A1" : "ID_LOTTO");
        // The missing batch is tested first: with a null or 0 key the cell is grey even if the
        // flag says the descriptors differ. When both years have the batch, the shared flag marks
        // both cells.
        const char* nome = chiave.IsNull() || chiave.AsInteger() == 0 ? "StileGrigio"
                           : r.FieldByName("D_" + campo).AsBoolean() ? "StileErrore"
                                                                      : nullptr;
        if (!nome) return;
        if (const auto e = StileComune(nome, TColoriGriglia{})) {
            st.Color = e->Sfondo;
            st.TextColor = e->Testo;
            st.Bold = e->Grassetto;
        }
    };
    gLotti->ColumnsChanged();
    ColonneMovimenti(*gMovA1, false);
    ColonneMovimenti(*gMovA0, true);
    DsLotti->SetDataSet(&lotti_);
    DsMovA1->SetDataSet(&movA1_);
    DsMovA0->SetDataSet(&movA0_);
    lotti_.AfterScroll = [this](zel::db::Dataset&) { Movimenti(); };
    // The year before is the folder one higher; when it does not answer nothing here touches a database.
    if (amb_.Cartella && amb_.Percorso) {
        // The connection is kept only when ConnettiAnno succeeds, so a non-null precedente_ means
        // the year before has answered. With folder 3 open, the path tried is that of folder 4.
        auto c = std::make_unique<zel::db::Connection>();
        if (ConnettiAnno(*c, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), false)) precedente_ = std::move(c);
    }
    LabNonDisponibile->SetVisible(!precedente_);
}

// The datasets are members and are destroyed before the base class, so the data sources must let
// go of them here. The scroll handler goes first, since it would call Movimenti on a window being
// taken down.
TFLottiAnnoPrecedente::~TFLottiAnnoPrecedente() {
    lotti_.AfterScroll = nullptr;
    if (DsLotti) DsLotti->SetDataSet(nullptr);
    if (DsMovA1) DsMovA1->SetDataSet(nullptr);
    if (DsMovA0) DsMovA0->SetDataSet(nullptr);
}

void TFLottiAnnoPrecedente::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

// Holds a transaction on each database while the two are compared. If the comparison throws,
// lista_ is not assigned and the earlier list stays on screen.
void TFLottiAnnoPrecedente::CaricaLottiClick() {
    if (!precedente_) return;
    try {
        zel::db::Transaction p(*precedente_, zel::db::TransactionAccess::ReadOnly);
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& a) { lista_ = ConfrontaLotti(p, a); });
    } catch (const std::exception& e) {
        Avviso(e.what());
        return;
    }
    Mostra();
}

void TFLottiAnnoPrecedente::Mostra() {
    lotti_.EmptyDataSet();
    for (const TConfrontoLotto& r : lista_)
        lotti_.LoadRow({r.ID, r.A1.ID_LOTTO, r.A1.NSERIE, r.A1.LOTTO, r.A1.ALTRO, Data(r.A1.DATA), r.A0.ID_LOTTO,
                        r.A0.NSERIE, r.A0.LOTTO, r.A0.ALTRO, Data(r.A0.DATA), r.D_NSERIE, r.D_LOTTO, r.D_ALTRO,
                        r.D_DATA, std::string()});
    lotti_.First();
    // Called directly and not left to the scroll event, so that an empty list clears the movements
    // of the row shown before.
    Movimenti();
}

// Finds the entry by ID and not by position, because the dataset's row order need not be that of
// lista_. The pointer refers into lista_ and is good only until that vector is reloaded or has an
// entry removed.
const TConfrontoLotto* TFLottiAnnoPrecedente::Corrente() const {
    const int n = lotti_.RecNo();
    if (n < 1 || n > static_cast<int>(lista_.size())) return nullptr;
    const int id = lotti_.RowValue(n, "ID").GetIf<std::int64_t>() ? static_cast<int>(*lotti_.RowValue(n, "ID").GetIf<std::int64_t>()) : 0;
    for (const TConfrontoLotto& r : lista_)
        if (r.ID == id) return &r;
    return nullptr;
}

// Both grids are emptied before the checks, so without a current row no old movements remain.
// Reading again also drops the ticks, since the query returns 0 for NUOVO.
void TFLottiAnnoPrecedente::Movimenti() {
    movA1_.EmptyDataSet();
    movA0_.EmptyDataSet();
    const TConfrontoLotto* r = Corrente();
    if (!precedente_ || !r) return;
    auto leggi = [r](zel::db::Transaction& tr, zel::db::Dataset& ds) {
        zel::db::Statement st(tr,
                              "select m.ID_LOTTO, m.ID_DOCDET, m.ID_PRO_SCA, m.ID_PRO_CA, m.ID_CARICO_DET, m.ID_AAA, "
                              "a.CODA, a.CODN, a.DES, m.QUAN, m.PREZZO, m.TIPO_MOVIMENTO, m.DATDOC, m.NUMDOC, m.ALFADOC, 0 "
                              "from P_MOVIMENTI_LOTTI(null, :K) m left join AAA a on a.ID_AAA = m.ID_AAA "
                              "order by m.DATDOC");
        // The same ID is asked of both databases: a batch is paired with itself across the years
        // by its key.
        st.Set("K", r->ID);
        while (st.Next()) {
            std::vector<Value> v;
            for (int i = 0; i < 16; ++i) v.push_back(st.Get(i));
            ds.LoadRow(std::move(v));
        }
        ds.First();
    };
    try {
        zel::db::Transaction p(*precedente_, zel::db::TransactionAccess::ReadOnly);
        leggi(p, movA1_);
        // If this second read fails, the grid of the year before is already filled and stays so;
        // the user gets the error text.
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& a) { leggi(a, movA0_); });
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
}

// Copies the descriptors of the current batch one way. With versoCorrente true the year before is
// opened read-only and the open year is committed; with false the roles are swapped.
void TFLottiAnnoPrecedente::Copia(bool versoCorrente) {
    const TConfrontoLotto* r = Corrente();
    if (!precedente_ || !r) return;
    const std::string domanda = versoCorrente ? "Copiare descrizioni lotto \nda Anno precedente ad anno in corso --->"
                                              : "Copiare descrizioni lotto \n<--- da Anno in corso ad anno precedente";
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    // The ID is copied because r points into lista_, from which the entry is erased below.
    const int id = r->ID;
    try {
        zel::db::Transaction p(*precedente_, versoCorrente ? zel::db::TransactionAccess::ReadOnly
                                                           : zel::db::TransactionAccess::ReadWrite);
        TTransazioneDati a(amb_.Record.Connessione());
        if (versoCorrente) CopiaDescrizioniLotto(p, a.Tr(), id);
        else CopiaDescrizioniLotto(a.Tr(), p, id);
        if (versoCorrente) a.Commit();
        else p.Commit();
    } catch (const std::exception& e) {
        Avviso(e.what());
        return;
    }
    // The two years now agree on this batch, so it leaves the list without a new comparison. A
    // failed copy returns earlier and keeps the row.
    std::erase_if(lista_, [id](const TConfrontoLotto& x) { return x.ID == id; });
    Mostra();
}

void TFLottiAnnoPrecedente::VersoCorrenteClick() { Copia(true); }
// The row is current when a button of its "Copia Lotto" cell is pressed: "<<<-" then "->>>".
void TFLottiAnnoPrecedente::gLottiCopiaLottoClick(TColumn&, int, int Button) { Copia(Button == 1); }
void TFLottiAnnoPrecedente::VersoPrecedenteClick() { Copia(false); }

void TFLottiAnnoPrecedente::CreaNuovoLottoClick() {
    const TConfrontoLotto* r = Corrente();
    if (!precedente_ || !r) return;
    // A tick just made may still be an unposted edit; it is posted so that the loop below reads it
    // from the row.
    if (movA0_.State() != zel::db::DataSetState::Browse) movA0_.Post();
    std::vector<TMovimentoLotto> segnati;
    // Reads an integer cell by row number, giving 0 for a null. A movement's four keys are passed
    // on together, with 0 for those it does not have.
    auto I = [this](int n, const char* campo) {
        const Value& v = movA0_.RowValue(n, campo);
        const auto* i = v.GetIf<std::int64_t>();
        return i ? static_cast<int>(*i) : 0;
    };
    for (int n = 1; n <= movA0_.RecordCount(); ++n)
        if (I(n, "NUOVO") == 1)
            segnati.push_back({I(n, "ID_DOCDET"), I(n, "ID_PRO_SCA"), I(n, "ID_PRO_CA"), I(n, "ID_CARICO_DET")});
    if (!segnati.empty()) {
        try {
            // Kept in a named variable because gen is built from it and is used further down.
            auto cartelle = ConnessioniAnni(amb_);
            const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle);
            TTransazioneDati a(amb_.Record.Connessione());
            // The new key is drawn and the movements are moved in one transaction, so an exception
            // before the commit leaves the movements where they were. Texts returned by
            // SpostaInNuovoLotto are shown as notices and do not stop the commit.
            const int nuovo = newID_LOTTO(gen, a.Tr());
            for (const std::string& e : SpostaInNuovoLotto(a.Tr(), nuovo, r->A0, segnati)) Avviso(e);
            a.Commit();
        } catch (const std::exception& e) {
            Avviso(e.what());
        }
    }
    // Runs after success, failure or no tick at all, so the grids show what the databases hold.
    // lista_ is not compared again here.
    Movimenti();
}

void TFLottiAnnoPrecedente::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
