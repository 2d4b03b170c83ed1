// The quick entry of a purchase invoice: template, line arithmetic, checks and
// the transfer into the journal-entry editor, on a template copy.
#include <gtest/gtest.h>

#include "app/journal/U_PnVeloce.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {
namespace {

// On the template's quick purchase (causal 22): supplier, VAT, goods and services at 22 %.
class PnVeloceTest : public JournalTest {
protected:
    // Questions are answered yes and land in the same list as the notices, so avvisi.back() is the
    // latest text of either kind.
    TDialoghiPN Dialoghi() {
        TDialoghiPN d;
        d.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        d.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            avvisi.push_back(t);
            return true;
        };
        return d;
    }
    // Messages of the quick entry go to the list the editor's dialogs also use. The callback holds
    // the fixture pointer, so the object must not outlive the test.
    TPnVeloce Veloce() { return TPnVeloce(amb, [this](const std::string& t) { avvisi.push_back(t); }); }
};

TEST_F(PnVeloceTest, TheTemplateGivesSupplierVatAndCostLines) {
    auto v = Veloce();
    v.SetID_CAUS(22);
    EXPECT_EQ(v.PN.Registro_Iva, "Registro IVA acquisti");
    EXPECT_EQ(v.CCO_IVA, "250201");
    EXPECT_EQ(v.DA_IVA, "D");
    EXPECT_EQ(v.DA_FORN, "A");
    ASSERT_EQ(v.PNCONT.size(), 2u);
    EXPECT_EQ(v.PNCONT[0].CCO_DES, "Merci c/acquisti");
    EXPECT_EQ(v.PNCONT[0].IVA, C("22"));
    v.SetID_CAUS(22);  // the same causal again: nothing more
    EXPECT_EQ(v.PNCONT.size(), 2u);
}

TEST_F(PnVeloceTest, LineAmountsFollowTheFieldTyped) {
    // The field typed decides the rounding. Rate 50 on a gross of 100: 100 / 1.22 gives 81.97, the
    // tax is the rest, 18.03, and half of it stays at 9.015. Typing the taxable 81.97 gives the
    // same tax, but the half is rounded to 9.02.
    const struct {
        int iva;
        TCampoVeloce campo;
        const char *valore, *imponibile, *imposta, *importo, *ind;
    } casi[] = {
        {7, TCampoVeloce::Imponibile, "100", "100", "22", "122", "0"},
        {7, TCampoVeloce::Importo, "122", "100", "22", "122", "0"},
        {50, TCampoVeloce::Importo, "100", "81.97", "18.03", "100", "9.015"},
        {50, TCampoVeloce::Imponibile, "81.97", "81.97", "18.03", "100", "9.02"},
    };
    for (const auto& c : casi) {
        auto v = Veloce();
        v.AggiungiRiga();
        v.SetID_IVA(0, c.iva);
        v.SetImporto(0, c.campo, C(c.valore));
        EXPECT_EQ(v.PNCONT[0].IMPONIBILE, C(c.imponibile)) << c.valore;
        EXPECT_EQ(v.PNCONT[0].IMPOSTA, C(c.imposta)) << c.valore;
        EXPECT_EQ(v.PNCONT[0].IMPORTO, C(c.importo)) << c.valore;
        EXPECT_EQ(v.PNCONT[0].IMPOSTA_IND, C(c.ind)) << c.valore;
    }
    // The tax typed by hand leaves the gross amount and moves the register lines.
    auto v = Veloce();
    v.AggiungiRiga();
    v.SetID_IVA(0, 7);
    v.SetImporto(0, TCampoVeloce::Imponibile, C("100"));
    v.SetImporto(0, TCampoVeloce::Imposta, C("21"));
    // 100 plus the typed 21 would make 121; the gross is expected to stay at the 122 worked out
    // before.
    EXPECT_EQ(v.PNCONT[0].IMPORTO, C("122"));
    ASSERT_EQ(v.REIV.size(), 1u);
    EXPECT_EQ(v.REIV[0].IMPOSTA, C("21"));
    v.SetID_PAG(1);
    EXPECT_TRUE(v.SCADFA.empty());  // no document date yet
    // Setting the date is enough to produce the due date, with no further call: the payment chosen
    // earlier is kept until then.
    v.SetDATDOC(zel::EncodeDate(2024, 3, 5));
    EXPECT_EQ(v.SCADFA.size(), 1u);
}

