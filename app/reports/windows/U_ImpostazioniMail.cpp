/*
 * Edits the mail sender accounts one at a time. The current account lives in conto_: Vai reads it
 * through regole_ and Mostra puts it on the controls, while Raccogli copies the controls back
 * before a save or an SSL/TLS change. The navigation buttons walk chiavi_, the stored keys, which
 * are read again after a save or a delete. Testing and deleting need an account with a key above
 * 0.
 */
#include "app/reports/windows/U_ImpostazioniMail.h"

#include <algorithm>
#include <optional>

#include "app/core/U_DatiAzienda.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ImpostazioniMail)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression makes the registration call and yields true, so initializing a constant is
// enough to run it at program start.
const bool registrata = (RegisterWindowClass(&TFImpostazioniMail::Classe), true);
}

const TWindowClass& TFImpostazioniMail::Classe() {
    using T = TFImpostazioniMail;
    // Built once, on the first call. Events and components are matched by string, so the compiler
    // checks the member pointers but not the names: a control or handler renamed in the layout
    // must be renamed here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImpostazioniMail", zel::forms::U_ImpostazioniMail, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick).On("SuccClick", &T::SuccClick)
            .On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("TestClick", &T::TestClick).On("TabellaClick", &T::TabellaClick)
            .On("CassettoClick", &T::CassettoClick).On("AutenticazioneChange", &T::AutenticazioneChange)
            .On("SslTlsClick", &T::SslTlsClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnTest", &T::BtnTest).Component("BtnTabella", &T::BtnTabella)
            .Component("BtnCassetto", &T::BtnCassetto).Component("cxFROM_NAME", &T::cxFROM_NAME)
            .Component("cxFROM_MAIL", &T::cxFROM_MAIL).Component("cxFROM_COMPANY", &T::cxFROM_COMPANY)
            .Component("cxSMTP_HOST", &T::cxSMTP_HOST).Component("cxSMTP_PORT", &T::cxSMTP_PORT)
            .Component("cxLOGIN", &T::cxLOGIN).Component("cxPSWRD", &T::cxPSWRD).Component("cxBCC", &T::cxBCC)
            .Component("cxAUTENTICAZIONE", &T::cxAUTENTICAZIONE).Component("cxUSE_TLS", &T::cxUSE_TLS)
            .Component("cxTIPO", &T::cxTIPO).Component("cxSSL_TLS", &T::cxSSL_TLS).Component("cxCONFERMA", &T::cxCONFERMA)
            .Component("cxSIGNATURE", &T::cxSIGNATURE).Component("cxID_MY_MAIL", &T::cxID_MY_MAIL);
        return c;
    }();
    return c;
}

TFImpostazioniMail::TFImpostazioniMail(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    // The control pointers are null until the form is loaded, so this comes before Vai, which
    // writes to them.
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    // The rules object needs the module and its connection. Without them construction stops here,
    // so no handler meets an empty regole_.
    if (!m || !m->Amb.Dati) throw std::logic_error("Impostazioni E-Mail senza la connessione principale");
    regole_ = std::make_unique<TImpostazioniMail>(*m->Amb.Dati, m->Mail.Frase, m->Amb.Avviso);
    chiavi_ = regole_->Chiavi();
    // Opens on the account with the highest key.
    Vai(chiavi_.empty() ? 0 : chiavi_.back());
}

// Replaces conto_ with the account read for id; whatever was typed and not saved is dropped. With
// no stored accounts the constructor and CancellaClick pass 0.
void TFImpostazioniMail::Vai(int id) {
    conto_ = regole_->Leggi(id);
    Mostra();
}

