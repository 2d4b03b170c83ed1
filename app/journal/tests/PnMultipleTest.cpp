// Automatisms booked as linked entries on a template copy: the values typed
// once, the entries built from them, the run written all together or not at all.
#include <gtest/gtest.h>

#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/testing/FixtureMultipla.h"

namespace zelvora::test {
namespace {

class PnMultipleTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Esegui(AutomatismoDiProva());
    }
    // The automatism loaded with supplier 9, invoice 77 of 10/03/2024 and a gross of `lordo`.
    void Compila(TPnMultiple& m, const char* lordo) {
        m.Carica(901);
        const std::vector<std::pair<const char*, const char*>> valori = {
                {"Fornitore", "9"}, {"N_Doc", "77"}, {"Data_Doc", "10/03/2024"}};
        for (std::size_t i = 0; i < m.DatiRichiesti().size(); ++i)
            for (auto [nome, v] : valori)
                if (m.DatiRichiesti()[i].MARCATORE == nome) m.SetDatoRichiesto(i, v);
        m.SetImporto(0, C(lordo));
    }
};

TEST_F(PnMultipleTest, AskedDataAndVatLinesComeFromTheSteps) {
    TPnMultiple m(dati);
    m.Carica(901);
    // Shared markers asked once, in step order; the unused "Sconto" is not asked.
    std::vector<std::string> nomi;
    for (const auto& r : m.DatiRichiesti()) nomi.push_back(r.MARCATORE);
    EXPECT_EQ(nomi, (std::vector<std::string>{"Fornitore", "N_Doc", "Data_Doc"}));
    EXPECT_EQ(m.DatiRichiesti()[0].TSOGG, 1);
    ASSERT_EQ(m.Valori().size(), 1u);
    EXPECT_EQ(m.Valori()[0].M_Imposta, "Iva");
    EXPECT_EQ(m.Valori()[0].M_Importo, "Tot");
    EXPECT_EQ(m.AliasDataRegistrazione(), "Data fattura");

    // Gross 122 at 22 % gives 100 + 22; on the 40 % non-deductible code 8,80 of it is lost.
    m.SetImporto(0, C("122"));
    EXPECT_EQ(m.Valori()[0].IMPONIBILE, C("100"));
    EXPECT_EQ(m.Valori()[0].IMPOSTA, C("22"));
    EXPECT_EQ(m.ValoreMarcatore("Imp"), "100,00");
    EXPECT_EQ(m.ValoreMarcatore("Tot"), "122,00");
    m.SetIva(0, 40);
    EXPECT_EQ(m.Valori()[0].IMPORTO, C("122"));
    EXPECT_EQ(m.Valori()[0].IMPOSTAind, C("8.8"));
    m.SetImponibile(0, C("200"));
    EXPECT_EQ(m.ValoreMarcatore("Iva"), "44,00");
    EXPECT_EQ(m.ValoreMarcatore("Tot"), "244,00");

    // The registration-date marker moves the proposed date; no date empties it.
    m.SetValoreMarcatore("Data_Doc", "10/03/2024");
    EXPECT_EQ(m.DataRegistrazione.Val, zel::EncodeDate(2024, 3, 10).Val);
    m.SetValoreMarcatore("Data_Doc", "domani");
    EXPECT_EQ(m.DataRegistrazione.Val, 0.0);
    m.SetValoreMarcatore("Nessuno", "1");  // ignored
    EXPECT_EQ(m.ValoreMarcatore("Nessuno"), "");
}

TEST_F(PnMultipleTest, MissingValuesStopTheRunButAZeroTaxableDoesNot) {
    TPnMultiple m(dati);
    m.Carica(901);
    std::string avviso;
    EXPECT_FALSE(m.Genera(avviso));
    EXPECT_EQ(avviso, "Manca il valore per i seguenti dati:\nFornitore\nN. fattura\nData fattura\n"
                      "IMPONIBILE, verrà creata un'autofattura e le registrazioni in Prima Nota a zero.");
    EXPECT_TRUE(m.Scritture().empty());

    Compila(m, "0");
    m.DataRegistrazione = zel::TDateTime{};
    EXPECT_FALSE(m.Genera(avviso));
    EXPECT_NE(avviso.find("Data Registrazione"), std::string::npos) << avviso;
    m.DataRegistrazione = zel::EncodeDate(2024, 3, 10);
    EXPECT_TRUE(m.Genera(avviso));
    EXPECT_EQ(avviso, "Manca il valore per il dato:\n"
                      "IMPONIBILE, verrà creata un'autofattura e le registrazioni in Prima Nota a zero.");
    ASSERT_EQ(m.Scritture().size(), 2u);
}

