/*
 * Puts a chosen archive back over the open company's data. The constructor requires an open
 * company, then connects the restore engine to this window's dialogs and status label and to the
 * callbacks of the shared environment. The OK button and outside callers both go through
 * Ripristina, which locks the window while the engine works and unlocks it on success, failure or
 * exception. When the engine asks for a safety copy, the backup window makes it.
 */
#include "app/admin/backup/windows/U_FRipristino.h"

#include "app/admin/backup/windows/U_FBackup.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FRipristino)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRipristino::Classe), true);
constexpr std::string_view kTitolo = "Ripristino archivi";
}  // namespace

const TWindowClass& TFRipristino::Classe() {
    using T = TFRipristino;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRipristino", zel::forms::U_FRipristino, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("BtnSfogliaClick", &T::BtnSfogliaClick).On("BtnOkClick", &T::BtnOkClick)
            .On("BtnAnnullaClick", &T::BtnAnnullaClick).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose);
        c.Component("Label1", &T::Label1).Component("labINFO", &T::labINFO).Component("cxDir", &T::cxDir)
            .Component("IncludiImg", &T::IncludiImg).Component("AnniPrec", &T::AnniPrec)
            .Component("ProgressBar1", &T::ProgressBar1).Component("ProgressBar2", &T::ProgressBar2)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("BtnSfoglia", &T::BtnSfoglia);
        return c;
    }();
    return c;
}

TFRipristino::TFRipristino(TComponent* AOwner, const TAmbienteFinestreBackup& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    g_ = amb_.VarGlob ? amb_.VarGlob() : nullptr;
    if (!g_) throw std::runtime_error("Ripristino: nessuna azienda aperta");
    Label1->SetCaption("Prima di ripristinare viene fatta una copia di sicurezza dei dati attuali nella cartella " +
                       g_->AutoBackupDir() + ".  Da lì si può tornare ai dati di prima del ripristino.");
    const bool dati = g_->CartellaDati() == cdDati;
    IncludiImg->SetVisible(dati);
    AnniPrec->SetVisible(dati);

    TAmbienteRipristino a;
    a.G = g_;
    a.CodiceId = amb_.CodiceId ? amb_.CodiceId() : std::string();
    a.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    a.Domanda = [](const std::string& t) { return DialogoMessaggio(kTitolo, t, 0, "OK", "Annulla") == 1; };
    a.ChiediPassword = [](const std::string& proposta) -> std::optional<std::string> {
        // A cancelled query gives nullopt, which stays distinct from a password left empty. The
        // text is trimmed, so blanks picked up by pasting do not count.
        std::string pw = proposta;
        if (!InputQuery(kTitolo, "Password dell'archivio", pw)) return std::nullopt;
        return zel::Trim(pw);
    };
    a.Stato = [this](const std::string& t) {
        labINFO->SetCaption(t);
        Application().ProcessMessages();
    };
    // These three are handed over as they are, so one left unset in the environment reaches the
    // engine unset.
    a.FermaServizioUtente = amb_.FermaServizioUtente;
    a.ChiudiConnessione = amb_.ChiudiConnessione;
    a.UtentiConnessi = amb_.UtentiConnessi;
    // The safety copy is the backup window's unattended backup, which closes it.
    a.Autobackup = [] {
        // An empty result means no copy was made, and that includes the case where the window
        // could not be created.
        auto* bk = dynamic_cast<TFBackup*>(CreaFinestraUnaVolta("TFBackup"));
        if (!bk) return std::string();
        bk->Show();
        // The backup window closes itself during this call, so bk is not used afterwards.
        return bk->AutobackupArchivio();
    };
    ripristino_ = std::make_unique<TRipristino>(std::move(a));
}

void TFRipristino::FormShow() { labINFO->SetCaption(""); }

void TFRipristino::BtnSfogliaClick() {
    FileDialogRequest r;
    r.Title = std::string(kTitolo);
    r.Filter = "Archivi di backup|*.zip;*.7z;*.ZIP;*.7Z";
    r.InitialDir = g_->AutoBackupDir();
    r.Options = ofFileMustExist;
    // An empty result leaves the path already in the box untouched.
    if (auto f = FileDialogPort().Execute(r)) cxDir->SetText(*f);
}

bool TFRipristino::Ripristina(bool daCompattazione) {
    // Raised before the engine starts, because its status callback processes messages and
    // FormCloseQuery must already be refusing to close.
    inCorso_ = true;
    BtnOk->SetEnabled(false);
    BtnAnnulla->SetEnabled(false);
    bool ok = false;
    try {
        // A hidden box counts as unticked, whatever state it carries, so outside the cdDati folder
        // both options are passed as false.
        ok = ripristino_->Ripristina(zel::Trim(cxDir->Text()), AnniPrec->Visible() && AnniPrec->Checked(),
                                     IncludiImg->Visible() && IncludiImg->Checked(), daCompattazione);
    } catch (...) {
        // Without this reset an exception would leave the window impossible to close.
        inCorso_ = false;
        BtnOk->SetEnabled(true);
        BtnAnnulla->SetEnabled(true);
        throw;
    }
    inCorso_ = false;
    BtnOk->SetEnabled(true);
    BtnAnnulla->SetEnabled(true);
    return ok;
}

void TFRipristino::BtnOkClick() {
    // Closes only after a full restore; otherwise the path and options stay for another attempt.
    if (Ripristina(false)) Close();
}

void TFRipristino::BtnAnnullaClick() { Close(); }

void TFRipristino::FormCloseQuery(bool& CanClose) { CanClose = !inCorso_; }

void TFRipristino::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
