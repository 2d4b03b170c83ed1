// The journal checks on a seeded copy of the template: each lists exactly its seeds.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/journal/U_ControlloPN.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

class ControlloPN : public JournalTest {
protected:
    // The entry numbers (or, for orphan lines, the accounts) check `pulsante` lists.
    std::vector<std::string> Elenco(const std::string& pulsante) {
        const auto& c = ControlliPN();
        for (std::size_t i = 0; i < c.size(); ++i)
            if (pulsante == c[i].Pulsante) {
                const TRisultatoControllo r =
                    EseguiControlloPN(amb, i, zel::EncodeDate(2024, 1, 1), zel::EncodeDate(2024, 12, 31));
                std::vector<std::string> v;
                for (const auto& riga : r.Righe) {
                    const zel::db::Value& x = riga[1];
                    if (const auto* n = x.GetIf<std::int64_t>()) v.push_back(std::to_string(*n));
                    else if (const auto* s = x.GetIf<std::string>()) v.push_back(*s);
                }
                return v;
            }
        ADD_FAILURE() << pulsante;
        return {};
    }
};

TEST_F(ControlloPN, EachCheckListsExactlyItsSeeds) {
    using V = std::vector<std::string>;
    Esegui({
        "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT) VALUES (6, 'Esigibilita differita', 4, 1)",
        // 1 sound; 2 unbalanced with a placeholder account; 3 without lines; 4 out of the year;
        // 5 a line with an empty side and a missing account; 6 a null VAT rate on a non-zero line
        // and a wrong VAT line; 7 a payment term, a total, no due date; 8 the same with a total
        // of 0; 9 deferred VAT marked cash-basis.
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (901, 1, '2024-03-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (902, 2, '2024-03-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (903, 3, '2024-03-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (904, 4, '2025-01-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (905, 5, '2024-03-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (906, 6, '2024-03-01', 21, 2, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, ID_PAG, TOTOP) VALUES (907, 7, '2024-03-01', 6, 1, 9, 2, 1, 122)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, ID_PAG, TOTOP) VALUES (908, 8, '2024-03-01', 6, 1, 9, 2, 1, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, IVA_PER_CASSA) VALUES (909, 9, '2024-03-01', 6, 1, 9, 6, 1)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (1, 901, '900101', 'D', 10)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (2, 901, '250101', 'A', 10)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (3, 902, '9999xx', 'D', 10)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (4, 902, '250101', 'A', 9)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (5, 904, '900101', 'D', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (6, 905, '900101', '', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (7, 905, '999999', 'D', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (8, 906, '900101', 'D', 5)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9, 906, '250101', 'A', 5)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (10, 907, '900101', 'D', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (11, 908, '900101', 'D', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (12, 909, '900101', 'D', 0)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (13, 999, '250101', 'D', 4)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (1, 906, 0, 10, 2.2, 12)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (2, 901, 7, 10, 2.2, 12.2)",
    });
    EXPECT_EQ(Elenco("Scritture che non pareggiano"), V{"2"});
    EXPECT_EQ(Elenco("Ricerca orfani"), V{"250101"});
    EXPECT_EQ(Elenco("Ricerca scritture vuote"), V{"3"});
    EXPECT_EQ(Elenco("Codici conto errati"), V{"2"});
    EXPECT_EQ(Elenco("Fuori range date"), V{"4"});
    EXPECT_EQ(Elenco("Registro iva errato"), V{"6"});
    EXPECT_EQ(Elenco("Sottoconti mancanti"), (V{"2", "5"}));
    // An empty side is in check 8, and counts on neither side in check 1.
    EXPECT_EQ(Elenco("Sottoconti vuoti"), V{"5"});
    EXPECT_EQ(Elenco("Iva nulla"), V{"6"});
    EXPECT_EQ(Elenco("Scadenze mancanti"), V{"7"});
    EXPECT_EQ(Elenco("Controllo iva per cassa esig diff."), V{"9"});

    // Documents: one whose entry does not balance, one of a posted kind (the
    // template's invoice) without an entry; a transport document has none to have.
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC) VALUES (801, 2, 10, 1, '2024-03-01')",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC) VALUES (802, 2, 10, 2, '2024-03-02')",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC) VALUES (803, 0, 1, 3, '2024-03-03')",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC) VALUES (804, 2, 10, 4, '2024-03-04')",
            "UPDATE PN SET ID_DOC = 801 WHERE ID_PN = 902", "UPDATE PN SET ID_DOC = 804 WHERE ID_PN = 901"});
    const auto& c = ControlliPN();
    std::size_t documenti = 0;
    while (documenti < c.size() && std::string(c[documenti].Pulsante) != "Documenti mancanti o scrittura errata") ++documenti;
    const TRisultatoControllo d = EseguiControlloPN(amb, documenti, zel::TDateTime(), zel::TDateTime());
    std::vector<std::int64_t> doc;
    for (const auto& riga : d.Righe) doc.push_back(*riga[0].GetIf<std::int64_t>());
    EXPECT_EQ(doc, (std::vector<std::int64_t>{801, 802}));

    EXPECT_EQ(CancellaOrfaniPN(amb), 1);
    EXPECT_EQ(Elenco("Ricerca orfani"), V{});
    // Entry 2 is left unbalanced on purpose: the fixture's own check skips it.
    Esegui({"DELETE FROM PNCONT WHERE ID_PN = 902"});
}

