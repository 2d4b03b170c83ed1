/*
 * Applies what the user service pushes to the open company's database and passes the visible
 * results on to the user interface. RegistraRotte takes the company and binds the routes to the
 * four handlers. A handler takes push_, checks the parameters and the company, works through the
 * lazily opened SvcDati connection and commits. Window work leaves through the ports, either
 * queued (Posta) or waited for (EseguiUI). push_ guards the company, the connection and the
 * running handler, and it must be released before a handler waits for the user-interface thread.
 * When stato_ is needed as well, push_ is taken first.
 */
#include "app/einvoice/U_SvcSrv.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_FunzioniFile.h"
#include "app/einvoice/U_ImportaOrdiniECom.h"
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "libs/svcframework/shtc/Zel.SHTC.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace fs = std::filesystem;
using Zel::SHTC::EZelSHTCReqException;
using zel::TDateTime;

namespace {

bool Parametro(const TSvcSrv::TReq& req, const std::string& nome, std::string& valore) {
    return req->GetParams()->TryGetValue(nome, valore);
}
// Only an absent parameter raises the 400. One that is present with an empty value passes, and the
// caller gets the empty string.
std::string Richiesto(const TSvcSrv::TReq& req, const std::string& nome) {
    std::string v;
    if (!Parametro(req, nome, v)) throw EZelSHTCReqException(400, "Parametro \"%s\" richiesto.", {nome});
    return v;
}
std::string Opzionale(const TSvcSrv::TReq& req, const std::string& nome) {
    std::string v;
    Parametro(req, nome, v);
    return v;
}
std::string Intestazione(const TSvcSrv::TReq& req, const std::string& nome) {
    std::string v;
    req->GetHeaders()->TryGetValue(nome, v);
    return v;
}
// A number written with "." whatever the locale (days since 30/12/1899 with the time as fraction).
TDateTime DataInvariante(const TSvcSrv::TReq& req, const std::string& nome) {
    const std::string v = Richiesto(req, nome);
    double d = 0;
    // The separator is fixed, so the machine's locale cannot change the result: "45292.5" is noon
    // on 1 January 2024.
    if (!zel::TryStrToFloat(v, d, '.'))
        throw EZelSHTCReqException(400, "Parametro \"%s\" non interpretabile come floating point.", {nome});
    return TDateTime(d);
}
int AzId(const TSvcSrv::TReq& req) {
    const std::string v = Richiesto(req, "az-id");
    int n = 0;
    try {
        // A conversion error is turned into a 400 here, so the sender is told that the request is
        // wrong instead of getting a generic failure.
        n = zel::StrToInt(v);
    } catch (const std::exception&) {
        throw EZelSHTCReqException(400, "Valore per il parametro \"az-id\" non numerico.", {});
    }
    return n;
}
void TestoXml(const std::string& ricevuto) {
    if (ricevuto != "text/xml")
        throw EZelSHTCReqException(415, "Previsto contenuto di tipo \"text/xml\", ricevuto \"%s\"", {ricevuto});
}
std::string Corpo(const TSvcSrv::TReq& req) {
    auto s = req->GetContentStream();
    // A request without a stream gives an empty string. The stream is rewound first because an
    // earlier reader may have left it at another position.
    if (!s || !s->GetInstance()) return {};
    s->GetInstance()->SetPosition(0);
    const auto b = s->GetInstance()->ReadToEnd();
    return {b.begin(), b.end()};
}
// The body must be an XML document (no DTD, no outside entities).
void CorpoXml(const std::string& corpo) {
    try {
        // Parsed only as a check: the resulting document is thrown away, and a body that does not
        // load ends the push before anything is written.
        TXmlFattura::Carica(corpo);
    } catch (const std::exception&) {
        throw EZelSHTCReqException(500, "Impossibile determinare il nodo XML radice.", {});
    }
}
void NomeSicuro(const std::string& nome, bool sottocartella, const char* parametro) {
    if (!NomePushValido(nome, sottocartella))
        throw EZelSHTCReqException(400, "Nome file non valido nel parametro \"%s\": %s", {std::string(parametro), nome});
}
std::string NomeFile(const std::string& percorso) { return fs::path(percorso).filename().string(); }
bool NelEsercizio(TDateTime t, const TAziendaSvc& az) {
    // The end day counts up to its last millisecond.
    const TDateTime fine(zel::DateOf(az.FineEsercizio).Val + zel::EncodeTime(23, 59, 59, 999).Val);
    // Both bounds are cut to whole days first, so a time stored in the company's dates does not
    // matter. With a year ending on 31 December, 18:30 on that day is inside and midnight of 1
    // January is outside.
    return t.Val >= zel::DateOf(az.InizioEsercizio).Val && t.Val <= fine.Val;
}

}  // namespace

