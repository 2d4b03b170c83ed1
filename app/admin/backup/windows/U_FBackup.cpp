/*
 * Edits backup settings and runs backups from one window with several pages. The constructor takes
 * the open company's settings, builds the backup engine with callbacks into this window, and fills
 * the controls while carico_ is true so that the change handlers ignore the filling. Later edits
 * raise one flag per kind of backup, and OK reads those flags to decide whether to make an
 * archive, save schedules or both. An unattended run skips the pages and closes the window itself.
 * PuoiChiudere is false during a run, because status updates process messages and a close request
 * could arrive halfway.
 */
#include "app/admin/backup/windows/U_FBackup.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <zint.h>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/admin/backup/windows/U_FRipristino.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_FBackup)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {
const bool registrata = (RegisterWindowClass(&TFBackup::Classe), true);
}  // namespace

zel::ui::TBitmap CodiceQR(const std::string& testo) {
    // The deleter frees the symbol together with its bitmap, on the throw below as well as on
    // return, so the pixels must be copied out before this function ends.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = BARCODE_QRCODE;
    s->option_1 = 2;  // error correction M
    s->scale = 2;     // zint's scale 2: 4 pixels a module
    s->show_hrt = 0;
    s->whitespace_width = s->whitespace_height = 4;  // the quiet zone readers need
    const int rc = ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(testo.data()),
                                              static_cast<int>(testo.size()), 0);
    // Codes below ZINT_ERROR are warnings, which still leave a usable bitmap, so only real errors
    // or a missing bitmap throw.
    if (rc >= ZINT_ERROR || !s->bitmap) throw std::runtime_error(std::string("Codice QR: ") + s->errtxt);
    zel::ui::TBitmap b(s->bitmap_width, s->bitmap_height);
    for (int y = 0; y < s->bitmap_height; ++y)
        for (int x = 0; x < s->bitmap_width; ++x) {
            // Three bytes a pixel with no padding between rows: at width 100, pixel (5, 2) starts
            // at 3 * (2 * 100 + 5) = 615. The cast makes the multiplication run in size_t instead
            // of int.
            const unsigned char* px = s->bitmap + 3 * (static_cast<std::size_t>(y) * s->bitmap_width + x);
            // Packs the bytes as alpha, red, green, blue with alpha full: a white pixel (255, 255,
            // 255) becomes 0xFFFFFFFF and a black one 0xFF000000.
            b.SetPixel(x, y, 0xFF000000u | (px[0] << 16) | (px[1] << 8) | px[2]);
        }
    return b;
}

