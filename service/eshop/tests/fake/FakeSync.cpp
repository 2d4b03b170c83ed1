// Stands for the shop sync program in the control module's tests: the real
// program needs a shop on the network, so this one writes the report lines the
// real one writes (same model, same line format) from a short script, then waits
// for its standard input to end as the real one does. It waits for the answer
// to a report wherever the script needs that report handled before the next.
// The script is the first line of "fake-mode.txt" in the working folder:
//   order      an update, one order with one row, a completion
//   fail       an update, then a failure
//   done-fail  an update, a completion, then a failure
//   orders     an update, then order 16 with a row too many, order 17, order 18,
//              each after the answer to the one before
// Every start appends PS_ID to "fake-starts.txt" in the working folder, every
// end to "fake-ends.txt", every answer line to "fake-answers.txt".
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
bool Ended() {
    std::string line;
    if (!std::getline(std::cin, line) || line.find_first_not_of(" \t\r\n") == std::string::npos) return true;
    std::ofstream("fake-answers.txt", std::ios::app) << line << "\n";
    return false;
}
int End() {
    std::ofstream("fake-ends.txt", std::ios::app) << Env("PS_ID") << "\n";
    return 0;
}
// The service handles reports on a pool, in no fixed order; a script that needs
// one handled before the next waits for its answer line. False: the run ends.
bool EmitAndWait(const IPrestashopReport& r) {
    Emit(r);
    return !Ended();
}
TIPrestashopOrder Order17() {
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
    return o;
}
}  // namespace

int main() {
    std::ofstream("fake-starts.txt", std::ios::app) << Env("PS_ID") << "\n";
    TRPrestashopProgress p;
    p.Init = true;
    p.SiteUrl = "https://negozio.test";
    p.LogPath = Env("PS_LOG");
    p.Articoli = {3, 10};
    if (!EmitAndWait(TIPrestashopUpdate(p, "Negozio " + Env("PS_ID") + ": articoli in corso", false))) return End();
    std::string mode;
    std::getline(std::ifstream("fake-mode.txt"), mode);
    if (mode == "done-fail" && !EmitAndWait(TIPrestashopCompletion())) return End();
    if (mode == "fail" || mode == "done-fail") {
        try {
            throw std::runtime_error("Chiave del servizio web non valida");
        } catch (...) {
            Emit(TIPrestashopFailure(std::current_exception(), p));
        }
    } else {
        TIPrestashopOrder o = Order17();
        if (mode == "orders") {
            TIPrestashopOrder extra = o;
            extra.Id = 16;
            extra.XmlRows.push_back("<product><id>9</id></product>");
            if (!EmitAndWait(extra) || !EmitAndWait(o)) return End();
            o.Id = 18;
            o.Reference = "ZZBKNABJK";
        }
        if (!EmitAndWait(o)) return End();
        Emit(TIPrestashopCompletion());
    }
    // A blank line (the service writes CR LF) or the end of input ends the run.
    while (!Ended()) {
    }
    return End();
}
