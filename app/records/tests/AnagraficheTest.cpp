// Customers, suppliers and items written through their records, on a copy of
// the template company.
#include <gtest/gtest.h>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjClienteDefault.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/recAAA.h"
#include "app/records/recCCC.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

using AnagraficheTest = RecordTest;

TEST(CalcolaCCONTest, PrefixZerosAndKeyMakeTenCharactersAndALongKeyIsRefused) {
    EXPECT_EQ(CalcolaCCON("3000", 25), "3000000025");
    // The letters after 3000 leave no trace in the code: 3000, one zero and 12345 fill the ten
    // places.
    EXPECT_EQ(CalcolaCCON("3000xx", 12345), "3000012345");
    EXPECT_EQ(CalcolaCCON("70", 7), "7000000007");
    // 3000123456 would be ten characters too, yet six digits are refused; 12345 above is the
    // longest key accepted here.
    EXPECT_THROW(CalcolaCCON("3000", 123456), ECodiceConto);
}

TEST_F(AnagraficheTest, NewSupplierGetsPaymentTermsOneAndASubAccountIn7000WithItsContacts) {
    rFORN f;
    // Key 0 loads no row: the record starts as a new one with its defaults already filled in.
    f.Carica(amb, 0);
    EXPECT_EQ(f.ID_PAG(), 1);
    f.SetRAG("Fornitore Uno");
    rTELEFONI t;
    t.Carica(amb, 0);
    t.SetNUM("0123");
    rEMAIL e;
    e.Carica(amb, 0);
    e.SetEMAIL("uno@esempio.it");
    e.SetDES("ufficio");
    f.FTELEFONI.push_back(t);
    f.FEMAIL.push_back(e);
    // Salva gives back the record's key, or -1 on failure with the reason sent to Messaggio, which
    // is why the assertion below prints the first message.
    const int id = f.Salva(amb);
    ASSERT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(f.CCON().substr(0, 4), "7000");
    EXPECT_EQ(f.CCON().size(), 10u);
    // Neither contact was given an owner, so the save itself filled in both the supplier's key and
    // the letter F.
    EXPECT_EQ(Testo("SELECT CHI FROM TELEFONI WHERE ID_CHI = " + std::to_string(id)), "F");
    EXPECT_EQ(Testo("SELECT CHI FROM EMAIL WHERE ID_CHI = " + std::to_string(id)), "F");
    // Saving again writes no second set of contacts.
    EXPECT_EQ(f.Salva(amb), id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM TELEFONI WHERE ID_CHI = " + std::to_string(id)), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM EMAIL WHERE ID_CHI = " + std::to_string(id)), 1);
    rEMAIL letta;
    // push_back copied the contact, so the key assigned by the save is in the supplier's own list;
    // the local variable e does not have it.
    letta.Carica(amb, f.FEMAIL[0].ID_EMAIL());
    EXPECT_EQ(letta.EMAIL(), "uno@esempio.it");
    EXPECT_EQ(letta.DES(), "ufficio");
}

