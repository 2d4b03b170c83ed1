#pragma once
// The rules of the company data form (TFInformazioni) that hold without a window,
// and the per-company SdI settings file "sdi.<company>.ini" that the form and the
// post-connect sequence write and the user service reads to exchange invoices by
// certified mail.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ServizioUtente.h"
#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"

namespace zelvora {

class TDatiAzienda;
class TVarGlob;

// The SdI's certified-mail addresses (configuration values of the build).
struct TConfigSdi {
    std::string PrimoIndirizzo = "sdi01@pec.fatturapa.it";  // where invoices go by default
    std::string Dominio = "pec.fatturapa.it";               // the SdI mailboxes' domain
};

inline constexpr int PortaSmtpPredefinita = 465;  // implicit TLS
inline constexpr int PortaImapPredefinita = 993;  // implicit TLS

// ---- Form rules --------------------------------------------------------------------

// PecSMTP_HOST / PecIMAP_HOST: every "," becomes "."; a final "." goes ("a,b,c." -> "a.b.c").
std::string NormalizzaHostPec(std::string_view testo);
// Port texts: blank -> 0, else the whole number; anything else raises
// zel::ConvertError. A port outside 0..65535 raises too.
int PortaDaTesto(std::string_view testo);
// cxREACapitaleSociale: the amount, read as every typed number is
// (zel::ParseTypedAmount), as a plain decimal number with the Italian decimal
// comma and no thousands separators ("1.000.000,50 EUR" -> "1000000,50",
// "1000000.5" -> "1000000,50", "10.000" -> "10000"); "" for empty text; nothing
// for what the rule cannot read ("8x", "1,500.00").
std::optional<std::string> NormalizzaCapitaleSociale(std::string_view testo);
// PecInvio: a final "." is removed.
std::string NormalizzaPecInvio(std::string_view testo);
// The TLS mode of the certified mail (PecUSE_TLS: 0 none, 1 automatic, 2 implicit,
// 3 explicit): "none" is refused, the account's login must never travel in the
// clear; it becomes "automatic". Out-of-range values also become "automatic".
int NormalizzaUsoTlsPec(int indice);
// True when `email` is an SdI mailbox: "sdi" + two digits + "@" + the domain
// (letters without regard to case).
bool IndirizzoSdiValido(std::string_view email, const TConfigSdi& cfg = {});
// "L'indirizzo email di SDI deve essere del tipo sdiNN@<domain>".
std::string MessaggioIndirizzoSdi(const TConfigSdi& cfg = {});
// OK and close: the company name (first line of RagSoc) is filled and the VAT
// number has at least 6 characters.
bool DatiAziendaCompleti(std::string_view ragSoc, std::string_view piva);

// ---- SdI settings file --------------------------------------------------------------

struct TDatiSdi {
    std::string Azienda;      // RAG_SOC
    std::string PIVA;         // blanks are removed when written
    std::string EmailInvio;   // where invoices go: the SdI (or, in a test, the firm itself)
    std::string PecRicezione;
    std::string SMTP;
    int Port = 0;             // 0: 465
    std::string IMAP;
    int IMAPPort = 0;         // 0: 993
    bool SSL = true;          // verify the servers' certificates
    std::string Login;
    std::string Password;     // clear text; enciphered when written
    std::string CodAzienda;
    // UsePec: nullopt keeps the value in the file (true when absent).
    std::optional<bool> UsePec;
};

// The file: on pcClient DirSrv + <company> + "Res/" + "sdi." + <company> + ".ini",
// elsewhere ResDir + "sdi." + <company> + ".ini"; <company> is the company folder
// name in lower case without its trailing delimiter.
std::string FileSdiIni(const TVarGlob& g);
std::string FileSdiIni(TTipoLan tipoLan, std::string_view azienda, std::string_view resDir, std::string_view dirSrv);

// The values of the post-connect sequence, from the company record: the SdI's
// first address when the record has none of its own.
TDatiSdi DatiSdiDaAzienda(const TDatiAzienda& az, const TConfigSdi& cfg = {});

// Writes the keys in their order (PECInvio: Azienda, PIVA, Email; PECRicezione:
// Email, SMTP, Port, IMAP, IMAPPort, SSL, Login, Password; WebService: CodAzienda;
// PECRicezione: UsePec). The password is stored as "2$" + its cipher under the
// certified-mail pass phrase. The file is made readable by its owner only (an
// existing one too) before anything is written; the
// folder is created when missing. Other keys of the file keep their values.
void ScriviSdiIni(const std::string& file, const TDatiSdi& d, std::string_view passPhrasePec);

// ---- The form's state and handlers, without the window ---------------------------------

// What the certified-mail controls of the "SdI" page show.
struct TControlliPec {
    std::string PecInvio;
    std::string PecRicezione;
    std::string PecSMTP_HOST;
    std::string PecSMTP_PORT;  // text; a stored 0 shows as 465
    std::string PecIMAP_HOST;
    std::string PecIMAP_PORT;  // text; a stored 0 shows as 993
    bool PecSSL_TLS = true;
    int PecUSE_TLS = 1;
    std::string PecLOGIN;
    std::string PecPSWRD;
    std::string CodAzienda;
    bool RadioPec = true;  // false: RadioCodDestinatario
    bool B2BActive = true;
};

// The company data form's record AZZ, its loading rules (defaults written for a
// company never entered) and the change handlers that write through to it.
class TInformazioni {
public:
    enum class TEsitoOk { Ok, NomeMancante, PivaCorta };  // Lbl17, Lbl18
    enum class TChiusura { Chiudi, RestaAperta, TerminaProgramma };

