// The generic search on a copy of the template company: the query it builds from
// the seeded definitions, what it finds, how it delivers, and item codes.
#include <gtest/gtest.h>

#include <map>

#include "app/records/U_ObjRicerca.h"
#include "app/records/U_RicercaImpostazioni.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

// Timers on virtual time.
class TimerVirtuale {
public:
    // The closures capture this, so the TimerVirtuale must outlive the TRicerca that receives
    // them. Starting stores a due time and a callback under a new id, and stopping erases that
    // entry.
    TTimerRicerca Servizio() {
        return {[this](unsigned ms, std::function<void()> t) {
                    timers_[++id_] = {ora_ + ms, std::move(t)};
                    return id_;
                },
                [this](int id) { timers_.erase(id); }};
    }
    // Moves the clock on and runs what has fallen due, one callback per scan. A callback may start
    // or stop timers and so invalidate the iterator, which is why the scan breaks and begins again
    // from the first entry until nothing is due.
    void Avanza(unsigned ms) {
        ora_ += ms;
        for (bool ancora = true; ancora;) {
            ancora = false;
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.first <= ora_) {
                    // The callable is copied out because the tick may erase its own map entry,
                    // which would destroy the function while it runs.
                    auto tick = it->second.second;
                    // Set before the call, while the iterator is still valid; a tick that left its
                    // timer running would otherwise stay due and the loop would not end.
                    it->second.first += 1000000;  // the tick stops its timer itself
                    tick();
                    ancora = true;
                    break;
                }
        }
    }
    std::size_t Attivi() const { return timers_.size(); }

private:
    std::map<int, std::pair<unsigned long long, std::function<void()>>> timers_;
    unsigned long long ora_ = 0;
    int id_ = 0;
};

// Three customers for the searches. Rossetti has D = 1, the mark of a deleted row, so a plain
// search must not show it although its name begins like Rossi.
class RicercaTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (1, 1, 'Rossi', 'ROSSI', 'MI', 0)",
                "INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (2, 2, 'Rossetti', 'ROSSETTI', 'TO', 1)",
                "INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (3, 3, 'Bianchi', 'BIANCHI', 'MI', 0)"});
    }
};

TEST_F(RicercaTest, QueryBuiltFromTheDefinitionsQuotesNamesAndBindsValues) {
    TRicerca r(amb, "CCC");
    EXPECT_EQ(r.Alias(), "Clienti");
    EXPECT_EQ(r.GetPK(), "ID_CLI");
    ASSERT_FALSE(r.Scelte().empty());
    EXPECT_EQ(r.Scelte()[0].Descrizione, "Intelligente");

    const TQueryRicerca elenco = r.QueryElenco();
    EXPECT_NE(elenco.sql.find("Select Distinct "), std::string::npos) << elenco.sql;
    EXPECT_NE(elenco.sql.find("\"CCC\".\"RAG\""), std::string::npos) << elenco.sql;
    EXPECT_NE(elenco.sql.find(" Where \"CCC\".\"D\" = 0"), std::string::npos) << elenco.sql;

    // Digits search the counter N with an integer, other texts the upper-cased name URAG. A text
    // without an asterisk is a prefix; in ro*si the asterisk becomes % and another % closes the
    // pattern, giving RO%SI%.
    const struct {
        const char* testo;
        int campo;  // RICERCAD key; 0: the intelligent choice
        const char* condizione;
        const char* valore;
    } casi[] = {
        {"ros", 0, "\"CCC\".\"URAG\" Starting With :P", "ROS"},
        {"ro*si", 0, "\"CCC\".\"URAG\" Like :P", "RO%SI%"},
        {"12", 0, "\"CCC\".\"N\" = :P", nullptr},
        {"MILANO", 0, "\"CCC\".\"URAG\" Starting With :P", "MILANO"},
    };
    for (const auto& c : casi) {
        // The intelligent choice has to be made from the text first, since QueryTesto builds on
        // the field currently chosen.
        r.SceltaIntelligente(c.testo);
        const auto q = r.QueryTesto(c.testo);
        ASSERT_TRUE(q) << c.testo;
        EXPECT_NE(q->sql.find(c.condizione), std::string::npos) << c.testo << ": " << q->sql;
        const zel::db::Value& p = q->params.back().second;
        if (c.valore)
            EXPECT_EQ(p, zel::db::Value(c.valore)) << c.testo;
        else
            EXPECT_EQ(p, zel::db::Value(12)) << c.testo;
        EXPECT_EQ(q->sql.find(c.testo), std::string::npos) << "the text is a parameter: " << q->sql;
    }
    EXPECT_FALSE(r.QueryTesto("*"));
    EXPECT_FALSE(r.QueryTesto(""));

    // A field with LUNGHEZZA 4 compares at most four upper-cased characters.
    const int prov = static_cast<int>(Intero("SELECT IDRICERCAD FROM RICERCAD WHERE IDRICERCAM = 2 AND CAMPO = 'PROV'"));
    ASSERT_NE(prov, 0);
    // Ticks the field as searchable and shown. r read its definition when it was built, so only
    // the reload below lets it see the change.
    Esegui({"UPDATE RICERCAD SET RICERCA = 1, MOSTRA = 1 WHERE IDRICERCAD = " + std::to_string(prov)});
    r.CaricaDefinizione();
    r.SetScelta(prov);
    const auto q = r.QueryTesto("milano");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->params.back().second, zel::db::Value("MILA"));
}

