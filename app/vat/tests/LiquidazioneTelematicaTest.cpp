// The periodic VAT communication: the figures VP1-VP14 from the settlement and
// the totals (a case table and the scripted first quarter of 2025 on a copy of
// the template), the settlement of a split December, and the LIPE file checked
// by xmllint against the published schema, offline.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/records/U_ObjOpzIva.h"
#include "app/records/testing/Fixture.h"
#include "app/vat/U_EstrazioneIva.h"
#include "app/vat/U_LiquidazioneIva.h"
#include "app/vat/U_LiquidazioneTelematica.h"
#include "platform/db/Transaction.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::test::C;

// Amounts use a decimal comma, two decimals and no thousands separator, and a half cent rounds up:
// 1000000.125 gives 1000000,13. The progressive is the two-digit year, the quarter and "01", so
// 2025 and 1 give 25101.
TEST(LipeTesti, AmountsProgressiveAndFolder) {
    const std::pair<const char*, const char*> importi[] = {
        {"1234.5", "1234,50"}, {"0", "0,00"}, {"-150", "-150,00"}, {"-12", "-12,00"}, {"1000000.125", "1000000,13"}};
    for (const auto& [v, t] : importi) EXPECT_EQ(zelvora::FormatoImportoLipe(C(v)), t) << v;
    EXPECT_EQ(zelvora::ProgressivoLipe(2025, 1), "25101");
    EXPECT_EQ(zelvora::ProgressivoLipe(2019, 3), "19301");
    EXPECT_EQ(zelvora::CartellaLipe(2019, 3), "Iva 2019 3 Trim");
}

// Quarters are placed by calendar position, not by their order in the fiscal year: slot 0 is
// January to March 2025, although the year opens with slot 2, July to September 2024. Callers can
// therefore index by quarter number minus one.
TEST(LipeTrimestri, AFiscalYearFromJulyGivesTheEndYearToTheFirstHalf) {
    const auto q = zelvora::CaricaTrimestri(EncodeDate(2024, 7, 1), EncodeDate(2025, 6, 30));
    // An ASSERT, because the lines below index into the vector.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].Nome, "I° trimestre 2025");
    EXPECT_EQ(q[1].Al, EncodeDate(2025, 6, 30));
    EXPECT_EQ(q[2].Nome, "III° trimestre 2024");
    EXPECT_EQ(q[3].Mesi[2].Nome, "Dicembre");
    EXPECT_EQ(q[3].Mesi[2].Al, EncodeDate(2024, 12, 31));
}

// Checks which box of the form each settlement amount lands in. A carried credit of 20 normally
// goes to VP8, but to VP9 when the description speaks of the previous year; other credits go to
// VP11, or to VP13 when it speaks of an advance. VP14 is what remains: 70 - 20 - 5 = 45, or 70 -
// 40 = 30.
TEST(FigureModulo, CreditsRoutingAndFourthQuarter) {
    // Builds the settlement through CalcolaLiquidazione, so that its totals and captions agree as
    // they would in a stored one. No interest rate is set, which keeps VP14 free of interest.
    auto liq = [](const char* V, const char* A, const char* credPrec, const char* altri, const char* des) {
        zelvora::TLiquidazioneIva S;
        S.FTIPO = "T";
        S.FIVA_VENDITE = C(V);
        S.FIVA_ACQUISTO = C(A);
        S.FCREDITO_PREC = C(credPrec);
        S.FALTRI_CREDITI = C(altri);
        S.FDES_ALTRI_CREDITI = des;
        zelvora::CalcolaLiquidazione(S);
        return S;
    };
    // Each VP field is matched to a module member in the loop below; d and c are the debit and
    // credit columns of the same box, and at most one of the two is filled in these cases.
    struct Caso {
        const char* nome;
        zelvora::TLiquidazioneIva S;
        int periodo, mese;
        bool speciale;
        int trimestre;
        const char *vp6d, *vp6c, *vp8, *vp9, *vp11, *vp13, *vp14d, *vp14c;
    };
    const Caso casi[] = {
        {"Q4 not special", liq("300", "100", "0", "0", ""), 4, 0, false, 5, "200", "0", "0", "0", "0", "0", "0", "0"},
        {"Q4 special", liq("300", "100", "0", "0", ""), 4, 0, true, 4, "200", "0", "0", "0", "0", "0", "200", "0"},
        {"Q2 credit carried", liq("100", "30", "20", "0", ""), 2, 0, false, 2, "70", "0", "20", "0", "0", "0", "50", "0"},
        {"Q2 previous-year text", liq("100", "30", "20", "5", "credito Anno Precedente"), 2, 0, false, 2,
         "70", "0", "0", "20", "5", "0", "45", "0"},
        {"Q4 advance text", liq("100", "30", "0", "40", "Acconto dicembre"), 4, 0, true, 4,
         "70", "0", "0", "0", "0", "40", "30", "0"},
        {"equal totals", liq("50", "50", "0", "0", ""), 1, 0, false, 1, "0", "0", "0", "0", "0", "0", "0", "0"},
        {"second month", liq("10", "40", "5", "0", ""), 1, 2, false, 0, "0", "30", "5", "0", "0", "0", "0", "35"},
    };
    for (const Caso& c : casi) {
        // The totals are passed empty, so what is compared comes from the settlement alone. A
        // fourth quarter that is not special becomes TRIMESTRE 5 with VP14 left at zero; a special
        // one stays 4 and shows its 200. A monthly module has TRIMESTRE 0: in the last row 10 - 40
        // = -30, and the 5 carried makes a credit of 35.
        const zelvora::TModuloLipe m = zelvora::FigureModulo(c.S, {}, c.periodo, c.mese, c.speciale, -1, false);
        EXPECT_EQ(m.TRIMESTRE, c.trimestre) << c.nome;
        EXPECT_EQ(m.IVA_DOVUTA, C(c.vp6d)) << c.nome;
        EXPECT_EQ(m.IVA_DOVUTA_CREDITO, C(c.vp6c)) << c.nome;
        EXPECT_EQ(m.CREDITO_PERIODO_PRECEDENTE, C(c.vp8)) << c.nome;
        EXPECT_EQ(m.CREDITO_ANNO_PRECEDENTE, C(c.vp9)) << c.nome;
        EXPECT_EQ(m.CREDITI_IMPOSTA, C(c.vp11)) << c.nome;
        EXPECT_EQ(m.ACCONTO, C(c.vp13)) << c.nome;
        EXPECT_EQ(m.IVA_VERSARE, C(c.vp14d)) << c.nome;
        EXPECT_EQ(m.IVA_VERSARE_CREDITO, C(c.vp14c)) << c.nome;
    }
}

