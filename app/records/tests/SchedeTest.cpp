// The registry cards' rules on copies of the template company: the customer's
// sub-account, counter, VAT duplicates and exemption protocol; payment-term
// instalments; VAT limits and the non-deductible VAT split.
#include <gtest/gtest.h>

#include "app/records/U_RegolePagamentiIva.h"
#include "app/records/U_SchedaCliente.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

using zel::Currency;
Currency C(const char* s) { return Currency::Parse(s); }

using SchedaClienteTest = RecordTest;

TEST(SchedaClienteRegole, GroupHeaderPhotoName) {
    // Both spellings of the placeholder, xx and XX, mark a group; the code before it is compared
    // with the start of the sub-account, and 3200 matches neither.
    const std::vector<TGruppoConto> g{{"3000xx", "Clienti Italia"}, {"3100XX", "Clienti esteri"}};
    // "3000xx" is the group of every sub-account beginning 3000.
    EXPECT_EQ(TestataCliente("3000000025", g), "3000000025 - Clienti Italia");
    EXPECT_EQ(TestataCliente("3100000007", g), "3100000007 - Clienti esteri");
    EXPECT_EQ(TestataCliente("3200000007", g), "3200000007");
    EXPECT_FALSE(GruppoDelConto("3000", "3000000025")) << "a code without placeholder is no group";
    // The key is padded with zeros to ten characters in all: 3000 plus 000025, or 30 plus
    // 00000007.
    EXPECT_EQ(CalcolaCCON("3000xx", 25), "3000000025");
    EXPECT_EQ(CalcolaCCON("30", 7), "3000000007");
    EXPECT_THROW(CalcolaCCON("3000xx", 123456), ECodiceConto) << "refused, never a loop";
    EXPECT_EQ(NomeFotoCliente(1234567), "C11234567");
    EXPECT_EQ(NomeFotoCliente(25), "C1000025");
}

TEST_F(SchedaClienteTest, InsertedSaveTakesTheCounterOnceAndTheSubAccountFromTheGroup) {
    Esegui({"UPDATE CCC_DEFAULT SET PORTO = 2, TRASP = 3"});  // the firm's own defaults
    // The counter row holds the next number to give out, so a new card shows this value and only a
    // completed save moves it to prima + 1.
    const std::int64_t prima = Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'");
    TSchedaCliente s(amb);
    s.Nuovo();
    EXPECT_EQ(s.R.N(), prima) << "shown, not taken";
    EXPECT_EQ(s.R.PORTO(), 2) << "carriage and transport from the defaults too";
    EXPECT_EQ(s.R.TRASP(), 3);
    s.R.SetCodiceConto("3000xx");
    // An empty name writes nothing and takes nothing.
    EXPECT_EQ(s.Salva(true), 0);
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'"), prima);
    s.R.SetRAG("  Rossi Srl ");
    const int id = s.Salva(true);
    ASSERT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
    // The sub-account is built from the key ID_CLI, not from the counter N.
    EXPECT_EQ(Testo("select CCON from CCC where ID_CLI = " + std::to_string(id)), CalcolaCCON("3000xx", id));
    EXPECT_EQ(Testo("select RAG from CCC where ID_CLI = " + std::to_string(id)), "Rossi Srl");
    EXPECT_EQ(Intero("select PORTO * 10 + TRASP from CCC where ID_CLI = " + std::to_string(id)), 23);
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'"), prima + 1);
    // Editing and saving again takes nothing.
    s.R.SetINDI("Via Roma 1");
    EXPECT_EQ(s.Salva(false), id);
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'"), prima + 1);
}

TEST_F(SchedaClienteTest, VatNumberIsNormalisedAndDuplicatesOfEitherFormWarn) {
    // Three stored spellings of one number: two spaces after IT, one space, and no prefix. The
    // comparison has to disregard prefix, spaces and letter case.
    Esegui({"insert into CCC (ID_CLI, N, RAG, URAG, PIVA, D) values (9001, 9001, 'A', 'A', 'IT  01234567890', 0)",
            "insert into CCC (ID_CLI, N, RAG, URAG, PIVA, D) values (9002, 9002, 'B', 'B', 'IT 01234567890', 0)",
            "insert into CCC (ID_CLI, N, RAG, URAG, PIVA, D) values (9003, 9003, 'C', 'C', '01234567890', 1)"});
    EXPECT_EQ(ClientiStessaPiva(dati, "01234567890", 0), (std::vector<int>{9001, 9002})) << "the deleted one is not";
    // The last argument is the customer to leave out, so that a card does not report itself; 0
    // leaves out nobody.
    EXPECT_EQ(ClientiStessaPiva(dati, "it01234567890", 9001), (std::vector<int>{9002}));
    TSchedaCliente s(amb);
    s.Nuovo();
    s.R.SetRAG("Nuovo");
    s.R.SetPIVA("01234567890");
    const int id = s.Salva(true);
    ASSERT_GT(id, 0);
    // The save stores IT, two spaces and the eleven digits. The duplicate gives a warning, not a
    // refusal: the card already has its key.
    EXPECT_EQ(Testo("select PIVA from CCC where ID_CLI = " + std::to_string(id)), "IT  01234567890");
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Esistono già altri clienti con la stessa partita iva. Puoi verificarli con il pulsante ricerca.");
}

