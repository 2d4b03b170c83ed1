// Numbers, checks, writing and deleting of journal entries on a template copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/journal/testing/FixturePN.h"
#include "testing/FirebirdServer.h"
#include "testing/TempDir.h"

namespace zelvora::test {
namespace {

// Writes journal entries to a database copy with ScriviScrittura, removes them with
// EliminaScrittura and reads the tables back through SQL to check numbers, rows and refusals.
// Scrittura builds an entry in memory, Salva writes and commits it, and Rifiuto saves a copy and
// turns an EScritturaPN into its message. Saves within one test share the register counters, so
// the expected numbers depend on the order of the calls. The lock right is also tried with real
// logins on a separate database file.
class NumerazionePNTest : public JournalTest {
protected:
    // Register 2 gets TSOGG 1 and NSOGG 9; every other register, 4 and 6 included, gets 0 and 7.
    rPN Scrittura(int riva, std::vector<std::tuple<const char*, const char*, const char*>> righe) {
        rPN pn;
        pn.SetRIVA(riva);
        pn.SetTSOGG(riva == 2 ? 1 : 0);
        pn.SetNSOGG(riva == 2 ? 9 : 7);
        pn.SetDATREG(zel::EncodeDate(2024, 3, 1));
        pn.SetNDOCALFA("12/A");
        std::vector<rPNCONT> v;
        for (auto [cco, dav, cifra] : righe) {
            rPNCONT r;
            r.SetCCO(cco);
            r.SetDARAV(dav);
            r.SetCIFRA(C(cifra));
            v.push_back(r);
        }
        pn.SetPNCONT(v);
        return pn;
    }
    // The entry is taken by reference because the save fills in ID_PN, NREG, NPROT and the keys of
    // the due dates, which the tests read afterwards. When ScriviScrittura throws, Commit is not
    // reached.
    int Salva(rPN& pn, TOpzioniScrittura opz = {}) {
        TTransazioneDati t(dati);
        const int id = ScriviScrittura(t.Tr(), pn, opz);
        t.Commit();
        return id;
    }
    // Takes the entry by value, so ids and numbers given during the attempt do not reach the
    // caller's object. An empty result means the entry was accepted and really committed, which
    // moves the counters for what follows.
    std::string Rifiuto(rPN pn) {
        try {
            Salva(pn);
        } catch (const EScritturaPN& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(NumerazionePNTest, NewPurchaseEntriesTakeTheSharedCounterAndKeepTheirNumbersOnResave) {
    rPN a = Scrittura(2, {{"7000000009", "A", "122"}, {"820100", "D", "100"}, {"260200", "D", "22"}});
    rSCADFA s;
    s.SetIMPOR(C("122"));
    s.SetSCAD(zel::EncodeDate(2024, 3, 31));
    a.SetSCADFA({s});
    // Gen_Id with step 0 reads the generator without moving it, so the save should give exactly
    // nreg0 + 1.
    const int nreg0 = static_cast<int>(Intero("Select Gen_Id(G_NREG, 0) From RDB$DATABASE"));
    Salva(a);
    EXPECT_EQ(a.NPROT(), 41);
    EXPECT_EQ(a.NREG(), nreg0 + 1);
    // The register holds the next free number: 41 went to the entry, 42 is stored.
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);
    EXPECT_EQ(Intero("Select NPROT From SCADFA Where ID_PN = " + std::to_string(a.ID_PN())), 41);
    EXPECT_EQ(Intero("Select ID_CHI From SCADFA Where ID_PN = " + std::to_string(a.ID_PN())), 9);

    // Register 4 numbers on register 2's counter: no number twice.
    rPN b = Scrittura(4, {{"7000000009", "A", "10"}, {"820100", "D", "10"}});
    Salva(b);
    EXPECT_EQ(b.NPROT(), 42);
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 43);
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 4"), 7);

    // A re-save keeps NREG and NPROT; an existing entry without protocol takes the next one.
    const int nreg = a.NREG();
    a.SetCAUSALE("modificata");
    Salva(a);
    EXPECT_EQ(a.NREG(), nreg);
    EXPECT_EQ(a.NPROT(), 41);
    // Zero counts as no protocol even on a stored entry: b gives up 42 and takes 43, leaving the
    // counter at 44.
    b.SetNPROT(0);
    Salva(b);
    EXPECT_EQ(b.NPROT(), 43);
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 44);

