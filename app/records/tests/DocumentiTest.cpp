// Document lines, heads with their VAT summary, and journal entries written as
// records, on a copy of the template company.
#include <gtest/gtest.h>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/recDOCMAST.h"
#include "app/records/recPN.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

// Checks how document lines, document heads, journal entries and the customer's credit light get
// their values and reach the tables. Riga builds a priced line, AggiungiRiga puts it in a head,
// and CalcolaTotali groups the lines by VAT rate before the totals are read. Salva writes head,
// lines and VAT rows as one unit and returns the key, or -1 with a message when a line fails. The
// numbering row and customer 7 written in SetUp feed the defaults expected further down, so
// changing them moves several tests.
class DocumentiTest : public RecordTest {
protected:
    void SetUp() override {
        // The base set-up comes first: the statements below need the company database it prepares.
        RecordTest::SetUp();
        Esegui({
            // The firm's invoices have reached 15/A.
            "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = 2",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, SCONTO) VALUES (7, 'Rossi', '3000000007', 0, 4, ' 10+5 ')",
        });
    }
    rDOCDET Riga(const char* prezzo, const char* qta, const char* sconto, int iva, const char* cco = "") {
        // CalcolaImporti comes last because it works from the price, quantity, discount and VAT
        // code already set. Called earlier, it would leave amounts that don't match the line.
        rDOCDET r;
        r.Init(0);
        r.SetID_IVA(iva);
        r.SetPREZZO(C(prezzo).ToDouble());
        r.SetQUANTITA(C(qta));
        r.SetSCONTO(sconto);
        r.SetCCO(cco);
        r.CalcolaImporti(amb, iva);
        return r;
    }
};

TEST_F(DocumentiTest, LinePricesAndAmountsFollowEachOther) {
    const struct {
        const char *prezzo, *ivato, *qta, *sconto;
        int iva;
        const char *attPrezzo, *attIvato, *imponibile, *importo;
    } casi[] = {
        {"10", "0", "3", "10", kIva22, "10", "12.2", "27.00", "32.94"},
        {"0", "12.2", "3", "10", kIva22, "10", "12.2", "27.00", "32.94"},
        {"1.23456", "0", "1", "", kIva22, "1.2346", "1.5062", "1.23", "1.51"},
        {"0", "100", "1", "", kIva22, "81.9672", "100", "81.97", "100.00"},
        {"2.5", "0", "3", "14.5", kIva10, "2.5", "2.75", "6.41", "7.05"},
        {"0", "0", "3", "", kIva22, "0", "0", "0", "0"},
    };
    for (const auto& c : casi) {
        rDOCDET r;
        r.Init(0);
        r.SetID_IVA(c.iva);
        r.SetPREZZO(C(c.prezzo).ToDouble());
        r.SetPREZZOIVATO(C(c.ivato).ToDouble());
        r.SetQUANTITA(C(c.qta));
        r.SetSCONTO(c.sconto);
        r.CalcolaImporti(amb, c.iva);
        // Prices are compared at four decimals, amounts at two. The gross amount comes from the
        // unrounded gross price, not from the rounded net amount: 1.23456 at 22% is 1.5062, so
        // 1.51, while 1.23 x 1.22 = 1.5006 would give 1.50.
        EXPECT_EQ(Arrotonda4(r.PREZZO()), C(c.attPrezzo)) << c.prezzo;
        EXPECT_EQ(Arrotonda4(r.PREZZOIVATO()), C(c.attIvato)) << c.prezzo;
        EXPECT_EQ(r.IMPONIBILE(), C(c.imponibile)) << c.prezzo;
        EXPECT_EQ(r.IMPORTO(), C(c.importo)) << c.prezzo;
    }
    // Code 7 stands for the line's own code, whatever rate 7 has.
    rDOCDET propria;
    // The line carries the 10% code and 7 is passed to the calculation: 10 becomes 11, so the
    // line's own rate was used.
    propria.Init(0);
    propria.SetID_IVA(kIva10);
    propria.SetPREZZO(10);
    propria.SetQUANTITA(C("1"));
    propria.CalcolaImporti(amb, 7);
    EXPECT_EQ(Arrotonda4(propria.PREZZOIVATO()), C("11"));
    EXPECT_EQ(propria.IMPORTO(), C("11.00"));

    rDOCDET r;
    r.Init(0);
    EXPECT_EQ(r.ORD(), 1);
    r.SetSCONTO("10+5");
    // Chained discounts apply one after the other: 0.90 x 0.95 = 0.855, a discount of 14.5 and not
    // 15.
    EXPECT_EQ(r.SCONTOCAL(), C("14.5"));
    // A calculated discount set by hand must survive setting the same chain again, otherwise
    // rewriting an unchanged field would lose it.
    r.SetSCONTOCAL(C("3"));
    r.SetSCONTO("10+5");  // the same chain: not recomputed
    EXPECT_EQ(r.SCONTOCAL(), C("3"));
}

