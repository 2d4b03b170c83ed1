// The search of production orders.
#include "app/stock/windows/U_FProduzione.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjLotto.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/windows/internal/Produzione.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FRicercaProduzioneNuova)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

using namespace produzione;

const TWindowClass& TFRicercaProduzioneNuova::Classe() {
    using T = TFRicercaProduzioneNuova;
    // The lambda runs on the first call and the descriptor is then kept for the life of the
    // program, so callers may hold the reference returned. The static inside the lambda's scope
    // and the local c it returns are distinct objects.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaProduzioneNuova", zel::forms::U_FRicercaProduzioneNuova, "TShapedForm");
        c.On("FiltroChange", &T::FiltroChange).On("FiltroTestoChange", &T::FiltroTestoChange).On("TastoGiu", &T::TastoGiu);
        c.Component("Data", &T::Data).Component("Numero", &T::Numero).Component("Descrizione", &T::Descrizione)
            .Component("Risultati", &T::Risultati).Component("Conteggio", &T::Conteggio);
        c.Component("Cliente", &T::Cliente).Component("ArticoloProdotto", &T::ArticoloProdotto)
            .Component("LottoProdotto", &T::LottoProdotto).Component("ArticoloScaricato", &T::ArticoloScaricato)
            .Component("LottoScaricato", &T::LottoScaricato);
        return c;
    }();
    return c;
}

namespace {
// Each filter's search: its table, among the rows of the table the orders keep it in.
struct TRicercaFiltro {
    TVoceRicercaProduzione voce;
    const char *tabella, *collegata;
};
// The constructor builds one drop-down search per row and FiltroTestoChange walks the same rows to
// find the emptied box. A filter without a row here would get neither a search nor a way to drop
// its key.
constexpr TRicercaFiltro kRicercheProduzione[] = {
    {TVoceRicercaProduzione::Cliente, "CCC", "PRODUZIONE_TESTA"},
    {TVoceRicercaProduzione::ArticoloProdotto, "AAA", "PRODUZIONE_CARICO"},
    {TVoceRicercaProduzione::LottoProdotto, "LOTTO", "PRODUZIONE_CARICO"},
    {TVoceRicercaProduzione::ArticoloScaricato, "AAA", "PRODUZIONE_SCARICO"},
    {TVoceRicercaProduzione::LottoScaricato, "LOTTO", "PRODUZIONE_SCARICO"}};
}  // namespace

TFRicercaProduzioneNuova::TFRicercaProduzioneNuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // The first column holds the "<<<" button, which is why Cerca adds its rows with an empty
    // first text.
    Risultati->Columns() = {{"", 40, true, {"<<<"}}, {"Data", 90}, {"N°", 60}, {"Descrizione", 260}, {"Cliente", 160}};
    Risultati->ColumnsChanged();
    Risultati->OnButtonClick = [this](TObject*, TTreeListNode* n, int, int) { MostraOrdine(n); };
    // The panel is given the search by reference, so the search lives on the heap: moving the
    // unique_ptr into ricerche_ changes its holder but not its address.
    for (const TRicercaFiltro& d : kRicercheProduzione) {
        auto r = std::make_unique<TRicerca>(amb_.Record, d.tabella, d.collegata);
        const TVoceRicercaProduzione voce = d.voce;
        // The result is accepted when its value holds a 64-bit integer, the key of the chosen row;
        // other values leave the filter as it was.
        r->OnRisultato = [this, voce](const std::string&, const zel::db::Value& v) {
            if (const auto* id = v.GetIf<std::int64_t>()) Scelto(voce, static_cast<int>(*id));
        };
        pannelli_.push_back(new TPannelloRicerca(this, *r, Casella(voce), FileRicercheIni()));
        ricerche_[static_cast<int>(voce)] = std::move(r);
    }
    Cerca();
}

TFRicercaProduzioneNuova::~TFRicercaProduzioneNuova() {
    // The drop-downs go before the searches they show.
    for (TPannelloRicerca* p : pannelli_) delete p;
}

