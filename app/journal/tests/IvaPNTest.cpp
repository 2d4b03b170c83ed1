// VAT of a register slot and VAT competence by document date.
#include <gtest/gtest.h>

#include "app/journal/U_IvaPN.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

// Each row puts one amount in the slot and names it as the field typed; CalcolaAliquota derives
// the other two and the non-deductible part, rounded to cents.
TEST(IvaPN, SlotAmountsFollowTheFieldTyped) {
    const struct {
        const char* nome;
        TCampoIva campo;
        const char *valore, *aliva, *indetr;
        bool corrispettivi;
        int acc;
        const char *imponibile, *imposta, *importo, *ind;
    } casi[] = {
        {"taxable 100 at 22%", TCampoIva::Imponibile, "100", "22", "0", false, 0, "100", "22", "122", "0"},
        {"40% non-deductible", TCampoIva::Imponibile, "100", "22", "40", false, 0, "100", "22", "122", "8.80"},
        {"receipts, gross 100", TCampoIva::Importo, "100", "22", "0", true, 0, "81.97", "18.03", "100", "0"},
        {"receipts, 50% non-deductible", TCampoIva::Importo, "100", "22", "50", true, 0, "81.97", "18.03", "100", "9.02"},
        {"credit note", TCampoIva::Imponibile, "100", "22", "0", false, 1, "-100", "-22", "-122", "0"},
        {"VAT typed", TCampoIva::Imposta, "21.99", "22", "0", false, 0, "100", "21.99", "121.99", "0"},
    };
    for (const auto& c : casi) {
        TImportiIva v;
        // A row carries a single typed amount, so when that is the tax the taxable base must
        // already be in the slot: 100 stays, and the total becomes 100 + 21.99 = 121.99.
        if (c.campo == TCampoIva::Imposta) v.IMPONIBILE = C("100");
        (c.campo == TCampoIva::Imponibile ? v.IMPONIBILE : c.campo == TCampoIva::Importo ? v.IMPORTO : v.IMPOSTA) =
            C(c.valore);
        // With receipts the tax is taken out of the gross: 100 / 1.22 = 81.97, leaving 18.03 as
        // tax, of which 50% rounds to 9.02. An `acc` of 1 turns the signs negative.
        const TImportiIva r = CalcolaAliquota(v, c.campo, C(c.aliva), C(c.indetr), c.corrispettivi, c.acc);
        EXPECT_EQ(r.IMPONIBILE, C(c.imponibile)) << c.nome;
        EXPECT_EQ(r.IMPOSTA, C(c.imposta)) << c.nome;
        EXPECT_EQ(r.IMPORTO, C(c.importo)) << c.nome;
        EXPECT_EQ(r.ImpostaIND, C(c.ind)) << c.nome;
    }
}

TEST(IvaPN, CompetenceByDocumentDate) {
    using zel::EncodeDate;
    // The deadline is the end of a month plus 16 days, put off to the next working day: 30
    // November gives Saturday 16 December, hence Monday 18.
    EXPECT_EQ(ScadenzaCompetenzaDF(EncodeDate(2023, 11, 10), "T"), EncodeDate(2023, 12, 18));  // 16 Dec is a Saturday
    EXPECT_EQ(ScadenzaCompetenzaDF(EncodeDate(2001, 3, 20), "M"), EncodeDate(2001, 4, 17));   // Easter Monday
    EXPECT_EQ(ScadenzaCompetenzaDF(EncodeDate(2023, 1, 31), "T"), EncodeDate(2023, 3, 16));
    // The end of the month moved on one month keeps its day: 28 March, 30 April.
    EXPECT_EQ(ScadenzaCompetenzaDF(EncodeDate(2023, 2, 10), "T"), EncodeDate(2023, 4, 13));
    // 31 March moved on a month is 30 April, and 16 days later is 16 May.
    EXPECT_EQ(ScadenzaCompetenzaDF(EncodeDate(2023, 3, 10), "T"), EncodeDate(2023, 5, 16));
    const struct {
        zel::TDateTime df, dr;
        int tipo;
        const char* regime;
        bool atteso;
    } casi[] = {
        {EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 16), 1, "M", true},
        {EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 17), 1, "M", false},
        {EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 1), 2, "M", false},     // a sales entry never
        {EncodeDate(2023, 12, 5), EncodeDate(2023, 12, 20), 1, "M", false},  // the deadline is next year
    };
    // The deadline day itself still counts: 16 February passes, 17 February doesn't. The December
    // row is registered before its deadline of 16 January, yet fails because that falls in another
    // year.
    for (const auto& c : casi) EXPECT_EQ(ControllaDF(c.df, c.dr, c.tipo, c.regime), c.atteso) << zel::DateToStr(c.dr);
}

}  // namespace
}  // namespace zelvora::test