TEST_F(SchedaClienteTest, ExemptionProtocolIsTakenOnlyWithDateAndNumber) {
    // Row 52 of APP keeps the next exemption protocol as text. It is shown on leaving the number
    // field and moves from 41 to 42 with the save.
    Esegui({"update APP set VARIE = '41' where ID = 52"});
    TSchedaCliente s(amb);
    s.Nuovo();
    s.R.SetRAG("Esente");
    s.R.SetDATES(zel::EncodeDate(2026, 3, 1));
    s.R.SetNUMES("12");
    s.UscitaNumeroEsenzione();
    EXPECT_EQ(s.R.PROTES(), 41);
    const int id = s.Salva(true);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Intero("select PROTES from CCC where ID_CLI = " + std::to_string(id)), 41);
    EXPECT_EQ(Testo("select VARIE from APP where ID = 52"), "42");
    // A date without number: all three fields end empty, the counter unchanged.
    TSchedaCliente t(amb);
    t.Nuovo();
    t.R.SetRAG("Senza numero");
    t.R.SetDATES(zel::EncodeDate(2026, 3, 1));
    t.Pnp = true;
    const int id2 = t.Salva(true);
    ASSERT_GT(id2, 0);
    // IS NOT DISTINCT FROM treats null as a value, so the row counts only when PROTES is really 0
    // and not null.
    EXPECT_EQ(Intero("select count(*) from CCC where DATES is null and PROTES is not distinct from 0 and ID_CLI = " +
                     std::to_string(id2)),
              1);
    EXPECT_EQ(Testo("select VARIE from APP where ID = 52"), "42");
    // The receipt at the tax agency is kept.
    t.R.SetESENZIONE_PROTOCOLLO("AE-123");
    t.R.SetESENZIONE_DATA(zel::EncodeDate(2026, 3, 2));
    ASSERT_EQ(t.Salva(false), id2);
    EXPECT_EQ(Testo("select ESENZIONE_PROTOCOLLO from CCC where ID_CLI = " + std::to_string(id2)), "AE-123");
}

TEST_F(SchedaClienteTest, NewDestinationInheritsOnlyASevenCharacterSdiCode) {
    Esegui({"insert into CCC (ID_CLI, N, RAG, D) values (9101, 9101, 'A', 0)",
            "insert into CCC (ID_CLI, N, RAG, D) values (9102, 9102, 'B', 0)",
            "insert into DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) values (9101, 9101, 'x', 'ABC1234')",
            "insert into DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) values (9102, 9102, 'y', 'ABC123')"});
    // The code of an existing destination is taken over at exactly seven characters, so ABC123
    // with six gives an empty text. For 9102 a code passed as the last argument is returned
    // instead.
    EXPECT_EQ(CodiceSdiNuovaDestinazione(dati, 9101, ""), "ABC1234");
    EXPECT_EQ(CodiceSdiNuovaDestinazione(dati, 9102, ""), "");
    EXPECT_EQ(CodiceSdiNuovaDestinazione(dati, 9102, "XYZ9876"), "XYZ9876");
}

TEST_F(SchedaClienteTest, DeleteOnlyFlagsTheCustomer) {
    Esegui({"insert into CCC (ID_CLI, N, RAG, D) values (9201, 9201, 'A', 0)"});
    TSchedaCliente s(amb);
    s.Cancella(9201);
    EXPECT_EQ(Intero("select D from CCC where ID_CLI = 9201"), 1);
}

struct CasoRate {
    int rate, pagiva;
    const char *imp, *iva;
    std::vector<const char*> attese;
};