bool NomePushValido(const std::string& nome, bool sottocartella) {
    if (nome.empty()) return true;  // absent: the name is empty
    if (nome.front() == '/' || nome.back() == '/') return false;
    // The unsigned type matters: with a signed char, the bytes of accented UTF-8 letters would be
    // negative and fail the test against 0x20.
    for (unsigned char c : nome)
        if (c < 0x20 || c == '\\' || c == ':' || c == 0x7F) return false;
    int parti = 0;
    std::size_t inizio = 0;
    // Walks the parts between slashes. "a/b" gives "a", then "b", so parti is 2 and the name
    // passes only with sottocartella; "a//b" stops at its empty middle part, and "a/b/c" reaches 3
    // and is refused in both modes.
    while (true) {
        const std::size_t fine = nome.find('/', inizio);
        const std::string parte = nome.substr(inizio, fine == std::string::npos ? std::string::npos : fine - inizio);
        if (parte.empty() || parte == "." || parte == "..") return false;
        ++parti;
        if (fine == std::string::npos) break;
        inizio = fine + 1;
    }
    return parti == 1 || (sottocartella && parti == 2);
}

// ---- States -----------------------------------------------------------------------

std::uint64_t ZelSvc_CambiaStato_Esito(zel::db::Transaction& tr, int esito, const TEsitoSdi& e, bool copiaC) {
    // Indexed by the outcome: 0 gives state 2, 1 gives 9, 2 gives 3, 3 gives 11, 4 gives 12 and 5
    // gives 13. The range check below must come before the lookup.
    static const int stati[] = {2, 9, 3, 11, 12, 13};
    if (esito < 0 || esito > 5) throw EZelSHTCReqException(500, "Esito non supportato", {});
    const int stato = stati[esito];
    const std::string& td = e.FatturaTd;
    const std::size_t barra = e.FatturaNum.find('/');
    // A TD01 counts as a self-invoice when its first "/" is at index 13, that is after 13
    // characters, such as a two-letter country code and eleven digits. Without a "/", find returns
    // npos, which never equals 13.
    const bool auto_ = td == "TD16" || td == "TD17" || td == "TD18" || (td == "TD01" && barra == 13);
    std::string sql;
    // Picks the table and the way the state is written. For state 2 on a journal entry the new
    // value depends on the old one: an 'FPA' row at 8 goes to 11, any other row to 2. CAST gives
    // the parameter a definite type inside that expression.
    if (auto_)
        sql = "Update SDIAUTO set NOMEFILESDI=:NF, NOMEFILEESITO=:NE, STATOSDI=:P_STATO, HASHSDI=:P_HASH, "
              "IDENTIFICATIVOSDI=:P_IDSDI";
    else if (stato == 2)
        sql = "Update PN set NOMEFILESDI=:NF, NOMEFILEESITO=:NE, STATOSDI=IIF(TIPOFE='FPA' and STATOSDI=8, 11, "
              "CAST(:P_STATO AS SMALLINT)), HASHSDI=:P_HASH, IDENTIFICATIVOSDI=:P_IDSDI";
    else
        sql = "Update PN set NOMEFILESDI=:NF, NOMEFILEESITO=:NE, STATOSDI=:P_STATO, HASHSDI=:P_HASH, "
              "IDENTIFICATIVOSDI=:P_IDSDI";
    // The courtesy copy is a journal entry's: self-invoices have no such column.
    if ((stato == 2 || stato == 9) && copiaC && !auto_) sql += ", COPIAC=0";
    // This bracket closes after the file name test, so that a state condition added later applies
    // to both ways of finding the row: by number and date, or by file name.
    sql += " where (";
    if (auto_)
        sql += "(NDOC=:ND and DATDOC=:DD)";
    else
        sql += "(NDOCALFA=:ND and DATDOC=:DD) and (select COD_TD from nomedoc where nomedoc.id_nomedoc=(select "
               "id_nomedoc from docmast where pn.id_doc = docmast.id_doc))=:TD ";
    // AND binds tighter than OR, so the document type test belongs to the number and date match
    // only; a row with the right file name matches whatever its type.
    sql += " or NOMEFILESDI=:NF)";
    // A discard must not overwrite an outcome already recorded. A row at 2, 9, 11, 12 or 13 is
    // left as it is.
    if (esito == 2)
        sql += " and (STATOSDI <> 2) and (STATOSDI <> 9) and (STATOSDI <> 11) and (STATOSDI <> 12) and (STATOSDI <> 13)";
    zel::db::Params p = {{"NF", e.FatturaId + ".xml"},
                         {"NE", e.ContentName},
                         {"P_STATO", stato},
                         {"P_HASH", e.FatturaHash},
                         {"P_IDSDI", e.FatturaIdSdi},
                         {"ND", e.FatturaNum},
                         {"DD", zel::DateOf(e.FatturaDate)}};
    // Only the journal statement contains :TD, so the parameter is added only for that one.
    if (!auto_) p.emplace_back("TD", td);
    std::uint64_t righe = tr.Execute(sql, p);
    // Second try, on the self-invoices, by file name alone. It leaves NOMEFILESDI out of the
    // assignments because that is the key it searches by.
    if (righe == 0 && !auto_) {
        // A self-invoice numbered after a VAT number kept without its country code has
        // its "/" earlier: its own file name still tells it.
        std::string a = "Update SDIAUTO set NOMEFILEESITO=:NE, STATOSDI=:P_STATO, HASHSDI=:P_HASH, "
                        "IDENTIFICATIVOSDI=:P_IDSDI where NOMEFILESDI=:NF";
        // Repeats the condition of the first statement, so a late discard cannot undo a recorded
        // outcome on this path either.
        if (esito == 2)
            a += " and (STATOSDI <> 2) and (STATOSDI <> 9) and (STATOSDI <> 11) and (STATOSDI <> 12) and (STATOSDI <> 13)";
        righe = tr.Execute(a, {{"NF", e.FatturaId + ".xml"},
                               {"NE", e.ContentName},
                               {"P_STATO", stato},
                               {"P_HASH", e.FatturaHash},
                               {"P_IDSDI", e.FatturaIdSdi}});
    }
    // No row is normal for a discard, since the state condition may have held it back. For the
    // other outcomes the exception reaches the handler before its Commit.
    if (righe == 0 && esito != 2)
        throw EZelSHTCReqException(500, zel::Format("Nessuna riga corrispondente per n.doc = %s ", {e.FatturaNum}) +
                                            zel::DateToStr(e.FatturaDate) + " " + td + " " + e.ContentName);
    return righe;
}

