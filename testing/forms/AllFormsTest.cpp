// Loads every form file of the project (linked whole with its window classes):
// a wrong class, property, value, handler or field fails here, not at a user.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"

using namespace zel::ui;

TEST(FormFiles, EveryFormFileOfTheProjectIsCompiledInAndLoads) {
    TApplication app;
    std::set<std::string> compiled;
    for (const TFormText* t : FormTexts()) {
        compiled.insert(t->File);
        SCOPED_TRACE(t->File);
        EXPECT_NO_THROW(try { CheckForm(*t); } catch (const EFormError& e) {
            ADD_FAILURE() << e.what();
            throw;
        });
    }
    const std::string files = ZEL_FORM_FILES;
    for (std::size_t b = 0; b < files.size();) {
        const std::size_t e = files.find('|', b);
        const std::string f = files.substr(b, e == std::string::npos ? std::string::npos : e - b);
        EXPECT_TRUE(compiled.count(f)) << f << " is not linked into the program's targets";
        if (e == std::string::npos) break;
        b = e + 1;
    }
}

// Every window, shown, holds the controls its form file places in it: none past
// the edge of its client area, where the user could not reach it.
TEST(FormFiles, EveryWindowShownHoldsItsControls) {
    TApplication app;
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 1024});
    for (const TFormText* t : FormTexts()) {
        SCOPED_TRACE(t->File);
        CheckForm(*t, [&](TForm& f) {
            f.Show();
            for (TControl* c : f.ControlsOutside())
                ADD_FAILURE() << t->File << ": " << c->Name() << " at " << c->Left() << "," << c->Top() << " "
                              << c->Width() << "x" << c->Height() << " outside the client area " << f.ClientWidth()
                              << "x" << f.ClientHeight();
            f.Hide();
        });
    }
}

// Every window says what it is in its title and can be closed from its frame. The
// few exceptions, each with its reason, are listed here; a listed file that no longer
// needs its exception fails too, so the list stays true.
TEST(FormFiles, EveryWindowHasItsCaptionAndItsCloseBox) {
    // The title is set when the window is opened.
    const std::map<std::string, const char*> titoloAlVolo{
        {"app/core/windows/U_Messaggi.zfm", "the message box takes the caption of each message"},
        {"app/core/windows/U_UserPwUtente.zfm", "the user window is titled by its mode (add, modify, delete)"},
    };
    // Frameless by design: pop-ups and the dock, which close by their own gestures.
    const std::map<std::string, const char*> senzaCornice{
        {"app/reports/windows/U_NotaCliente.zfm", "the customer's note pops up over the editor and closes with Esc"},
        {"app/core/windows/U_Attesa.zfm", "the wait pop-up of a long operation, closed by the operation"},
        {"app/core/windows/U_MainNew2.zfm", "the dock's pop-up of every command"},
        {"app/core/windows/U_MainNew.zfm", "the dock along the screen's edge"},
        {"app/core/windows/S_ScegliAzFinestra.zfm", "the company chooser pops up at start and closes on its choice"},
        {"app/core/windows/S_splash.zfm", "the splash while the program starts"},
        {"service/windows/WNotifications.zfm", "the service's notification pop-up"},
        {"app/pos/windows/U_EcrAzzeramento.zfm", "the till's zeroing question, answered by its two buttons"},
        {"app/pos/windows/U_ECROperatore.zfm", "the till's drawer count, closed by its OK and Annulla"},
        {"app/pos/windows/S_MsgSafeMoney.zfm", "the wait for the cash machine, closed by the payment or its Annulla"},
    };
    // A frame without its close box: the window must stay until its work ends.
    const std::map<std::string, const char*> senzaChiusura{
        {"app/main/windows/U_FmsgAgg.zfm", "a database upgrade in progress cannot be broken off"},
        {"app/main/windows/U_FAggMsgNew.zfm", "a database upgrade in progress cannot be broken off"},
    };
    TApplication app;
    std::set<std::string> usate;
    for (const TFormText* t : FormTexts()) {
        const std::string file = t->File;
        SCOPED_TRACE(file);
        CheckForm(*t, [&](TForm& f) {
            const bool cornice = f.BorderStyle() != bsNone;
            if (titoloAlVolo.count(file)) {
                usate.insert(file);
                EXPECT_TRUE(f.Caption().empty()) << "titled in its form file: no longer an exception";
            } else {
                EXPECT_FALSE(f.Caption().empty()) << "a window without a title";
            }
            if (senzaCornice.count(file)) {
                usate.insert(file);
                EXPECT_FALSE(cornice) << "framed: no longer an exception";
            } else {
                EXPECT_TRUE(cornice) << "BorderStyle = bsNone: no frame, no close box";
            }
            const bool chiusura = (f.BorderIcons() & biSystemMenu) != 0;
            if (senzaChiusura.count(file)) {
                usate.insert(file);
                EXPECT_FALSE(chiusura) << "has its close box: no longer an exception";
            } else if (cornice) {
                EXPECT_TRUE(chiusura) << "BorderIcons without biSystemMenu: no close box";
            }
        });
    }
    for (const auto* lista : {&titoloAlVolo, &senzaCornice, &senzaChiusura})
        for (const auto& [file, motivo] : *lista) EXPECT_TRUE(usate.count(file)) << file << " (" << motivo << ") is no form file any more";
}

