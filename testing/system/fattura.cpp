// Puts a sales invoice into a company made from the template before a scenario prints
// it: the firm's customer, a fiscal year holding today, and the invoice itself on the
// template's document name, payment term and VAT codes, saved through the program's
// document model. Prints the invoice's key and number: "ID_DOC NUMDOC".
//   usage: zel_system_fattura <company database>
#include <iostream>
#include <string>

#include "app/core/U_RigheApp.h"
#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"

namespace {
// The template company's invoice ("Fattura", its series and the sales causal), its
// bank transfer at 30 days and its VAT codes at 22 % and 10 %.
constexpr int kFattura = 10;
constexpr int kBonifico30 = 2;
constexpr int kIva22 = 7;
constexpr int kIva10 = 8;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: zel_system_fattura <database dell'azienda>\n";
        return 2;
    }
    using namespace zelvora;
    try {
        TSQLConnection dati;
        dati.SetDatabase(argv[1]);
        // The firm's own customer, paying by the template's bank transfer at 30 days.
        {
            TTransazioneDati t(dati);
            t.Tr().Execute("UPDATE OR INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, CCON, ID_PAG) "
                           "VALUES (9101, 'Ottica Bianchi S.r.l.', 'Via Garibaldi 12', '20121', 'Milano', 'MI', 'Italia', "
                           "'01234567897', '01234567897', '3000009101', :PAG) MATCHING (ID_CLI)",
                           {{"PAG", kBonifico30}});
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
        d.Nuovo(kFattura, oggi);
        d.ImpostaCliente(9101);
        d.ImpostaPagamento(kBonifico30);
        bool righe = d.AggiungiRigaLibera("Montatura titanio", zel::Currency::Parse("125"), zel::Currency::FromInt(2), kIva22);
        d.CambiaSconto(0, "10");
        righe = righe && d.AggiungiRigaLibera("Lenti progressive", zel::Currency::Parse("80"), zel::Currency::FromInt(1), kIva10);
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