// The scripted quarter on the template's VAT 7 (22 %) and 8 (10 %), its registers 1-3 and the causals
// that post to them (1 sales invoice, 6 purchase invoice, 10 daily takings), so the totals count them;
// the firm pays quarterly, at the template's 1 % interest and 25,82 minimum.
std::vector<std::string> Quarter() {
    // Taxable amounts add up to 1000 + 500 + 100 = 1600 of active operations and 800 of passive
    // ones, with VAT of 292 and 176.
    return {
        "UPDATE REGISTRI_IVA_OPZIONI SET REGIME_IVA = 'T'",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9001, 1, '2025-01-15', '2025-01-15', '1', 1, 1, 0, 1)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 1000, 220, 1220)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, 8, 500, 50, 550)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9002, 2, '2025-02-10', '2025-02-10', 3, 1, 2, 10)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9002, 7, 100, 22, 122)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9003, 3, '2025-03-05', '2025-03-01', 'A7', 2, 1, 1, 6)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9003, 7, 800, 176, 976)",
    };
}

// xmllint's verdict on `xml` against the LIPE schema, offline through the catalog.
std::string Valida(const std::string& xml) {
    zel::testing::TempDir dir;
    const std::string file = (dir.Path() / "lipe.xml").string();
    // The unnamed stream is destroyed at the end of this statement, which writes the file out
    // before xmllint opens it.
    std::ofstream(file) << xml;
    // A variable called std does not get in the way of std::string below, since a name before ::
    // is looked up among namespaces and types only.
    const std::string std = CartellaStandard().string();
    // xmllint prints its verdict on the error stream, hence 2>&1, as popen captures standard
    // output alone. A good file gives "validates" and a bad one "fails to validate", so callers
    // search for the word with its final s.
    const std::string cmd = "XML_CATALOG_FILES=" + std + "/fatturapa/catalog.xml xmllint --nonet --noout --schema " + std +
                            "/lipe/ivp/2018/fornituraIvp_2018_v1.xsd " + file + " 2>&1";
    std::string out;
    // If the command cannot be started the result stays empty, and the callers' search for the
    // verdict fails the test.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The communication is computed from stored settlements, so a test first runs Liquida for the
// periods it needs, or leaves it out to see the refusal.
class Comunicazione : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(Quarter());
    }
    // Extracts, refreshes, sets the carried credit and stores the result. The given credit
    // replaces whatever the refresh carried over, also when it is the default 0, so the figures
    // must be computed again before saving.
    void Liquida(zelvora::TPeriodoIva p, const char* creditoPrec = "0") {
        const zelvora::TOpzIva o(amb);
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            zelvora::EstraiIva(tr, p.Dal, p.Al, true, {});
            zelvora::TLiquidazioneIva L = zelvora::AggiornaLiquidazione(tr, p, zelvora::OpzioniLiquidazione(o));
            L.FCREDITO_PREC = C(creditoPrec);
            zelvora::CalcolaLiquidazione(L);
            zelvora::SalvaLiquidazione(tr, L);
        });
    }
    zelvora::TOpzioniLipe trimestrale{"T", false, 15};
};

