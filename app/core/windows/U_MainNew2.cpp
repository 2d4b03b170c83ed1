/*
 * Shows the main window's named actions as pictures with captions, spread over tab pages by
 * category. Picture and caption both carry the action's position in their Tag, and ImgClick turns
 * it into a dispatcher call. A press held until Timer2 fires becomes a drag, which can end on a
 * page, moving the picture, or on the dock, adding a button. Leaving the window starts Timer1,
 * which closes it unless the pointer has come back; closing also frees it.
 */
#include "app/core/windows/U_MainNew2.h"

#include <filesystem>

#include "app/core/U_Dock.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_MainNew.h"
#include "platform/ui/ActnList.h"

ZEL_FORM(U_MainNew2)

namespace zelvora {

using namespace zel::ui;

const TWindowClass& TFormMainNew2::Classe() {
    using C = TFormMainNew2;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFormMainNew2", zel::forms::U_MainNew2, "TForm");
        c.On("FormClose", &C::FormClose).On("FormMouseEnter", &C::FormMouseEnter)
            .On("FormMouseLeave", &C::FormMouseLeave).On("FormMouseMove", &C::FormMouseMove)
            .On("Timer1Timer", &C::Timer1Timer).On("Timer2Timer", &C::Timer2Timer).On("ButtonBarItem1ElementClick", &C::ButtonBarItem1ElementClick);
        // The constructor uses Pager right after LoadForm, so these bindings must name components
        // of the layout.
        c.Component("Pannello", &C::Pannello).Component("Pager", &C::Pager)
            .Component("ButtonBarItem1", &C::ButtonBarItem1).Component("Timer1", &C::Timer1)
            .Component("Timer2", &C::Timer2);
        return c;
    }();
    return c;
}

namespace {
const bool registrata = (RegisterWindowClass(&TFormMainNew2::Classe), true);
}

TFormMainNew2::TFormMainNew2(TComponent* AOwner, TFormMain* main, TFormMainNew* dock)
    : TForm(AOwner), main_(main), dock_(dock) {
    (void)registrata;
    LoadForm(*this, Classe());
    Pager->SetActivePageIndex(0);
    if (!main_ || !main_->ActionList1) return;
    std::vector<TComandoDock> comandi;
    const auto& azioni = main_->ActionList1->ActionItems();
    // Positions with an empty name are skipped, but i still counts them: the action at position 45
    // keeps index 45, as the later lookup by Tag requires.
    for (std::size_t i = 0; i < azioni.size(); ++i)
        if (!azioni[i]->Name().empty())
            comandi.push_back({azioni[i]->Name(), azioni[i]->Caption(), azioni[i]->Category(), static_cast<int>(i)});
    const std::string res = CartellaRisorse();
    for (const TPaginaMenuDock& p : PagineMenuDock(comandi)) {
        // Pages come from the layout and are found by name. When one is absent, its commands are
        // left out of the pop-up.
        auto* pagina = dynamic_cast<TTabSheet*>(FindComponent(p.Nome));
        if (!pagina) continue;
        pagina->OnDragOver = [this](TObject*, TObject* source, int, int, bool& accetta) {
            auto* img = dynamic_cast<TImage*>(source);
            // Accepts only pictures this window created, not images dragged from elsewhere.
            accetta = img && img->Owner() == this;
        };
        pagina->OnDragDrop = [this](TObject* s, TObject* source, int x, int y) { FormDragDrop(s, source, x, y); };
        for (const TVoceMenuDock& v : p.Voci) {
            auto* img = new TImage(this);
            // The name must be exactly the action's: the dock identifies a dropped picture by it,
            // and Immagine finds the picture through it.
            img->SetName(v.Azione);
            img->SetParent(pagina);
            img->SetBounds(v.ImgLeft, v.ImgTop, 64, 64);
            img->SetProportional(true);
            img->SetStretch(true);
            img->SetTag(v.Indice);
            img->SetHint(v.Caption);
            std::error_code ec;
            // A missing picture leaves the place empty; the caption still opens the command.
            if (const std::string png = res + v.Azione + ".png"; std::filesystem::exists(png, ec)) {
                // A file that exists but cannot be read as a picture is treated like a missing
                // one, so it does not stop the window from being built.
                try {
                    img->Picture().LoadFromFile(png);
                } catch (const std::exception&) {
                    img->Picture().Clear();
                }
            }
            img->OnClick = [this](TObject* s) { ImgClick(s); };
            img->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                Image1MouseDown(s, b, sh, x, y);
            };
            img->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                Image1MouseUp(s, b, sh, x, y);
            };
            auto* lab = new TLabel(this);
            // The prefix keeps the caption's name apart from the picture's, since both belong to
            // this form and are looked up by name.
            lab->SetName("Lab" + v.Azione);
            lab->SetParent(pagina);
            lab->SetBounds(v.LabLeft, v.LabTop, 100, 42);
            lab->SetAutoSize(false);
            lab->SetWordWrap(true);
            lab->SetTransparent(true);
            lab->SetAlignment(taCenter);
            lab->SetCaption(v.Caption);
            lab->SetTag(v.Indice);
            // Captions get the click only; without the mouse handlers they cannot start a drag.
            lab->OnClick = [this](TObject* s) { ImgClick(s); };
        }
    }
}

