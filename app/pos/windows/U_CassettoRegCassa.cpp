#include "app/pos/windows/U_CassettoRegCassa.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/pos/windows/U_RegCassa.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_CassettoRegCassa)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoRegCassa::Classe), true);
}

const TWindowClass& TFCassettoRegCassa::Classe() {
    using T = TFCassettoRegCassa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoRegCassa", zel::forms::U_CassettoRegCassa, "TShapedForm");
        c.On("btnChiusuraGiornalieraClick", &T::btnChiusuraGiornalieraClick).On("FormClose", &T::FormClose);
        c.Component("Cassa", &T::Cassa).Component("NuovaRiga", &T::NuovaRiga).Component("StampaReport", &T::StampaReport)
            .Component("btnChiusuraGiornaliera", &T::btnChiusuraGiornaliera);
        return c;
    }();
    return c;
}

TFCassettoRegCassa::TFCassettoRegCassa(TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini)
    : TShapedForm(AOwner), ini_(ini) {
    (void)registrata;
    LoadForm(*this, Classe());
    try {
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = 11 Order By ID_NOMEDOC");
            while (st.Next()) {
                casse_.push_back(st.GetInt(0));
                Cassa->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    if (ini_) {
        for (std::size_t i = 0; i < casse_.size(); ++i)
            if (casse_[i] == ini_->ID_DocCassa()) Cassa->SetItemIndex(static_cast<int>(i));
        NuovaRiga->SetChecked(ini_->NuovaRiga());
        StampaReport->SetChecked(ini_->StampaReport());
    }
}

TFCassettoRegCassa::~TFCassettoRegCassa() = default;

void TFCassettoRegCassa::btnChiusuraGiornalieraClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFRegCassaChiusure")) f->Show();
    else MessaggioAttenzione("RegCassaChiusure non registrata");
}

void TFCassettoRegCassa::FormClose(TCloseAction& Action) {
    Action = caFree;
    const int i = Cassa->ItemIndex();
    const int cassa = i >= 0 && i < static_cast<int>(casse_.size()) ? casse_[static_cast<std::size_t>(i)] : 0;
    if (ini_) {
        if (cassa > 0) ini_->SetID_DocCassa(cassa);
        ini_->SetNuovaRiga(NuovaRiga->Checked());
        ini_->SetStampaReport(StampaReport->Checked());
    }
    // The till is looked up again: it may have closed meanwhile.
    if (auto* f = frm_ ? dynamic_cast<TFRegistratoreCassa*>(IstanzaFinestra("TFRegistratoreCassa")) : nullptr; f && cassa > 0)
        f->CambiaCassa(cassa, NuovaRiga->Checked(), StampaReport->Checked());
}

}  // namespace zelvora
