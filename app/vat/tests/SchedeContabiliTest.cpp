// The account cards' print request: refusals, the template by kind and layout, the
// variables the templates read, and the cards' folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/vat/U_SchedeContabili.h"
#include "testing/TempDir.h"

namespace {

using zelvora::PreparaSchede;
using zelvora::TRichiestaSchede;
using zelvora::TTipoScheda;

// Checks how a request for account cards becomes either an error text or a template name with its
// list of variables. Uno supplies a valid request for the year 2025 with language 2, and each test
// overrides the fields it is about before calling PreparaSchede. The result has three outcomes: an
// error, a template with variables, or neither when the account code has no known form. The last
// test covers the choice of the folder holding the templates.
TRichiestaSchede Uno(const std::string& conto) {
    TRichiestaSchede r;
    r.Conto = conto;
    r.Inizio = "01/01/2025";
    r.Fine = "31/12/2025";
    r.Lingua = 2;
    return r;
}

TEST(SchedeContabili, DatesAndAMissingAccountAreRefusedBeforeAnythingIsPrepared) {
    // Dates must exist in the calendar, so 31 February is refused like a blank. The start may
    // equal the end: a one-day period on 1 March passes.
    struct Caso {
        std::string inizio, fine, conto, errore;
    } casi[] = {
        {"", "31/12/2025", "3000000001", "Inserire una data valida."},
        {"01/01/2025", "  ", "3000000001", "Inserire una data valida."},
        {"31/02/2025", "31/12/2025", "3000000001", "Inserire una data valida."},
        {"02/03/2025", "01/03/2025", "3000000001", "La data iniziale è successiva alla data finale."},
        {"01/03/2025", "01/03/2025", "", "Scegliere un sottoconto"},
        {"01/03/2025", "01/03/2025", "3000000001", ""},
    };
    for (const Caso& c : casi) {
        TRichiestaSchede r = Uno(c.conto);
        r.Inizio = c.inizio;
        r.Fine = c.fine;
        const auto s = PreparaSchede(r);
        EXPECT_EQ(s.Errore, c.errore) << c.inizio << " " << c.fine << " " << c.conto;
        // The template is empty exactly when there is an error, so no refused request carries one.
        EXPECT_EQ(s.Modello.empty(), !c.errore.empty());
    }
}

TEST(SchedeContabili, TheTemplateFollowsTheKindAndTheLayoutAndTheCodeIsPassedAsItIs) {
    // Without tutti the form of the code decides and soggetto is ignored: 7000000002 gives the
    // supplier template although Clienti is set. With tutti it is the reverse, and the code is
    // dropped. Ordering by document number wins over the vertical layout, so the third case has no
    // V suffix.
    struct Caso {
        bool tutti;
        TTipoScheda soggetto;
        std::string conto;
        bool ordina, verticale;
        std::string modello;
    } casi[] = {
        {false, TTipoScheda::Clienti, "3000000001", false, false, "Schede contabili Clienti.zrp"},
        {false, TTipoScheda::Clienti, "7000000002", false, true, "Schede contabili FornitoriV.zrp"},
        {false, TTipoScheda::Fornitori, "58'100", true, true, "Schede contabili Sottoconti per numero documento.zrp"},
        {true, TTipoScheda::Fornitori, "3000000001", false, false, "Schede contabili Fornitori.zrp"},
        {true, TTipoScheda::Sottoconti, "", false, true, "Schede contabili sottocontiV.zrp"},
        {true, TTipoScheda::Clienti, "", true, false, "Schede contabili Clienti per numero documento.zrp"},
        // A code of none of the three forms prepares nothing.
        {false, TTipoScheda::Clienti, "12345", false, false, ""},
        {false, TTipoScheda::Clienti, "5000000001", false, false, ""},
    };
    for (const Caso& c : casi) {
        TRichiestaSchede r = Uno(c.conto);
        r.Tutti = c.tutti;
        r.Soggetto = c.soggetto;
        r.Ordina = c.ordina;
        r.Verticale = c.verticale;
        const auto s = PreparaSchede(r);
        EXPECT_EQ(s.Errore, "");
        EXPECT_EQ(s.Modello, c.modello) << c.conto;
        if (c.modello.empty()) continue;
        // Dates go in as day/month/year and come out in ISO form. The vectors are compared whole,
        // so the order of the variables counts too.
        std::vector<std::string> attese{"DAL=2025-01-01", "AL=2025-12-31"};
        // The leading letter is left out of the search because the template names spell it both as
        // Sottoconti and as sottoconti.
        if (c.modello.find("ottoconti") != std::string::npos) attese.push_back("LINGUA=2");
        attese.push_back("PCCO=" + (c.tutti ? std::string() : c.conto));
        EXPECT_EQ(s.Variabili, attese) << c.modello;
    }
}

TEST(SchedeContabili, TheCardsFolderIsTheLastOneBeginningWith30) {
    zel::testing::TempDir dir;
    const std::string base = dir.Path().string() + "/";
    EXPECT_EQ(zelvora::CartellaSchede(base), "");
    for (const char* d : {"30-Schede contabili", "39-Scadenziario", "30-Schede vecchie", "02-Fatture"})
        std::filesystem::create_directories(base + d);
    // This file sorts after both matching folders, so it would be chosen if plain files were
    // considered. The temporary stream closes at the end of the statement.
    std::ofstream(base + "30-un file") << "x";
    EXPECT_EQ(zelvora::CartellaSchede(base), base + "30-Schede vecchie/");
    // A base path without its final slash gives the same result.
    EXPECT_EQ(zelvora::CartellaSchede(dir.Path().string()), base + "30-Schede vecchie/");
}

}  // namespace
