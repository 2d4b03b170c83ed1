// The shared lookup data, the shared searches with their quick creation, the
// grid edit/save object and the VAT options, on a copy of the template company.
#include <gtest/gtest.h>

#include "app/records/U_Comuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_DatiComuni.h"
#include "app/records/U_ObjEditSalva.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

using ComuniTest = RecordTest;

TEST_F(ComuniTest, ListsRunTwiceGiveTheSameItemsAndContractsLoadIntoMemory) {
    Esegui({"INSERT INTO PAG_AAA (ID_PAG_AAA, PAG_AAA, COD) VALUES (1, 'Ordinario', 'O')",
            "INSERT INTO PAG_AAA (ID_PAG_AAA, PAG_AAA, COD) VALUES (2, 'Cauzione', 'C')"});
    TDatiComuni d(amb);
    d.CaricaDati();
    // The second call must replace the lists; if it appended, the size below would be 4.
    d.CaricaDati();
    ASSERT_EQ(d.LkPAG_AAA.size(), 2u);
    EXPECT_EQ(d.LkPAG_AAA[1], (TVoce{"Cauzione", 2}));
    // Both lists carry the same key, one beside the name and the other beside the short code.
    EXPECT_EQ(d.LkPag_AAA_G[1], (TVoce{"C", 2}));
    d.CaricaContratti();
    // Having no contracts still leaves the dataset open, so callers can read it without checking
    // first.
    EXPECT_TRUE(d.CONTRATTI.Active());
    EXPECT_TRUE(d.CONTRATTI.IsEmpty());
    Esegui({"INSERT INTO CONTRATTI (ID_CONTRATTI, CONTRATTO, ID_CLI) VALUES (4, 'Manutenzione', 7)"});
    // The memory copy does not follow the table: the new contract appears after loading again.
    d.CaricaContratti();
    ASSERT_EQ(d.CONTRATTI.RecordCount(), 1);
    EXPECT_EQ(d.CONTRATTI.FieldByName("CONTRATTO").AsString(), "Manutenzione");
}

TEST_F(ComuniTest, EveryLookupOfTheModuleOpensOnTheTemplate) {
    TDatiComuni d(amb);
    // The loop walks the definitions themselves, so a lookup added there is tested without
    // touching this code.
    for (const TLookupComune& l : TDatiComuni::Definizioni()) {
        EXPECT_NO_THROW(d.Apri(l.nome)) << l.nome;
        EXPECT_TRUE(d.Aperto(l.nome)) << l.nome;
    }
    EXPECT_TRUE(d.Aperto("IvaArticoli"));
}

TEST_F(ComuniTest, EditableLookupsWriteEachPostedRowAtOnce) {
    TDatiComuni d(amb);
    zel::db::Dataset& m = d.Apri("MARCA");
    m.Append();
    m.FieldByName("MARCA").SetValue("Acme");
    m.Post();
    // The key was not set by the test; after Post it is already in the row, ready to be used by
    // whoever refers to it.
    const int id = m.FieldByName("ID_MARCA").AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(Testo("SELECT MARCA FROM MARCA WHERE ID_MARCA = " + std::to_string(id)), "Acme");
    m.Delete();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM MARCA WHERE ID_MARCA = " + std::to_string(id)), 0);
    zel::db::Dataset& w = d.Apri("MAGAZZINO");
    w.Append();
    // The default is present right after Append, before anything is posted.
    EXPECT_EQ(w.FieldByName("PREDEFINITO").AsInteger(), 0);
    w.FieldByName("MAGAZZINO").SetValue("Secondo");
    w.Post();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM MAGAZZINO WHERE MAGAZZINO = 'Secondo'"), 1);
}

