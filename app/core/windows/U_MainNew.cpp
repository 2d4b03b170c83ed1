/*
 * Puts a strip of command buttons along one screen edge and turns their clicks into calls of the
 * main window's dispatcher. The constructor reads the edge and the buttons from the settings file,
 * looks up each saved name in the main window's action list and keeps the action's position in the
 * dock item, which is what a click uses later. The last item is "Altri", recognized by its place
 * alone, so insertions must go before it. It opens a pop-up that lives until it closes itself and
 * whose pictures can be dropped here.
 */
#include "app/core/windows/U_MainNew.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_MainNew2.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ExtCtrls.h"

#include <algorithm>

ZEL_FORM(U_MainNew)

namespace zelvora {

using namespace zel::ui;

const TWindowClass& TFormMainNew::Classe() {
    static const TWindowClassOf<TFormMainNew> c = [] {
        TWindowClassOf<TFormMainNew> c("TFormMainNew", zel::forms::U_MainNew, "TForm");
        c.On("FormClose", &TFormMainNew::FormClose).Component("ZelDock", &TFormMainNew::ZelDock);
        return c;
    }();
    return c;
}

namespace {
// Registers the class during static initialization. Classe() builds its table in a local static on
// first call, so the order of initializers across files does not matter.
const bool registrata = (RegisterWindowClass(&TFormMainNew::Classe), true);
}

TFormMainNew::TFormMainNew(TComponent* AOwner, TFormMain* main) : TForm(AOwner), main_(main) {
    (void)registrata;
    // Must come first: ZelDock is null until the layout is loaded and bound.
    LoadForm(*this, Classe());
    // Without a main window, or while its settings objects do not exist, the file in the program
    // folder is used instead.
    const std::string ini = main_ && main_->VarGlob() ? main_->VarGlob()->File_Zelvora_ini() : CartellaProgramma() + "Zelvora.ini";
    const TConfigDock cfg = LeggiConfigDock(ini);
    ZelDock->SetPosition(static_cast<TDockPosition>(cfg.Posizione));
    const std::string res = CartellaRisorse();
    if (main_ && main_->ActionList1) {
        const auto& azioni = main_->ActionList1->ActionItems();
        // Buttons follow the order of the settings, not of the action list. A saved name that
        // matches no action is dropped silently.
        for (const TPulsanteDock& p : cfg.Pulsanti)
            for (std::size_t i = 0; i < azioni.size(); ++i)
                if (azioni[i]->Name() == p.Azione) {
                    ZelDock->AddItem({p.Azione, azioni[i]->Caption(), true, static_cast<int>(i),
                                      res + p.Azione + ".png", p.Visibile});
                    break;
                }
    }
    // Added even when there is no action list; -1 because it stands for no action.
    ZelDock->AddItem({"Altri", "Altri", false, -1, res + "Altri.png", true});
    ZelDock->OnItemClick = [this](TDock* d, int i) { ZelDockItemClick(d, i); };
    ZelDock->OnDragOver = [this](TObject*, TObject* source, int, int, bool& accetta) {
        accetta = IndiceAzione(source) >= 0;
    };
    ZelDock->OnDragDrop = [this](TObject*, TObject* source, int, int) { ZelDockDragDrop(source); };
    Allinea();
}

// Works by name: the pop-up names each picture after its action. An unnamed image is refused early
// because the list has a position with an empty name, which it would otherwise match.
int TFormMainNew::IndiceAzione(TObject* source) const {
    auto* img = dynamic_cast<TImage*>(source);
    if (!img || img->Name().empty() || !main_ || !main_->ActionList1) return -1;
    const auto& azioni = main_->ActionList1->ActionItems();
    for (std::size_t i = 0; i < azioni.size(); ++i)
        if (azioni[i]->Name() == img->Name()) return static_cast<int>(i);
    return -1;
}

// The index size - 1 is the place of "Altri", which moves one further and stays last. The window
// is then realigned because its length depends on the number of items.
void TFormMainNew::ZelDockDragDrop(TObject* source) {
    const int i = IndiceAzione(source);
    if (i < 0) return;
    const std::string nome = main_->ActionList1->Actions(i)->Name();
    // Before "Altri", for this run only: the settings keep the buttons the user chose there.
    ZelDock->InsertItem(static_cast<int>(ZelDock->Items().size()) - 1,
                        {nome, nome, false, i, CartellaRisorse() + nome + ".png", true});
    Allinea();
}

void TFormMainNew::Allinea() {
    const TScreen& s = Application().Screen();
    const int l = s.WorkAreaLeft(), t = s.WorkAreaTop(), w = s.WorkAreaWidth(), h = s.WorkAreaHeight();
    const int n = static_cast<int>(ZelDock->Items().size());
    // 80 pixels per item plus 16, capped at the edge's length. Five items give 416; on a work area
    // 1920 wide starting at 0, a bottom dock is centred at x = (1920 - 416) / 2 = 752. Thirty
    // items would need 2416 and get 1920.
    const int lungo = std::min(n * 80 + 16, ZelDock->Position() == dpLeft || ZelDock->Position() == dpRight ? h : w);
    switch (ZelDock->Position()) {
        case dpBottom: SetBounds(l + (w - lungo) / 2, t + h - 96, lungo, 96); break;
        case dpTop: SetBounds(l + (w - lungo) / 2, t, lungo, 96); break;
        case dpLeft: SetBounds(l, t + (h - lungo) / 2, 96, lungo); break;
        case dpRight: SetBounds(l + w - 96, t + (h - lungo) / 2, 96, lungo); break;
    }
}

void TFormMainNew::ZelDockItemClick(TDock* Sender, int index) {
    const TDockItem& item = Sender->Items().at(static_cast<std::size_t>(index));
    if (!main_) return;
    if (index == static_cast<int>(Sender->Items().size()) - 1) {
        // "Altri": the pop-up with every command, grouped by area, beside the pointer.
        if (!popup_) {
            popup_ = CreateForm<TFormMainNew2>(this, main_, this);
            // The pop-up is freed when it closes. This asks for the notice that lets Notification
            // clear popup_, so the next click creates a new one instead of using a dead pointer.
            FreeNotification(popup_);
        }
        const TPuntoDock q = PosizionePopupDock(static_cast<int>(ZelDock->Position()), PuntoAltri(), Width(), Height(),
                                                popup_->Width(), popup_->Height());
        // Kept on the screen whatever the edge.
        const TScreen& s = Application().Screen();
        // std::clamp needs its upper bound not below the lower one. With a work area of 0 to 1280
        // and a pop-up 1400 wide the bound would be -120; max raises it to 0 and the pop-up starts
        // at the left edge.
        const int x = std::clamp(q.X, s.WorkAreaLeft(), std::max(s.WorkAreaLeft(), s.WorkAreaLeft() + s.WorkAreaWidth() - popup_->Width()));
        const int y = std::clamp(q.Y, s.WorkAreaTop(), std::max(s.WorkAreaTop(), s.WorkAreaTop() + s.WorkAreaHeight() - popup_->Height()));
        popup_->SetBounds(x, y, popup_->Width(), popup_->Height());
        popup_->Show();
        popup_->BringToFront();
        return;
    }
    // The Tag is the position stored when the item was added, so the action list must keep its
    // order while the dock exists.
    main_->ApriFinestraNew("F" + main_->ActionList1->Actions(item.Tag)->Name());
}

TPuntoDock TFormMainNew::PuntoAltri() const {
    const int n = static_cast<int>(ZelDock->Items().size());
    // With five items: 8 + 4 * 80 + 40 = 368, inside a dock 416 long. The min calls below keep the
    // point within the window when its length was capped.
    const int lungo = 8 + (n - 1) * 80 + 40;  // the last button's middle along the dock
    if (ZelDock->Position() == dpLeft || ZelDock->Position() == dpRight)
        return {Left() + Width() / 2, Top() + std::min(lungo, Height())};
    return {Left() + std::min(lungo, Width()), Top() + Height() / 2};
}

void TFormMainNew::SpostaBordo(int bordo) {
    // The position is set before Allinea, which reads it back from the dock. The cast does not
    // check bordo, so callers must pass 0 to 3.
    ZelDock->SetPosition(static_cast<TDockPosition>(bordo));
    Allinea();
    // Kept at once: the dock is not closed when the program ends.
    const std::string ini = main_ && main_->VarGlob() ? main_->VarGlob()->File_Zelvora_ini() : CartellaProgramma() + "Zelvora.ini";
    ScriviPosizioneDock(ini, bordo);
}

void TFormMainNew::Notification(TComponent* c, TOperation op) {
    TForm::Notification(c, op);
    // Only the pointer is cleared; the pop-up is already being destroyed.
    if (op == TOperation::opRemove && c == popup_) popup_ = nullptr;
}

void TFormMainNew::FormClose(TCloseAction&) {
    const std::string ini = main_ && main_->VarGlob() ? main_->VarGlob()->File_Zelvora_ini() : CartellaProgramma() + "Zelvora.ini";
    ScriviPosizioneDock(ini, static_cast<int>(ZelDock->Position()));
}

// Returns nullptr also when the settings object does not exist yet, so call it after the main
// window has created it. The dock is owned by the application, not by the caller.
TFormMainNew* ApriDockSeRichiesto(TFormMain& main) {
    if (!main.VariabiliINI() || !main.VariabiliINI()->NewMain()) return nullptr;
    auto* d = CreateForm<TFormMainNew>(&Application(), &main);
    d->Show();
    return d;
}

}  // namespace zelvora
