/*
 * Loads a script into an editor, opens a connection of its own and runs the editor's text on it.
 * Files come from the dialog or by drag and drop; what runs is the text as edited, not the file on
 * disk. cxEsegui is enabled only while db_ is open: cxCollegaClick turns it on, Scollega turns it
 * off. Closing the window, destroying it or connecting again passes through Scollega.
 */
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"

#include <fstream>
#include <sstream>

#include "app/admin/manutenzione/U_ProcedureFirebird.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_ProcedureFirebird)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFProcedureFirebird::Classe), true);

// Reads the whole file unchanged: binary mode keeps the line ends as they are. Throws if the file
// cannot be opened.
std::string LeggiTesto(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere il file " + percorso);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

const TWindowClass& TFProcedureFirebird::Classe() {
    using T = TFProcedureFirebird;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProcedureFirebird", zel::forms::U_ProcedureFirebird, "TShapedForm");
        c.On("cxButtonEdit1PropertiesButtonClick", &T::cxButtonEdit1PropertiesButtonClick)
            .On("cxCollegaClick", &T::cxCollegaClick).On("cxEseguiClick", &T::cxEseguiClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose)
            .On("FormKeyDown", &T::FormKeyDown);
        c.Component("cxButtonEdit1", &T::cxButtonEdit1).Component("cxLogin", &T::cxLogin)
            .Component("cxPassword", &T::cxPassword).Component("cxSfoglia", &T::cxSfoglia)
            .Component("cxCollega", &T::cxCollega).Component("cxEsegui", &T::cxEsegui)
            .Component("Editor", &T::Editor).Component("Risultati", &T::Risultati);
        return c;
    }();
    return c;
}

TFProcedureFirebird::TFProcedureFirebird(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    OnDropFiles = [this](TObject* s, const std::vector<std::string>& f) { FormDropFiles(s, f); };
    cxEsegui->SetEnabled(false);
}

// Normally finds the connection closed by FormClose; it covers a window destroyed without being
// closed.
TFProcedureFirebird::~TFProcedureFirebird() { Scollega(); }

void TFProcedureFirebird::SetScriptFile(const std::string& percorso) {
    // Asking again for the loaded file does nothing, so edits made in the editor survive.
    if (percorso == FScriptFile) return;
    // Read before anything is assigned: if it throws, path, field and editor still agree on the
    // old script.
    const std::string testo = LeggiTesto(percorso);
    FScriptFile = percorso;
    cxButtonEdit1->SetText(percorso);
    Editor->Lines().SetText(testo);
}

void TFProcedureFirebird::cxButtonEdit1PropertiesButtonClick() {
    FileDialogRequest r;
    r.Filter = "zelScript|*.zelSP;*.zelSQL";
    r.Options = ofFileMustExist;
    const auto f = FileDialogPort().Execute(r);
    if (!f) return;
    try {
        // Unlike SetScriptFile, there is no test for the same path: picking the loaded file again
        // reloads it and replaces the edits.
        const std::string testo = LeggiTesto(*f);
        FScriptFile = *f;
        cxButtonEdit1->SetText(*f);
        Editor->Lines().SetText(testo);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFProcedureFirebird::FormDropFiles(TObject*, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        if (!FileScript(f)) continue;
        // The try is inside the loop, so an unreadable file does not stop the rest. Each script
        // replaces the one before: dropping a, b and c leaves c in the editor.
        try {
            SetScriptFile(f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
}

void TFProcedureFirebird::Scollega() {
    if (!db_.IsOpen()) return;
    // Disabled before closing, so the button is off even if Close throws.
    if (cxEsegui) cxEsegui->SetEnabled(false);
    try {
        db_.Close();
    } catch (const std::exception&) {
        // an attachment that is gone already
    }
}

void TFProcedureFirebird::cxCollegaClick() {
    // The old connection goes first; if the new login fails the window stays disconnected, with
    // cxEsegui off.
    Scollega();
    zel::db::ConnectionParams p;
    // The database comes from the main connection, the login from this window. The role is cleared
    // because it belongs to the other user.
    if (amb_.ParametriDati) p = amb_.ParametriDati();
    p.user = cxLogin->Text();
    p.password = cxPassword->Text();
    p.role.clear();
    try {
        // Thrown inside the try so that a missing database is reported in Risultati like a failed
        // login.
        if (p.database.empty()) throw std::runtime_error("Nessuna azienda aperta");
        db_.Open(p);
        cxEsegui->SetEnabled(true);
    } catch (const std::exception& e) {
        Risultati->Lines().Clear();
        Risultati->Lines().Add("Errore di connessione al DB !");
        Risultati->Lines().Add(e.what());
    }
}

void TFProcedureFirebird::cxEseguiClick() {
    if (!db_.IsOpen()) return;
    const std::string script = Editor->Lines().Text();
    if (script.empty()) return;
    std::vector<std::string> righe;
    EseguiScript(db_, script, righe, [this](const std::vector<std::string>& r) {
        // Each call brings the full list so far, so it replaces the memo instead of adding to it;
        // ProcessMessages lets it repaint while the script runs.
        Risultati->Lines().Assign(r);
        Application().ProcessMessages();
    });
}

void TFProcedureFirebird::FormCloseQuery(bool& CanClose) { CanClose = true; }

void TFProcedureFirebird::FormClose(TCloseAction& Action) {
    Scollega();
    Action = caFree;
}

void TFProcedureFirebird::FormKeyDown(Word& key, TShiftState shift) {
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    } else if (key == VK_RETURN && ActiveControl() != Editor) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !shift.Contains(ssShift))) SetActiveControl(n);
        key = 0;
    }
}

}  // namespace zelvora