// LottoScaricato leaves the switch and meets the final return, so a value outside the cases would
// also get that box.
TPopupEdit* TFRicercaProduzioneNuova::Casella(TVoceRicercaProduzione voce) const {
    switch (voce) {
        case TVoceRicercaProduzione::Cliente: return Cliente;
        case TVoceRicercaProduzione::ArticoloProdotto: return ArticoloProdotto;
        case TVoceRicercaProduzione::LottoProdotto: return LottoProdotto;
        case TVoceRicercaProduzione::ArticoloScaricato: return ArticoloScaricato;
        case TVoceRicercaProduzione::LottoScaricato: break;
    }
    return LottoScaricato;
}

// Reads the text to show for the key, stores the key, fills the box and searches once. The key is
// stored under the same index that Cerca and FiltroTestoChange use.
void TFRicercaProduzioneNuova::Scelto(TVoceRicercaProduzione voce, int id) {
    std::string testo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = TestoVoceRicercaProduzione(tr, voce, id); });
    scelti_[static_cast<int>(voce)] = id;
    {
        // Setting the text can raise the change handlers, which do nothing while carica_ is true.
        // Without the flag an empty text would make FiltroTestoChange put the new key back to 0.
        // The guard lowers the flag even if SetText throws.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        Casella(voce)->SetText(testo);
    }
    Cerca();
}

void TFRicercaProduzioneNuova::FiltroChange() {
    if (!carica_) Cerca();
}

// A key is dropped when its box becomes blank, not while other text is typed. With customer 12
// chosen, typing "Ro" keeps key 12, while clearing the box sets it to 0 and searches again. A box
// whose key is already 0 starts no search.
void TFRicercaProduzioneNuova::FiltroTestoChange(TObject* Sender) {
    if (carica_) return;
    for (const TRicercaFiltro& d : kRicercheProduzione) {
        int& scelto = scelti_[static_cast<int>(d.voce)];
        if (Casella(d.voce) == Sender && zel::Trim(Casella(d.voce)->Text()).empty() && scelto != 0) {
            scelto = 0;
            Cerca();
        }
    }
}

// Collects the filters, runs the query and rebuilds the list. The early returns come before the
// list is touched, so an unfinished date or number leaves the previous results on screen.
void TFRicercaProduzioneNuova::Cerca() {
    TFiltroProduzione f;
    if (zel::TDateTime d; !zel::Trim(Data->Text()).empty()) {
        // A date still being typed filters nothing yet.
        if (!zel::TryStrToDate(zel::Trim(Data->Text()), d)) return;
        f.DATA = d;
    }
    // Text that is not a number becomes -1 and stops the search, as does a typed negative: "12"
    // filters on 12, "12a" changes nothing. A blank box leaves f.N at its default.
    if (const std::string n = zel::Trim(Numero->Text()); !n.empty()) {
        f.N = zel::StrToIntDef(n, -1);
        if (f.N < 0) return;
    }
    f.DESCRIZIONE = Descrizione->Text();
    using V = TVoceRicercaProduzione;
    f.ID_CLI = scelti_[static_cast<int>(V::Cliente)];
    f.ID_AAA_C = scelti_[static_cast<int>(V::ArticoloProdotto)];
    f.ID_LOTTO_C = scelti_[static_cast<int>(V::LottoProdotto)];
    f.ID_AAA_S = scelti_[static_cast<int>(V::ArticoloScaricato)];
    f.ID_LOTTO_S = scelti_[static_cast<int>(V::LottoScaricato)];
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { trovate_ = CercaProduzioni(tr, f); });
    Risultati->Clear();
    // ID_PRO travels with the node, and MostraOrdine takes it back from n->Data when the button is
    // pressed.
    for (const TTestaProduzione& t : trovate_) {
        TTreeListNode* n = Risultati->Add(&Risultati->Root(),
                                          {"", zel::DateToStr(t.DATA), std::to_string(t.N), t.DESCRIZIONE, t.RAG}, t.ID_PRO);
        n->ShowButtons = true;
    }
    Conteggio->SetCaption(std::to_string(trovate_.size()));
}

// The order goes to the window registered as TFProduzione_nuova. If the instance is absent or of
// another type the cast gives null and the click has no effect.
void TFRicercaProduzioneNuova::MostraOrdine(TTreeListNode* n) {
    if (!n || n->Data < 1) return;
    if (auto* o = dynamic_cast<TFProduzione_nuova*>(IstanzaFinestra("TFProduzione_nuova"))) {
        o->Mostra(static_cast<int>(n->Data));
        o->Show();
    }
}

void TFRicercaProduzioneNuova::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    }
}

}  // namespace zelvora
