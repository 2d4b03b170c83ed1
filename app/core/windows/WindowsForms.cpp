/*
 * Gives the program's windows their own drawn frame, caption bar and buttons in place of the
 * system's. One shared set of skin pictures is loaded on first use; each window, once its design
 * is loaded, drops the system border, grows by the frame's thickness, shifts its controls inward
 * and gets its caption buttons. The sign of Tag carries the main state: negative means resizable,
 * positive means fixed, and its size may hold a width or a saved height. Size and position of
 * resizable windows are read from the settings file at creation and written back on destruction.
 */
#include "app/core/windows/WindowsForms.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/ComponentiZel.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

namespace {
// A function-local static is created on first use, so the skin does not depend on the
// initialisation order of other source files.
std::unique_ptr<TZelForm>& Skin() {
    static std::unique_ptr<TZelForm> s;
    return s;
}
constexpr TColor ColoreFinestre = 0xCFCFCF;
}  // namespace

std::string CartellaRisorse() { return CartellaImmagini(CartellaProgramma()); }

void CaricaStripImmagini(const std::string& file, zel::ui::TCustomImageList& lista) {
    std::error_code ec;
    // A missing file leaves the list with the images it had.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    const zel::ui::TBitmap strip = zel::ui::TBitmap::LoadFromFile(file);
    lista.Clear();
    // The strip holds square images side by side: one 160 wide and 16 high gives ten of 16 by 16.
    // The mask colour below is magenta, which reads the same in RGB and BGR order.
    lista.SetSize(strip.Height(), strip.Height());
    lista.AddMasked(strip, 0xFF00FF);
}

void CaricaGlifoBottone(ZelBitBtn& bottone, const std::string& nome) {
    bottone.SetAnimGlyph(zel::ui::TBitmap::LoadFromFile(CartellaRisorse() + nome + ".zel"));
}

TZelForm::TZelForm(std::string resDir) : resDir_(std::move(resDir)) {
    ActiveCaption = TBitmap::LoadFromFile(resDir_ + "ActiveCaption.zel");
    InactiveCaption = TBitmap::LoadFromFile(resDir_ + "InactiveCaption.zel");
    Sfondo = TBitmap::LoadFromFile(resDir_ + "Wallpaper.zel");
    Bordi = TBitmap::LoadFromFile(resDir_ + "Border.zel");
    CloseBtn = TBitmap::LoadFromFile(resDir_ + "Rosso.zel");
    MaxBtn = TBitmap::LoadFromFile(resDir_ + "Verde.zel");
    MinBtn = TBitmap::LoadFromFile(resDir_ + "Giallo.zel");
}

TZelForm& TZelForm::Crea(const std::string& resDir) {
    auto& s = Skin();
    // The folder counts only for the first call; later calls return the existing skin whatever
    // they pass.
    if (!s) s.reset(new TZelForm(resDir));
    return *s;
}
TZelForm* TZelForm::Corrente() { return Skin().get(); }
// Windows keep a plain pointer to the skin, so it may be released only when none of them will draw
// again. A later Crea loads a new one.
void TZelForm::Rilascia() { Skin().reset(); }

// ---------------------------------------------------------------- TShapedForm

TShapedForm::TShapedForm(TComponent* AOwner) : TForm(AOwner) {
    // The custom components must be known before a derived constructor loads a design that
    // contains them.
    RegistraComponentiZel();
    // First child: lies under everything the design adds.
    Cornice = new TImage(this);
    Cornice->SetName("Cornice");
    Cornice->SetParent(this);
    Cornice->SetAlign(alClient);
}

TShapedForm::~TShapedForm() = default;

std::string TShapedForm::FileIni() const { return CartellaProgramma() + "Zelvora.ini"; }

