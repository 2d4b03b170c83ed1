// Accounting causals on a template copy: the register flags, the template
// checks and reordering, saving with the counter, deleting.
#include <gtest/gtest.h>

#include "app/journal/U_CausaliContabili.h"
#include "app/records/testing/Fixture.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {
namespace {

// Without iva the row's ID_IVA stays empty, which is not the same as a rate with key 0. The
// argument da is D or A, the two sides that the save check wants to find.
TRigaTemplate Riga(const char* cco, const char* des, const char* da, std::optional<int> iva = std::nullopt) {
    TRigaTemplate r;
    r.CCO = cco;
    r.DES = des;
    r.DA = da;
    r.ID_IVA = iva;
    return r;
}

// ImpostaPerRegistro has two results: it rewrites the five flags in the causal and returns five
// booleans for the matching boxes. They are independent: kind 0 clears the flags yet leaves four
// boxes true, while kind 3 turns everything off.
TEST(Causale, TheRegisterKindSetsTheFlagsOnlyWhenTheRegisterChanges) {
    struct Caso {
        int reiva, tipo;
        int flag[5];  // TNUMPRO TNUMDOC TPAG TINC_PAG ACC
        bool caselle[5];
    };
    const Caso casi[] = {
        {0, 0, {0, 0, 0, 0, 0}, {false, true, true, true, true}},
        {1, 1, {1, 1, 1, 0, 0}, {true, true, true, false, true}},
        {2, 2, {0, 1, 1, 0, 0}, {false, true, true, true, true}},
        {3, 3, {0, 0, 0, 0, 0}, {false, false, false, false, false}},
        {4, 4, {0, 1, 1, 0, 0}, {false, true, true, false, true}},
        {5, 5, {0, 1, 1, 0, 0}, {false, true, true, true, true}},
    };
    for (const Caso& k : casi) {
        TCausaleContabile c;
        c.REIVA = k.reiva;
        // Starting from 1 makes a cleared flag visible. The copy in fermo is taken before the
        // call, so it still has these values for the second check.
        c.TNUMPRO = c.TNUMDOC = c.TPAG = c.TINC_PAG = c.ACC = 1;
        TCausaleContabile fermo = c;
        const TCaselleCausale b = ImpostaPerRegistro(c, k.tipo, true);
        EXPECT_EQ((std::vector<int>{c.TNUMPRO, c.TNUMDOC, c.TPAG, c.TINC_PAG, c.ACC}),
                  (std::vector<int>(k.flag, k.flag + 5)))
            << k.tipo;
        EXPECT_EQ((std::vector<bool>{b.TNUMPRO, b.TNUMDOC, b.TPAG, b.TINC_PAG, b.ACC}),
                  (std::vector<bool>(k.caselle, k.caselle + 5)))
            << k.tipo;
        ImpostaPerRegistro(fermo, k.tipo, false);  // entering edit: the stored flags stay
        // The sum is 3 only while the three flags still have their starting value 1. Kinds 0 and 3
        // would have cleared them had the last argument been true.
        EXPECT_EQ(fermo.TNUMDOC + fermo.TPAG + fermo.ACC, 3) << k.tipo;
    }
    std::vector<std::string> avvisi;
    int flag = 1;
    // Kind 3 refuses the flag: the call returns false, sets the caller's variable back to 0 and
    // gives one warning. Kind 2 below accepts it.
    EXPECT_FALSE(ControllaTipoRegistro(3, flag, [&](const std::string& t) { avvisi.push_back(t); }));
    EXPECT_EQ(flag, 0);
    flag = 1;
    EXPECT_TRUE(ControllaTipoRegistro(2, flag, {}));
    EXPECT_EQ(avvisi, std::vector<std::string>{MsgTipoRegistro});
}

TEST(Causale, GenericSubjectAccountsAreTheOnesWithXx) {
    struct Caso {
        const char* cco;
        char iniziale;
        bool generico;
    };
    // Two conditions must hold: the account starts with the given digit and contains xx. So 7000xx
    // fails for '3', and 3000 fails for lack of the xx. Length does not matter, and blanks around
    // the account are ignored.
    for (const Caso& c : {Caso{"3000xx", '3', true}, Caso{"3000xxxxxx", '3', true}, Caso{"3000", '3', false},
                          Caso{"3000000012", '3', false}, Caso{"7000xx", '7', true}, Caso{"7000xx", '3', false},
                          Caso{" 3000xx ", '3', true}})
        EXPECT_EQ(ContoGenerico(c.cco, c.iniziale), c.generico) << c.cco;
}

TEST(Causale, TemplateAccountsAreCheckedByTheSubject) {
    std::vector<std::string> avvisi;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    TCausaleContabile cliente;
    cliente.SOGG = 0;
    // A customer causal needs a generic customer in its first row. The refusal also blanks the
    // account and description of r, which is passed by reference, so r is rebuilt before the next
    // check.
    TRigaTemplate r = Riga("810101", "Merci", "D");
    EXPECT_FALSE(ControllaConto(cliente, 0, r, avviso));
    EXPECT_TRUE(r.CCO.empty() && r.DES.empty());
    cliente.Righe = {Riga("3000xx", "Clienti", "D"), Riga("", "", "A")};
    r = Riga("810101", "Merci", "A");
    EXPECT_TRUE(ControllaConto(cliente, 1, r, avviso));  // the second row is free
    TCausaleContabile fornitore;
    fornitore.SOGG = 1;
    r = Riga("7000xx", "Fornitori", "A");
    EXPECT_TRUE(ControllaConto(fornitore, 0, r, avviso));
    // SOGG keeps its default here. The refusal shows that such a causal takes no generic customer
    // or supplier in a later row either.
    TCausaleContabile nessuno;
    nessuno.Righe = {Riga("101001", "Cassa", "D")};
    r = Riga("3000xx", "Clienti", "A");
    EXPECT_FALSE(ControllaConto(nessuno, 1, r, avviso));
    // Four checks, two refusals, two warnings: the accepted accounts stay silent.
    ASSERT_EQ(avvisi.size(), 2u);
    EXPECT_EQ(avvisi[0], "Il primo sottoconto deve essere un cliente generico !");
    EXPECT_EQ(avvisi[1], "Attenzione non è possibile scegliere \r\n3000xx Clienti\r\n avendo come soggetto \"Sottoconto\"");
}

TEST(Causale, TheSaveChecksOfTheTemplate) {
    // A case gives the subject (0 customer, 1 supplier, 2 neither), the register and the
    // bookkeeping mode together with the expected warning.
    struct Caso {
        const char* nome;
        int sogg, reiva;
        bool semplificata;
        std::vector<TRigaTemplate> righe;
        const char* avviso;  // nullptr: accepted
    };
    // Several cases differ in one point to show where a check starts. Cassa and Banca pass for a
    // customer with two rows, but a third row, Posta, makes the generic customer compulsory. The
    // VAT check has no such exemption and refuses two rows when a register is set. Simplified mode
    // drops the customer and VAT requirements but still bans a generic account without a subject.
    const std::vector<Caso> casi = {
        {"empty template, no register", 2, 0, false, {}, nullptr},
        {"no credit side", 2, 0, false, {Riga("101001", "Cassa", "D"), Riga("102001", "Banca", "D")},
         "Sono necessari almeno un sottoconto in Dare ed uno in Avere."},
        {"customer without generic row", 0, 0, false,
         {Riga("101001", "Cassa", "D"), Riga("102001", "Banca", "A"), Riga("103001", "Posta", "A")},
         "Inserire almeno un cliente fra i sottoconti !"},
        {"supplier without generic row", 1, 0, false,
         {Riga("101001", "Cassa", "D"), Riga("102001", "Banca", "A"), Riga("103001", "Posta", "A")},
         "Inserire almeno un fornitore fra i sottoconti !"},
        {"two rows skip the subject checks", 0, 0, false, {Riga("101001", "Cassa", "D"), Riga("102001", "Banca", "A")},
         nullptr},
        {"no subject with a generic row", 2, 0, false,
         {Riga("101001", "Cassa", "D"), Riga("3000xx", "Clienti", "A"), Riga("103001", "Posta", "A")},
         "Non si possono inserire clienti o fornitorise come soggetto c'è  sottoconto"},
        {"register without VAT row", 0, 1, false, {Riga("3000xx", "Clienti", "D"), Riga("900101", "Ricavi", "A")},
         "Inserire tra i sottoconti uno con l'iva"},
        {"simplified: no customer row, no VAT row", 0, 1, true,
         {Riga("101001", "Cassa", "D"), Riga("102001", "Banca", "A"), Riga("103001", "Posta", "A")}, nullptr},
        {"simplified still bans xx without subject", 2, 0, true,
         {Riga("101001", "Cassa", "D"), Riga("7000xx", "Fornitori", "A")},
         "Attenzione non è possibile scegliere \r\n7000xx Fornitori\r\n avendo come soggetto \"Sottoconto\""},
    };
    for (const Caso& k : casi) {
        // A new causal with its own copy of the rows for each case, because ControllaTemplate can
        // reorder the rows it is given.
        TCausaleContabile c;
        c.SOGG = k.sogg;
        c.REIVA = k.reiva;
        c.Righe = k.righe;
        std::vector<std::string> avvisi;
        const bool ok = ControllaTemplate(c, k.semplificata, [&](const std::string& t) { avvisi.push_back(t); });
        EXPECT_EQ(ok, k.avviso == nullptr) << k.nome;
        if (k.avviso) {
            // The whole list is compared, so a second warning for the same template would fail
            // too.
            EXPECT_EQ(avvisi, std::vector<std::string>{k.avviso}) << k.nome;
        }
    }
}

TEST(Causale, ACustomerTemplateIsReorderedAndTheRatesStayWithThePositions) {
    TCausaleContabile c;
    c.SOGG = 0;
    c.REIVA = 2;
    // The worst order: VAT first and the customer last. Expected are customer, revenue, VAT, while
    // the rates stay put: position 0 keeps 1 and position 1 keeps 22, although other accounts now
    // stand there.
    c.Righe = {Riga("250101", "IVA c/vendite", "A", 1), Riga("900101", "Ricavi", "A", 22), Riga("3000xx", "Clienti", "D")};
    // The reordering is a side effect of a successful check, so the rows must be read after this
    // call.
    ASSERT_TRUE(ControllaTemplate(c, false, {}));
    EXPECT_EQ(c.Righe[0].CCO, "3000xx");
    EXPECT_EQ(c.Righe[0].DA, "D");
    EXPECT_EQ(c.Righe[1].CCO, "900101");
    EXPECT_EQ(c.Righe[2].CCO, "250101");
    EXPECT_EQ(c.Righe[2].DES, "IVA c/vendite");
    EXPECT_EQ(c.Righe[0].ID_IVA, 1);  // rates keep their positions
    EXPECT_EQ(c.Righe[1].ID_IVA, 22);
    // A row that is both generic and VAT keeps every row.
    std::vector<TRigaTemplate> r = {Riga("101001", "Cassa", "D"), Riga("3000xx", "Clienti IVA", "A"),
                                    Riga("102001", "Banca", "D"), Riga("250101", "IVA", "A")};
    // "Clienti IVA" is taken as the generic customer and moves to the front, changing places with
    // Cassa. The real VAT row then changes places with Banca to reach the third position. The four
    // accounts are all still there afterwards.
    RiordinaRighe(r);
    EXPECT_EQ(r[0].CCO, "3000xx");
    EXPECT_EQ(r[1].CCO, "101001");
    EXPECT_EQ(r[2].CCO, "250101");
    EXPECT_EQ(r[3].CCO, "102001");
}

// Adds a key generator to the record fixture. SalvaCausale asks gen for new keys, gen gets its
// connection through cartelle, and its warnings collect in avvisi, which the test expects to stay
// empty.
class Causali : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The key generators of the open year (Dati) alone: no year before it here.
        cartelle = std::make_unique<TConnessioniCartelle>(Company().Params(0), [this](TCartellaDati k) {
            // The other folder kinds get a path without a database, so the generator finds keys in
            // the current data alone.
            return k == cdDati ? Company().Params(0).database : std::string("/nessuna");
        });
        gen.Connessione = [this](TCartellaDati k) { return (*cartelle)(k); };
        gen.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
    }
    // Declared before gen and so destroyed after it, because gen's connection callback uses this
    // object.
    std::unique_ptr<TConnessioniCartelle> cartelle;
    TGeneratori gen;
};

