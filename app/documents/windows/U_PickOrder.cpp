/*
 * Gathers the choices for a pick-order export, checks them and runs the export. The constructor
 * reads categories, price lists and agents in one read and fills the controls in the same order,
 * so an item's position in a control is its index in the matching vector; the handlers depend on
 * that. EsportaClick goes through Opzioni, then ControllaPickOrder, and starts the export only
 * when both accept. spunte_ holds the ticks as last seen and has to be renewed after each change,
 * or the next click is taken for the wrong category.
 */
#include "app/documents/windows/U_PickOrder.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include <algorithm>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/Text.h"

ZEL_FORM(U_PickOrder)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class while statics are initialised and yields true. The
// constructor names the constant only so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFPickOrder::Classe), true);
}  // namespace

void RegistraPickOrder() {
    RegistraFinestra("TFPickOrder", [](TComponent* owner) -> TForm* { return new TFPickOrder(owner, AmbienteDocumenti()); });
}

const TWindowClass& TFPickOrder::Classe() {
    using T = TFPickOrder;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPickOrder", zel::forms::U_PickOrder, "TShapedForm");
        c.On("TipoEsportazioneChange", &T::TipoEsportazioneChange).On("CategoriaClick", &T::CategoriaClick)
            .On("SelezionaClick", &T::SelezionaClick).On("EsportaClick", &T::EsportaClick)
            .On("panMSGClick", &T::panMSGClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DirSalvataggio", &T::DirSalvataggio).Component("Decimali", &T::Decimali)
            .Component("Validita", &T::Validita).Component("Messaggio", &T::Messaggio)
            .Component("rgTipoEsportazione", &T::rgTipoEsportazione).Component("gbClienti", &T::gbClienti)
            .Component("gbAgenti", &T::gbAgenti).Component("gbCompleto", &T::gbCompleto)
            .Component("cxImmagini", &T::cxImmagini).Component("cxScopertoAgenti", &T::cxScopertoAgenti)
            .Component("cxVendutoAgenti", &T::cxVendutoAgenti).Component("cxScopertoCompleto", &T::cxScopertoCompleto)
            .Component("cxVendutoCompleto", &T::cxVendutoCompleto).Component("cxSeleziona", &T::cxSeleziona)
            .Component("cbListino", &T::cbListino).Component("cbAgente", &T::cbAgente)
            .Component("cbListinoAgenti", &T::cbListinoAgenti).Component("cbListinoCompleto", &T::cbListinoCompleto)
            .Component("lbCategorie", &T::lbCategorie).Component("cxEsporta", &T::cxEsporta)
            .Component("panMSG", &T::panMSG);
        return c;
    }();
    return c;
}

TFPickOrder::TFPickOrder(TComponent* AOwner, const TAmbienteDocumenti& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Now();
    // The proposed validity is three months from today with the time dropped: opened on 15
    // January, the window shows 15 April.
    Validita->SetText(zel::FormatDateTime("dd/mm/yyyy", zel::IncMonth(zel::DateOf(oggi), 3)));
    const TVariabiliDB* db = amb_.VarDB ? amb_.VarDB() : nullptr;
    // Clamped because Opzioni accepts a single digit from 0 to 4; a stored 6 is shown as 4.
    // Without database settings the proposal is 2.
    Decimali->SetText(std::to_string(db ? std::clamp(db->Decimali(), 0, 4) : 2));
    DirSalvataggio->SetText(amb_.ScambioDir);
    // A failed read is reported and the window still opens. The lists not yet read stay empty and
    // their combos are left with no selection.
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            categorie_ = CategoriePickOrder(tr);
            listini_ = ListiniPickOrder(tr);
            agenti_ = AgentiPickOrder(tr);
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    // All three combos are filled from listini_, so Scelta can turn the index of each into the
    // same vector's element.
    for (TComboBox* cb : {cbListino, cbListinoAgenti, cbListinoCompleto}) {
        for (const auto& l : listini_) cb->Items().Add(l.Testo);
        cb->SetItemIndex(cb->Items().Count() > 0 ? 0 : -1);
    }
    for (const auto& a : agenti_) cbAgente->Items().Add(a.Testo);
    cbAgente->SetItemIndex(cbAgente->Items().Count() > 0 ? 0 : -1);
    // The tree as an indented list: a category's depth in blanks, its items counted beside it.
    for (const auto& c : categorie_) {
        // Counts the steps up to a root: a category with PADRE -1 gets 0 and no blanks, its child
        // 1 and 4 blanks, a grandchild 2 and 8 blanks. A parent that is not in the list, or is its
        // own parent, ends the climb uncounted, and the limit of 32 ends a circular chain.
        int livello = 0;
        for (int p = c.PADRE; p != -1 && livello < 32; ++livello) {
            auto i = std::find_if(categorie_.begin(), categorie_.end(), [p](const auto& x) { return x.ID_CAT == p; });
            if (i == categorie_.end() || i->PADRE == p) break;
            p = i->PADRE;
        }
        lbCategorie->Items().Add(std::string(static_cast<std::size_t>(livello) * 4, ' ') + c.D_BREVE + "  (" +
                                 std::to_string(c.N) + ")");
    }
    spunte_.assign(categorie_.size(), false);
    rgTipoEsportazione->SetItemIndex(0);
    // Called directly so that the visible box matches the first kind from the start, whether or
    // not setting the index raises the event.
    TipoEsportazioneChange();
}

void TFPickOrder::Avvisa(const std::string& t) const {
    if (amb_.Documento.Rec.Avviso) amb_.Documento.Rec.Avviso(t);
    else MessaggioAttenzione(t);
}

