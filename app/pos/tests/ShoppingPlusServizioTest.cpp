// The loyalty-card service as the till and the customer import use it, against a
// local stand-in of the service (REST and SOAP over HTTPS, testing/servizio_fedelta.py)
// and a copy of the template company.
#include <gtest/gtest.h>

#include "app/pos/U_RegCassaModello.h"
#include "app/pos/U_SPServiceSoap.h"
#include "app/pos/U_ShoppingPlus.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "testing/ServizioFedelta.h"

namespace zelvora {
namespace {

using test::C;

constexpr const char* Servizio = R"({
  "credenziali": {"IdUtente": "U1", "Login": "negozio", "Password": "segreta", "IdServ": "S9"},
  "namespace": "https://127.0.0.1/webservices/spservice",
  "carte": {"456789012": {"saldor": "1200", "saldop": "5", "idcliente": "77"},
            "111111111": {"saldor": "3000", "idcliente": "78"},
            "222222222": {"idcliente": "79"}},
  "clienti": {"77": {"cognome": "Rossi", "nome": "Anna", "datanascita": "19800512", "citta": "Pisa"},
              "78": {"cognome": "Verdi", "nome": "Luca", "datanascita": ""}},
  "lente": ["999999999"],
  "guaste": ["666666666"]
})";

// One service process state is shared by the suite, while the till environment and the collected
// messages belong to the fixture object, which gtest builds anew for each test. Tests must
// therefore leave the service to SetUp, which restores it before they run.
class ShoppingPlusTest : public test::RecordTest {
protected:
    // Static because gtest calls it before any fixture object exists; Indirizzi, Percorsi and
    // Corpo all depend on the pointer set here.
    static void SetUpTestSuite() { servizio_ = new zel::testing::ServizioFedelta(Servizio); }
    static void TearDownTestSuite() {
        delete servizio_;
        servizio_ = nullptr;
    }
    void SetUp() override {
        RecordTest::SetUp();
        // Restores the balances that earlier postings changed and drops refusals that a test
        // added; Azzera then empties the request log, so indexes and counts start from zero.
        servizio_->Servizio(Servizio);
        servizio_->Azzera();
        // ID_UTENTE is stored with blanks around it on purpose: the request bodies must carry
        // plain "U1". Customer 8 has its card code in CODC and customer 9 in CODC2, so both ways
        // of finding a customer are exercised. UPDATE OR INSERT copes with rows the template
        // company may already hold.
        Esegui({
            "UPDATE OR INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, ID_SERV, ID_CAMPAGNA, ID_TERM, PESO, "
            "SOGLIA, ID_AAA) VALUES (1, ' U1 ', 'negozio', 'segreta', 'S9', 'C5', 'T7', 1, 0, 0) MATCHING (ID)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODA, CODN, ID_IVA, D) VALUES (601, 'Vino', 'VINO0001', '8000000000017', 7, 0) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 601, 30) MATCHING (ID_LISTINO, ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, CODA, ID_IVA, D) VALUES (602, 'Partner card', 'PARTNER', 7, 0) MATCHING (ID_AAA)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, CODC, MEMORAN, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) "
            "VALUES (8, 'Bianchi', '3000000008', '0123456789012', 'cliente abituale', 1, 0, 1, 0)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, CODC2, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) "
            "VALUES (9, 'Neri', '3000000009', '0000111111111', 1, 0, 1, 0)",
        });
        // The qualifier is needed: this class declares its own amb, which hides the record
        // environment of the base class.
        amb.Documento.Rec = RecordTest::amb;
        amb.Documento.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        // Every question is answered yes, so no flow stops for a cashier.
        amb.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        amb.Impostazioni.ShoppingPlus = true;
        amb.Impostazioni.FraseShoppingPlus = "frase di prova";
        amb.Impostazioni.Fid_aaa = 602;
        amb.Impostazioni.IndirizziShoppingPlus = Indirizzi();
        // A fixed clock: 0.4 of a day is 09:36 on 10 March 2026.
        amb.Adesso = [] { return zel::TDateTime{zel::EncodeDate(2026, 3, 10).Val + 0.4}; };
    }
    static TIndirizziShoppingPlus Indirizzi() {
        TIndirizziShoppingPlus i;
        i.Rest = servizio_->Base() + "/";
        i.Soap = servizio_->Soap();
        i.Namespace = "https://127.0.0.1/webservices/spservice";
        i.FileCA = servizio_->CaFile();
        i.TimeoutMs = 5000;
        return i;
    }
    // Path and body of every request, in order.
    static std::vector<std::string> Percorsi() {
        std::vector<std::string> v;
        for (const std::string& r : servizio_->Richieste()) {
            // The searched key, with its quotes, colon and blank, is 9 characters long, so a is
            // the first character of the path. Each logged request is expected to hold this key in
            // exactly this spacing.
            const std::size_t a = r.find("\"path\": \"") + 9;
            v.push_back(r.substr(a, r.find('"', a) - a));
        }
        return v;
    }
    // Gives the body of request i as it was sent. The log keeps it as an escaped JSON string, and
    // at() throws when there were fewer requests, which fails the test instead of reading past the
    // end.
    static std::string Corpo(std::size_t i) {
        const std::string r = servizio_->Richieste().at(i);
        // The end is found with the last quote of the record, so the body has to be its last
        // string value.
        const std::size_t a = r.find("\"body\": \"") + 9;
        std::string b = r.substr(a, r.rfind('"') - a);
        std::string o;
        for (std::size_t k = 0; k < b.size(); ++k) {
            if (b[k] == '\\' && k + 1 < b.size()) ++k;
            o += b[k];
        }
        return o;
    }
    static zel::testing::ServizioFedelta* servizio_;
    TAmbienteCassa amb;
    // Gathers messages over the whole test, across several models, so comparing the full list also
    // proves that nothing else was told.
    std::vector<std::string> attenzioni;
};
zel::testing::ServizioFedelta* ShoppingPlusTest::servizio_ = nullptr;