TEST_F(DocumentiTest, HeadTotalsArePerVatRate) {
    rDOCMAST d;
    d.Init(0);
    d.SetID_NOMEDOC(amb, kNomeDdt);
    rDOCDET a = Riga("10", "3", "10", kIva22), b = Riga("1.23456", "1", "", kIva22);
    d.AggiungiRiga(a);
    d.AggiungiRiga(b);
    // Net amounts are summed first and the tax is taken on the sum: 27.00 + 1.23 = 28.23, 22% of
    // it is 6.2106, so 6.21, and the total is 34.44.
    d.CalcolaTotali(amb);
    ASSERT_EQ(d.CAST_IVA().size(), 1u);
    EXPECT_EQ(d.CAST_IVA()[0].IMPONIBILE(), C("28.23"));
    EXPECT_EQ(d.CAST_IVA()[0].IMPOSTA(), C("6.21"));
    EXPECT_EQ(d.CAST_IVA()[0].IMPORTO(), C("34.44"));
    EXPECT_EQ(d.TOTALEFATTURA(), C("34.44"));
    EXPECT_EQ(d.TOTALEDAPAGARE(), C("34.44"));

    // With VAT included the sum starts from the gross amounts: 32.94 + 1.51 = 34.45, divided by
    // 1.22 gives 28.24 net, and the tax is the remaining 6.21. The same two lines thus total one
    // cent more than before.
    d.SetIVAINC(1);
    d.CalcolaTotali(amb);
    EXPECT_EQ(d.CAST_IVA()[0].IMPOSTA(), C("6.21"));
    EXPECT_EQ(d.CAST_IVA()[0].IMPONIBILE(), C("28.24"));
    EXPECT_EQ(d.CAST_IVA()[0].IMPORTO(), C("34.45"));

    rDOCMAST m;
    m.Init(0);
    rDOCDET x = Riga("10", "1", "", kIva22), y = Riga("10", "1", "", kIva10), z = Riga("5", "1", "", kIva22);
    rDOCDET vuota = Riga("0", "1", "", kIva10);
    // An amount forced onto a line with no price must not reach the summary: the 10% group stays
    // at 10 + 1 = 11, without these 5.
    vuota.SetIMPORTO(C("5"));
    m.AggiungiRiga(x);
    m.AggiungiRiga(y);
    m.AggiungiRiga(z);
    m.AggiungiRiga(vuota);
    // AggiungiRiga writes the position into the line passed to it, which Init had left at 1.
    EXPECT_EQ(vuota.ORD(), 4);
    m.CalcolaTotali(amb);
    ASSERT_EQ(m.CAST_IVA().size(), 2u);  // in VAT code order
    EXPECT_EQ(m.CAST_IVA()[0].ID_IVA(), kIva22);
    EXPECT_EQ(m.CAST_IVA()[0].IMPONIBILE(), C("15"));
    EXPECT_EQ(m.CAST_IVA()[1].IMPORTO(), C("11"));
}