    // FormCreate: a company record on the open folder, the defaults stored, the
    // controls' values prepared (Apertura holds while loading).
    TInformazioni(const TAmbienteDati& amb, TConfigSdi cfg = {});
    ~TInformazioni();

    TDatiAzienda& AZZ() { return *azz_; }
    TControlliPec& Pec() { return pec_; }
    bool Apertura() const { return apertura_; }

    // Change handlers (they store nothing while Apertura holds).
    void PecInvioChanged(const std::string& testo);
    void PecSMTP_HOSTChanged(const std::string& testo);
    void PecIMAP_HOSTChanged(const std::string& testo);
    void PecSMTP_PORTChanged(const std::string& testo);  // ConvertError: nothing stored
    void PecIMAP_PORTChanged(const std::string& testo);
    void PecSSL_TLSChanged(bool verifica);
    void PecUSE_TLSChanged(int indice);
    void cxREACapitaleSocialeChanged(const std::string& testo);
    void cxAlboDataIscrizioneChanged(std::optional<zel::TDateTime> data);
    void B2BActiveChanged(bool attivo);
    void cxPersonaClick(bool persona);
    void RadioPecClick(bool pec);

    // OK: mirrors the B2B switch into the global settings, then checks the name and
    // the VAT number.
    TEsitoOk BtnOkClick(const std::string& ragSoc, const std::string& piva);
    // FormCloseQuery: with the name or the VAT number missing the window closes only
    // while the program update runs; otherwise `continua` asks (Lbl1/Lbl2, "OK"
    // first): true keeps the window open, false ends the program. In every case the
    // record is loaded again so that the file written at close reflects what is stored.
    TChiusura FormCloseQuery(const std::string& ragSoc, const std::string& piva, bool aggiornamentoInCorso,
                             const std::function<bool()>& continua);
    // Cancel: the stored name and VAT number come back (into ragSoc and piva); with
    // either missing the program ends unless the program update runs.
    TChiusura BtnAnnullaClick(std::string& ragSoc, std::string& piva, bool aggiornamentoInCorso);
    void RicaricaAzienda();
    // SalvaSdiIni (0 normal, 1 certified-mail test: invoices addressed to the firm's
    // own mailbox). Mode 0 warns when the SdI address is not an SdI mailbox; the
    // file is written all the same. A port text that is not a whole number raises
    // zel::ConvertError before anything is written.
    std::string SalvaSdiIni(int modo);
    // The certified-mail test: the file in mode 1, the request "POST" "/sdi/test"
    // az=<company number> to the user service, then the file in mode 0 again. The
    // outcome is shown in the warning box ("Test invio PEC iniziato, ..." or
    // "Errore: " + the error); true when the test was started.
    bool TestPECClick(IServizioUtente& servizio);

private:
    void Carica();
    TAmbienteDati amb_;
    TConfigSdi cfg_;
    std::unique_ptr<TDatiAzienda> azz_;
    TControlliPec pec_;
    bool apertura_ = true;
};

}  // namespace zelvora
