// One workstation on a company database, for the tests and benchmarks that run
// several of them as separate processes against one server:
//
//   zel_documents_postazione salva <database> <user> <password> <ID_NOMEDOC> <ID_CLI> <count> [attesa-ms]
//     saves <count> one-row invoices with the program's own save; one line each:
//     "OK <number> <microseconds>" or "ERR <microseconds> <message on one line>".
//   zel_documents_postazione lista <database> <user> <password> <count>
//     opens the sales document list <count> times; one line each: "LISTA <rows> <microseconds>".
//
// It starts when its standard input gives a line (so that all of them start together)
// and ends with exit code 0 when every save succeeded, 1 otherwise, 2 on bad arguments.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/documents/U_Documento.h"
#include "app/documents/U_RicercaDocumenti.h"
#include "platform/core/DateTime.h"

namespace {

std::string UnaRiga(std::string t) {
    for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
    return t;
}

long long Micro(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelvora;
    const std::vector<std::string> a(argv + 1, argv + argc);
    const bool salva = a.size() >= 7 && a[0] == "salva";
    const bool lista = a.size() >= 5 && a[0] == "lista";
    if (!salva && !lista) {
        std::cerr << "uso: zel_documents_postazione salva|lista <database> <utente> <password> ...\n";
        return 2;
    }
    TSQLConnection dati;
    dati.SetDatabase(a[1]);
    dati.SetUser_Name(a[2]);
    dati.SetPassword(a[3]);
    std::string ultimo;
    TAmbienteDocumento amb;
    amb.Rec.Dati = &dati;
    amb.Rec.Avviso = [&](const std::string& t) { ultimo = t; };
    amb.Rec.Messaggio = amb.Rec.Avviso;
    amb.Attenzione = amb.Rec.Avviso;
    amb.Domanda = [](const std::string&, const std::string&) { return true; };
    if (salva && a.size() >= 8) amb.AttesaSerie = std::chrono::milliseconds(std::stoll(a[7]));
    dati.Open();
    std::string via;
    std::getline(std::cin, via);

    bool tutto = true;
    if (salva) {
        const int nome = std::stoi(a[4]), cliente = std::stoi(a[5]), quante = std::stoi(a[6]);
        for (int i = 0; i < quante; ++i) {
            ultimo.clear();
            const auto t0 = std::chrono::steady_clock::now();
            TDocumento d(amb);
            d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
            d.ImpostaCliente(cliente);
            d.AggiungiRigaLibera("Riga", zel::Currency::FromInt(10), zel::Currency::FromInt(1), 22);
            const bool ok = d.Salvataggio();
            const long long us = Micro(std::chrono::steady_clock::now() - t0);
            if (ok)
                std::cout << "OK " << d.Testa().NUMDOC() << ' ' << us << '\n';
            else
                std::cout << "ERR " << us << ' ' << UnaRiga(ultimo) << '\n';
            tutto = tutto && ok;
        }
    } else {
        const int quante = std::stoi(a[4]);
        for (int i = 0; i < quante; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = CercaDocumenti(amb.Rec, {});
            std::cout << "LISTA " << r.size() << ' ' << Micro(std::chrono::steady_clock::now() - t0) << '\n';
        }
    }
    std::cout.flush();
    dati.Close();
    return tutto ? 0 : 1;
}
