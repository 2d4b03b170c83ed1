/*
 * Keeps a company's certified-mail and registry data in step between the record azz_, the control
 * values in pec_ and the SdI settings file. Carica fills gaps in the record and copies it to pec_;
 * the handlers of the mail texts then keep the typed text in pec_ and store a normalised value in
 * the record, unless apertura_ is set. SalvaSdiIni gathers a TDatiSdi from both, DatiSdiDaAzienda
 * builds one from a record alone, and ScriviSdiIni turns either into the file. The free functions
 * hold the text rules and no state.
 */
#include "app/core/S_DatiAZ.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/core/U_DatiAzienda.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/internal/FileRiservato.h"
#include "platform/core/Currency.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include <cmath>
#include <stdexcept>
#include "platform/ini/IniFile.h"

namespace zelvora {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can give for accented letters.
std::string Minuscolo(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
}

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // All-blank text must leave here: substr with npos as its start would throw.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// The company folder name without its trailing delimiter, lower case.
std::string NomeCartella(std::string_view azienda) {
    while (!azienda.empty() && (azienda.back() == '/' || azienda.back() == '\\')) azienda.remove_suffix(1);
    return Minuscolo(azienda);
}

// An empty folder stays empty, so the path built on it remains relative instead of starting at the
// root.
std::string ConSeparatore(std::string_view dir) {
    std::string r(dir);
    if (!r.empty() && r.back() != '/') r += '/';
    return r;
}

}  // namespace

// Commas are replaced first, so a final comma goes too: "a.b," becomes "a.b." and then "a.b". Only
// one final dot is removed.
std::string NormalizzaHostPec(std::string_view testo) {
    std::string r(testo);
    std::replace(r.begin(), r.end(), ',', '.');
    if (!r.empty() && r.back() == '.') r.pop_back();
    return r;
}

int PortaDaTesto(std::string_view testo) {
    const std::string t = Trim(testo);
    if (t.empty()) return 0;
    // Five characters at most keep std::stoi within int; "70000" passes here and is stopped by the
    // range check below.
    if (t.size() > 5 || !stringaNumerica(t))
        throw zel::ConvertError("'" + t + "' non è un numero intero valido");
    const int n = std::stoi(t);
    if (n > 65535) throw zel::ConvertError("'" + t + "' non è una porta valida");
    return n;
}

std::optional<std::string> NormalizzaCapitaleSociale(std::string_view testo) {
    if (Trim(testo).empty()) return std::string();
    const auto v = zel::ParseTypedAmount(testo);
    if (!v) return std::nullopt;
    std::string s = v->ToString();  // the shortest form, with a decimal point
    // With "1000000.5" one digit follows the point, so a zero is added and the result is
    // "1000000,50". A whole amount has no point and stays without decimals.
    if (const std::size_t p = s.find('.'); p != std::string::npos) {
        if (s.size() - p - 1 < 2) s += '0';  // cents in full
        s[p] = ',';
    }
    return s;
}

std::string NormalizzaPecInvio(std::string_view testo) {
    std::string r(testo);
    if (!r.empty() && r.back() == '.') r.pop_back();
    return r;
}

int NormalizzaUsoTlsPec(int indice) { return indice >= 1 && indice <= 3 ? indice : 1; }

bool IndirizzoSdiValido(std::string_view email, const TConfigSdi& cfg) {
    const std::string e = Minuscolo(Trim(email));
    const std::string dominio = "@" + Minuscolo(cfg.Dominio);
    return e.size() == 5 + dominio.size() && e.compare(0, 3, "sdi") == 0 && std::isdigit(static_cast<unsigned char>(e[3])) &&
           std::isdigit(static_cast<unsigned char>(e[4])) && e.compare(5, std::string::npos, dominio) == 0;
}

std::string MessaggioIndirizzoSdi(const TConfigSdi& cfg) {
    return "L'indirizzo email di SDI deve essere del tipo sdiNN@" + cfg.Dominio;
}

