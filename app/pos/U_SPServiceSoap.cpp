/*
 * Calls the loyalty service's SOAP operations and turns the XML answers into maps of texts, nested
 * objects and lists. A call looks up its operation in a static table, writes the envelope from
 * that row, posts it through the transport shared with the REST side, then parses the answer and
 * looks for a fault before judging the HTTP status. The answer is copied into plain strings, so
 * nothing returned depends on the parsed document. The typed card and customer calls pick members
 * out of that generic answer. Between calls a proxy keeps only its addresses and namespace.
 */
#include "app/pos/U_SPServiceSoap.h"

#include <libxml/tree.h>

#include "platform/core/Text.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {

constexpr const char* SoapEnv = "http://schemas.xmlsoap.org/soap/envelope/";

// Text as element content: markup escaped, characters XML 1.0 cannot carry dropped.
std::string Xml(const std::string& s) {
    std::string o;
    o.reserve(s.size());
    for (char ch : s) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // fall below 0x20 and be dropped. With it, multi-byte characters pass through byte by
        // byte.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        switch (ch) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            // XML parsers turn a literal carriage return into a line feed, so it goes out as a
            // character reference to arrive unchanged.
            case '\r': o += "&#13;"; break;
            default: o += ch;
        }
    }
    return o;
}

// libxml2 keeps the prefix apart from the name, so "soap:Body" compares as "Body" whatever prefix
// the service chose. A null node gives empty text.
std::string Nome(const xmlNode* n) { return n && n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// The content of all descendants, joined. xmlNodeGetContent hands over an allocated copy, which
// must be released with xmlFree after the string has taken it.
std::string Contenuto(const xmlNode* n) {
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

// The first child element with this local name; its namespace is not compared. A null parent gives
// null, so lookups can be chained and checked once at the end.
const xmlNode* Figlio(const xmlNode* n, const std::string& nome) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Nome(c) == nome) return c;
    return nullptr;
}

// Whitespace and comments between tags are nodes too, so only element children tell an object from
// a text. The node must not be null.
bool HaElementi(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Sorts each child element into one of the three maps and recurses into lists and objects. A
// "daticard" holding an "idcard" of 12 becomes oggetti_["daticard"].testi_["idcard"] = "12". When
// a text or object name repeats, the last one wins.
TSoapOggetto Leggi(const xmlNode* n) {
    TSoapOggetto o;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string nome = Nome(c);
        // Tested before the content, so that an empty array element still gives an empty list
        // rather than an empty text. Arrays repeated under one name add to the same list.
        if (nome.rfind("array", 0) == 0) {
            std::vector<TSoapOggetto>& l = o.liste_[nome];
            for (const xmlNode* i = c->children; i; i = i->next)
                if (i->type == XML_ELEMENT_NODE) l.push_back(Leggi(i));
        } else if (HaElementi(c)) {
            o.oggetti_[nome] = Leggi(c);
        } else {
            // An empty element is stored as empty text, which lets Specificato tell it from a
            // member the answer left out.
            o.testi_[nome] = Contenuto(c);
        }
    }
    return o;
}

// The part between "://" and the next slash, question mark or hash, so a port stays in it. Without
// "://" the result is empty, which the constructor takes as no host.
std::string Host(const std::string& url) {
    const std::size_t s = url.find("://");
    if (s == std::string::npos) return {};
    const std::size_t i = s + 3;
    const std::size_t f = url.find_first_of("/?#", i);
    return url.substr(i, f == std::string::npos ? std::string::npos : f - i);
}

template <class T>
void Copia(const TSoapOggetto& o, const char* nome, T& dove) {
    // An absent member becomes empty text, so the typed structures no longer tell absent from
    // empty; use the generic answer where that matters.
    dove = o.Testo(nome);
}

