#pragma once
// The loyalty-card service (ShoppingPlus) as the till and the customer import
// reach it: one HTTPS POST routine over libcurl (certificates verified, every
// call bounded by a time-out, a transport failure raised), the REST exchange
// with JSON bodies, the card number taken from a scanned code, and the three
// REST operations of the till: the card lookup, the points posting and the
// partner-card prize.
//
// The service's answer "stato" other than "0" is a refusal: it is never read as
// a balance.
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/pos/U_ShoppingPlus.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// Where the service is; [SHOPPING_PLUS] of the workstation's Zelvora.ini.
struct TIndirizziShoppingPlus {
    std::string Rest;       // REST base address ("https://…"), the paths follow it
    std::string Soap;       // the SOAP service address (…/webservices/spservice.asmx)
    std::string Namespace;  // the SOAP namespace; empty: https://<host of Soap>/webservices/spservice
    std::string FileCA;     // certificate authorities to trust besides the system's (empty: the system's)
    long TimeoutMs = 20000;
};
TIndirizziShoppingPlus LeggiIndirizziShoppingPlus(const std::string& zelvoraIni);

// The service could not be reached or answered something unreadable.
class EShoppingPlus : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRispostaHttp {
    long Stato = 0;
    std::string Corpo;
};
// POSTs `corpo` to `url`; HTTP error statuses are answers, not errors.
TRispostaHttp PostShoppingPlus(const TIndirizziShoppingPlus& ind, const std::string& url,
                               const std::string& tipoContenuto, const std::string& corpo,
                               const std::vector<std::string>& intestazioni = {});

// Characters 5 to 13 of the scanned code (fewer when shorter, empty under 5).
std::string NumeroTessera(const std::string& codice);
// "003" + the last four digits of the receipt's id, zero-padded ("0030001").
std::string NumeroMovimento(int ID_DOC);

// One REST answer: the HTTP status and the answer's members as text (a missing
// member reads as empty); objects as their JSON members one level down.
class TRispostaRest {
public:
    long Stato = 0;
    std::string Testo(const std::string& membro) const;
    std::string Testo(const std::string& oggetto, const std::string& membro) const;
    bool Accettata() const { return Stato == 200 && Testo("stato") == "0"; }
    std::vector<std::pair<std::string, std::string>> Membri;                // name, text
    std::vector<std::pair<std::string, TRispostaRest>> Oggetti;              // name, its members
};
// POSTs the members (all strings, trimmed, in order) to base + path; an answer that
// is not a JSON object raises EShoppingPlus.
TRispostaRest ChiamaRest(const TIndirizziShoppingPlus& ind, const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& membri);

struct recPunti {
    std::string stato, descrizione, saldor, saldop;
};
void InizializzaPunti(recPunti& p);

// What the till's loyalty operations need: the switch, the settings row (read
// afresh at each call), where the service is, and the warning box.
struct TContestoShoppingPlus {
    bool Attivo = false;  // TVariabiliDB.ShoppingPlus is 1
    std::function<rShoppingPlus()> Impostazioni;
    TIndirizziShoppingPlus Indirizzi;
    std::function<void(const std::string&)> Attenzione;
};

// The card lookup: balance, then the card's customer and its birth date
// (`dataNascita` set only from an accepted customer answer: 1/1/1900 when it has
// none). Transport failures and an unreadable birth date are raised.
recPunti LeggiPuntiShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice,
                                zel::TDateTime& dataNascita);
// The development stand-in: accepted with balance 0, no request.
recPunti LeggiPuntiShoppingPlusFake(const TContestoShoppingPlus& c);
// Posts the receipt's points; the new balance, 0 when nothing was posted or the
// service refused or failed (told through Attenzione).
int ScriviPuntiShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice, int documentoPunti,
                            int ID_DOC);
// The partner-card prize: the 2500 points taken, then the prize booked. True only
// when the service accepted taking the points. Failures are raised.
bool PremioPartnerShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice);

}  // namespace zelvora