TEST(Scadenze, AmountsSpreadAsTheVatModeSays) {
    // Mode 2 puts the VAT alone on the first instalment and the net on the others: 220, then 1000
    // / 2. Mode 1 adds all of it to the first share: 33.34 + 22 = 55.34. The cent left over by 100
    // / 3 goes to the first. With a single instalment mode 2 has no others, so it takes 122.
    const CasoRate casi[] = {
        {3, 2, "1000", "220", {"220", "500", "500"}},
        {3, 0, "100", "0", {"33.34", "33.33", "33.33"}},
        {3, 1, "100", "22", {"55.34", "33.33", "33.33"}},
        {1, 2, "100", "22", {"122"}},
        {0, 0, "100", "22", {}},
    };
    for (const CasoRate& c : casi) {
        TRegolaPagamento r;
        r.RATE = c.rate;
        r.PAGIVA = c.pagiva;
        const auto rate = CalcolaScadenze(r, zel::EncodeDate(2026, 1, 10), C(c.imp), C(c.iva));
        ASSERT_EQ(rate.size(), c.attese.size()) << c.rate << "/" << c.pagiva;
        for (std::size_t i = 0; i < rate.size(); ++i) EXPECT_EQ(rate[i].Importo, C(c.attese[i])) << i;
    }
}

TEST(Scadenze, DatesMonthEndAndHolidayMoves) {
    TRegolaPagamento r;
    r.RATE = 2;
    r.INIZ_GG = 30;
    r.INIZ_FM = 1;
    r.INT_MM = 1;
    r.INT_FM = 1;
    r.INT_FM_GG = 10;
    // First date: 15 January plus 30 days is 14 February, moved to the month's end, the 28th.
    // Second: one month later, to the end of March, and 10 days on gives 10 April.
    const auto rate = CalcolaScadenze(r, zel::EncodeDate(2026, 1, 15), C("100"), C("0"));
    ASSERT_EQ(rate.size(), 2u);
    EXPECT_EQ(zel::DateToStr(rate[0].Data), "28/02/2026");
    EXPECT_EQ(zel::DateToStr(rate[1].Data), "10/04/2026");
    TRegolaPagamento n;
    // SC_NAT_GG and SC_NAT_MM name the day to move to, 10 January. From 20 December it lies in the
    // next year, from 5 January in the same one; 8 January stays, so not every date before the
    // 10th is moved.
    n.SC_NAT_GG = 10;
    n.SC_NAT_MM = 1;
    EXPECT_EQ(zel::DateToStr(SpostaScadenza(n, zel::EncodeDate(2026, 12, 20))), "10/01/2027");
    EXPECT_EQ(zel::DateToStr(SpostaScadenza(n, zel::EncodeDate(2026, 1, 5))), "10/01/2026");
    EXPECT_EQ(zel::DateToStr(SpostaScadenza(n, zel::EncodeDate(2026, 1, 8))), "08/01/2026");
    // 28 is the last day that every month has.
    EXPECT_EQ(LimitaGiornoFineMese(31), 28);
    EXPECT_EQ(LimitaGiornoFineMese(-3), 0);
}

TEST(AliquoteIva, PercentagesAndTheBuiltInRate) {
    // The sign is dropped before the cap, so -150 ends at 100 and not at 0.
    EXPECT_EQ(LimitaPercentualeIva(C("-22")), C("22"));
    EXPECT_EQ(LimitaPercentualeIva(C("150")), C("100"));
    EXPECT_EQ(LimitaPercentualeIva(C("-150")), C("100"));
    EXPECT_TRUE(AliquotaBloccata(7));
    EXPECT_FALSE(AliquotaBloccata(1));
}

TEST(IvaIndetraibile, SplitsOverTheTickedCostsAndARerunReplacesTheMarkedLines) {
    std::vector<TRigaIndetraibile> e{
        {"Fornitore", "7000000001", C("332"), {}, C("332"), 'A', ""},
        {"Costo uno", "900001", C("100"), C("100"), {}, 'D', ""},
        {"Iva acquisti", "200001", C("32"), C("32"), {}, 'D', ""},
        {"Costo due", "900002", C("200"), C("200"), {}, 'D', ""},
        {"Altro", "80000", C("5"), C("5"), {}, 'D', ""},
    };
    const auto cand = CandidatiIndetraibile(e);
    ASSERT_EQ(cand, (std::vector<std::size_t>{1, 3})) << "6 characters beginning with 9 only";
    const std::vector<TRigaIndetraibile> costi{e[1], e[3]};
    // The 10 leaves the VAT line on the credit side and is spread over the costs in proportion: 10
    // * 100 / 300 = 3.33 and 10 * 200 / 300 = 6.67, which add up to 10 again, so the entry stays
    // balanced.
    const auto p = RipartisciIndetraibile(C("10"), e[2], costi);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].AVERE, C("10"));
    EXPECT_EQ(p[0].DARAV, 'A');
    EXPECT_EQ(p[1].DARE, C("3.33"));
    EXPECT_EQ(p[2].DARE, C("6.67"));
    // The three added lines carry a mark. It lets the next run drop them first, and it keeps the
    // two on cost accounts from being offered as costs themselves.
    ApplicaIndetraibile(e, p);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(CandidatiIndetraibile(e), cand) << "marked lines are no candidates";
    ApplicaIndetraibile(e, p);
    EXPECT_EQ(e.size(), 8u) << "the second run replaces the first";
    EXPECT_TRUE(RipartisciIndetraibile(C("10"), e[2], {}).empty());
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

