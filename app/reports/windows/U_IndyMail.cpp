/*
 * Composes one e-mail and hands it to TMyMail. The constructor loads the layout and the sender
 * list; callers then add addresses, attachments and the ids the mail refers to, and SpedisciClick
 * gathers everything. Recipients, copies and blind copies are three check lists, each with a
 * button and a text box that takes the list's place while an address is typed; ListaDi leads from
 * either to the list. A sent mail closes the window, a failure leaves it open, and the destructor
 * removes the files entrusted to it.
 */
#include "app/reports/windows/U_IndyMail.h"

#include "platform/os/ShellOpen.h"
#include "platform/ui/FileDialogs.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "platform/ui/Dialogs.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_MyMail.h"
#include "platform/db/OpenDataset.h"

ZEL_FORM(U_IndyMail)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {
const bool registrata = (RegisterWindowClass(&TFIndyMail::Classe), true);

}  // namespace

const TWindowClass& TFIndyMail::Classe() {
    using T = TFIndyMail;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFIndyMail", zel::forms::U_IndyMail, "TShapedForm");
        c.On("SpedisciClick", &T::SpedisciClick).On("AnnullaClick", &T::AnnullaClick)
            .On("CancellaAllegatoClick", &T::CancellaAllegatoClick).On("AllegatiTasto", &T::AllegatiTasto)
            .On("AllegaClick", &T::AllegaClick).On("AllegatiDoppioClick", &T::AllegatiDoppioClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose)
            .On("FileTrascinati", &T::FileTrascinati).On("AggiungiIndirizzoClick", &T::AggiungiIndirizzoClick).On("IndirizzoUscita", &T::IndirizzoUscita)
            .On("DivisoreSpostato", &T::DivisoreSpostato);
        c.Component("cxDa", &T::cxDa).Component("cxA", &T::cxA).Component("cxCC", &T::cxCC).Component("cxCCn", &T::cxCCn)
            .Component("cxAEdit", &T::cxAEdit).Component("cxCCEdit", &T::cxCCEdit).Component("cxCCNEdit", &T::cxCCNEdit)
            .Component("cxAButton", &T::cxAButton).Component("cxCCButton", &T::cxCCButton).Component("cxCCNButton", &T::cxCCNButton)
            .Component("cxOggetto", &T::cxOggetto).Component("cxAllegati", &T::cxAllegati)
            .Component("cxCancellaAllegato", &T::cxCancellaAllegato).Component("cxAllega", &T::cxAllega).Component("cxBOK", &T::cxBOK)
            .Component("cxBAnnulla", &T::cxBAnnulla).Component("cxTesto", &T::cxTesto).Component("cxBar", &T::cxBar)
            .Component("Testata", &T::Testata).Component("Divisore", &T::Divisore).Component("Piede", &T::Piede);
        return c;
    }();
    return c;
}

TFIndyMail::TFIndyMail(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    Divisore->SetCursor(crSizeNS);
    // A first value from the panel heights; AfterConstruction computes it again.
    AdattaMinimo();
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) throw std::logic_error("Zelvora E-mail senza la connessione principale");
    int scelto = -1;
    {
        // The transaction ends with this block, so none stays open while the user writes the mail.
        zel::db::Transaction tr(m->Amb.Dati->Connessione(), zel::db::TransactionAccess::ReadOnly);
        conti_ = PopolaMyEmail(tr, m->AccountMail, scelto);
        tr.Commit();
    }
    // conti_ and the combo box must keep the same order: Account and ScegliAccount use one index
    // for both.
    for (const TVoce& v : conti_) cxDa->Items().Add(v.Descrizione);
    ScegliAccount(scelto);
    // No sender chosen: no account, so no other account's blind copy either.
    if (Account() >= 0) {
        TDbMyMail a(*m->Amb.Dati, Account());
        if (!a.BCC.empty()) AggiungiIndirizzo(*cxCCn, a.BCC, true);
    }
}

void TFIndyMail::AfterConstruction() {
    TShapedForm::AfterConstruction();
    AdattaMinimo();  // the frame is there now
}