TEST_F(PnMultipleTest, EachStepBecomesAnEntryAndGeneratingAgainGivesTheSame) {
    TPnMultiple m(dati);
    Compila(m, "122");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    ASSERT_TRUE(m.Genera(avviso));
    ASSERT_EQ(m.Scritture().size(), 2u);
    const rPN& a = m.Scritture()[0].Pn;
    EXPECT_EQ(a.TSOGG(), 1);
    EXPECT_EQ(a.NSOGG(), 9);
    EXPECT_EQ(a.NDOCALFA(), "77");
    EXPECT_EQ(a.NPROT(), 41);
    EXPECT_EQ(m.Scritture()[0].SOGGETTO, "Bianchi");
    EXPECT_EQ(m.Scritture()[1].Pn.NREG(), a.NREG() + 1);
    const auto righe = [](const rPN& pn) {
        std::vector<std::string> v;
        for (const auto& r : pn.PNCONT()) v.push_back(r.CCO() + " " + r.DARAV() + " " + TestoImporto(r.CIFRA()));
        return v;
    };
    EXPECT_EQ(righe(a), (std::vector<std::string>{"7000000009 A 122,00", "910000 D 100,00", "250201 D 22,00"}));
    ASSERT_EQ(a.REIV().size(), 1u);
    EXPECT_EQ(a.REIV()[0].IMPONIBILE(), C("100"));
    EXPECT_EQ(righe(m.Scritture()[1].Pn), (std::vector<std::string>{"7000000009 D 122,00", "420001 A 122,00"}));
    EXPECT_TRUE(m.Scritture()[1].Pn.REIV().empty());

    // A negative value goes to the other side; zero too; no value keeps the template's side.
    m.SetValoreMarcatore("Tot", "-50");
    m.SetValoreMarcatore("Iva", "0");
    m.SetValoreMarcatore("Imp", "");
    ASSERT_TRUE(m.Genera(avviso) || !avviso.empty());
    ASSERT_EQ(m.Scritture().size(), 2u);
    EXPECT_EQ(righe(m.Scritture()[0].Pn),
              (std::vector<std::string>{"7000000009 D 50,00", "910000 D 0,00", "250201 A 0,00"}));
}

TEST_F(PnMultipleTest, TheRunIsSavedTogetherInOneGroup) {
    TPnMultiple m(dati);
    Compila(m, "-122");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    const int nreg0 = static_cast<int>(Intero("Select Gen_Id(G_NREG, 0) From RDB$DATABASE"));
    const int primo = m.Salva();
    ASSERT_GT(primo, 0);
    const std::string dove = " From PN Where ID_GRUPPO = (Select ID_GRUPPO From PN Where ID_PN = " + std::to_string(primo) + ")";
    EXPECT_EQ(Intero("Select Count(*)" + dove), 2);
    EXPECT_EQ(Intero("Select Count(*)" + dove + " And ID_PN_PADRE = " + std::to_string(primo)), 2);
    EXPECT_EQ(Intero("Select Count(*) From GRUPPO Where ID_CAUS_W = 901"), 1);
    EXPECT_EQ(Intero("Select Min(NREG)" + dove), nreg0 + 1);
    EXPECT_EQ(Intero("Select NPROT From PN Where ID_PN = " + std::to_string(primo)), 41);
    // A negative total marks every description as a credit note.
    EXPECT_EQ(Intero("Select Count(*)" + dove + " And CAUSALE Like '% (NC)'"), 2);
    EXPECT_EQ(Intero("Select Count(*) From REIV Where ID_PN = " + std::to_string(primo)), 1);
    EXPECT_EQ(m.AvvisoAutofattura(), "");
}

