#include "app/stock/windows/U_EShopMagazzino.h"

#include <functional>

#include "app/svcclient/ZWH.Hosting.h"

namespace zelvora {

namespace {
using TCommercio = ZWH::Zel2Commerce::TIZel2CommerceEntrypoint;

void Invia(const std::function<void(const TCommercio&)>& richiesta) {
    const ZWH::Hosting::TRZwhConnection& worker = ZWH::Hosting::TRZwhConnection::Program();
    // Without a company connected there is no worker and no shop to tell; the
    // change itself is already stored.
    if (worker.IsEmpty()) return;
    richiesta(worker.GetCommerce());
}
}  // namespace

void EShopAggiornaArticolo(int ID_AAA) {
    Invia([ID_AAA](const TCommercio& c) { c.UpsertArticolo(ID_AAA); });
}
void EShopCancellaArticolo(int ID_AAA) {
    Invia([ID_AAA](const TCommercio& c) { c.DeleteArticolo(ID_AAA); });
}
void EShopAggiornaCategoria(int ID_CAT) {
    Invia([ID_CAT](const TCommercio& c) { c.UpsertCategoria(ID_CAT); });
}
void EShopCancellaCategoria(int ID_CAT) {
    Invia([ID_CAT](const TCommercio& c) { c.DeleteCategoria(ID_CAT); });
}

}  // namespace zelvora