// Relies on the derived constructor having loaded the design, since it reads the designed border,
// Tag and controls. The order matters: scaling and label lines work on designed coordinates, then
// the border goes, the frame is added, and the stored geometry is applied last.
void TShapedForm::AfterConstruction() {
    ZelForm = &TZelForm::Crea(CartellaRisorse());
    geAutoScale();
    MagikLine(2);
    SetColor(ColoreFinestre);
    const bool resizable = BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin;
    // Read before the border style is replaced below, after which only this sign tells whether the
    // window can be resized. A resizable window with Tag 0 gets -1, because 0 has no sign.
    SetTag(resizable ? (Tag() == 0 ? -1 : -std::abs(Tag())) : std::abs(Tag()));
    {
        // The designed outer size stays when the system frame goes.
        const TRect r = BoundsRect();
        SetBorderStyle(bsNone);
        SetBounds(r.Left, r.Top, r.Width(), r.Height());
    }

    if (Tag() < 0) {
        // Resizable windows need one panel that follows the window's size. A designed panel named
        // "Sfondo" is used when there is one; otherwise a new one takes over the direct children.
        if (auto* sf = dynamic_cast<TPanel*>(FindComponent("Sfondo"))) {
            sf->SetBounds(0, 0, sf->Width(), sf->Height());
            sf->SetDoubleBuffered(true);
        } else if (!FindComponent("Sfondo") && Name() != "frxDesignerForm") {
            TP1 = new TPanel(this);
            TP1->SetName("Sfondo");
            TP1->SetCaption("");
            TP1->SetBounds(0, 0, Width() - 10, Height() - 34);
            TP1->SetBevelOuter(bvNone);
            TP1->SetBevelInner(bvNone);
            TP1->SetColor(Hint() == "debug" ? Color() : ColoreFinestre);
            TP1->SetDoubleBuffered(true);
            TP1->SetParent(this);
            // Direct children move onto the panel and keep their own children.
            std::vector<TControl*> figli = ControlList();
            for (TControl* c : figli)
                if (c != TP1 && c != Cornice) c->SetParent(TP1);
        }
    }
    BmpDir = ZelForm->ResDir();
    b_ = ZelForm->Bordi.Height();
    c_ = (BorderIcons() & biSystemMenu) ? ZelForm->ActiveCaption.Height() : b_;
    // Room for the frame is added outside the designed area: a border on both sides, the caption
    // above and a border below. A fixed window takes its width from a positive Tag.
    SetBounds(Left(), Top(), (Tag() > 0 ? static_cast<int>(Tag()) : Width()) + 2 * b_, Height() + c_ + b_);
    CutWindow();

    const auto& comps = ComponentList();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
        auto* c = dynamic_cast<TControl*>(*it);
        if (!c || c == Cornice) continue;
        // Only direct children are shifted, as nested ones move with their parent. The caption
        // buttons are created after this loop and so keep the window coordinates they are given.
        if (c->Parent() == this) c->SetBounds(c->Left() + b_, c->Top() + c_, c->Width(), c->Height());
        if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c)) c->SetColor(ColoreFinestre);
        if (auto* l = dynamic_cast<TLabel*>(c)) l->SetTransparent(true);
        if (auto* tb = dynamic_cast<TToolBar*>(c); tb && tb->Parent()) {
            tb->SetColor(tb->Parent()->Color());
            if (tb->Tag() == 1) {
                // A toolbar with Tag 1 is centred when it sizes itself; otherwise it spans its
                // parent with equal margins, so left 10 in a parent 600 wide gives a width of 580.
                if (tb->AutoSize()) tb->SetLeft((Width() - tb->Width()) / 2);
                else tb->SetWidth(tb->Parent()->ClientWidth() - 2 * tb->Left());
            }
        }
    }

    auto bottone = [this](TToolBar*& tt, const char* nomeTT, int left, ZelBitBtn*& btn, const char* nome,
                          const char* hint, const TBitmap& glifo, void (TShapedForm::*click)()) {
        // Each caption button sits in its own 16 by 16 toolbar. DisegnaCornice later moves these
        // toolbars to follow the right edge, so the offsets there and here must agree.
        tt = new TToolBar(this);
        tt->SetName(nomeTT);
        tt->SetAlign(alNone);
        tt->SetParent(this);
        tt->SetBounds(left, 11, 16, 16);
        tt->SetColor(Color());
        btn = new ZelBitBtn(this);
        btn->SetName(nome);
        btn->SetCaption("");
        btn->SetParent(tt);
        btn->SetHint(hint);
        btn->SetShowHint(true);
        btn->SetAnimGlyph(glifo);
        btn->SetBounds(0, 0, 16, 16);
        btn->OnClick = [this, click](TObject*) { (this->*click)(); };
        btn->Disegna();
    };
    if (BorderIcons() & biSystemMenu) {
        bottone(TT1, "BIcon1", ClientWidth() - 24, CloseBtn, "Close", "Chiudi", ZelForm->CloseBtn,
                &TShapedForm::CloseBtnClick);
        if (BorderIcons() & biMaximize)
            bottone(TT2, "BIcon2", ClientWidth() - 42, MaxBtn, "Max", "Ingrandisci", ZelForm->MaxBtn,
                    &TShapedForm::MaxBtnClick);
        if (BorderIcons() & biMinimize)
            bottone(TT3, "BIcon3", ClientWidth() - ((BorderIcons() & biMaximize) ? 36 : 18) - 24, MinBtn, "Min",
                    "Riduci ad icona", ZelForm->MinBtn, &TShapedForm::MinBtnClick);
    }
    // Read after the frame has been added, so a window with no stored values gets its full framed
    // size as default.
    LeggiGeometria();
    // This window is not shown yet, so the active form is normally the one that opened it.
    P_Form = Screen().ActiveForm();
    PosizionaIniziale();
    // From here on resizing enforces the minimum size and repaints, and the geometry is saved on
    // destruction.
    skinned_ = true;
    // Active and inactive windows show different caption bars.
    for (TNotifyEvent* ev : {&OnActivate, &OnDeactivate})
        *ev = [this, prima = std::move(*ev)](TObject* s) {
            if (prima) prima(s);
            Paint();
        };
    // The keypad's decimal key types the regional decimal separator in every field.
    const bool anteprima = KeyPreview();
    // Preview is forced on so the form sees keys before its fields. The window's own key handlers
    // are still called only if the design had asked for preview.
    SetKeyPreview(true);
    OnKeyDown = [this, anteprima, prima = std::move(OnKeyDown)](TObject* s, Word& key, TShiftState sh) {
        // The character event does not tell which key produced it, so the flag set here makes
        // OnKeyPress swap the character until OnKeyUp clears it.
        if (key == VK_DECIMAL) VKD = true;
        if (prima && anteprima) prima(s, key, sh);
    };
    OnKeyPress = [this, anteprima, prima = std::move(OnKeyPress)](TObject* s, char32_t& ch) {
        if (VKD) ch = SeparatoreDecimale;
        if (prima && anteprima) prima(s, ch);
    };
    OnKeyUp = [this, anteprima, prima = std::move(OnKeyUp)](TObject* s, Word& key, TShiftState sh) {
        if (key == VK_DECIMAL) VKD = false;
        if (prima && anteprima) prima(s, key, sh);
    };
    Paint();
    TForm::AfterConstruction();
}