// The card number is what follows the first four characters, cut to nine: "ABCD123456789XYZ0000"
// gives "123456789" and "12345" gives "5". The movement number is 003 and the last four digits of
// the argument, padded with zeros, so 123456 gives 0033456 and numbers 10000 apart give the same
// result.
TEST(NumeriShoppingPlus, CardNumberAndMovementNumber) {
    const struct {
        const char* codice;
        const char* tessera;
    } carte[] = {{"0123456789012", "456789012"}, {"1234", ""}, {"12345", "5"}, {"ABCD123456789XYZ0000", "123456789"}};
    for (const auto& c : carte) EXPECT_EQ(NumeroTessera(c.codice), c.tessera) << c.codice;
    EXPECT_EQ(NumeroMovimento(1), "0030001");
    EXPECT_EQ(NumeroMovimento(123456), "0033456");
    EXPECT_EQ(NumeroMovimento(42), "0030042");
}

// Follows an accepted code through both sources: points and birth date come from the service,
// while name and note come from the till's CCC row whose code equals the full scanned code.
TEST_F(ShoppingPlusTest, AcceptedCardBringsItsCustomerBalanceAndBirthDate) {
    TRegCassaModello m(amb);
    std::vector<std::string> note;
    m.OnNotaCliente = [&](const std::string& t) { note.push_back(t); };
    ASSERT_TRUE(m.RicercaCodiceCCC("0123456789012"));
    ASSERT_TRUE(m.DOCMAST());
    const TTestaScontrino& t = *m.DOCMAST();
    EXPECT_EQ(t.ID_CLI, 8);
    EXPECT_EQ(t.CLIENTE, "Bianchi");
    EXPECT_EQ(t.CLIENTE_CODC, "0123456789012");
    // This is saldor, 1200; the card's other balance, saldop, is 5 and must not be taken.
    // PUNTI_TOTALI is the same because the receipt has no articles yet.
    EXPECT_EQ(t.CLIENTE_SALDO_PUNTI, 1200);
    EXPECT_EQ(t.PUNTI_TOTALI, 1200);
    EXPECT_EQ(t.cccNote, "cliente abituale");
    EXPECT_EQ(note, std::vector<std::string>{"cliente abituale"});
    EXPECT_EQ(m.DataN.Val, zel::EncodeDate(1980, 5, 12).Val);
    EXPECT_EQ(m.StatoScontrino(), TStatoScontrino::ssOpen);
    // The order matters: the third request sends IdCliente 77, which is the idcliente of the card.
    EXPECT_EQ(Percorsi(), (std::vector<std::string>{"/core/v1/cardsaldorpget", "/core/v1/cardget",
                                                    "/core/v1/clienteget"}));
    // Members in the service's order, trimmed; only the card number of the code.
    EXPECT_EQ(Corpo(0), R"({"IdUtente":"U1","Login":"negozio","Password":"segreta","IdServ":"S9","IdCard":"456789012"})");
    EXPECT_EQ(Corpo(2), R"({"IdUtente":"U1","Login":"negozio","Password":"segreta","IdServ":"S9","IdCliente":"77"})");
    EXPECT_NE(servizio_->Richieste()[0].find("application/json"), std::string::npos);
    EXPECT_TRUE(attenzioni.empty());
}