namespace {

// The controls a user must see: every control of `w` lies inside w's client area,
// and so on down through pages, group boxes and panels. A scroll box scrolls to
// what lies beyond its edge; a control's own parts (a button's face) are its business.
void ControlliFuori(const TComponent& radice, const TWinControl& w, const std::string& dove,
                    std::vector<std::string>& fuori) {
    if (dynamic_cast<const TScrollBox*>(&w)) return;
    for (TControl* c : w.ControlList()) {
        if (c->Owner() != &radice) continue;
        const std::string nome = c->Name().empty() ? std::string("(senza nome)") : c->Name();
        if (auto* figlio = dynamic_cast<const TWinControl*>(c)) ControlliFuori(radice, *figlio, nome, fuori);
        // A control hidden on the window itself is shown by the window's code on its
        // own terms (a drop-down panel, a debug grid the window grows for); what a
        // hidden page or panel holds is checked against it.
        if (!c->Visible() && &w == &radice) continue;
        // What aligned bars (tool bars, status bars, panels along an edge) leave free.
        TRect r = w.AdjustedClientRect();
        if (c->Align() == alNone)
            for (TControl* b : w.ControlList()) {
                if (b == c || !b->Visible()) continue;
                switch (b->Align()) {
                    case alTop: r.Top = std::max(r.Top, b->Top() + b->Height()); break;
                    case alBottom: r.Bottom = std::min(r.Bottom, b->Top()); break;
                    case alLeft: r.Left = std::max(r.Left, b->Left() + b->Width()); break;
                    case alRight: r.Right = std::min(r.Right, b->Left()); break;
                    default: break;
                }
            }
        if (c->Left() < r.Left || c->Top() < r.Top || c->Left() + c->Width() > r.Right ||
            c->Top() + c->Height() > r.Bottom)
            fuori.push_back(nome + " at " + std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
                            std::to_string(c->Width()) + "x" + std::to_string(c->Height()) + " outside " + dove + " " +
                            std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" + std::to_string(r.Right) +
                            "," + std::to_string(r.Bottom));
    }
}

}  // namespace

// Every control of every window lies within the client area of the window, page,
// group box or panel that holds it at the window's size, with aligned and anchored
// controls where their rule puts them: nothing is cut off where a user cannot see
// or reach it.
TEST(FormFiles, EveryControlLiesWithinWhatHoldsIt) {
    TApplication app;
    app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 1024});
    for (const TFormText* t : FormTexts()) {
        SCOPED_TRACE(t->File);
        CheckForm(*t, [&](TForm& f) {
            f.Show();
            std::vector<std::string> fuori;
            ControlliFuori(f, f, "the window", fuori);
            for (const std::string& s : fuori) ADD_FAILURE() << t->File << ": " << s;
            f.Hide();
        });
    }
}

// Every button a user sees says what it does: a caption in its form file, or a
// picture its window gives it when it is made (those windows are listed with the
// routine that dresses their buttons; a listed window whose buttons all have
// captions fails, so the list stays true).
TEST(FormFiles, EveryButtonHasACaptionOrAPicture) {
    const std::map<std::string, const char*> figuratiDalCodice{
        {"app/core/windows/U_Main.zfm", "TFormMain::CaricaGlifiPulsanti loads each toolbar button's picture"},
        {"app/vat/windows/U_RegistriIva.zfm", "the window loads the preview and print pictures of the register buttons"},
        {"app/documents/windows/U_ECAgg.zfm", "the window gives the restart button the e-shop orders picture"},
        {"app/stock/windows/U_FInventario.zfm", "ZelBotStampa and ZelBotEsporta dress the print and export buttons"},
    };
    TApplication app;
    std::set<std::string> usate;
    for (const TFormText* t : FormTexts()) {
        const std::string file = t->File;
        SCOPED_TRACE(file);
        CheckForm(*t, [&](TForm& f) {
            std::function<void(const TWinControl&)> visita = [&](const TWinControl& w) {
                for (TControl* c : w.ControlList()) {
                    if (auto* figlio = dynamic_cast<const TWinControl*>(c)) visita(*figlio);
                    if (!c->Visible() || c->Owner() != &f) continue;
                    const auto* tb = dynamic_cast<const TToolButton*>(c);
                    const bool pulsante = dynamic_cast<const TButton*>(c) || dynamic_cast<const TSpeedButton*>(c) ||
                                          dynamic_cast<const zelvora::ZelBitBtn*>(c) ||
                                          dynamic_cast<const zelvora::TBot*>(c) ||
                                          (tb && tb->Style() != tbsSeparator && tb->Style() != tbsDivider);
                    if (!pulsante || !zel::Trim(c->Caption()).empty()) continue;
                    if (tb && tb->ImageIndex() >= 0) continue;
                    if (figuratiDalCodice.count(file)) {
                        usate.insert(file);
                        continue;
                    }
                    ADD_FAILURE() << file << ": " << c->Name() << " has neither a caption nor a picture";
                }
            };
            visita(f);
        });
    }
    for (const auto& [file, motivo] : figuratiDalCodice)
        EXPECT_TRUE(usate.count(file)) << file << " (" << motivo << ") has no button without a caption any more";
}