const TWindowClass& TFBackup::Classe() {
    using T = TFBackup;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBackup", zel::forms::U_FBackup, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("ManualeClick", &T::ManualeClick)
            .On("GiornalieroClick", &T::GiornalieroClick).On("SettimanaleClick", &T::SettimanaleClick)
            .On("SafeSyncClick", &T::SafeSyncClick).On("TestWebDavClick", &T::TestWebDavClick)
            .On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        // Each string ties a control's name to the member that will point to it, so a rename must
        // be made on both sides. The seven day boxes are not listed here: the constructor looks
        // them up by name.
        c.Component("BtnManuale", &T::BtnManuale).Component("BtnGiornaliero", &T::BtnGiornaliero)
            .Component("BtnSettimanale", &T::BtnSettimanale).Component("BtnCloud", &T::BtnCloud)
            .Component("BtnPassword", &T::BtnPassword).Component("Pagine", &T::Pagine)
            .Component("PagManuale", &T::PagManuale).Component("PagGiornaliero", &T::PagGiornaliero)
            .Component("PagSettimanale", &T::PagSettimanale).Component("PagCloud", &T::PagCloud)
            .Component("PagPassword", &T::PagPassword).Component("cxDir", &T::cxDir).Component("cxDirG", &T::cxDirG)
            .Component("cxDirS", &T::cxDirS).Component("AnniPrec", &T::AnniPrec).Component("IncludiImg", &T::IncludiImg)
            .Component("IncludiRep", &T::IncludiRep).Component("SevenZip", &T::SevenZip)
            .Component("DayBkTime", &T::DayBkTime).Component("WeekBkTime", &T::WeekBkTime)
            .Component("PwG", &T::PwG).Component("SevenZipG", &T::SevenZipG).Component("IncludiRepG", &T::IncludiRepG)
            .Component("IncludiImgG", &T::IncludiImgG).Component("AnniPrecG", &T::AnniPrecG)
            .Component("PwS", &T::PwS).Component("SevenZipS", &T::SevenZipS).Component("IncludiRepS", &T::IncludiRepS)
            .Component("IncludiImgS", &T::IncludiImgS).Component("AnniPrecS", &T::AnniPrecS)
            .Component("SafeSync", &T::SafeSync).Component("WebDavUrl", &T::WebDavUrl)
            .Component("SafeSyncUser", &T::SafeSyncUser).Component("SafeSyncPw", &T::SafeSyncPw)
            .Component("LabPw", &T::LabPw).Component("QrPw", &T::QrPw).Component("LabNotaPw", &T::LabNotaPw).Component("labINFO", &T::labINFO)
            .Component("labStatoG", &T::labStatoG).Component("labStatoS", &T::labStatoS)
            .Component("ProgressBar1", &T::ProgressBar1).Component("ProgressBar2", &T::ProgressBar2)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("BtnTestWebDav", &T::BtnTestWebDav);
        return c;
    }();
    return c;
}