TEST_F(Causali, SavingANewCausalTakesItsNumberAndDeletingTheLastGivesItBack) {
    TCausaleContabile c;
    {
        // Nothing is committed here. The number in c.N is a proposal; the counter moves when the
        // causal is saved.
        TTransazioneDati t(dati);
        c = NuovaCausale(t.Tr());
    }
    const int n0 = c.N;
    EXPECT_EQ(c.SOGG, 2);
    c.DESCON = "Giroconto";
    // The middle row has no account and is dropped on saving, so three rows here become two in
    // CAUSCOL.
    c.Righe = {Riga("101001", "Cassa", "D"), Riga("", "", "A"), Riga("102001", "Banca", "A")};
    int id = 0;
    {
        TTransazioneDati t(dati);
        // The last argument says whether the causal is new. The call returns its key, or 0 if
        // nothing was written. The commit that follows makes the rows visible to the queries
        // below.
        id = SalvaCausale(t.Tr(), gen, c, true);
        t.Commit();
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(c.N, n0);
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'CAUS'"), n0 + 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAUSCOL WHERE ID_CAUS = " + std::to_string(id)), 2);  // the empty row is dropped
    // Edit: a row removed, one added after; the key order is the template order.
    TCausaleContabile letta;
    Lettura(dati, [&](zel::db::Transaction& tr) { letta = *LeggiCausale(tr, id); });
    ASSERT_EQ(letta.Righe.size(), 2u);
    // Cassa goes and Posta is added at the end, so Banca must now be read back first. The number
    // n0 has to survive the edit, since an existing causal takes no new one.
    letta.Righe.erase(letta.Righe.begin());
    letta.Righe.push_back(Riga("103001", "Posta", "D"));
    {
        TTransazioneDati t(dati);
        SalvaCausale(t.Tr(), gen, letta, false);
        t.Commit();
    }
    Lettura(dati, [&](zel::db::Transaction& tr) { letta = *LeggiCausale(tr, id); });
    ASSERT_EQ(letta.Righe.size(), 2u);
    EXPECT_EQ(letta.Righe[0].CCO, "102001");
    EXPECT_EQ(letta.Righe[1].CCO, "103001");
    EXPECT_EQ(letta.N, n0);
    // A blank name writes nothing.
    TCausaleContabile vuota;
    {
        TTransazioneDati t(dati);
        // vuota has no DESCON, and the save answers 0 instead of a key.
        EXPECT_EQ(SalvaCausale(t.Tr(), gen, vuota, true), 0);
    }
    // Deleting it: refused while an entry uses it, then the number goes back.
    Esegui({"INSERT INTO PN (ID_PN, ID_CAUS) VALUES (9900, " + std::to_string(id) + ")"});
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // The name is passed with a trailing blank, which the message must not show.
        EXPECT_EQ(MotivoNonCancellabileCausale(tr, id, "Giroconto "),
                  "Impossibile cancellare causale contabile: Giroconto perchè già usata in prima !");
    });
    // The entry that blocks the deletion has to go first.
    Esegui({"DELETE FROM PN WHERE ID_PN = 9900"});
    EXPECT_EQ(DomandaCancellaCausale("Giroconto"), "Cancellare la causale contabile: \r\n\"Giroconto\" ?");
    {
        TTransazioneDati t(dati);
        CancellaCausale(t.Tr(), id);
        t.Commit();
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAUSCOL WHERE ID_CAUS = " + std::to_string(id)), 0);
    // The counter returns from n0 + 1 to n0 because the deleted causal had the last number given
    // out. The template rows in CAUSCOL go with it.
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'CAUS'"), n0);
    EXPECT_TRUE(avvisi.empty());
}

}  // namespace
}  // namespace zelvora::test