TEST_F(ComuniTest, CategoryPathFromTheRootAndAnUnknownUnitAddedOnOk) {
    TDatiComuni d(amb);
    // Built only when the template has no categories: 3 is under 2, 2 under 1, and the parent -1
    // marks 1 as the root. The blank in 'A ' checks that names are trimmed.
    if (Intero("SELECT COUNT(*) FROM QCATEGORIE") == 0) {
        Esegui({"INSERT INTO CAT (ID_CAT, PADRE) VALUES (1, -1)", "INSERT INTO CAT (ID_CAT, PADRE) VALUES (2, 1)",
                "INSERT INTO CAT (ID_CAT, PADRE) VALUES (3, 2)",
                "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (1, 1, 0, 'A ')",
                "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (2, 2, 0, 'B')",
                "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (3, 3, 0, 'C')"});
    }
    // The parents are climbed from 3 to 1 but the path reads from the root down. An unknown
    // category gives an empty text.
    EXPECT_EQ(d.TestoCategoria(3, 0), "A->B->C");
    EXPECT_EQ(d.TestoCategoria(1, 0), "A");
    EXPECT_EQ(d.TestoCategoria(999, 0), "");

    std::vector<std::string> domande;
    auto annulla = [&](const std::string& t) { domande.push_back(t); return false; };
    auto ok = [&](const std::string& t) { domande.push_back(t); return true; };
    EXPECT_FALSE(d.AggiungiUM("PZ", annulla));
    // An empty unit is refused without a question, so the two entries counted below come from PZ
    // and KG.
    EXPECT_FALSE(d.AggiungiUM("", ok));
    const auto id = d.AggiungiUM("KG", ok);
    ASSERT_TRUE(id);
    EXPECT_EQ(Testo("SELECT UM FROM UM WHERE ID_UM = " + std::to_string(*id)), "KG");
    ASSERT_EQ(domande.size(), 2u);
    EXPECT_EQ(domande[1], "unità di misura KG non in archivio, aggiungerlo?");
}

TEST_F(ComuniTest, QuickCreateAsksOpensTheCardAndNeedsTheRight) {
    // The callbacks capture these flags by reference, so the test changes the user's right and
    // answer later without building the object again.
    bool permesso = true;
    bool risposta = true;
    std::vector<std::string> domande;
    std::vector<TRichiestaScheda> schede;
    TAmbienteComuni a;
    a.Record = amb;
    a.Permesso = [&](TNuovoDa) { return permesso; };
    a.Chiedi = [&](const std::string& t) { domande.push_back(t); return risposta; };
    a.ApriScheda = [&](const TRichiestaScheda& s) { schede.push_back(s); };
    TFComuni comuni(a);
    comuni.CreaPopRicerca();
    ASSERT_EQ(comuni.Ricerche().size(), 13u);
    TRicerca* clienti = comuni.Ricerca("CCC");
    ASSERT_NE(clienti, nullptr);
    // The search offers to create a customer only where its field is marked for it. The
    // definitions are held in memory, so they are read again below and the search is fetched anew.
    Esegui({"UPDATE RICERCAD SET NUOVO = 1 WHERE IDRICERCAM = 2 AND CAMPO = 'RAG'"});
    comuni.CreaPopRicerca();  // after a new connection the definitions are read again
    clienti = comuni.Ricerca("CCC");
    zel::db::Dataset riga(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
    riga.Append();
    // The request for a card must name the row and field that will receive the new key, so the
    // search is told both before it runs.
    clienti->dbParent = &riga;
    clienti->campoRisultato = "ID_CLI";
    clienti->SceltaIntelligente("Verdi");
    clienti->Cerca("Verdi");
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Ragione Sociale: Verdi non è presente nell'archivio dei clienti vuoi aggiungerlo?");
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_EQ(schede[0].tipo, TNuovoDa::Cliente);
    EXPECT_EQ(schede[0].testo, "Verdi");
    EXPECT_EQ(schede[0].campo, "RAG");
    EXPECT_EQ(schede[0].ds, &riga);
    EXPECT_EQ(schede[0].id_risultato, "ID_CLI");

    risposta = false;  // "Annulla"
    clienti->Cerca("Verdi");
    // Cancelling adds a question but no card. Without the right neither count moves, which leaves
    // two questions and one card.
    EXPECT_EQ(schede.size(), 1u);
    permesso = false;  // no right to customers: not even asked
    clienti->Cerca("Verdi");
    EXPECT_EQ(domande.size(), 2u);
    EXPECT_EQ(schede.size(), 1u);
    EXPECT_EQ(TFComuni::WE("a@b.it"), 'E');
    EXPECT_EQ(TFComuni::WE("www.b.it"), 'W');
}

TEST_F(ComuniTest, PostConnectStepsLoadTheSharedModules) {
    TAmbienteComuni c;
    c.Record = amb;
    TModuliCondivisi m(c);
    TAmbienteDopoConnessione passi;
    m.Collega(passi);
    // Checked before use because calling an empty std::function throws.
    ASSERT_TRUE(passi.ApriFEPA && passi.CreaPopRicerca && passi.CaricaDatiComuni);
    passi.ApriFEPA();
    passi.CreaPopRicerca();
    passi.CaricaDatiComuni();
    EXPECT_TRUE(m.FEPA().FEPA_MODALITA_PAGAMENTO.Active());
    EXPECT_EQ(m.Comuni().Ricerche().size(), 13u);
    EXPECT_TRUE(avvisi.empty());
}

TEST(StampantiTest, TwoPrintersGiveThreeRowsTheLastTheDefault) {
    const auto v = ElencoStampanti("Ufficio\nMagazzino\n", "system default destination: Ufficio\n");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], (TStampante{0, "Ufficio"}));
    EXPECT_EQ(v[1], (TStampante{1, "Magazzino"}));
    // The default printer appears twice: under its own number, 0, and as the last row with ID -1.
    // Whatever Stampanti finds, it also ends with that row.
    EXPECT_EQ(v[2], (TStampante{-1, "dafault (Ufficio)"}));
    EXPECT_EQ(Stampanti().back().ID, -1);
}