void ZelSvc_CambiaStato_Invio(zel::db::Transaction& tr, const std::string& fatturaId, int esito) {
    int stato = 0;
    switch (esito) {
        case 0: stato = 10; break;
        case 1: stato = 1; break;
        case 2: stato = 8; break;
        default: throw std::runtime_error(zel::Format("Codice di stato %d non supportato.", {esito}));
    }
    // Brings the identifier to the form stored in NOMEFILESDI: "ABC_001.p7m" and "ABC_001" both
    // become "ABC_001.xml". A dot counts as an extension only after the last "/", so "a.b/c"
    // becomes "a.b/c.xml".
    std::string nf = fatturaId;
    const std::size_t barra = nf.find_last_of('/');
    const std::size_t punto = nf.find_last_of('.');
    if (punto != std::string::npos && (barra == std::string::npos || punto > barra)) nf.erase(punto);
    nf += ".xml";
    // A confirmation may only move a row forward from 0, 1 or 7. If the row already has a later
    // state such as 2, neither update changes anything and the call ends in the 404.
    const std::string condizione = esito == 2 ? " and (STATOSDI=1 or STATOSDI=7 or STATOSDI=0)" : "";
    const zel::db::Params p = {{"P_STATO", stato}, {"NF", nf}};
    // The journal goes first, and the self-invoices are tried only if no journal row changed. Both
    // statements take the same parameters.
    if (tr.Execute("Update PN set STATOSDI=:P_STATO where NOMEFILESDI=:NF" + condizione, p) > 0) return;
    if (tr.Execute("Update SDIAUTO set STATOSDI=:P_STATO where NOMEFILESDI=:NF" + condizione, p) > 0) return;
    throw EZelSHTCReqException(404, "SQL Update ha restituito 00.", {});
}