    // Sales entries get no protocol from the counter.
    rPN v = Scrittura(1, {{"3000000007", "D", "122"}, {"580100", "A", "100"}, {"260100", "A", "22"}});
    Salva(v);
    EXPECT_EQ(v.NPROT(), 0);
    EXPECT_EQ(Intero("Select Count(*) From PN"), 3);
}

TEST_F(NumerazionePNTest, EntriesAreCheckedBeforeAnyNumberIsTaken) {
    // The two sides differ by 0.01, 0.004 and 0.005: 0.004 passes as balanced, while 0.005 is
    // already refused.
    const struct {
        const char *d, *a;
        const char* atteso;
    } casi[] = {
        {"100.01", "100", "La registrazione non pareggia, non può essere salvata"},
        {"100.004", "100", ""},
        {"100.005", "100", "La registrazione non pareggia, non può essere salvata"},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(Rifiuto(Scrittura(2, {{"820100", "D", c.d}, {"7000000009", "A", c.a}})), c.atteso) << c.d;
    }
    EXPECT_NE(Rifiuto(Scrittura(2, {{"820100", "D", "10"}, {"7000000009", "", "10"}})).find("dare o avere"),
              std::string::npos);
    EXPECT_NE(Rifiuto(Scrittura(2, {{"820100", "D", "10"}, {"", "A", "10"}})).find("sottoconto"), std::string::npos);
    // Only the accepted entry took a protocol.
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);

    // A negative amount is stored positive on the other side.
    rPN n = Scrittura(6, {{"100100", "D", "-50"}, {"100200", "D", "50"}});
    Salva(n);
    // -50 on D becomes 50 on A, which balances the 50 on D of account 100200.
    EXPECT_EQ(Testo("Select DARAV From PNCONT Where CCO = '100100'"), "A");
    EXPECT_EQ(Valuta("Select CIFRA From PNCONT Where CCO = '100100'"), C("50"));
}

TEST_F(NumerazionePNTest, ResavingReplacesRemovedRowsButNeverAPaidDueDate) {
    rPN a = Scrittura(1, {{"3000000007", "D", "122"}, {"580100", "A", "100"}, {"260100", "A", "22"}});
    rSCADFA s1, s2;
    s1.SetIMPOR(C("61"));
    s2.SetIMPOR(C("61"));
    a.SetSCADFA({s1, s2});
    Salva(a);
    const std::string id = std::to_string(a.ID_PN());
    // Two lines instead of three: the third goes.
    a.SetPNCONT({a.PNCONT()[0], a.PNCONT()[1]});
    std::vector<rPNCONT> r = a.PNCONT();
    // Without the third line the sides would be 122 against 100, so the second is raised to 122 to
    // keep the entry balanced.
    r[1].SetCIFRA(C("122"));
    a.SetPNCONT(r);
    Salva(a);
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + id), 2);

    // PAGATO is set straight in the table, using the key the save put into a; the object in memory
    // does not know of the payment.
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_SCADFA = " + std::to_string(a.SCADFA()[0].ID_SCADFA())});
    rSCADFA nuova;
    nuova.SetIMPOR(C("122"));
    // The new due date has no key, so saving this list would mean removing both stored ones, the
    // paid one included.
    a.SetSCADFA({nuova});
    EXPECT_NE(Rifiuto(a).find("già pagate"), std::string::npos);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + id), 2);
}

TEST_F(NumerazionePNTest, DeletionCascadesAndRespectsPrintsAndLocks) {
    rPN a = Scrittura(1, {{"3000000007", "D", "122"}, {"580100", "A", "100"}, {"260100", "A", "22"}});
    rREIV iv;
    iv.SetID_IVA(22);
    iv.SetIMPONIBILE(C("100"));
    a.SetREIV({iv});
    rSCADFA s;
    s.SetIMPOR(C("122"));
    a.SetSCADFA({s});
    Salva(a);
    const std::string id = std::to_string(a.ID_PN());
    // A carried copy of an earlier year stays.
    Esegui({"Insert Into SCADFA (ID_SCADFA, ID_PN, ANNO, IMPOR) Values (99001, " + id + ", 1, 5)"});

    // Does for deletion what Rifiuto does for saving: it returns the message of the refusal, or an
    // empty string once the deletion is committed. potere is passed on as the right over locked
    // entries.
    auto Elimina = [&](bool potere) -> std::string {
        try {
            TTransazioneDati t(dati);
            TAnnoSeguente anni(t.Tr(), nullptr);
            EliminaScrittura(anni, a.ID_PN(), potere);
            t.Commit();
        } catch (const EScritturaPN& e) {
            return e.what();
        }
        return "";
    };
    // The flags are set by SQL one at a time, so that each refused deletion has a single cause.
    Esegui({"Update PN Set STAMIVA = 1 Where ID_PN = " + id});
    EXPECT_NE(Elimina(true).find("Registro Iva"), std::string::npos);
    // Printed in the VAT register: accounts may change, VAT amounts may not.
    a.SetCAUSALE("altro testo");
    // Rifiuto commits this save. The object still carries the STAMIVA it had before the SQL
    // update, which is why the flag is read back next.
    EXPECT_EQ(Rifiuto(a), "");
    EXPECT_EQ(Intero("Select STAMIVA From PN Where ID_PN = " + id), 1);  // not cleared by the save
    std::vector<rREIV> iva = a.REIV();
    iva[0].SetIMPONIBILE(C("101"));
    a.SetREIV(iva);
    EXPECT_NE(Rifiuto(a).find("già stati stampati nel Registro Iva"), std::string::npos);
    // Back to 100, so that the VAT change cannot be what refuses the later save.
    iva[0].SetIMPONIBILE(C("100"));
    a.SetREIV(iva);
    Esegui({"Update PN Set STAMIVA = 0, STAMPATO = 1 Where ID_PN = " + id});
    EXPECT_NE(Elimina(true).find("libro giornale"), std::string::npos);
    Esegui({"Update PN Set STAMPATO = 0, BLOCCO = 1 Where ID_PN = " + id});
    EXPECT_NE(Elimina(false).find("bloccata"), std::string::npos);
    // Nor may a locked entry be rewritten without the right.
    a.SetBLOCCO(1);
    EXPECT_NE(Rifiuto(a).find("bloccata"), std::string::npos);
    EXPECT_EQ(Elimina(true), "");
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + id), 0);
    EXPECT_EQ(Intero("Select Count(*) From REIV Where ID_PN = " + id), 0);
    // Of the two due dates only 99001, with ANNO 1, is left; it keeps its ID_PN although the entry
    // is gone.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_PN = " + id), 1);
    EXPECT_EQ(Intero("Select ANNO From SCADFA Where ID_PN = " + id), 1);
}