TImage* TFormMainNew2::Immagine(const std::string& azione) const {
    return dynamic_cast<TImage*>(FindComponent(azione));
}

TLabel* TFormMainNew2::Etichetta(const std::string& azione) const {
    return dynamic_cast<TLabel*>(FindComponent("Lab" + azione));
}

// Frees the window instead of hiding it, so pictures moved within the pages are back in their
// computed places next time. The dock learns of it through Notification.
void TFormMainNew2::FormClose(TCloseAction& Action) { Action = caFree; }

void TFormMainNew2::FormMouseEnter() { fuori_ = false; }

void TFormMainNew2::FormMouseMove(TObject*, TShiftState, int, int) { fuori_ = false; }

void TFormMainNew2::FormMouseLeave() {
    fuori_ = true;
    // Switching off and on restarts the count, so each exit gets the full interval.
    Timer1->SetEnabled(false);
    Timer1->SetEnabled(true);
}

void TFormMainNew2::Timer1Timer() {
    // Coming back does not stop the timer; it only clears fuori_, and the tick then does nothing.
    if (fuori_) Close();
}

void TFormMainNew2::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
    if (Button != TMouseButton::mbLeft) return;
    premuta_ = dynamic_cast<TImage*>(Sender);
    // Forgets an earlier drag that ended without a click, which would otherwise swallow the next
    // real click on that picture.
    trascinata_ = nullptr;
    Timer2->SetEnabled(false);
    Timer2->SetEnabled(premuta_ != nullptr);
}

void TFormMainNew2::Image1MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // A release before Timer2 fires leaves a plain click. trascinata_ is not touched, because
    // ImgClick may still need it.
    Timer2->SetEnabled(false);
    premuta_ = nullptr;
}

void TFormMainNew2::Timer2Timer() {
    // Makes the timer fire once per press.
    Timer2->SetEnabled(false);
    TImage* img = premuta_;
    premuta_ = nullptr;
    if (!img) return;
    // Set before the drag begins, so that a click arriving with its release is recognized and
    // ignored.
    trascinata_ = img;
    img->BeginDrag();
}

// The drop point becomes the picture's top left corner, with its size unchanged. A picture from
// another page is moved to this one first, because its bounds are relative to its parent; its
// caption stays where it was.
void TFormMainNew2::FormDragDrop(TObject* Sender, TObject* Source, int X, int Y) {
    auto* img = dynamic_cast<TImage*>(Source);
    auto* pagina = dynamic_cast<TWinControl*>(Sender);
    if (!img || !pagina) return;
    if (img->Parent() != pagina) img->SetParent(pagina);
    img->SetBounds(X, Y, img->Width(), img->Height());
}

void TFormMainNew2::ImgClick(TObject* Sender) {
    // The click that ends a drag must not open the command. It is consumed once, so the following
    // click works normally.
    if (Sender && Sender == trascinata_) {
        trascinata_ = nullptr;
        return;
    }
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c || !main_ || !main_->ActionList1) return;
    const std::string nome = main_->ActionList1->Actions(static_cast<int>(c->Tag()))->Name();
    main_->ApriFinestraNew("F" + nome);
}

void TFormMainNew2::ButtonBarItem1ElementClick(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c) return;
    if (c->Tag() == 0) {
        // The main window asks for confirmation before the program ends.
        if (main_) main_->Close();
    } else if (c->Tag() == 1 && dock_) {
        // The dock moves and saves the new edge, while this pop-up stays where it is until "Altri"
        // is clicked again. Tags other than 0 and 1 do nothing.
        dock_->SpostaBordo(BordoSeguente(static_cast<int>(dock_->ZelDock->Position())));
    }
}

}  // namespace zelvora