TEST_F(ShoppingPlusTest, CardOfAnUnknownCustomerByTheSecondCodeAndAnEmptyBirthDate) {
    TRegCassaModello m(amb);
    ASSERT_TRUE(m.RicercaCodiceCCC("0000111111111"));
    EXPECT_EQ(m.DOCMAST()->ID_CLI, 9);  // CODC2
    EXPECT_EQ(m.DOCMAST()->CLIENTE_SALDO_PUNTI, 3000);
    // An empty datanascita turns into 1 January 1900 rather than an error.
    EXPECT_EQ(m.DataN.Val, zel::EncodeDate(1900, 1, 1).Val);
    // A card without a till customer and without a balance: taken with 0 and no customer.
    TRegCassaModello n(amb);
    // The first four characters do not count towards the card number, yet the full code is what
    // the receipt keeps.
    ASSERT_TRUE(n.RicercaCodiceCCC("XXXX222222222"));
    EXPECT_EQ(n.DOCMAST()->ID_CLI, 0);
    EXPECT_EQ(n.DOCMAST()->CLIENTE_SALDO_PUNTI, 0);
    EXPECT_EQ(n.DOCMAST()->CLIENTE_CODC, "XXXX222222222");
    EXPECT_TRUE(n.DOCMAST()->cccNote.empty());
}

