/*
 * Sends method, resource and parameter requests to the per-user service over a socket file in the
 * program folder and turns unsuccessful answers into exceptions. Inizializza, or the first
 * Richiesta, creates the client that later requests share, while Ferma drops it and sends STOP
 * through a temporary one. A second implementation simply raises on its requests, for use when
 * there is no service to reach.
 */
#include "app/core/U_ServizioUtente.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "app/core/U_Eccezioni.h"
#include "libs/svcframework/shtc/Zel.SHTC.Client.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "platform/core/Format.h"

namespace zelvora {
namespace {

class TServizioNonRaggiungibile : public IServizioUtente {
public:
    void Ferma() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
    void Inizializza() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
    void Richiesta(const std::string&, const std::string&,
                   const std::vector<std::pair<std::string, std::string>>&) override {
        throw EServizioNonDisponibile("Servizio utente non raggiungibile");
    }
    void MostraUI() override { throw EServizioNonDisponibile("Servizio utente non raggiungibile"); }
};

using Zel::SHTC::Client::Impl::TIZelSHTCClientOverIPC;

// Calls on one object run one at a time, since the mutex is held for the whole exchange, not just
// while the client pointer changes.
class TServizioLocale : public IServizioUtente {
public:
    explicit TServizioLocale(std::string cartella)
        : socket_((std::filesystem::path(cartella) / "Scambio" / "ZelSvcU.sock").string()) {}

    void Inizializza() override {
        std::lock_guard lock(m_);
        client_ = TIZelSHTCClientOverIPC::Create(nullptr, socket_);
        // The probe must succeed before the push channel is opened; a transport error or an
        // unsuccessful answer leaves here as an exception.
        Invia(*client_, "PROBE", "/", {});
        client_->OpenIoF();
    }
    void Ferma() override {
        std::lock_guard lock(m_);
        client_.reset();
        // A pipe with no server behind it (none published, or the rendezvous of
        // one that ended) is a service that is not running.
        Zel::SHTC::IZelSHTCResponsePtr rsp;
        // Only creating the client and sending are inside the try, so a failure to reach the
        // service counts as already stopped.
        try {
            auto c = TIZelSHTCClientOverIPC::Create(nullptr, socket_);
            rsp = c->Send(NuovaRichiesta("STOP", "/", {})->AsReadOnly());
        } catch (const std::exception&) {
            return;
        }
        // Checked outside the try on purpose: a service that answers but refuses to stop must
        // raise, not pass for one that is not running.
        Verifica(*rsp);
    }
    void Richiesta(const std::string& metodo, const std::string& risorsa,
                   const std::vector<std::pair<std::string, std::string>>& parametri) override {
        std::lock_guard lock(m_);
        // After Ferma, or when Inizializza was never called, the next request connects again by
        // itself, without the probe.
        if (!client_) {
            client_ = TIZelSHTCClientOverIPC::Create(nullptr, socket_);
            client_->OpenIoF();
        }
        Invia(*client_, metodo, risorsa, parametri);
    }
    // Takes no lock here: Richiesta locks the same non-recursive mutex, and locking it twice would
    // deadlock.
    void MostraUI() override { Richiesta("GET", "/ui", {}); }

private:
    static std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> NuovaRichiesta(
        const std::string& metodo, const std::string& risorsa,
        const std::vector<std::pair<std::string, std::string>>& parametri) {
        auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        req->SetMethod(metodo);
        req->SetResource(risorsa);
        for (const auto& [k, v] : parametri) req->GetParamsW()->AddOrSetValue(k, v);
        return req;
    }
    static void Verifica(Zel::SHTC::IZelSHTCResponse& rsp) { VerificaRispostaServizio(rsp); }
    static void Invia(TIZelSHTCClientOverIPC& c, const std::string& metodo, const std::string& risorsa,
                      const std::vector<std::pair<std::string, std::string>>& parametri) {
        Verifica(*c.Send(NuovaRichiesta(metodo, risorsa, parametri)->AsReadOnly()));
    }

    // Guards client_, which is null until the first connection and again after Ferma.
    std::mutex m_;
    std::string socket_;
    std::shared_ptr<TIZelSHTCClientOverIPC> client_;
};

}  // namespace

IServizioUtentePtr ServizioUtenteLocale(const std::string& cartellaProgramma) {
    return std::make_shared<TServizioLocale>(cartellaProgramma);
}

void VerificaRispostaServizio(Zel::SHTC::IZelSHTCResponse& rsp) {
    if (rsp.IsSuccessful()) return;
    std::string testo;
    // A missing or empty header falls back to the status code: 404 gives "Errore 404 durante
    // l'esecuzione della richiesta."
    if (!rsp.GetHeaders()->TryGetValue("x-shtc-error", testo) || testo.empty())
        testo = zel::Format("Errore %d durante l'esecuzione della richiesta.", {std::int64_t{rsp.GetStatusCode()}});
    throw std::runtime_error(testo);
}

std::string IndirizzoServizioUtente(TTipoLan tipoLan, const std::string& serverName) {
    if (tipoLan == pcServer) return "localhost";
    if (tipoLan == pcClient || tipoLan == pcClientAdmin) return serverName;
    return {};
}

IServizioUtentePtr ServizioUtenteNonRaggiungibile() { return std::make_shared<TServizioNonRaggiungibile>(); }

}  // namespace zelvora
