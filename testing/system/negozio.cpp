// An online shop for the scenarios: the fake shop web service over HTTPS with a
// test CA, the resources a first sync reads and writes, and its one language.
// Prints "url <address>", "ca <CA file>", "chiave <web-service key>", then "pronto";
// every request is appended to <folder>/richieste.txt as its method and target on
// one line, then its body; the shop stops when the standard input closes.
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
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    api.AddResource("languages", "language",
                    "<id/><name/><iso_code/><language_code/><locale/><active/><is_rtl/><date_format_lite/><date_format_full/>");
    api.AddResource("categories", "category",
                    "<id/><id_parent/><active/><position/><name><language id=\"1\"/></name>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><description><language id=\"1\"/></description>");
    api.AddResource("products", "product",
                    "<id/><id_category_default/><id_tax_rules_group/><reference/><price/><weight/><unity/><active/><state/>"
                    "<new/><minimal_quantity/><redirect_type/><available_for_order/><show_price/><pack_stock_type/>"
                    "<name><language id=\"1\"/></name><description><language id=\"1\"/></description>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><associations><categories/><images/><stock_availables/></associations>");
    api.AddResource("stock_availables", "stock_available", "<id/><id_product/><id_product_attribute/><quantity/>");
    api.Add("languages", "<name>Italiano</name><iso_code>it</iso_code><active>1</active>");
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