// Takes the quarter through the whole chain: settlement, modules, storage, file and schema check.
TEST_F(Comunicazione, ScriptedFirstQuarterFiguresAndAValidFile) {
    Liquida({EncodeDate(2025, 1, 1), EncodeDate(2025, 3, 31), "I Trimestre", 'T'}, "16");
    const auto trimestri = zelvora::CaricaTrimestri(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    std::vector<zelvora::TModuloLipe> moduli;
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        moduli = zelvora::CalcolaComunicazione(tr, 1, trimestri[0], false, -1, trimestrale);
        zelvora::SalvaModuli(tr, 7, moduli);
        // Reading the modules back makes the checks below cover what was stored, not just what was
        // computed.
        moduli = zelvora::LeggiModuli(tr, 7);
    });
    ASSERT_EQ(moduli.size(), 1u);
    // m refers into moduli and holds until that vector is assigned again near the end of the test;
    // the last checks therefore use moduli[0] directly.
    const zelvora::TModuloLipe& m = moduli[0];
    EXPECT_EQ(m.TRIMESTRE, 1);
    // 292 - 176 = 116 due, less 16 of credit is 100, plus 1 % interest is 101. In the year's first
    // quarter the carried credit counts as coming from the previous year.
    const std::pair<Currency, const char*> figure[] = {
        {m.TOT_OP_ATTIVE, "1600,00"}, {m.TOT_OP_PASSIVE, "800,00"}, {m.IVA_ESIGIBILE, "292,00"}, {m.IVA_DETRATTA, "176,00"},
        {m.IVA_DOVUTA, "116,00"},     {m.CREDITO_ANNO_PRECEDENTE, "16,00"}, {m.INTERESSI, "1,00"}, {m.IVA_VERSARE, "101,00"}};
    for (const auto& [v, t] : figure) EXPECT_EQ(zelvora::FormatoImportoLipe(v), t);

    zelvora::TComunicazioneLipe c;
    c.ANNO = 2025;
    c.PERIODO = 1;
    c.ID_CODICI_DI_CARICA = 1;
    c.DICHIARAZIONE_FIRMATA = 1;
    c.CodiceFiscale = "01234567890";
    c.PartitaIva = "01234567890";
    const std::string xml = zelvora::ScriviLipe(c, moduli, "T", false);
    EXPECT_NE(xml.find("<iv:Comunicazione identificativo=\"25101\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<iv:ImportoDaVersare>101,00</iv:ImportoDaVersare>"), std::string::npos);
    EXPECT_EQ(zelvora::NomeFileLipe(c), "IT01234567890_LI_25101.xml");
    // Streamed values are evaluated only on failure, so the second xmllint run costs nothing when
    // the file is valid.
    EXPECT_EQ(Valida(xml).find("validates") != std::string::npos, true) << Valida(xml) << xml;

    // With a declarant, an intermediary and a fourth-quarter module the file still validates.
    c.CF_DICHIARANTE = "RSSMRA80A01H501U";
    c.CF_INTERMEDIARIO = "BNCGVN70A01F205X";
    c.DATA_IMPEGNO = EncodeDate(2025, 4, 10);
    c.FIRMA_INTERMEDIARIO = 1;
    // A copy, so the stored first-quarter module stays as it was read. TRIMESTRE 5 is the value
    // FigureModulo gives an ordinary fourth quarter, and the advance comes with its method in
    // EV_EC.
    zelvora::TModuloLipe q4 = m;
    q4.TRIMESTRE = 5;
    q4.ACCONTO = C("40");
    q4.EV_EC = 1;
    const std::string xml2 = zelvora::ScriviLipe(c, {q4}, "T", true);
    EXPECT_NE(xml2.find("<iv:Metodo>1</iv:Metodo>"), std::string::npos);
    EXPECT_EQ(Valida(xml2).find("validates") != std::string::npos, true) << Valida(xml2) << xml2;

    // VP1 as the user set it: subcontracting on its module, the exceptional events on every module.
    q4.SUBFORNITURE = 1;
    c.EVENTI_ECCEZIONALI = "9";
    const std::string xml3 = zelvora::ScriviLipe(c, {m, q4}, "T", true);
    // The expected text includes the line break and indentation, so it also fixes the element
    // order and the writer's layout.
    EXPECT_NE(xml3.find("<iv:Trimestre>5</iv:Trimestre>\n        <iv:Subfornitura>1</iv:Subfornitura>"), std::string::npos)
        << xml3;
    // Equal first and last positions mean a single occurrence; the check above has already shown
    // there is one.
    EXPECT_EQ(xml3.find("<iv:Subfornitura>"), xml3.rfind("<iv:Subfornitura>")) << "only the module ticked";
    // Different positions mean at least two occurrences, as both modules must carry the code.
    EXPECT_NE(xml3.find("<iv:EventiEccezionali>9</iv:EventiEccezionali>"),
              xml3.rfind("<iv:EventiEccezionali>9</iv:EventiEccezionali>"));
    EXPECT_EQ(Valida(xml3).find("validates") != std::string::npos, true) << Valida(xml3) << xml3;

    // Computed again, a module keeps the tick the user gave it.
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        // moduli was read before this tick and does not contain it. Saving it again must therefore
        // keep the value from the stored row.
        zelvora::ImpostaSubforniture(tr, 7, 0, true);
        zelvora::SalvaModuli(tr, 7, moduli);
        moduli = zelvora::LeggiModuli(tr, 7);
    });
    ASSERT_EQ(moduli.size(), 1u);
    EXPECT_EQ(moduli[0].SUBFORNITURE, 1);
}