TEST_F(PnVeloceTest, TheTransferWritesABalancedEntryIntoTheEditor) {
    TPrimaNota e(amb, Dialoghi(), {});
    // Inserimento starts the entry from this causal, so it has to be set first.
    e.CausaleDefault = 22;
    e.Inserimento();
    EXPECT_EQ(e.RegVeloce, 1);
    auto v = Veloce();
    v.SetID_CAUS(22);
    EXPECT_FALSE(v.Controlla());
    EXPECT_EQ(avvisi.back(), "Inserire il fornitore !");
    v.SetID_FOR(9);
    v.PN.NDOCALFA = "A/9";
    v.SetDATDOC(zel::EncodeDate(2024, 3, 5));
    ASSERT_TRUE(v.Controlla());
    v.SetImporto(0, TCampoVeloce::Imponibile, C("100"));
    v.SetImporto(1, TCampoVeloce::Imponibile, C("-50"));
    // Taxable 100 carries 22 of VAT and -50 carries -11. The supplier is credited 122 - 61 = 61
    // and the VAT account debited 22 - 11 = 11. With the costs, debits are 100 + 11 and credits 61
    // + 50, 111 on both sides.
    ASSERT_TRUE(v.TrasferisciInPrimaNota(&e));
    const auto& righe = e.PN().PNCONT;
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_EQ(righe[0].R.CCO(), "7000000009");
    EXPECT_EQ(righe[0].AVERE, C("61"));
    EXPECT_EQ(righe[2].R.DARAV(), "A");  // a negative taxable amount on the other side
    EXPECT_EQ(righe[2].AVERE, C("50"));
    EXPECT_EQ(righe[3].DARE, C("11"));
    ASSERT_EQ(e.PN().REIV.size(), 1u);
    EXPECT_EQ(e.PN().REIV[0].R.IMPORTO(), C("61"));
    EXPECT_EQ(e.PN().SCADFA.size(), 1u);
    ASSERT_TRUE(e.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 42);

    // Half the VAT not deductible: reversed on the VAT account and added to the cost.
    Esegui({"Update CAUSCOL Set ID_IVA = 50 Where ID_CAUS = 22 And CCO = '910000'"});
    e.Inserimento();
    auto n = Veloce();
    // A new object is needed to pick up the changed template rate, because repeating the causal on
    // the old one adds nothing.
    n.SetID_CAUS(22);
    n.SetID_FOR(9);
    n.PN.NDOCALFA = "A/10";
    n.SetDATDOC(zel::EncodeDate(2024, 3, 5));
    n.SetImporto(0, TCampoVeloce::Imponibile, C("100"));
    ASSERT_TRUE(n.TrasferisciInPrimaNota(&e));
    const auto& r = e.PN().PNCONT;
    // Debits are 100 + 22 + 11 and credits 122 + 11. The last two lines move the non-deductible
    // half of the VAT to the cost account without touching the supplier's 122.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3].R.CCO(), "250201");
    EXPECT_EQ(r[3].AVERE, C("11"));
    EXPECT_EQ(r[4].R.CCO(), "910000");
    EXPECT_EQ(r[4].DARE, C("11"));
    ASSERT_TRUE(e.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());

    // An editor closed meanwhile.
    EXPECT_FALSE(n.TrasferisciInPrimaNota(nullptr));
    EXPECT_EQ(avvisi.back(), "La finestra della prima nota di origine è stata chiusa !");
}

}  // namespace
}  // namespace zelvora::test