TEST(EditSalvaTest, EditOnAnEmptyListAppendsNewAlwaysAppendsSaveGoesBackToBrowsing) {
    zel::db::Dataset ds(zel::db::FieldDefs{{"X", zel::db::FieldType::Integer}});
    TObjEditSalva senzaNuovo(ds, false);
    EXPECT_FALSE(senzaNuovo.NuovoAbilitato());
    EXPECT_TRUE(senzaNuovo.EditAbilitato());
    EXPECT_FALSE(senzaNuovo.SalvaAbilitato());
    // There is no row to edit, so Edit starts a new one even though this object was built without
    // the New command.
    senzaNuovo.Edit();
    EXPECT_EQ(ds.State(), zel::db::DataSetState::Insert);
    EXPECT_TRUE(senzaNuovo.SalvaAbilitato());
    EXPECT_FALSE(senzaNuovo.EditAbilitato());
    ds.FieldByName("X").SetValue(1);
    senzaNuovo.Salva();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(senzaNuovo.GrigliaModificabile());
    // Now a row exists, and the same call changes it instead of adding another.
    senzaNuovo.Edit();
    EXPECT_EQ(ds.State(), zel::db::DataSetState::Edit);
    senzaNuovo.Salva();

    // The second object works on the same dataset, which the Salva just above has put back to
    // browsing; New is enabled only from there.
    TObjEditSalva conNuovo(ds, true);
    EXPECT_TRUE(conNuovo.NuovoAbilitato());
    conNuovo.Nuovo();
    EXPECT_EQ(ds.State(), zel::db::DataSetState::Insert);
    EXPECT_FALSE(conNuovo.NuovoAbilitato());
    conNuovo.Salva();
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(ComuniTest, VatOptionsRowIsCreatedOnceAndSettersWriteOnlyChanges) {
    // With the table empty, the first object has to create the row and its defaults; the second
    // finds that row and adds none.
    Esegui({"DELETE FROM REGISTRI_IVA_OPZIONI"});
    TOpzIva a(amb);
    EXPECT_EQ(a.FREGIME_IVA, "M");
    EXPECT_EQ(a.FREPORT_REGISTRI, "REGISTRO IVA.fr3");
    TOpzIva b(amb);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_OPZIONI"), 1);
    b.SetREGIME_IVA("T");
    EXPECT_EQ(Testo("SELECT REGIME_IVA FROM REGISTRI_IVA_OPZIONI"), "T");
    // This object still holds M from when it was built, although b has since stored T. Setting M
    // is therefore no change for it, and T stays in the table.
    a.SetREGIME_IVA("M");  // the value it holds: nothing written
    EXPECT_EQ(Testo("SELECT REGIME_IVA FROM REGISTRI_IVA_OPZIONI"), "T");
}

}  // namespace
}  // namespace zelvora::test