TEST_F(ShoppingPlusTest, RefusedOrIncompleteLookupsTakeNothing) {
    {  // unknown card: refused, the card and customer requests still go
        TRegCassaModello m(amb);
        EXPECT_FALSE(m.RicercaCodiceCCC("0000333333333"));
        // -2 is different from the 0 of an accepted card that has no till customer, so code
        // reading ID_CLI can tell the two apart.
        EXPECT_EQ(m.DOCMAST()->ID_CLI, -2);
        EXPECT_TRUE(m.DOCMAST()->CLIENTE_CODC.empty());
        EXPECT_EQ(Percorsi().size(), 3u);
    }
    // Without this the log would still hold the three requests of the block above and the check
    // for an empty log would fail.
    servizio_->Azzera();
    {  // four characters: no card number, no request
        TRegCassaModello m(amb);
        EXPECT_FALSE(m.RicercaCodiceCCC("1234"));
        EXPECT_TRUE(servizio_->Richieste().empty());
    }
    {  // a balance request that fails is told, the card is not taken
        TRegCassaModello m(amb);
        EXPECT_FALSE(m.RicercaCodiceCCC("0000666666666"));
        // The list has one entry, which also shows that the unknown card and the short code above
        // were refused without a message.
        EXPECT_EQ(attenzioni, std::vector<std::string>{"Exit status ShoppingPlus : 99"});
        EXPECT_EQ(Percorsi().size(), 3u);
    }
    servizio_->Azzera();
    {  // the development switch: any code, balance 0, no request
        // The same code was refused at the start of this test. The switch stays on in amb for the
        // rest of the test, so a block that needs the service has to come before this one.
        amb.Impostazioni.Debug = true;
        TRegCassaModello m(amb);
        EXPECT_TRUE(m.RicercaCodiceCCC("0000333333333"));
        EXPECT_EQ(m.DOCMAST()->CLIENTE_SALDO_PUNTI, 0);
        EXPECT_EQ(m.DOCMAST()->CLIENTE_CODC, "0000333333333");
        EXPECT_TRUE(servizio_->Richieste().empty());
    }
}

TEST_F(ShoppingPlusTest, TransportFailuresAreRaisedAndChangeNothing) {
    {  // never answered: the call's time-out ends it
        // Cut from the fixture's 5000 ms so that waiting for silence stays short; the next block
        // puts the normal value back through Indirizzi().
        amb.Impostazioni.IndirizziShoppingPlus.TimeoutMs = 300;
        TRegCassaModello m(amb);
        EXPECT_THROW(m.RicercaCodiceCCC("0000999999999"), EShoppingPlus);
        // Having no receipt at all is accepted too; what must not happen is that the code is
        // stored on one.
        EXPECT_FALSE(m.DOCMAST() && m.DOCMAST()->CLIENTE_CODC == "0000999999999");
    }
    {  // never in the clear
        amb.Impostazioni.IndirizziShoppingPlus = Indirizzi();
        // substr(5) removes "https" and leaves "://" with the rest, so the address differs in its
        // scheme alone.
        amb.Impostazioni.IndirizziShoppingPlus.Rest = "http" + servizio_->Base().substr(5);
        TRegCassaModello m(amb);
        try {
            m.RicercaCodiceCCC("0123456789012");
            FAIL() << "plain http is refused";
        } catch (const EShoppingPlus& e) {
            EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
        }
    }
    servizio_->Azzera();
    {  // the service's certificate is verified: an authority not trusted is refused
        amb.Impostazioni.IndirizziShoppingPlus = Indirizzi();
        amb.Impostazioni.IndirizziShoppingPlus.FileCA.clear();  // the system's authorities only
        TRegCassaModello m(amb);
        try {
            m.RicercaCodiceCCC("0123456789012");
            FAIL() << "an untrusted certificate is refused";
        } catch (const EShoppingPlus& e) {
            // The text is checked because a time-out or a refused connection raises the same
            // exception type.
            EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
        }
    }
}