TFBackup::TFBackup(TComponent* AOwner, const TAmbienteFinestreBackup& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Builds the names Giorno0 to Giorno6, so a box's index is also its index in the weekly
    // settings. It has to follow LoadForm, which creates the components searched here.
    for (int i = 0; i < 7; ++i) Giorni[static_cast<std::size_t>(i)] =
        dynamic_cast<TCheckBox*>(FindComponent("Giorno" + std::to_string(i)));
    // A borrowed pointer that this class never deletes. The check below lets every later method
    // use g_ without testing it again.
    g_ = amb_.VarGlob ? amb_.VarGlob() : nullptr;
    if (!g_) throw std::runtime_error("Backup: nessuna azienda aperta");
    TAmbienteBackup a;
    a.G = g_;
    // An unset callback gives an empty string here, because calling an empty std::function would
    // throw.
    a.CodiceId = amb_.CodiceId ? amb_.CodiceId() : std::string();
    a.RagSoc = amb_.RagSoc ? amb_.RagSoc() : std::string();
    a.Avviso = [this](const std::string& t) { Avvisa(t); };
    // Processing messages lets the caption repaint while the backup occupies this thread. It also
    // lets clicks through, which is why BtnOkClick disables its buttons and lowers PuoiChiudere
    // before starting.
    a.Stato = [this](const std::string& t) {
        labINFO->SetCaption(t);
        Application().ProcessMessages();
    };
    a.Debug = [](const std::string& t) { MessaggioDebug(t); };
    // Cancelling the query gives the same empty string as confirming an empty one, so the engine
    // cannot tell the two apart.
    a.ChiediPasswordAdmin = [] {
        std::string pw;
        return InputQuery("Backup archivi", "Password di amministrazione del database", pw) ? pw : std::string();
    };
    // An unattended backup hands its archive to an open restore window whose
    // file is not a backup archive (the maintenance compaction restores it).
    a.ArchivioFatto = [](const std::string& archivio) {
        // With no restore window open the cast gives null and the archive's path is simply not
        // passed on.
        if (auto* r = dynamic_cast<TFRipristino*>(IstanzaFinestra("TFRipristino"));
            r && !NomeArchivioBackup(r->cxDir->Text()))
            r->cxDir->SetText(archivio);
    };
    backup_ = std::make_unique<TBackup>(std::move(a));

    // Manual page.
    const TOpzioniBackup o = backup_->OpzioniSalvate();
    cxDir->SetText(o.Directory);
    SevenZip->SetChecked(o.SevenZip);
    // Outside the cdDati folder these three choices are hidden. They may still carry a stored
    // tick, so BtnOkClick checks the folder again and does not rely on the boxes alone.
    const bool anniVecchi = g_->CartellaDati() != cdDati;
    for (TCheckBox* c : {AnniPrec, IncludiImg, IncludiRep}) c->SetVisible(!anniVecchi);
    AnniPrec->SetChecked(o.AnniPrec);
    IncludiImg->SetChecked(o.IncludiImg);
    IncludiRep->SetChecked(o.IncludiRep);
    // Daily, weekly and cloud pages.
    const TImpostazioniGiornaliere d = LeggiGiornaliero(*g_);
    DayBkTime->SetTime(d.Ora);
    cxDirG->SetText(d.Directory);
    PwG->SetChecked(d.Pw);
    SevenZipG->SetChecked(d.SevenZip);
    IncludiRepG->SetChecked(d.IncludiRep);
    IncludiImgG->SetChecked(d.IncludiImg);
    AnniPrecG->SetChecked(d.AnniPrec);
    const TImpostazioniSettimanali s = LeggiSettimanale(*g_);
    for (std::size_t i = 0; i < 7; ++i) Giorni[i]->SetChecked(s.Giorni[i]);
    WeekBkTime->SetTime(s.Ora);
    cxDirS->SetText(s.Directory);
    PwS->SetChecked(s.Pw);
    SevenZipS->SetChecked(s.SevenZip);
    IncludiRepS->SetChecked(s.IncludiRep);
    IncludiImgS->SetChecked(s.IncludiImg);
    AnniPrecS->SetChecked(s.AnniPrec);
    // What the scheduler really holds, which the stored settings may not match;
    // a task they plan and the scheduler lacks is made again by OK.
    bool mancaG = false, mancaS = false;
    {
        // One scheduler object serves both queries and is released at the end of this block, well
        // before OK asks for its own.
        auto p = Pianificatore();
        labStatoG->SetCaption(DescriviStato(*p, "ZelBackupDay", GiornalieroAttivo(d), &mancaG));
        labStatoS->SetCaption(DescriviStato(*p, "ZelBackupWeek", SettimanalePianificato(s), &mancaS));
    }
    // The WebDAV box opens unticked with its fields empty.
    SafeSync->SetChecked(false);
    WebDavUrl->SetText("");
    SafeSyncUser->SetText("");
    SafeSyncPw->SetText("");
    // Password page: the day's password and what it is worth.
    LabPw->SetCaption(backup_->Backup_Pw());
    QrPw->Picture().Assign(CodiceQR(backup_->Backup_Pw()));
    LabNotaPw->SetCaption(std::string(NotaPasswordBackup));
    Pagine->SetActivePage(PagManuale);
    // Called directly, because the click handlers that normally call it return early while carico_
    // is true.
    AbilitaPagine();
    // From here on a change in a control counts as an edit. The three flags are set after this, so
    // they start from known values whatever the filling did.
    carico_ = false;
    ModificatoManuale = false;
    // Starting as modified makes OK save this page even if the user never opens it.
    ModificatoGiornaliero = mancaG;
    ModificatoSettimanale = mancaS;
}

void TFBackup::Avvisa(const std::string& t) const { MessaggioAttenzione(t); }

// A factory set in the environment takes precedence over the system's scheduler, which lets a
// caller substitute its own. The caller owns the result.
std::unique_ptr<IPianificatore> TFBackup::Pianificatore() const {
    return amb_.Pianificatore ? amb_.Pianificatore() : PianificatoreDiSistema();
}