TEST_F(DocumentiTest, NameAndCustomerGiveTheirDefaults) {
    rDOCMAST d;
    d.Init(0);
    d.SetID_NOMEDOC(amb, kNomeFattura);
    d.SetID_CLI(amb, 7);
    // The number is proposed as it stands in NUMERAZIONE, 15 and not 16.
    EXPECT_EQ(d.NUMDOC(), 15);
    EXPECT_EQ(d.ALFADOC(), "/A");
    EXPECT_EQ(d.ID_CAUS(), CausaleFatturaVendita);
    EXPECT_EQ(d.TIPODOC_pn(), 1);
    EXPECT_EQ(d.CCC_ccon(), "3000000007");
    EXPECT_EQ(d.ID_PAG(), 1);  // the customer has none
    EXPECT_EQ(d.ID_PAG30(), 4);
    // The customer's discount is stored as ' 10+5 ' with blanks around it and arrives trimmed,
    // with its calculated value beside it.
    EXPECT_EQ(d.SCONTO_CLI(), "10+5");
    EXPECT_EQ(d.SCONTO_CLI_C(), C("14.5"));
    rDOCDET l;
    l.Init(0);
    // A value already set on the line is kept when the line joins a head whose customer brings
    // defaults of its own.
    l.SetCS("X");
    d.AggiungiRiga(l);
    EXPECT_EQ(l.CS(), "X");
}

TEST_F(DocumentiTest, SavingAgainRewritesTheSameRowsAndWritesNoEntry) {
    rDOCMAST d;
    d.Init(0);
    d.SetID_NOMEDOC(amb, kNomeFattura);
    d.SetID_CLI(amb, 7);
    d.SetDATDOC(zel::TDateTime(46000));
    rDOCDET a = Riga("100", "1", "", kIva22, "5801"), b = Riga("50", "1", "", kIva22, "5802"), c = Riga("20", "1", "", kIva22);
    d.AggiungiRiga(a);
    d.AggiungiRiga(b);
    d.AggiungiRiga(c);
    const int id = d.Salva(amb);
    ASSERT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
    // The second save must find the rows of the first: same key, three lines and not six. The
    // three lines share one rate, hence a single VAT row, written although the test never calls
    // CalcolaTotali itself.
    EXPECT_EQ(d.Salva(amb), id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + std::to_string(id)), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAST_IVA WHERE ID_DOC = " + std::to_string(id)), 1);
    // Posting is the journal's step after the save, not the record's.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_TRUE(messaggi.empty());
}

