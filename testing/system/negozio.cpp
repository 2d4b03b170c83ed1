// An online shop for the scenarios: the fake shop web service over HTTPS with a
// test CA, the resources a first sync reads and writes, its one language and one
// customer's order.
// Prints "url <address>", "ca <CA file>", "chiave <web-service key>", then "pronto";
// every request is appended to <folder>/richieste.txt as its method and target on
// one line, then its body; the shop stops when the standard input closes.
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "eshop/testing/FakeShopApi.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "uso: zel_system_negozio <cartella>\n";
        return 2;
    }
    const std::string registro = std::string(argv[1]) + "/richieste.txt";
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.key = "CHIAVESISTEMA0123456789ABCDEFGHI";
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    // One order placed by a customer, with the resources it links to, for the
    // sync to bring down; placed now, so it falls in the company's open year.
    char adesso[20];
    const std::time_t t = std::time(nullptr);
    std::strftime(adesso, sizeof adesso, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    api.AddResource("orders", "order", "<id/><reference/><date_add/><date_upd/><id_address_delivery/><id_address_invoice/>"
                                       "<id_currency/><id_customer/><id_carrier/><current_state/><associations/>");
    api.AddResource("addresses", "address", "<id/><address1/><city/>");
    api.AddResource("currencies", "currency", "<id/><iso_code/>");
    api.AddResource("customers", "customer", "<id/><email/>");
    api.AddResource("carriers", "carrier", "<id/><name/>");
    api.AddResource("order_states", "order_state", "<id/><name/>");
    api.Add("addresses", "<address1>Via Roma 1</address1><city>Bra</city>");
    api.Add("currencies", "<iso_code>EUR</iso_code>");
    api.Add("customers", "<email>cliente@esempio.it</email>");
    api.Add("carriers", "<name>Corriere</name>");
    api.Add("order_states", "<name>Pagamento accettato</name>");
    api.Add("orders", std::string("<reference>ORDSISTEMA</reference><date_add>") + adesso + "</date_add><date_upd>" + adesso +
                          "</date_upd><id_address_delivery>1</id_address_delivery><id_address_invoice>1</id_address_invoice>"
                          "<id_currency>1</id_currency><id_customer>1</id_customer><id_carrier>1</id_carrier>"
                          "<current_state>1</current_state><associations><order_rows><order_row><id>1</id>"
                          "<product_id>1</product_id><product_quantity>3</product_quantity>"
                          "<unit_price_tax_excl>12.500000</unit_price_tax_excl>"
                          "<unit_price_tax_incl>15.250000</unit_price_tax_incl></order_row></order_rows></associations>");
    api.AddCatalogue();
    std::mutex m;
    eshop_test::FakeShop shop(&ca, [&](const eshop_test::HttpRequest& r) {
        std::lock_guard<std::mutex> l(m);
        {
            std::ofstream out(registro, std::ios::app);
            out << r.method << " " << r.target << "\n" << r.body << "\n";
        }
        return api.Handle(r);
    });
    std::cout << "url " << shop.Url() << "\nca " << ca.CaFile() << "\nchiave " << api.key << "\npronto" << std::endl;
    for (std::string riga; std::getline(std::cin, riga);) {
    }
    return 0;
}
