/*
 * Checks where controls end up: aligned panels, anchored buttons, toolbar buttons, tab pages and
 * whole windows. Each test places controls at designed bounds, triggers a layout by resizing,
 * showing or enabling alignment, and compares the resulting rectangles. Screen metrics are set
 * explicitly wherever a window is maximized or centred, so the numbers do not depend on the
 * machine. Order matters in the setup, because alignment and anchors work from the bounds a
 * control already has.
 */
#include <gtest/gtest.h>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

using namespace zel::ui;

namespace {
// One control of the alignment table: expected is its rectangle after the pass, in the host's
// coordinates.
struct Case {
    const char* name;
    TAlign align;
    TRect design;  // Left, Top, Right, Bottom as designed
    bool visible;
    TRect expected;
};
}  // namespace

TEST(Layout, AlignTableInsideAPanel) {
    TApplication app;
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    auto* host = new TPanel(form.get());
    host->SetParent(form.get());
    // Without a bevel the aligned panels can use the full 400 x 300.
    host->SetBevelOuter(bvNone);
    host->SetBounds(0, 0, 400, 300);
    // Same alignment: ordered by the designed position, not by creation.
    const Case cases[] = {
        {"top2", alTop, {0, 50, 10, 80}, true, {0, 20, 400, 50}},
        {"top1", alTop, {0, 0, 10, 20}, true, {0, 0, 400, 20}},
        {"topHidden", alTop, {0, 10, 10, 110}, false, {0, 10, 10, 110}},
        {"bottom", alBottom, {0, 280, 10, 300}, true, {0, 280, 400, 300}},
        {"left", alLeft, {0, 0, 50, 10}, true, {0, 50, 50, 280}},
        {"right", alRight, {300, 0, 360, 10}, true, {340, 50, 400, 280}},
        {"client", alClient, {0, 0, 1, 1}, true, {50, 50, 340, 280}},
        {"none", alNone, {7, 8, 27, 28}, true, {7, 8, 27, 28}},
    };
    // Alignment is held back until every panel is in place. Otherwise each SetParent could move
    // earlier panels, and the designed positions that decide the order would be lost.
    host->DisableAlign();
    std::vector<TControl*> made;
    for (const auto& c : cases) {
        auto* p = new TPanel(form.get());
        p->SetName(c.name);
        p->SetBounds(c.design.Left, c.design.Top, c.design.Width(), c.design.Height());
        p->SetVisible(c.visible);
        p->SetAlign(c.align);
        p->SetParent(host);
        made.push_back(p);
    }
    host->EnableAlign();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(made[i]->BoundsRect(), cases[i].expected) << cases[i].name;

    // A border shrinks the area; showing the hidden top panel pushes the others down.
    made[2]->SetVisible(true);
    EXPECT_EQ(made[2]->BoundsRect(), (TRect{0, 20, 400, 120})) << "shown between top1 and top2 by its Top";
    EXPECT_EQ(made[6]->BoundsRect(), (TRect{50, 150, 340, 280}));
}