TFIndyMail::~TFIndyMail() {
    for (const std::string& f : daCancellare_) {
        // With an error code remove reports a failure instead of throwing, which a destructor must
        // not do. A file that is missing or in use is passed over and the rest are still removed.
        std::error_code ec;
        // A link is removed, never followed.
        fs::remove(f, ec);
    }
}

// An id that is not in the list leaves the present choice as it is.
void TFIndyMail::ScegliAccount(int id) {
    for (std::size_t i = 0; i < conti_.size(); ++i)
        if (conti_[i].Valore == id) cxDa->SetItemIndex(static_cast<int>(i));
}

int TFIndyMail::Account() const {
    const int i = cxDa->ItemIndex();
    // The index is checked before the conversion: -1 as an unsigned number would be far beyond the
    // vector.
    return i >= 0 && i < static_cast<int>(conti_.size()) ? conti_[static_cast<std::size_t>(i)].Valore : -1;
}

// Loads the addresses of one customer ('C') or supplier ('F') into the three lists. Preferred
// rows, with PRE at 1, come first and are checked as recipients; in the copy lists the addresses
// are only offered.
void TFIndyMail::Indirizzi(char chi, int id) {
    TModuloReport* m = ModuloReport();
    zel::db::Transaction tr(m->Amb.Dati->Connessione(), zel::db::TransactionAccess::ReadOnly);
    auto ds = zel::db::OpenDataset(tr, "SELECT EMAIL, PRE FROM EMAIL WHERE CHI = :CHI AND ID_CHI = :ID AND EMAIL <> '' ORDER BY PRE DESC",
                                   {{"CHI", std::string(1, chi)}, {"ID", id}});
    // The rows are read below, after the commit, so ds must not depend on the open transaction.
    tr.Commit();
    std::vector<std::pair<std::string, bool>> righe;
    // Record numbers run from 1 to RecordCount.
    for (int r = 1; r <= ds.RecordCount(); ++r) {
        ds.SetRecNo(r);
        std::string e = ds.FieldByName("EMAIL").AsString();
        e.erase(0, e.find_first_not_of(' '));
        e.erase(e.find_last_not_of(' ') + 1);
        // Tested again after trimming, which can leave nothing of an address made of blanks.
        if (!e.empty()) righe.emplace_back(e, ds.FieldByName("PRE").AsInteger() == 1);
    }
    // Only the recipients are cleared. The copy lists keep their entries, among them the sender's
    // blind copy added by the constructor.
    cxA->Items().Clear();
    bool preferito = false;
    for (const auto& [e, pre] : righe) {
        AggiungiIndirizzo(*cxA, e, pre);
        preferito = preferito || pre;
        AggiungiIndirizzo(*cxCC, e, false);
        AggiungiIndirizzo(*cxCCn, e, false);
    }
    // A supplier without a preferred address gets the first one.
    if (chi == 'F' && !preferito && cxA->Items().Count() > 0) cxA->SetChecked(0, true);
}

std::string TFIndyMail::TestoLista(const TCheckListBox& lista) {
    std::string s;
    // The separator goes before each checked item except the first, so none is left at the end: of
    // "one", "two" and "three" with the first and last checked, the result is "one;three".
    for (int i = 0; i < lista.Items().Count(); ++i)
        if (lista.Checked(i)) s += (s.empty() ? "" : ";") + lista.Items()[i];
    return s;
}

void TFIndyMail::AggiungiIndirizzo(TCheckListBox& lista, const std::string& indirizzo, bool spuntato) {
    int i = lista.Items().IndexOf(indirizzo);
    if (i < 0) i = lista.Items().Add(indirizzo);
    // An address already checked stays so when spuntato is false; nothing here removes a check.
    if (spuntato) lista.SetChecked(i, true);
}

TCheckListBox& TFIndyMail::ListaDi(TObject* c) const {
    // The button and the text box of a group lead to the same list. Whatever is not in the first
    // two groups belongs to the blind copies.
    if (c == cxAButton || c == cxAEdit) return *cxA;
    if (c == cxCCButton || c == cxCCEdit) return *cxCC;
    return *cxCCn;
}