TEST_F(AnagraficheTest, NewCustomerTakesTheDefaultsAndKeepsItsDestinationsOnASecondSave) {
    // The template's defaults, with the firm's own credit limit and carriage.
    Esegui({"UPDATE CCC_DEFAULT SET PORTO = 1, TRASP = 1, FIDO_ROSSO = 500"});
    rCCC c;
    c.Carica(amb, 0);
    EXPECT_EQ(c.CodiceConto(), GruppoClienti);
    EXPECT_EQ(c.ID_IVA(), 7);
    EXPECT_EQ(c.ID_PAG(), 1);
    // The credit limit is copied from the defaults row, while carriage and transport stay 0
    // although that row now holds 1 for both.
    EXPECT_EQ(c.FIDO_ROSSO(), C("500"));
    EXPECT_EQ(c.PORTO(), 0);
    EXPECT_EQ(c.TRASP(), 0);
    c.SetRAG("Cliente Uno");
    rDESTINAS d1, d2;
    d1.Carica(amb, 0);
    d1.SetRAG("Magazzino");
    d2.Carica(amb, 0);
    d2.SetRAG("Negozio");
    c.FDESTINAS = {d1, d2};
    rTELEFONI t;
    t.Carica(amb, 0);
    t.SetID_CHI(999);  // already set: kept
    c.FTELEFONI.push_back(t);
    const int id = c.Salva(amb);
    ASSERT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(c.CCON(), CalcolaCCON(GruppoClienti, id));
    // The save respects an owner key already set, here 999, but still writes the letter C for a
    // customer.
    EXPECT_EQ(Testo("SELECT CHI FROM TELEFONI WHERE ID_CHI = 999"), "C");

    // The database may add a destination of its own to a new customer.
    const auto destinazioni = Intero("SELECT COUNT(*) FROM DESTINAS WHERE ID_CLI = " + std::to_string(id));
    // Only a lower bound holds here; the count read above becomes the reference for the later
    // saves.
    EXPECT_GE(destinazioni, 2);
    rCCC letto;
    letto.Carica(amb, id);
    EXPECT_EQ(static_cast<std::int64_t>(letto.FDESTINAS.size()), destinazioni);
    EXPECT_EQ(letto.RAG(), "Cliente Uno");
    // Saving the record just read must neither duplicate nor drop destinations. The older object c
    // is saved as well: it may hold fewer rows than the table, and those it does not know must
    // survive.
    EXPECT_EQ(letto.Salva(amb), id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DESTINAS WHERE ID_CLI = " + std::to_string(id)), destinazioni);
    EXPECT_EQ(c.Salva(amb), id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DESTINAS WHERE ID_CLI = " + std::to_string(id)), destinazioni);
}

TEST_F(AnagraficheTest, ACustomerKeyTooLongForTheSubAccountIsRefusedWithAMessage) {
    Esegui({"ALTER SEQUENCE G_CCC RESTART WITH 1000000"});
    rCCC c;
    c.Carica(amb, 0);
    c.SetRAG("Troppi");
    // The key procedure's own generator decides; force one of seven digits.
    const int prima = static_cast<int>(Intero("SELECT COUNT(*) FROM CCC"));
    c.SetID_CLI(0);
    UnitaDiLavoro(dati, [](zel::db::Transaction& tr) {
        // The loop stops at the first key of 1000000 or more, so the key drawn by the save below
        // has at least seven digits, past the five a sub-account can hold.
        while (MyDB::newID_CLI(tr) < 1000000) {
        }
    });
    EXPECT_EQ(c.Salva(amb), -1);
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_NE(messaggi[0].find("Errore in salvataggio cliente\r\nIl codice "), std::string::npos) << messaggi[0];
    // A refused save leaves the record as new, with key 0, and no customer row behind.
    EXPECT_EQ(c.ID_CLI(), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CCC"), prima);
}

TEST_F(AnagraficheTest, NewItemFromTheDefaultsIsWrittenBeforeItsPriceRowsAndOnlyOnce) {
    // Existing price lists lose their default mark first, so exactly lists 3 and 5 carry it. The
    // item counter is set to 7 to make the number handed out predictable.
    Esegui({"UPDATE OR INSERT INTO AAA_DEFAULT (ID_AAA_DEFAULT, ID_IVA, ID_UM, CCO, RIC_SCO) VALUES (1, 22, 2, "
            "'580100', 1) MATCHING (ID_AAA_DEFAULT)",
            "UPDATE NOME_LISTINI SET PREDEFINITO = 0",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (5, 'L5', 1) MATCHING (ID_LISTINO)",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (3, 'L3', 1) MATCHING (ID_LISTINO)",
            "UPDATE NUMERATORI SET NUMERO = 7 WHERE TABELLA = 'AAA'"});
    rAAA a;
    a.Carica(amb, 0);
    EXPECT_EQ(a.ECOM(), 1);
    EXPECT_EQ(a.NOVITA(), 1);
    EXPECT_EQ(a.CASSA(), 1);
    EXPECT_EQ(a.ID_IVA(), 22);
    EXPECT_EQ(a.CCO(), "580100");
    EXPECT_EQ(a.RICARICO(), 1);
    ASSERT_EQ(a.LISTINI().size(), 2u);
    // List 5 was written before list 3, yet 3 comes first: the price rows follow the list key, not
    // the order of insertion.
    EXPECT_EQ(a.LISTINI()[0].ID_LISTINO(), 3);
    EXPECT_EQ(a.LISTINI()[1].ID_LISTINO(), 5);
    a.SetDES("Vite m4");
    a.SetACQ(1.234567);
    // A text longer than its column is cut by the setter: 30 characters go in and 20 remain.
    a.SetCODA(std::string(30, 'C'));
    EXPECT_EQ(a.CODA().size(), 20u);
    const int id = a.Salva(amb);
    ASSERT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
    // The item takes the counter's value, 7, and leaves 8 for the next one.
    EXPECT_EQ(a.N(), 7);
    EXPECT_EQ(Intero("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), 8);
    const std::string k = std::to_string(id);
    EXPECT_EQ(Testo("SELECT UDES FROM AAA WHERE ID_AAA = " + k), "VITE M4");
    // Money keeps four decimals, so 1.234567 is stored as 1.2346.
    EXPECT_EQ(Valuta("SELECT ACQ FROM AAA WHERE ID_AAA = " + k), C("1.2346"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + k), 2);
    EXPECT_EQ(a.Salva(amb), id);
    // The second save finds the price rows already written; a count of 4 would mean they had been
    // inserted again.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = " + k), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE ID_AAA = " + k), 1);

    TdbArticolo lk(amb, id);
    EXPECT_EQ(lk.DES(), "Vite m4");
    // The key is padded with zeros to six digits after the folder set by the fixture: key 42 would
    // give /img/AB000042. The expression needs a key of at most six digits, since the subtraction
    // is unsigned.
    EXPECT_EQ(lk.Foto("B"), "/img/AB" + std::string(6 - k.size(), '0') + k);
    EXPECT_EQ(lk.GetProv(0), lk.PROVVIG());
    EXPECT_EQ(lk.getTipoScarico(), "S");
    EXPECT_FALSE(lk.HaVarianti());
}

TEST_F(AnagraficheTest, CarrierPrefersTheMarkedMailAndDefaultsAreZeroWhenUnreadable) {
    Esegui({"INSERT INTO SPED (ID_SPE, RAG) VALUES (4, 'Vettore')",
            "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (1, 'a@x.it', 'V', 4, 0)",
            "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (2, 'b@x.it', 'V', 4, 1)",
            "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (3, 'c@x.it', 'V', 4, 0)"});
    TDbVettori v(amb, 4);
    EXPECT_EQ(v.RAG(), "Vettore");
    EXPECT_EQ(v.EMAIL_PRE(), "b@x.it");
    // A carrier without phone rows gives an empty text rather than an error.
    EXPECT_EQ(v.TEL_PRE(), "");
    TdbClienteDefault d(amb);
    // An unknown column yields null and one debug line; the user gets no warning.
    EXPECT_TRUE(d.LeggiCampo("COLONNA_SBAGLIATA").IsNull());
    EXPECT_EQ(debug.size(), 1u);
    EXPECT_TRUE(avvisi.empty());
}

}  // namespace
}  // namespace zelvora::test