TEST_F(ControlloPN, TheVatCheckListsItsSeedsAndNoneOfTheJournalsOwnPostings) {
    // Documents posted by the program on the template's names: an invoice, a credit
    // note on the credit-note causal, one on the invoice's causal (sides reversed) and a
    // split-payment invoice, the last two once the firm set those causals on the names.
    TAmbienteDocumento doc;
    doc.Rec = amb;
    doc.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    doc.Domanda = [](const std::string&, const std::string&) { return true; };
    doc.VerificaPrimaNota = [](int) {};
    const struct {
        int nome;
        const char* impostazione;
    } documenti[] = {{10, nullptr},
                     {44, nullptr},
                     {44, "UPDATE NOMEDOC SET ID_CAUS = 1 WHERE ID_NOMEDOC = 44"},
                     {10, "UPDATE NOMEDOC SET ID_CAUS = 30 WHERE ID_NOMEDOC = 10"}};
    for (const auto& k : documenti) {
        if (k.impostazione) Esegui({k.impostazione});
        TDocumento d(doc);
        d.Nuovo(k.nome, zel::EncodeDate(2024, 3, 10));
        d.ImpostaCliente(7);
        d.AggiungiRigaLibera("Riga", C("100"), C("1"), 7);
        ASSERT_TRUE(d.Salvataggio()) << k.nome << (messaggi.empty() ? "" : ": " + messaggi.back());
    }
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM PN P WHERE EXISTS (SELECT 1 FROM REIV R WHERE R.ID_PN = P.ID_PN)"), 4);
    Esegui({
        // As the editor writes a purchase at 40 % non-deductible: 8.80 back off the VAT account.
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (951, 951, '2024-03-11', 6, 1, 9, 2)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9511, 951, '7000000009', 'A', 122)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9512, 951, '910000', 'D', 100)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9513, 951, '250201', 'D', 22)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9514, 951, '250201', 'A', 8.80)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9515, 951, '910000', 'D', 8.80)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9511, 951, 40, 100, 22, 122)",
        // A collection on a register under cash-basis VAT: its VAT lines, no VAT account.
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, IVA_PER_CASSA) VALUES (952, 952, '2024-03-12', 9, 1, 9, 1, 1)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9521, 952, '7000000009', 'D', 122)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9522, 952, '421000', 'A', 122)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9521, 952, 7, 100, 22, 122)",
        // The seeds: a sale whose VAT account got 20.00 of 22.00; a purchase with no register line.
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (953, 953, '2024-03-13', 1, 0, 7, 1)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9531, 953, '3000000007', 'D', 122)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9532, 953, '900101', 'A', 102)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9533, 953, '250101', 'A', 20)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9531, 953, 7, 100, 22, 122)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (954, 954, '2024-03-14', 6, 1, 9, 2)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9541, 954, '7000000009', 'A', 122)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9542, 954, '910000', 'D', 100)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9543, 954, '250201', 'D', 22)",
        // And a sale whose VAT went to the revenues.
        "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (955, 955, '2024-03-15', 1, 0, 7, 1)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9551, 955, '3000000007', 'D', 122)",
        "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9552, 955, '900101', 'A', 122)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9551, 955, 7, 100, 22, 122)",
    });
    const auto& c = ControlliPN();
    std::size_t n = 0;
    while (n < c.size() && std::string(c[n].Pulsante) != "Controllo iva registri mastrini") ++n;
    ASSERT_LT(n, c.size());
    EXPECT_EQ(n, 13u);  // the fourteenth button
    const TRisultatoControllo r = EseguiControlloPN(amb, n, zel::TDateTime(), zel::TDateTime());
    EXPECT_EQ(r.Campi, (std::vector<std::string>{"ID_PN", "NREG", "DATREG", "REGISTRO", "VALORE_REG", "VALORE_PN", "ESITO"}));
    std::vector<std::string> righe;
    for (const auto& riga : r.Righe)
        righe.push_back(std::to_string(*riga[1].GetIf<std::int64_t>()) + " " + *riga[3].GetIf<std::string>() + " " +
                        riga[4].GetIf<zel::Currency>()->ToFixed(2) + " " + riga[5].GetIf<zel::Currency>()->ToFixed(2) +
                        " " + *riga[6].GetIf<std::string>());
    EXPECT_EQ(righe, (std::vector<std::string>{"953 Registro IVA vendite 22.00 20.00 Importi diversi",
                                               "954 Registro IVA acquisti 0.00 22.00 Manca registro iva",
                                               "955 Registro IVA vendite 22.00 0.00 Manca riga iva"}));
}

}  // namespace
}  // namespace zelvora::test