void TFIndyMail::AggiungiIndirizzoClick(TObject* Sender) {
    TCheckListBox& lista = ListaDi(Sender);
    TEdit* e = &lista == cxA ? cxAEdit : &lista == cxCC ? cxCCEdit : cxCCNEdit;
    lista.SetVisible(false);
    e->SetVisible(true);
    // The focus matters because leaving the box is what ends the entry, through IndirizzoUscita.
    if (e->CanFocus()) e->SetFocus();
}

void TFIndyMail::IndirizzoUscita(TObject* Sender) {
    if (auto* e = dynamic_cast<TEdit*>(Sender)) ConfermaIndirizzo(*e);
}

void TFIndyMail::ConfermaIndirizzo(TEdit& edit) {
    TCheckListBox& lista = ListaDi(&edit);
    std::string t = edit.Text();
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    // The box is emptied and the list brought back before the text is judged, so an empty or
    // refused address restores the list too. A second call for the same box finds no text and
    // stops.
    edit.SetText("");
    edit.SetVisible(false);
    lista.SetVisible(true);
    if (t.empty()) return;
    if (EmailValida(t)) AggiungiIndirizzo(lista, t, true);
    else MessaggioAttenzione("Scrivere un indirizzo mail valido del destinatario");
}

void TFIndyMail::SetID_CLI_indy(int id) {
    // Kept for SpedisciClick, which passes it on with the mail; it stays 0 when no customer was
    // set.
    idCli_ = id;
    Indirizzi('C', id);
}

void TFIndyMail::SetID_FOR_indy(int id) {
    idFor_ = id;
    Indirizzi('F', id);
}

void TFIndyMail::AllegaFile(const std::string& path) {
    cxAllegati->Items().Add(path);
}

void TFIndyMail::AllegaFileCancella(const std::string& path) {
    AllegaFile(path);
    // Remembered apart from the attachment list, so taking the entry off the list does not cancel
    // the deletion.
    daCancellare_.push_back(path);
}

void TFIndyMail::SpedisciClick() {
    TModuloReport* m = ModuloReport();
    if (!m) return;
    // An address still in its text box has not reached its list yet; confirming it here lets
    // TestoLista find it.
    for (TEdit* e : {cxAEdit, cxCCEdit, cxCCNEdit})
        if (e->Visible() || !e->Text().empty()) ConfermaIndirizzo(*e);
    // Blocks a second click during the sending; only a failure enables it again.
    cxBOK->SetEnabled(false);
    bool fatta = false;
    try {
        // A copy, so the SalvaEmail value read from the database counts for this mail and leaves
        // the module's options unchanged. Without those variables the module's own value stands.
        TOpzioniMail o = m->Mail;
        if (m->VarDB)
            if (TVariabiliDB* v = m->VarDB()) o.SalvaEmail = v->SALVA_EMAIL() == 1;
        TMyMail mail(*m->Amb.Dati, Account(), o);
        mail.A = TestoLista(*cxA);
        mail.CC = TestoLista(*cxCC);
        mail.CCN = TestoLista(*cxCCn);
        mail.OGGETTO = cxOggetto->Text();
        mail.ID_CLI = idCli_;
        mail.ID_FOR = idFor_;
        mail.ID_DOC = idDoc_;
        mail.ID_ORD = idOrd_;
        mail.ID_CARICO = idCarico_;
        cxBar->SetRange(0, 100);
        cxBar->SetPosition(0);
        cxBar->SetVisible(true);
        // Multiplies before dividing, in 64 bits: 50 of 200 gives 5000 / 200 = 25, where dividing
        // first would give 0. An unknown total of 0 is skipped, as it cannot be a divisor.
        mail.Progresso = [this](std::int64_t tot, std::int64_t fatto) {
            if (tot > 0) cxBar->SetPosition(static_cast<int>(fatto * 100 / tot));
        };
        std::vector<std::string> allegati;
        for (int i = 0; i < cxAllegati->Items().Count(); ++i) allegati.push_back(cxAllegati->Items()[i]);
        std::string corpo;
        // Line breaks go between the lines, not after the last: three lines get two, and an empty
        // text gives an empty body.
        for (int i = 0; i < cxTesto->Lines().Count(); ++i) corpo += (i ? "\r\n" : "") + cxTesto->Lines()[i];
        mail.MandaMail(corpo, allegati);
        // Set before mail.Close. If closing fails, the error is shown but the mail still counts as
        // sent, and the window does not offer to send it again.
        fatta = true;
        mail.Close();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
    cxBar->SetPosition(0);
    cxBar->SetVisible(false);
    if (fatta) {
        // Set before Close, because closing leads to FormClose and the release of the window.
        spedita_ = true;
        Close();
    } else {
        cxBOK->SetEnabled(true);
    }
}

void TFIndyMail::AnnullaClick() {
    Close();
}

void TFIndyMail::CancellaAllegatoClick() {
    const int i = cxAllegati->ItemIndex();
    if (i < 0) return;
    // Only the list entry is deleted; the file itself is not touched here.
    if (DialogoMessaggio("Attenzione !", "Cancellare l'allegato:\r\n" + cxAllegati->Items()[i] + "?", 0, "OK", "Annulla") == 1)
        cxAllegati->Items().Delete(i);
}

void TFIndyMail::AllegaClick() {
    TOpenDialog d(this);
    d.SetTitle("Allegati");
    d.SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);
    if (d.Execute()) AllegaFile(d.FileName());
}

