#pragma once
// The main program's side of the link with the user service: the routes the
// service pushes to (SdI outcomes, received invoices, e-shop orders) and what
// each one does to the open company's database, plus the registration of a
// received invoice's header data in its SDI row.
//
// Pushes arrive on the bridge's pipe threads. Each runs alone, on the link's own
// connection to the current year's database (never the main connection), and
// hands every window action to the user-interface thread through the ports.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/einvoice/ZelSvc_Utils.h"
#include "app/svcclient/ZelSvc.Bridge.h"
#include "libs/foundation/core/ZelXDK.Logging.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The connected company as the link sees it, taken at every join.
struct TAziendaSvc {
    int Numero = -1;                       // of the company folder ("Az1" -> 1); -1: none open
    std::string CartellaImg;               // the company's images folder (with the final "/")
    std::string ScambioDir;                // the exchange folder ("ordine.xml")
    std::string CartellaEcom;              // the e-commerce folder (the waiting order tables)
    int CartellaDati = 0;                  // 0: the current year's folder is open
    zel::TDateTime InizioEsercizio, FineEsercizio;  // the fiscal year's first and last day
    bool CopiaC = true;                    // ZelSvcCopiaC: a delivered invoice's courtesy copy is due again
    zel::db::ConnectionParams Db;          // the current year's database (the link's connection SVCDati)
};

// What the link does in windows. Every port is optional; all but PostaUI are
// called on the user-interface thread.
struct TPorteSvc {
    // Queues work on the user-interface thread (never waits). Empty: runs at once.
    std::function<void(std::function<void()>)> PostaUI;
    std::function<void(const std::string&)> Avviso;  // the standard warning box
    std::function<void(const std::string&)> Debug;   // shown in debug mode only
    // The send/receive window, when open: refresh its grids (bits of TGriglieSdi).
    std::function<bool()> FinestraAperta;
    std::function<void(int griglie)> AggiornaGriglie;
    // The e-invoice viewer on a file set (normale: restore its window state).
    std::function<void(const TRZelSdiXmlPath&, bool normale)> ApriVisualizzatore;
    // The XML import window on an invoice the company sent itself, received back.
    std::function<void(const std::string& file, const std::string& nomeOrig, zel::TDateTime dataRicezione)>
        ApriFatturaXML;
    // Runs on the user-interface thread and waits for it (its error comes back).
    // Empty: runs at once.
    std::function<void(const std::function<void()>&)> EseguiUI;
    // Imports the e-shop orders waiting in the local order tables (main connection);
    // raises when they could not be stored (they keep waiting).
    std::function<void()> ImportaOrdini;
};

enum TGriglieSdi : int { grVendite = 1, grAcquisti = 2, grAutofatture = 4 };

// Parameters common to the SdI message pushes.
struct TEsitoSdi {
    std::string FatturaId, FatturaNum, FatturaTd, FatturaZelId, FatturaHash, FatturaIdSdi, ContentName;
    zel::TDateTime FatturaDate;
};

// ZelSvc_CambiaStato_Esito: outcome 0 delivered, 1 not delivered, 2 discarded,
// 3 delivered to a public administration, 4 accepted and 5 refused by one.
// Writes the state of the matching journal entry or self-invoice and returns the
// rows changed; raises EZelSHTCReqException (500) when nothing matched (except a
// discard) or the outcome is unknown.
std::uint64_t ZelSvc_CambiaStato_Esito(zel::db::Transaction& tr, int esito, const TEsitoSdi& e, bool copiaC);
// ZelSvc_CambiaStato_Invio: outcome 0 send failed (10), 1 sent (1), 2 transmission
// confirmed (8, only from 0, 1 or 7). Raises 404 "SQL Update ha restituito 00."
// when no journal entry nor self-invoice has the file.
void ZelSvc_CambiaStato_Invio(zel::db::Transaction& tr, const std::string& fatturaId, int esito);
// Registers the header data of a received invoice in its SDI row; a TD17-TD19
// integration document sets its self-invoice to 2. Statement errors go to
// `avviso` and the registration goes on.
void ImportaTmpXML(zel::db::Transaction& tr, int idSdi, const TRZelSdiXmlPath& set,
                   const std::function<void(const std::string&)>& avviso);

// A name pushed from outside, safe to join to a folder: a bare file name, or with
// `sottocartella` one folder then a file name ("a/b"). No "." or ".." part, no
// absolute path, no backslash or control character.
bool NomePushValido(const std::string& nome, bool sottocartella);

class TSvcSrv : public std::enable_shared_from_this<TSvcSrv> {
public:
    using TReq = Zel::SHTC::IZelSHTCRequestPtr;
    using TRsp = Zel::SHTC::IZelSHTCOutgoingResponsePtr;

    // The company is read at every join (on the user-interface thread).
    void ImpostaAzienda(std::function<TAziendaSvc()> azienda);
    void ImpostaPorte(TPorteSvc porte);
    // InizializzaSvc's subscriptions on a newly joined bridge: takes the company,
    // drops the connection of the previous one, subscribes the fourteen routes.
    void RegistraRotte(ZelSvc::Bridge::IZelSvcBridge& bridge);
    // Closes the link's connection (before the service stops, a restore).
    void ChiudiConnessione();

    // The handlers; each fails by raising (EZelSHTCReqException with its status).
    void OnSDIMessage(const TReq& req, const TRsp& rsp);
    void OnConfermataFattura(const TReq& req, const TRsp& rsp);
    void OnEsitoInvio(const TReq& req, const TRsp& rsp);
    void OnPrestaOrder(const TReq& req, const TRsp& rsp);

    // For tests and the link's own joins: the company without a join.
    void UsaAzienda(TAziendaSvc az);
    // The link's log (source "ZelSvc", the program's default sinks unless set).
    void ImpostaLog(ZelXDK::Logging::TRZelLogger log);

private:
    // The company's number checked against az-id (403 when another one is open).
    int ControllaAzienda(const TReq& req, bool messaggioPut, const std::string& testoPut);
    zel::db::Connection& SvcDati();
    void Posta(std::function<void()> passo);
    void Avviso(const std::string& t);
    void Aggiorna(int griglie);
    void ImportaFattAcq(const TEsitoSdi& e, const TRZelSdiXmlPath& set, zel::TDateTime ricezione);
    // Lets `uno` go before it waits for the window.
    void ImportaFattVen(const TEsitoSdi& e, const TRZelSdiXmlPath& set, zel::TDateTime ricezione,
                        std::unique_lock<std::mutex>& uno);
    // A received invoice's receipt time beside the fiscal year it is checked against.
    void LogRicezione(zel::TDateTime ricezione);
    static ZelXDK::Logging::TRZelLogger LogPredefinito();

    std::mutex push_;  // one push at a time
    std::mutex stato_;
    std::function<TAziendaSvc()> fonte_;
    TAziendaSvc az_;
    TPorteSvc porte_;
    std::unique_ptr<zel::db::Connection> svcDati_;
    ZelXDK::Logging::TRZelLogger log_ = LogPredefinito();
};
using TSvcSrvPtr = std::shared_ptr<TSvcSrv>;

}  // namespace zelvora
