// Which template a document prints with: the one rule of the editor, the batch
// print window and the PDF stored with the journal entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/reports/U_ModelliDocumento.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;

void Tocca(const fs::path& f) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "x";
}

TEST(ModelliDocumento, TheNamesTemplateElseTheOneShippedForTheType) {
    zel::testing::TempDir dir;
    // The company's folders: a type folder with the name's own template and the shipped
    // one; a carried-over type folder with old templates only; no folder for type 4.
    const std::string az = (dir.Path() / "Az1" / "Report").string() + "/";
    const std::string inst = (dir.Path() / "Az0" / "Report").string() + "/";
    Tocca(az + "02-Fatture/Mia.zrp");
    Tocca(az + "02-Fatture/Fattura.zrp");
    Tocca(az + "00-XD Bolle/Bolla color.fr3");
    Tocca(az + "030-Vecchie/Mia.zrp");
    Tocca(inst + "00-Documenti di trasporto/DDT.zrp");
    Tocca(inst + "02-Fatture/Fattura.zrp");
    Tocca(inst + "04-Note di credito/Nota di credito.zrp");
    Tocca(inst + "04-Note di credito/Altra.zrp");
    const struct {
        int tipo;
        const char* report;
        std::string atteso;
    } casi[] = {
        {2, " Mia.zrp ", az + "02-Fatture/Mia.zrp"},                    // the name's own, trimmed
        {2, "", az + "02-Fatture/Fattura.zrp"},                         // none: the shipped one, the company's copy
        {2, "Fattura color.fr3", az + "02-Fatture/Fattura.zrp"},        // an old name: the shipped one
        {0, "Bolla color.fr3", inst + "00-Documenti di trasporto/DDT.zrp"},  // not in the company: the installation's
        {4, "", inst + "04-Note di credito/Nota di credito.zrp"},       // no folder of the type in the company
        {4, "Altra.zrp", inst + "04-Note di credito/Altra.zrp"},        // the name's own, found in the installation
    };
    for (const auto& c : casi) EXPECT_EQ(TemplateDocumento(az, inst, c.tipo, c.report), c.atteso) << c.tipo << c.report;

    // A name's template found nowhere, a type with nothing shipped, a path for a name: refused, naming what is missing.
    const struct {
        int tipo;
        const char* report;
        std::string percorso;
    } errori[] = {{2, "Manca.zrp", az + "02-Fatture/Manca.zrp"}, {1, "", az}, {2, "../../x.zrp", "../../x.zrp"}};
    for (const auto& e : errori) {
        try {
            TemplateDocumento(az, inst, e.tipo, e.report);
            ADD_FAILURE() << e.report;
        } catch (const std::runtime_error& x) {
            EXPECT_EQ(std::string(x.what()), "Il report selezionato non esiste !\n" + e.percorso + "\nSelezionane un altro");
        }
    }

    // Mail: the name's mail template where it exists, else what it prints with.
    Tocca(az + "02-Fatture/Mail.zrp");
    EXPECT_EQ(TemplateMailDocumento(az, inst, 2, "Mia.zrp", "Mail.zrp"), az + "02-Fatture/Mail.zrp");
    EXPECT_EQ(TemplateMailDocumento(az, inst, 2, "Mia.zrp", "Manca.zrp"), az + "02-Fatture/Mia.zrp");
    EXPECT_EQ(TemplateMailDocumento(az, inst, 2, "", "Fattura color.fr3"), az + "02-Fatture/Fattura.zrp");

    // What "Scelta report" offers: the type's templates of the company and of the installation.
    EXPECT_EQ(ElencoReport(az, inst, 2), (std::vector<std::string>{"Fattura.zrp", "Mail.zrp", "Mia.zrp"}));
    EXPECT_EQ(ElencoReport(az, inst, 4), (std::vector<std::string>{"Altra.zrp", "Nota di credito.zrp"}));
    EXPECT_EQ(ElencoReport(az, "", 4), std::vector<std::string>{});
}

// Every type the shipped table names has its template in data/Report.
TEST(ModelliDocumento, EveryShippedTemplateIsShipped) {
    for (int tipo = 0; tipo <= 16; ++tipo)
        if (const TModelloSpedito* m = ModelloSpedito(tipo))
            EXPECT_TRUE(fs::is_regular_file(fs::path(ZEL_REPORTS_DATA_DIR) / m->Cartella / m->File)) << tipo;
    EXPECT_EQ(TemplateDocumento("", std::string(ZEL_REPORTS_DATA_DIR), 4, ""),
              std::string(ZEL_REPORTS_DATA_DIR) + "/04-Note di credito/Nota di credito.zrp");
}

}  // namespace
}  // namespace zelvora