void TFPickOrder::TipoEsportazioneChange() {
    const int k = rgTipoEsportazione->ItemIndex();
    gbClienti->SetVisible(k == static_cast<int>(TModalitaExp::mdCliente));
    gbAgenti->SetVisible(k == static_cast<int>(TModalitaExp::mdAgente));
    gbCompleto->SetVisible(k == static_cast<int>(TModalitaExp::mdCompleto));
}

// The event does not say which item was clicked, so the first tick that differs from spunte_ is
// taken as the user's. SpuntaCategoria gives the IDs that must take the same state.
void TFPickOrder::CategoriaClick() {
    for (std::size_t i = 0; i < categorie_.size(); ++i) {
        const bool ora = lbCategorie->Checked(static_cast<int>(i));
        if (ora == spunte_[i]) continue;
        for (int id : SpuntaCategoria(categorie_, categorie_[i].ID_CAT)) {
            auto j = std::find_if(categorie_.begin(), categorie_.end(), [id](const auto& c) { return c.ID_CAT == id; });
            lbCategorie->SetChecked(static_cast<int>(j - categorie_.begin()), ora);
        }
        // The ticks just passed on differ from spunte_ as well; going on would treat them as
        // further clicks.
        break;
    }
    for (std::size_t i = 0; i < categorie_.size(); ++i) spunte_[i] = lbCategorie->Checked(static_cast<int>(i));
}

void TFPickOrder::SelezionaClick() {
    const bool tutte = cxSeleziona->Checked();
    for (std::size_t i = 0; i < categorie_.size(); ++i) {
        // The box is read back after being set, so spunte_ holds what the list really shows.
        lbCategorie->SetChecked(static_cast<int>(i), tutte && categorie_[i].N > 0);
        spunte_[i] = lbCategorie->Checked(static_cast<int>(i));
    }
}

TSceltaPickOrder TFPickOrder::Scelta(const TComboBox& cb, const std::vector<TSceltaPickOrder>& v) {
    const int i = cb.ItemIndex();
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : TSceltaPickOrder{-1, ""};
}

bool TFPickOrder::Opzioni(TOpzioniPickOrder& o) {
    // The radio buttons must stand in the order of TModalitaExp, since the index is cast to it. No
    // selection, -1, becomes the first kind.
    o.Modalita = static_cast<TModalitaExp>(std::clamp(rgTipoEsportazione->ItemIndex(), 0, 4));
    o.Cartella = zel::Trim(DirSalvataggio->Text());
    const std::string d = zel::Trim(Decimali->Text());
    if (d.size() != 1 || d[0] < '0' || d[0] > '4') {
        Avvisa("Decimali: scrivere un numero da 0 a 4");
        return false;
    }
    o.Decimali = d[0] - '0';
    if (!zel::TryStrToDate(zel::Trim(Validita->Text()), o.Validita)) {
        Avvisa("Data non valida: " + Validita->Text());
        return false;
    }
    o.Messaggio = Messaggio->Text();
    o.Immagini = cxImmagini->Checked();
    o.Categorie.clear();
    for (std::size_t i = 0; i < categorie_.size(); ++i)
        if (lbCategorie->Checked(static_cast<int>(i))) o.Categorie.push_back(categorie_[i].ID_CAT);
    o.Listino = Scelta(*cbListino, listini_);
    o.Agente = Scelta(*cbAgente, agenti_);
    // Only the agent kind reads the agent box; each other kind takes these three values from the
    // complete box, even while that box is hidden.
    if (o.Modalita == TModalitaExp::mdAgente) {
        o.Scoperto = cxScopertoAgenti->Checked();
        o.Venduto = cxVendutoAgenti->Checked();
        o.ListinoPredefinito = Scelta(*cbListinoAgenti, listini_).Valore;
    } else {
        o.Scoperto = cxScopertoCompleto->Checked();
        o.Venduto = cxVendutoCompleto->Checked();
        o.ListinoPredefinito = Scelta(*cbListinoCompleto, listini_).Valore;
    }
    return true;
}

void TFPickOrder::EsportaClick() {
    TOpzioniPickOrder o;
    if (!Opzioni(o)) return;
    if (const std::string e = ControllaPickOrder(o); !e.empty()) {
        Avvisa(e);
        return;
    }
    TAmbientePickOrder amb{amb_.Documento.Rec, amb_.AziendaPickOrder, amb_.ProgramDir, amb_.ReportDir,
                           amb_.Documento.Rec.BmpDir};
    std::vector<std::string> errori;
    TAvanzamentoPickOrder av;
    // The export runs inside this handler, so messages are processed here to let the new caption
    // be painted.
    av.Testo = [this](const std::string& t) {
        panMSG->SetCaption(t);
        Application().ProcessMessages();
    };
    // Errors are collected and shown once the export has ended, so that no message box halts it
    // halfway.
    av.Errore = [&errori](const std::string& t) { errori.push_back(t); };
    panMSG->SetVisible(true);
    std::optional<std::filesystem::path> zip;
    try {
        zip = EsportaPickOrder(amb, o, av);
    } catch (const std::exception& e) {
        errori.push_back(e.what());
    }
    panMSG->SetVisible(false);
    for (const std::string& e : errori) Avvisa(e);
    if (zip) Avvisa("Fatto");
}

void TFPickOrder::panMSGClick() { panMSG->SetVisible(false); }

void TFPickOrder::TastoGiu(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, {lbCategorie, Messaggio}, Key, Shift);
}

void TFPickOrder::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
