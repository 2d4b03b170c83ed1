// Loads every form file of the project (linked whole with its window classes):
// a wrong class, property, value, handler or field fails here, not at a user.
#include <gtest/gtest.h>

#include <set>
#include <string>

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