CardInfoType Carta(const TSoapOggetto& o) {
    CardInfoType c;
// The field's own name is both the lookup key and the target, so renaming a field of the structure
// also changes which member is read. The macro expects the locals to be called o and c, and stays
// defined until Cliente has used it.
#define ZEL_M(m) Copia(o, #m, c.m);
    ZEL_M(idrecord) ZEL_M(idcard) ZEL_M(idcliente) ZEL_M(dataemissione) ZEL_M(dataritiro) ZEL_M(idgruppocard)
    ZEL_M(statocard) ZEL_M(blacklist) ZEL_M(password) ZEL_M(idpdv)
    return c;
}

ClienteInfoType Cliente(const TSoapOggetto& o) {
    ClienteInfoType c;
    ZEL_M(idrecord) ZEL_M(idcliente) ZEL_M(cognome) ZEL_M(nome) ZEL_M(dataiscrizione) ZEL_M(indirizzo) ZEL_M(cap)
    ZEL_M(citta) ZEL_M(prov) ZEL_M(nazione) ZEL_M(email) ZEL_M(telefono) ZEL_M(fax) ZEL_M(cell) ZEL_M(cf)
    ZEL_M(sesso) ZEL_M(statocivile) ZEL_M(professione) ZEL_M(datanascita) ZEL_M(luogonascita) ZEL_M(tipodoc)
    ZEL_M(numerodoc) ZEL_M(note) ZEL_M(statocliente)
#undef ZEL_M
    return c;
}

}  // namespace

