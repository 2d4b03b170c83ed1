/*
 * Tries a database connection in three ways and writes into a memo what each attempt used and how
 * it ended. Each attempt clears the memo, fills its own parameters, takes the path through
 * Database(), lists the parameters and then runs the probe, so the outcome is the last line. They
 * differ in where the login comes from: a fixed user with the settings password, the program's
 * data parameters, or the two edit fields. The settings object may be absent, and is asked for
 * again at each use.
 */
#include "app/admin/manutenzione/windows/U_TestConnessione.h"

#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Text.h"

ZEL_FORM(U_TestConnessione)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator leaves true whatever the call gives, so the registration can run as a static
// initializer.
const bool registrata = (RegisterWindowClass(&TFTEST_CONNNESSIONE::Classe), true);
}  // namespace

const TWindowClass& TFTEST_CONNNESSIONE::Classe() {
    using T = TFTEST_CONNNESSIONE;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTEST_CONNNESSIONE", zel::forms::U_TestConnessione, "TForm");
        c.On("butADClick", &T::butADClick).On("butDBXClick", &T::butDBXClick).On("butFIBSClick", &T::butFIBSClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("edPath", &T::edPath).Component("edLogin", &T::edLogin).Component("edPassword", &T::edPassword)
            .Component("butAD", &T::butAD).Component("butDBX", &T::butDBX).Component("butFIBS", &T::butFIBS)
            .Component("Memo", &T::Memo);
        return c;
    }();
    return c;
}

TFTEST_CONNNESSIONE::TFTEST_CONNNESSIONE(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TForm(AOwner), amb_(amb) {
    (void)registrata;
    // Has to come first: the edit pointers start as nullptr and are used just below.
    LoadForm(*this, Classe());
    if (TVarGlob* g = G()) {
        edPath->SetText(g->dbPath(g->CartellaDati()));
        edPassword->SetText(g->PwServerPredefinita());
    }
}

std::string TFTEST_CONNNESSIONE::Database() const {
    const std::string path = zel::Trim(edPath->Text());
    // Without settings the trimmed path is used as typed.
    return G() ? RisolviDatabase(*G(), path) : path;
}

void TFTEST_CONNNESSIONE::ConnettiAD() {
    Memo->Lines().Clear();
    zel::db::ConnectionParams p;
    p.database = Database();
    p.user = "SYSDBA";
    // Taken from the settings, so a password typed in the window has no effect on this test.
    p.password = G() ? G()->PwServerPredefinita() : std::string();
    Memo->Lines().Add("FormMain.ADFirebird.VendorLib=" + (G() ? G()->FBVendorLib() : std::string()));
    Memo->Lines().Add("DriverID=IB");
    for (const std::string& r : ElencoParametri(p)) Memo->Lines().Add(r);
    Memo->Lines().Add(ProvaConnessione(p, "Connessione AD riuscita !"));
}

void TFTEST_CONNNESSIONE::ConnettiDBX() {
    Memo->Lines().Clear();
    zel::db::ConnectionParams p = amb_.ParametriDati ? amb_.ParametriDati() : zel::db::ConnectionParams{};
    // Replaces the database alone; the other parameters stay those of the program.
    p.database = Database();
    for (const std::string& r : ElencoParametri(p)) Memo->Lines().Add(r);
    Memo->Lines().Add(ProvaConnessione(p, "Connessione riuscita !"));
}

void TFTEST_CONNNESSIONE::ConnettiFIBS() {
    Memo->Lines().Clear();
    zel::db::ConnectionParams p;
    p.database = Database();
    p.user = zel::Trim(edLogin->Text());
    p.password = zel::Trim(edPassword->Text());
    Memo->Lines().Add("LibraryName=" + (G() ? G()->FBVendorLib() : std::string()));
    Memo->Lines().Add("dbName=" + p.database);
    for (const std::string& r : ElencoParametri(p)) Memo->Lines().Add(r);
    Memo->Lines().Add(ProvaConnessione(p, "Connessione riuscita !"));
}

void TFTEST_CONNNESSIONE::FormKeyDown(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

// caFree destroys the window on closing, where the default would hide it.
void TFTEST_CONNNESSIONE::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
