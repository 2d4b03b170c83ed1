#pragma once
// One shop answer through the readers the sync program runs on what the shop
// sends: as a resource's blank schema, as a list of orders read the way the
// order download reads them, and as the answer to a push. Failures are
// expected; crashes, hangs and requests are not (every blank schema used is in
// the connection's cache, so nothing is sent).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "eshop/PrestaEntities.h"

inline void ShopAnswerFuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace Zel2Prestashop;
    const std::string answer(reinterpret_cast<const char*>(data), size);
    TPrestaConnection conn;
    conn.RetryDelay = std::chrono::milliseconds(0);
    auto& blanks = *conn.CacheBlanks;
    blanks["orders"] =
        "<prestashop><order><id/><reference/><date_upd/><id_address_delivery/><current_state/>"
        "<associations><order_rows/></associations></order></prestashop>";
    blanks["products"] = answer;

    // The blank schema of a resource, then a product written from it.
    try {
        TPrestaEntity product(conn, true, 0, "products", "product");
        product.Fields().Put("price", 12.5);
        product.Fields().Put("name", 1, "Articolo");
        (void)product.ToXmlText();
    } catch (const std::exception&) {
    }

    // A list of orders, each read as the order download reads it.
    try {
        TPrestaXML list = TPrestaXML::Parse("orders", answer);
        for (xmlNode* n = list.Root()->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            try {
                TPrestaEntity order(conn, n, "orders");
                (void)order.GetID();
                if (TPrestaField* upd = order.Fields().Get("date_upd")) (void)upd->Value();
                if (TPrestaField* assoc = order.Fields().GetDict("associations"))
                    if (TPrestaField* rows = assoc->GetDict("order_rows"))
                        for (TPrestaField* row : rows->GetAll("order_row"))
                            if (TPrestaField* pid = row->IsDictionary() ? row->Get("product_id") : nullptr)
                                (void)pid->AsInteger();
                (void)order.ToXmlText("address_delivery");
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }

    // The answer to a push, loaded into the entity that was sent.
    try {
        blanks["products"] = "<prestashop><product><id/><price/><name/></product></prestashop>";
        TPrestaEntity product(conn, true, 0, "products", "product");
        product.LoadFrom(TPrestaXML::Parse("product", answer));
        for (const auto& f : product.Fields().Values())
            if (!f->IsDictionary()) (void)f->AsBoolean();
        (void)product.ToXmlText();
    } catch (const std::exception&) {
    }
}