void ImportaTmpXML(zel::db::Transaction& tr, int idSdi, const TRZelSdiXmlPath& set,
                   const std::function<void(const std::string&)>& avviso) {
    const TXmlFattura xml = TXmlFattura::CaricaFile(set._normXml);
    const std::string doc = "//FatturaElettronica/FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento/";
    const std::string ana = "//FatturaElettronica/FatturaElettronicaHeader/CedentePrestatore/DatiAnagrafici/Anagrafica/";
    const std::string riepilogo = "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DatiRiepilogo";
    const std::string data = LeggiValoreXmlFattura(xml, doc + "Data", 0, 0, 0);
    const std::string numero = LeggiValoreXmlFattura(xml, doc + "Numero", 0, 0, 0);
    const std::string tipo = LeggiValoreXmlFattura(xml, doc + "TipoDocumento", 0, 0, 0);
    std::string totale = LeggiValoreXmlFattura(xml, doc + "ImportoTotaleDocumento", 0, 0, 0);
    std::string fornitore = LeggiValoreXmlFattura(xml, ana + "Denominazione", 0, 0, 0);
    // A supplier who is a natural person has no Denominazione, so the name is put together from
    // Nome and Cognome.
    if (fornitore.empty())
        fornitore = LeggiValoreXmlFattura(xml, ana + "Nome", 0, 0, 0) + " " + LeggiValoreXmlFattura(xml, ana + "Cognome", 0, 0, 0);
    const std::string nazione =
        LeggiValoreXmlFattura(xml, "//FatturaElettronica/FatturaElettronicaHeader/CedentePrestatore/Sede/Nazione", 0, 0, 0);
    // ImportoTotaleDocumento may be missing; the taxable amount of the first summary then stands
    // in for it, without the tax.
    if (totale.empty()) totale = LeggiValoreXmlFattura(xml, riepilogo + "/ImponibileImporto", 0, 0, 0);
    std::string nature;
    // One file may hold several invoice bodies; the loop ends at the first index with no body. The
    // codes are joined into one string, such as "N2.2N6.3", and reading stops once "N6." is in it,
    // as that is all the flag below needs.
    for (int corpo = 0; ContaNodiXmlFattura(xml, "//FatturaElettronica/FatturaElettronicaBody", corpo, 0, 0) > 0; ++corpo) {
        const int n = ContaNodiXmlFattura(xml, riepilogo, corpo, 0, 0);
        for (int i = 0; i < n && nature.find("N6.") == std::string::npos; ++i)
            nature += LeggiValoreXmlFattura(xml, riepilogo + "/Natura", corpo, i, 0);
    }
    const int rev = nature.find("N6.") != std::string::npos ? 1 : 0;
    // Accepts a decimal comma as well: "1234,50" is parsed as 1234.50. Text that is still not a
    // number gives no value, and TOTALE is then written from an empty Value, not as zero.
    const std::optional<zel::Currency> importo = zel::Currency::TryParse(zel::StringReplace(totale, ",", ".", zel::rfReplaceAll), '.');
    zel::db::Value dataDoc;
    int a = 0, m = 0, g = 0;
    zel::TDateTime dt;
    // Only the first ten characters count, so "2024-03-15+01:00" gives 15 March 2024.
    // TryEncodeDate rejects impossible days such as 2024-02-30, and dataDoc then stays empty.
    if (data.size() >= 10 && std::sscanf(data.c_str(), "%4d-%2d-%2d", &a, &m, &g) == 3 && zel::TryEncodeDate(a, m, g, dt))
        dataDoc = dt;
    // A failed statement is reported and swallowed, so the caller can still commit the SDI row it
    // has already written. The substr calls cut long texts to 20, 80 and 4 bytes.
    try {
        tr.Execute("Update SDI set DATDOC=:pDataf, NDOC=:pNumDoc, FORNITORE=:pFornitore, NAZIONE=:pNazione, "
                   "TOTALE=:pTotale, COD_TD=:pCod, REVCHARGE=:pRev where ID_SDI=:id",
                   {{"pDataf", dataDoc},
                    {"pNumDoc", numero.substr(0, 20)},
                    {"pFornitore", fornitore.substr(0, 80)},
                    {"pNazione", nazione},
                    {"pTotale", importo ? zel::db::Value(*importo) : zel::db::Value()},
                    {"pCod", tipo.substr(0, 4)},
                    {"pRev", rev},
                    {"id", idSdi}});
    } catch (const std::exception& ex) {
        if (avviso) avviso(ex.what());
    }
    if (tipo == "TD17" || tipo == "TD18" || tipo == "TD19") {
        try {
            // The self-invoice is found by the bare name of the file as received, without its
            // folder. No matching row is not an error here.
            tr.Execute("Update SDIAUTO set STATOSDI=2 where NOMEFILESDI=:nf", {{"nf", NomeFile(set._origFile)}});
        } catch (const std::exception& ex) {
            if (avviso) avviso(ex.what());
        }
    }
}

// ---- The link ---------------------------------------------------------------------

void TSvcSrv::ImpostaAzienda(std::function<TAziendaSvc()> azienda) {
    // Only stores the source. It is called at the next RegistraRotte, so a company already in use
    // does not change.
    std::lock_guard g(stato_);
    fonte_ = std::move(azienda);
}

void TSvcSrv::ImpostaPorte(TPorteSvc porte) {
    // Never while a push runs: the handlers read the ports (none of them waits for
    // this thread while it holds the link).
    std::lock_guard p(push_);
    std::lock_guard g(stato_);
    porte_ = std::move(porte);
}

void TSvcSrv::UsaAzienda(TAziendaSvc az) {
    // Waits for a running push to finish, because that push may be using the connection dropped
    // below. The next SvcDati call opens one with the new parameters.
    std::lock_guard p(push_);
    std::lock_guard g(stato_);
    az_ = std::move(az);
    svcDati_.reset();
}

void TSvcSrv::ChiudiConnessione() {
    // The company stays set, so a push that arrives afterwards opens the connection again through
    // SvcDati.
    std::lock_guard p(push_);
    svcDati_.reset();
}

