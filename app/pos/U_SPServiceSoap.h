#pragma once
// The loyalty service's SOAP interface: document-literal SOAP 1.1 over HTTP
// POST in UTF-8, every element in the service's namespace, SOAPAction
// "<namespace>/<operation>". The 43 operations are one table (name, parameters
// between the four credentials and "Controllo", result type); a call writes the
// request element named after the operation with every parameter as text, and
// reads "<operation>Result" into a TSoapOggetto: text members that the answer
// carries are the specified ones, nested objects and the "array…" members'
// items one level down. CardGet and ClienteGet, the two the program calls, have
// typed results over it.
//
// A SOAP fault or a transport failure raises ESoapShoppingPlus / EShoppingPlus;
// answers are parsed with no DTD and no external entity.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pos/U_ServizioShoppingPlus.h"

namespace zelvora {

class ESoapShoppingPlus : public EShoppingPlus {
public:
    ESoapShoppingPlus(const std::string& codice, const std::string& testo)
        : EShoppingPlus("Errore del servizio Shopping Plus: " + testo + (codice.empty() ? "" : " (" + codice + ")")),
          Codice(codice), Testo(testo) {}
    std::string Codice, Testo;
};

struct TOperazioneSoap {
    const char* Nome;
    std::vector<const char*> Parametri;  // between IdUtente, Login, Password, IdServ and Controllo
    const char* Risultato;
};
const std::vector<TOperazioneSoap>& OperazioniSPServiceSoap();
const TOperazioneSoap* OperazioneSPServiceSoap(const std::string& nome);

// One answer object: members given by the answer only.
class TSoapOggetto {
public:
    bool Specificato(const std::string& membro) const {
        return testi_.count(membro) || oggetti_.count(membro) || liste_.count(membro);
    }
    std::string Testo(const std::string& membro) const;
    // Integer members (list counters); 0 when absent or not a number.
    int Intero(const std::string& membro) const;
    const TSoapOggetto* Oggetto(const std::string& membro) const;
    const std::vector<TSoapOggetto>* Lista(const std::string& membro) const;

    std::map<std::string, std::string> testi_;
    std::map<std::string, TSoapOggetto> oggetti_;
    std::map<std::string, std::vector<TSoapOggetto>> liste_;
};

struct TCredenzialiSoap {
    std::string IdUtente, Login, Password, IdServ;
};

struct CardInfoType {
    std::string idrecord, idcard, idcliente, dataemissione, dataritiro, idgruppocard, statocard, blacklist, password,
        idpdv;
};
struct ClienteInfoType {
    std::string idrecord, idcliente, cognome, nome, dataiscrizione, indirizzo, cap, citta, prov, nazione, email,
        telefono, fax, cell, cf, sesso, statocivile, professione, datanascita, luogonascita, tipodoc, numerodoc, note,
        statocliente;
};
struct CardGetType {
    std::string stato, descrizione;
    std::optional<CardInfoType> daticard;  // absent from the answer: none
};
struct ClienteGetType {
    std::string stato, descrizione;
    std::optional<ClienteInfoType> daticliente;
};

class SPServiceSoap {
public:
    SPServiceSoap(TIndirizziShoppingPlus indirizzi, std::string url);
    const std::string& Url() const { return url_; }
    const std::string& Namespace() const { return ns_; }
    // Any of the 43 operations by name, its parameters in the table's order
    // (missing ones sent empty); `Controllo` is last.
    TSoapOggetto Chiama(const std::string& operazione, const TCredenzialiSoap& c,
                        const std::vector<std::string>& parametri, const std::string& Controllo = {});
    // The request body of a call, as sent.
    std::string Busta(const TOperazioneSoap& op, const TCredenzialiSoap& c, const std::vector<std::string>& parametri,
                      const std::string& Controllo) const;

    CardGetType CardGet(const TCredenzialiSoap& c, const std::string& IdCard, const std::string& Controllo = {});
    ClienteGetType ClienteGet(const TCredenzialiSoap& c, const std::string& IdCliente,
                              const std::string& Controllo = {});

private:
    TIndirizziShoppingPlus ind_;
    std::string url_, ns_;
};

// The proxy: an empty address is the service address of the settings ("?WSDL"
// appended when the description is to be used).
std::shared_ptr<SPServiceSoap> GetSPServiceSoap(bool UseWSDL, const std::string& Addr,
                                                const TIndirizziShoppingPlus& indirizzi);

}  // namespace zelvora