bool DatiAziendaCompleti(std::string_view ragSoc, std::string_view piva) {
    // Without a line break find_first_of gives npos and the whole text is taken; a text that
    // begins with a break has an empty first line and counts as missing.
    const std::string_view prima = ragSoc.substr(0, ragSoc.find_first_of("\r\n"));
    return !prima.empty() && piva.size() >= 6;
}

// For the company "Alfa/", a client with dirSrv "/srv" gets "/srv/alfaRes/sdi.alfa.ini"; other
// roles with resDir "/res" get "/res/sdi.alfa.ini".
std::string FileSdiIni(TTipoLan tipoLan, std::string_view azienda, std::string_view resDir, std::string_view dirSrv) {
    const std::string nome = NomeCartella(azienda);
    if (tipoLan == pcClient) return ConSeparatore(dirSrv) + nome + "Res/sdi." + nome + ".ini";
    return ConSeparatore(resDir) + "sdi." + nome + ".ini";
}

std::string FileSdiIni(const TVarGlob& g) {
    return FileSdiIni(g.TipoLan(), g.Azienda(), g.ResDir(), g.TipoLan() == pcClient ? g.DirSrv() : std::string());
}

// UsePec is left unset, so ScriviSdiIni keeps the choice already in the file. A port of 0 passes
// through and becomes the default when written.
TDatiSdi DatiSdiDaAzienda(const TDatiAzienda& az, const TConfigSdi& cfg) {
    TDatiSdi d;
    d.Azienda = az.RAG_SOC();
    d.PIVA = az.PIVA();
    d.EmailInvio = Trim(az.PecInvio()).empty() ? cfg.PrimoIndirizzo : az.PecInvio();
    d.PecRicezione = az.PecRicezione();
    d.SMTP = az.PecSMTP_HOST();
    d.Port = az.PecSMTP_PORT();
    d.IMAP = az.PecIMAP_HOST();
    d.IMAPPort = az.PecIMAP_PORT();
    d.SSL = az.PecSSL_TLS() == 1;
    d.Login = az.PecLOGIN();
    d.Password = az.PecPSWRD();
    d.CodAzienda = az.CodAzienda();
    return d;
}

void ScriviSdiIni(const std::string& file, const TDatiSdi& d, std::string_view passPhrasePec) {
    const std::filesystem::path p(file);
    // A bare file name has no parent path, and create_directories must not be given an empty one.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // It holds the mailbox password: owner-only before the secret goes in, whether
    // new or already there (writes keep the mode).
    internal::RendiRiservato(file);
    zel::ini::TIniFile f(file);
    std::string piva = d.PIVA;
    // Only the space character is dropped: "IT 123 456" is written as "IT123456".
    piva.erase(std::remove(piva.begin(), piva.end(), ' '), piva.end());
    // Read before the write below, which always includes this key and would otherwise lose the
    // stored choice.
    const bool usePec = d.UsePec.value_or(f.ReadBool("PECRicezione", "UsePec", true));
    // One replacement of the file: the user service reads these settings while it
    // works, and a half-written set (a new address with the old password) would cost
    // a refused login and the wait that follows it.
    f.WriteStrings({{"PECInvio", "Azienda", d.Azienda},
                    {"PECInvio", "PIVA", piva},
                    {"PECInvio", "Email", d.EmailInvio},
                    {"PECRicezione", "Email", d.PecRicezione},
                    {"PECRicezione", "SMTP", d.SMTP},
                    {"PECRicezione", "Port", std::to_string(d.Port == 0 ? PortaSmtpPredefinita : d.Port)},
                    {"PECRicezione", "IMAP", d.IMAP},
                    {"PECRicezione", "IMAPPort", std::to_string(d.IMAPPort == 0 ? PortaImapPredefinita : d.IMAPPort)},
                    {"PECRicezione", "SSL", d.SSL ? "1" : "0"},
                    {"PECRicezione", "Login", d.Login},
                    {"PECRicezione", "Password", "2$" + CifraTesto(d.Password, passPhrasePec)},
                    {"WebService", "CodAzienda", d.CodAzienda},
                    {"PECRicezione", "UsePec", usePec ? "1" : "0"}});
}

}  // namespace zelvora