void TSvcSrv::RegistraRotte(ZelSvc::Bridge::IZelSvcBridge& bridge) {
    std::function<TAziendaSvc()> fonte;
    {
        // The source is copied under the lock but called outside it. UsaAzienda takes stato_
        // itself, and this mutex is not recursive: calling it from inside this block would
        // deadlock.
        std::lock_guard g(stato_);
        fonte = fonte_;
    }
    if (fonte) UsaAzienda(fonte());
    // The subscriptions hold a weak reference, so the bridge does not keep this object alive. The
    // object must be owned by a shared_ptr, otherwise lock() finds nothing and each push gets the
    // 503.
    std::weak_ptr<TSvcSrv> self = weak_from_this();
    auto con = [self](void (TSvcSrv::*h)(const TReq&, const TRsp&)) {
        return [self, h](Zel::SHTC::IZelSHTCRequestPtr q, Zel::SHTC::IZelSHTCOutgoingResponsePtr r) {
            // The strong reference keeps the object alive until the handler returns, even if its
            // last owner lets go meanwhile.
            auto s = self.lock();
            if (!s) throw EZelSHTCReqException(503, "Zelvora in chiusura.", {});
            ((*s).*h)(q, r);
        };
    };
    // Five routes with two methods each lead to the same handler, which tells them apart by the
    // request's resource and method.
    for (const char* rotta : {"/sdi/ricevuta-fattura", "/sdi/accettata-fattura", "/sdi/accettata-fattura-pa",
                              "/sdi/scartata-fattura-pa", "/sdi/scartata-fattura"})
        for (const char* metodo : {"POST", "PUT"}) bridge.GetOnPush(metodo, rotta)->Subscribe(con(&TSvcSrv::OnSDIMessage));
    bridge.GetOnPush("POST", "/sdi/confermata-fattura")->Subscribe(con(&TSvcSrv::OnConfermataFattura));
    bridge.GetOnPush("POST", "/sdi/esito-invio")->Subscribe(con(&TSvcSrv::OnEsitoInvio));
    for (const char* metodo : {"POST", "PUT"})
        bridge.GetOnPush(metodo, "/prestashop/ordine")->Subscribe(con(&TSvcSrv::OnPrestaOrder));
}

zel::db::Connection& TSvcSrv::SvcDati() {
    // Opens on first use and again after a close or a change of company. Callers must hold push_,
    // as neither the pointer nor az_ has any other protection here.
    if (!svcDati_ || !svcDati_->IsOpen()) {
        if (az_.Db.database.empty()) throw EZelSHTCReqException(503, "Nessuna azienda aperta.", {});
        svcDati_ = std::make_unique<zel::db::Connection>(az_.Db);
    }
    return *svcDati_;
}

void TSvcSrv::Posta(std::function<void()> passo) {
    if (porte_.PostaUI)
        porte_.PostaUI(std::move(passo));
    else
        passo();
}

void TSvcSrv::Avviso(const std::string& t) {
    // The port and the text are copied into the step, which may run after the push has ended and
    // must not refer to this object.
    auto avviso = porte_.Avviso;
    if (avviso) Posta([avviso, t] { avviso(t); });
}

void TSvcSrv::Aggiorna(int griglie) {
    auto aperta = porte_.FinestraAperta;
    auto aggiorna = porte_.AggiornaGriglie;
    // The window is checked inside the step because it may close between queuing and running.
    // Without a FinestraAperta port it counts as open.
    if (aggiorna) Posta([aperta, aggiorna, griglie] {
            if (!aperta || aperta()) aggiorna(griglie);
        });
}

int TSvcSrv::ControllaAzienda(const TReq& req, bool messaggioPut, const std::string& testoPut) {
    const int azId = AzId(req);
    // The test for a negative number comes first: with no company open Numero is -1, and an az-id
    // of -1 would otherwise match it.
    if (az_.Numero < 0 || az_.Numero != azId) {
        // Only a PUT shows the warning on screen; a POST for another company is refused without
        // disturbing the user. Both get the 403.
        if (messaggioPut && req->GetMethod() == "PUT") Avviso(testoPut);
        throw EZelSHTCReqException(403, "Azienda %d non aperta.", {azId});
    }
    return azId;
}

