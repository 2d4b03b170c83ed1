#include <gtest/gtest.h>

#include "AccessoDati.h"
#include "app/core/U_GlobaliDB.h"

using namespace zelvora;
using zelvora::test::AccessoDati;

namespace {

class GlobaliDB : public AccessoDati {
protected:
    void SetUp() override {
        AccessoDati::SetUp();
        ImpostaVarie(8, "01/01/2024");
        ImpostaVarie(41, "313");
    }
};

TEST_F(GlobaliDB, RigheVuoteDannoIPredefinitiScrittiSalvoLeQuattroCheRestanoVuote) {
    Esegui("update APP set VARIE='' where ID not in (8, 41)");
    TVariabiliDB v(amb);
    v.CaricaValori();
    EXPECT_EQ(v.Decimali(), 2);
    EXPECT_EQ(v.QuantitaDefault(), 1);
    EXPECT_EQ(v.DecimaliQuantita(), 1);
    EXPECT_EQ(v._NEcr(), -1);
    EXPECT_EQ(v._Velocita(), 3);
    EXPECT_EQ(v.IvaDefault(), 7);
    EXPECT_EQ(v.DocumentoDefault(), 1);
    EXPECT_EQ(v.ListinoDefault(), 1);
    EXPECT_EQ(v.Pagamento_NC(), 0);
    EXPECT_EQ(v.Incasso_NC(), 0);
    EXPECT_EQ(v.SALVA_EMAIL(), 0);
    EXPECT_EQ(v.Prezzo_RL(), 0);
    EXPECT_EQ(v.VersioneDB(), 313);
    dati.Close();
    const std::pair<int, const char*> scritte[] = {{5, "2"},  {4, "1"},  {6, "1"},   {45, "-1"}, {46, "3"},
                                                   {51, "7"}, {0, "1"},  {2, "1"},   {63, "1"},  {83, "1"},
                                                   {102, "0"}, {104, "0"}, {71, "1"}};
    for (auto [id, testo] : scritte)
        EXPECT_EQ(Varie(id), testo) << "riga " << id;
    for (int id : {59, 60, 97, 98})
        EXPECT_EQ(Varie(id), "") << "riga " << id;
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(GlobaliDB, FineEsercizioDallInizioScrittaNellaRiga82) {
    ImpostaVarie(8, "01/03/2023");
    ImpostaVarie(82, "");
    TVariabiliDB v(amb);
    v.CaricaValori();
    EXPECT_TRUE(v.LimitaDate);
    EXPECT_EQ(zel::DateToStr(v.InizioEsercizio()), "01/03/2023");
    EXPECT_EQ(zel::DateToStr(v.FineEsercizio()), "29/02/2024");
    dati.Close();
    EXPECT_EQ(Varie(82), "29/02/2024");
}

TEST_F(GlobaliDB, SenzaInizioAvvisaENonScriveLaFine) {
    ImpostaVarie(8, "");
    ImpostaVarie(82, "");
    TVariabiliDB v(amb);
    v.CaricaValori();
    EXPECT_FALSE(v.LimitaDate);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0].rfind("Non riesco a leggere la data di inizio esercizio.", 0), 0u);
    dati.Close();
    EXPECT_EQ(Varie(82), "");
}

TEST_F(GlobaliDB, IvaPerCassaConLEtichettaAlPostoDelValoreVieneRiparata) {
    ImpostaVarie(96, "Iva per Cassa");
    TVariabiliDB v(amb);
    EXPECT_EQ(v.IVA_PER_CASSA(), 0);
    dati.Close();
    EXPECT_EQ(Varie(96), "0");
    EXPECT_EQ(Varie(96, cdDati, "VARIE_ETIC"), "Iva per Cassa");
}

