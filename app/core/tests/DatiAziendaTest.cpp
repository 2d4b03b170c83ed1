/*
 * Checks how TDatiAzienda loads company data from the APP table, which of its values it writes
 * back and what it warns about. The tests seed rows in raw form through the fixture, build the
 * object, and then compare its getters with the stored rows, the collected warnings or Data.ini.
 * Where a test must prove that something was stored, it lets a first object go out of scope and
 * reads again through a second one.
 */
#include <gtest/gtest.h>

#include "AccessoDati.h"
#include "app/core/U_DatiAzienda.h"
#include "libs/suite/U_GlobaliAzienda.h"

using namespace zelvora;
using zelvora::test::AccessoDati;

namespace {

class DatiAzienda : public AccessoDati {
protected:
    // Comparing stored rows with this result needs encryption that gives the same output for the
    // same text and key.
    std::string Cifra(const std::string& v) { return CifraTesto(v, g->Chiavi().Azienda); }
    // Writes the column as it stands, without encryption, so a test can also plant damaged values.
    // The text goes straight between SQL quotes and must hold no apostrophe.
    void Dato(int id, const std::string& stored) {
        Esegui("update APP set DATIAZIENDA='" + stored + "' where ID=" + std::to_string(id));
    }
    std::string Dato(int id) { return Varie(id, cdDati, "DATIAZIENDA"); }
};

TEST_F(DatiAzienda, DatabaseNuovoTuttoVuotoENienteScritto) {
    TDatiAzienda az(amb, cdCorrente);
    EXPECT_TRUE(az.TestC());
    EXPECT_TRUE(az.NuovaInstallazione());
    EXPECT_EQ(az.RAG_SOC(), "");
    EXPECT_EQ(az.BANCA_RIBA(), "0");
    // On a new database the port stays 0; 465 appears only once the company has stored data, as
    // the next test shows.
    EXPECT_EQ(az.PecSMTP_PORT(), 0);
    EXPECT_EQ(Dato(33), "<NULL>");
    EXPECT_EQ(Dato(58), "<NULL>");
}

TEST_F(DatiAzienda, ValoriCifratiRilettiEPorteVuoteAiPredefiniti) {
    {
        TDatiAzienda az(amb, cdDati);
        az.SetRAG_SOC("Ferramenta Bianchi");
        az.SetPIVA("12345678903");
        az.SetCAP("20100Milano");
        az.SetPecUSE_TLS(3);
        az.SetBANCA_RIBA("");
        az.SetAlboDataIscrizione("45000");
        // The getter ends up empty, so this out-of-range day number clears the 45000 set just
        // before instead of being ignored.
        az.SetAlboDataIscrizione("-700000");
    }
    EXPECT_EQ(Dato(0), Cifra("Ferramenta Bianchi"));
    EXPECT_EQ(Dato(33), "new");
    EXPECT_EQ(Dato(42), "");
    TDatiAzienda az(amb, cdDati);
    EXPECT_FALSE(az.NuovaInstallazione());
    EXPECT_EQ(az.RAG_SOC(), "Ferramenta Bianchi");
    EXPECT_EQ(az.PIVA(), "12345678903");
    EXPECT_EQ(az.CAP(), "20100Milano");
    EXPECT_EQ(az.PecUSE_TLS(), 3);
    // These fields were never set, so the getters supply the defaults; the two B2B fields default
    // to 0.
    EXPECT_EQ(az.PecSMTP_PORT(), 465);
    EXPECT_EQ(az.PecIMAP_PORT(), 993);
    EXPECT_EQ(az.PecAUTENTICAZIONE(), 1);
    EXPECT_EQ(az.PecSSL_TLS(), 1);
    EXPECT_EQ(az.TipoConnessioneB2B(), 0);
    EXPECT_EQ(az.B2BActive(), 0);
    EXPECT_EQ(az.BANCA_RIBA(), "0");
    EXPECT_EQ(az.AlboDataIscrizione(), "");
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(DatiAzienda, PasswordPecSenzaPrefissoLettaERiscrittaNellaForma2Dollari) {
    Dato(0, Cifra("Bianchi"));
    Dato(33, "new");
    Dato(58, Cifra("segreta!"));
    {
        TDatiAzienda az(amb, cdDati);
        EXPECT_EQ(az.PecPSWRD(), "segreta!");
    }
    const std::string scritta = Dato(58);
    // Must hold before going on, because substr(2) throws on a string shorter than two characters.
    ASSERT_EQ(scritta.rfind("2$", 0), 0u) << scritta;
    EXPECT_EQ(DecifraTesto(scritta.substr(2), g->Chiavi().Pec), "segreta!");
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.PecPSWRD(), "segreta!");
    // A value already in the 2$ form is left as it is by the next load.
    EXPECT_EQ(Dato(58), scritta);
}

TEST_F(DatiAzienda, ValoreIndecifrabileSegnalatoENonRiscritto) {
    Dato(0, Cifra("Bianchi"));
    Dato(58, "non base64 !");
    Dato(10, "***");
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.PIVA(), "Indecifrabile ?");
    EXPECT_EQ(az.PecPSWRD(), "Indecifrabile ?");
    ASSERT_EQ(avvisi.size(), 1u);
    // One warning covers both rows, listed in ascending order although row 58 was damaged first.
    EXPECT_EQ(avvisi[0], "Dati azienda indecifrabili (righe 10, 58)");
    EXPECT_EQ(Dato(58), "non base64 !");
}

TEST_F(DatiAzienda, NomeDellaPrimaAziendaAllineatoInDataIni) {
    Dato(0, Cifra("Bianchi Srl"));
    g->ScriviAzienda(1, "Azienda 1");
    {
        TDatiAzienda az(amb, cdCorrente, true);  // inspecting only: Data.ini untouched
        EXPECT_EQ(g->leggiAzienda(1), "Azienda 1");
    }
    {
        TDatiAzienda az(amb, cdCorrente);
        EXPECT_EQ(g->leggiAzienda(1), "Bianchi Srl");
        az.SetRAG_SOC("Bianchi Spa");
        // Data.ini follows the setter at once, while the object is still alive.
        EXPECT_EQ(g->leggiAzienda(1), "Bianchi Spa");
    }
    EXPECT_EQ(Dato(0), Cifra("Bianchi Spa"));
}

TEST_F(DatiAzienda, FineEsercizioEVersione) {
    ImpostaVarie(8, "01/03/2023");
    ImpostaVarie(82, "");
    ImpostaVarie(41, "abc");
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.IEs(), "01/03/2023");
    // One year less a day from 01/03/2023 falls on 29 February because 2024 is a leap year.
    EXPECT_EQ(az.FEs(), "29/02/2024");
    EXPECT_EQ(Varie(82), "29/02/2024");
    EXPECT_EQ(az.VersioneDb(), 999);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Versione Db: abc");
}

TEST_F(DatiAzienda, SenzaConnessioneValoriVuotiENessunaScrittura) {
    TDatiAzienda az(amb, 7);
    EXPECT_FALSE(az.TestC());
    EXPECT_FALSE(az.ErroreConnessione().empty());
    // True here as well as on an empty database, so only TestC tells the two cases apart.
    EXPECT_TRUE(az.NuovaInstallazione());
    EXPECT_EQ(az.IEs(), "--/--/----");
    EXPECT_EQ(az.FEs(), "--/--/----");
    EXPECT_EQ(az.VersioneDb(), 999);
    EXPECT_EQ(az.BANCA_RIBA(), "0");
    az.SetRAG_SOC("X");  // nothing to write to
}

}  // namespace
