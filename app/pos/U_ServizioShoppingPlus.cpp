/*
 * Sends requests to the loyalty service over HTTP and builds the till's points operations on top.
 * Such an operation cuts the card number out of the card code, gets the settings from the
 * context's callback and calls ChiamaRest, which posts a flat JSON object and reads the answer
 * into name and text pairs. PostShoppingPlus is the one place that talks to libcurl, and the SOAP
 * proxy uses it too. Transport and format errors are raised as EShoppingPlus: writing points turns
 * them into a warning, while reading points and the partner prize let them reach the caller.
 */
#include "app/pos/U_ServizioShoppingPlus.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "libs/foundation/text/ZelXDK.Text.Json.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace J = ZelXDK::Text::Json;

namespace {

// Lets unique_ptr release the handle on each way out of PostShoppingPlus, the throws included;
// ListaDel does the same for the header list.
struct CurlDel {
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct ListaDel {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

// Answers are a few kilobytes: anything far larger is not the service.
constexpr std::size_t MassimoRisposta = 8u << 20;

// libcurl calls this once per piece received, and the pieces have no terminating zero, hence the
// append by length. Returning less than n * m makes libcurl abort the transfer, so an answer over
// 8 MiB (8u << 20 = 8388608 bytes) ends as an error of curl_easy_perform.
size_t Raccogli(char* p, size_t n, size_t m, void* u) {
    auto* s = static_cast<std::string*>(u);
    if (s->size() + n * m > MassimoRisposta) return 0;
    s->append(p, n * m);
    return n * m;
}

// Empty text does not count as digits, which keeps stoi from being handed nothing.
bool SoloCifre(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// A null element, or one that is not a plain value, such as an array, reads as empty text.
std::string TestoJson(const J::IJsonElementPtr& e) {
    if (!e) return {};
    if (auto v = e->TryAsJsValue()) return v->GetAsString();
    return {};
}

TRispostaRest LeggiOggetto(const J::IJsonObjectPtr& o, int profondita) {
    TRispostaRest r;
    for (const auto& [nome, e] : o->GetAsDictRO()) {
        if (e && e->IsJsObject()) {
            // ChiamaRest starts with a depth of 1: objects directly under the root are read with
            // depth 0, and objects inside those are left out. This also bounds the recursion,
            // however deep the answer nests.
            if (profondita > 0) r.Oggetti.emplace_back(nome, LeggiOggetto(e->AsJsObject(), profondita - 1));
        } else {
            r.Membri.emplace_back(nome, TestoJson(e));
        }
    }
    return r;
}

void Avvisa(const TContestoShoppingPlus& c, const std::string& t) {
    // The callback is optional; without it the warning is dropped.
    if (c.Attenzione) c.Attenzione(t);
}

std::vector<std::pair<std::string, std::string>> Credenziali(const rShoppingPlus& s) {
    return {{"IdUtente", s.FIdUtente}, {"Login", s.FLogin}, {"Password", s.FPassword}, {"IdServ", s.FIdServ}};
}

// A points movement of the card: the members in the service's order.
std::vector<std::pair<std::string, std::string>> Movimento(const rShoppingPlus& s, const std::string& tessera,
                                                           const std::string& causale, const std::string& importo,
                                                           const std::string& rapporto, const std::string& numero,
                                                           const std::string& tipoRec, const std::string* messaggio) {
    auto m = Credenziali(s);
    m.insert(m.end(), {{"IdCampagna", s.FIdCampagna},
                       {"IdTerm", s.FIdTerm},
                       {"IdCard", tessera},
                       {"IdCausale", causale},
                       {"Importo", importo},
                       {"Rapporto", rapporto},
                       {"Numero", numero},
                       {"CodAut", "000000"},
                       {"TipoRec", tipoRec}});
    // A null pointer leaves the member out of the request, whereas empty text would send it empty.
    if (messaggio) m.emplace_back("Messaggio", *messaggio);
    m.emplace_back("IdRevisione", "0");
    return m;
}

// Asks the callback at each use, so changed settings take effect with the next operation. Without
// a callback the settings are default ones.
rShoppingPlus Impostazioni(const TContestoShoppingPlus& c) { return c.Impostazioni ? c.Impostazioni() : rShoppingPlus{}; }

// A whole number of points from the service; raises on anything else.
int Punti(const std::string& t) {
    const std::string s = zel::Trim(t);
    // The sign is split off so that the rest can be checked as digits alone: " -25 " becomes "25"
    // and returns -25. A lone "-", "+5", "12.5" and empty text raise. Nine digits at most keep
    // stoi within an int.
    const bool negativo = !s.empty() && s[0] == '-';
    const std::string cifre = negativo ? s.substr(1) : s;
    if (!SoloCifre(cifre) || cifre.size() > 9) throw EShoppingPlus("saldo punti non valido: \"" + s + "\"");
    const int v = std::stoi(cifre);
    return negativo ? -v : v;
}

}  // namespace

TIndirizziShoppingPlus LeggiIndirizziShoppingPlus(const std::string& zelvoraIni) {
    zel::ini::TIniFile ini(zelvoraIni);
    TIndirizziShoppingPlus i;
    i.Rest = ini.ReadString("SHOPPING_PLUS", "IndirizzoRest", "");
    i.Soap = ini.ReadString("SHOPPING_PLUS", "IndirizzoSoap", "");
    i.Namespace = ini.ReadString("SHOPPING_PLUS", "NamespaceSoap", "");
    i.FileCA = ini.ReadString("SHOPPING_PLUS", "FileCA", "");
    const int s = ini.ReadInteger("SHOPPING_PLUS", "Timeout", 20);
    // The setting is in seconds and libcurl gets milliseconds: 5 gives 5000, while 0 or a negative
    // number falls back to 20, thus 20000. Passing zero on would mean no overall limit to libcurl.
    i.TimeoutMs = (s > 0 ? s : 20) * 1000L;
    return i;
}

// Returns for any HTTP status, 404 and 500 included, and raises only when no complete answer came.
// Judging the status is the caller's part.
TRispostaHttp PostShoppingPlus(const TIndirizziShoppingPlus& ind, const std::string& url,
                               const std::string& tipoContenuto, const std::string& corpo,
                               const std::vector<std::string>& intestazioni) {
    static std::once_flag once;
    // libcurl's global set-up must come before any handle is created; call_once keeps two threads
    // making their first call together from running it twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // ChiamaRest joins base and path, so an empty base setting arrives here as a bare path such as
    // "/core/v1/cardget". A leading slash therefore also means that no address is configured.
    if (url.empty() || url.front() == '/')
        throw EShoppingPlus("Indirizzo del servizio Shopping Plus non impostato ([SHOPPING_PLUS] in Zelvora.ini)");
    std::unique_ptr<CURL, CurlDel> h(curl_easy_init());
    if (!h) throw EShoppingPlus("libcurl non disponibile");
    std::unique_ptr<curl_slist, ListaDel> lista;
    auto aggiungi = [&](const std::string& riga) {
        // On failure curl_slist_append returns null and leaves the old list alone, still owned by
        // lista. On success the old head is usually returned again, so ownership is released
        // before the reset; otherwise reset would free the very list it is about to hold.
        curl_slist* n = curl_slist_append(lista.get(), riga.c_str());
        if (!n) throw EShoppingPlus("memoria esaurita");
        (void)lista.release();
        lista.reset(n);
    };
    aggiungi("Content-Type: " + tipoContenuto);
    for (const std::string& r : intestazioni) aggiungi(r);
    // "Expect: 100-continue" would hold every request for a second on servers that ignore it.
    aggiungi("Expect:");
    // libcurl keeps plain pointers to this string, the error buffer, the header list and the body,
    // so all of them must live until curl_easy_perform returns.
    std::string risposta;
    char errore[CURL_ERROR_SIZE] = {};
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed unless CURLOPT_FOLLOWLOCATION is set, so a 3xx comes back as an
    // ordinary status. This limit would apply if following were turned on.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A configured file takes the place of libcurl's default certificate bundle, for instance
    // where the service's certificate comes from a private authority.
    if (!ind.FileCA.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ind.FileCA.c_str());
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ind.TimeoutMs);
    // Covers the whole transfer, connecting included, so a request takes no longer than TimeoutMs
    // and not twice that.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ind.TimeoutMs);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
    // The explicit size keeps libcurl from measuring the body with strlen, which would stop at an
    // embedded zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Raccogli);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &risposta);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errore);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        throw EShoppingPlus(std::string("Servizio Shopping Plus non raggiungibile: ") +
                            (errore[0] ? errore : curl_easy_strerror(rc)));
    TRispostaHttp r;
    // libcurl writes a long through this pointer, so Stato must have exactly that type.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Stato);
    r.Corpo = std::move(risposta);
    return r;
}

// Skips the first four characters and takes up to nine: "1234567890123" gives "567890123", and
// "1234567" gives "567". Fewer than five characters give empty text.
std::string NumeroTessera(const std::string& codice) { return codice.size() < 5 ? std::string() : codice.substr(4, 9); }

// "003" followed by the last four digits of the document id, padded with zeros: 7 gives "0030007"
// and 12345 gives "0032345".
std::string NumeroMovimento(int ID_DOC) {
    std::string id = std::to_string(ID_DOC);
    if (id.size() > 4) id = id.substr(id.size() - 4);
    return "003" + std::string(4 - id.size(), '0') + id;
}

// The first member of that name wins. An absent member and an empty one both read as empty text;
// in the overload below, so does an absent object.
std::string TRispostaRest::Testo(const std::string& membro) const {
    for (const auto& [n, v] : Membri)
        if (n == membro) return v;
    return {};
}

std::string TRispostaRest::Testo(const std::string& oggetto, const std::string& membro) const {
    for (const auto& [n, o] : Oggetti)
        if (n == oggetto) return o.Testo(membro);
    return {};
}

TRispostaRest ChiamaRest(const TIndirizziShoppingPlus& ind, const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& membri) {
    auto o = J::TIJsonObject::Create();
    // Each value goes out trimmed and as a JSON string, numbers included.
    for (const auto& [n, v] : membri) o->Replace(n, J::TIJsonString::Create(zel::Trim(v)));
    // The paths start with a slash, so trailing ones are taken off the base to leave exactly one
    // between them.
    std::string base = ind.Rest;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const TRispostaHttp h = PostShoppingPlus(ind, base + path, "application/json; charset=utf-8", o->ToJson());
    J::IJsonObjectPtr risposta;
    try {
        risposta = J::Serialization::JsonSerializer::Deserialize<J::IJsonObjectPtr>(h.Corpo);
    } catch (const std::exception& e) {
        throw EShoppingPlus("Risposta del servizio Shopping Plus non leggibile (HTTP " + std::to_string(h.Stato) +
                            "): " + e.what());
    }
    if (!risposta)
        throw EShoppingPlus("Risposta del servizio Shopping Plus non leggibile (HTTP " + std::to_string(h.Stato) + ")");
    // Read whatever the status, so callers can still quote the service's own stato and text from a
    // refused request. The null check above protects the dereference in here.
    TRispostaRest r = LeggiOggetto(risposta, 1);
    r.Stato = h.Stato;
    return r;
}

void InizializzaPunti(recPunti& p) {
    p.stato.clear();
    p.descrizione.clear();
    p.saldor = "0";
    p.saldop = "0";
}

// Exceptions pass through to the caller. dataNascita changes only when the customer's answer is
// accepted: to the date given, or to 1 January 1900 when that is empty. Otherwise the caller's
// value stays.
recPunti LeggiPuntiShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice,
                                zel::TDateTime& dataNascita) {
    recPunti p;
    if (c.Attivo) {
        const std::string tessera = NumeroTessera(codice);
        const rShoppingPlus s = Impostazioni(c);
        InizializzaPunti(p);
        const bool completo = !zel::Trim(tessera).empty() && !zel::Trim(s.FIdUtente).empty() &&
                              !zel::Trim(s.FLogin).empty() && !zel::Trim(s.FPassword).empty() &&
                              !zel::Trim(s.FIdServ).empty();
        if (completo) {
            auto m = Credenziali(s);
            m.emplace_back("IdCard", tessera);
            const TRispostaRest saldo = ChiamaRest(c.Indirizzi, "/core/v1/cardsaldorpget", m);
            // A failed HTTP status is reported to the user; a 200 whose stato is not "0" leaves
            // the zero balance without a warning.
            if (saldo.Stato != 200) {
                Avvisa(c, "Exit status ShoppingPlus : " + saldo.Testo("stato"));
            } else if (saldo.Testo("stato") == "0") {
                p.stato = saldo.Testo("stato");
                p.descrizione = saldo.Testo("descrizione");
                p.saldor = saldo.Testo("saldor");
                p.saldop = saldo.Testo("saldop");
            }
            // The same members serve again, as both requests want the credentials and the card.
            // This call has to come before the customer's, because the customer id is taken from
            // its answer.
            const TRispostaRest carta = ChiamaRest(c.Indirizzi, "/core/v1/cardget", m);
            const std::string idCliente = carta.Accettata() ? carta.Testo("daticard", "idcliente") : std::string();
            auto mc = Credenziali(s);
            mc.emplace_back("IdCliente", idCliente);
            const TRispostaRest cliente = ChiamaRest(c.Indirizzi, "/core/v1/clienteget", mc);
            if (cliente.Accettata()) {
                const std::string d = zel::Trim(cliente.Testo("daticliente", "datanascita"));
                if (d.empty()) {
                    dataNascita = zel::EncodeDate(1900, 1, 1);
                } else {
                    zel::TDateTime v{};
                    // The date is expected as year, month and day in eight digits: "19850412"
                    // gives 1985, 4, 12. Length and digits are tested first, so substr and stoi
                    // cannot fail, and v keeps dataNascita untouched if the date is impossible.
                    if (d.size() != 8 || !SoloCifre(d) ||
                        !zel::TryEncodeDate(std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)),
                                            std::stoi(d.substr(6, 2)), v))
                        throw EShoppingPlus("data di nascita non valida: \"" + d + "\"");
                    dataNascita = v;
                }
            }
        }
    }
    if (p.saldor.empty()) p.saldor = "0";
    return p;
}