TEST_F(DocumentiTest, AFailedLineUndoesTheWholeDocument) {
    rDOCMAST d;
    d.Init(0);
    d.SetID_NOMEDOC(amb, kNomeFattura);
    d.SetID_CLI(amb, 7);
    rDOCDET a = Riga("10", "1", "", kIva22);
    a.SetCODICE(std::string(40000, 'x'));  // longer than any column can hold
    d.AggiungiRiga(a);
    EXPECT_EQ(d.Salva(amb), -1);
    ASSERT_EQ(messaggi.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the database's own text after it free.
    EXPECT_EQ(messaggi[0].rfind("Errore in salvataggio Riga Documento\r\n", 0), 0u) << messaggi[0];
    EXPECT_EQ(d.ID_DOC(), 0);  // as before the save
    // The head was part of the same save, so its row must be gone together with the failed line.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
}

TEST_F(DocumentiTest, JournalEntryKeepsItsRegistrationNumberAndPreviewsDoNotConsume) {
    int a = 0, b = 0, c = 0, e = 0;
    // With false the number is previewed, with true it is taken. If the next free number is n,
    // then a, b and c are all n and e is n + 1; the entry saved below gets n + 2.
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        a = rPN::NuovoNREG(tr, false);
        b = rPN::NuovoNREG(tr, false);
        c = rPN::NuovoNREG(tr, true);
        e = rPN::NuovoNREG(tr, true);
    });
    EXPECT_EQ(a, b);
    EXPECT_EQ(c, a);
    EXPECT_EQ(e, c + 1);

    rPN pn;
    pn.Carica(amb, 0);
    pn.SetID_CAUS(amb, CausaleFatturaVendita);
    EXPECT_EQ(pn.CAUSALE(), "Fattura di vendita");
    EXPECT_EQ(pn.RIVA(), 1);
    // A hand-set value tells whether the causal was reloaded: a second load would put the causal's
    // own value back over it.
    pn.SetTSOGG(1);
    pn.SetID_CAUS(amb, CausaleFatturaVendita);  // the same causal: nothing reloaded
    EXPECT_EQ(pn.TSOGG(), 1);
    rPNCONT r;
    r.Carica(amb, 0);
    // The side is reduced to its initial, so later comparisons must use "D" and not the whole
    // word.
    r.SetDARAV("Dare");
    EXPECT_EQ(r.DARAV(), "D");
    r.SetCIFRA(C("10"));
    pn.FPNCONT.push_back(r);
    const int id = pn.Salva(amb);
    ASSERT_GT(id, 0);
    const int nreg = pn.NREG();
    EXPECT_EQ(nreg, e + 1);
    // Saving again keeps both the key and the registration number, and rewrites the one row of
    // PNCONT without adding another.
    EXPECT_EQ(pn.Salva(amb), id);
    EXPECT_EQ(pn.NREG(), nreg);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PNCONT WHERE ID_PN = " + std::to_string(id)), 1);
}

TEST_F(DocumentiTest, CreditLightAgainstTheOpenDueDates) {
    Esegui({"UPDATE CCC SET FIDO_ATTIVA = 1, FIDO_GIALLO = 1000, FIDO_ROSSO = 2000 WHERE ID_CLI = 7",
            "INSERT INTO CCC (ID_CLI, RAG, FIDO_ATTIVA) VALUES (8, 'Senza fido', 0)",
            "INSERT INTO CCC (ID_CLI, RAG, FIDO_ATTIVA, FIDO_GIALLO, FIDO_ROSSO) VALUES (9, 'Zero', 1, 0, 0)"});
    // The limits themselves still belong to the lower light: exactly 1000 gives 0 and exactly 2000
    // gives 1; one cent more moves to the next.
    const struct {
        const char* aperto;
        int luce;
    } casi[] = {{"1000", 0}, {"1000.01", 1}, {"2000", 1}, {"2000.01", 2}};
    for (const auto& c : casi) {
        // The table is emptied for each case so the same keys can be inserted again. The second
        // row is paid: if its 5000 counted, every case would give 2.
        Esegui({"DELETE FROM SCADFA",
                std::string("INSERT INTO SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) VALUES (1, 0, 7, 0, ") + c.aperto +
                    ")",
                "INSERT INTO SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) VALUES (2, 0, 7, 1, 5000)"});
        EXPECT_EQ(TdbCliente(amb, 7).FidoValore(), c.luce) << c.aperto;
    }
    // 255 marks a customer without credit control, apart from the three lights 0, 1 and 2.
    EXPECT_EQ(TdbCliente(amb, 8).FidoValore(), 255);
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) VALUES (3, 0, 9, 0, 0.01)"});
    // Limits of zero are real limits when control is active: one open cent already gives 2, and no
    // open amount gives 0.
    EXPECT_EQ(TdbCliente(amb, 9).FidoValore(), 2);
    Esegui({"DELETE FROM SCADFA"});
    EXPECT_EQ(TdbCliente(amb, 9).FidoValore(), 0);
    // An unknown customer keeps the key asked for, has empty fields and raises no warning, so
    // callers can't tell it from the key alone.
    TdbCliente nessuno(amb, 12345);
    EXPECT_EQ(nessuno.ID_CLI(), 12345);
    EXPECT_EQ(nessuno.RAG(), "");
    EXPECT_TRUE(avvisi.empty());
}

}  // namespace
}  // namespace zelvora::test