using SchedaFornitoreTest = RecordTest;

TEST_F(SchedaFornitoreTest, NewSupplierSubAccountPlaceholderVatAndRenumbering) {
    TSchedaFornitore s(amb);
    s.Nuovo();
    EXPECT_EQ(s.R.ID_PAG(), 1);
    s.R.SetRAG("Fornitore");
    s.R.SetPIVA("99999999999");
    const int id = s.Salva(true);
    ASSERT_GT(id, 0);
    // No account group was set here, so the group 7000xx comes from the new card itself.
    EXPECT_EQ(Testo("select CCON from FORN where ID_FOR = " + std::to_string(id)), CalcolaCCON("7000xx", id));
    TSchedaFornitore t(amb);
    t.Nuovo();
    t.R.SetRAG("Altro");
    t.R.SetPIVA("99999999999");
    ASSERT_GT(t.Salva(true), 0);
    EXPECT_TRUE(avvisi.empty()) << "placeholder numbers are no duplicates";
    // 9004 is deleted, and the update after the inserts flags the suppliers already there, so just
    // 9003, 9005 and 9009 are left to number.
    Esegui({"insert into FORN (ID_FOR, N, RAG, PIVA, D) values (9003, 30, 'a', 'IT  01234567890', 0)",
            "insert into FORN (ID_FOR, N, RAG, D) values (9004, 40, 'b', 1)",
            "insert into FORN (ID_FOR, N, RAG, D) values (9005, 50, 'c', 0)",
            "insert into FORN (ID_FOR, N, RAG, D) values (9009, 90, 'd', 0)",
            "update FORN set D = 1 where ID_FOR < 9000"});
    EXPECT_EQ(FornitoriStessaPiva(dati, "01234567890", 0), std::vector<int>{9003});
    // With true the active suppliers are numbered from 1 without gaps, and the counter is put
    // after the last, at 4.
    NumerazioneFornitori(dati, true);
    EXPECT_EQ(Intero("select N from FORN where ID_FOR = 9003"), 1);
    EXPECT_EQ(Intero("select N from FORN where ID_FOR = 9005"), 2);
    EXPECT_EQ(Intero("select N from FORN where ID_FOR = 9009"), 3);
    EXPECT_EQ(Intero("select N from FORN where ID_FOR = 9004"), 40) << "the deleted keep theirs";
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'FORN'"), 4);
    // With false the number becomes the supplier's own key, and the counter follows the highest
    // key, 9009 + 1.
    NumerazioneFornitori(dati, false);
    EXPECT_EQ(Intero("select N from FORN where ID_FOR = 9005"), 9005);
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'FORN'"), 9010);
}

}  // namespace
}  // namespace zelvora::test

#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/U_Provvigioni.h"
#include "app/records/U_RegoleSchede.h"