TEST_F(ShoppingPlusTest, PaidReceiptPostsItsPointsAndTheRegisterGetsTheBalances) {
    TRegCassaModello m(amb);
    ASSERT_TRUE(m.RicercaCodiceCCC("0123456789012"));
    m.AggiungiArticolo(601);  // 30 + 22 % = 36,60 → 36 points
    ASSERT_EQ(m.DOCMAST()->DOCUMENTO_PUNTI, 36);
    // Forgets the three lookups, so the posting becomes request 0.
    servizio_->Azzera();
    m.IncassoSingolo(1);
    // The document number has to exist first, since the expected Numero below is built from it.
    ASSERT_GT(m.DOCMAST()->ID_DOC, 0);
    ASSERT_EQ(Percorsi(), std::vector<std::string>{"/core/v1/movimentoaddsaldo"});
    // Importo carries the 36 points, not the 36.60 paid.
    EXPECT_EQ(Corpo(0), R"({"IdUtente":"U1","Login":"negozio","Password":"segreta","IdServ":"S9","IdCampagna":"C5",)"
                        R"("IdTerm":"T7","IdCard":"456789012","IdCausale":"AC","Importo":"36","Rapporto":"100",)"
                        R"("Numero":")" + NumeroMovimento(m.DOCMAST()->ID_DOC) +
                            R"(","CodAut":"000000","TipoRec":"MO","IdRevisione":"0"})");
    // Reads the service's own state: 1200 + 36 = 1236, so the posting changed the balance there
    // and not just on the till.
    EXPECT_NE(servizio_->Leggi().find(R"("saldor": "1236")"), std::string::npos);
    EXPECT_EQ(m.Ecr()->SaldoPuntiShoppingPlus, "1236");
    EXPECT_EQ(m.Ecr()->VecchioSaldoPuntiShoppingPlus, "1200");
    EXPECT_EQ(m.Ecr()->DocumentoSaldoPuntiShoppingPlus, "36");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(attenzioni.empty()) << attenzioni.front();
}

TEST_F(ShoppingPlusTest, PartnerCardPointsGoOnlyWhenTheServiceTakesThem) {
    for (bool rifiutato : {false, true}) {
        std::string s = Servizio;
        // The added member makes the service refuse movements with cause SR, the one that takes
        // the 2500 points.
        if (rifiutato) s.insert(s.rfind('}'), R"(, "rifiuti_movimento": ["SR"])");
        // Loading the text again also brings the card back to 3000 points for the second round.
        servizio_->Servizio(s);
        TRegCassaModello m(amb);
        ASSERT_TRUE(m.RicercaCodiceCCC("0000111111111"));  // 3000 points
        m.AggiungiArticolo(601);
        // Article 602 is the one set as Fid_aaa, which turns the receipt into a partner card one;
        // it adds no points of its own.
        m.AggiungiArticolo(602);
        ASSERT_TRUE(m.DOCMAST()->partner_card);
        servizio_->Azzera();
        m.IncassoSingolo(1);
        const std::vector<std::string> p = Percorsi();
        if (!rifiutato) {
            ASSERT_EQ(p.size(), 3u);  // points, taking 2500, the prize
            EXPECT_NE(Corpo(1).find(R"("IdCausale":"SR","Importo":"2500","Rapporto":"100","Numero":"0030001")"),
                      std::string::npos);
            EXPECT_NE(Corpo(2).find(R"("IdCausale":"PP","Importo":"1","Rapporto":"0","Numero":"0030001",)"
                                    R"("CodAut":"000000","TipoRec":"RQ","Messaggio":"000000001","IdRevisione":"0")"),
                      std::string::npos);
            // 3000 + 36 - 2500 = 536. When the taking is refused the 36 points stay posted, hence
            // 3036 below.
            EXPECT_EQ(m.Ecr()->SaldoPuntiShoppingPlus, "536");
        } else {
            EXPECT_EQ(p.size(), 2u);  // no prize after a refusal
            EXPECT_EQ(m.Ecr()->SaldoPuntiShoppingPlus, "3036");
        }
    }
}

TEST_F(ShoppingPlusTest, RefusedPostingIsToldAndGivesNoBalance) {
    std::string s = Servizio;
    s.insert(s.rfind('}'), R"(, "rifiuti_movimento": ["AC"])");
    servizio_->Servizio(s);
    // Calls the posting function with a context built by hand, without a till model or a receipt.
    TContestoShoppingPlus c;
    c.Attivo = true;
    c.Indirizzi = Indirizzi();
    c.Impostazioni = [] {
        rShoppingPlus r;
        r.FIdUtente = "U1", r.FLogin = "negozio", r.FPassword = "segreta", r.FIdServ = "S9";
        return r;
    };
    c.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
    EXPECT_EQ(ScriviPuntiShoppingPlus(c, "0123456789012", 10, 5), 0);
    EXPECT_EQ(attenzioni, std::vector<std::string>{"Exit status ShoppingPlus: 5 movimento rifiutato"});
    // Off: nothing is sent.
    c.Attivo = false;
    servizio_->Azzera();
    // Off and refused both return 0, so the request log is what tells them apart.
    EXPECT_EQ(ScriviPuntiShoppingPlus(c, "0123456789012", 10, 5), 0);
    EXPECT_TRUE(servizio_->Richieste().empty());
}