// Built once, on the first call, and kept until the program ends, so pointers to its rows stay
// valid. Callers pass values by position: changing the order of a row's parameters would put their
// values under the wrong element names without any error.
const std::vector<TOperazioneSoap>& OperazioniSPServiceSoap() {
    static const std::vector<TOperazioneSoap> t = {
        {"CardSaldoGet", {"IdCard"}, "CardSaldoGetType"},
        {"CardSaldoRPGet", {"IdCard"}, "CardSaldoRPGetType"},
        {"CardBLAdd", {"IdCard"}, "CardBLAddType"},
        {"ClienteAdd", {"IdCard", "Cognome", "Nome", "Indirizzo", "Cap", "Citta", "Prov", "Nazione", "Email", "Telefono", "Fax", "Cell", "CF", "Sesso", "StatoCivile", "Professione", "DataNascita", "LuogoNascita", "TipoDoc", "NumeroDoc", "Note", "UtenteWeb"}, "ClienteAddType"},
        {"ClienteCardAdd", {"IdCliente", "IdCard"}, "ClienteCardAddType"},
        {"ClienteCaratAdd", {"IdCliente", "IdCarat", "Valore"}, "ClienteCaratAddType"},
        {"ClienteCaratGet", {"IdCliente", "IdCarat"}, "ClienteCaratGetType"},
        {"ClienteCaratUpdate", {"IdCliente", "IdCarat", "Valore"}, "ClienteCaratUpdateType"},
        {"ClienteCaratRemove", {"IdCliente", "IdCarat"}, "ClienteCaratRemoveType"},
        {"CardBLRemove", {"IdCard"}, "CardBLRemoveType"},
        {"CardGet", {"IdCard"}, "CardGetType"},
        {"MovimentoAdd", {"IdCampagna", "IdTerm", "IdCard", "DataMov", "IdCausale", "Importo", "Rapporto", "Numero", "CodAut", "TipoRec", "Messaggio", "IdRevisione"}, "MovimentoAddType"},
        {"ClienteListGet", {"CardDal", "CardAl", "DataDal", "DataAl", "TipoData", "NumBlocco"}, "ClienteListGetType"},
        {"ClienteCaratListGet", {"IdCliente", "NumBlocco"}, "ClienteCaratListGetType"},
        {"ClienteCardListGet", {"IdCliente", "NumBlocco"}, "ClienteCardListGetType"},
        {"ClienteCardUtenteAdd", {"IdCliente", "IdCard"}, "ClienteCardUtenteAddType"},
        {"ClienteGet", {"IdCliente"}, "ClienteGetType"},
        {"ClienteUpdate", {"IdCliente", "Cognome", "Nome", "Indirizzo", "Cap", "Citta", "Prov", "Nazione", "Email", "Telefono", "Fax", "Cell", "CF", "Sesso", "StatoCivile", "Professione", "DataNascita", "LuogoNascita", "TipoDoc", "NumeroDoc", "Note", "UtenteWeb"}, "ClienteUpdateType"},
        {"MovimentoGet", {"IdMovimento"}, "MovimentoGetType"},
        {"MovimentoListGet", {"IdMovimento", "IdTransazione", "DataDal", "DataAl", "TipoData", "CardDal", "CardAl", "ImportoDal", "ImportoAl", "IdPdv", "IdCampagna", "IdTerm", "IdCausale", "TipoCausale", "NumBlocco"}, "MovimentoListGetType"},
        {"PrenPremioGet", {"IdMovimento"}, "PrenPremioGetType"},
        {"PrenPremioListGet", {"DataDal", "DataAl", "Stato", "IdCampagna", "IdPdv", "CardDal", "CardAl", "NumBlocco"}, "PrenPremioListGetType"},
        {"PrenPremioUpdate", {"IdMovimento", "Stato"}, "PrenPremioUpdateType"},
        {"UtenteGet", {"IdUtenteWeb"}, "UtenteGetType"},
        {"UtenteListGet", {"CardDal", "CardAl", "ClienteDal", "ClienteAl", "LoginWeb", "Livello", "NumBlocco"}, "UtenteListGetType"},
        {"UtentePwdReset", {"IdUtenteWeb"}, "UtentePwdResetType"},
        {"ServizioGet", {}, "ServizioGetType"},
        {"TerminaleLimiteUpdate", {"IdTerm", "TipoCausale", "Importo"}, "TerminaleLimiteUpdateType"},
        {"TerminaleGet", {"IdTerm"}, "TerminaleGetType"},
        {"CampagnaGet", {"IdCampagna"}, "CampagnaGetType"},
        {"CampagnaPdvGet", {"IdCampagna", "IdPdv", "IdTerm", "IdRevisione"}, "CampagnaPdvGetType"},
        {"CampagnaPremioListGet", {"IdCampagna", "StatoPremio", "NrPuntiDa", "NrPuntiA", "NumBlocco"}, "CampagnaPremioListGetType"},
        {"MovimentoAddSaldo", {"IdCampagna", "IdTerm", "IdCard", "DataMov", "IdCausale", "Importo", "Rapporto", "Numero", "CodAut", "TipoRec", "Messaggio", "IdRevisione"}, "MovimentoAddSaldoType"},
        {"ServizioDatiListGet", {"IdServizioDati", "Parametri", "NumBlocco"}, "ServizioDatiListGetType"},
        {"PdvGet", {"IdPdv"}, "PdvGetType"},
        {"PdvUpdate", {"IdPdv", "RagSoc", "Indirizzo", "Cap", "Citta", "Prov", "Nazione", "Telefono", "Fax", "Email", "Piva", "CF", "Referente", "TelefonoRef", "EmailRef", "RagSocLeg", "IndirizzoLeg", "CapLeg", "CittaLeg", "ProvLeg", "NazioneLeg", "PivaLeg", "CFLeg", "BancaNome", "Abi", "Cab", "Cin", "CC", "Bban", "Iban", "Bic", "Sia", "Rappresentante", "RuoloRappr", "InfoExtra"}, "PdvUpdateType"},
        {"PdvListGet", {"IdTermDal", "IdTermAl", "StatoPdv", "NumBlocco"}, "PdvListGetType"},
        {"PdvTermListGet", {"IdPdv", "NumBlocco"}, "PdvTerminListGetType"},
        {"CardPdvAdd", {"IdCard", "IdPdv", "ConsentiCambioPdv"}, "CardPdvAddType"},
        {"CardPdvRemove", {"IdCard", "IdPdv"}, "CardPdvRemoveType"},
        {"CardAttiva", {"IdCard", "IdTerm"}, "CardAttivaType"},
        {"ComunicazioneSend", {"Tipo", "Fonte", "Mittente", "Oggetto", "Destinatari", "Messaggio", "IDModello", "DataOraInvio", "InfoExtra"}, "ComunicazioneSendType"},
        {"PdvCardListGet", {"IdPdv", "NumBlocco"}, "PdvCardListGetType"},
    };
    return t;
}

