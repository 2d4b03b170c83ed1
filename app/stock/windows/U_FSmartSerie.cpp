/*
 * Takes batches and serial numbers typed into a grid for one item and hands their keys to the
 * goods receipt window. Imposta has to supply the item before a row is posted. Each posted row is
 * written to the database at once by LOTTOAfterPost, which puts the resulting key back into the
 * row; deleting a row deletes its batch. Those handlers also fire on the form's own changes to the
 * rows, and scrivendo_ tells them to ignore these. cxInserisciClick finally collects the keys and
 * closes.
 */
#include "app/stock/windows/U_FSmartSerie.h"

#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/stock/U_SmartSerie.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "platform/core/ScopeGuard.h"

ZEL_FORM(U_FSmartSerie)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFSmartSerie::Classe), true);
constexpr const char* kVista = "cxGSmartLotto";  // the grid's layout in the workstation's file
}  // namespace

const TWindowClass& TFSmartSerie::Classe() {
    using T = TFSmartSerie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSmartSerie", zel::forms::U_FSmartSerie, "TShapedForm");
        c.On("cxGrid1Enter", &T::cxGrid1Enter).On("cxInserisciClick", &T::cxInserisciClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("LabArticolo", &T::LabArticolo).Component("DsLotti", &T::DsLotti)
            .Component("cxGrid1", &T::cxGrid1).Component("cxInserisci", &T::cxInserisci);
        return c;
    }();
    return c;
}

TFSmartSerie::TFSmartSerie(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cartelle_(ConnessioniAnni(amb_)),
      lotti_(zel::db::Dataset::CreateInMemory({{"ID_LOTTO", FieldType::Integer},
                                               {"LOTTO", FieldType::String, 30},
                                               {"DATA", FieldType::Date},
                                               {"NSERIE", FieldType::String, 30},
                                               {"ALTRO", FieldType::String, 30},
                                               {"NOTE", FieldType::String, 200}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsLotti->SetDataSet(&lotti_);
    cxGrid1->AddColumn("LOTTO", "Lotto", 120).Summary = skCount;
    cxGrid1->AddColumn("DATA", "Data", 90);
    cxGrid1->AddColumn("NSERIE", "N° serie", 140);
    cxGrid1->AddColumn("ALTRO", "Altro", 120);
    cxGrid1->AddColumn("NOTE", "Note", 160).Visible = false;
    cxGrid1->SetFooterVisible(true);
    if (const std::string f = FileGriglie(); !f.empty()) ApriGriglia(*cxGrid1, kVista, f);
    lotti_.AfterPost = [this](zel::db::Dataset&) { LOTTOAfterPost(); };
    // The key is noted before the deletion, because afterwards the row is gone and can no longer
    // be asked. A row without a key gives 0.
    lotti_.BeforeDelete = [this](zel::db::Dataset& d) {
        cancellato_ = d.FieldByName("ID_LOTTO").IsNull() ? 0 : d.FieldByName("ID_LOTTO").AsInteger();
    };
    lotti_.AfterDelete = [this](zel::db::Dataset&) {
        // LOTTOAfterPost deletes a refused row itself, and then there is no batch to remove from
        // the database.
        if (scrivendo_) return;
        try {
            CancellaLottoSmart(amb_.Record.Connessione(), cancellato_);
        } catch (const std::exception& e) {
            // The error is shown and goes no further; the row has already left the grid by then.
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        }
    };
}

TFSmartSerie::~TFSmartSerie() {
    // The data source must drop lotti_ before this member is destroyed.
    if (DsLotti) DsLotti->SetDataSet(nullptr);
}

void TFSmartSerie::Imposta(const TConsegnaSmartSerie& c) {
    c_ = c;
    LabArticolo->SetCaption(c.DES);
}

void TFSmartSerie::cxGrid1Enter() {
    // An empty grid opens with a row ready for typing.
    if (lotti_.IsEmpty()) lotti_.Append();
}

void TFSmartSerie::LOTTOAfterPost() {
    // The Post at the end of this method fires it again; without this test it would write the same
    // batch over and over.
    if (scrivendo_) return;
    scrivendo_ = true;
    // Clears the flag on each way out, the early returns and exceptions included. Left set, it
    // would stop later rows from being saved.
    zel::ScopeGuard fine([this] { scrivendo_ = false; });
    TLottoSmart l;
    const auto testo = [&](const char* f) {
        const zel::db::Field x = lotti_.FieldByName(f);
        return x.IsNull() ? std::string() : x.AsString();
    };
    // 0 stands for a row not yet written; a row edited later carries the key it was given the
    // first time.
    l.ID_LOTTO = lotti_.FieldByName("ID_LOTTO").IsNull() ? 0 : lotti_.FieldByName("ID_LOTTO").AsInteger();
    l.LOTTO = testo("LOTTO");
    l.NSERIE = testo("NSERIE");
    l.ALTRO = testo("ALTRO");
    l.NOTE = testo("NOTE");
    if (!lotti_.FieldByName("DATA").IsNull()) l.DATA = lotti_.FieldByName("DATA").AsDateTime();
    try {
        // A returned text is the reason for a refusal. The row is then removed while scrivendo_ is
        // still set, so AfterDelete leaves the database alone.
        if (const auto rifiuto = ScriviLottoSmart(amb_.Record.Connessione(), GeneratoriMagazzino(amb_, *cartelle_), c_.ID_AAA, l)) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(*rifiuto);
            lotti_.Delete();
            return;
        }
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        // After an error the row stays in the grid. If it was new it has no key, so
        // cxInserisciClick will skip it.
        return;
    }
    // The row has just been posted, so it must be put back into edit state before the key can be
    // stored.
    lotti_.Edit();
    lotti_.FieldByName("ID_LOTTO").SetValue(l.ID_LOTTO);
    lotti_.Post();
}

void TFSmartSerie::cxInserisciClick() {
    // Posts a row still being typed, so that it is written and has its key before the keys are
    // collected.
    if (lotti_.State() != zel::db::DataSetState::Browse) lotti_.Post();
    std::vector<int> id;
    lotti_.First();
    while (!lotti_.Eof()) {
        if (!lotti_.FieldByName("ID_LOTTO").IsNull()) id.push_back(lotti_.FieldByName("ID_LOTTO").AsInteger());
        lotti_.Next();
    }
    // With no keys, or no receipt window to take them, nothing is handed over, yet the window
    // still closes.
    if (!id.empty() && c_.Carico) c_.Carico->LottiSmart({c_.ID_AAA, c_.ID_M, c_.LISTINO, c_.PREZZO, c_.SCONTO}, id);
    Close();
}

void TFSmartSerie::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFSmartSerie::FormClose(TCloseAction& Action) {
    if (const std::string f = FileGriglie(); !f.empty()) SalvaGriglia(*cxGrid1, kVista, f);
    Action = caFree;
}

// With no provider set the result is empty, and the callers then neither load nor save a layout.
std::string TFSmartSerie::FileGriglie() const { return amb_.FileGriglie ? amb_.FileGriglie() : std::string(); }

}  // namespace zelvora
