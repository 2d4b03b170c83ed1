#pragma once
// Mail over SMTP (libcurl) from an account of the company database, with the
// sent-mail log MAIL_SPEDITE.
//
// TDbMyMail loads one account of MY_MAIL. TMyMail sends one message per MandaMail
// (a text/HTML alternative, attachments in a multipart/mixed) on a connection it
// keeps open between calls, and logs each attempt when the company asks for it.
// An account that sends a login gets it only over TLS with the server's
// certificate checked: without TLS the send is refused and logged as not sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"

namespace zelvora {

// The stored form of an enciphered account password: this prefix and the text
// enciphered under the company pass phrase. A value without it is used as it is.
inline constexpr std::string_view PrefissoPswrdMail = "3$";
std::string CifraPswrdMail(std::string_view chiaro, std::string_view frase);
std::string DecifraPswrdMail(std::string_view memorizzato, std::string_view frase);

class TDbMyMail {
public:
    // ID 0: the account with the lowest key. A key with no row leaves everything
    // empty; a failed read shows "Impossibile leggere i valori della Mail".
    TDbMyMail(TSQLConnection& dati, int ID, const CAvviso& avviso = {});

    int ID_MY_MAIL = 0;
    std::string FROM_COMPANY, FROM_MAIL, FROM_NAME, LOGIN, PSWRD, SIGNATURE, SMTP_HOST;
    int SMTP_PORT = 0, AUTENTICAZIONE = 0, CONFERMA = 0;
    std::string BCC;
    int SSL_TLS = 0, TIPO = 0;
    std::string DRIVER_SMARTCARD;
    int LETTORE_SMARTCARD = 0, CERTIFICATO_SMARTCARD = 0, USE_TLS = 0;
};

struct TOpzioniMail {
    std::string Frase;          // pass phrase of the stored passwords
    bool SalvaEmail = false;    // the company's SALVA_EMAIL: log every attempt
    std::string CaFile;         // trusted authorities; empty: the system's
    CAvviso Messaggio;          // the plain message box (send and log errors)
    long TimeoutSecondi = 60;
};

class TMyMail {
public:
    TMyMail(TSQLConnection& dati, int ID_ACCOUNT, TOpzioniMail opzioni);
    ~TMyMail();
    TMyMail(const TMyMail&) = delete;
    TMyMail& operator=(const TMyMail&) = delete;

    int ID_DOC = 0, ID_CLI = 0, ID_FOR = 0, ID_ORD = 0, ID_CARICO = 0, ID_PRO = 0;
    std::string A, CC, CCN, OGGETTO;  // addresses separated by ';'

    // 1 when the server took the message, 0 otherwise (shown and logged). An
    // attachment that cannot be read raises before anything is sent or logged.
    int MandaMail(const std::string& Corpo, const std::vector<std::string>& Allegati);
    // Closes the connection kept between mails.
    void Close();
    // Bytes sent so far of the message being sent, and its total.
    std::function<void(std::int64_t totale, std::int64_t fatto)> Progresso;

    const TDbMyMail& AccountMail() const { return *account_; }
    const std::string& UltimoErrore() const { return errore_; }
    // The HTML part MandaMail builds: body, a blank line, the signature.
    static std::string CorpoHtml(const std::string& Corpo, const std::string& firma);

private:
    void Registra(const std::string& Corpo, const std::vector<std::string>& Allegati, int risultato);

    TSQLConnection& dati_;
    TOpzioniMail opzioni_;
    std::unique_ptr<TDbMyMail> account_;
    void* curl_ = nullptr;
    std::string errore_;
};

}  // namespace zelvora