TEST_F(RicercaTest, DeletedRowsAreHiddenOnlyWithoutALinkedTable) {
    TRicerca semplice(amb, "CCC");
    semplice.Open();
    ASSERT_TRUE(semplice.Aperta());
    EXPECT_EQ(semplice.Risultati().RecordCount(), 2);  // Rossetti is deleted

    // The document belongs to the deleted customer 2. The inner join keeps just the customers that
    // have documents, and without the D condition the deleted one is still found.
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_CLI) VALUES (1, 2)"});
    TRicerca collegata(amb, "CCC", "DOCMAST");
    const TQueryRicerca q = collegata.QueryElenco();
    EXPECT_EQ(q.sql.find("\"D\" = 0"), std::string::npos) << q.sql;
    EXPECT_NE(q.sql.find("Inner Join \"DOCMAST\""), std::string::npos) << q.sql;
    collegata.Open();
    ASSERT_TRUE(collegata.Aperta()) << (debug.empty() ? "" : debug.back());
    ASSERT_EQ(collegata.Risultati().RecordCount(), 1);
    EXPECT_EQ(collegata.Risultati().FieldByName("ID_CLI").AsInteger(), 2);
}

TEST_F(RicercaTest, NamesTheCatalogueDoesNotKnowAndUnsafeConditionsAreRefused) {
    // The definition now names a column the catalogue does not hold. A name cannot be bound as a
    // parameter, so the search has to refuse it: Open leaves the dataset closed and warns, and the
    // three rows of CCC stay.
    Esegui({"UPDATE RICERCAD SET CAMPO = 'RAG; DROP TABLE CCC' WHERE IDRICERCAM = 2 AND CAMPO = 'PIVA'",
            "UPDATE RICERCAD SET MOSTRA = 1 WHERE IDRICERCAM = 2 AND CAMPO = 'RAG; DROP TABLE CCC'"});
    TRicerca r(amb, "CCC");
    r.Open();
    EXPECT_FALSE(r.Aperta());
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "errore nella ricerca");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CCC"), 3);

    TCatalogo* cat = nullptr;
    std::unique_ptr<TCatalogo> c;
    Lettura(dati, [&](zel::db::Transaction& tr) { c = std::make_unique<TCatalogo>(tr); });
    cat = c.get();
    zel::db::Params p;
    // Names come back quoted and the literal 0 becomes a parameter, whose name is the given prefix
    // plus its position in the list.
    EXPECT_EQ(CondizioneSicura(*cat, "AAA.ID_CAT = CAT_DES.ID_CAT AND CAT_DES.ID_LING=0", {"AAA"}, "L", p),
              "\"AAA\".\"ID_CAT\" = \"CAT_DES\".\"ID_CAT\" AND \"CAT_DES\".\"ID_LING\" = :L1");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].second, zel::db::Value(0));
    // The list p already holds one value, so the number goes on to 2 under the new prefix. The
    // bare name L is resolved through the table passed in.
    EXPECT_EQ(CondizioneSicura(*cat, "L=6", {"PDC_IT"}, "F", p), "\"PDC_IT\".\"L\" = :F2");
    // In turn: a second statement, an unknown column, a comment, a subquery, and a comparison of
    // two literals with no column in it.
    for (const char* cattiva : {"AAA.ID_CAT = 1; DELETE FROM AAA", "AAA.NONESISTE = 1", "AAA.ID_CAT = 1 --",
                                "AAA.ID_CAT = (SELECT 1 FROM RDB$DATABASE)", "'a' = 'a"})
        EXPECT_THROW(CondizioneSicura(*cat, cattiva, {"AAA"}, "L", p), EDefinizioneRicerca) << cattiva;
}