namespace zelvora::test {
namespace {

using ProvvigioniTest = RecordTest;

TEST_F(ProvvigioniTest, RecomputeFillsRowsAndUnpaidTotalsAndTheCheckAgrees) {
    // Item 9001 has 5 % of its own, item 9002 has 3 % and 8 % in price list 1, which all the
    // documents use. Row 9203 already has 10 %.
    Esegui({"insert into AAA (ID_AAA, CODA, DES, PROVVIG, D) values (9001, 'A1', 'Articolo uno', 5, 0)",
            "insert into AAA (ID_AAA, CODA, DES, PROVVIG, D) values (9002, 'A2', 'Articolo due', 3, 0)",
            "insert into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, PROVV) values (9001, 1, 9002, 8)",
            // An invoice, a credit note, a paid invoice.
            "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_LISTINO, PAGATO, TOTPROV) values (9101, 3, 1, 0, 0)",
            "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_LISTINO, PAGATO, TOTPROV) values (9102, 4, 1, 0, 0)",
            "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_LISTINO, PAGATO, TOTPROV) values (9103, 3, 1, 1, 7.77)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9201, 9101, 9001, 100, 0, 0)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9202, 9101, 9002, 200, 0, 0)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9203, 9101, 9001, 10.10, 10, 0)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9204, 9102, 9001, 50, 0, 0)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE, PERC_PROV, PROV) values (9205, 9103, 9001, 100, 0, 0)"});
    SistemaProvvigioni(dati);
    // The item's own 5 %, the price list's 8 % before the item's 3 %, a row's own 10 % kept.
    EXPECT_EQ(Valuta("select PROV from DOCDET where ID_DOCDET = 9201"), Currency::Parse("5"));
    EXPECT_EQ(Valuta("select PROV from DOCDET where ID_DOCDET = 9202"), Currency::Parse("16"));
    EXPECT_EQ(Valuta("select PROV from DOCDET where ID_DOCDET = 9203"), Currency::Parse("1.01"));
    EXPECT_EQ(Valuta("select TOTPROV from DOCMAST where ID_DOC = 9101"), Currency::Parse("22.01"));
    EXPECT_EQ(Valuta("select TOTPROV from DOCMAST where ID_DOC = 9102"), Currency::Parse("-2.5")) << "credit note";
    EXPECT_EQ(Valuta("select PROV from DOCDET where ID_DOCDET = 9205"), Currency::Parse("5")) << "rows of a paid one too";
    EXPECT_EQ(Valuta("select TOTPROV from DOCMAST where ID_DOC = 9103"), Currency::Parse("7.77")) << "its total stays";
    EXPECT_TRUE(RigheProvvErrate(dati).empty());
    const auto tot = TotaliProvvErrati(dati);
    ASSERT_EQ(tot.size(), 1u) << "only the paid document disagrees";
    EXPECT_EQ(tot[0].ID_DOC, 9103);
    Esegui({"update DOCDET set PROV = 9 where ID_DOCDET = 9201"});
    const auto righe = RigheProvvErrate(dati);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0].ProvCalc, Currency::Parse("5"));
    // Rows first, then totals: the list of wrong totals is read again from the corrected rows.
    // This correction also rewrites the total of the paid document, which SistemaProvvigioni left
    // alone.
    CorreggiRigheProvv(dati, righe);
    CorreggiTotaliProvv(dati, TotaliProvvErrati(dati));
    EXPECT_TRUE(RigheProvvErrate(dati).empty());
    EXPECT_TRUE(TotaliProvvErrati(dati).empty());
}

TEST(RegoleSchede, BankCodesAndBic) {
    // Letters are dropped before the cut to five, so the digits after the a still count.
    EXPECT_EQ(SoloCifre("12a34567", 5), "12345");
    EXPECT_EQ(SoloCifre("12", 5), "12");
    EXPECT_FALSE(BicValido("ABCDEFG"));
    EXPECT_TRUE(BicValido("ABCDEFGH"));
    // An empty code passes; a filled one is judged by its length, 7 refused and 8 accepted.
    EXPECT_TRUE(BicValido(""));
    // Both ends count: 1999 - 1000 + 1. A start of 0 means no range, so the total is 0.
    EXPECT_EQ(TotaleIntervallo(1000, 1999), 1000);
    EXPECT_EQ(TotaleIntervallo(0, 1999), 0);
}

}  // namespace
}  // namespace zelvora::test

#include "app/records/U_ListinoCliente.h"