// Matches the exact name, case included; null when there is no such operation.
const TOperazioneSoap* OperazioneSPServiceSoap(const std::string& nome) {
    for (const TOperazioneSoap& o : OperazioniSPServiceSoap())
        if (nome == o.Nome) return &o;
    return nullptr;
}

std::string TSoapOggetto::Testo(const std::string& membro) const {
    auto i = testi_.find(membro);
    return i == testi_.end() ? std::string() : i->second;
}

int TSoapOggetto::Intero(const std::string& membro) const {
    const std::string t = zel::Trim(Testo(membro));
    // Nine digits at most always fit an int, so stoi cannot overflow. " 042 " gives 42, while
    // "-5", "1.5" and a ten-digit number all give 0.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(t);
}

// The pointer leads into this object's own map: it is valid only while the answer lives and the
// member is not removed. Lista follows the same rule.
const TSoapOggetto* TSoapOggetto::Oggetto(const std::string& membro) const {
    auto i = oggetti_.find(membro);
    return i == oggetti_.end() ? nullptr : &i->second;
}

const std::vector<TSoapOggetto>* TSoapOggetto::Lista(const std::string& membro) const {
    auto i = liste_.find(membro);
    return i == liste_.end() ? nullptr : &i->second;
}

SPServiceSoap::SPServiceSoap(TIndirizziShoppingPlus indirizzi, std::string url)
    : ind_(std::move(indirizzi)), url_(std::move(url)) {
    // A configured namespace wins; otherwise it is built from the host of the call address, or of
    // the settings' address when that is empty. The members are read here, not the arguments,
    // which have been moved from. With no host it stays empty and Chiama refuses to send.
    ns_ = ind_.Namespace;
    if (ns_.empty()) {
        const std::string h = Host(url_.empty() ? ind_.Soap : url_);
        if (!h.empty()) ns_ = "https://" + h + "/webservices/spservice";
    }
}

std::string SPServiceSoap::Busta(const TOperazioneSoap& op, const TCredenzialiSoap& c,
                                 const std::vector<std::string>& parametri, const std::string& Controllo) const {
    std::string b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope xmlns:soap=\"";
    b += SoapEnv;
    b += "\"><soap:Body><";
    b += op.Nome;
    b += " xmlns=\"" + Xml(ns_) + "\">";
    // Values are escaped here, while element names are written as they stand because they come
    // from the table or from literals.
    auto elemento = [&](const std::string& nome, const std::string& valore) {
        b += "<" + nome + ">" + Xml(valore) + "</" + nome + ">";
    };
    elemento("IdUtente", c.IdUtente);
    elemento("Login", c.Login);
    elemento("Password", c.Password);
    elemento("IdServ", c.IdServ);
    // Pairs names and values by position. ClienteCaratAdd with {"7", "3"} sends IdCliente 7,
    // IdCarat 3 and an empty Valore; values beyond the row's parameters are not sent.
    for (std::size_t i = 0; i < op.Parametri.size(); ++i)
        elemento(op.Parametri[i], i < parametri.size() ? parametri[i] : std::string());
    elemento("Controllo", Controllo);
    b += "</";
    b += op.Nome;
    b += "></soap:Body></soap:Envelope>";
    return b;
}