TEST_F(NumerazionePNTest, TheTemplateHasTheJournalObjectsAndTheAdministratorTheLockRight) {
    Lettura(dati, [&](zel::db::Transaction& tr) { EXPECT_TRUE(PotereBloccoPN(tr)); });
    EXPECT_EQ(Intero("Select Count(*) From RDB$ROLES Where RDB$ROLE_NAME = 'ZEL_BLOCCO_PN'"), 1);
    // The other objects the journal's windows need are in the template too.
    EXPECT_EQ(Intero("Select Count(*) From RDB$RELATION_FIELDS Where RDB$RELATION_NAME = 'APP' And "
                     "RDB$FIELD_NAME = 'PER_PN'"), 1);
    EXPECT_EQ(Intero("Select Count(*) From CONTABILITA_SEMPLIFICATA"), 3);
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

// The lock right belongs to the login: a user without the role has none, the
// same user granted ZEL_BLOCCO_PN has it.
TEST(PotereBlocco, ALoginHoldsTheLockRightOnlyThroughTheRole) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    zel::testing::CompanyCopy azienda({0});
    // A folder the server's account may write in.
    zel::testing::TempDir condivisa(true);
    const std::string file = condivisa.File("pn.fdb");
    std::filesystem::copy_file(azienda.DbFile(0), file);
    std::filesystem::permissions(file, std::filesystem::perms::all, std::filesystem::perm_options::add);
    // Firebird users belong to the server rather than to the database file: the process id keeps
    // parallel runs from colliding on the name.
    const std::string utente = "ZEL_PN_" + std::to_string(::getpid());
    // Opens a new connection for each question, so the right is judged for a login made after any
    // grant.
    auto Diritto = [&](const std::string& user, const std::string& pw) {
        zel::db::ConnectionParams p = s.For(file);
        p.user = user;
        p.password = pw;
        zel::db::Connection c(p);
        zel::db::Transaction tr(c);
        return PotereBloccoPN(tr);
    };
    zel::db::Connection admin(s.For(file));
    auto Esegui = [&](const std::string& sql) {
        zel::db::Transaction tr(admin);
        tr.Execute(sql);
        tr.Commit();
    };
    Esegui("CREATE USER " + utente + " PASSWORD 'pn-prova'");
    // Drops the user when the test leaves its scope, also through an exception, since removing the
    // file would not remove it. Declared after admin, it is destroyed first, while that connection
    // is still open.
    struct Via {
        std::function<void()> f;
        ~Via() { f(); }
    } via{[&] {
        // An exception escaping a destructor would end the whole process, so a failed drop is
        // ignored.
        try {
            Esegui("DROP USER " + utente);
        } catch (const std::exception&) {
        }
    }};
    EXPECT_TRUE(Diritto(s.user, s.password));
    EXPECT_FALSE(Diritto(utente, "pn-prova"));
    Esegui("GRANT ZEL_BLOCCO_PN TO " + utente);
    EXPECT_TRUE(Diritto(utente, "pn-prova"));
}

}  // namespace
}  // namespace zelvora::test
