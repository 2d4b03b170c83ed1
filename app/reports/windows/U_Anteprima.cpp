/*
 * Shows a prepared report page by page and sends it to a print queue, a PDF file or a new mail.
 * ApriAnteprima creates the window and hands it to the application; Mostra then stores the report
 * and the options, and Disegna brings picture, caption and buttons in line with the current page.
 * The report is shared with whoever prepared it, and the output actions work on the whole of it,
 * not on the page in view. Two optional callbacks from the options link back to the caller: one
 * runs after a print, the other after the window has closed.
 */
#include "app/reports/windows/U_Anteprima.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <filesystem>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/core/Text.h"
#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_Anteprima)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the class while statics are initialised; the comma expression merely supplies a value
// to store.
const bool registrata = (RegisterWindowClass(&TFAnteprima::Classe), true);
}

// Built once, at the first call, and shared afterwards. The strings tie handlers and controls to
// the layout, so renaming one means changing both sides.
const TWindowClass& TFAnteprima::Classe() {
    using T = TFAnteprima;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAnteprima", zel::forms::U_Anteprima, "TShapedForm");
        c.On("PrimaClick", &T::PrimaClick).On("DopoClick", &T::DopoClick).On("StampaClick", &T::StampaClick)
            .On("PdfClick", &T::PdfClick).On("MailClick", &T::MailClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("BtnPrima", &T::BtnPrima).Component("BtnDopo", &T::BtnDopo).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnPdf", &T::BtnPdf).Component("BtnMail", &T::BtnMail).Component("LabPagina", &T::LabPagina).Component("Pagina", &T::Pagina)
            .Component("cxStampante", &T::cxStampante).Component("cxCopie", &T::cxCopie);
        return c;
    }();
    return c;
}

TFAnteprima::TFAnteprima(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, so nothing may touch them before
    // this line.
    LoadForm(*this, Classe());
}

void TFAnteprima::Mostra(std::shared_ptr<zel::report::PreparedReport> report, const TOpzioniAnteprima& opzioni) {
    report_ = std::move(report);
    titolo_ = opzioni.Titolo;
    chiusa_ = opzioni.Chiusa;
    stampata_ = opzioni.Stampata;
    pagina_ = 0;
    SetCaption("Anteprima - " + titolo_);
    cxStampante->Items().Clear();
    int scelta = 0;
    for (const std::string& coda : zel::report::PrintQueues()) {
        // The count is taken before the entry is added, so it is the index this queue is about to
        // get. Without a match the first entry stays chosen.
        if (coda == opzioni.Stampante) scelta = cxStampante->Items().Count();
        cxStampante->Items().Add(coda);
    }
    // With no queues the index is -1, which StampaClick answers with a warning.
    cxStampante->SetItemIndex(cxStampante->Items().Count() ? scelta : -1);
    cxCopie->SetText(std::to_string(std::max(1, opzioni.Copie)));
    Disegna();
}