void TShapedForm::LeggiGeometria() {
    zel::ini::TIniFile ini(FileIni());
    Ini_Width = ini.ReadInteger(Name(), "W", Width());
    Ini_Left = ini.ReadInteger(Name(), "L", Left());
    Ini_Top = ini.ReadInteger(Name(), "T", Top());
    Ini_Height = ini.ReadInteger(Name(), "H", Height());
    Alfa = ini.ReadBool("General", "Alfa", false);
    Zoom = ini.ReadInteger("General", "Zoom", 100);
    Lingua = ini.ReadInteger("General", "Language", 0);
    NewMain = ini.ReadBool("General", "NewMain", false);
}

void TShapedForm::SalvaGeometria() {
    // Fixed windows and windows without a name, which would have no section of their own, are not
    // stored.
    if (Tag() >= 0 || Name().empty()) return;
    zel::ini::TIniFile ini(FileIni());
    ini.WriteInteger(Name(), "W", Width());
    ini.WriteInteger(Name(), "T", Top());
    ini.WriteInteger(Name(), "L", Left());
    ini.WriteInteger(Name(), "H", Height());
}

void TShapedForm::BeforeDestruction() {
    // A window whose setup did not finish would store a size without the frame, so it is left out.
    if (skinned_) {
        try {
            SalvaGeometria();
        } catch (...) {
            // A read-only settings file must not stop a window from closing.
        }
    }
    TForm::BeforeDestruction();
}