namespace zelvora::test {
namespace {

TEST(ListinoCliente, RowPricingFromEachFigure) {
    TPrezziListino r;
    r.ACQ = Currency::Parse("10");
    r.ALIVA = Currency::Parse("22");
    // A markup of 50 % on the purchase price 10 gives 15, and 22 % VAT makes it 18.30. Whichever
    // figure is entered, the other two follow: 20 is a markup of 100 %, and 12.20 gross goes back
    // to 10 and a markup of 0.
    PrezzoDaRicarico(r, Currency::Parse("50"));
    EXPECT_EQ(r.PREZZO, Currency::Parse("15"));
    EXPECT_EQ(r.PREZZO_IVATO, Currency::Parse("18.30"));
    PrezzoDaPrezzo(r, Currency::Parse("20"));
    EXPECT_EQ(r.RS, Currency::Parse("100"));
    EXPECT_EQ(r.PREZZO_IVATO, Currency::Parse("24.40"));
    PrezzoDaIvato(r, Currency::Parse("12.20"));
    EXPECT_EQ(r.PREZZO, Currency::Parse("10"));
    EXPECT_EQ(r.RS, Currency());
    TPrezziListino s;
    // With RICARICO 1, RS is a discount from the reference price RIF: 100 less 20 % is 80.
    s.RICARICO = 1;
    s.RIF = Currency::Parse("100");
    PrezzoDaRicarico(s, Currency::Parse("20"));
    EXPECT_EQ(s.PREZZO, Currency::Parse("80"));
    PrezzoDaPrezzo(s, Currency::Parse("80"));
    EXPECT_EQ(s.RS, Currency::Parse("20"));
    TPrezziListino z;  // no purchase price
    // The old 7 must not remain: with a purchase price of 0 the markup cannot be worked out and is
    // set to 0.
    z.RS = Currency::Parse("7");
    PrezzoDaPrezzo(z, Currency::Parse("20"));
    EXPECT_EQ(z.RS, Currency());
}

using ListinoClienteTest = RecordTest;

TEST_F(ListinoClienteTest, CreateFillOnlyAboveFiveAndDelete) {
    // Of the three items only 9101 can enter a list: 9102 is deleted and 9103 has ID_PADRE 0.
    Esegui({"insert into CCC (ID_CLI, N, RAG, ID_LISTINO, ID_LISTINO2, D) values (9001, 1, "
            "'Cliente dal nome molto lungo', 1, 2, 0)",
            "insert into AAA (ID_AAA, CODA, DES, ID_PADRE, D) values (9101, 'A', 'Uno', 9101, 0)",
            "insert into AAA (ID_AAA, CODA, DES, ID_PADRE, D) values (9102, 'B', 'Due', 9102, 1)",
            "insert into AAA (ID_AAA, CODA, DES, ID_PADRE, D) values (9103, 'C', 'Tre', 0, 0)",
            // A company has its shared lists 1 to 5 before any customer's.
            "alter sequence G_NOME_LISTINI restart with 10"});
    EXPECT_EQ(AggiungiTuttiArticoli(dati, 5), 0) << "lists 1 to 5 are never filled";
    const int lis = CreaListinoCliente(dati, 9001, "Cliente dal nome molto lungo");
    // The name is cut so that it fits twenty characters with the prefix: 5 + 15.
    EXPECT_EQ(Testo("select LISTINO from NOME_LISTINI where ID_LISTINO = " + std::to_string(lis)), "Lis. Cliente dal nom");
    EXPECT_EQ(Intero("select ID_LISTINO from CCC where ID_CLI = 9001"), lis);
    // The customer already has a list of its own by now, and a second is refused; the shared list
    // 1 it had before was no obstacle.
    EXPECT_THROW(CreaListinoCliente(dati, 9001, "x"), ERecord);
    EXPECT_TRUE(ListinoDiCliente(dati, lis));
    const std::int64_t gia = Intero("select count(*) from AAA where coalesce(D, 0) = 0 and coalesce(ID_PADRE, 0) <> 0");
    EXPECT_EQ(AggiungiTuttiArticoli(dati, lis), gia);
    EXPECT_EQ(AggiungiTuttiArticoli(dati, lis), 0) << "a second run appends nothing";
    EXPECT_EQ(static_cast<std::int64_t>(RigheListinoCliente(dati, lis).size()), gia);
    CancellaListinoCliente(dati, 9001, 1);
    // The rows go with the list, and ID_LISTINO takes the value of ID_LISTINO2.
    EXPECT_EQ(Intero("select count(*) from LISTINI_AAA where ID_LISTINO = " + std::to_string(lis)), 0);
    EXPECT_EQ(Intero("select ID_LISTINO from CCC where ID_CLI = 9001"), 2) << "back to the alternative list";
}

}  // namespace
}  // namespace zelvora::test

#include "app/records/U_MarcatoriLotti.h"