void TSvcSrv::OnSDIMessage(const TReq& req, const TRsp&) {
    std::unique_lock uno(push_);
    // Called for its check alone, as are the two Richiesto calls whose result is dropped: a
    // missing or malformed parameter gives a 400 before the company is compared.
    AzId(req);
    Richiesto(req, "imap-id");
    const TDateTime ricezione = DataInvariante(req, "imap-timestamp");
    TEsitoSdi e;
    e.FatturaDate = DataInvariante(req, "fattura-date");
    e.FatturaId = Richiesto(req, "fattura-id");
    e.FatturaHash = Richiesto(req, "fattura-hash");
    e.FatturaIdSdi = Richiesto(req, "fattura-id-sdi");
    e.FatturaNum = Richiesto(req, "fattura-num");
    e.FatturaTd = Richiesto(req, "fattura-td");
    e.FatturaZelId = Opzionale(req, "fattura-zelId");
    Richiesto(req, "sdi-pec");
    e.ContentName = Intestazione(req, "content-name");
    std::string recapitata;
    // The value "0" and an absent parameter both mean not delivered; any other value, even an
    // empty one, means delivered.
    const bool consegnata = Parametro(req, "recapitata", recapitata) && recapitata != "0";
    const std::string metodo = req->GetMethod();
    if (metodo != "POST" && metodo != "PUT") throw EZelSHTCReqException(405, "Metodo non supportato: %s", {metodo});
    // Comes before the body is read, so a push for another company is refused without parsing its
    // document.
    ControllaAzienda(req, true, "Il messaggio non è dell'azienda aperta in questo momento.");
    TestoXml(Intestazione(req, "content-type"));
    CorpoXml(Corpo(req));
    const std::string rotta = req->GetResource();
    const bool ricevuta = rotta == "/sdi/ricevuta-fattura";
    // Set only on the received route, where "1" marks an invoice the company sent itself. It
    // selects the sent folder, the import window and the stricter name rule below.
    const bool propria = ricevuta && Opzionale(req, "fattura-out") == "1";
    // Names from outside: a received invoice's own subfolder of In, nothing more.
    NomeSicuro(e.ContentName, ricevuta && !propria, "content-name");
    NomeSicuro(e.FatturaId, false, "fattura-id");
    const std::string in = az_.CartellaImg + std::string(CartellaFeRicevute) + "/";
    const std::string out = az_.CartellaImg + std::string(CartellaFeInviate) + "/";
    if (ricevuta) {
        if (propria) {
            // This call releases push_, so the handler must return straight after it: the code
            // further down reads the company and the ports and relies on the lock.
            ImportaFattVen(e, TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, out + e.ContentName, ""), ricezione, uno);
            return;
        } else {
            ImportaFattAcq(e, TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, in + e.ContentName, ""), ricezione);
        }
    } else {
        int esito = -1;
        if (rotta == "/sdi/accettata-fattura") esito = consegnata ? 0 : 1;
        else if (rotta == "/sdi/accettata-fattura-pa") esito = 4;
        else if (rotta == "/sdi/scartata-fattura-pa") esito = 5;
        else if (rotta == "/sdi/scartata-fattura") esito = 2;
        else throw EZelSHTCReqException(404, "Evento non supportato: %s", {rotta});
        {
            // The transaction has its own block so that it is committed and gone before the grids
            // are told to reload.
            zel::db::Transaction tr(SvcDati());
            ZelSvc_CambiaStato_Esito(tr, esito, e, az_.CopiaC);
            tr.Commit();
        }
        Aggiorna(grVendite | grAutofatture);
    }
    // A POST ends here, with the data stored. A PUT goes on to show the document to the user.
    if (metodo != "PUT") return;
    auto apri = porte_.ApriVisualizzatore;
    auto debug = porte_.Debug;
    auto mostra = [this, apri, debug, rotta](const TRZelSdiXmlPath& set) {
        if (!apri) return;
        // Everything is captured by value because the step may run after this handler has
        // returned. The file is looked for at that moment, and a missing one simply opens nothing.
        Posta([apri, debug, rotta, set] {
            if (debug)
                debug(zel::Format("[%s] FileNorm = %s, FileOrig = %s, FileMeta = %s, AttachDir = %s",
                                  {rotta, set._normXml, set._origFile, set._origMeta, set._attachDir}));
            std::error_code ec;
            if (fs::exists(set._normXml, ec)) apri(set, true);
        });
    };
    if (ricevuta && !propria) {
        mostra(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, in + e.ContentName, ""));
    } else if (rotta == "/sdi/accettata-fattura" || rotta == "/sdi/scartata-fattura") {
        // The outcome is shown beside the invoice it refers to: the sent file named after
        // fattura-id, with the pushed content-name as its metadata.
        mostra(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, out + e.FatturaId + ".xml", out + e.ContentName));
    } else if (rotta == "/sdi/accettata-fattura-pa" || rotta == "/sdi/scartata-fattura-pa") {
        Avviso("Evento non supportato: " + metodo + " " + rotta);
        throw EZelSHTCReqException(404, "Evento non supportato: %s", {rotta});
    }
}

ZelXDK::Logging::TRZelLogger TSvcSrv::LogPredefinito() { return ZelXDK::Logging::Sinks::CreateDefaultLogger("ZelSvc"); }

void TSvcSrv::ImpostaLog(ZelXDK::Logging::TRZelLogger log) { log_ = std::move(log); }

