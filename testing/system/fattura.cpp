// Puts a sales invoice into a company before a scenario prints it: the reference
// rows it needs where the company lacks them (VAT codes, a document name with its
// series and causal, a payment term, a customer), a fiscal year holding today, and the
// invoice itself saved through the program's document model. Prints the invoice's
// key and number: "ID_DOC NUMDOC".
//   usage: zel_system_fattura <company database>
#include <iostream>
#include <string>

#include "app/core/U_RigheApp.h"
#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: zel_system_fattura <database dell'azienda>\n";
        return 2;
    }
    using namespace zelvora;
    try {
        TSQLConnection dati;
        dati.SetDatabase(argv[1]);
        {
            TTransazioneDati t(dati);
            for (const char* s : {
                     "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA, TIVA, DBI, BOLLO, ADDEBITO, ID_PRORATA, D, ARTICOLI) "
                     "VALUES (9122, 'Iva 22%', 22, 0, '22', 0, 0, 0, 0, 1) MATCHING (ID_IVA)",
                     "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA, TIVA, DBI, BOLLO, ADDEBITO, ID_PRORATA, D, ARTICOLI) "
                     "VALUES (9110, 'Iva 10%', 10, 0, '10', 0, 0, 0, 0, 1) MATCHING (ID_IVA)",
                     "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (9105, 'Fattura di vendita', 0, 0) "
                     "MATCHING (ID_CAUS)",
                     "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9101, 9105, '', 'D') MATCHING (ID_CAUSCOL)",
                     "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9102, 9105, '580100', 'A') "
                     "MATCHING (ID_CAUSCOL)",
                     "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9103, 9105, '260100', 'A') "
                     "MATCHING (ID_CAUSCOL)",
                     "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (9102, 1, 'Fatture di prova', '') "
                     "MATCHING (ID_NUM)",
                     "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA) "
                     "VALUES (9102, 'Fattura', 2, 9102, 9105, 0) MATCHING (ID_NOMEDOC)",
                     "UPDATE OR INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, INIZ_GG, INT_GG, PAGIVA) "
                     "VALUES (9101, 'Bonifico 30 gg', 1, 30, 0, 0) MATCHING (ID_PAG)",
                     "UPDATE OR INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, CCON, ID_PAG) "
                     "VALUES (9101, 'Ottica Bianchi S.r.l.', 'Via Garibaldi 12', '20121', 'Milano', 'MI', 'Italia', "
                     "'01234567897', '01234567897', '3000009101', 9101) MATCHING (ID_CLI)",
                 })
                t.Tr().Execute(s);
            t.Commit();
        }
        // A fiscal year that began this month, where the program keeps it: today is inside it
        // and far from its end (near the end the program reminds the user to open the next).
        const zel::TDateTime oggi = zel::Date();
        const zel::TDateTime inizio = zel::EncodeDate(zel::YearOf(oggi), zel::MonthOf(oggi), 1);
        {
            TTransazioneDati t(dati);
            for (const auto& [riga, data] : {std::pair{AppInizioEsercizio, inizio},
                                             std::pair{AppFineEsercizio, zel::IncDay(zel::IncMonth(inizio, 12), -1)}})
                t.Tr().Execute("UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (:ID, :V) MATCHING (ID)",
                               {{"ID", riga}, {"V", zel::DateToStr(data)}});
            t.Commit();
        }

        TAmbienteDocumento a;
        a.Rec.Dati = &dati;
        a.Rec.Avviso = a.Rec.Messaggio = [](const std::string& t) { std::cerr << t << '\n'; };
        a.Attenzione = a.Rec.Avviso;
        a.Domanda = [](const std::string&, const std::string&) { return true; };
        TDocumento d(a);
        d.Nuovo(9102, oggi);
        d.ImpostaCliente(9101);
        d.ImpostaPagamento(9101);
        bool righe = d.AggiungiRigaLibera("Montatura titanio", zel::Currency::Parse("125"), zel::Currency::FromInt(2), 9122);
        d.CambiaSconto(0, "10");
        righe = righe && d.AggiungiRigaLibera("Lenti progressive", zel::Currency::Parse("80"), zel::Currency::FromInt(1), 9110);
        if (!righe || !d.Salvataggio() || d.Testa().ID_DOC() < 1) {
            std::cerr << "zel_system_fattura: fattura non salvata\n";
            return 1;
        }
        std::cout << d.Testa().ID_DOC() << ' ' << d.Testa().NUMDOC() << '\n';
        dati.Close();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zel_system_fattura: " << e.what() << '\n';
        return 1;
    }
}
