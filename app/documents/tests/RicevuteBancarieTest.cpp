// The CBI bank-receipts file against records written out by hand from the
// published layout (position, text), and the receipts that stop the file.
#include <gtest/gtest.h>

#include "app/documents/U_RicevuteBancarie.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

// A record of 120 blanks with each text at its 1-based position.
std::string Record(std::initializer_list<std::pair<int, std::string>> campi) {
    // Each text overwrites as many blanks as it is long, so the record stays at 120 as long as the
    // text ends within it. {2, "IB"} fills indexes 1 and 2 and leaves index 0 blank.
    std::string r(120, ' ');
    for (const auto& [pos, testo] : campi) r.replace(static_cast<std::size_t>(pos - 1), testo.size(), testo);
    return r;
}

class RicevuteBancarie : public ::testing::Test {
protected:
    // Only what the tests vary is a parameter. Some fixed values are deliberately not in file
    // form: ABI "5034" must come out as "05034", and the tax code must lose its "IT" and its
    // blanks to become "0123456789".
    TEffettoRiba Effetto(int id, int cli, const char* rag, zel::TDateTime scad, const char* imp, const char* ndoc) {
        TEffettoRiba e;
        e.ID_SCADFA = id;
        e.ID_CHI = cli;
        e.RAG = rag;
        e.SCAD = scad;
        e.IMPOR = C(imp);
        e.NDOC = ndoc;
        e.DATDOC = zel::EncodeDate(2025, 1, 10);
        e.ABI = "5034";
        e.CAB = "11701";
        e.INDI = "Via Po 3";
        e.CAP = "10121";
        e.LOCALITA = "Torino";
        e.PROV = "TO";
        e.CFIS = "IT 01234 56789";
        return e;
    }
    // Bank codes of four digits, which the file must fill with a leading zero to five. Tests may
    // change these members freely, since googletest builds a new fixture object for each test.
    TBancaRiba banca{"3069", "9400", "1000/123"};
    TAziendaRiba azienda{"Zelvora Demo Srl", "Via Roma 1", "20100 Milano", "MI", "Italia", "IT01234567890"};
    TOpzioniRiba opzioni{"A1B2C", true, false, zel::EncodeDate(2025, 1, 15)};
    const zel::TDateTime gen31 = zel::EncodeDate(2025, 1, 31), feb28 = zel::EncodeDate(2025, 2, 28);
};

