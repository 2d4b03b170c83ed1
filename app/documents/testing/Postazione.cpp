// One workstation on a company database, for the tests and benchmarks that run
// several of them as separate processes against one server:
//
//   zel_documents_postazione salva <database> <user> <password> <ID_NOMEDOC> <ID_CLI> <count> [attesa-ms]
//     makes and saves <count> one-row invoices with the program's own editing and save;
//     one line each: "OK <number> <microseconds> <of which the save>" or
//     "ERR <microseconds> <message on one line>".
//   zel_documents_postazione lista <database> <user> <password> <count> [pause-ms]
//     opens the sales document list <count> times as its window does (the first page of
//     the last year's documents), pausing between two; one line each:
//     "LISTA <rows> <microseconds>".
//   zel_documents_postazione lista-tutti ...   the same, reading every document.
//   zel_documents_postazione nudo ... and nudo-lista ...
//     the same work as "salva" and "lista" in bare SQL: the statements prepared once,
//     one commit per invoice, the number taken last.
//
// It starts when its standard input gives a line (so that all of them start together)
// and ends with exit code 0 when every save succeeded, 1 otherwise, 2 on bad arguments.
#include <chrono>
#include <iostream>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "app/documents/U_Documento.h"
#include "app/documents/U_RicercaDocumenti.h"
#include "app/documents/testing/chiavi/Postazione.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"