TEST_F(RicercaTest, TypeAheadSearchesAfterAPauseAndDeliversTheKey) {
    TimerVirtuale tempo;
    TRicerca r(amb, "CCC", {}, tempo.Servizio());
    std::vector<std::pair<std::string, zel::db::Value>> scelti;
    r.OnRisultato = [&](const std::string& campo, const zel::db::Value& v) { scelti.emplace_back(campo, v); };
    // The second key comes at 50 ms and starts the pause afresh, so the search is due at 150: at
    // 149 nothing is open, one millisecond later it is.
    r.TastoPremuto();
    r.TastoRilasciato("r");
    tempo.Avanza(50);
    r.TastoPremuto();
    r.TastoRilasciato("ro");
    tempo.Avanza(99);
    EXPECT_FALSE(r.Aperta());  // still typing
    tempo.Avanza(1);
    ASSERT_TRUE(r.Aperta());
    EXPECT_EQ(tempo.Attivi(), 0u);
    ASSERT_EQ(r.Risultati().RecordCount(), 1);
    r.Seleziona();
    ASSERT_EQ(scelti.size(), 1u);
    EXPECT_EQ(scelti[0].first, "ID_CLI");
    EXPECT_EQ(scelti[0].second, zel::db::Value(1));
    // An arrow key does not search.
    r.TastoRilasciato("bi", true);
    EXPECT_EQ(tempo.Attivi(), 0u);
}

