/*
 * Reaches the per-user service through the process-wide record TRZelSvcBridge::Process(). Both
 * ways of filling it, an explicit Inizializza and the default factory set by InstallaFactory, go
 * through Unisci, which joins the service, registers the push routes and starts the bridge.
 * Richiesta and the free function for requests with a body send through that record and check the
 * answer. An address given to ImpostaIndirizzo counts from the next join on, so it has to be set
 * before the first request.
 */
#include "app/svcclient/U_ServizioUtenteBridge.h"

#include <mutex>

#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace zelvora {
namespace {

using namespace ZelSvc::Bridge;

class TServizioBridge final : public IServizioUtente, public std::enable_shared_from_this<TServizioBridge> {
public:
    explicit TServizioBridge(TOpzioniServizioBridge o) : opz_(std::move(o)) {}

    void InstallaFactory() {
        // The factory sits in process-wide state, so it holds a weak pointer: a strong one would
        // keep this object alive as long as the factory stays set. With the object gone it yields
        // null. weak_from_this needs an owning shared_ptr, hence this step after make_shared and
        // not in the constructor.
        std::weak_ptr<TServizioBridge> self = weak_from_this();
        TRZelSvcBridge::SetDefaultFactory([self]() -> IZelSvcBridgePtr {
            auto s = self.lock();
            return s ? s->Unisci() : nullptr;
        });
    }
    void ImpostaIndirizzo(const std::string& indirizzo) override {
        std::lock_guard lock(m_);
        indirizzo_ = indirizzo;
    }
    void Inizializza() override { TRZelSvcBridge::Process() = Unisci(); }
    void Ferma() override { TIZelSvcBridge::Create(opz_.Cartella, opz_.Libreria)->StopSvcU(); }
    void Richiesta(const std::string& metodo, const std::string& risorsa,
                   const std::vector<std::pair<std::string, std::string>>& parametri) override {
        auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        req->SetMethod(metodo);
        req->SetResource(risorsa);
        for (const auto& [k, v] : parametri) req->GetParamsW()->AddOrSetValue(k, v);
        VerificaRispostaServizio(*TRZelSvcBridge::Process().SendReq(req->AsReadOnly()));
    }
    void MostraUI() override { Richiesta("GET", "/ui", {}); }

private:
    IZelSvcBridgePtr Unisci() {
        std::string indirizzo;
        {
            // Only the copy is made under the lock, so a slow join does not hold up
            // ImpostaIndirizzo.
            std::lock_guard lock(m_);
            indirizzo = indirizzo_;
        }
        auto bridge = TIZelSvcBridge::Create(opz_.Cartella, opz_.Libreria)->JoinSvcU(indirizzo, opz_.Porta);
        // Routes go in before Start; a push arriving earlier would find no handler.
        if (opz_.RegistraRotte) opz_.RegistraRotte(*bridge);
        bridge->Start();
        return bridge;
    }

    TOpzioniServizioBridge opz_;
    std::mutex m_;
    std::string indirizzo_;
};

}  // namespace

IServizioUtentePtr ServizioUtenteBridge(TOpzioniServizioBridge opzioni) {
    auto s = std::make_shared<TServizioBridge>(std::move(opzioni));
    s->InstallaFactory();
    return s;
}

void RichiestaConContenutoBridge(const std::string& metodo, const std::string& risorsa,
                                 const std::vector<std::pair<std::string, std::string>>& parametri,
                                 const std::string& contentType, const std::string& contentName,
                                 const std::string& dati) {
    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    req->SetMethod(metodo);
    req->SetResource(risorsa);
    for (const auto& [k, v] : parametri) req->GetParamsW()->AddOrSetValue(k, v);
    req->GetHeadersW()->AddOrSetValue("content-type", contentType);
    req->GetHeadersW()->AddOrSetValue("content-name", contentName);
    req->SetContent(dati, contentType);
    VerificaRispostaServizio(*ZelSvc::Bridge::TRZelSvcBridge::Process().SendReq(req->AsReadOnly()));
}

}  // namespace zelvora