TEST_F(ShoppingPlusTest, SoapLookupsSpeakTheServiceEnvelope) {
    auto p = GetSPServiceSoap(false, "", Indirizzi());
    const TCredenzialiSoap cr{"U1", "negozio", "segreta", "S9"};
    const CardGetType carta = p->CardGet(cr, "456789012");
    EXPECT_EQ(carta.stato, "0");
    ASSERT_TRUE(carta.daticard);
    EXPECT_EQ(carta.daticard->idcliente, "77");
    const std::string r = servizio_->Richieste().at(0);
    // The header value has quotes of its own, which appear escaped in the log; it is the
    // namespace, a slash and the operation name.
    EXPECT_NE(r.find(R"("soapaction": "\"https://127.0.0.1/webservices/spservice/CardGet\"")"), std::string::npos);
    EXPECT_NE(r.find("text/xml; charset=utf-8"), std::string::npos);
    // Credentials come first, then the operation's parameters. Controllo was not given, yet it is
    // sent as an empty element.
    EXPECT_NE(Corpo(0).find("<CardGet xmlns=\"https://127.0.0.1/webservices/spservice\"><IdUtente>U1</IdUtente>"
                            "<Login>negozio</Login><Password>segreta</Password><IdServ>S9</IdServ>"
                            "<IdCard>456789012</IdCard><Controllo></Controllo></CardGet>"),
              std::string::npos);
    const ClienteGetType cli = p->ClienteGet(cr, "77");
    ASSERT_TRUE(cli.daticliente);
    EXPECT_EQ(cli.daticliente->cognome, "Rossi");
    EXPECT_EQ(cli.daticliente->citta, "Pisa");
    EXPECT_EQ(cli.daticliente->datanascita, "19800512");
    // A refusal carries no card.
    const CardGetType ignota = p->CardGet(cr, "333333333");
    EXPECT_EQ(ignota.stato, "1");
    EXPECT_FALSE(ignota.daticard);
    // Any operation of the table, here one without parameters of its own.
    EXPECT_EQ(p->Chiama("ServizioGet", cr, {}).Testo("stato"), "0");
    // A member absent from the reply is reported as not specified, which Testo alone is not asked
    // to show.
    EXPECT_FALSE(p->Chiama("ServizioGet", cr, {}).Specificato("descrserv"));
}

TEST_F(ShoppingPlusTest, SoapFaultsAndSilenceAreErrors) {
    auto p = GetSPServiceSoap(false, "", Indirizzi());
    const TCredenzialiSoap cr{"U1", "negozio", "segreta", "S9"};
    try {
        // This card makes the service answer with a SOAP fault, whose text and code must reach the
        // caller as separate fields.
        p->CardGet(cr, "666666666");
        FAIL() << "a fault is an error";
    } catch (const ESoapShoppingPlus& e) {
        EXPECT_EQ(e.Testo, "Servizio non disponibile");
        EXPECT_EQ(e.Codice, "soap:Server");
    }
    TIndirizziShoppingPlus breve = Indirizzi();
    breve.TimeoutMs = 300;
    // Nothing is received here, so there is no fault to read and the short time-out ends the call.
    EXPECT_THROW(GetSPServiceSoap(false, "", breve)->CardGet(cr, "999999999"), EShoppingPlus);
}

}  // namespace
}  // namespace zelvora