// Calls no service. The settings are still fetched, so that an error in reading them shows up as a
// warning.
recPunti LeggiPuntiShoppingPlusFake(const TContestoShoppingPlus& c) {
    recPunti p;
    if (!c.Attivo) {
        p.saldor = "0";
        return p;
    }
    try {
        (void)Impostazioni(c);
        InizializzaPunti(p);
        p.stato = "0";
        p.descrizione = "Fake";
    } catch (const std::exception& e) {
        Avvisa(c, std::string("Errore nel leggere i punti del cliente FAKE!\r\n") + e.what());
    }
    if (p.saldor.empty()) p.saldor = "0";
    return p;
}

// Returns the new balance, or 0 when inactive, refused or failed; only the warning tells a failure
// from a true balance of zero. Standard exceptions do not leave this method.
int ScriviPuntiShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice, int documentoPunti,
                            int ID_DOC) {
    if (!c.Attivo) return 0;
    try {
        const std::string tessera = NumeroTessera(codice);
        const rShoppingPlus s = Impostazioni(c);
        if (zel::Trim(tessera).empty() && zel::Trim(s.FIdUtente).empty() && zel::Trim(s.FLogin).empty() &&
            zel::Trim(s.FPassword).empty() && zel::Trim(s.FIdServ).empty())
            return 0;
        const TRispostaRest r =
            ChiamaRest(c.Indirizzi, "/core/v1/movimentoaddsaldo",
                       Movimento(s, tessera, "AC", std::to_string(documentoPunti), "100", NumeroMovimento(ID_DOC),
                                 "MO", nullptr));
        // A refusal is told as a failed status is: it carries no balance.
        if (r.Stato != 200 || r.Testo("stato") != "0") {
            std::string t = "Exit status ShoppingPlus: " + r.Testo("stato");
            if (r.Stato == 200 && !r.Testo("descrizione").empty()) t += " " + r.Testo("descrizione");
            Avvisa(c, t);
            return 0;
        }
        // An unreadable balance raises here and ends as a warning and 0, although the service has
        // already answered the movement with stato "0".
        return Punti(r.Testo("saldor"));
    } catch (const std::exception& e) {
        Avvisa(c, std::string("Errore nello scrivere i punti del cliente!\r\n") + e.what());
        return 0;
    }
}

bool PremioPartnerShoppingPlus(const TContestoShoppingPlus& c, const std::string& codice) {
    // Trimmed before the cut, because a leading space would shift the four skipped characters and
    // change the card number.
    const std::string tessera = NumeroTessera(zel::Trim(codice));
    const rShoppingPlus s = Impostazioni(c);
    const TRispostaRest r = ChiamaRest(c.Indirizzi, "/core/v1/movimentoaddsaldo",
                                       Movimento(s, tessera, "SR", "2500", "100", "0030001", "MO", nullptr));
    // The second movement is sent only after the first is accepted. Its answer is not examined,
    // yet a transport error in it still raises, and by then the first movement has gone through.
    if (!r.Accettata()) return false;
    const std::string messaggio = "000000001";
    (void)ChiamaRest(c.Indirizzi, "/core/v1/movimentoaddsaldo",
                     Movimento(s, tessera, "PP", "1", "0", "0030001", "RQ", &messaggio));
    return true;
}

}  // namespace zelvora
