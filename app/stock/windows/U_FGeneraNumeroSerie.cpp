/*
 * Builds a list of serial numbers from a fixed part and a numeric range, shows it, and writes it
 * for a production load. Imposta must come first, as it brings the load and article that the boxes
 * do not show. Generating and inserting are separate steps that share serie_: cxGeneraSerieClick
 * fills it and cxInserisciSerieClick writes it. Changing the range boxes therefore has no effect
 * on the insertion until the list is generated again.
 */
#include "app/stock/windows/U_FGeneraNumeroSerie.h"

#include <exception>

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FGeneraNumeroSerie)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFGeneraNumeroSerie::Classe), true);

// A whole number typed in a box; nullopt when it is not one.
std::optional<int> Intero(const TEdit& e) {
    const std::string t = zel::Trim(e.Text());
    // A blank box counts as 0, so only text that is not a number is refused.
    if (t.empty()) return 0;
    try {
        std::size_t n = 0;
        const int v = std::stoi(t, &n);
        // stoi stops at the first foreign character: for "12a" n is 2 but the size is 3, so the
        // text is refused. A number too large for an int throws and ends as nullopt too.
        if (n == t.size()) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
}  // namespace

const TWindowClass& TFGeneraNumeroSerie::Classe() {
    using T = TFGeneraNumeroSerie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGeneraNumeroSerie", zel::forms::U_FGeneraNumeroSerie, "TShapedForm");
        c.On("PERnSerieKeyDown", &T::PERnSerieKeyDown).On("cxGeneraSerieClick", &T::cxGeneraSerieClick)
            .On("cxInserisciSerieClick", &T::cxInserisciSerieClick).On("FormClose", &T::FormClose);
        c.Component("Articolo", &T::Articolo).Component("FISSAnSerie", &T::FISSAnSerie)
            .Component("DALnSerie", &T::DALnSerie).Component("PERnSerie", &T::PERnSerie)
            .Component("ALnSerie", &T::ALnSerie).Component("LUNGnSerie", &T::LUNGnSerie)
            .Component("RIEMPnSerie", &T::RIEMPnSerie).Component("LOTTO", &T::LOTTO).Component("DATA", &T::DATA)
            .Component("ALTRO", &T::ALTRO).Component("Lista", &T::Lista).Component("cxGeneraSerie", &T::cxGeneraSerie)
            .Component("cxInserisciSerie", &T::cxInserisciSerie);
        return c;
    }();
    return c;
}

TFGeneraNumeroSerie::TFGeneraNumeroSerie(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The filler is a single character, and the fixed part below has at most ten.
    RIEMPnSerie->SetMaxLength(1);
    FISSAnSerie->SetMaxLength(10);
}

void TFGeneraNumeroSerie::Imposta(const TSerieProduzione& p, const std::string& articolo) {
    // Kept whole, because the insertion needs the ids that have no box of their own.
    p_ = p;
    Articolo->SetCaption(articolo.empty() ? std::string("Articolo") : articolo);
    LOTTO->SetText(p.LOTTO);
    ALTRO->SetText(p.ALTRO);
    DATA->SetText(p.DATA ? zel::DateToStr(*p.DATA) : std::string());
}

void TFGeneraNumeroSerie::PERnSerieKeyDown(Word& Key, TShiftState) {
    // Only Enter works out the last number, from the first one and the count; other keys leave the
    // box alone.
    if (Key != VK_RETURN) return;
    const auto dal = Intero(*DALnSerie), per = Intero(*PERnSerie);
    if (dal && per) ALnSerie->SetText(std::to_string(AlNumero(*dal, *per)));
}

void TFGeneraNumeroSerie::cxGeneraSerieClick() {
    const auto dal = Intero(*DALnSerie), al = Intero(*ALnSerie), lung = Intero(*LUNGnSerie);
    if (!dal || !al || !lung) {
        MessaggioAttenzione("Numero non valido");
        return;
    }
    try {
        // The values go in the order fixed part, first, last, length, filler. If GeneraSerie
        // throws, serie_ and the list on screen both keep the previous result.
        serie_ = GeneraSerie({FISSAnSerie->Text(), *dal, *al, *lung, RIEMPnSerie->Text()});
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    Lista->Items().Clear();
    for (const std::string& s : serie_) Lista->Items().Add(s);
}

void TFGeneraNumeroSerie::cxInserisciSerieClick() {
    // The boxes are read into a copy, so a wrong date leaves p_ as Imposta set it.
    TSerieProduzione p = p_;
    p.LOTTO = zel::Trim(LOTTO->Text());
    p.ALTRO = zel::Trim(ALTRO->Text());
    // Cleared first, so that emptying the box removes the date received from Imposta.
    p.DATA.reset();
    const std::string d = zel::Trim(DATA->Text());
    if (!d.empty()) {
        zel::TDateTime v;
        if (!zel::TryStrToDate(d, v)) {
            MessaggioAttenzione("Data non valida: " + d);
            return;
        }
        p.DATA = v;
    }
    // Without a positive load id and article id there is nothing to attach the serials to.
    if (p.ID_CARICO <= 0 || p.ID_AAA <= 0) {
        MessaggioAttenzione("Salvare prima la produzione");
        return;
    }
    try {
        InserisciSerie(amb_.Record.Connessione(), p, serie_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto");
}

void TFGeneraNumeroSerie::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
