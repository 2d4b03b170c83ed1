#pragma once
// The background worker's e-commerce service (items, categories, orders, its
// own shop windows) and the order notice it sends back; the entry point the
// program's windows use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/svcclient/ZWH.Threading.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

namespace ZWH::Zel2Commerce {

namespace Internals {

inline constexpr const char* UnitName = "ZWH.Zel2Commerce.Internals";
inline constexpr const char* ServicePrefix = "ZWH.Zel2Commerce.Internals.ZwhCommerceService.";
inline constexpr const char* OrdineWasUpsertedConvention =
    "ZWH.Zel2Commerce.Internals.ZwhCommerceCallbackService.OrdineWasUpserted";

// One parameter message per operation, members in declaration order.
struct TIZwhCommerceServiceShowUIParams { std::int32_t IdNegozio = 0; std::string ToString() const; };
struct TIZwhCommerceServiceShowAdvUIParams { std::int32_t IdNegozio = 0; std::string ToString() const; };
struct TIZwhCommerceServiceUpsertCategoriaParams { std::int32_t IdCategoria = 0; std::string ToString() const; };
struct TIZwhCommerceServiceUpsertArticoloParams { std::int32_t IdArticolo = 0; std::string ToString() const; };
struct TIZwhCommerceServiceDeleteCategoriaParams { std::int32_t IdCategoria = 0; std::string ToString() const; };
struct TIZwhCommerceServiceDeleteArticoloParams { std::int32_t IdArticolo = 0; std::string ToString() const; };
struct TIZwhCommerceServiceCollectOrdiniParams { std::string ToString() const; };
struct TIZwhCommerceServiceMapOrdineParams {
    std::int32_t IdOrdine = 0, IdDocMast = 0;
    std::string ToString() const;
};
struct TIZwhCommerceCallbackServiceOrdineWasUpsertedParams { std::int32_t IdOrdine = 0; std::string ToString() const; };

namespace S = ZelXDK::Text::Json::Serialization;
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceShowUIParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceShowAdvUIParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceUpsertCategoriaParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceUpsertArticoloParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceDeleteCategoriaParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceDeleteArticoloParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceCollectOrdiniParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceMapOrdineParams>& d);
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceCallbackServiceOrdineWasUpsertedParams>& d);

// Client of the e-commerce service; failures come back in the tasks.
class TRZwhCommerceService {
public:
    TRZwhCommerceService(ZelXDK::SeTC::TRSetcPipeWriter pipe) : _pipe(std::move(pipe)) {}  // NOLINT
    using TTask = ZelXDK::Threading::Task<>;
    using TCt = ZelXDK::Threading::CancellationToken;
    TTask ShowUI(std::int32_t idNegozio, const TCt& ct = {}) const;
    TTask ShowAdvUI(std::int32_t idNegozio, const TCt& ct = {}) const;
    TTask UpsertCategoria(std::int32_t idCategoria, const TCt& ct = {}) const;
    TTask UpsertArticolo(std::int32_t idArticolo, const TCt& ct = {}) const;
    TTask DeleteCategoria(std::int32_t idCategoria, const TCt& ct = {}) const;
    TTask DeleteArticolo(std::int32_t idArticolo, const TCt& ct = {}) const;
    TTask CollectOrdini(const TCt& ct = {}) const;
    TTask MapOrdine(std::int32_t idOrdine, std::int32_t idDocMast, const TCt& ct = {}) const;

private:
    ZelXDK::SeTC::TRSetcPipeWriter _pipe;
};

}  // namespace Internals

// Hands work to the GUI thread without waiting for it.
using CGuiPoster = std::function<void(std::function<void()>)>;

// The served side: the worker's order notice, acknowledged at once; the handler
// installed at the time the GUI thread runs the step is called there.
class TIZwhCommerceCallbackServiceMapper : public std::enable_shared_from_this<TIZwhCommerceCallbackServiceMapper> {
public:
    explicit TIZwhCommerceCallbackServiceMapper(CGuiPoster poster);
    void SetOnOrdineUpserted(std::function<void(std::int32_t)> handler);
    void OnOrdineWasUpserted(std::int32_t idOrdine);

private:
    CGuiPoster _poster;
    std::shared_ptr<std::function<void(std::int32_t)>> _handler;  // atomic access
};

class TIZel2CommerceEntrypoint {
public:
    // Registers the order notice on the pipe options (before the pipe exists).
    static std::shared_ptr<TIZwhCommerceCallbackServiceMapper> Setup(ZelXDK::SeTC::TISetcPipeOptions& options,
                                                                     CGuiPoster poster);
    TIZel2CommerceEntrypoint(ZelXDK::SeTC::TRSetcPipeWriter writer,
                             std::shared_ptr<TIZwhCommerceCallbackServiceMapper> mapper);

    // Never waiting for the worker: a failure the caller leaves alone is reported to the user.
    using TTask = ZWH::Threading::ZwhTask<>;
    TTask ShowUI(std::int32_t idNegozio) const { return Service().ShowUI(idNegozio); }
    TTask ShowAdvUI(std::int32_t idNegozio) const { return Service().ShowAdvUI(idNegozio); }
    void SetOnOrdineUpserted(std::function<void(std::int32_t)> value) { _mapper->SetOnOrdineUpserted(std::move(value)); }
    TTask UpsertCategoria(std::int32_t id) const { return Service().UpsertCategoria(id); }
    TTask UpsertArticolo(std::int32_t id) const { return Service().UpsertArticolo(id); }
    TTask DeleteCategoria(std::int32_t id) const { return Service().DeleteCategoria(id); }
    TTask DeleteArticolo(std::int32_t id) const { return Service().DeleteArticolo(id); }
    TTask CollectOrdini() const { return Service().CollectOrdini(); }
    TTask MapOrdine(std::int32_t idOrdine, std::int32_t idDocMast) const {
        return Service().MapOrdine(idOrdine, idDocMast);
    }

private:
    Internals::TRZwhCommerceService Service() const { return Internals::TRZwhCommerceService(_writer); }
    ZelXDK::SeTC::TRSetcPipeWriter _writer;
    std::shared_ptr<TIZwhCommerceCallbackServiceMapper> _mapper;
};

}  // namespace ZWH::Zel2Commerce