TEST_F(RicercaTest, NothingFoundOnANewRecordFieldAsksTheCallerToCreateIt) {
    Esegui({"UPDATE RICERCAD SET NUOVO = 1 WHERE IDRICERCAM = 2 AND CAMPO = 'RAG'"});
    TRicerca r(amb, "CCC");
    // Stands for the caller's row under edit. The search takes a plain pointer to it and writes
    // the chosen key into its ID_CLI.
    zel::db::Dataset riga(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
    riga.Append();
    r.dbParent = &riga;
    std::vector<std::string> chiesti;
    r.OnNewRecord = [&](const std::string& t, const std::string& campo, const std::string& alias, zel::db::Dataset* ds,
                        const std::string& id) {
        EXPECT_EQ(ds, &riga);
        chiesti.push_back(t + "|" + campo + "|" + alias + "|" + id);
    };
    r.SceltaIntelligente("Verdi");
    r.Cerca("Verdi");
    ASSERT_EQ(chiesti.size(), 1u);
    EXPECT_EQ(chiesti[0], "Verdi|RAG|Ragione Sociale|ID_CLI");
    r.Cerca("Bia");
    r.Seleziona();
    EXPECT_EQ(riga.FieldByName("ID_CLI").AsInteger(), 3);
}

// The payment-term and currency searches have the intelligent mode on: a letter
// searches the description, a digit the counter; a definition that names no field
// for it still lists and searches on its first offered field, never on no column.
TEST_F(RicercaTest, IntelligentSearchesThatNameNoFieldStillSearch) {
    // Gives the number of rows found, or -1 when the query did not open, so a failed search cannot
    // pass for an empty one.
    auto cerca = [&](TRicerca& r, const std::string& testo) {
        r.SceltaIntelligente(testo);
        r.Cerca(testo);
        return r.Aperta() ? r.Risultati().RecordCount() : -1;
    };
    {
        TRicerca r(amb, "PAGAMEN");
        EXPECT_EQ(cerca(r, "rimessa d"), 1);
        EXPECT_EQ(r.CampoCorrente().CAMPO, "PAGAME");
        EXPECT_EQ(cerca(r, "2"), 1);  // "Bonifico 30 gg d.f."
        EXPECT_EQ(r.CampoCorrente().CAMPO, "N");
        TRicerca v(amb, "VALUTE");
        EXPECT_EQ(v.CampoCorrente().CAMPO, "DIVISA");
    }
    // Definition 46 belongs to PAGAMEN. With all three intelligent fields cleared, the search
    // falls back to N, its first offered field.
    Esegui({"UPDATE RICERCAM SET ID_MINUSCOLO = NULL, ID_MAIUSCOLO = NULL, ID_NUMERO = NULL WHERE IDRICERCAM = 46"});
    TRicerca r(amb, "PAGAMEN");
    r.Open();
    ASSERT_TRUE(r.Aperta());
    EXPECT_GE(r.Risultati().RecordCount(), 2);
    EXPECT_EQ(r.CampoCorrente().CAMPO, "N");
    EXPECT_EQ(cerca(r, "1"), 1);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Items found by code. Items 2 and 3 share the barcode 8002; items 4 and 5 have TCOD 1 and 2, and
// their seven-digit codes are the beginning of a longer barcode that also carries a weight or a
// price.
class CodiciArticoloTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"INSERT INTO AAA (ID_AAA, CODA, CODN, DES, D, TCOD) VALUES (1, 'VITE', '8001', 'Vite', 0, 0)",
                "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, D, TCOD) VALUES (2, 'DADO', '8002', 'Dado', 0, 0)",
                "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, D, TCOD) VALUES (3, 'BULL', '8002', 'Bullone', 0, 0)",
                "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, D, TCOD) VALUES (4, 'MELE', '2100001', 'Mele', 0, 1)",
                "INSERT INTO AAA (ID_AAA, CODA, CODN, DES, D, TCOD) VALUES (5, 'PANE', '2200002', 'Pane', 0, 2)"});
        riga = zel::db::Dataset(zel::db::FieldDefs{{"ID_AAA", zel::db::FieldType::Integer},
                                                   {"ID_LOTTO", zel::db::FieldType::Integer},
                                                   {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                                   {"PREZZOIVATO", zel::db::FieldType::Numeric, 0, 4}});
        riga.Append();
    }
    // A new TRicerca for each code, but always the same row: what an earlier call wrote stays
    // there until it is overwritten or cleared.
    int Cerca(const std::string& codice) {
        TRicerca r(amb, "AAA");
        r.dbParent = &riga;
        return r.CercaCodiceAAA(codice, 3, 3, true);
    }
    zel::db::Dataset riga;
};

TEST_F(CodiciArticoloTest, CodesResolveToTheirItemAndASharedBarcodeToNone) {
    EXPECT_EQ(Cerca("8001"), 1);
    EXPECT_EQ(riga.FieldByName("ID_AAA").AsInteger(), 1);
    EXPECT_EQ(Cerca("DADO"), 1);
    EXPECT_EQ(riga.FieldByName("ID_AAA").AsInteger(), 2);
    // Cleared first, or the item 2 left by DADO would hide whether the ambiguous code wrote
    // something.
    riga.FieldByName("ID_AAA").Clear();
    EXPECT_EQ(Cerca("8002"), 0);  // two items share it
    EXPECT_TRUE(riga.FieldByName("ID_AAA").IsNull());
    EXPECT_EQ(Cerca("80"), 0);  // shorter than the setting
}

