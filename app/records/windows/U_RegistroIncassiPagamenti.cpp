#include "app/records/windows/U_RegistroIncassiPagamenti.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Format.h"

ZEL_FORM(U_RegistroIncassiPagamenti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRegistroIncassiPagamenti::Classe), true);
std::string D(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }
}  // namespace

const TWindowClass& TFRegistroIncassiPagamenti::Classe() {
    using T = TFRegistroIncassiPagamenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistroIncassiPagamenti", zel::forms::U_RegistroIncassiPagamenti, "TShapedForm");
        c.On("TipoCambiato", &T::TipoCambiato).On("EscludiClick", &T::EscludiClick)
            .On("EscludiTuttoClick", &T::EscludiTuttoClick).On("IncludiTuttoClick", &T::IncludiTuttoClick)
            .On("AnniPrecedentiClick", &T::AnniPrecedentiClick).On("TastoGiu", &T::TastoGiu);
        c.Component("rgIncassiPagamenti", &T::rgIncassiPagamenti).Component("lblSoggetto", &T::lblSoggetto)
            .Component("lbRate", &T::lbRate);
        return c;
    }();
    return c;
}

TFRegistroIncassiPagamenti::TFRegistroIncassiPagamenti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    InizioEsercizio = zel::EncodeDate(zel::YearOf(zel::Date()), 1, 1);
    rgIncassiPagamenti->SetItemIndex(0);
    TipoCambiato();
}

void TFRegistroIncassiPagamenti::TipoCambiato() {
    const bool pagamenti = rgIncassiPagamenti->ItemIndex() == 1;
    lblSoggetto->SetCaption(pagamenti ? "Fornitore - Data pagamento" : "Cliente - Data incasso");
    Carica();
}

void TFRegistroIncassiPagamenti::Carica() {
    const int sel = lbRate->ItemIndex();
    rate_ = RateRegistro(amb_.Connessione(), rgIncassiPagamenti->ItemIndex() == 1 ? 1 : 0);
    lbRate->Items().Clear();
    for (const TRataRegistro& r : rate_)
        lbRate->Items().Add(std::string(r.ESCLUDI_SEMP ? "[Escludi] " : "") + r.NDOC + "  " + D(r.DATDOC) + "  " +
                            r.SOGGETTO + "  " + D(r.SCAD) + "  " +
                            zel::FormatFloat("#,##0.00", static_cast<double>(r.IMPOR.Raw()) / zel::Currency::Scale) +
                            "  " + D(r.PN_DATAREG) + (r.PAGATO ? "  pagato" : ""));
    if (sel >= 0 && sel < lbRate->Items().Count()) lbRate->SetItemIndex(sel);
}

void TFRegistroIncassiPagamenti::Escludi(const std::vector<int>& ids, bool escludi) {
    try {
        EscludiRate(amb_.Connessione(), ids, escludi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("SCADFA\r\n") + e.what());
    }
    Carica();
}

void TFRegistroIncassiPagamenti::EscludiClick() {
    const int i = lbRate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(rate_.size())) return;
    const TRataRegistro& r = rate_[static_cast<std::size_t>(i)];
    Escludi({r.ID_SCADFA}, r.ESCLUDI_SEMP == 0);
}

void TFRegistroIncassiPagamenti::EscludiTuttoClick() {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    Escludi(ids, true);
}

void TFRegistroIncassiPagamenti::IncludiTuttoClick() {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    Escludi(ids, false);
}

void TFRegistroIncassiPagamenti::AnniPrecedentiClick() { Escludi(RateAnniPrecedenti(rate_, InizioEsercizio), true); }

void TFRegistroIncassiPagamenti::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
