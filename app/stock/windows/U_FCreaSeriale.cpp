/*
 * Shows the serial-number series in a grid and writes each change to the database as its row is
 * posted. The grid works on an in-memory dataset that Carica fills once, at construction; a post
 * runs BeforePost, which saves the series in its own unit of work and copies the key back into the
 * row. The flag carica_ tells loading from editing. The preview button first posts a pending edit,
 * then computes the next serials from the focused row; scrolling hides the list, since it belonged
 * to the row just left.
 */
#include "app/stock/windows/U_FCreaSeriale.h"

#include <exception>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCreaSeriale)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFCreaSeriale::Classe), true);
}

const TWindowClass& TFCreaSeriale::Classe() {
    using T = TFCreaSeriale;
    // Filled inside a lambda so the description can be built step by step and still end up const;
    // it is created at the first call and shared by later ones.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCreaSeriale", zel::forms::U_FCreaSeriale, "TShapedForm");
        c.On("cxTestClick", &T::cxTestClick).On("FormClose", &T::FormClose);
        c.Component("DsSerie", &T::DsSerie).Component("Griglia", &T::Griglia).Component("cxTest", &T::cxTest)
            .Component("Quanti", &T::Quanti).Component("Anteprima", &T::Anteprima);
        return c;
    }();
    return c;
}

TFCreaSeriale::TFCreaSeriale(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      serie_(zel::db::Dataset::CreateInMemory({{"ID_NSERIE", FieldType::Integer},
                                               {"DES", FieldType::String, 50},
                                               {"FISSA", FieldType::String, 10},
                                               {"LUNG", FieldType::Integer},
                                               {"RIEMP", FieldType::String, 1},
                                               {"N", FieldType::Integer}})) {
    (void)registrata;
    // The component pointers are null until the layout is loaded, so this must come before their
    // first use.
    LoadForm(*this, Classe());
    DsSerie->SetDataSet(&serie_);
    Griglia->AddColumn("DES", "Descrizione", 200);
    Griglia->AddColumn("FISSA", "Parte fissa", 100);
    Griglia->AddColumn("LUNG", "Lunghezza seriale", 100);
    Griglia->AddColumn("RIEMP", "Carattere riempitivo", 100);
    Griglia->AddColumn("N", "Prossimo n°", 90);
    // Every saved change reaches the database at once.
    serie_.BeforePost = [this](zel::db::Dataset& d) {
        if (carica_) return;
        const auto intero = [&d](const char* c) { return d.FieldByName(c).IsNull() ? 0 : d.FieldByName(c).AsInteger(); };
        const auto testo = [&d](const char* c) { return d.FieldByName(c).IsNull() ? std::string() : d.FieldByName(c).AsString(); };
        // Null cells count as 0 or empty text, so a row without a key goes to the save with
        // ID_NSERIE 0. The key is read back from s afterwards; if the save throws, neither the key
        // nor the item card is touched.
        TSerieSeriali s{intero("ID_NSERIE"), testo("DES"), testo("FISSA"), testo("RIEMP"), intero("LUNG"), intero("N")};
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaSerieSeriali(tr, s); });
        d.FieldByName("ID_NSERIE").SetValue(s.ID_NSERIE);
        // the item card lists the series and shows its next serial
        if (auto* card = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) card->RicaricaSeriali();
    };
    serie_.AfterScroll = [this](zel::db::Dataset&) { Anteprima->SetVisible(false); };
    Carica();
}

TFCreaSeriale::~TFCreaSeriale() {
    // serie_ is destroyed before the base class part of the form, so the data source has to let go
    // of it first.
    if (DsSerie) DsSerie->SetDataSet(nullptr);
}

void TFCreaSeriale::Carica() {
    std::vector<TSerieSeriali> v;
    // The read comes before the dataset is emptied: if it throws, the rows already shown stay.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = SerieSeriali(tr); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    serie_.EmptyDataSet();
    for (const TSerieSeriali& s : v) serie_.LoadRow({s.ID_NSERIE, s.DES, s.FISSA, s.LUNG, s.RIEMP, s.N});
    serie_.First();
}

// Scans from the first row and skips rows without a key. A key of zero or less leaves the cursor
// where it is, an unknown one leaves it on the first row.
void TFCreaSeriale::Posiziona(int ID_NSERIE) {
    if (ID_NSERIE <= 0) return;
    for (serie_.First(); !serie_.Eof(); serie_.Next())
        if (!serie_.FieldByName("ID_NSERIE").IsNull() && serie_.FieldByName("ID_NSERIE").AsInteger() == ID_NSERIE) return;
    serie_.First();
}

void TFCreaSeriale::cxTestClick() {
    // Posting runs BeforePost, so the preview starts from values already saved.
    if (serie_.State() != zel::db::DataSetState::Browse) serie_.Post();
    if (serie_.RecordCount() == 0) return;
    const auto intero = [this](const char* c) {
        return serie_.FieldByName(c).IsNull() ? 0 : serie_.FieldByName(c).AsInteger();
    };
    const auto testo = [this](const char* c) {
        return serie_.FieldByName(c).IsNull() ? std::string() : serie_.FieldByName(c).AsString();
    };
    // "12x" is refused, not read as 12; nothing typed asks for one.
    int k = 0;
    if (!InteroDaCasella(*Quanti, k)) return;
    // A count of 0 becomes 1, and the box is rewritten to match the list.
    if (k < 1) k = 1;
    Quanti->SetText(std::to_string(k));
    Anteprima->Items().Clear();
    for (const std::string& s : ProvaSerie(intero("N"), testo("FISSA"), intero("LUNG"), testo("RIEMP"), k))
        Anteprima->Items().Add(s);
    Anteprima->SetVisible(true);
}

void TFCreaSeriale::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