// A reverse-charge run: the supplier's entry, its payment, then the self-invoice
// step, whose document is written in the same transaction and carried by the
// entries from it on; every entry says the run's e-invoice type.
TEST_F(PnMultipleTest, ASelfInvoiceStepWritesItsDocumentWithTheRun) {
    Esegui(AutofatturaDiProva());
    TPnMultiple m(dati);
    Compila(m, "122");
    EXPECT_EQ(m.ValoreMarcatore("N_Doc1"), "5AF");  // proposed from its numbering
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    ASSERT_EQ(m.Scritture().size(), 3u);
    const TDocumentoAutofattura& d = m.Scritture()[2].Documento;
    ASSERT_TRUE(d.Presente);
    ASSERT_EQ(d.Righe.size(), 1u);
    EXPECT_EQ(d.Righe[0].MEMO, "Fattura collegata n° 77 del 10-03-2024");
    const int primo = m.Salva();
    ASSERT_GT(primo, 0);
    const TAutofatturaSalvata& a = m.Autofattura();
    ASSERT_GT(a.ID_DOC, 0);
    const std::string doc = std::to_string(a.ID_DOC);
    EXPECT_EQ(a.ID_FOR, 9);
    EXPECT_EQ(a.TD, "TD17");
    EXPECT_EQ(a.NDocOrig, "77");
    EXPECT_EQ(a.DDocOrig, "2024-03-10");
    EXPECT_EQ(a.NDOC, "5AF");
    EXPECT_EQ(a.TOTALE, C("122"));
    EXPECT_EQ(Testo("Select ID_TIPODOC || ':' || ID_NOMEDOC || ':' || ID_CLI || ':' || NUMDOC || ':' || Trim(ALFADOC) || "
                    "':' || TOTIMPONIBILE || ':' || TOTIVA || ':' || TOTALEFATTURA || ':' || ID_CAUS From DOCMAST "
                    "Where ID_DOC = " + doc),
              "16:9301:" + m.ValoreMarcatore("Cliente") + ":5:AF:100.00:22.00:122.00:25");
    EXPECT_EQ(Testo("Select ID_AAA || ':' || ID_IVA || ':' || IMPONIBILE || ':' || ORD From DOCDET Where ID_DOC = " + doc),
              "-1:7:100.00:1");
    EXPECT_EQ(Testo("Select ID_IVA || ':' || IMPONIBILE || ':' || IMPOSTA From CAST_IVA Where ID_DOC = " + doc), "7:100.00:22.00");
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 9301"), 6);
    const std::string gruppo = " From PN Where ID_PN_PADRE = " + std::to_string(primo);
    EXPECT_EQ(Testo("Select List(Coalesce(ID_DOC, 0), ',') From (Select ID_DOC" + gruppo + " Order By ID_PN)"),
              "0,0," + doc);
    EXPECT_EQ(Intero("Select Count(*)" + gruppo + " And STATOSDI = -17"), 3);
    EXPECT_EQ(Testo("Select CAUSALE" + gruppo + " And ID_DOC = " + doc),
              "Autofattura estero rif. fat. n°77 del 10/03/2024 Bianchi");
    EXPECT_EQ(m.AvvisoAutofattura(), "");
}