namespace {
void AdattaAreaLavoro(TForm& f, const TForm& opener, int top) {
    const TScreen& s = Screen();
    if (top + f.Height() > s.WorkAreaHeight()) top = s.WorkAreaHeight() - f.Height();
    // In a work area 1280 wide with the opener at 0, a window 800 wide leaves 480 and goes to left
    // 100; one 1200 wide leaves only 80, under the limit of 101, and is set against the right edge
    // at 80.
    int left = s.WorkAreaWidth() - opener.Left() - f.Width() >= 101 ? opener.Left() + 100 : s.WorkAreaWidth() - f.Width();
    f.SetBounds(left, top, f.Width(), f.Height());
}
}  // namespace

void TShapedForm::PosizionaIniziale() {
    if (SameName(Name(), "FormMain") || !P_Form || P_Form == this) return;
    TForm* main = Application().MainForm();
    if (NewMain) {
        // In the NewMain layout, windows opened from the main form keep their designed position
        // and the others are centred.
        if (P_Form != main) SetPosition(poDesktopCenter);
        return;
    }
    int top;
    if (P_Form == main) {
        // Windows opened from the main form go 3 pixels below it with the stored size. From
        // another window, a resizable one uses its stored top and size, and a fixed one goes 50
        // pixels below the opener's top.
        top = P_Form->Top() + P_Form->Height() + 3;
        SetBounds(Left(), top, Ini_Width, Ini_Height);
    } else {
        top = P_Form->Top() + 50;
        if (Tag() < 0) {
            top = Ini_Top;
            SetBounds(Left(), top, Ini_Width, Ini_Height);
        }
    }
    AdattaAreaLavoro(*this, *P_Form, top);
}

// Places a window below the main form whatever window opened it, unlike PosizionaIniziale. It does
// nothing in the NewMain layout, for the main form itself or when there is none.
void PosizionaFinestra(TForm& form) {
    auto* sf = dynamic_cast<TShapedForm*>(&form);
    if (sf && sf->NewMain) return;
    TForm* main = Application().MainForm();
    if (!main || main == &form) return;
    AdattaAreaLavoro(form, *main, main->Top() + main->Height() + 3);
}

void TShapedForm::CutWindow() {
    // The two rounded corners are drawn by the frame; the backend repaints.
    Invalidate();
}

void TShapedForm::geAutoScale() {
    const int ppi = Screen().PixelsPerInch();
    if (ppi == 96) return;
    // Only a positive Tag is a width to scale: 400 at 120 dots per inch becomes 120 * 400 / 96 -
    // 10 = 490.
    if (Tag() > 0) SetTag(ppi * Tag() / 96 - 10);
    for (TComponent* c : ComponentList())
        if (auto* tb = dynamic_cast<TToolBar*>(c)) tb->SetTop(tb->Top() * ppi / 96);
}

void TShapedForm::MagikLine(int distanza) {
    // The list is copied because each new bevel joins the form's components, which would disturb a
    // loop over the live list.
    const std::vector<TComponent*> comps = ComponentList();  // bevels are added on the way
    for (TComponent* c : comps) {
        auto* l = dynamic_cast<TLabel*>(c);
        if (!l) continue;
        l->SetTransparent(true);
        TWinControl* fc = l->FocusControl();
        if (!fc || !l->Parent()) continue;
        auto* bv = new TBevel(this);
        bv->SetShape(TBevelShape::bsBottomLine);
        bv->SetParent(l->Parent());
        // The line runs from the label to 2 pixels before its field: a label at 10 and a field at
        // 110 give a width of 98.
        bv->SetBounds(l->Left(), l->Top() + l->Height() + distanza, fc->Left() - l->Left() - 2, 2);
        bv->SetAnchors(l->Anchors());
    }
}