// Picks the page by comparing the sender with the five buttons; any other sender leaves the
// current page in front. The sender's button is then pressed down so that it matches the page.
void TFBackup::PaginaClick(TObject* Sender) {
    if (Sender == BtnManuale) Pagine->SetActivePage(PagManuale);
    else if (Sender == BtnGiornaliero) Pagine->SetActivePage(PagGiornaliero);
    else if (Sender == BtnSettimanale) Pagine->SetActivePage(PagSettimanale);
    else if (Sender == BtnCloud) Pagine->SetActivePage(PagCloud);
    else if (Sender == BtnPassword) Pagine->SetActivePage(PagPassword);
    if (auto* b = dynamic_cast<TSpeedButton*>(Sender)) b->SetDown(true);
}

// Needs no call to AbilitaPagine, since no control on the manual page is switched on or off by
// another one's value.
void TFBackup::ManualeClick() {
    if (!carico_) ModificatoManuale = true;
}
// Runs on each edit of the page, because the edit may be the very one that turns the daily backup
// on or off, and the other controls must follow at once.
void TFBackup::GiornalieroClick() {
    if (carico_) return;
    ModificatoGiornaliero = true;
    AbilitaPagine();
}
void TFBackup::SettimanaleClick() {
    if (carico_) return;
    ModificatoSettimanale = true;
    AbilitaPagine();
}

// Unticking has to empty the three fields, because Giornaliero() reads the fields and not the
// tick. The WebDAV target is part of the daily settings, so a change here marks the daily page as
// modified.
void TFBackup::SafeSyncClick() {
    if (!SafeSync->Checked()) {
        WebDavUrl->SetText("");
        SafeSyncUser->SetText("");
        SafeSyncPw->SetText("");
    }
    GiornalieroClick();
}

// Reads the page as it stands on screen. Both AbilitaPagine and the saving in BtnOkClick use it,
// so the controls are switched by the same values that would be stored.
TImpostazioniGiornaliere TFBackup::Giornaliero() const {
    TImpostazioniGiornaliere d;
    d.Ora = zel::TimeOf(DayBkTime->Time());
    d.Directory = cxDirG->Text();
    d.AnniPrec = AnniPrecG->Checked();
    d.IncludiImg = IncludiImgG->Checked();
    d.IncludiRep = IncludiRepG->Checked();
    d.Pw = PwG->Checked();
    d.SevenZip = SevenZipG->Checked();
    // The window has no control for this setting, so saving the daily page stores false.
    d.GDrive = false;
    d.SafeSyncURL = WebDavUrl->Text();
    d.SafeSyncUser = SafeSyncUser->Text();
    d.SafeSyncPw = SafeSyncPw->Text();
    return d;
}

TImpostazioniSettimanali TFBackup::Settimanale() const {
    TImpostazioniSettimanali s;
    for (std::size_t i = 0; i < 7; ++i) s.Giorni[i] = Giorni[i]->Checked();
    s.Ora = zel::TimeOf(WeekBkTime->Time());
    s.Directory = cxDirS->Text();
    s.AnniPrec = AnniPrecS->Checked();
    s.IncludiImg = IncludiImgS->Checked();
    s.IncludiRep = IncludiRepS->Checked();
    s.Pw = PwS->Checked();
    s.SevenZip = SevenZipS->Checked();
    return s;
}

// While no time (daily) or no day (weekly) is set, the page's other controls are off.
void TFBackup::AbilitaPagine() {
    // The time picker is left out of the list: it is what turns the page on, so disabling it would
    // leave no way back.
    const bool g = GiornalieroAttivo(Giornaliero());
    for (TControl* c : std::initializer_list<TControl*>{cxDirG, PwG, SevenZipG, IncludiRepG, IncludiImgG, AnniPrecG})
        c->SetEnabled(g);
    // Here the day boxes stay enabled and the time picker is switched with the rest, since a
    // ticked day is what turns the weekly page on.
    const bool s = SettimanaleAttivo(Settimanale());
    for (TControl* c : std::initializer_list<TControl*>{cxDirS, WeekBkTime, PwS, SevenZipS, IncludiRepS, IncludiImgS,
                                                        AnniPrecS})
        c->SetEnabled(s);
}

