// The official schema fetched into the resource folder from a local HTTPS server
// (lighttpd with a test authority) standing for the publishers' sites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/S_SchemaFatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "testing/ServerHttps.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so comparisons and the bytes published by the server are
// exact. A file that cannot be opened gives an empty string and no error.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const fs::path Xsd = CartellaStandard() / "fatturapa/xsd";

TEST(SchemaFatturaPA, InstalledOnlyWhenEveryFetchedFileIsTheOneExpected) {
    zel::testing::ServerHttps server;
    const std::string schema = Leggi(Xsd / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd");
    server.Pubblica("schema.xsd", schema);
    // The last byte becomes a space: the length is unchanged, so a check of the size alone would
    // not tell this file from the right one.
    server.Pubblica("manomesso.xsd", schema.substr(0, schema.size() - 1) + " ");
    server.Pubblica("xmldsig.xsd", Leggi(Xsd / "xmldsig-core-schema.xsd"));
    struct Caso {
        const char* nome;
        std::string schema;  // the address of the FatturaPA schema
        bool conCA;
        const char* errore;  // "": installed
    };
    // The first case must install; each of the others changes one thing about it, and its text
    // must be found in the error thrown.
    const Caso casi[] = {
        {"file giusti", server.Url("/schema.xsd"), true, ""},
        {"file manomesso", server.Url("/manomesso.xsd"), true, "impronta SHA-256 diversa"},
        {"file mancante", server.Url("/manca.xsd"), true, "ha risposto 404"},
        {"certificato non riconosciuto", server.Url("/schema.xsd"), false, "non raggiungibile"},
        {"indirizzo in chiaro", "http://127.0.0.1:1/schema.xsd", true, "non raggiungibile"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // A new folder for each case, so the count of two missing files and the check for an empty
        // folder don't depend on the case before.
        zel::testing::TempDir res;
        std::vector<TFileSchemaFE> file = FileSchemaFatturaPA();
        // Entry 0 is the FatturaPA schema and entry 1 the xmldsig one. The addresses are replaced
        // and the rest of each entry stays as the program defines it. The second address is right
        // in each case, so a failure comes from the first file or from the authority.
        file[0].indirizzo = c.schema;
        file[1].indirizzo = server.Url("/xmldsig.xsd");
        EXPECT_EQ(SchemiFatturaPAMancanti(res.Path().string(), file).size(), 2u);
        if (*c.errore) {
            try {
                // With no authority file the server's test certificate has nothing to vouch for
                // it, which is how the fourth case fails on a right address.
                ScaricaSchemiFatturaPA(res.Path().string(), file, c.conCA ? server.CaFile() : std::string());
                ADD_FAILURE() << "installed";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.errore), std::string::npos) << e.what();
            }
            // Nothing is installed, not even the file that was right, nor a temporary one.
            EXPECT_TRUE(fs::is_empty(res.Path()));
            continue;
        }
        ScaricaSchemiFatturaPA(res.Path().string(), file, server.CaFile());
        EXPECT_TRUE(SchemiFatturaPAMancanti(res.Path().string(), file).empty());
        // Installed under its official name, though it was fetched as schema.xsd, and byte for
        // byte as published.
        EXPECT_EQ(Leggi(res.Path() / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd"), schema);
        // The installed schema checks an invoice offline, beside the catalogue the program ships.
        fs::copy_file(fs::path(ZEL_PROGRAM_RES_DIR) / "FatturaPA.catalog.xml", res.Path() / "FatturaPA.catalog.xml");
        const auto errori = ValidaFatturaPA(Leggi(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR01.xml"),
                                            (res.Path() / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(),
                                            (res.Path() / "FatturaPA.catalog.xml").string());
        EXPECT_TRUE(errori.empty()) << errori.front();
    }
}

TEST(SchemaFatturaPA, AddressesAreSettingsAndTheManualWayNamesFilesAndFolder) {
    const auto ufficiali = FileSchemaFatturaPA();
    ASSERT_EQ(ufficiali.size(), 2u);
    EXPECT_EQ(ufficiali[0].indirizzo,
              "https://www.fatturapa.gov.it/export/documenti/fatturapa/v1.2.2/Schema_del_file_xml_FatturaPA_v1.2.2.xsd");
    zel::testing::TempDir dir;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // settings are read.
    std::ofstream(dir.Path() / "Zelvora.ini") << "[General]\nUrlSchemaFatturaPA=https://specchio.example/s.xsd\n";
    const auto impostati = FileSchemaFatturaPA((dir.Path() / "Zelvora.ini").string());
    EXPECT_EQ(impostati[0].indirizzo, "https://specchio.example/s.xsd");
    // The setting replaces one address; the other entry keeps its official one.
    EXPECT_EQ(impostati[1].indirizzo, ufficiali[1].indirizzo);
    const std::string t = IstruzioniSchemaFatturaPA("/opt/zelvora/Res/", ufficiali);
    for (const char* atteso : {"/opt/zelvora/Res/", "Schema_del_file_xml_FatturaPA_v1.2.2.xsd", "xmldsig-core-schema.xsd"})
        EXPECT_NE(t.find(atteso), std::string::npos) << t;
}

}  // namespace
}  // namespace zelvora