TEST_F(GlobaliDB, SetterCNonScriveUnValoreUgualeSetterAScriveSempre) {
    TVariabiliDB v(amb);
    v.CaricaValori();
    const int dec = v.Decimali();
    dati.Close();
    ImpostaVarie(5, "9");  // changed behind the object's back
    v.SetDecimali(dec);
    dati.Close();
    EXPECT_EQ(Varie(5), "9");
    v.SetDecimali(dec + 1);
    dati.Close();
    EXPECT_EQ(Varie(5), std::to_string(dec + 1));

    ImpostaVarie(103, "5");
    v.SetShoppingPlus(v.ShoppingPlus());
    dati.Close();
    EXPECT_EQ(Varie(103), std::to_string(v.ShoppingPlus()));
}

TEST_F(GlobaliDB, DidascaliaDelCampoExtraRinominaLaColonnaDiRicerca) {
    Esegui("update RICERCAD set CAMPO='CHAR1' where IDRICERCAD=7");
    TVariabiliDB v(amb);
    v.CaricaValori();
    v.SetAAA_CHAR1("Colore");
    dati.Close();
    EXPECT_EQ(Varie(25), "Colore");
    EXPECT_EQ(Intero("select count(*) from RICERCAD where IDRICERCAD=7 and ALIAS='Colore'"), 1);
}

TEST_F(GlobaliDB, ZelvoraLettaEScrittaUnaColonnaAllaVolta) {
    Esegui("update ZELVORA set BOLLO=2, BOLLO_SOGLIA=77.4700, FE_CAUSALE='Vendita' where ID=1");
    TVariabiliDB v(amb);
    v.CaricaValori();
    EXPECT_EQ(v.BOLLO(), zel::Currency::FromRaw(20000));
    EXPECT_EQ(v.BOLLO_SOGLIA(), zel::Currency::FromRaw(774700));
    EXPECT_EQ(v.Fe_Causale(), "Vendita");
    v.SetMax_Record_ricerca(500);
    dati.Close();
    EXPECT_EQ(Intero("select MAX_RECORD from ZELVORA where ID=1"), 500);
}

TEST_F(GlobaliDB, ProgressivoPaIlMaggioreTraDatiEAnno1EAvantiSoltanto) {
    Esegui("update ZELVORA set PROGRESSIVO_PA=7 where ID=1", cdDati);
    Esegui("update ZELVORA set PROGRESSIVO_PA=12 where ID=1", cdAnno1);
    g->CambiaCartellaDati(cdAnno1);
    dati.SetDatabase(g->dbPath(cdAnno1));
    TVariabiliDB v(amb);
    EXPECT_EQ(v.Progressivo_pa(), 12);
    g->CambiaCartellaDati(cdDati);
    dati.Close();
    dati.SetDatabase(g->dbPath(cdDati));
    EXPECT_EQ(v.Progressivo_pa(), 12);

    v.SetProgressivo_pa(20);
    dati.Close();
    EXPECT_EQ(Intero("select PROGRESSIVO_PA from ZELVORA where ID=1", cdDati), 20);
    EXPECT_EQ(Intero("select PROGRESSIVO_PA from ZELVORA where ID=1", cdAnno1), 20);

    // a lower value set in the open database never takes the other one back
    v.SetProgressivo_pa(15);
    dati.Close();
    EXPECT_EQ(Intero("select PROGRESSIVO_PA from ZELVORA where ID=1", cdDati), 15);
    EXPECT_EQ(Intero("select PROGRESSIVO_PA from ZELVORA where ID=1", cdAnno1), 20);
    EXPECT_EQ(v.Progressivo_pa(), 20);
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(GlobaliDB, LetturaSuRichiestaConPredefinitoScrittoORiportatoAlChiamante) {
    ImpostaVarie(42, "x");
    ImpostaVarie(52, "");
    ImpostaVarie(65, "abc");
    TVariabiliDB v(amb);
    EXPECT_EQ(v.DOC_FOR(), 40);
    EXPECT_EQ(v.CCC_NPROT(), 1);
    EXPECT_THROW(v.DocumentiAnnoPecedente(), std::exception);
    dati.Close();
    EXPECT_EQ(Varie(42), "40");
    EXPECT_EQ(Varie(52), "1");
}

}  // namespace
