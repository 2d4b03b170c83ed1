#include "app/svcclient/ZWH.Zel2Commerce.h"

namespace ZWH::Zel2Commerce {

namespace Internals {

namespace {
std::string One(const char* cls, const char* name, std::int32_t v) {
    return std::string(cls) + " { " + name + " = " + std::to_string(v) + " }";
}
std::string Conv(const char* op) { return std::string(ServicePrefix) + op; }
}  // namespace

#define ZWH_ONE_MEMBER(Type, Member, Op)                                                      \
    std::string Type::ToString() const { return One(#Type, #Member, Member); }               \
    void DescribeJsonType(S::TJsonDescriber<Type>& d) {                                       \
        d.Name(#Type, UnitName)                                                               \
            .Attribute(ZelXDK::SeTC::SetcConventionAttribute(Op, false))                      \
            .Field(#Member, &Type::Member);                                                   \
    }

ZWH_ONE_MEMBER(TIZwhCommerceServiceShowUIParams, IdNegozio, Conv("ShowUI"))
ZWH_ONE_MEMBER(TIZwhCommerceServiceShowAdvUIParams, IdNegozio, Conv("ShowAdvUI"))
ZWH_ONE_MEMBER(TIZwhCommerceServiceUpsertCategoriaParams, IdCategoria, Conv("UpsertCategoria"))
ZWH_ONE_MEMBER(TIZwhCommerceServiceUpsertArticoloParams, IdArticolo, Conv("UpsertArticolo"))
ZWH_ONE_MEMBER(TIZwhCommerceServiceDeleteCategoriaParams, IdCategoria, Conv("DeleteCategoria"))
ZWH_ONE_MEMBER(TIZwhCommerceServiceDeleteArticoloParams, IdArticolo, Conv("DeleteArticolo"))
ZWH_ONE_MEMBER(TIZwhCommerceCallbackServiceOrdineWasUpsertedParams, IdOrdine, OrdineWasUpsertedConvention)
#undef ZWH_ONE_MEMBER

std::string TIZwhCommerceServiceCollectOrdiniParams::ToString() const {
    return "TIZwhCommerceServiceCollectOrdiniParams { }";
}
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceCollectOrdiniParams>& d) {
    d.Name("TIZwhCommerceServiceCollectOrdiniParams", UnitName)
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(Conv("CollectOrdini"), false));
}

std::string TIZwhCommerceServiceMapOrdineParams::ToString() const {
    return "TIZwhCommerceServiceMapOrdineParams { IdOrdine = " + std::to_string(IdOrdine) +
           ",  IdDocMast = " + std::to_string(IdDocMast) + " }";
}
void DescribeJsonType(S::TJsonDescriber<TIZwhCommerceServiceMapOrdineParams>& d) {
    d.Name("TIZwhCommerceServiceMapOrdineParams", UnitName)
        .Attribute(ZelXDK::SeTC::SetcConventionAttribute(Conv("MapOrdine"), false))
        .Field("IdOrdine", &TIZwhCommerceServiceMapOrdineParams::IdOrdine)
        .Field("IdDocMast", &TIZwhCommerceServiceMapOrdineParams::IdDocMast);
}

using TTask = TRZwhCommerceService::TTask;
using TCt = TRZwhCommerceService::TCt;
TTask TRZwhCommerceService::ShowUI(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceShowUIParams{id}, ct);
}
TTask TRZwhCommerceService::ShowAdvUI(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceShowAdvUIParams{id}, ct);
}
TTask TRZwhCommerceService::UpsertCategoria(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceUpsertCategoriaParams{id}, ct);
}
TTask TRZwhCommerceService::UpsertArticolo(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceUpsertArticoloParams{id}, ct);
}
TTask TRZwhCommerceService::DeleteCategoria(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceDeleteCategoriaParams{id}, ct);
}
TTask TRZwhCommerceService::DeleteArticolo(std::int32_t id, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceDeleteArticoloParams{id}, ct);
}
TTask TRZwhCommerceService::CollectOrdini(const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceCollectOrdiniParams{}, ct);
}
TTask TRZwhCommerceService::MapOrdine(std::int32_t idOrdine, std::int32_t idDocMast, const TCt& ct) const {
    return _pipe.SendValueAsync(TIZwhCommerceServiceMapOrdineParams{idOrdine, idDocMast}, ct);
}

}  // namespace Internals

TIZwhCommerceCallbackServiceMapper::TIZwhCommerceCallbackServiceMapper(CGuiPoster poster)
    : _poster(std::move(poster)) {}

void TIZwhCommerceCallbackServiceMapper::SetOnOrdineUpserted(std::function<void(std::int32_t)> handler) {
    auto next = handler ? std::make_shared<std::function<void(std::int32_t)>>(std::move(handler)) : nullptr;
    std::atomic_exchange(&_handler, next);
}

void TIZwhCommerceCallbackServiceMapper::OnOrdineWasUpserted(std::int32_t idOrdine) {
    if (!std::atomic_load(&_handler)) return;
    // The pipe thread never waits for the GUI thread: the step is posted and
    // reads the slot again, so a handler removed meanwhile is not run.
    auto step = [self = shared_from_this(), idOrdine] {
        if (auto h = std::atomic_load(&self->_handler)) (*h)(idOrdine);
    };
    if (_poster)
        _poster(step);
    else
        step();
}

std::shared_ptr<TIZwhCommerceCallbackServiceMapper> TIZel2CommerceEntrypoint::Setup(
    ZelXDK::SeTC::TISetcPipeOptions& options, CGuiPoster poster) {
    auto mapper = std::make_shared<TIZwhCommerceCallbackServiceMapper>(std::move(poster));
    options.Map<Internals::TIZwhCommerceCallbackServiceOrdineWasUpsertedParams>(
        [mapper](const ZelXDK::SeTC::ISetcTransactionContextPtr&,
                 const Internals::TIZwhCommerceCallbackServiceOrdineWasUpsertedParams& p) {
            mapper->OnOrdineWasUpserted(p.IdOrdine);
        },
        Internals::OrdineWasUpsertedConvention);
    return mapper;
}

TIZel2CommerceEntrypoint::TIZel2CommerceEntrypoint(ZelXDK::SeTC::TRSetcPipeWriter writer,
                                                   std::shared_ptr<TIZwhCommerceCallbackServiceMapper> mapper)
    : _writer(std::move(writer)), _mapper(std::move(mapper)) {}

}  // namespace ZWH::Zel2Commerce