void TSvcSrv::LogRicezione(TDateTime ricezione) {
    log_.LogInformation("Data Ricezione: " + zel::DateTimeToStr(ricezione) + " Inizio esercizio: " +
                        zel::DateTimeToStr(az_.InizioEsercizio) + " Fine esercizio: " +
                        zel::DateTimeToStr(az_.FineEsercizio));
}

void TSvcSrv::ImportaFattAcq(const TEsitoSdi& e, const TRZelSdiXmlPath& set, TDateTime ricezione) {
    LogRicezione(ricezione);
    // A received invoice is placed by its receipt time, not by its own date: one dated 30 December
    // and received on 3 January belongs to the new year.
    if (!NelEsercizio(ricezione, az_)) throw std::runtime_error("Esercizio corrente non corrispondente alla data del documento.");
    const std::string nfo = NomeFile(set._origFile);
    std::string nfx = nfo;
    // Removes one extension, so "a.xml.p7m" gives "a.xml", the name of the plain copy. It is used
    // for the delete and for the temporary file below.
    if (const std::size_t p = nfx.find_last_of('.'); p != std::string::npos) nfx.erase(p);
    {
        zel::db::Transaction tr(SvcDati());
        // Matching on NOMEFILENORM makes a repeated push update its row instead of adding a second
        // one.
        tr.Execute("Update or Insert into SDI (DATASDI, NOMEFILESDI, NOMEFILENORM, STATOSDI, HASHSDI, IDENTIFICATIVOSDI, "
                   "DATDOC) values (:DSDI, :NFO, :NF, :SSTATO, :HF, :IDSDI, :DDOC) Matching (NOMEFILENORM)",
                   {{"DSDI", ricezione},
                    {"NFO", nfo},
                    {"NF", e.ContentName},
                    {"SSTATO", 2},
                    {"HF", e.FatturaHash},
                    {"IDSDI", e.FatturaIdSdi},
                    {"DDOC", zel::DateOf(e.FatturaDate)}});
        // Removes the rows for the same file that have an empty normalised name, whether recorded
        // under the signed or the plain name. The row written above now stands for the invoice.
        tr.Execute("delete from SDI where (NOMEFILESDI = :NFO or NOMEFILESDI = :NFX) and NOMEFILENORM = ''",
                   {{"NFO", nfo}, {"NFX", nfx}});
        zel::db::Statement s(tr, "Select ID_SDI, NOMEFILENORM from SDI where NOMEFILENORM=:NF");
        s.Set("NF", e.ContentName).Execute();
        if (s.Next()) {
            const int id = s.GetInt("ID_SDI");
            // The cursor is closed before ImportaTmpXML updates the same table in the same
            // transaction; the identifier has already been copied out.
            s.CloseCursor();
            ImportaTmpXML(tr, id, set, [this](const std::string& t) { Avviso(t); });
        }
        tr.Commit();
    }
    Aggiorna(grAcquisti | grAutofatture);
    // A plain copy extracted beside the In folder from a signed file is a temporary;
    // the file as received is the firm's record and stays.
    if (nfo.find(".xml.p7m") != std::string::npos) {
        const fs::path derivato = fs::path(az_.CartellaImg) / std::string(CartellaFeRicevute) / nfx;
        std::error_code ec;
        // The copy is kept if it is one of the two files the set itself uses. A failed removal is
        // ignored, as the invoice is already committed.
        if (derivato != fs::path(set._origFile) && derivato != fs::path(set._normXml)) fs::remove(derivato, ec);
    }
}

void TSvcSrv::ImportaFattVen(const TEsitoSdi& e, const TRZelSdiXmlPath& set, TDateTime ricezione,
                             std::unique_lock<std::mutex>& uno) {
    LogRicezione(ricezione);
    // Unlike a received invoice, the company's own one is checked by its document date; the
    // receipt time is only logged.
    if (!NelEsercizio(e.FatturaDate, az_)) throw std::runtime_error("Esercizio corrente non corrispondente alla data del documento.");
    // Copied while push_ is still held, because ImpostaPorte may replace the ports as soon as it
    // is released.
    const TPorteSvc porte = porte_;
    // The window works on the main connection and the push waits for it; the
    // user-interface thread may be closing the link meanwhile, so it is let go first.
    uno.unlock();
    if (!porte.ApriFatturaXML) return;
    const std::string file = set._normXml, orig = NomeFile(set._origFile);
    const TDateTime data = e.FatturaDate;
    // Capturing by reference works only because EseguiUI waits: these locals must live until the
    // window step has run.
    const std::function<void()> apri = [&] {
        if (!porte.FinestraAperta || porte.FinestraAperta()) porte.ApriFatturaXML(file, orig, data);
    };
    if (porte.EseguiUI)
        porte.EseguiUI(apri);
    else
        apri();
}