namespace zelvora {

// Carica reads cfg_ and azz_, so both must be set before it runs. Without global settings the
// record opens on cdCorrente.
TInformazioni::TInformazioni(const TAmbienteDati& amb, TConfigSdi cfg) : amb_(amb), cfg_(std::move(cfg)) {
    azz_ = std::make_unique<TDatiAzienda>(amb_, amb_.VarGlob ? amb_.VarGlob->CartellaDati() : cdCorrente, false);
    Carica();
}

// Defined here because the header only forward-declares TDatiAzienda, and unique_ptr needs the
// complete type to delete it.
TInformazioni::~TInformazioni() = default;

// While apertura_ is true, change events raised by filling the controls store nothing. The
// defaults below go straight to the record's setters and are not held back by it.
void TInformazioni::Carica() {
    apertura_ = true;
    TDatiAzienda& a = *azz_;
    if (a.RAG_SOC().empty()) {  // a company never entered: B2B on, authenticated TLS with certificate checks
        a.SetB2BActive(1);
        a.SetPecAUTENTICAZIONE(1);
        a.SetPecSSL_TLS(1);
        a.SetPecUSE_TLS(1);
    }
    if (a.RegimeFiscale().empty()) a.SetRegimeFiscale("RF01");
    if (a.REAStatoLiquidazione().empty()) a.SetREAStatoLiquidazione("Non in liquidazione");
    // The date is kept as a day number in text. Text that is not a number, a day that does not
    // survive conversion to a date and back, or a day below 1 is cleared.
    if (!a.AlboDataIscrizione().empty()) {
        double giorno = 0;
        zel::TDateTime d;
        if (!zel::TryStrToFloat(a.AlboDataIscrizione(), giorno) ||
            !zel::TryStrToDate(zel::DateToStr(zel::TDateTime{giorno}), d) || giorno < 1)
            a.SetAlboDataIscrizione("");
    }
    if (a.Persona().empty()) a.SetPersona("0");

    // The default address goes only to the control; the record stays blank, and DatiSdiDaAzienda
    // applies the same fallback by itself.
    pec_.PecInvio = Trim(a.PecInvio()).empty() ? cfg_.PrimoIndirizzo : a.PecInvio();
    pec_.PecRicezione = a.PecRicezione();
    pec_.PecSMTP_HOST = a.PecSMTP_HOST();
    pec_.PecSMTP_PORT = std::to_string(a.PecSMTP_PORT() == 0 ? PortaSmtpPredefinita : a.PecSMTP_PORT());
    pec_.PecIMAP_HOST = a.PecIMAP_HOST();
    pec_.PecIMAP_PORT = std::to_string(a.PecIMAP_PORT() == 0 ? PortaImapPredefinita : a.PecIMAP_PORT());
    pec_.PecSSL_TLS = a.PecSSL_TLS() != 0;
    pec_.PecUSE_TLS = a.PecUSE_TLS();
    pec_.PecLOGIN = a.PecLOGIN();
    pec_.PecPSWRD = a.PecPSWRD();
    pec_.CodAzienda = a.CodAzienda();
    // Type 0 means certified mail; RadioPecClick stores 0 and 1 by the same rule.
    pec_.RadioPec = a.TipoConnessioneB2B() == 0;
    pec_.B2BActive = a.B2BActive() != 0;
    apertura_ = false;
}

// pec_ keeps the text exactly as typed and only the record gets the cleaned form, which is why
// SalvaSdiIni normalises again when it reads pec_.
void TInformazioni::PecInvioChanged(const std::string& testo) {
    pec_.PecInvio = testo;
    if (!apertura_) azz_->SetPecInvio(NormalizzaPecInvio(testo));
}

void TInformazioni::PecSMTP_HOSTChanged(const std::string& testo) {
    pec_.PecSMTP_HOST = testo;
    if (!apertura_) azz_->SetPecSMTP_HOST(NormalizzaHostPec(testo));
}

void TInformazioni::PecIMAP_HOSTChanged(const std::string& testo) {
    pec_.PecIMAP_HOST = testo;
    if (!apertura_) azz_->SetPecIMAP_HOST(NormalizzaHostPec(testo));
}

void TInformazioni::PecSMTP_PORTChanged(const std::string& testo) {
    // Converted before anything is assigned, so an exception leaves both the control text and the
    // record as they were. Blank text is stored as 0.
    const int porta = PortaDaTesto(testo);
    pec_.PecSMTP_PORT = testo;
    if (!apertura_) azz_->SetPecSMTP_PORT(porta);
}

void TInformazioni::PecIMAP_PORTChanged(const std::string& testo) {
    const int porta = PortaDaTesto(testo);
    pec_.PecIMAP_PORT = testo;
    if (!apertura_) azz_->SetPecIMAP_PORT(porta);
}

void TInformazioni::PecSSL_TLSChanged(bool verifica) {
    pec_.PecSSL_TLS = verifica;
    if (!apertura_) azz_->SetPecSSL_TLS(verifica ? 1 : 0);
}

void TInformazioni::PecUSE_TLSChanged(int indice) {
    // Here the control value is corrected too: choosing 0 leaves 1 in both pec_ and the record.
    pec_.PecUSE_TLS = NormalizzaUsoTlsPec(indice);
    if (!apertura_) azz_->SetPecUSE_TLS(pec_.PecUSE_TLS);
}

void TInformazioni::cxREACapitaleSocialeChanged(const std::string& testo) {
    // What cannot be read is stored as nothing, never as a guess; the window says so.
    if (!apertura_) azz_->SetREACapitaleSociale(NormalizzaCapitaleSociale(testo).value_or(""));
}

void TInformazioni::cxAlboDataIscrizioneChanged(std::optional<zel::TDateTime> data) {
    if (apertura_) return;
    // floor drops the time of day, so 45000.75 is stored as "45000", the day-number text that
    // Carica expects.
    azz_->SetAlboDataIscrizione(data ? std::to_string(static_cast<long>(std::floor(data->Val))) : std::string());
}

void TInformazioni::B2BActiveChanged(bool attivo) {
    pec_.B2BActive = attivo;
    if (!apertura_) azz_->SetB2BActive(attivo ? 1 : 0);
}

// Choosing one kind empties the fields that belong only to the other. Switching back does not
// restore them.
void TInformazioni::cxPersonaClick(bool persona) {
    if (apertura_) return;
    TDatiAzienda& a = *azz_;
    a.SetPersona(persona ? "1" : "0");
    if (persona) {
        a.SetREASocioUnico("0");
        a.SetREAStatoLiquidazione("");
        a.SetREACapitaleSociale("");
    } else {
        a.SetNome("");
        a.SetCognome("");
        a.SetTitolo("");
    }
}

void TInformazioni::RadioPecClick(bool pec) {
    pec_.RadioPec = pec;
    if (!apertura_) azz_->SetTipoConnessioneB2B(pec ? 0 : 1);
}

TInformazioni::TEsitoOk TInformazioni::BtnOkClick(const std::string& ragSoc, const std::string& piva) {
    // Done before the checks, so the switch reaches the global settings even when OK is then
    // refused.
    if (amb_.VarGlob) amb_.VarGlob->SetB2B(pec_.B2BActive);
    const std::string_view prima = std::string_view(ragSoc).substr(0, ragSoc.find_first_of("\r\n"));
    if (prima.empty()) return TEsitoOk::NomeMancante;
    if (piva.size() < 6) return TEsitoOk::PivaCorta;
    return TEsitoOk::Ok;
}

TInformazioni::TChiusura TInformazioni::FormCloseQuery(const std::string& ragSoc, const std::string& piva,
                                                     bool aggiornamentoInCorso, const std::function<bool()>& continua) {
    TChiusura esito = TChiusura::Chiudi;
    // An empty `continua` counts as a "no" and ends the program.
    if (!DatiAziendaCompleti(ragSoc, piva) && !aggiornamentoInCorso)
        esito = continua && continua() ? TChiusura::RestaAperta : TChiusura::TerminaProgramma;
    RicaricaAzienda();
    return esito;
}

TInformazioni::TChiusura TInformazioni::BtnAnnullaClick(std::string& ragSoc, std::string& piva,
                                                      bool aggiornamentoInCorso) {
    ragSoc = azz_->RAG_SOC();
    piva = azz_->PIVA();
    // The check runs on the stored values just copied back, not on what the user had typed.
    if (!DatiAziendaCompleti(ragSoc, piva) && !aggiornamentoInCorso) return TChiusura::TerminaProgramma;
    return TChiusura::Chiudi;
}

// The old record is destroyed before the new one is opened, so a reference obtained earlier from
// AZZ() is no longer valid. pec_ is not refreshed.
void TInformazioni::RicaricaAzienda() {
    azz_.reset();
    azz_ = std::make_unique<TDatiAzienda>(amb_, amb_.VarGlob ? amb_.VarGlob->CartellaDati() : cdCorrente, false);
}

std::string TInformazioni::SalvaSdiIni(int modo) {
    if (!amb_.VarGlob) throw std::logic_error("SalvaSdiIni: impostazioni globali mancanti");
    TDatiSdi d;
    d.Port = PortaDaTesto(pec_.PecSMTP_PORT);
    d.IMAPPort = PortaDaTesto(pec_.PecIMAP_PORT);
    // PortaDaTesto reads blank as 0, which ScriviSdiIni would turn into the default port; a blank
    // text is therefore refused here. A typed "0" is accepted and written as 465 or 993.
    if (Trim(pec_.PecSMTP_PORT).empty() || Trim(pec_.PecIMAP_PORT).empty())
        throw zel::ConvertError("'' non è un numero intero valido");
    d.Azienda = azz_->RAG_SOC();
    d.PIVA = azz_->PIVA();
    // The password comes from the record, while the other mailbox settings come from the controls.
    d.Password = azz_->PecPSWRD();
    d.PecRicezione = pec_.PecRicezione;
    d.SMTP = NormalizzaHostPec(pec_.PecSMTP_HOST);
    d.IMAP = NormalizzaHostPec(pec_.PecIMAP_HOST);
    d.SSL = pec_.PecSSL_TLS;
    d.Login = pec_.PecLOGIN;
    d.CodAzienda = pec_.CodAzienda;
    d.UsePec = pec_.RadioPec;
    if (modo == 1) {
        d.EmailInvio = pec_.PecRicezione;
    } else {
        d.EmailInvio = NormalizzaPecInvio(pec_.PecInvio);
        if (!IndirizzoSdiValido(d.EmailInvio, cfg_)) Avvisa(amb_.Avviso, MessaggioIndirizzoSdi(cfg_));
    }
    const std::string file = FileSdiIni(*amb_.VarGlob);
    ScriviSdiIni(file, d, amb_.VarGlob->Chiavi().Pec);
    return file;
}

bool TInformazioni::TestPECClick(IServizioUtente& servizio) {
    bool avviato = false;
    try {
        if (amb_.Dati && !amb_.Dati->Connected()) amb_.Dati->Open();
        SalvaSdiIni(1);
        servizio.Richiesta("POST", "/sdi/test", {{"az", std::to_string(amb_.VarGlob->NumeroAzienda())}});
        Avvisa(amb_.Avviso, "Test invio PEC iniziato, attendere la notifica di completamento.");
        // Set before MostraUI, so a failure to show the window is reported but the test still
        // counts as started.
        avviato = true;
        servizio.MostraUI();
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, std::string("Errore: ") + e.what());
    }
    // Placed after the catch so that a failed request, too, is followed by a rewrite with the
    // normal address.
    SalvaSdiIni(0);  // the SdI address again
    return avviato;
}

}  // namespace zelvora