// The supplier chosen on a self-invoice automatism fills the customer row with
// a customer mirroring it, made the first time and found again after; the
// automatism's description opens the self-invoice's lines.
TEST_F(PnMultipleTest, TheSupplierOfASelfInvoiceGivesItsTransitionalCustomerAndTheLinesTheirText) {
    Esegui(AutofatturaDiProva());
    Esegui({"UPDATE FORN SET PIVA = '09876543210', NAZIONE = 'DE', INDI = 'Hauptstr. 1' WHERE ID_FOR = 9",
            "UPDATE CAUS_W SET DESCRIZIONE = 'Servizi esteri' WHERE ID_CAUS_W = 901"});
    const std::int64_t clienti = Intero("Select Count(*) From CCC");
    TPnMultiple m(dati);
    m.Carica(901);
    std::vector<std::string> nomi;
    for (const auto& r : m.DatiRichiesti()) nomi.push_back(r.MARCATORE + ":" + std::to_string(r.TIPO));
    EXPECT_EQ(nomi, (std::vector<std::string>{"Fornitore:2", "N_Doc:5", "Data_Doc:4", "Cliente:1", "N_Doc1:5",
                                              "DES-AUTOFATTURA:7"}));
    EXPECT_EQ(m.DatiRichiesti()[5].DESCRIZIONE, "Descrizione autofattura");
    EXPECT_EQ(m.DatiRichiesti()[5].VALORE, "Servizi esteri");
    EXPECT_EQ(m.DatiRichiesti()[3].VALORE, "7");  // the marker's default until a supplier is chosen

    EXPECT_FALSE(m.SetDatoRichiesto(1, "77"));
    ASSERT_TRUE(m.SetDatoRichiesto(0, "9"));
    const std::string k = m.DatiRichiesti()[3].VALORE;
    ASSERT_NE(k, "7");
    EXPECT_EQ(m.ValoreMarcatore("Cliente"), k);
    EXPECT_EQ(m.NomeDatoRichiesto(3), "Bianchi (transitorio)");
    EXPECT_EQ(Testo("Select PIVA || ':' || NAZIONE || ':' || INDI || ':' || CCON || ':' || Coalesce(D, 0) From CCC "
                    "Where ID_CLI = " + k),
              "09876543210:DE:Hauptstr. 1:30" + std::to_string(std::stoi(k) + 10000000) + ":0");
    EXPECT_GT(Intero("Select N From CCC Where ID_CLI = " + k), 0);
    // Another run finds it: no second customer.
    TPnMultiple altra(dati);
    altra.Carica(901);
    altra.SetDatoRichiesto(0, "9");
    EXPECT_EQ(altra.ValoreMarcatore("Cliente"), k);
    EXPECT_EQ(Intero("Select Count(*) From CCC"), clienti + 1);

    m.SetDatoRichiesto(1, "77");
    m.SetDatoRichiesto(2, "10/03/2024");
    m.SetImporto(0, C("122"));
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    const TDocumentoAutofattura& d = m.Scritture()[2].Documento;
    ASSERT_EQ(d.Righe.size(), 1u);
    EXPECT_EQ(d.ID_CLI, std::stoi(k));
    EXPECT_EQ(d.Righe[0].MEMO, "Servizi esteri Fattura collegata n° 77 del 10-03-2024");
    // A supplier on an automatism with no self-invoice touches no other row.
    Esegui({"UPDATE CAUS SET ID_NUM = 0 WHERE ID_CAUS = 25"});
    TPnMultiple senza(dati);
    senza.Carica(901);
    EXPECT_FALSE(senza.SetDatoRichiesto(0, "9"));
    EXPECT_EQ(senza.ValoreMarcatore("Cliente"), "7");
    EXPECT_EQ(senza.DatiRichiesti()[5].VALORE, "");
}

// With no supplier's entry before it the self-invoice has no supplier: the
// entries are saved, the document is not, and the user is told.
TEST_F(PnMultipleTest, ASelfInvoiceWithoutASupplierEntryBeforeItMakesNoDocument) {
    Esegui(AutofatturaDiProva());
    Esegui({"UPDATE CAUSM SET ORD = 0 WHERE ID_CAUSM = 9203"});
    TPnMultiple m(dati);
    Compila(m, "122");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    const std::int64_t doc = Intero("Select Count(*) From DOCMAST");
    EXPECT_GT(m.Salva(), 0);
    EXPECT_EQ(m.Autofattura().ID_DOC, 0);
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST"), doc);
    EXPECT_NE(m.AvvisoAutofattura().find("l'autofattura non è stata creata"), std::string::npos);
}