TEST_F(RicevuteBancarie, TwoBillsOfOneDebtorAndDateMakeOneReceiptAndTheFileMatchesTheLayout) {
    // Bills 1 and 2 share customer and due date and merge into one receipt of 1.05 + 2.00 = 3.05,
    // written in cents as 305. Bill 3 makes the second receipt, of 1000 cents.
    const std::vector<TEffettoRiba> effetti{Effetto(1, 7, "Rossi Spa", gen31, "1.05", "12"),
                                            Effetto(2, 7, "Rossi Spa", gen31, "2.00", "13"),
                                            Effetto(3, 8, "Bianchi Srl", feb28, "10.00", "14")};
    const TFileRiba f = CreaFileRiba(effetti, banca, azienda, opzioni);
    const std::string ditta20 = "Zelvora Demo Srl    ";
    // One IB record, seven records (14 to 70) for each of the two receipts, and one EF record: 16
    // in all. EF repeats that count, the 2 receipts and the total of 305 + 1000 = 1305 cents. The
    // 50 record gives the invoice date for a single bill, but only the joined numbers for merged
    // ones.
    const std::vector<std::string> atteso{
        Record({{2, "IB"}, {4, "A1B2C"}, {9, "03069"}, {14, "150125"}, {20, ditta20}, {114, "E"}}),
        Record({{2, "14"}, {4, "0000001"}, {23, "310125"}, {29, "30000"}, {34, "0000000000305"}, {47, "-"},
                {48, "03069"}, {53, "09400"}, {58, "    1000/123"}, {70, "05034"}, {75, "11701"}, {92, "A1B2C"},
                {97, "4"}, {120, "E"}}),
        Record({{2, "20"}, {4, "0000001"}, {11, "Zelvora Demo Srl"}, {35, "Via Roma 1"}, {59, "20100 Milano MI"},
                {83, "Italia"}}),
        Record({{2, "30"}, {4, "0000001"}, {11, "Rossi Spa"}, {71, "0123456789"}}),
        Record({{2, "40"}, {4, "0000001"}, {11, "Via Po 3"}, {41, "10121"}, {46, " Torino TO"}}),
        Record({{2, "50"}, {4, "0000001"}, {11, "Fattura n. 12 + 13"}, {101, "01234567890"}}),
        Record({{2, "51"}, {4, "0000001"}, {11, "0000000001"}, {21, ditta20}, {56, "0000000000000000"}}),
        Record({{2, "70"}, {4, "0000001"}, {101, "02"}}),
        Record({{2, "14"}, {4, "0000002"}, {23, "280225"}, {29, "30000"}, {34, "0000000001000"}, {47, "-"},
                {48, "03069"}, {53, "09400"}, {58, "    1000/123"}, {70, "05034"}, {75, "11701"}, {92, "A1B2C"},
                {97, "4"}, {120, "E"}}),
        Record({{2, "20"}, {4, "0000002"}, {11, "Zelvora Demo Srl"}, {35, "Via Roma 1"}, {59, "20100 Milano MI"},
                {83, "Italia"}}),
        Record({{2, "30"}, {4, "0000002"}, {11, "Bianchi Srl"}, {71, "0123456789"}}),
        Record({{2, "40"}, {4, "0000002"}, {11, "Via Po 3"}, {41, "10121"}, {46, " Torino TO"}}),
        Record({{2, "50"}, {4, "0000002"}, {11, "Fattura n. 14 del 10/01/2025"}, {101, "01234567890"}}),
        Record({{2, "51"}, {4, "0000002"}, {11, "0000000002"}, {21, ditta20}, {56, "0000000000000000"}}),
        Record({{2, "70"}, {4, "0000002"}, {101, "02"}}),
        Record({{2, "EF"}, {4, "A1B2C"}, {9, "03069"}, {14, "150125"}, {20, ditta20}, {46, "0000002"},
                {53, "000000000001305"}, {68, "000000000000000"}, {83, "0000016"}, {114, "E"}}),
    };
    // A fatal check, because the loop below indexes both lists by the length of the expected one.
    ASSERT_EQ(f.Righe.size(), atteso.size());
    for (std::size_t i = 0; i < atteso.size(); ++i) EXPECT_EQ(f.Righe[i], atteso[i]) << "record " << i + 1;
    // These are the keys of the bills, not of the receipts: three bills went into two receipts.
    EXPECT_EQ(f.Presentati, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.Ricevute, 2);
    EXPECT_TRUE(f.Avvisi.empty());
    const std::string testo = TestoFileRiba(f);
    // Each record is followed by CR LF, the last one included, so a line takes 120 + 2 characters.
    EXPECT_EQ(testo.size(), 16u * 122u);
    EXPECT_EQ(testo.substr(120, 2), "\r\n");

    // Without grouping every bill is its own receipt.
    opzioni.Raggruppamento = false;
    opzioni.RichiestaEsito = true;
    const TFileRiba g = CreaFileRiba(effetti, banca, azienda, opzioni);
    // Three receipts of seven records, plus IB and EF.
    EXPECT_EQ(g.Righe.size(), 23u);
    // Offset 22 is position 23 of the layout: six characters of due date, five of "30000",
    // thirteen of amount in cents and the sign.
    EXPECT_EQ(g.Righe[1].substr(22, 25), "310125300000000000000105-");  // 1.05 due 31/01/2025
    EXPECT_EQ(g.Righe[5].substr(10, 40), Record({{1, "Fattura n. 12 del 10/01/2025"}}).substr(0, 40));
    // Asking for the outcome turns the "02" of the 70 record into "01".
    EXPECT_EQ(g.Righe[7].substr(100, 2), "01");
}