void TShapedForm::Resized(int oldWidth, int oldHeight) {
    // A resizable window is kept at least 180 by 50. The early return skips layout and painting at
    // the size that was too small.
    if (skinned_ && Tag() < 0 && (Width() < 180 || Height() < 50)) {
        SetBounds(Left(), Top(), std::max(Width(), 180), std::max(Height(), 50));
        return;
    }
    if (auto* sf = dynamic_cast<TControl*>(FindComponent("Sfondo")); sf && skinned_)
        sf->SetBounds(sf->Left(), sf->Top(), Width() - 21, Height() - 44);
    TForm::Resized(oldWidth, oldHeight);
    if (skinned_) {
        CutWindow();
        Paint();
    }
}

void TShapedForm::Paint() {
    // Nothing can be drawn before the skin is set, and painting_ stops a nested call caused by the
    // drawing itself.
    if (!ZelForm || painting_) return;
    painting_ = true;
    // AzCaption 2 with AzP set gives "ActiveCaption2P.zel". The picture goes into the shared skin,
    // so other windows draw with it too.
    const std::string variante =
        BmpDir + "ActiveCaption" + std::to_string(AzCaption) + (AzP ? "P.zel" : ".zel");
    std::error_code ec;
    if (AzCaption != 0 && std::filesystem::exists(variante, ec)) {
        try {
            ZelForm->ActiveCaption = TBitmap::LoadFromFile(variante);
        } catch (const EImageError&) {
            // A damaged variant keeps the caption already loaded.
        }
    }
    DisegnaCornice();
    painting_ = false;
}

void TShapedForm::DisegnaCornice() {
    const int W = Width(), H = Height();
    if (W <= 0 || H <= 0) return;
    TBitmap f(W, H, TBitmap::ToArgb(ColoreFinestre));
    const TBitmap& wp = ZelForm->Sfondo;
    if (!wp.Empty())
        for (int i = 0; i <= W / wp.Width(); ++i)
            for (int j = 0; j <= H / wp.Height(); ++j)
                f.CopyRect({i * wp.Width(), j * wp.Height(), (i + 1) * wp.Width(), (j + 1) * wp.Height()}, wp,
                           {0, 0, wp.Width(), wp.Height()});
    const TBitmap& bd = ZelForm->Bordi;
    const int b = bd.Height();
    // The border picture is a row of square tiles picked by index: 0 to 2 for the bottom left
    // corner, edge and right corner, 3 and 4 for the right and left sides, 5 to 7 for the top when
    // there is no caption. Corners are drawn last, over the ends of the edges.
    auto tile = [&](int k, int x, int y) { f.CopyRect({x, y, x + b, y + b}, bd, {k * b, 0, (k + 1) * b, b}); };
    if (b > 0) {
        for (int k = 1; k <= W / b - 1; ++k) tile(1, k * b, H - b);
        for (int k = 1; k <= H / b + 20; ++k) {
            tile(4, 0, k * b);
            tile(3, W - b, k * b);
        }
        tile(0, 0, H - b);
        tile(2, W - b, H - b);
    }
    const TBorderIcons icons = BorderIcons();
    if (icons & biSystemMenu) {
        const TBitmap& cap = Active() ? ZelForm->ActiveCaption : ZelForm->InactiveCaption;
        const int w = cap.Width(), h = cap.Height();
        // The caption has a fixed left part of 90 pixels and a right part of 110; the w - 200
        // between them is repeated. A narrower picture would make the division below fail, so it
        // is not drawn.
        if (w > 200) {
            f.CopyRect({0, 0, 90, h}, cap, {0, 0, 90, h});
            // The repeated part runs past the right edge on purpose: with w 300 and W 500, pieces
            // of 100 reach from 90 to 990. The right end is then drawn over it.
            for (int k = 0; k <= W / (w - 200) + 3; ++k)
                f.CopyRect({90 + k * (w - 200), 0, 90 + (k + 1) * (w - 200), h}, cap, {90, 0, w - 110, h});
            const bool maxMin = (icons & biMaximize) || (icons & biMinimize);
            if ((icons & biMaximize) && (icons & biMinimize)) {
                f.CopyRect({W - 112, 0, W, h}, cap, {w - 112, 0, w, h});
            } else {
                const int da = maxMin ? 80 : 48;
                f.CopyRect({W - da, 0, W, h}, cap, {w - 110, 0, w, h});
                f.CopyRect({W - 20, 0, W, h}, cap, {w - 20, 0, w, h});
            }
        }
        TFont font = Cornice->Font();
        font.Name = "MS Sans Serif";
        font.Color = 0xFFFFFF;
        font.Style = fsBold;
        const int ppi = Screen().PixelsPerInch();
        font.Size = ppi <= 75 ? 11 : ppi <= 96 ? 10 : ppi <= 120 ? 9 : 8;
        Cornice->SetFont(font);
        Cornice->SetCaption(Caption());
        Cornice->SetCaptionOrigin({15, 12});
        if (TT1) TT1->SetLeft(ClientWidth() - 24);
        if (TT2) TT2->SetLeft(ClientWidth() - 42);
        if (TT3) TT3->SetLeft(ClientWidth() - ((icons & biMaximize) ? 36 : 18) - 24);
    } else if (b > 0) {
        for (int k = 1; k <= W / b - 1; ++k) tile(6, k * b, 0);
        tile(5, 0, 0);
        tile(7, W - b, 0);
    }
    Cornice->Picture().Assign(std::move(f));
}

