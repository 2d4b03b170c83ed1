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
