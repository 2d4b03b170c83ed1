// The e-invoice of the self-invoice an automatism's run saved: built from the
// committed document for the supplier of the run, valid against the FatturaPA
// schema, recorded for sending under its document; a sent one is not rebuilt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/testing/FixtureMultipla.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

// Sets up a foreign supplier and an automatism that produces a self-invoice, then offers the
// issuing company and a saved run to the test. Salva goes through the real entry code, so the
// e-invoice is built from rows that code stored and not from rows written by hand.
class AutofatturaAutomatismo : public test::JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Esegui(test::AutomatismoDiProva());
        Esegui(test::AutofatturaDiProva());
        // Supplier 9 is abroad.
        Esegui({"UPDATE FORN SET INDI = 'HAUPTSTRASSE 1', CAP = '10115', LOCALITA = 'BERLIN', NAZIONE = 'DE', "
                "PIVA = 'DE123456789' WHERE ID_FOR = 9",
                "UPDATE CCC SET INDI = 'VIA ROMA 2', CAP = '07100', LOCALITA = 'SASSARI', PROV = 'SS' WHERE ID_CLI = 7"});
    }
    // The CAP field holds the postal code and the town together and PROV is in lower case, while
    // the schema wants five digits and two capitals; a valid file therefore depends on the writer
    // tidying both.
    static TAziendaFE Azienda() {
        TAziendaFE a;
        a.COD_FISC = "01234567890";
        a.PIVA = "01234567890";
        a.RAG_SOC = "ALFA SRL";
        a.RegimeFiscale = "RF01";
        a.INDIRIZZO = "VIA ROMA 1";
        a.CAP = "07100SASSARI";
        a.PROV = "ss";
        a.CodAzienda = "ABC1234";
        return a;
    }
    // The run saved as the multiple-entry window saves it.
    TAutofatturaSalvata Salva() {
        TPnMultiple m(dati);
        m.Carica(901);
        const std::vector<std::pair<const char*, const char*>> valori = {
                {"Fornitore", "9"}, {"N_Doc", "F-77"}, {"Data_Doc", "10/03/2024"}};
        // Answers are matched by marker name, so the order in which the automatism asks for its
        // data does not matter.
        for (std::size_t i = 0; i < m.DatiRichiesti().size(); ++i)
            for (auto [nome, v] : valori)
                if (m.DatiRichiesti()[i].MARCATORE == nome) m.SetDatoRichiesto(i, v);
        m.SetImporto(0, C("122"));
        std::string avviso;
        // EXPECT and not ASSERT, because ASSERT can be used only in functions returning void.
        // Genera has to succeed before Salva has entries to store.
        EXPECT_TRUE(m.Genera(avviso)) << avviso;
        EXPECT_GT(m.Salva(), 0);
        return m.Autofattura();
    }
};

TEST_F(AutofatturaAutomatismo, TheSavedSelfInvoiceGivesAValidFileRecordedUnderItsDocument) {
    const TAutofatturaSalvata a = Salva();
    // The queries below select by this id, so going on without one would tell nothing.
    ASSERT_GT(a.ID_DOC, 0);
    zel::testing::TempDir out;
    const fs::path xsd = CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd";
    const std::string catalogo = (CartellaStandard() / "fatturapa/catalog.xml").string();
    TFatturaPA fpa(Db(), Azienda(), {(out.Path() / "Out").string(), xsd.string(), catalogo});
    std::vector<std::string> chiesti;
    // "Annulla" in the attachments dialog: nothing made.
    EXPECT_EQ(CreaAutofatturaAutomatismo(Db(), fpa, a, [] { return std::optional<std::vector<std::string>>(); }), "");
    EXPECT_EQ(Intero("Select Count(*) From SDIAUTO Where ID_DOC = " + std::to_string(a.ID_DOC)), 0);

    // An empty list means confirmed with no attachments, unlike the nullopt above, which means
    // cancelled.
    const auto ok = [] { return std::optional<std::vector<std::string>>(std::vector<std::string>{}); };
    const std::string creata = CreaAutofatturaAutomatismo(Db(), fpa, a, ok);
    EXPECT_NE(creata.find("E' stata creata l'autofattura"), std::string::npos) << creata;
    const std::string dove = " From SDIAUTO Where ID_DOC = " + std::to_string(a.ID_DOC);
    // Joins eight columns so that one comparison checks the row: subject 9 is the supplier set up
    // above, and STATOSDI 0 is the unsent state. Trim drops any blank padding.
    EXPECT_EQ(Testo("Select TSOGG || ':' || NSOGG || ':' || Trim(NDOC) || ':' || Trim(FORNITORE) || ':' || Trim(NAZIONE) "
                    "|| ':' || TOTALE || ':' || STATOSDI || ':' || COD_TD" + dove),
              "1:9:5AF:Bianchi:DE:122.00:0:TD17");
    // The file is opened under the name stored in the row, which proves that the row and the file
    // on disk belong together.
    const std::string nome = Testo("Select NOMEFILESDI" + dove);
    std::ifstream in(out.Path() / "Out" / nome);
    ASSERT_TRUE(in) << nome;
    std::stringstream xml;
    xml << in.rdbuf();
    const auto errori = ValidaFatturaPA(xml.str(), xsd.string(), catalogo);
    // The message is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(errori.empty()) << errori.front();
    // F-77 and the date are the supplier's document data entered in Salva, where 10/03/2024 was
    // day first. The total is matched without its closing tag.
    for (const char* atteso : {"<TipoDocumento>TD17</TipoDocumento>", "<IdDocumento>F-77</IdDocumento>",
                               "<Data>2024-03-10</Data>", "<IdPaese>DE</IdPaese>", "<ImportoTotaleDocumento>122.00"})
        EXPECT_NE(xml.str().find(atteso), std::string::npos) << atteso;

    // Built again while unsent: the same row; once sent, refused.
    EXPECT_EQ(CreaAutofatturaAutomatismo(Db(), fpa, a, ok), creata);
    EXPECT_EQ(Intero("Select Count(*)" + dove), 1);
    // Nothing is transmitted in the test, so the sent state is set directly in the table.
    Esegui({"UPDATE SDIAUTO SET STATOSDI = 1 WHERE ID_DOC = " + std::to_string(a.ID_DOC)});
    EXPECT_EQ(CreaAutofatturaAutomatismo(Db(), fpa, a, ok),
              "Il documento è già stato inviato a SDI, non verrà generato nuovamente!");
}

}  // namespace
}  // namespace zelvora
