/*
 * Turns a selection of documents into text records for Lunardo, shows them, and saves them to a
 * file or attaches them to a new mail. A second window edits the supplier code, mail address and
 * item-code choice that the export reads from the workstation's ini file. EsportaDocumenti fills
 * record_, and the preview, the save and the mail all work from it. Both windows need the ini
 * file's path, which comes from the document environment.
 */
#include "app/documents/windows/U_EsportaLunardo.h"

#include <filesystem>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_EsportaLunardo)
ZEL_FORM(U_ImpostazioniLunardo)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate = (RegisterWindowClass(&TFEsportaLunardo::Classe),
                         RegisterWindowClass(&TFImpostazioniLunardo::Classe), true);

// The item-code choice: the settings' values and the list's descriptions.
const char* const kCodici[] = {"CODN", "CODA"};
const char* const kDescrizioniCodici[] = {"Cod. Numerico", "Cod. Alfanumerico"};

// Throws when the workstation settings are missing. The export catches this and shows it as a
// message; the settings window lets it through, so that window is not created.
std::string IniDi(const TAmbienteDocumenti& amb) {
    TVariabiliINI* v = amb.VarIni ? amb.VarIni() : nullptr;
    if (!v) throw std::logic_error("Lunardo: impostazioni della postazione non disponibili");
    return v->Zelvora_ini();
}

// Shared by both windows: Esc closes, Enter moves to the next control and Shift+Enter to the
// previous one. Setting Key to 0 marks the key as handled, so the control does not process it too.
void Tasto(TForm& f, Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        f.Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = f.FindNextControl(f.ActiveControl(), !Shift.Contains(ssShift))) f.SetActiveControl(n);
        Key = 0;
    }
}
}  // namespace

// The environment is asked for each time a window is opened, not once at registration.
void RegistraLunardo() {
    RegistraFinestra("TFEsportaLunardo", [](TComponent* owner) -> TForm* {
        return new TFEsportaLunardo(owner, AmbienteDocumenti());
    });
    RegistraFinestra("TFImpostazioniLunardo", [](TComponent* owner) -> TForm* {
        return new TFImpostazioniLunardo(owner, AmbienteDocumenti());
    });
}

// ---------------------------------------------------------------- export

const TWindowClass& TFEsportaLunardo::Classe() {
    using T = TFEsportaLunardo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEsportaLunardo", zel::forms::U_EsportaLunardo, "TShapedForm");
        c.On("SalvaClick", &T::SalvaClick).On("EmailClick", &T::EmailClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("mLUNARDO", &T::mLUNARDO).Component("lblEsito", &T::lblEsito).Component("btnSalva", &T::btnSalva)
            .Component("btnEmail", &T::btnEmail);
        return c;
    }();
    return c;
}

TFEsportaLunardo::TFEsportaLunardo(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // With no records yet, this shows an empty preview and leaves both buttons disabled until an
    // export succeeds.
    Mostra();
}

std::string TFEsportaLunardo::FileIni() const { return IniDi(amb_); }

// The settings are read again at each export, so a change made in the settings window counts from
// the next one. imp_ is kept because EmailClick needs its address.
void TFEsportaLunardo::EsportaDocumenti(const std::vector<int>& ID_DOC) {
    record_.clear();
    std::string errore;
    try {
        imp_ = LeggiImpostazioniLunardo(FileIni());
        Lettura(*amb_.Documento.Rec.Dati,
                [&](zel::db::Transaction& tr) { record_ = EsportaLunardo(tr, imp_, ID_DOC); });
    } catch (const std::exception& e) {
        record_.clear();
        // The text is held until after Mostra, which writes its own row count into lblEsito and
        // would overwrite it.
        errore = e.what();
    }
    Mostra();
    if (!errore.empty()) {
        lblEsito->SetCaption("Nessun file: " + errore);
        MessaggioAttenzione(errore);
    } else if (ID_DOC.empty()) {
        lblEsito->SetCaption("Nessun documento selezionato.");
    }
}

void TFEsportaLunardo::Mostra() {
    mLUNARDO->Lines().Clear();
    // The records hold Windows-1252 text and are converted to UTF-8 only for the preview. The file
    // is written from record_, not from the memo.
    for (const std::string& r : record_) mLUNARDO->Lines().Add(zel::Cp1252ToUtf8(r));
    lblEsito->SetCaption(std::to_string(record_.size()) + " righe pronte.");
    btnSalva->SetEnabled(!record_.empty());
    btnEmail->SetEnabled(!record_.empty());
}