// Both checks at the top run before any network traffic. Failures arrive as EShoppingPlus, and a
// fault as its subclass ESoapShoppingPlus, so a caller wanting the fault code must catch the
// subclass first.
TSoapOggetto SPServiceSoap::Chiama(const std::string& operazione, const TCredenzialiSoap& c,
                                   const std::vector<std::string>& parametri, const std::string& Controllo) {
    const TOperazioneSoap* op = OperazioneSPServiceSoap(operazione);
    if (!op) throw EShoppingPlus("Operazione Shopping Plus sconosciuta: " + operazione);
    if (ns_.empty()) throw EShoppingPlus("Indirizzo SOAP del servizio Shopping Plus non impostato");
    const TRispostaHttp h = PostShoppingPlus(ind_, url_, "text/xml; charset=utf-8", Busta(*op, c, parametri, Controllo),
                                             {"SOAPAction: \"" + ns_ + "/" + operazione + "\""});
    zel::xml::XmlDocument doc;
    try {
        // Parsed whatever the HTTP status, since SOAP 1.1 sends faults with status 500. An HTML
        // error page therefore tends to end in the catch below, which is why its message carries
        // the status.
        doc = zel::xml::ParseOutsideXml(h.Corpo, operazione + "Response");
    } catch (const std::exception& e) {
        throw EShoppingPlus("Risposta SOAP del servizio Shopping Plus non leggibile (HTTP " + std::to_string(h.Stato) +
                            "): " + e.what());
    }
    const xmlNode* env = xmlDocGetRootElement(doc.get());
    const xmlNode* body = Nome(env) == "Envelope" ? Figlio(env, "Body") : nullptr;
    if (!body) throw EShoppingPlus("Risposta SOAP del servizio Shopping Plus senza Body (HTTP " + std::to_string(h.Stato) + ")");
    // Must come before the status check, or a fault sent with 500 would be reported as a bare HTTP
    // error and lose its code and text.
    if (const xmlNode* f = Figlio(body, "Fault")) {
        const xmlNode* codice = Figlio(f, "faultcode");
        const xmlNode* testo = Figlio(f, "faultstring");
        throw ESoapShoppingPlus(codice ? zel::Trim(Contenuto(codice)) : "", testo ? zel::Trim(Contenuto(testo)) : "");
    }
    if (h.Stato != 200)
        throw EShoppingPlus("Il servizio Shopping Plus ha risposto HTTP " + std::to_string(h.Stato));
    const xmlNode* risposta = Figlio(body, operazione + "Response");
    // risposta may be null here; Figlio passes that on, so a missing response element and a
    // missing result end in the same error.
    const xmlNode* risultato = Figlio(risposta, operazione + "Result");
    if (!risultato) throw EShoppingPlus("Risposta SOAP del servizio Shopping Plus senza " + operazione + "Result");
    return Leggi(risultato);
}

CardGetType SPServiceSoap::CardGet(const TCredenzialiSoap& c, const std::string& IdCard, const std::string& Controllo) {
    const TSoapOggetto o = Chiama("CardGet", c, {IdCard}, Controllo);
    CardGetType r;
    r.stato = o.Testo("stato");
    r.descrizione = o.Testo("descrizione");
    // Set only when the answer's daticard has child elements. An empty daticard element was stored
    // as text by Leggi and leaves the optional unset. stato is handed on unjudged, so the caller
    // must check it.
    if (const TSoapOggetto* d = o.Oggetto("daticard")) r.daticard = Carta(*d);
    return r;
}

ClienteGetType SPServiceSoap::ClienteGet(const TCredenzialiSoap& c, const std::string& IdCliente,
                                         const std::string& Controllo) {
    const TSoapOggetto o = Chiama("ClienteGet", c, {IdCliente}, Controllo);
    ClienteGetType r;
    r.stato = o.Testo("stato");
    r.descrizione = o.Testo("descrizione");
    // The pointer leads into o, so the fields are copied out before o goes away.
    if (const TSoapOggetto* d = o.Oggetto("daticliente")) r.daticliente = Cliente(*d);
    return r;
}

std::shared_ptr<SPServiceSoap> GetSPServiceSoap(bool UseWSDL, const std::string& Addr,
                                                const TIndirizziShoppingPlus& indirizzi) {
    // A given address wins over the settings. Whatever UseWSDL says, the cut below leads to the
    // same address: "x?WSDL" becomes "x". With no address at all the proxy is still created, and
    // the error comes at the first call.
    std::string url = Addr.empty() ? (UseWSDL ? indirizzi.Soap + "?WSDL" : indirizzi.Soap) : Addr;
    // The description names the service address itself: requests go there.
    if (const std::size_t q = url.find("?WSDL"); q != std::string::npos) url.resize(q);
    return std::make_shared<SPServiceSoap>(indirizzi, url);
}

}  // namespace zelvora