// Called after each change of page or report. pagina_ counts from 0 and is shown from 1: with 3
// pages, index 2 reads "Pagina 3 di 3" and disables the next button.
void TFAnteprima::Disegna() {
    const int n = report_ ? static_cast<int>(report_->pages.size()) : 0;
    LabPagina->SetCaption(n ? "Pagina " + std::to_string(pagina_ + 1) + " di " + std::to_string(n) : "Nessuna pagina");
    BtnPrima->SetEnabled(pagina_ > 0);
    BtnDopo->SetEnabled(pagina_ + 1 < n);
    BtnStampa->SetEnabled(n > 0);
    BtnPdf->SetEnabled(n > 0);
    BtnMail->SetEnabled(n > 0);
    if (!n) {
        Pagina->Picture().Clear();
        return;
    }
    QImage img = zel::report::RenderPage(*report_, pagina_, 110);
    // The image goes through PNG in memory because the picture control is filled from encoded
    // bytes.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Pagina->Picture().LoadFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The bounds are tested here and in DopoClick as well as on the buttons, since TastoGiu calls both
// methods directly.
void TFAnteprima::PrimaClick() {
    if (pagina_ > 0) --pagina_;
    Disegna();
}

void TFAnteprima::DopoClick() {
    if (report_ && pagina_ + 1 < static_cast<int>(report_->pages.size())) ++pagina_;
    Disegna();
}

namespace {
std::string CartellaUscita() {
    TModuloReport* m = ModuloReport();
    if (m && !m->ScambioDir.empty()) return m->ScambioDir;
    return std::filesystem::temp_directory_path().string();
}
// The title as a file name: a separator ("n. 1/A del 10/03/2026") would lead elsewhere.
std::string NomeFile(std::string titolo) {
    for (char& c : titolo)
        if (c == '/' || c == '\\') c = '-';
    // An empty title or a dot name would not give a usable file name, so a fixed one takes its
    // place; "1/A" has become "1-A" by now.
    return titolo.empty() || titolo == "." || titolo == ".." ? std::string("Stampa") : titolo;
}
}  // namespace

void TFAnteprima::StampaClick() {
    if (!report_) return;
    const std::string testo = zel::Trim(cxCopie->Text());
    const auto letto = InteroDigitato(testo);
    // Text that is not a number becomes 0 and so fails the same range check as 0 or 1000.
    const int copie = letto.value_or(0);
    if (testo.empty() || copie < 1 || copie > 999) {
        MessaggioAttenzione("Il numero di copie \"" + testo + "\" non è valido: scrivere un numero da 1 a 999");
        return;
    }
    const int i = cxStampante->ItemIndex();
    if (i < 0 || i >= cxStampante->Items().Count()) {
        MessaggioAttenzione("Nessuna stampante disponibile: il documento non è stato stampato");
        return;
    }
    const std::string coda = cxStampante->Items()[i];
    try {
        const std::string lavoro = zel::report::PrintReport(*report_, coda, copie, titolo_);
        // Called only once PrintReport has returned without throwing; the text it gives back is
        // added to the message.
        const std::string anche = stampata_ ? stampata_(coda, copie) : std::string();
        ShowMessage("Inviato alla stampante " + coda + ": " + std::to_string(copie) + (copie == 1 ? " copia" : " copie") +
                    (lavoro.empty() ? std::string() : " (lavoro " + lavoro + ")") + anche);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFAnteprima::PdfClick() {
    if (!report_) return;
    std::string pdf = (std::filesystem::path(CartellaUscita()) / (NomeFile(titolo_) + ".pdf")).string();
    try {
        zel::report::WritePdf(*report_, pdf);
        ShowMessage("Salvato il file " + pdf);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFAnteprima::MailClick() {
    if (!report_) return;
    // On a case-sensitive file system the upper-case extension keeps this file apart from the one
    // PdfClick saves, which matters because this one is deleted after mailing.
    std::string pdf = (std::filesystem::path(CartellaUscita()) / (NomeFile(titolo_) + ".PDF")).string();
    try {
        zel::report::WritePdf(*report_, pdf);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    TFIndyMail* m = ApriComposizione();
    m->cxOggetto->SetText(titolo_);
    m->AllegaFileCancella(pdf);
    m->Show();
}

void TFAnteprima::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
    else if (key == VK_NEXT || key == VK_RIGHT) DopoClick();
    else if (key == VK_PRIOR || key == VK_LEFT) PrimaClick();
}

void TFAnteprima::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
    // Once the preview is gone: a question it brings must not sit over it.
    if (auto chiusa = std::move(chiusa_)) Application().Post(std::move(chiusa));
}

TFAnteprima* ApriAnteprima(std::shared_ptr<zel::report::PreparedReport> report, const TOpzioniAnteprima& opzioni) {
    auto* f = new TFAnteprima(nullptr);
    // Several may be open at once: each gets a name of its own under the application.
    static int contatore = 0;
    f->SetName("FAnteprima_" + std::to_string(++contatore));
    // The form is created without an owner and handed to the application here. The returned
    // pointer does not own it and becomes invalid once the window has been closed and freed.
    Application().InsertComponent(f);
    f->Mostra(std::move(report), opzioni);
    f->Show();
    return f;
}

}  // namespace zelvora