void TFImpostazioniMail::Mostra() {
    // Filling the SSL/TLS box may raise its click event. With this flag up SslTlsClick returns at
    // once; otherwise it would collect controls that are only partly filled and overwrite conto_
    // with them.
    mostra_ = true;
    cxFROM_NAME->SetText(conto_.FROM_NAME);
    cxFROM_MAIL->SetText(conto_.FROM_MAIL);
    cxFROM_COMPANY->SetText(conto_.FROM_COMPANY);
    cxSMTP_HOST->SetText(conto_.SMTP_HOST);
    cxSMTP_PORT->SetText(std::to_string(conto_.SMTP_PORT));
    cxLOGIN->SetText(conto_.LOGIN);
    cxPSWRD->SetText(conto_.Password);
    cxBCC->SetText(conto_.BCC);
    cxAUTENTICAZIONE->SetItemIndex(conto_.AUTENTICAZIONE ? 1 : 0);
    cxSSL_TLS->SetChecked(conto_.SSL_TLS == 1);
    // The index is held within 0 to 3: a stored 5 is shown as 3, a stored -1 as 0. The next
    // Raccogli takes the shown index back into conto_.
    cxUSE_TLS->SetItemIndex(std::clamp(conto_.USE_TLS, 0, 3));
    cxCONFERMA->SetChecked(conto_.CONFERMA == 1);
    cxTIPO->SetItemIndex(conto_.TIPO ? 1 : 0);
    cxSIGNATURE->SetText(conto_.SIGNATURE);
    cxID_MY_MAIL->SetCaption(conto_.ID_MY_MAIL ? std::to_string(conto_.ID_MY_MAIL) : std::string());
    // Login and password can be typed only with authentication on, the rule AutenticazioneChange
    // repeats while the user edits.
    cxLOGIN->SetEnabled(conto_.AUTENTICAZIONE != 0);
    cxPSWRD->SetEnabled(conto_.AUTENTICAZIONE != 0);
    BtnTest->SetEnabled(conto_.ID_MY_MAIL > 0);
    BtnCancella->SetEnabled(conto_.ID_MY_MAIL > 0);
    mostra_ = false;
}

namespace {
// The SMTP port as typed: a whole number of a port, nothing else.
std::optional<int> PortaSmtp(const std::string& testo) {
    const auto n = InteroDigitato(testo);
    // Text that does not read and a number out of range give the same empty result: 65535 is
    // accepted, 65536 and 0 are not.
    if (!n || *n < 1 || *n > 65535) return std::nullopt;
    return n;
}
}  // namespace

// Leaves ID_MY_MAIL alone, so what is collected still belongs to the account on show.
void TFImpostazioniMail::Raccogli() {
    conto_.FROM_NAME = cxFROM_NAME->Text();
    conto_.FROM_MAIL = cxFROM_MAIL->Text();
    conto_.FROM_COMPANY = cxFROM_COMPANY->Text();
    conto_.SMTP_HOST = cxSMTP_HOST->Text();
    // An unreadable port keeps the earlier SMTP_PORT. SalvaClick has already refused such text, so
    // this serves SslTlsClick, which may run while the port is half typed.
    if (const auto porta = PortaSmtp(cxSMTP_PORT->Text())) conto_.SMTP_PORT = *porta;
    conto_.AUTENTICAZIONE = cxAUTENTICAZIONE->ItemIndex() == 1 ? 1 : 0;
    conto_.LOGIN = cxLOGIN->Text();
    conto_.Password = cxPSWRD->Text();
    conto_.BCC = cxBCC->Text();
    conto_.SSL_TLS = cxSSL_TLS->Checked() ? 1 : 0;
    // An index of -1, nothing chosen, is kept as 0.
    conto_.USE_TLS = std::max(0, cxUSE_TLS->ItemIndex());
    conto_.CONFERMA = cxCONFERMA->Checked() ? 1 : 0;
    conto_.TIPO = cxTIPO->ItemIndex() == 1 ? 1 : 0;
    conto_.SIGNATURE = cxSIGNATURE->Text();
}

void TFImpostazioniMail::PrimoClick() {
    if (!chiavi_.empty()) Vai(chiavi_.front());
}
void TFImpostazioniMail::UltimoClick() {
    if (!chiavi_.empty()) Vai(chiavi_.back());
}
void TFImpostazioniMail::PrecClick() {
    // The first key not below the current one, then one step back. With keys 3, 7 and 9, from 7 it
    // goes to 3 and from 3 it stays. The current key need not be in the list.
    auto it = std::lower_bound(chiavi_.begin(), chiavi_.end(), conto_.ID_MY_MAIL);
    if (it != chiavi_.begin() && !chiavi_.empty()) Vai(*std::prev(it));
}
void TFImpostazioniMail::SuccClick() {
    // The first key above the current one: with 3, 7 and 9, from 7 it goes to 9 and from 9 it
    // stays. An account with key 0 moves to 3.
    auto it = std::upper_bound(chiavi_.begin(), chiavi_.end(), conto_.ID_MY_MAIL);
    if (it != chiavi_.end()) Vai(*it);
}

