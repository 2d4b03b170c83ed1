// Stands for the shop sync program in the control module's tests: the real
// program needs a shop on the network, so this one writes the report lines the
// real one writes (same model, same line format) from a short script, then waits
// for its standard input to end as the real one does.
// The script is the first line of "fake-mode.txt" in the working folder:
//   order      an update, one order with one row, a completion
//   fail       an update, then a failure
//   done-fail  an update, a completion, then a failure
// Every start appends PS_ID to "fake-starts.txt" in the working folder.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"

using namespace ZelSvc::Modules::Prestashop::Model;

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
void Emit(const IPrestashopReport& r) { std::cout << ReportLine(r) << "\n" << std::flush; }
}  // namespace

int main() {
    std::ofstream("fake-starts.txt", std::ios::app) << Env("PS_ID") << "\n";
    TRPrestashopProgress p;
    p.Init = true;
    p.SiteUrl = "https://negozio.test";
    p.LogPath = Env("PS_LOG");
    p.Articoli = {3, 10};
    Emit(TIPrestashopUpdate(p, "Negozio " + Env("PS_ID") + ": articoli in corso", false));
    std::string mode;
    std::getline(std::ifstream("fake-mode.txt"), mode);
    if (mode == "done-fail") Emit(TIPrestashopCompletion());
    if (mode == "fail" || mode == "done-fail") {
        try {
            throw std::runtime_error("Chiave del servizio web non valida");
        } catch (...) {
            Emit(TIPrestashopFailure(std::current_exception(), p));
        }
    } else {
        TIPrestashopOrder o;
        o.Id = 17;
        o.Reference = "XKBKNABJK";
        o.LastUpdate = "2026-12-17 10:00:00";
        o.Xml = "<order><id>17</id><id_address_delivery>4</id_address_delivery><id_address_invoice>4</id_address_invoice>"
                "<id_currency>1</id_currency><id_customer>2</id_customer><id_carrier>3</id_carrier>"
                "<current_state>2</current_state><associations><order_rows><order_row><id>1</id>"
                "<product_id>8</product_id></order_row></order_rows></associations></order>";
        o.XmlAddrDelivery = "<address><id>4</id><city>Bra</city></address>";
        o.XmlAddrInvoice = "<address><id>4</id><city>Bra</city></address>";
        o.XmlCurrency = "<currency><iso_code>EUR</iso_code></currency>";
        o.XmlCustomer = "<customer><id>2</id></customer>";
        o.XmlCarrier = "<carrier><id>3</id></carrier>";
        o.XmlState = "<order_state><id>2</id></order_state>";
        o.XmlRows = {"<product><id>8</id><reference>zel17</reference></product>"};
        Emit(o);
        Emit(TIPrestashopCompletion());
    }
    std::string line;
    while (std::getline(std::cin, line) && !line.empty()) {
    }
    return 0;
}