void TFEsportaLunardo::SalvaClick() {
    if (record_.empty()) return;
    TSaveDialog d(this);
    d.SetTitle("Salva il file per Lunardo");
    d.SetFilter("Testo (*.txt)|*.txt");
    d.SetFileName(kFileLunardo);
    d.SetOptions(d.Options() | ofOverwritePrompt);
    if (!d.Execute()) return;
    std::string file = d.FileName();
    // Added only when the name has no extension: "ordini" becomes "ordini.txt", while "ordini.csv"
    // stays as typed.
    if (std::filesystem::path(file).extension().empty()) file += ".txt";
    try {
        ScriviFileLunardo(file, record_);
    } catch (const std::exception& e) {
        MessaggioAttenzione("Non riesco a salvare il file " + file + ":\r\n" + e.what());
        return;
    }
    lblEsito->SetCaption("Salvato in " + file);
}

void TFEsportaLunardo::EmailClick() {
    if (record_.empty()) return;
    // Without an exchange folder the file goes to the system's temporary folder. The name is
    // fixed, so each mail uses the same path.
    const std::string cartella = amb_.ScambioDir.empty() ? std::filesystem::temp_directory_path().string() + "/"
                                                         : amb_.ScambioDir;
    const std::string file = (std::filesystem::path(cartella) / kFileLunardo).string();
    try {
        // Does nothing if the folder already exists; if it cannot be created, the catch stops
        // before any mail window opens.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ScriviFileLunardo(file, record_);
    } catch (const std::exception& e) {
        MessaggioAttenzione("Non riesco a salvare il file " + file + ":\r\n" + e.what());
        return;
    }
    TFIndyMail* m = ApriComposizione();
    // Without a configured address the mail still opens, with the recipient left for the user to
    // fill in. The file is already on disk when it is attached below.
    if (!imp_.MailLunardo.empty()) TFIndyMail::AggiungiIndirizzo(*m->cxA, imp_.MailLunardo, true);
    m->AllegaFile(file);
    m->Show();
}

void TFEsportaLunardo::FormKeyDown(Word& Key, TShiftState Shift) { Tasto(*this, Key, Shift); }

void TFEsportaLunardo::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- settings

const TWindowClass& TFImpostazioniLunardo::Classe() {
    using T = TFImpostazioniLunardo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImpostazioniLunardo", zel::forms::U_ImpostazioniLunardo, "TShapedForm");
        c.On("OKClick", &T::OKClick).On("AnnullaClick", &T::AnnullaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("cxCodFornitore", &T::cxCodFornitore).Component("cxMailLunardo", &T::cxMailLunardo)
            .Component("cxCodiceArticolo", &T::cxCodiceArticolo).Component("btnOK", &T::btnOK)
            .Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

// The path is resolved before the layout is loaded, so missing settings stop construction at once.
// OKClick writes back to this same path.
TFImpostazioniLunardo::TFImpostazioniLunardo(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), fileIni_(IniDi(amb)) {
    (void)registrate;
    LoadForm(*this, Classe());
    for (const char* d : kDescrizioniCodici) cxCodiceArticolo->Items().Add(d);
    const TImpostazioniLunardo imp = LeggiImpostazioniLunardo(fileIni_);
    cxCodFornitore->SetText(imp.CodFornitore);
    cxMailLunardo->SetText(imp.MailLunardo);
    // Only "CODA" selects the second entry. An empty or unknown value shows the numeric code, so
    // the box is not left blank.
    cxCodiceArticolo->SetItemIndex(imp.CodiceArticolo == kCodici[1] ? 1 : 0);
}

void TFImpostazioniLunardo::OKClick() {
    TImpostazioniLunardo imp;
    imp.CodFornitore = zel::Trim(cxCodFornitore->Text());
    // The reverse of the constructor's mapping: position 1 stores "CODA", and any other, even no
    // selection, stores "CODN".
    imp.CodiceArticolo = kCodici[cxCodiceArticolo->ItemIndex() == 1 ? 1 : 0];
    imp.MailLunardo = zel::Trim(cxMailLunardo->Text());
    try {
        ScriviImpostazioniLunardo(fileIni_, imp);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // Leaves the window open with what was typed, so the user can try again.
        return;
    }
    Close();
}

void TFImpostazioniLunardo::AnnullaClick() { Close(); }

void TFImpostazioniLunardo::FormKeyDown(Word& Key, TShiftState Shift) { Tasto(*this, Key, Shift); }

void TFImpostazioniLunardo::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