namespace zelvora::test {
namespace {

using MarcatoriLottiTest = RecordTest;

TEST_F(MarcatoriLottiTest, ColourComponentsAndEmptyOrDateOnlyBatches) {
    // The lowest byte is red: 0x80FF00 splits into blue 80, green FF and red 00, and the result
    // lists red first.
    EXPECT_EQ(ComponentiColore(0x0000FF), (std::array<std::string, 3>{"FF", "00", "00"}));
    EXPECT_EQ(ComponentiColore(0x80FF00), (std::array<std::string, 3>{"00", "FF", "80"}));
    // Item and notes alone do not make a batch, and no key is returned. A date is enough.
    TLotto vuoto;
    vuoto.ID_AAA = 1;
    vuoto.NOTE = "solo note";
    EXPECT_FALSE(SalvaLotto(dati, vuoto).has_value());
    TLotto data;
    data.ID_AAA = 1;
    data.DATA = zel::EncodeDate(2026, 5, 1);
    const auto id = SalvaLotto(dati, data);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(Intero("select count(*) from LOTTO where DATA = '2026-05-01' and ID_LOTTO = " + std::to_string(*id)), 1);
    Esegui({"insert into CAUSM_TIPO_M (ID_CAUSM_TIPO_M, TIPO) values (901, 'Prova')"});
    SalvaColoreMarcatore(dati, 901, 255);
    bool trovato = false;
    for (const TTipoMarcatore& t : TipiMarcatore(dati)) trovato = trovato || (t.ID == 901 && t.COLORE == 255);
    EXPECT_TRUE(trovato);
}

}  // namespace
}  // namespace zelvora::test

#include "app/records/U_ObjContratti.h"

namespace zelvora::test {
namespace {

using ContrattiTest = RecordTest;

TEST_F(ContrattiTest, TextSaveAssignAndARefusedDelete) {
    TContratto c;
    c.CONTRATTO = "Manutenzione";
    c.NUMERO = "12/A";
    c.ID_CLI = 5;
    const int id = SalvaContratto(dati, c);
    ASSERT_GT(id, 0);
    // No date was set, so nothing stands between Del: and the dash.
    EXPECT_EQ(TDbContratti(dati, id).CONTRATTOTXT(), "N° - 12/A Del:  - Manutenzione");
    EXPECT_EQ(ContrattiDi(dati, 5, 0).size(), 1u);
    Esegui({"insert into PN (ID_PN) values (9001)", "insert into PN (ID_PN) values (9002)"});
    AssegnaContratto(dati, {9001, 9002}, id);
    EXPECT_EQ(Intero("select count(*) from PN where ID_CONTRATTI = " + std::to_string(id)), 2);
    // The refusal comes back as false, not as an exception, and the contract is still there.
    // Assigning 0 frees the entries, after which the delete succeeds.
    EXPECT_FALSE(CancellaContratto(dati, id)) << "a contract used by an entry cannot be deleted";
    EXPECT_EQ(Intero("select count(*) from CONTRATTI where ID_CONTRATTI = " + std::to_string(id)), 1);
    AssegnaContratto(dati, {9001, 9002}, 0);
    EXPECT_TRUE(CancellaContratto(dati, id));
}

}  // namespace
}  // namespace zelvora::test

#include "app/records/U_LatoCliente.h"