TEST_F(RicevuteBancarie, ValuesAreCutToTheirFieldsAndTheVatNumberLosesItsPrefix) {
    TEffettoRiba e = Effetto(1, 7, "", gen31, "1.05", "12");
    e.RAG = std::string(70, 'R');
    e.INDI = std::string(40, 'I');
    // Longer than the 12 characters of the account field: the last 12 are kept, whereas names lose
    // their end.
    banca.CCORR = "IT60X0542811101000000123456";
    // Without the "IT" prefix here, so that stripping it is shown to leave a bare number whole.
    azienda.PIVA = "01234567890";
    const TFileRiba f = CreaFileRiba({e}, banca, azienda, opzioni);
    // The 70-character name and the 40-character street must not push later fields along or
    // lengthen the record.
    for (const std::string& r : f.Righe) EXPECT_EQ(r.size(), 120u) << r;
    EXPECT_EQ(f.Righe[1].substr(57, 12), "000000123456");
    EXPECT_EQ(f.Righe[3].substr(10, 60), std::string(60, 'R'));
    // The field is 16 wide: the 11 digits stand at the left and five blanks follow.
    EXPECT_EQ(f.Righe[5].substr(100, 16), "01234567890     ");
}

TEST_F(RicevuteBancarie, AReceiptTheBankWouldRejectStopsTheWholeFile) {
    // Each case spoils one field of an otherwise good bill. "IT  " has nothing left once prefix
    // and blanks are gone, and the long tax code has 17 characters, one over the limit.
    const struct {
        const char* caso;
        std::function<void(TEffettoRiba&)> guasta;
        const char* messaggio;
    } casi[] = {
        {"no tax code", [](TEffettoRiba& e) { e.CFIS = "IT  "; }, "Manca il codice fiscale del cliente Rossi Spa!"},
        {"tax code too long", [](TEffettoRiba& e) { e.CFIS = "RSSMRA80A01H501UX"; },
         "Il codice fiscale del cliente Rossi Spa supera i 16 caratteri !"},
        {"short postcode", [](TEffettoRiba& e) { e.CAP = "2010"; }, "Il CAP del cliente Rossi Spa è sbagliato !"},
        {"bank without CAB", [](TEffettoRiba& e) { e.CAB = ""; }, "Mancano ABI e CAB della banca del cliente Rossi Spa !"},
        {"negative total", [](TEffettoRiba& e) { e.IMPOR = C("-1"); },
         "Il totale della Fattura n. 12 del 10/01/2025 è negativo, non è possibile eseguire la presentazione degli "
         "effetti !"},
    };
    for (const auto& c : casi) {
        // Built anew for each case, so one case's damage does not reach the next. The second bill
        // stays good, yet no file may come out.
        std::vector<TEffettoRiba> effetti{Effetto(1, 7, "Rossi Spa", gen31, "1.05", "12"),
                                          Effetto(3, 8, "Bianchi Srl", feb28, "10.00", "14")};
        c.guasta(effetti[0]);
        try {
            CreaFileRiba(effetti, banca, azienda, opzioni);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.caso << ": file written";
        } catch (const ERiba& e) {
            EXPECT_EQ(std::string(e.what()), c.messaggio) << c.caso;
        }
    }
}