TEST(Layout, AnchorsFollowTheParentsSize) {
    TApplication app;
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    // With no border, a change in the form's bounds is the same change in the area the buttons are
    // anchored to.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 200);
    struct A {
        TAnchors anchors;
        TRect expected;
    };
    // The form grows by 100 x 50 after the buttons are placed at {10, 10, 60, 30}. A right anchor
    // alone moves the button, 10 + 100 = 110; left and right together stretch it, so the right
    // edge goes from 60 to 160. Top and bottom do the same in height, 30 + 50 = 80.
    const A table[] = {
        {akLeft | akTop, {10, 10, 60, 30}},
        {akRight | akTop, {110, 10, 160, 30}},
        {akLeft | akRight | akTop, {10, 10, 160, 30}},
        {akLeft | akTop | akBottom, {10, 10, 60, 80}},
        {akRight | akBottom, {110, 60, 160, 80}},
    };
    std::vector<TControl*> made;
    for (const auto& a : table) {
        auto* b = new TButton(form.get());
        b->SetParent(form.get());
        b->SetBounds(10, 10, 50, 20);
        b->SetAnchors(a.anchors);
        made.push_back(b);
    }
    form->SetBounds(0, 0, 400, 250);
    for (std::size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(made[i]->BoundsRect(), table[i].expected) << i;
}

TEST(Layout, FormClientAreaAndMaximizeUseTheWorkArea) {
    TApplication app;
    // The work area is 40 pixels shorter than the screen, which lets the maximized check tell 984
    // from 1024.
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    form->SetBorderStyle(bsSizeable);
    form->SetClientSize(500, 300);
    EXPECT_EQ(form->ClientWidth(), 500);
    EXPECT_EQ(form->ClientHeight(), 300);
    form->SetBorderStyle(bsNone);  // the client area keeps its size
    EXPECT_EQ(form->Width(), 500);
    form->SetWindowState(wsMaximized);
    EXPECT_EQ(form->BoundsRect(), (TRect{0, 0, 1280, 984}));
    // Leaving the maximized state restores the earlier size, so the centring below works with a
    // width of 500.
    form->SetWindowState(wsNormal);
    EXPECT_EQ(form->Width(), 500);
    form->SetPosition(poScreenCenter);
    form->Show();
    EXPECT_EQ(form->Left(), (1280 - 500) / 2);
}

TEST(Layout, ToolBarLinesUpItsButtonsAndLeavesOtherControls) {
    TApplication app;
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    auto* bar = new TToolBar(form.get());
    bar->SetParent(form.get());
    bar->SetButtonWidth(42);
    bar->SetButtonHeight(42);
    auto add = [&](TToolButtonStyle s, bool visible) {
        auto* b = new TToolButton(form.get());
        b->SetStyle(s);
        b->SetVisible(visible);
        b->SetParent(bar);
        return b;
    };
    TToolButton* a = add(tbsButton, true);
    // A hidden button takes no room: the separator follows the first button at 42, and with its
    // width of 8 the next button starts at 50.
    add(tbsButton, false);
    TToolButton* sep = add(tbsSeparator, true);
    TToolButton* c = add(tbsButton, true);
    auto* other = new TPanel(form.get());
    other->SetParent(bar);
    // Only tool buttons are lined up; other children of the bar keep the position they were given.
    other->SetBounds(500, 3, 42, 42);
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(sep->Left(), 42);
    EXPECT_EQ(sep->Width(), 8);
    EXPECT_EQ(c->Left(), 50);
    EXPECT_EQ(c->Height(), 42);
    EXPECT_EQ(other->Left(), 500);
}

TEST(Layout, PageControlShowsOnlyTheActivePageAndAsksBeforeChanging) {
    TApplication app;
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    auto* pc = new TPageControl(form.get());
    pc->SetParent(form.get());
    TTabSheet* p1 = pc->AddPage("Tab1", "Generale");
    TTabSheet* p2 = pc->AddPage("Tab2", "Note");
    EXPECT_EQ(pc->ActivePage(), p1);
    EXPECT_TRUE(p1->Visible());
    EXPECT_FALSE(p2->Visible());
    bool allow = false;
    int changes = 0;
    // The callback can veto a change made by the user: with allow false, UserSelectPage returns
    // false and the first page stays active.
    pc->OnChanging = [&](TObject*, bool& a) { a = allow; };
    pc->OnChange = [&](TObject*) { ++changes; };
    EXPECT_FALSE(pc->UserSelectPage(1));
    EXPECT_EQ(pc->ActivePage(), p1);
    allow = true;
    EXPECT_TRUE(pc->UserSelectPage(1));
    EXPECT_EQ(pc->ActivePage(), p2);
    EXPECT_EQ(changes, 1);
    // Hiding the active page's tab moves the selection to the page that is left. Showing it again
    // does not bring the selection back.
    p2->SetTabVisible(false);
    EXPECT_EQ(pc->ActivePage(), p1);
    p2->SetTabVisible(true);
    // Freeing the active page removes it from the control, which then activates p2. p1 must not be
    // used after this.
    p1->Free();
    EXPECT_EQ(pc->PageCount(), 1);
    EXPECT_EQ(pc->ActivePage(), p2);
}

// Layouts drawn for another toolkit's frame: buttons past the client area's edge,
// a dialog left at the screen's corner.
TEST(Layout, AWindowShownHoldsItsControlsAndADialogAtTheCornerOpensCentred) {
    TApplication app;
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
    auto* main = app.CreateForm<TForm>();  // the first form is the main window
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    form->SetBorderStyle(bsSizeable);
    form->SetBounds(0, 0, 420, 360);  // client 404 x 321
    auto add = [&](const char* name, TRect r, TAnchors anchors = DefaultAnchors) {
        auto* p = new TPanel(form.get());
        p->SetName(name);
        p->SetParent(form.get());
        p->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        p->SetAnchors(anchors);
        return p;
    };
    // Its right edge is exactly 404, the client width, which still counts as inside. Only Ok
    // (bottom 340 against 321) and Spese (right 480 against 404) stick out.
    add("Lista", {8, 50, 404, 240});
    TPanel* ok = add("Ok", {100, 310, 204, 340});         // below the edge
    add("Spese", {380, 100, 480, 121});                     // past the right edge
    add("Chiudi", {300, 290, 400, 315}, akRight | akBottom);  // follows the edge: never outside
    ASSERT_EQ(form->ControlsOutside().size(), 2u);
    // Showing the form enlarges its client area until the furthest edges fit, plus a margin of 8:
    // 340 + 8 high and 480 + 8 wide.
    form->Show();
    EXPECT_TRUE(form->ControlsOutside().empty());
    EXPECT_EQ(form->ClientHeight(), 340 + 8);
    EXPECT_EQ(form->ClientWidth(), 480 + 8);
    EXPECT_LE(ok->Top() + ok->Height(), form->ClientHeight());
    // Centring uses the enlarged width, so the form has to grow before it is positioned.
    EXPECT_EQ(form->Left(), (1280 - form->Width()) / 2) << "a dialog at 0,0 opens centred";
    main->Show();
    EXPECT_EQ(main->Left(), 0) << "the main window stays where it is";
}
