/*
 * Checks how a financial year is cut into selectable periods and how countries are looked up by
 * name or code. CalcolaEsercizioMesi returns rows in a fixed order: months, quarters, the whole
 * year, a free choice; intervalloDate then finds a row by its ID. One overload takes the December
 * split as arguments, the other reads it from the database through the transaction. Row positions
 * in the checks therefore shift by one after December, and by one more after the last quarter,
 * when the split is on.
 */
#include <gtest/gtest.h>

#include "SchemaAzienda.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/Errors.h"
#include "platform/db/Transaction.h"

using namespace zelvora;
using zel::EncodeDate;
using zelvora::test::SchemaAziendaTest;

namespace {

// Reduces the rows to their labels, so that order and count can be compared in one step.
std::vector<std::string> Etichette(const TEsercizioMesi& t) {
    std::vector<std::string> v;
    for (const auto& r : t.Righe)
        v.push_back(r.ETICHETTA);
    return v;
}

}  // namespace

TEST(CalcolaEsercizioMesi, AnnoSolareConDicembreDivisoAl27) {
    const auto t = CalcolaEsercizioMesi(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), true, 27);
    const std::vector<std::string> attese = {
        "Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre",
        "Novembre", "Dicembre (1-27)", "Dicembre (28-31)", "I° Trim. Trimestre", "II° Trim. Trimestre",
        "III° Trim. Trimestre", "IV° Trim. ( Fino al: 27/12) Trimestre",
        "IV° Trim.  (dal: 28 al: 31/12) Trimestre", "Intero Esercizio", "A scelta"};
    ASSERT_EQ(Etichette(t), attese);
    // One letter per row: 13 months because December counts twice, 5 quarters because the fourth
    // is split too, then the whole year and the free choice, 20 in all.
    const std::string tipi = "MMMMMMMMMMMMMTTTTTIS";
    for (std::size_t i = 0; i < t.Righe.size(); ++i) {
        EXPECT_EQ(t.Righe[i].ID, static_cast<int>(i));
        EXPECT_EQ(t.Righe[i].TIPO, tipi[i]) << i;
    }
    // 2024 is a leap year, so the end of February has to come from the calendar.
    EXPECT_EQ(t.Righe[1].AL, EncodeDate(2024, 2, 29));
    EXPECT_EQ(t.Righe[11].DAL, EncodeDate(2024, 12, 1));
    EXPECT_EQ(t.Righe[11].AL, EncodeDate(2024, 12, 27));
    EXPECT_EQ(t.Righe[12].DAL, EncodeDate(2024, 12, 28));
    EXPECT_EQ(t.Righe[12].AL, EncodeDate(2024, 12, 31));
    EXPECT_EQ(t.Righe[16].DAL, EncodeDate(2024, 10, 1));
    EXPECT_EQ(t.Righe[16].AL, EncodeDate(2024, 12, 27));
    EXPECT_EQ(t.Righe[17].DAL, EncodeDate(2024, 12, 28));
    EXPECT_EQ(t.Righe[18].DAL, EncodeDate(2024, 1, 1));
    EXPECT_EQ(t.Righe[19].AL, EncodeDate(2024, 12, 31));
    EXPECT_EQ(t.Didascalia, "Intervallo Esercizio: 01/01/2024 - 31/12/2024");

    auto ds = t.Dataset();
    EXPECT_EQ(ds.RecordCount(), 20);
    EXPECT_EQ(ds.FieldByName("ETICHETTA").AsString(), "Gennaio");
    EXPECT_EQ(ds.FieldByName("TIPO").AsString(), "M");
}

TEST(CalcolaEsercizioMesi, SenzaDivisioneEdEsercizioAcavallo) {
    // Without the split there are 12 months, 4 quarters and 2 closing rows, so the day 27 has no
    // effect and the last ID is 17.
    const auto solare = CalcolaEsercizioMesi(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), false, 27);
    EXPECT_EQ(solare.Righe.size(), 18u);
    EXPECT_EQ(solare.Righe.back().ID, 17);

    // A year that crosses January needs the calendar year in its labels. Quarters keep their
    // calendar number: July to September opens this year but is still the third quarter of 2023.
    const auto luglio = CalcolaEsercizioMesi(EncodeDate(2023, 7, 1), EncodeDate(2024, 6, 30), true, 27);
    const auto e = Etichette(luglio);
    EXPECT_EQ(e.front(), "Luglio 2023");
    EXPECT_EQ(e[5], "Dicembre (1-27) 2023");
    EXPECT_EQ(e[6], "Dicembre (28-31) 2023");
    EXPECT_EQ(e[12], "Giugno 2024");
    EXPECT_EQ(e[13], "III° Trim. 2023");
    EXPECT_EQ(e[14], "IV° Trim. ( Fino al: 27/12) 2023");
    EXPECT_EQ(e[15], "IV° Trim.  (dal: 28 al: 31/12) 2023");
    EXPECT_EQ(e[16], "I° Trim. 2024");
    EXPECT_EQ(e[17], "II° Trim. 2024");

    // 424 days: 13 whole spans, 14 months and 4 quarters.
    const auto lungo = CalcolaEsercizioMesi(EncodeDate(2024, 1, 1), EncodeDate(2025, 2, 28), false, 27);
    EXPECT_EQ(lungo.Righe.size(), 14u + 4u + 2u);
    EXPECT_EQ(lungo.Righe[13].ETICHETTA, "Febbraio 2025");

    // Splitting after day 31 would make the second part start on 32 December, which is not a date.
    EXPECT_THROW(CalcolaEsercizioMesi(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), true, 31), zel::ConvertError);
}