namespace {

std::string UnaRiga(std::string t) {
    for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
    return t;
}

long long Micro(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// The invoice "salva" writes, in bare SQL: head, row, VAT row, journal entry with its
// three lines, VAT line and due date, the customer card, then the number. The keys
// are the template's invoice (`nome` must be it).
void FattureNude(zel::db::Connection& c, int nome, int cliente, int quante) {
    namespace k = zelvora::postazione;
    zel::db::Transaction tr(c);
    zel::db::Statement doc(tr, "Insert Into DOCMAST (ID_NOMEDOC, ID_TIPODOC, ID_CLI, ID_PAG, NUMDOC, ALFADOC, DATDOC, "
                               "TOTIMPONIBILE, TOTIVA, TOTALEFATTURA, TOTALEDAPAGARE, PROVA) Values (:NOME, :TIPO, :CLI, "
                               ":PAG, 0, '/A', '2026-03-10', 10, 2.2, 12.2, 12.2, 0) Returning ID_DOC");
    zel::db::Statement riga(tr, "Insert Into DOCDET (ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO, ID_IVA) "
                                "Values (:D, -1, 'Riga', 1, 10, 10, 12.2, :IVA)");
    zel::db::Statement iva(tr, "Insert Into CAST_IVA (ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) Values (:D, :IVA, 10, 2.2, 12.2)");
    zel::db::Statement nreg(tr, "Select NREG From INC_NREG");
    zel::db::Statement pn(tr, "Insert Into PN (NREG, ID_DOC, ID_CAUS, RIVA, NDOCALFA, DATREG, TSOGG, NSOGG, ID_PAG, DATDOC, "
                              "CAUSALE, TOTOP) Values (:R, :D, :CAUS, :REG, '', '2026-03-10', 0, :CLI, :PAG, '2026-03-10', "
                              "'Fattura di vendita', 12.2) Returning ID_PN");
    zel::db::Statement conto(tr, "Insert Into PNCONT (ID_PN, CCO, DARAV, CIFRA) Values (:P, :C, :DA, :I)");
    zel::db::Statement reiv(tr, "Insert Into REIV (ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) Values (:P, :IVA, 10, 2.2, 12.2)");
    zel::db::Statement scad(tr, "Insert Into SCADFA (ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC, ID_PAG) "
                                "Values (:P, 0, '2026-04-09', 0, 0, 12.2, :CLI, '', '2026-03-10', :PAG)");
    zel::db::Statement scheda(tr, "Update CCC Set ID_NOMEDOC = :NOME Where ID_CLI = :CLI");
    zel::db::Statement numero(tr, "Select N From NUM_DOC(:NOME)");
    zel::db::Statement numDoc(tr, "Update DOCMAST Set NUMDOC = :N Where ID_DOC = :D");
    zel::db::Statement numPn(tr, "Update PN Set NDOCALFA = :A Where ID_PN = :P");
    zel::db::Statement numScad(tr, "Update SCADFA Set NDOC = :A Where ID_PN = :P");
    zel::db::Statement registro(tr, "Insert Into DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) Values (:S, 2026, :N, :D)");
    auto ripeti = [](auto&& f) {
        for (;;) try {
                return f();
            } catch (const zel::db::DbError& e) {
                if (e.Category() != zel::db::ErrorCategory::Conflict) throw;
            }
    };
    for (int i = 0; i < quante; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        doc.Set("NOME", nome).Set("TIPO", k::TipoFattura).Set("CLI", cliente).Set("PAG", k::Pagamento30gg).Execute();
        const int d = doc.GetInt(0);
        riga.Set("D", d).Set("IVA", k::Iva22).Execute();
        iva.Set("D", d).Set("IVA", k::Iva22).Execute();
        nreg.Execute();
        nreg.Next();
        pn.Set("R", nreg.GetInt(0)).Set("D", d).Set("CAUS", zelvora::CausaleFatturaVendita).Set("REG", k::RegistroVendite);
        pn.Set("CLI", cliente).Set("PAG", k::Pagamento30gg).Execute();
        const int p = pn.GetInt(0);
        for (auto [cco, da, imp] : {std::tuple{"3000000007", "D", "12.2"}, {k::ContoRicavi, "A", "10"}, {k::ContoIva, "A", "2.2"}})
            conto.Set("P", p).Set("C", cco).Set("DA", da).Set("I", zel::Currency::Parse(imp)).Execute();
        reiv.Set("P", p).Set("IVA", k::Iva22).Execute();
        scad.Set("P", p).Set("CLI", cliente).Set("PAG", k::Pagamento30gg).Execute();
        ripeti([&] { scheda.Set("NOME", nome).Set("CLI", cliente).Execute(); });
        const int n = ripeti([&] {
            numero.Set("NOME", nome).Execute();
            numero.Next();
            const int v = numero.GetInt(0);
            numero.CloseCursor();
            return v;
        });
        numDoc.Set("N", n).Set("D", d).Execute();
        const std::string ndoc = std::to_string(n) + "/A";
        numPn.Set("A", ndoc).Set("P", p).Execute();
        numScad.Set("A", ndoc).Set("P", p).Execute();
        registro.Set("S", k::SerieFatture).Set("N", n).Set("D", d).Execute();
        tr.CommitRetaining();
        std::cout << "OK " << n << ' ' << Micro(std::chrono::steady_clock::now() - t0) << '\n';
    }
    tr.Commit();
}

// The first page of the list as the window reads it, in bare SQL.
void ListaNuda(zel::db::Connection& c, int quante, std::chrono::milliseconds pausa) {
    for (int i = 0; i < quante; ++i) {
        if (i > 0) std::this_thread::sleep_for(pausa);
        const auto t0 = std::chrono::steady_clock::now();
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select First 50 D.ID_DOC, D.NUMDOC, D.ALFADOC, D.DATDOC, D.TOTALEFATTURA, C.RAG, "
                                 "N.NOMEDOC From DOCMAST D Left Join CCC C On C.ID_CLI = D.ID_CLI Left Join NOMEDOC N "
                                 "On N.ID_NOMEDOC = D.ID_NOMEDOC Where D.DATDOC >= :DAL "
                                 "Order By D.DATDOC Desc, D.NUMDOC Desc, D.ID_DOC Desc");
        s.Set("DAL", zel::IncYear(zel::Date(), -1));
        int righe = 0;
        while (s.Next()) ++righe;
        std::cout << "LISTA " << righe << ' ' << Micro(std::chrono::steady_clock::now() - t0) << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelvora;
    const std::vector<std::string> a(argv + 1, argv + argc);
    const bool salva = a.size() >= 7 && (a[0] == "salva" || a[0] == "nudo");
    const bool lista = a.size() >= 5 && (a[0] == "lista" || a[0] == "lista-tutti" || a[0] == "nudo-lista");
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
    const std::chrono::milliseconds pausa(lista && a.size() >= 6 ? std::stoi(a[5]) : 0);
    if (a[0] == "nudo" || a[0] == "nudo-lista") {
        zel::db::Connection& c = dati.Connessione();
        if (salva)
            FattureNude(c, std::stoi(a[4]), std::stoi(a[5]), std::stoi(a[6]));
        else
            ListaNuda(c, std::stoi(a[4]), pausa);
    } else if (salva) {
        const int nome = std::stoi(a[4]), cliente = std::stoi(a[5]), quante = std::stoi(a[6]);
        for (int i = 0; i < quante; ++i) {
            ultimo.clear();
            const auto t0 = std::chrono::steady_clock::now();
            TDocumento d(amb);
            d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
            d.ImpostaCliente(cliente);
            d.AggiungiRigaLibera("Riga", zel::Currency::FromInt(10), zel::Currency::FromInt(1), postazione::Iva22);
            const auto s0 = std::chrono::steady_clock::now();
            const bool ok = d.Salvataggio();
            const long long salva = Micro(std::chrono::steady_clock::now() - s0);
            const long long us = Micro(std::chrono::steady_clock::now() - t0);
            if (ok)
                std::cout << "OK " << d.Testa().NUMDOC() << ' ' << us << ' ' << salva << '\n';
            else
                std::cout << "ERR " << us << ' ' << UnaRiga(ultimo) << '\n';
            tutto = tutto && ok;
        }
    } else {
        const int quante = std::stoi(a[4]);
        TFiltroDocumenti f;
        int pagina = 50;  // the window's page
        if (a[0] == "lista-tutti")
            pagina = 0;
        else
            f.DAL = zel::IncYear(zel::Date(), -1);
        for (int i = 0; i < quante; ++i) {
            if (i > 0) std::this_thread::sleep_for(pausa);
            const auto t0 = std::chrono::steady_clock::now();
            const auto r = CercaDocumenti(amb.Rec, f, 0, pagina);
            std::cout << "LISTA " << r.size() << ' ' << Micro(std::chrono::steady_clock::now() - t0) << '\n';
        }
    }
    std::cout.flush();
    dati.Close();
    return tutto ? 0 : 1;
}