namespace zelvora::test {
namespace {

using LatoClienteTest = RecordTest;

TEST_F(LatoClienteTest, DueDatesByFilterAndBoughtItemsIntoTheOwnList) {
    Esegui({"insert into CCC (ID_CLI, N, RAG, ID_LISTINO, D) values (9001, 1, 'Acquirente', 1, 0)",
            "insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR, SCAD) values (9001, 0, 9001, 1, 10, '2026-01-10')",
            "insert into SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR, SCAD) values (9002, 0, 9001, 0, 20, '2026-02-10')",
            "insert into AAA (ID_AAA, CODA, DES, D) values (9101, 'A1', 'Vite', 0)",
            "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) values (9201, 3, 9001)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE) values (9301, 9201, 9101, 5)",
            "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, IMPONIBILE) values (9302, 9201, 9101, 6)"});
    // Filter 2 returns paid and unpaid due dates, 0 the unpaid ones only.
    EXPECT_EQ(ScadenzeSoggetto(dati, 0, 9001, 2).size(), 2u);
    ASSERT_EQ(ScadenzeSoggetto(dati, 0, 9001, 0).size(), 1u);
    EXPECT_EQ(ScadenzeSoggetto(dati, 0, 9001, 0)[0].ID_SCADFA, 9002);
    // Two rows of the invoice have the same item, which is listed once.
    const auto art = ArticoliAcquistati(dati, 9001);
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(art[0].CODA, "A1");
    // List 1 is shared, so a new list is created for the customer. The second call finds it and
    // the item in it, and adds neither.
    const int lis = AggiungiAlListinoCliente(dati, 9001, "Acquirente", {9101});
    EXPECT_EQ(Intero("select ID_LISTINO from CCC where ID_CLI = 9001"), lis) << "the list created becomes the customer's";
    EXPECT_EQ(AggiungiAlListinoCliente(dati, 9001, "Acquirente", {9101}), lis);
    EXPECT_EQ(Intero("select count(*) from LISTINI_AAA where ID_AAA = 9101 and ID_LISTINO = " + std::to_string(lis)), 1);
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

using DatiAggiuntiviTest = RecordTest;

TEST_F(DatiAggiuntiviTest, ColumnsByDomainAtTheirTopsAndValuesWrittenBack) {
    // The domain of each column decides its editor, and a column comment serves as its
    // description. The two key columns passed below are left out, hence three.
    Esegui({"alter table CCC_AGG add SCADENZA DATA", "alter table CCC_AGG add NOTA NOTE", "alter table CCC_AGG add IMPORTO EURO2",
            "comment on column CCC_AGG.NOTA is 'Annotazione'"});
    const auto c = ColonneAggiuntive(dati, "CCC_AGG", "ID_CCC_AGG", "ID_CLI");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].Editor, TEditorAggiuntivo::Data);
    EXPECT_EQ(c[1].Editor, TEditorAggiuntivo::Memo);
    EXPECT_EQ(c[1].Descrizione, "Annotazione");
    EXPECT_EQ(c[2].Editor, TEditorAggiuntivo::Euro2);
    // Each field lies 21 below the one before, and its label 10 below the edit's top.
    EXPECT_EQ((std::vector<int>{c[0].TopEdit, c[1].TopEdit, c[2].TopEdit}), (std::vector<int>{0, 21, 42}));
    EXPECT_EQ((std::vector<int>{c[0].TopEtichetta, c[1].TopEtichetta, c[2].TopEtichetta}), (std::vector<int>{10, 31, 52}));
    EXPECT_THROW(ColonneAggiuntive(dati, "NON_ESISTE", "X", "Y"), ERecord);
    // The first round inserts the row, the second updates it with 1.234,50, where the dot groups
    // thousands and the comma is decimal. It reads back as 1234,5.
    for (int giro = 0; giro < 2; ++giro) {
        // The save works in the transaction it is given, and the commit is left to the caller.
        TTransazioneDati t(dati);
        SalvaValoriAggiuntivi(t.Tr(), "CCC_AGG", "ID_CCC_AGG", "ID_CCC_AGG", "ID_CLI", 77, c,
                              {{"SCADENZA", "01/03/2026"}, {"NOTA", "prova"}, {"IMPORTO", giro ? "1.234,50" : "12,5"}});
        t.Commit();
    }
    EXPECT_EQ(Intero("select count(*) from CCC_AGG where ID_CLI = 77"), 1) << "the second save updates the row";
    const auto v = ValoriAggiuntivi(dati, "CCC_AGG", "ID_CLI", 77, c);
    EXPECT_EQ(v.at("SCADENZA"), "01/03/2026");
    EXPECT_EQ(v.at("IMPORTO"), "1234,5");
    TTransazioneDati t(dati);
    // An unreadable date stops the save; this transaction is never committed.
    EXPECT_THROW(SalvaValoriAggiuntivi(t.Tr(), "CCC_AGG", "ID_CCC_AGG", "ID_CCC_AGG", "ID_CLI", 77, c, {{"SCADENZA", "31/02/x"}}),
                 ERecord);
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

using SchedaClienteErroreTest = RecordTest;

TEST_F(SchedaClienteErroreTest, AKeyTooLongForTheSubAccountIsRefusedAndLeavesNothingBehind) {
    // The next key now has six digits, which CalcolaCCON refuses for the group 3000xx.
    Esegui({"alter sequence G_CCC restart with 123455"});
    const std::int64_t contatore = Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'");
    TSchedaCliente s(amb);
    s.Nuovo();
    s.R.SetCodiceConto("3000xx");
    s.R.SetRAG("Troppo lungo");
    // -1 means the save failed, unlike the 0 for an empty name. Neither the customer's row nor the
    // step of the counter may survive it.
    EXPECT_EQ(s.Salva(true), -1);
    EXPECT_EQ(s.R.ID_CLI(), 0) << "the record keeps no key of the failed save";
    ASSERT_FALSE(messaggi.empty());
    EXPECT_NE(messaggi[0].find("non entra nel sottoconto"), std::string::npos) << messaggi[0];
    EXPECT_EQ(Intero("select count(*) from CCC where RAG = 'Troppo lungo'"), 0);
    EXPECT_EQ(Intero("select NUMERO from NUMERATORI where TABELLA = 'CCC'"), contatore) << "the counter is not taken";
}

}  // namespace
}  // namespace zelvora::test