void TFBackup::TestWebDavClick() {
    try {
        // Uses the text on screen, so a target can be tried before it is saved. A failure becomes
        // a warning and the window stays open.
        ShowMessage(TestWebDav(WebDavUrl->Text(), SafeSyncUser->Text(), SafeSyncPw->Text(), g_->ScambioDir()));
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

// Works in two steps, the archive first and the schedules second. If the archive fails, the
// schedules are not saved and the flags keep their values, so pressing OK again repeats the whole
// work.
void TFBackup::BtnOkClick() {
    PuoiChiudere = false;
    BtnOk->SetEnabled(false);
    BtnAnnulla->SetEnabled(false);
    bool fatto = true;
    try {
        // The page in front counts as well as the flag: OK pressed right after opening makes a
        // backup with the stored choices, while OK on the daily page makes one only if the manual
        // page was edited before.
        if (ModificatoManuale || Pagine->ActivePage() == PagManuale) {
            TOpzioniBackup o;
            o.Directory = zel::Trim(cxDir->Text());
            const bool dati = g_->CartellaDati() == cdDati;
            o.AnniPrec = dati && AnniPrec->Checked();
            o.IncludiImg = dati && IncludiImg->Checked();
            o.IncludiRep = dati && IncludiRep->Checked();
            o.SevenZip = SevenZip->Checked();
            ProgressBar2->SetPosition(0);
            fatto = backup_->EseguiBackup(o);  // a failure has been shown: the window stays
            ProgressBar2->SetPosition(fatto ? 100 : 0);
        }
        if (fatto && (ModificatoGiornaliero || ModificatoSettimanale)) {
            auto p = Pianificatore();
            TInterazionePianificazione ui;
            ui.Avviso = [this](const std::string& t) { Avvisa(t); };
            // Asked once for both pages.
            auto risposta = std::make_shared<std::optional<bool>>();
            ui.Domanda = [risposta](const std::string& t) {
                // The first answer is kept and given again whatever the later text says: after a
                // yes for the daily task, the weekly one gets true without a second box. Only
                // result 1, the first button, counts as yes.
                if (!*risposta) *risposta = DialogoMessaggio("Backup archivi", t, 0, "Sì", "No") == 1;
                return **risposta;
            };
            // Only modified pages are written, so an untouched one keeps its stored settings and
            // its task.
            if (ModificatoGiornaliero) SalvaGiornaliero(*g_, Giornaliero(), *p, ui);
            if (ModificatoSettimanale) SalvaSettimanale(*g_, Settimanale(), *p, ui);
        }
    } catch (...) {
        // The window is unlocked before the exception goes on; otherwise FormCloseQuery would
        // refuse every later attempt to close it.
        PuoiChiudere = true;
        BtnOk->SetEnabled(true);
        BtnAnnulla->SetEnabled(true);
        throw;
    }
    PuoiChiudere = true;
    BtnOk->SetEnabled(true);
    BtnAnnulla->SetEnabled(true);
    if (fatto) Close();
}

void TFBackup::BtnAnnullaClick() { Close(); }

void TFBackup::FormCloseQuery(bool& CanClose) { CanClose = PuoiChiudere; }

// The window is released after closing, so a caller must not keep its pointer once pending
// messages have been processed.
void TFBackup::FormClose(TCloseAction& Action) { Action = caFree; }

void TFBackup::Autobackup() { (void)AutobackupArchivio(); }

// Runs the engine's unattended backup and closes the window whether it succeeds or throws; in the
// second case the exception still reaches the caller.
std::string TFBackup::AutobackupArchivio() {
    PuoiChiudere = false;
    Application().ProcessMessages();
    std::string archivio;
    try {
        archivio = backup_->Autobackup();
    } catch (...) {
        PuoiChiudere = true;
        Close();
        throw;
    }
    // Must be set before Close(), or FormCloseQuery would refuse and the window would stay. The
    // path is held in a local string, so it does not depend on the window that is closing.
    PuoiChiudere = true;
    Close();
    return archivio;
}

}  // namespace zelvora
