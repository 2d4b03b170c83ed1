// The production orders' settings drawer: the number series.
#include "app/stock/windows/U_FProduzione.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/stock/U_CassettoOrdini.h"
#include "app/stock/windows/internal/Produzione.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FCassettoProduzioneNuova)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

using namespace produzione;

const TWindowClass& TFCassettoProduzioneNuova::Classe() {
    using T = TFCassettoProduzioneNuova;
    // Filled by the lambda on the first call and shared by later ones.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoProduzioneNuova", zel::forms::U_FCassettoProduzioneNuova, "TShapedForm");
        c.On("SerieChange", &T::SerieChange).On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Serie", &T::Serie).Component("Prossimo", &T::Prossimo).Component("Lotto", &T::Lotto)
            .Component("Data", &T::Data).Component("Altro", &T::Altro).Component("NSerie", &T::NSerie)
            .Component("ScaricaLotti", &T::ScaricaLotti).Component("AllarmeLotto", &T::AllarmeLotto)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFCassettoProduzioneNuova::TFCassettoProduzioneNuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // serie_ keeps the order in which the names are added to the combo box below, and Scelta
    // relies on this to turn an index into an ID_NUM.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { serie_ = SerieNumeriche(tr); });
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    const int scelta = v ? v->NProduzione() : 0;
    for (std::size_t i = 0; i < serie_.size(); ++i) {
        Serie->Items().Add(serie_[i].NOME);
        if (serie_[i].ID_NUM == scelta) Serie->SetItemIndex(static_cast<int>(i));
    }
    // Called directly so that Prossimo is filled even if no series was selected above.
    SerieChange();
    if (v) {
        Lotto->SetChecked(v->Produzione_Lotto() == 1);
        Data->SetChecked(v->Produzione_Data() == 1);
        Altro->SetChecked(v->Produzione_Altro() == 1);
        NSerie->SetChecked(v->Produzione_NSerie() == 1);
        ScaricaLotti->SetChecked(v->Produzione_ScaricaLotti() == 1);
        AllarmeLotto->SetChecked(v->Produzione_AllarmeLottoScarico() == 1);
    }
}

// Returns the ID_NUM of the chosen series, or 0 when nothing is selected. SerieChange and OkClick
// both treat 0 as no series.
int TFCassettoProduzioneNuova::Scelta() const {
    const int i = Serie->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < serie_.size() ? serie_[static_cast<std::size_t>(i)].ID_NUM : 0;
}

// Shows the next number of the chosen series, or 0 without one. It runs in a read, so looking
// through the series changes none of them.
void TFCassettoProduzioneNuova::SerieChange() {
    int n = 0;
    if (const int id = Scelta(); id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { n = AnteprimaNumeroProduzione(tr, id); });
    Prossimo->SetText(std::to_string(n));
}

// Checks the number before writing anything, so a refused value leaves the settings and the series
// as they were and the window open.
void TFCassettoProduzioneNuova::OkClick() {
    const int id = Scelta();
    // Text that is not an integer becomes -1 and is refused like a negative number: " 12 " gives
    // 12, while "12a" gives -1. The check applies when a series is chosen, because the number is
    // not used otherwise.
    const int prossimo = zel::StrToIntDef(zel::Trim(Prossimo->Text()), -1);
    if (id > 0 && prossimo < 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Valore non valido per Prossimo numero: " + Prossimo->Text());
        return;
    }
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        v->SetNProduzione(id);
        v->SetProduzione_Lotto(Lotto->Checked() ? 1 : 0);
        v->SetProduzione_Data(Data->Checked() ? 1 : 0);
        v->SetProduzione_Altro(Altro->Checked() ? 1 : 0);
        v->SetProduzione_NSerie(NSerie->Checked() ? 1 : 0);
        v->SetProduzione_ScaricaLotti(ScaricaLotti->Checked() ? 1 : 0);
        v->SetProduzione_AllarmeLottoScarico(AllarmeLotto->Checked() ? 1 : 0);
    }
    // The next number is stored with the series itself, unlike the choices above, which go through
    // TVariabiliDB.
    if (id > 0) UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ImpostaProssimoNumero(tr, id, prossimo); });
    SetModalResult(mrOk);
    Close();
}

void TFCassettoProduzioneNuova::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

}  // namespace zelvora