THitTest TShapedForm::HitTest(int x, int y) const {
    const int H = Height(), W = Width(), b = 6;
    const TBorderIcons icons = BorderIcons();
    // Corners are tested before sides, since a corner point also lies on two sides. The top left
    // and bottom right corners react within 12 pixels, the other two within 6.
    if (Tag() < 0) {
        if (y < 2 * b && x < 2 * b) return htTopLeft;
        if (y > H - 2 * b && x > W - 2 * b) return htBottomRight;
        if (x < b && y > H - b) return htBottomLeft;
        if (y < b && x > W - b) return htTopRight;
        if (x < b) return htLeft;
        if (x > W - b) return htRight;
        if (y < b) return htTop;
        if (y > H - b) return htBottom;
    }
    const int altezza = (icons & biSystemMenu) ? 34 : 0;
    const bool tre = (icons & biMaximize) && (icons & biMinimize);
    // Leaves the buttons out of the draggable caption: with all three, the leftmost starts 60
    // pixels from the right, so dragging ends at 62.
    const int limite = W - (tre ? 62 : ((icons & biMaximize) || (icons & biMinimize)) ? 44 : 26);
    if (y < altezza && x < limite) return htCaption;
    return htClient;
}

void TShapedForm::CloseBtnClick() { Close(); }
void TShapedForm::MinBtnClick() { Application().Minimize(); }

void TShapedForm::MaxBtnClick() {
    // The main form keeps its state in the button's Tag and never stores its height in its own
    // Tag.
    if (SameName(Name(), "FormMain")) {
        const bool maxim = WindowState() != wsMaximized;
        if (MaxBtn) MaxBtn->SetTag(maxim ? 1 : 0);
        SetWindowState(maxim ? wsMaximized : wsNormal);
    } else if (WindowState() == wsMaximized) {
        SetWindowState(wsNormal);
        SetHeight(static_cast<int>(std::abs(Tag())));
        if (MaxBtn) MaxBtn->SetHint("Ingrandisci");
    } else {
        // The height is remembered in Tag with its sign kept, because the sign still tells whether
        // the window is resizable: 480 is stored as -480 and comes back through abs.
        SetTag(Tag() < 0 ? -Height() : Height());
        SetWindowState(wsMaximized);
        SetHeight(Screen().WorkAreaHeight());
        if (MaxBtn) MaxBtn->SetHint("Riduci");
    }
    CutWindow();
}

}  // namespace zelvora