void TFImpostazioniMail::NuovoClick() {
    // Both stay empty when the company data cannot be reached; the new account is then shown
    // without them.
    std::string mail, rag;
    if (TModuloReport* m = ModuloReport(); m && m->Amb.VarGlob) {
        TDatiAzienda az(m->Amb, cdCorrente);
        mail = az.EMAIL();
        rag = az.RAG_SOC();
    }
    conto_ = TImpostazioniMail::Nuovo(mail, rag);
    Mostra();
}

void TFImpostazioniMail::SalvaClick() {
    // A port that does not read is refused, never saved as another.
    if (!PortaSmtp(cxSMTP_PORT->Text())) {
        MessaggioAttenzione("La porta SMTP \"" + zel::Trim(cxSMTP_PORT->Text()) +
                            "\" non è valida: scrivere un numero da 1 a 65535");
        return;
    }
    Raccogli();
    try {
        // After a failure Mostra is not reached, so the typed values stay on screen and can be
        // corrected.
        regole_->Salva(conto_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // A save can add a key, so the list is read again; Mostra then brings the key caption and the
    // Test and Delete buttons in line with conto_.
    chiavi_ = regole_->Chiavi();
    Mostra();
}

void TFImpostazioniMail::CancellaClick() {
    if (conto_.ID_MY_MAIL <= 0) return;
    std::string nome = conto_.FROM_NAME;
    // Trims a copy for the question only. A name of blanks alone is emptied by this line; the next
    // one then finds npos, and npos + 1 is 0, which is valid on an empty string.
    nome.erase(0, nome.find_first_not_of(' '));
    nome.erase(nome.find_last_not_of(' ') + 1);
    if (DialogoMessaggio("Attenzione !", "Cancellare l'impostazione mail: " + nome + " ?", 0, "OK", "Annulla") != 1) return;
    const int id = conto_.ID_MY_MAIL;
    regole_->Cancella(id);
    chiavi_ = regole_->Chiavi();
    // Shows the account after the deleted one, or the last if there is none: deleting 7 from 3, 7
    // and 9 shows 9, deleting 9 shows 7. With no key left it passes 0.
    auto it = std::lower_bound(chiavi_.begin(), chiavi_.end(), id);
    Vai(it != chiavi_.end() ? *it : (chiavi_.empty() ? 0 : chiavi_.back()));
}

void TFImpostazioniMail::TestClick() {
    if (conto_.ID_MY_MAIL <= 0) return;
    // Only the key is handed over, so changes typed but not yet saved are not part of the call.
    ApriComposizioneDiProva(conto_.ID_MY_MAIL);
}

void TFImpostazioniMail::TabellaClick() {
    ApriMailSpedite();
}

void TFImpostazioniMail::CassettoClick() {
    ApriPreferenzeMail();
}

void TFImpostazioniMail::AutenticazioneChange() {
    // Reads the control, not conto_, which does not know the new choice until Raccogli runs.
    const bool on = cxAUTENTICAZIONE->ItemIndex() == 1;
    cxLOGIN->SetEnabled(on);
    cxPSWRD->SetEnabled(on);
}

void TFImpostazioniMail::SslTlsClick() {
    if (mostra_) return;
    // ImpostaSslTls works on conto_, so the current choices must be there first. Afterwards only
    // the USE_TLS index goes back to the screen; a full Mostra would replace a port still being
    // typed.
    Raccogli();
    TImpostazioniMail::ImpostaSslTls(conto_, cxSSL_TLS->Checked());
    cxUSE_TLS->SetItemIndex(conto_.USE_TLS);
}

void TFImpostazioniMail::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFImpostazioniMail::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

}  // namespace zelvora