TEST_F(PnMultipleTest, AnUnbalancedEntryLeavesNothingOfTheRun) {
    TPnMultiple m(dati);
    Compila(m, "122");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso));
    // The second entry no longer balances: the first, already written, goes too.
    auto righe = m.Scritture()[1].Pn.PNCONT();
    righe[1].SetCIFRA(C("100"));
    m.Scritture()[1].Pn.SetPNCONT(righe);
    const std::int64_t pn = Intero("Select Count(*) From PN"), gruppi = Intero("Select Count(*) From GRUPPO");
    const int nprot = static_cast<int>(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"));
    try {
        m.Salva();
        FAIL() << "saved";
    } catch (const EScritturaPN& e) {
        EXPECT_NE(std::string(e.what()).find("Scrittura 2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("non pareggia"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Intero("Select Count(*) From PN"), pn);
    EXPECT_EQ(Intero("Select Count(*) From GRUPPO"), gruppi);
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), nprot);
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

// Due dates born paid: three instalments of the supplier's 30-60-90 term give
// three payment entries after the steps, each tied to its own due date.
TEST_F(PnMultipleTest, PaidDueDatesBringOnePaymentEntryEach) {
    Esegui({"UPDATE CAUSM SET SCAD_PAGATO = 1, SCAD_ID_CAUS = 9 WHERE ID_CAUSM = 9201",
            "UPDATE FORN SET ID_PAG = 20 WHERE ID_FOR = 9"});
    TPnMultiple m(dati);
    Compila(m, "122");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    ASSERT_TRUE(m.Genera(avviso));
    ASSERT_EQ(m.Scritture().size(), 5u);
    const rPN& fattura = m.Scritture()[0].Pn;
    ASSERT_EQ(fattura.SCADFA().size(), 3u);
    zel::Currency rate;
    for (std::size_t i = 2; i < 5; ++i) {
        const rPN& p = m.Scritture()[i].Pn;
        EXPECT_TRUE(m.Scritture()[i].Incasso);
        EXPECT_EQ(p.NREG(), fattura.NREG() + static_cast<int>(i));
        EXPECT_EQ(p.DATREG(), fattura.DATDOC());
        ASSERT_EQ(p.PNCONT().size(), 2u);
        EXPECT_EQ(p.PNCONT()[0].CCO(), "7000000009");
        EXPECT_EQ(p.PNCONT()[0].DARAV(), "D");
        EXPECT_EQ(p.PNCONT()[0].CIFRA(), fattura.SCADFA()[i - 2].IMPOR());
        rate += p.PNCONT()[0].CIFRA();
    }
    EXPECT_EQ(rate, C("122"));

    // The amounts the due dates are computed on, named by the step: a name that is
    // neither a taxable nor a VAT amount is refused and left out.
    Esegui({"INSERT INTO CAUSM_PAG (ID_CAUSM_PAG, ID_CAUSM, CAUSM_PAG) VALUES (9401, 9201, 'Imp')",
            "INSERT INTO CAUSM_PAG (ID_CAUSM_PAG, ID_CAUSM, CAUSM_PAG) VALUES (9402, 9201, 'Sconto')"});
    ASSERT_TRUE(m.Genera(avviso));
    EXPECT_EQ(avviso, "Marcatore: Sconto non valido");
    zel::Currency base;
    for (const auto& d : m.Scritture()[0].Pn.SCADFA()) base += d.IMPOR();
    EXPECT_EQ(base, C("100"));
    Esegui({"DELETE FROM CAUSM_PAG WHERE ID_CAUSM = 9201"});
    ASSERT_TRUE(m.Genera(avviso));

    const int primo = m.Salva();
    const std::string pagate = "From SCADFA Where PAGATO = 1 And ID_PN = " + std::to_string(primo);
    EXPECT_EQ(Intero("Select Count(*) " + pagate), 3);
    EXPECT_EQ(Intero("Select Count(Distinct ID_PN_SCADFA) " + pagate), 3);
    EXPECT_EQ(Intero("Select Count(*) From PN Where NPROT = 41 And ID_PN In (Select ID_PN_SCADFA " + pagate + ")"), 3);
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN_PADRE = " + std::to_string(primo)), 5);
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

// A step with a document type proposes the numbering's next number and the
// saved number moves the counter past it, never back.
TEST_F(PnMultipleTest, TheDocumentNumberProposedAndTheCounterMovedPastTheTypedOne) {
    // A series and name of the firm's own, at 5 with the prefix "FT".
    Esegui({"INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR, PRE_POST) VALUES (901, 5, 'Fatture', 'FT', 1)",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, ID_NUM) VALUES (901, 901)",
            "UPDATE CAUSM SET ID_NOMEDOC = 901 WHERE ID_CAUSM = 9201"});
    TPnMultiple m(dati);
    m.Carica(901);
    EXPECT_EQ(m.ValoreMarcatore("N_Doc"), "FT5");
    Compila(m, "122");
    m.SetValoreMarcatore("N_Doc", "FT 12");
    std::string avviso;
    ASSERT_TRUE(m.Genera(avviso)) << avviso;
    m.Salva();
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 901"), 13);

    const std::pair<const char*, int> casi[] = {{"ft 3", 13}, {"FT20", 21}, {"senza numero", 22}, {"", 23}};
    for (auto [testo, atteso] : casi) {
        TTransazioneDati t(dati);
        AvanzaNumerazioneDocumento(t.Tr(), 901, testo);
        t.Commit();
        EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = 901"), atteso) << testo;
    }
}

}  // namespace
}  // namespace zelvora::test