void TFIndyMail::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files) AllegaFile(f);
}

void TFIndyMail::ApriAllegato(const std::string& path) {
    try {
        // An attachment that cannot be opened gives a warning and the composition goes on.
        zel::os::OpenWithSystem(path);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFIndyMail::AllegatiDoppioClick() {
    const int i = cxAllegati->ItemIndex();
    if (i >= 0 && i < cxAllegati->Items().Count()) ApriAllegato(cxAllegati->Items()[i]);
}

void TFIndyMail::AllegatiTasto(Word& key, TShiftState) {
    if (key == VK_DELETE || key == VK_BACK) CancellaAllegatoClick();
}

void TFIndyMail::TastoGiu(Word& key, TShiftState shift) {
    // The text takes every key it gets.
    if (ActiveControl() == cxTesto) return;
    if (key == VK_ESCAPE) {
        // Zero marks the key as handled, so the focused control does not act on it as well.
        key = 0;
        Close();
    } else if (key == VK_RETURN) {
        key = 0;
        if (TWinControl* n = FindNextControl(ActiveControl(), !shift.Contains(ssShift))) SetActiveControl(n);
    }
}

void TFIndyMail::AdattaMinimo() {
    // The text keeps 44 pixels under a header however tall the splitter made it.
    const int cornice = Height() - (TP1 ? TP1->Height() : ClientHeight());
    // The minimum counts the whole window, so the frame is added to the panels. With header 300,
    // splitter 5, buttons 40 and frame 30 it is 419; with a header of 200 the sum is 319 and the
    // floor of 400 applies.
    SetMinHeight(std::max(400, Testata->Height() + Divisore->Height() + Piede->Height() + 44 + cornice));
}

void TFIndyMail::DivisoreSpostato(TObject*) {
    AdattaMinimo();
}

void TFIndyMail::FormClose(TCloseAction& Action) {
    // Freeing the window runs the destructor, and with it the removal of the entrusted files.
    Action = TCloseAction::caFree;
}

TFIndyMail* ApriComposizione() {
    // Built with the program's window frame.
    auto* f = zel::ui::CreateForm<TFIndyMail>(nullptr);
    // Gives each window a name of its own, FIndyMail_1, FIndyMail_2 and so on, so several can be
    // open under the same owner.
    static int contatore = 0;
    f->SetName("FIndyMail_" + std::to_string(++contatore));
    // The application becomes the owner; the caller uses the pointer but must not delete it.
    Application().InsertComponent(f);
    return f;
}

}  // namespace zelvora
