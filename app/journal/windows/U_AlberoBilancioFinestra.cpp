/*
 * Shows the balance between two dates as a tree of accounts with debit, credit and difference. The
 * constructor sets up the columns and then calls Carica, which keeps the rows in Righe and stores
 * each row's index in its tree node. The button handler uses that index to get from the focused
 * node back to the account code. Righe and the tree must therefore be filled together and stay in
 * step.
 */
#include "app/journal/windows/U_AlberoBilancioFinestra.h"

#include <map>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Format.h"

ZEL_FORM(U_AlberoBilancio)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAlberoBilancio::Classe), true);
std::string Importo(const zel::Currency& c) { return zel::FormatCurr("#,##0.00", c); }
// Only whole accounts have a card: the prefixes above them do not.
constexpr std::size_t kCodiceConScheda = 5;
}  // namespace

const TWindowClass& TFAlberoBilancio::Classe() {
    using T = TFAlberoBilancio;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAlberoBilancio", zel::forms::U_AlberoBilancio, "TShapedForm");
        c.On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Da", &T::Da).Component("Al", &T::Al).Component("ALBERO", &T::ALBERO)
            .Component("TotDare", &T::TotDare).Component("TotAvere", &T::TotAvere).Component("TotSaldo", &T::TotSaldo);
        return c;
    }();
    return c;
}

TFAlberoBilancio::TFAlberoBilancio(TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime inizio,
                                   zel::TDateTime fine)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Only the description column carries the ">>>" button. The cells added in Carica must follow
    // this column order.
    ALBERO->Columns() = {{"Descrizione", 360, true, {">>>"}}, {"Dare", 110}, {"Avere", 110}, {"Saldo (D-A)", 110}};
    ALBERO->ColumnsChanged();
    ALBERO->OnButtonClick = [this](TObject*, TTreeListNode*, int, int) { SchedaContabilePropertiesButtonClick(); };
    Carica(inizio, fine);
}

void TFAlberoBilancio::Carica(zel::TDateTime inizio, zel::TDateTime fine) {
    Da->SetText(zel::DateToStr(inizio));
    Al->SetText(zel::DateToStr(fine));
    Righe = AlberoBilancio(amb_, inizio, fine);
    ALBERO->Clear();
    // Maps an account code to its node. A parent has to come before its children in Righe, because
    // a row whose parent code is not yet here is placed at the top level.
    std::map<std::string, TTreeListNode*> nodi;
    zel::Currency dare, avere;
    for (std::size_t i = 0; i < Righe.size(); ++i) {
        const TRigaAlberoBilancio& r = Righe[i];
        const auto p = nodi.find(r.PADRE);
        TTreeListNode* n = ALBERO->Add(p == nodi.end() ? nullptr : p->second,
                                       {r.DES, Importo(r.DARE), Importo(r.AVERE), Importo(r.SALDO())},
                                       static_cast<std::intptr_t>(i));
        n->Key = r.CCO;
        // With the limit at 5, a code of 6 characters gets the button and one of 5 does not.
        n->ShowButtons = r.CCO.size() > kCodiceConScheda;
        nodi[r.CCO] = n;
        // The top rows hold every line once between them.
        if (r.PADRE == "-1") {
            dare += r.DARE;
            avere += r.AVERE;
        }
    }
    TotDare->SetCaption(Importo(dare));
    TotAvere->SetCaption(Importo(avere));
    // The difference comes from the two sums, not from adding up the rows' balances: 1,000.00
    // debit and 800.00 credit give 200.00.
    TotSaldo->SetCaption(Importo(dare - avere));
}

void TFAlberoBilancio::SchedaContabilePropertiesButtonClick() {
    const TTreeListNode* n = ALBERO->FocusedNode();
    // The cast to an unsigned type makes a negative index very large, so this one comparison
    // rejects indexes off either end.
    if (!n || static_cast<std::size_t>(n->Data) >= Righe.size()) return;
    // The code is taken from the focused node, whichever way the method is called, so its length
    // is tested again below instead of relying on the button being hidden.
    const std::string& cco = Righe[static_cast<std::size_t>(n->Data)].CCO;
    // Both dates 0: the card takes the fiscal year.
    if (cco.size() > kCodiceConScheda) ApriControlloSchedaContabile(cco, zel::TDateTime(), zel::TDateTime());
}

void TFAlberoBilancio::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// caFree makes the form destroy itself on closing, so pointers to it must not be used afterwards.
void TFAlberoBilancio::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