void TSvcSrv::OnConfermataFattura(const TReq& req, const TRsp&) {
    std::lock_guard uno(push_);
    ControllaAzienda(req, false, {});
    Richiesto(req, "imap-id");
    const std::string id = Richiesto(req, "fattura-id");
    NomeSicuro(id, false, "fattura-id");
    // The destructor refreshes the grids on success and on failure alike. It is declared before
    // the transaction so that it is destroyed after it, and the refresh is queued once the
    // transaction is over.
    struct TFine {
        TSvcSrv* s;
        ~TFine() { s->Aggiorna(grVendite | grAutofatture); }
    } fine{this};
    zel::db::Transaction tr(SvcDati());
    ZelSvc_CambiaStato_Invio(tr, id, 2);
    tr.Commit();
}

void TSvcSrv::OnEsitoInvio(const TReq& req, const TRsp&) {
    std::lock_guard uno(push_);
    ControllaAzienda(req, false, {});
    const std::string id = Richiesto(req, "fattura-id");
    NomeSicuro(id, false, "fattura-id");
    std::string errore;
    // The mere presence of "error" means that sending failed, even with an empty text: 0 leads to
    // state 10, 1 to state 1.
    const int esito = Parametro(req, "error", errore) ? 0 : 1;
    struct TFine {
        TSvcSrv* s;
        ~TFine() { s->Aggiorna(grVendite | grAutofatture); }
    } fine{this};
    zel::db::Transaction tr(SvcDati());
    ZelSvc_CambiaStato_Invio(tr, id, esito);
    tr.Commit();
}

void TSvcSrv::OnPrestaOrder(const TReq& req, const TRsp&) {
    std::unique_lock uno(push_);
    const int azId = zel::StrToInt(Richiesto(req, "az-id"));
    if (az_.Numero < 0 || az_.Numero != azId) {
        // Makes the same check as ControllaAzienda, but with a message that tells the user which
        // company to open.
        if (req->GetMethod() == "PUT")
            Avviso(zel::Format("Per acquisire quest'ordine, è necessario aprire l'azienda #%d.", {azId}));
        throw EZelSHTCReqException(403, "Azienda %d non aperta.", {azId});
    }
    const int shopId = zel::StrToInt(Richiesto(req, "shop-id"));
    const int orderId = zel::StrToInt(Richiesto(req, "order-id"));
    const std::string ref = Richiesto(req, "order-ref");
    const std::string lastUpd = Richiesto(req, "order-lastupd");
    TestoXml(Intestazione(req, "content-type"));
    const std::string corpo = Corpo(req);
    CorpoXml(corpo);
    if (!az_.ScambioDir.empty()) {
        std::error_code ec;
        fs::create_directories(az_.ScambioDir, ec);
        const fs::path file = fs::path(az_.ScambioDir) / "ordine.xml";
        // Written under a temporary name and then renamed, so a program watching the folder never
        // finds a half-written "ordine.xml". The rename replaces the file of the previous order.
        const fs::path temp = fs::path(az_.ScambioDir) / "ordine.xml.tmp";
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f.write(corpo.data(), static_cast<std::streamsize>(corpo.size()));
            // Also catches a folder that could not be created: its error code is ignored above,
            // but the stream then fails to open and the push fails.
            if (!f) throw std::runtime_error("Impossibile scrivere " + file.string());
        }
        fs::rename(temp, file);
    }
    // The order waits in the local tables until an import stores it. The import
    // works on the main connection: it runs on the user-interface thread and the
    // push waits for it, so the shop hears of the order only once it has been
    // taken; a failure fails the push and the shop sends it again.
    if (az_.CartellaDati == 0 && !az_.CartellaEcom.empty()) {
        // Uses the link's connection, so it must stay before the unlock below.
        TOrdineECom ordine = OrdineDaXmlShop(corpo, shopId, SvcDati());
        AccodaOrdineECom(az_.CartellaEcom, ordine);
    }
    // Read under the lock, like the ports, because UsaAzienda may change the company once push_ is
    // free.
    const bool importa = az_.CartellaDati == 0;
    const TPorteSvc porte = porte_;
    // The user-interface thread may be closing the link's connection: it must not
    // wait for this push while this push waits for it.
    uno.unlock();
    if (importa && porte.ImportaOrdini) {
        if (porte.EseguiUI)
            porte.EseguiUI(porte.ImportaOrdini);
        else
            porte.ImportaOrdini();
    }
    if (req->GetMethod() == "PUT" && porte.Debug) {
        auto debug = porte.Debug;
        const std::string rotta = req->GetResource();
        // Captures copies, since the queued step may outlive this call and its request.
        Posta([=] {
            debug(zel::Format("[%s] shopId = %d, orderId = %d, orderRef = %s, orderLastMod = %s",
                              {rotta, shopId, orderId, ref, lastUpd}));
        });
    }
}

}  // namespace zelvora
