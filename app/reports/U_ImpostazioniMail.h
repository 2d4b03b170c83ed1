#pragma once
// Rules of the mail settings window: the sender accounts of MY_MAIL read,
// created with their defaults, stored (password enciphered, never kept in clear)
// and deleted; the TLS switch and mode kept consistent.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "platform/db/Dataset.h"

namespace zelvora {

struct TContoMail {
    int ID_MY_MAIL = 0;  // 0: not stored yet
    std::string FROM_NAME, FROM_MAIL, FROM_COMPANY, SMTP_HOST;
    int SMTP_PORT = 25, AUTENTICAZIONE = 0;
    int SSL_TLS = 0, USE_TLS = 0;  // USE_TLS: 0 none, 1 automatic, 2 implicit, 3 explicit
    std::string LOGIN, Password;   // the password in clear, only in memory
    std::string BCC, SIGNATURE;
    int CONFERMA = 0, TIPO = 0;
    std::string DRIVER_SMARTCARD;  // the smart card's driver, for signed mail
};

class TImpostazioniMail {
public:
    TImpostazioniMail(TSQLConnection& dati, std::string frase, CAvviso avviso = {});

    std::vector<int> Chiavi();           // by key
    TContoMail Leggi(int id);            // empty account when missing
    // A new account: the company's address and name, port 25, no authentication, no TLS,
    // text, the smart card's driver in the system's library folder.
    static TContoMail Nuovo(const std::string& emailAzienda, const std::string& ragioneSociale);
    // SSL/TLS off: mode none; on: automatic.
    static void ImpostaSslTls(TContoMail& c, bool attivo);
    // Stores (a new one gets its key from ID_MY_MAIL); a name over 35 characters
    // is warned about and stored all the same. Returns the key.
    int Salva(TContoMail& c);
    void Cancella(int id);
    // The sent-mail log with the linked names (P_MAIL_SPEDITE), newest first.
    zel::db::Dataset Spedite();

private:
    TSQLConnection& dati_;
    std::string frase_;
    CAvviso avviso_;
};

}  // namespace zelvora