TEST_F(RicevuteBancarie, ACompanyBankWithoutCodesIsSaidAndLeftBlank) {
    // Only the CAB is missing, but the ABI is left blank too, both in the IB record and in the 14
    // record.
    banca.CAB = "";
    const TFileRiba f = CreaFileRiba({Effetto(1, 7, "Rossi Spa", gen31, "1.05", "12")}, banca, azienda, opzioni);
    // Said once, and the file is still made, unlike a customer's bank without a CAB, which throws.
    EXPECT_EQ(f.Avvisi, (std::vector<std::string>{"Inserire ABI e CAB in questa banca !"}));
    EXPECT_EQ(f.Righe[0].substr(8, 5), "     ");
    EXPECT_EQ(f.Righe[1].substr(47, 10), "          ");
    // The customer's bank codes are still written: "05034" followed by "11701".
    EXPECT_EQ(f.Righe[1].substr(69, 10), "0503411701");
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

// The bills list over P_RIBA on a copy of the template company: what is to do,
// parking a bill (never a bank's key) and presenting bills to a bank.
class EffettiRibaTest : public test::RecordTest {};

TEST_F(EffettiRibaTest, ParkedAndPresentedBillsLeaveTheToDoListAndShowUnderAll) {
    // The template's terms 3 "Ri.Ba. 30 gg f.m." (bank bills) and 2 "Bonifico 30 gg d.f.".
    Esegui({
        "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, CCORR, D) VALUES (1, 'Banca Uno', '03069', '09400', '1000/1', 0)",
        "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, CCORR, D) VALUES (2, 'Banca chiusa', '01005', '01600', '9', 1)",
        "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_BAN, CFIS, CAP) VALUES (7, 'Rossi', '3000000007', 1, 'RSSMRA80A01H501U', '10121')",
        "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (1, 0, '2025-02-28', 0, 10, 0, 7, 3, '2')",
        "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (2, 0, '2025-01-31', 0, 1.05, 0, 7, 3, '1')",
        "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (3, 0, '2025-01-31', 0, 5, 0, 7, 2, '3')",
        "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (4, 0, '2025-01-31', 1, 5, 0, 7, 3, '4')",
    });
    // Reads the list from the database on each call, so it shows the effect of the changes made in
    // between.
    const auto ids = [this](bool tutte) {
        std::vector<int> v;
        for (const TRigaEffetto& r : EffettiRiba(amb, tutte)) v.push_back(r.E.ID_SCADFA);
        return v;
    };
    EXPECT_EQ(ids(false), (std::vector<int>{2, 1}));  // by due date; supplier and non-RiBa terms left out
    // Taken by value, since the list it comes from is a temporary that ends with this statement.
    const TRigaEffetto r = EffettiRiba(amb, false).front();
    EXPECT_EQ(r.E.IMPOR, C("1.05"));
    // The bill has ID_BAN 0, so the bank shown is the customer's own, bank 1.
    EXPECT_EQ(r.E.ABI, "03069");
    EXPECT_EQ(r.BANCA, "Banca Uno");
    EXPECT_EQ(r.PAGAME, "Ri.Ba. 30 gg f.m.");

    // -1 parks the bill: it is stored in ID_BAN, where a bank's key would go, and takes the bill
    // off the to-do list.
    ImpostaBancaEffetto(amb, 2, -1);
    EXPECT_EQ(ids(false), (std::vector<int>{1}));
    EXPECT_EQ(Intero("SELECT ID_BAN FROM SCADFA WHERE ID_SCADFA = 2"), -1);
    SegnaPresentati(amb, 1, {1});
    EXPECT_TRUE(ids(false).empty());
    // Both the parked and the presented bill are still listed here, again by due date.
    EXPECT_EQ(ids(true), (std::vector<int>{2, 1}));
    // 0 clears the bank, which makes the bill due for presenting again; bill 2 stays parked.
    ImpostaBancaEffetto(amb, 1, 0);  // back to do
    EXPECT_EQ(ids(false), (std::vector<int>{1}));

    const std::vector<TBancaAzienda> b = BancheAzienda(amb);
    // Bank 2, entered with D = 1, is left out.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].Codici.CCORR, "1000/1");
}

}  // namespace
}  // namespace zelvora