TEST(IntervalloDate, RigaCercataOPrimaRiga) {
    const auto t = CalcolaEsercizioMesi(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), false, 27);
    // With 12 undivided months at IDs 0 to 11, the quarters start at 12, so 13 is April to June.
    // An unknown ID such as 999 falls back to the first row, January, without an error.
    EXPECT_EQ(intervalloDate(t, 13), std::make_pair(EncodeDate(2024, 4, 1), EncodeDate(2024, 6, 30)));
    EXPECT_EQ(intervalloDate(t, 999), std::make_pair(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)));
    EXPECT_EQ(AAMMGG(EncodeDate(2024, 3, 7)), "240307");
    EXPECT_EQ(InizioAnnoSolare(EncodeDate(2024, 3, 7)), EncodeDate(2024, 1, 1));
}

TEST_F(SchemaAziendaTest, NazioniPerNomeECodice) {
    // The table is emptied first because the list is later compared as a whole.
    Esegui(
        "DELETE FROM NAZIONI;"
        "INSERT INTO NAZIONI (ID_NAZIONI, NAZIONE, ISO_2, ISO_3) VALUES (1, 'Italia', 'IT', 'ITA');"
        "INSERT INTO NAZIONI (ID_NAZIONI, NAZIONE, ISO_2, ISO_3) VALUES (2, 'Francia', 'FR', 'FRA');");
    zel::db::Transaction tr(Db());
    EXPECT_EQ(StatoISO_2(tr, "  italia "), "IT");
    EXPECT_EQ(StatoISO_3(tr, "FRANCIA"), "FRA");
    EXPECT_EQ(StatoISO_3(tr, "Atlantide"), "");
    EXPECT_EQ(ISO_2Stato(tr, "fr"), "Francia");
    EXPECT_EQ(ISO_2Stato(tr, "ITA"), "ITA");
    // Unlike the lookup by name, the lookup by code ignores case but not blanks. A code it does
    // not find, such as ITA or one with a leading blank, comes back unchanged, whereas an unknown
    // name gives an empty text.
    EXPECT_EQ(ISO_2Stato(tr, " IT"), " IT");
    std::vector<std::string> lista;
    EXPECT_TRUE(PopolaNazioni(tr, lista, 0));
    EXPECT_EQ(lista, (std::vector<std::string>{"Francia", "Italia"}));
    lista = {"vecchia"};
    // With 0 a list that already has entries is left alone and the result is false. With 1 it is
    // replaced, not extended: 2 entries afterwards, not 3.
    EXPECT_FALSE(PopolaNazioni(tr, lista, 0));
    EXPECT_EQ(lista.size(), 1u);
    EXPECT_TRUE(PopolaNazioni(tr, lista, 1));
    EXPECT_EQ(lista.size(), 2u);
}

TEST_F(SchemaAziendaTest, PeriodiConLOpzioneDiDicembreDelDatabase) {
    // An UPDATE changes nothing in an empty table, so this relies on the database already holding
    // its options row.
    Esegui("UPDATE REGISTRI_IVA_OPZIONI SET DICEMBRE_DIVISO = 1, GIORNO_DICEMBRE = 27");
    zel::db::Transaction tr(Db());
    const auto t = CalcolaEsercizioMesi(tr, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
    ASSERT_EQ(t.Righe.size(), 20u);
    EXPECT_EQ(t.Righe[12].ETICHETTA, "Dicembre (28-31)");
    tr.Execute("UPDATE REGISTRI_IVA_OPZIONI SET DICEMBRE_DIVISO = 0");
    // The option is changed between two calls in one transaction, so it has to be read again on
    // each call: 20 rows become 18.
    EXPECT_EQ(CalcolaEsercizioMesi(tr, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)).Righe.size(), 18u);
}