// First no settlement exists, and the specific exception must come through the unit of work
// unchanged. Then December is settled in two halves, up to the 15th and from the 16th, and must
// come out as one module.
TEST_F(Comunicazione, AMissingSettlementIsRefusedAndDecemberSplitsAtTheOptionsDay) {
    const auto trimestri = zelvora::CaricaTrimestri(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    EXPECT_THROW(zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
                     zelvora::CalcolaComunicazione(tr, 1, trimestri[0], false, -1, trimestrale);
                 }),
                 zelvora::ELiquidazioneMancante);
    // December of a monthly payer split after the 15th: the two halves summed.
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9101, 11, '2025-12-10', '2025-12-10', '11', 1, 11, 0, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9101, 9101, 7, 100, 22, 122)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, ID_CAUS) VALUES (9102, 12, '2025-12-20', '2025-12-20', '12', 1, 12, 0, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9102, 9102, 7, 200, 44, 244)"});
    Liquida({EncodeDate(2025, 12, 1), EncodeDate(2025, 12, 15), "Dicembre (1-15)", 'M'});
    Liquida({EncodeDate(2025, 12, 16), EncodeDate(2025, 12, 31), "Dicembre (16-31)", 'M'});
    const zelvora::TOpzioniLipe mensile{"M", true, 15};
    std::vector<zelvora::TModuloLipe> moduli;
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        moduli = zelvora::CalcolaComunicazione(tr, 4, trimestri[3], true, 1, mensile);
    });
    ASSERT_EQ(moduli.size(), 1u);
    EXPECT_EQ(moduli[0].MESE, 12);
    // VAT of both halves, 22 + 44.
    EXPECT_EQ(moduli[0].IVA_ESIGIBILE, C("66"));
    // The first half's debt is the December advance.
    EXPECT_EQ(moduli[0].ACCONTO, C("22"));
    // 66 less the advance of 22.
    EXPECT_EQ(moduli[0].IVA_VERSARE, C("44"));
    // The method passed as 1 is stored as 2, one higher than its index.
    EXPECT_EQ(moduli[0].EV_EC, 2);
}

// January's print is provisional and February's final, so the message names January alone; March
// has no row and is not reported. No settlement exists here either, so the expected message also
// shows that the prints are checked before the settlements.
TEST_F(Comunicazione, SettlementPrintsNotFinalStopTheComputation) {
    Esegui({"INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, DEFINITIVO) VALUES (999, 'Gennaio', '2025-01-01', '2025-01-31', 0)",
            "INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, DEFINITIVO) VALUES (999, 'Febbraio', '2025-02-01', '2025-02-28', 1)"});
    const auto trimestri = zelvora::CaricaTrimestri(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    // A try block instead of EXPECT_THROW, because the message text is compared too. FAIL returns
    // from the test without throwing, so the handler cannot swallow it.
    try {
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
            zelvora::CalcolaComunicazione(tr, 1, trimestri[0], false, -1, trimestrale);
        });
        FAIL() << "computed without final prints";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mancano le seguenti chiusure definitive\nGennaio");
    }
}

}  // namespace