TEST_F(CodiciArticoloTest, WeighedAndPricedBarcodesGiveTheQuantity) {
    // The first seven digits name item 4 and the next five, 00500, are thousandths, so 0.5; the
    // final 9 does not enter the quantity.
    EXPECT_EQ(Cerca("2100001005009"), 1);
    EXPECT_EQ(riga.FieldByName("ID_AAA").AsInteger(), 4);
    EXPECT_EQ(riga.FieldByName("QUANTITA").AsCurrency(), C("0.5"));

    // Here the five digits are an amount in cents, 5.00, and the quantity is amount over price:
    // 5.00 / 2.00 = 2.5.
    riga.FieldByName("PREZZOIVATO").SetValue(C("2.00"));
    EXPECT_EQ(Cerca("2200002005009"), 1);
    EXPECT_EQ(riga.FieldByName("ID_AAA").AsInteger(), 5);
    EXPECT_EQ(riga.FieldByName("QUANTITA").AsCurrency(), C("2.5"));

    // With no price to divide by, the amount itself becomes the price and the quantity is 1.
    riga.FieldByName("PREZZOIVATO").SetValue(C("0"));
    EXPECT_EQ(Cerca("2200002005009"), 1);
    EXPECT_EQ(riga.FieldByName("PREZZOIVATO").AsCurrency(), C("5"));
    EXPECT_EQ(riga.FieldByName("QUANTITA").AsCurrency(), C("1"));
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

using ImpostazioniTest = RecordTest;

TEST_F(ImpostazioniTest, SavingWithTheIntelligentModeOffersTheChosenDigitFieldAndNamesIt) {
    TRicercaImpostazioni imp(amb);
    const auto tabelle = imp.Tabelle();
    ASSERT_FALSE(tabelle.empty());
    imp.SetIDRICERCAM(2);
    EXPECT_EQ(imp.Caption(), "Impostazioni ricerca su: Clienti");
    const int numero = imp.ID_NUMERO;
    imp.SetRicerca(numero, 0);  // browse state: refused
    imp.Modifica();
    imp.SetRicerca(numero, 0);
    EXPECT_FALSE(imp.PuoChiudere());
    imp.Salva();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi[avvisi.size() - 2], "Salvare o annullare le modifiche prima di chiudere la finestra !");
    EXPECT_EQ(avvisi.back(), "Il campo scelto per la ricerca con i numeri non è stato selezionato, lo faccio io");
    // A sum of 2 shows both ticks set again by the save.
    EXPECT_EQ(Intero("SELECT RICERCA + MOSTRA FROM RICERCAD WHERE IDRICERCAD = " + std::to_string(numero)), 2);
    EXPECT_TRUE(imp.PuoChiudere());

    // Unticking a field hides it; moving a field swaps its order with the next one.
    imp.SetIDRICERCAM(1);
    int altro = 0;
    // Looks for a ticked field that is none of the three intelligent ones, because the save would
    // tick such a field again and undo the change under test.
    for (const auto& r : imp.Campi())
        if (r.RICERCA == 1 && r.IDRICERCAD != imp.ID_MAIUSCOLO && r.IDRICERCAD != imp.ID_MINUSCOLO &&
            r.IDRICERCAD != imp.ID_NUMERO)
            altro = r.IDRICERCAD;
    ASSERT_NE(altro, 0);
    imp.Modifica();
    imp.SetRicerca(altro, 0);
    const int primo = imp.Campi().front().IDRICERCAD;
    EXPECT_FALSE(imp.Su(primo));
    EXPECT_TRUE(imp.Giu(primo));
    EXPECT_EQ(imp.Campi()[1].IDRICERCAD, primo);
    imp.Salva();
    EXPECT_EQ(Intero("SELECT MOSTRA FROM RICERCAD WHERE IDRICERCAD = " + std::to_string(altro)), 0);
    TRicerca r(amb, "AAA");
    for (const auto& c : r.Colonne()) EXPECT_NE(c.Tag, altro);
}

TEST_F(ImpostazioniTest, TheNewRecordTickOfAJoinedTableCannotBeSet) {
    TRicercaImpostazioni imp(amb);
    imp.SetIDRICERCAM(1);
    imp.Modifica();
    for (const auto& r : imp.Campi())
        if (r.TABELLA != "AAA") {
            imp.SetNuovo(r.IDRICERCAD, 1);
            EXPECT_FALSE(imp.NuovoModificabile(r));
        }
    for (const auto& r : imp.Campi())
        if (r.TABELLA != "AAA") EXPECT_EQ(r.NUOVO, 0) << r.CAMPO;
}

}  // namespace
}  // namespace zelvora::test
