// The journal search and preferences, opened from the entry window's navigator:
// the search procedure's filters, "Vai" into the editor, and each preference
// written at once where the program reads it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_Contratti.h"
#include "app/journal/U_CassettoPN.h"
#include "app/journal/testing/FixturePN.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/journal/windows/U_AlberoBilancioFinestra.h"
#include "app/journal/windows/U_AlberoPrimaNotaFinestra.h"
#include "app/journal/windows/U_BrogliaccioFinestra.h"
#include "app/journal/windows/U_CassettoPNFinestra.h"
#include "app/journal/windows/U_ControlloIncassiIvaPerCassaFinestra.h"
#include "app/journal/windows/U_ControlloIvaPerCassaFinestra.h"
#include "app/journal/windows/U_ControlloPNFinestra.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/journal/windows/U_MancatiIncassiPagamentiFinestra.h"
#include "app/reports/U_ModuloReport.h"
#include "app/journal/windows/U_FormPNFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/tests/PrimaNotaAperta.h"
#include "app/journal/windows/U_RicercaPrimaNotaFinestra.h"
#include "app/vat/windows/U_ControlloSchedaContabile.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

// Four rules show in the expected values: the text is trimmed, put in upper case (accents too,
// "àb" gives "ÀB%"), each star becomes "%", and one "%" is added at the end so that the text
// matches as a beginning.
TEST(PatternDescrizionePN, EveryStarIsAWildcard) {
    // The double "%%" in "RO%SS%%" is the typed final star followed by the added one. In a LIKE
    // pattern two in a row match the same as one, so it does not alter what is found.
    const std::pair<const char*, const char*> casi[] = {{"ro*ss*", "RO%SS%%"},   {"  rossi ", "ROSSI%"},
                                                        {"*fattura", "%FATTURA%"}, {"*rossi*", "%ROSSI%%"},
                                                        {"àb", "ÀB%"}};
    // The typed text is streamed into the message because all the pairs share this line, and the
    // line number alone would not tell which one failed.
    for (const auto& [testo, atteso] : casi) EXPECT_EQ(PatternDescrizionePN(testo), atteso) << testo;
}

// Adds to the open entry window a question dialog answered by the test itself, and two shortcuts:
// one runs the search procedure directly, the other goes through the navigator's button. Tests
// read domande to see what was asked and set conferma to choose the reply.
class PreferenzePN : public PrimaNotaAperta {
protected:
    // The lambda holds this and reads conferma at the moment of the question, so one test can
    // refuse first and accept later without replacing the dialog.
    void Ambiente(TAmbientePrimaNota& a) override {
        a.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            domande.push_back(t);
            return conferma;
        };
    }
    // Keeps the rows in the order in which the search returns them, so the comparisons below check
    // the order as well as the choice of entries.
    std::vector<int> Trovate(const TFiltriRicercaPN& f) {
        std::vector<int> v;
        for (const TRigaRicercaPN& r : CercaPrimaNota(amb, f)) v.push_back(r.NREG);
        return v;
    }
    // Returns null when no search window is registered or when the instance is of another class;
    // callers assert on it before touching its controls.
    TFRicercaPrimaNota* Ricerca() {
        pn->NAV->cerca->Click();
        return dynamic_cast<TFRicercaPrimaNota*>(IstanzaFinestra("TFRicercaPrimaNota"));
    }
    // Holds the first string of each question, in the order asked. It is not emptied between
    // steps, so a test that asks several times looks at back().
    std::vector<std::string> domande;
    // Starts as a refusal: a test that wants a deletion or a save to go through must set it to
    // true first.
    bool conferma = false;
};

// Calls the search without any window. The filter structure starts empty, which finds all three
// entries, and is reset with {} between groups so that an earlier condition does not narrow the
// next one.
TEST_F(PreferenzePN, TheSearchProcedureFiltersAndNamesItsColumns) {
    TFiltriRicercaPN f;
    EXPECT_EQ(Trovate(f), (std::vector<int>{1, 2, 3}));
    // Any case, beginning with the text; each star stands for any text.
    f.Descrizione = "ro*ss*";
    EXPECT_EQ(Trovate(f), (std::vector<int>{1, 2, 3}));
    // The leading star is needed here: without it the pattern would be FORNITURE%% and match only
    // descriptions that begin with the word.
    f.Descrizione = "*forniture*";
    EXPECT_EQ(Trovate(f), (std::vector<int>{1}));
    f.Descrizione = "*giro*";
    EXPECT_EQ(Trovate(f), (std::vector<int>{3}));
    // Finds the same three as "ro*ss*", since the search adds the final wildcard itself: the
    // pattern is RO%SS%.
    f.Descrizione = "ro*ss";
    EXPECT_EQ(Trovate(f), (std::vector<int>{1, 2, 3}));
    // Becomes R%SS ACQ%. Against "Ro*ss acquisto" the first wildcard takes "o*" and the last one
    // "uisto"; the other two descriptions lack "ss acq".
    f.Descrizione = "r*ss acq";
    EXPECT_EQ(Trovate(f), (std::vector<int>{2}));
    f = {};
    f.ID_CONTRATTI = 5;
    EXPECT_EQ(Trovate(f), (std::vector<int>{1}));
    f = {};
    // The account is not a field of the entry's heading: entry 3 is found through its line on
    // 900101.
    f.CCO = "900101";
    EXPECT_EQ(Trovate(f), (std::vector<int>{3}));
    f = {};
    f.NREG = "abc";  // no number: nothing
    EXPECT_EQ(Trovate(f), (std::vector<int>{}));
    f = {};
    // Two filters at once. Protocol number 41 belongs to entry 902, and the payment chosen here is
    // the one shown below as "30-60-90".
    f.NPROT = "41";
    f.ID_PAG = 20;
    const auto r = CercaPrimaNota(amb, f);
    // An assertion rather than an expectation, because the lines after it read r[0] and an empty
    // result would be indexed out of range.
    ASSERT_EQ(r.size(), 1u);
    // From here on the row is checked for readable text: the causal, the subject's name and kind,
    // the payment and the VAT register come back as descriptions, not as the ids they were
    // filtered by.
    EXPECT_EQ(r[0].CAUSALE, "Fattura di acquisto");
    EXPECT_EQ(r[0].DESCRIZIONE, "Ro*ss acquisto");
    EXPECT_EQ(r[0].NOME, "Bianchi");
    EXPECT_EQ(r[0].CHI, "Fornitore");
    EXPECT_EQ(r[0].PAGAMENTO, "30-60-90");
    EXPECT_EQ(r[0].REGISTROIVA, "Registro IVA acquisti");
}

// Follows one search window through its life: filters rerun the search, "Vai" moves the editor and
// closes the window, a second window reads the remembered choice back, and an entry being typed
// blocks the move.
TEST_F(PreferenzePN, SearchFromTheNavigatorGoesToTheEntryAndRemembersStayOpen) {
    TFRicercaPrimaNota* s = Ricerca();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->DsRisultato->DataSet()->RecordCount(), 3);
    // A supplier after a customer: the customer goes, the search is by supplier.
    s->DsFiltri->DataSet()->FieldByName("ID_CLI").SetValue(7);
    EXPECT_EQ(s->NomeCliente->Caption(), "Rossi");
    EXPECT_EQ(s->DsRisultato->DataSet()->RecordCount(), 1);
    // Customer and supplier exclude each other. Were customer 7 kept beside supplier 9, the two
    // conditions would have to hold together on one entry; instead the field is null again and its
    // caption is empty.
    s->DsFiltri->DataSet()->FieldByName("ID_FOR").SetValue(9);
    EXPECT_TRUE(s->DsFiltri->DataSet()->FieldByName("ID_CLI").IsNull());
    EXPECT_EQ(s->NomeCliente->Caption(), "");
    ASSERT_EQ(s->DsRisultato->DataSet()->RecordCount(), 1);
    EXPECT_EQ(s->DsRisultato->DataSet()->FieldByName("NREG").AsInteger(), 2);
    // Delete on a filter empties it; then the supplier once more.
    s->Fornitore->SetFocus();
    Word canc = VK_DELETE;
    s->FormKeyDown(canc, TShiftState{});
    EXPECT_EQ(s->DsRisultato->DataSet()->RecordCount(), 3);
    // Brings the list back to entry 2 alone, so that row 0 clicked below is certainly entry 902.
    s->DsFiltri->DataSet()->FieldByName("ID_FOR").SetValue(9);
    // "Vai" shows the entry; unchecked, the search closes and remembers it.
    s->chkRimani->SetChecked(false);
    s->Risultato->UserCellClick(0, 0);
    EXPECT_EQ(pn->Editor().PN().Pn.ID_PN(), 902);
    // The window does not vanish inside the click: its closing is completed by the posted
    // messages, and the registry gives null only after they have run.
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFRicercaPrimaNota"), nullptr);
    // The default passed is 1, the opposite of what is expected, so a key that was never written
    // would fail the check instead of passing by chance.
    EXPECT_EQ(zel::ini::TIniFile((cartella / "Zelvora.ini").string()).ReadInteger("FRicercaPrimaNota", "r", 1), 0);
    s = Ricerca();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->chkRimani->Checked());
    // While an entry is typed "Vai" warns and leaves it alone.
    pn->NuovoClick();
    s->NREG->SetText("3");
    s->VaiClick();
    EXPECT_EQ(avvisi.back(), "Salvare la scrittura prima di passare ad un'altra");
    // The box is still unchecked, yet the window stays: it closes after a successful move, not
    // after a refused one.
    EXPECT_NE(IstanzaFinestra("TFRicercaPrimaNota"), nullptr);
}

// Changes the controls of the preferences window one by one and reads the database straight after
// each, with no save in between. The last two parts cover what is written on closing and the one
// setting that lives in the workstation's ini.
TEST_F(PreferenzePN, EachPreferenceIsWrittenAtOnce) {
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->DataInizio->SetText("01/07/2024");
    // The end date is worked out from the start: one year later less a day, so 01/07/2024 gives
    // 30/06/2025. Both dates are then stored, in two separate rows of APP.
    c->DataInizioChange();
    EXPECT_EQ(c->DataFine->Text(), "30/06/2025");
    EXPECT_EQ(Testo("Select VARIE From APP Where ID = 8"), "01/07/2024");
    EXPECT_EQ(Testo("Select VARIE From APP Where ID = 82"), "30/06/2025");
    // What is stored is a letter, not the position in the list: the choice at index 1 is written
    // as "T". ContSemp below instead stores "1" for its index 1.
    c->RegimeIva->UserSelect(1);
    EXPECT_EQ(Testo("Select REGIME_IVA From REGISTRI_IVA_OPZIONI"), "T");
    c->IvaPerCassa->Click();
    EXPECT_EQ(Testo("Select VARIE From APP Where ID = 96"), "1");
    c->ContSemp->UserSelect(1);
    EXPECT_EQ(Testo("Select VARIE From APP Where ID = 61"), "1");
    // The purchase registers' counters: a posted row is written.
    ASSERT_EQ(c->Registri->DataSource()->DataSet()->RecordCount(), 2);
    // Row 0 is the register with ID_REG 2, as the query after the closing shows. The edit goes
    // through the grid, so it is the posting of the row that must reach the table.
    ASSERT_TRUE(c->Registri->UserEditCell(0, 1, "55"));
    // Closing keeps what is still being typed.
    c->DataFine->SetText("31/05/2025");
    c->Close();
    // Lets the closing finish before the database is read and before a second preferences window
    // is asked for.
    app.ProcessPosted();
    EXPECT_EQ(Intero("Select NPROT From REGISTRI_IVA Where ID_REG = 2"), 55);
    EXPECT_EQ(Testo("Select VARIE From APP Where ID = 82"), "31/05/2025");
    // The lock setting shows the padlock and is kept by the workstation.
    EXPECT_FALSE(pn->Lucchetto->Visible());
    // The pointer is taken again because the window it referred to has been closed.
    c = Cassetto();
    c->PotereBlocco->Click();
    EXPECT_TRUE(pn->Lucchetto->Visible());
    // A new TVariabiliINI built on the folder reads the setting from the file, which shows that it
    // was saved and not just kept in the running program's variables.
    EXPECT_EQ(TVariabiliINI(cartella.string() + "/").PotereBloccoPN(), 1);
}

// Runs the two bulk operations of the preferences window on rows made to be changed beside rows
// that must survive, then checks both sides. The last digits of a subject's sub-account are its
// id: 3000000007 is customer 7, 7000000009 supplier 9.
TEST_F(PreferenzePN, MaintenanceAndProtocolRemovalTouchOnlyWhatTheyShould) {
    // The sub-accounts of the firm's customer (under an old name) and supplier; the template's purchase causal
    // asks for a protocol number, its sales and giro causals do not.
    Esegui({"INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9101, '3000000007', 'Rossi vecchio')",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9102, '7000000009', 'Bianchi')",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, CAUSALE, RIVA) VALUES (904, 4, '2024-03-04', 21, 2, 'x', 0)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA) VALUES (9041, 904, 7, 10, 2.2)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA) VALUES (9011, 901, 7, 10, 2.2)",
            // Printed in the journal book: its protocol number stays.
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, CAUSALE, NPROT, RIVA, STAMPATO) "
            "VALUES (905, 5, '2024-03-05', 21, 2, 'y', 8, 0, 1)"});
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    // The reply is prepared before the click because the maintenance asks while it is running, and
    // the test gets control back only when it has finished.
    finestre->Answer(mrOk);
    c->ManutenzioneClick();
    EXPECT_EQ(Testi(), std::vector<std::string>{"Manutenzione eseguita"});
    // The customer's present name replaces the old one on the sub-account, matched by the id
    // within the account number.
    EXPECT_EQ(Testo("Select DES From PDC_IT Where ID_PDC = 9101"), "Rossi");
    // Entry 904 was inserted with RIVA 0 and a VAT line that does not belong to it; that line
    // goes. The similar line given to sale 901 stays, so the removal looks at the entry and not at
    // the amounts.
    EXPECT_EQ(Intero("Select Count(*) From REIV Where ID_PN = 904"), 0);
    EXPECT_EQ(Intero("Select Count(*) From REIV Where ID_PN = 901"), 1);
    Rispondi(1);
    c->EliminaProtocolliClick();
    // Two numbers are left out of those present: 41 on purchase 902, whose causal asks for one,
    // and 8 on 905, which is already printed. Entries 901 and 903 lose theirs.
    EXPECT_EQ(Intero("Select Count(*) From PN Where NPROT Is Not Null"), 2);
    EXPECT_EQ(Intero("Select NPROT From PN Where ID_PN = 902"), 41);
    EXPECT_EQ(Intero("Select NPROT From PN Where ID_PN = 905"), 8);
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN In (901, 903) And NPROT Is Null"), 2);
    // The message names the skipped entry by its registration number, 5, not by its key 905.
    EXPECT_EQ(mostrati, std::vector<std::string>{"Scritture stampate o bloccate lasciate come sono, N° reg.: 5"});
}

// Presses the buttons that open other windows and looks each one up in the registry by class name,
// which works for windows whose headers are not included here.
TEST_F(PreferenzePN, TheDrawerButtonsOpenTheirWindowsOrSayTheyAreMissing) {
    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    // The contracts window is opened by name through the registry, so a bare form registered under
    // that name is enough to prove that the button asks for it.
    RegistraFinestra("TFContrattiGestione", [](TComponent* o) -> TForm* { return new TForm(o); });
    c->ContrattiClick();
    EXPECT_NE(IstanzaFinestra("TFContrattiGestione"), nullptr);
    Rispondi(1);
    c->OsraEsportaClick();
    EXPECT_NE(IstanzaFinestra("TFBridge_OSRA"), nullptr);
    c->QuilvaneClick();
    EXPECT_NE(IstanzaFinestra("TFimportaQuilvane"), nullptr);
    c->OsraImpostazioniClick();
    EXPECT_NE(IstanzaFinestra("TFBridge"), nullptr);
    // The regime has to be chosen before the "..." button is pressed: with regime 2 it opens the
    // list of missed collections and payments.
    c->ContSemp->UserSelect(2);
    c->ContSempApriClick();
    // An empty list means that none of the buttons above had to report a missing window.
    EXPECT_TRUE(mostrati.empty());
    EXPECT_NE(IstanzaFinestra("TFContabilitaSemplificataMancatiIncassiPagamenti"), nullptr);
    // These windows stay open by themselves, so they are closed here by name. The lookup is not
    // checked for null, as the expectations above have already required each of them.
    for (const char* f : {"TFBridge_OSRA", "TFimportaQuilvane", "TFBridge", "TFContabilitaSemplificataMancatiIncassiPagamenti"})
        IstanzaFinestra(f)->Close();
}

// Simplified accounting, regime 2: the preferences' "..." lists the paid due dates
// of earlier years' documents and this year's missing ones; an exclusion is
// written at once; the list prints through its template.
TEST_F(PreferenzePN, MissedCollectionsListBothKindsAndExcludeOnlyDocumentsBeforeTheFiscalYear) {
    // PAGATO 1 with ANNO 1 puts a row in the first list (A1, A2, F1), PAGATO 0 with ANNO 0 in the
    // second (C1). C2 is paid and A3 carried over unpaid, so they belong to neither. CF splits
    // customers (0) from suppliers (1).
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9101, 1, 1, 0, 7, '2024-02-10', 100, 'A1', '2023-11-10')",
            "INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9102, 1, 1, 0, 7, '2024-02-20', 200, 'A2', '2024-01-01')",
            "INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9103, 1, 1, 1, 9, '2024-03-10', 300, 'F1', '2023-05-01')",
            "INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9104, 0, 0, 0, 7, '2024-12-10', 400, 'C1', '2024-06-01')",
            "INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9105, 1, 0, 0, 7, '2024-07-10', 500, 'C2', '2024-06-01')",
            "INSERT INTO SCADFA (ID_SCADFA, PAGATO, ANNO, CF, ID_CHI, SCAD, IMPOR, NDOC, DATDOC) VALUES (9106, 0, 1, 0, 7, '2024-04-10', 600, 'A3', '2023-10-01')"});
    // The template is copied into the test's own folder because it is deleted further down to
    // provoke the missing report message; the source copy must not be touched.
    const std::filesystem::path reportDir = cartella / "Report";
    std::filesystem::create_directories(reportDir);
    std::filesystem::copy(std::filesystem::path(ZEL_JOURNAL_REPORT_DIR) / "39-Scadenziario", reportDir / "39-Scadenziario");
    TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, amb.Avviso, amb.Avviso};
    TRepView::Porte porte;
    porte.Avviso = amb.Avviso;
    std::vector<std::string> stampe;
    // Takes the place of the printer: the PDF is turned into text by the pdftotext program, which
    // must be installed, and the text is kept so that its words can be searched.
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
    };
    // The folder is supplied by a function and not as a fixed value; it captures reportDir by
    // reference, so the report module must not be used once this test has returned.
    modulo.RepView = std::make_unique<TRepView>(
            modulo.Amb, [&] { TDatiReport d; d.ReportDir = reportDir.string() + "/"; return d; }, porte);
    ImpostaModuloReport(&modulo);

    TFcassettoPN* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->ContSemp->UserSelect(2);
    c->ContSempApriClick();
    auto* m = dynamic_cast<TFContabilitaSemplificataMancatiIncassiPagamenti*>(
            IstanzaFinestra("TFContabilitaSemplificataMancatiIncassiPagamenti"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Caption(), "Mancata incassi e pagamenti");
    // Nothing is listed until one of the two buttons is pressed, which is why the clicks below
    // come before any reading of the rows.
    EXPECT_TRUE(m->Scadenze().IsEmpty()) << "the window opens with an empty list";
    // Joins the document numbers of the rows in list order, "A1 A2" for example. It moves the
    // dataset to its end, so a later step that needs a certain row must position itself again.
    const auto documenti = [m] {
        std::string r;
        zel::db::Dataset& d = m->Scadenze();
        for (d.First(); !d.Eof(); d.Next()) r += (r.empty() ? "" : " ") + d.FieldByName("NDOC").AsString();
        return r;
    };
    m->btnAnniPrecedenti->Click();
    EXPECT_EQ(documenti(), "A1 A2");
    // Index 1 of the radio group stands for suppliers, index 0 for customers; changing it reloads
    // the list without another press of the button.
    m->rgAnniPrecedenti->SetItemIndex(1);
    EXPECT_EQ(documenti(), "F1") << "only paid supplier due dates of earlier years";
    m->rgAnniPrecedenti->SetItemIndex(0);
    // Compares the document's date with the first day of the fiscal year, 2024-01-01. A1 of
    // 2023-11-10 is earlier and is excluded; A2, dated on that very day, is not.
    m->btnEscludiAnniPrecedentiClick();
    EXPECT_EQ(Intero("Select ESCLUDI_SEMP From SCADFA Where ID_SCADFA = 9101"), 1);
    // Coalesce lets a column that was never written count as 0, the same as a row explicitly
    // included.
    EXPECT_EQ(Intero("Select Coalesce(ESCLUDI_SEMP, 0) From SCADFA Where ID_SCADFA = 9102"), 0)
            << "the fiscal year's first day stays included";
    // The tick of a row is written at once.
    zel::db::Dataset& d = m->Scadenze();
    // The last row is A2, the one the button above left included, so the value 1 read below can
    // come only from this edit.
    d.Last();
    d.Edit();
    d.FieldByName("ESCLUDI_SEMP").SetValue(zel::db::Value(true));
    d.Post();
    EXPECT_EQ(Intero("Select ESCLUDI_SEMP From SCADFA Where ID_SCADFA = 9102"), 1);
    // The two "all" buttons ignore the document's date: the sum over A1 and A2 goes to 0 and then
    // to 2, so A2 is excluded as well this time.
    m->btnIncludiTuttoClick();
    EXPECT_EQ(Intero("Select Sum(ESCLUDI_SEMP) From SCADFA Where ID_SCADFA In (9101, 9102)"), 0);
    m->btnEscludiTuttoClick();
    EXPECT_EQ(Intero("Select Sum(ESCLUDI_SEMP) From SCADFA Where ID_SCADFA In (9101, 9102)"), 2);
    // Printed while both rows are excluded, which is what makes "Esclusa" appear in the first
    // text.
    m->btnStampaClick();

    m->btnMancati->Click();
    EXPECT_EQ(m->Pagine->ActivePage(), m->PagMancati);
    EXPECT_EQ(documenti(), "C1") << "never a paid one nor one carried over";
    m->btnStampaClick();
    // Stops here unless both prints arrived, since the lines below index the texts; the last
    // warning is shown because a failed print would explain itself there.
    ASSERT_EQ(stampe.size(), 2u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_NE(stampe[0].find("Incassi pagamenti da anni precedenti"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("A2"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Esclusa"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[1].find("C1"), std::string::npos) << stampe[1];
    // A1 must be absent: the print follows the page in view and not the list shown before it.
    EXPECT_EQ(stampe[1].find("A1"), std::string::npos) << stampe[1];

    // With the template gone the preview has nothing to load and must answer with a warning that
    // carries the report's name.
    std::filesystem::remove_all(reportDir / "39-Scadenziario");
    m->btnVideoClick();
    EXPECT_EQ(avvisi.back(), "Manca il report :" + m->ReporMancatiIncassiPagamenti);
    m->Close();
    c->Close();
    // The module is a local variable registered by address. It is withdrawn here, after the
    // windows that print through it have closed, so that no pointer to it outlives the test.
    ImpostaModuloReport(nullptr);
}

// Opens the checks from the navigator's gear and covers both outcomes: a check that lists an entry
// and leads to it, and one that finds nothing and says so.
TEST_F(PreferenzePN, TheGearRunsTheChecksAndVaiShowsTheEntry) {
    // A single debit line of 5 with no credit against it is what makes entry 901 appear in the
    // first check.
    Esegui({"INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9011, 901, '900101', 'D', 5)"});
    pn->NAV->Ingranaggio->Click();
    auto* c = dynamic_cast<TFControlloPN*>(IstanzaFinestra("TFControlloPN"));
    ASSERT_NE(c, nullptr);
    // The first check runs as the window shows: entry 1 does not balance.
    ASSERT_EQ(c->Lista->DataSource()->DataSet()->RecordCount(), 1);
    // Column 0 is the "go to" cell, shown as "<<<" in the list; clicking it moves the entry window
    // behind, not this one.
    c->Lista->UserCellClick(0, 0);
    EXPECT_EQ(pn->Editor().PN().Pn.ID_PN(), 901);
    // A check that finds nothing says so; there is nothing to delete.
    Rispondi(1);
    c->Bottoni[1]->Click();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Non ci sono orfani!"});
    // The deletion button appears with the check it belongs to, and is enabled only if that check
    // found something.
    EXPECT_TRUE(c->BtnCancellaOrfani->Visible());
    EXPECT_FALSE(c->BtnCancellaOrfani->Enabled());
    Esegui({"DELETE FROM PNCONT WHERE ID_PNCONT = 9011"});
}

// The due date ties the two entries together: ID_PN 901 is the invoice it comes from, ID_PN_SCADFA
// 902 the entry that paid it. The check must notice that 902 has no VAT lines and rebuild them
// from those of 901.
TEST_F(PreferenzePN, TheCashBasisCheckRebuildsTheChosenCollectionsVatLines) {
    // Sale 901 has its VAT lines; purchase 902 paid its 122.00 due date and has none.
    Esegui({"INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (901, 901, 7, 100, 22, 122)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) "
            "VALUES (901, 901, 0, '2024-03-10', 1, 0, 122, 7, 'F1', 1, 902)"});
    Rispondi(1);  // the first check, run on show, finds nothing
    pn->NAV->Ingranaggio->Click();
    // Drops the message of the check that ran on showing, so the comparison at the end sees just
    // the one from the rebuild.
    mostrati.clear();
    auto* c = dynamic_cast<TFControlloPN*>(IstanzaFinestra("TFControlloPN"));
    ASSERT_NE(c, nullptr);
    // The button is looked for by its caption, so the test does not depend on its place in the
    // list. If the caption were missing nothing would be clicked and the assertion on the window
    // would stop the test.
    for (TButton* b : c->Bottoni)
        if (b->Caption() == "Controllo iva per cassa") b->Click();
    auto* w = dynamic_cast<TFControlloIncassiIvaPerCassa*>(IstanzaFinestra("TFControlloIncassiIvaPerCassa"));
    ASSERT_NE(w, nullptr);
    w->BtnControlla->Click();
    ASSERT_EQ(w->GridPN->RowCount(), 1);
    // Column 3 holds the registration number: the row to correct is the payment, entry 2, and not
    // the invoice.
    EXPECT_EQ(w->GridPN->CellText(0, 3), "2");
    ASSERT_EQ(w->GridSCADFA->RowCount(), 1);
    // Column 1 is the tick. The rebuild works on the ticked rows, so without it the list would
    // stay as it was.
    ASSERT_TRUE(w->GridPN->UserEditCell(0, 1, "1"));
    Rispondi(1);
    w->BtnRicalcola->Click();
    // The due date of 122.00 covers the whole invoice of 122.00, so the payment receives the full
    // 22.00 of VAT.
    EXPECT_EQ(Valuta("Select Sum(IMPOSTA) From REIV Where ID_PN = 902"), zel::Currency::Parse("22"));
    // The check is repeated after the rebuild: the row has disappeared and the message says that
    // no error is left.
    EXPECT_EQ(w->GridPN->RowCount(), 0);
    EXPECT_EQ(mostrati, std::vector<std::string>{"nessun errore nelle registrazioni iva per cassa"});
}

// Saving in the template has two stages. btnSalva checks the balance and ends the edit in memory;
// cxSalvaScritture, enabled only outside an edit here, is the one that writes to the database and
// is not pressed in this test.
TEST_F(PreferenzePN, WithDebugOnTheCausalLabelOpensTheEntryInTheTemplateWhereOnlyABalancedEditIsKept) {
    ASSERT_TRUE(pn->VaiAScrittura(903));
    auto* etichetta = dynamic_cast<TControl*>(pn->FindComponent("LabCausale"));
    ASSERT_NE(etichetta, nullptr);
    // The first click is made with debug off and must open nothing; the same control is clicked
    // again after the switch.
    etichetta->Click();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    debug = true;
    etichetta->Click();
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Visible());
    EXPECT_EQ(t->Caption(), "Template Prima Nota");
    EXPECT_EQ(t->Posizione->Text(), "1 di 1");
    EXPECT_EQ(t->NREG->Text(), "3");
    EXPECT_EQ(t->CAUSALE->Text(), "ROSSO giroconto");
    EXPECT_EQ(t->INIZIO_ES->Text(), "01/01/2024");
    ASSERT_EQ(t->GrPNCONT->RowCount(), 2);
    // Columns 2 and 3 are debit and credit, and their footers carry the totals; the giro stands at
    // 10,00 on each side.
    EXPECT_EQ(t->GrPNCONT->FooterText(2), "10,00");
    EXPECT_FALSE(t->btnSalva->Enabled());

    t->btnModifica->Click();
    EXPECT_FALSE(t->cxSalvaScritture->Enabled());
    EXPECT_FALSE(t->GrPNCONT->UserEditCell(0, 3, "12"));  // a debit line takes no credit
    // The closed cell is also drawn differently: the credit of a debit line has its own style
    // while its debit keeps the plain one.
    EXPECT_NE(t->GrPNCONT->CellStyle(0, 3), TCellStyle{});
    EXPECT_EQ(t->GrPNCONT->CellStyle(0, 2), TCellStyle{});
    // Debit becomes 12 against a credit still at 10, the difference that the save must refuse.
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(0, 2, "12"));
    avvisi.clear();
    t->btnSalva->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"la scrittura non pareggia!!!"});
    EXPECT_TRUE(t->btnSalva->Enabled());  // still editing
    t->GrPNCONT->SetRow(1);  // the credit line focused: its credit opens, its debit closes
    EXPECT_FALSE(t->GrPNCONT->UserEditCell(1, 2, "12"));
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(1, 3, "12"));
    t->btnSalva->Click();
    EXPECT_FALSE(t->btnSalva->Enabled());
    EXPECT_TRUE(t->cxSalvaScritture->Enabled());
    // Reads the total from the entry held by the template, which shows that the typed amount went
    // beyond the grid into the data.
    EXPECT_EQ(t->Template().Dati().Corrente().S_DARE(), C("12"));
    EXPECT_EQ(t->GrPNCONT->FooterText(3), "12,00");
    t->Close();
    app.ProcessPosted();
}

// The label opens a list of entry keys fixed in the program. Key 12 is in that list and 35 is not,
// so both are inserted and just the first may appear.
TEST_F(PreferenzePN, WithDebugOnTheDescriptionLabelOpensTheTemplateOnTheFixedTrialEntries) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA) "
            "VALUES (12, 12, '2024-03-12', 21, 2, 0, 'Prova dodici', 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, CAUSALE, RIVA) "
            "VALUES (35, 35, '2024-03-13', 21, 2, 0, 'Fuori dalla lista', 0)"});
    ASSERT_TRUE(pn->VaiAScrittura(903));
    EXPECT_FALSE(pn->LabDescrizione->Visible());
    // Clicks the label even though it is hidden, to show that the handler itself checks for debug
    // and does not rely on visibility.
    pn->LabDescrizione->Click();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    debug = true;
    // A different entry is shown after the switch and before the label is expected to be visible.
    ASSERT_TRUE(pn->VaiAScrittura(902));
    EXPECT_TRUE(pn->LabDescrizione->Visible());
    pn->LabDescrizione->Click();
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    // One entry out of one: keys of the list with no entry in the database are left out of the
    // count instead of showing empty pages.
    EXPECT_EQ(t->Posizione->Text(), "1 di 1");
    EXPECT_EQ(t->CAUSALE->Text(), "Prova dodici");
    t->Close();
    app.ProcessPosted();
}

TEST_F(PreferenzePN, TheTemplatePagesThroughItsEntriesAndKeepsAnEditedOneOpen) {
    // The second argument is the starting position counted from zero, shown to the user as "1 di
    // 3".
    ApriPrimaNotaNew({901, 902, 903}, 0);
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Posizione->Text(), "1 di 3");
    t->btnSuccessivo->Click();
    EXPECT_EQ(t->Posizione->Text(), "2 di 3");
    EXPECT_EQ(t->CF_SOGGETTO->Text(), "Bianchi");
    EXPECT_EQ(t->LAB_SOGGETTO->Text(), "Fornitore");
    EXPECT_EQ(t->PAGAMEN_PAGAME->Text(), "30-60-90");
    t->btnUltimo->Click();
    EXPECT_EQ(t->NREG->Text(), "3");
    // From the third entry back to the second and then to the first, so both backward buttons are
    // used before the position is checked.
    t->btnPrecedente->Click();
    t->btnPrimo->Click();
    EXPECT_EQ(t->Posizione->Text(), "1 di 3");
    // Being in edit is enough to block the closing, even though no value has been changed.
    t->btnModifica->Click();
    Rispondi(1);
    t->Close();
    app.ProcessPosted();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra!!!"});
    // The same instance must still be registered; a window closed and opened again would also give
    // a non-null result but not necessarily this pointer.
    ASSERT_EQ(IstanzaFinestra("TFFormPN"), t);
    // Ends the edit, the condition that made the first Close fail, so that the second one can go
    // through.
    t->btnSalva->Click();
    t->Close();
    app.ProcessPosted();
}

// Covers the DAL and AL columns from hidden to stored: shown on request, closed while browsing,
// editable during an edit, kept in memory by btnSalva and written by cxSalvaScritture once the
// question is accepted.
TEST_F(PreferenzePN, TheTemplatesAccrualColumnsShowOnRequestAndTheirDatesAreWritten) {
    ApriPrimaNotaNew({903}, 0);
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    // Finds a column by its field name. It returns a reference and so cannot answer "none"; a
    // wrong name throws with that name in the message and the test fails there.
    auto colonna = [t](const std::string& nome) -> TColumn& {
        for (int i = 0; i < t->GrPNCONT->ColumnCount(); ++i)
            if (t->GrPNCONT->Columns(i).FieldName == nome) return t->GrPNCONT->Columns(i);
        throw std::runtime_error(nome);
    };
    EXPECT_FALSE(colonna("DAL").Visible);
    EXPECT_FALSE(colonna("AL").Visible);
    t->VisualizzaCompetenze->Click();
    EXPECT_TRUE(colonna("DAL").Visible);
    EXPECT_EQ(colonna("AL").Title, "Al");
    EXPECT_FALSE(t->GrPNCONT->UserEditCell(0, 4, "01/07/2024"));  // browsing: read-only

    t->btnModifica->Click();
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(0, 4, "01/07/2024"));
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(0, 5, "30/06/2025"));
    t->btnSalva->Click();
    ASSERT_TRUE(t->cxSalvaScritture->Enabled());
    EXPECT_EQ(t->GrPNCONT->CellText(0, 4), "01/07/2024");  // shown again from the entry

    // Refused: nothing written, the form stays.
    t->cxSalvaScritture->Click();
    EXPECT_EQ(domande, std::vector<std::string>{"Salvare scritture in Prima Nota?"});
    // Coalesce turns the null date into an empty string, so the comparison shows plainly that the
    // refused save left the column unset.
    EXPECT_EQ(Testo("Select Coalesce(Cast(DAL As VarChar(10)), '') From PNCONT Where ID_PNCONT = 9031"), "");
    ASSERT_EQ(IstanzaFinestra("TFFormPN"), t);

    // The same window is used for a second attempt; only the reply differs from the refused one.
    conferma = true;
    t->cxSalvaScritture->Click();
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    // The line is looked up by entry and account, so the check does not depend on the line keeping
    // the ID_PNCONT it had before the save.
    EXPECT_EQ(Testo("Select Cast(DAL As VarChar(10)) || ' ' || Cast(AL As VarChar(10)) From PNCONT Where ID_PN = 903 "
                    "And CCO = '900101'"),
              "2024-07-01 2025-06-30");
    // The dates were typed on one line, and the other line of the entry must keep its nulls.
    EXPECT_EQ(Testo("Select Coalesce(Cast(DAL As VarChar(10)), '-') From PNCONT Where ID_PN = 903 And CCO = '250101'"),
              "-");
    // Still two lines: saving must replace or update them, not add a second set.
    EXPECT_EQ(Testo("Select Count(*) From PNCONT Where ID_PN = 903"), "2");
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Drives both grids by keyboard, the entry's lines first and the due dates after, and reads the
// tables only at the end. All the changes stay in the template until cxSalvaScritture.
TEST_F(PreferenzePN, TheTemplatesLinesAndDueDatesAreInsertedAndDeletedByKeysAndTheSaveWritesThem) {
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, IMPOR, PAGATO, RIF) "
            "VALUES (9033, 903, 0, '2024-04-01', 50, 1, 'saldata')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, IMPOR, PAGATO, RIF) "
            "VALUES (9034, 903, 0, '2024-05-01', 72, 0, 'aperta')"});
    // Takes from the chart of accounts the first six-character account not already used by the
    // giro, so the test does not rely on a certain account being there.
    const std::string altro = Testo("Select First 1 CCO From PDC_IT Where CCO Not In ('900101', '250101') And "
                                    "Char_Length(CCO) = 6 Order By CCO");
    ApriPrimaNotaNew({903}, 0);
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    // The grid is focused first and the key is sent through the form, the way a real key press
    // reaches the handlers.
    auto tasto = [t](TDBGrid* g, Word k, TShiftState s = {}) {
        g->SetFocus();
        t->DispatchKeyDown(g, k, s);
    };
    tasto(t->GrPNCONT, VK_INSERT);  // browsing: nothing
    ASSERT_EQ(t->GrPNCONT->RowCount(), 2);

    t->btnModifica->Click();
    t->GrPNCONT->SetRow(1);
    // The new line goes in above the current one: it takes row 1 and stays selected, while the
    // 250101 line moves down to row 2.
    tasto(t->GrPNCONT, VK_INSERT);
    ASSERT_EQ(t->GrPNCONT->RowCount(), 3);
    EXPECT_EQ(t->GrPNCONT->Row(), 1);
    EXPECT_EQ(t->GrPNCONT->CellText(2, 0), "250101");
    // Typing the account fills in its description in column 1, compared below with the chart of
    // accounts.
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(1, 0, altro));
    EXPECT_EQ(t->GrPNCONT->CellText(1, 1),
              Testo("Select First 1 DES From PDC_IT Where CCO = '" + altro + "' Order By ID_PDC"));
    // Deliberately leaves the entry unbalanced for later: 4 in debit against the 10 in credit once
    // the old debit line is deleted.
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(1, 2, "4"));

    // Deleting asks; refused, the line stays.
    t->GrPNCONT->SetRow(0);
    tasto(t->GrPNCONT, VK_DELETE, ssCtrl);
    EXPECT_EQ(domande.back(), "Cancellare la riga selezionata?");
    ASSERT_EQ(t->GrPNCONT->RowCount(), 3);
    conferma = true;
    // With the reply now positive, the 900101 line goes and the inserted one moves up to row 0.
    tasto(t->GrPNCONT, VK_DELETE, ssCtrl);
    ASSERT_EQ(t->GrPNCONT->RowCount(), 2);
    EXPECT_EQ(t->GrPNCONT->CellText(0, 0), altro);
    EXPECT_EQ(t->GrPNCONT->CellText(0, 2), "4,00");  // the amount typed before stays

    // Down on the last line adds one; left empty, the save drops it.
    t->GrPNCONT->SetRow(1);
    tasto(t->GrPNCONT, VK_DOWN);
    ASSERT_EQ(t->GrPNCONT->RowCount(), 3);
    EXPECT_EQ(t->GrPNCONT->Row(), 2);

    // Due dates: the settled one keeps its date and is not deleted; one typed before the open one, which goes.
    ASSERT_EQ(t->GrSCADFA->RowCount(), 2);
    EXPECT_EQ(t->GrSCADFA->Columns(1).RepositoryItem->Kind(), ekCheckBox);
    EXPECT_EQ(t->GrSCADFA->CellText(0, 1), "X");  // settled: ticked
    EXPECT_EQ(t->GrSCADFA->CellText(1, 1), "");
    t->GrSCADFA->SetRow(0);
    // The date of a settled instalment is closed even during an edit.
    EXPECT_FALSE(t->GrSCADFA->UserEditCell(0, 0, "02/04/2024"));
    avvisi.clear();
    // The question comes first and is accepted, as conferma is still true; the refusal comes after
    // it, as a warning, and the row remains.
    tasto(t->GrSCADFA, VK_DELETE, ssCtrl);
    EXPECT_EQ(domande.back(), "Cancellare la scadenza selezionata?");
    EXPECT_EQ(avvisi, std::vector<std::string>{"Scadenza già pagata: impossibile cancellarla"});
    ASSERT_EQ(t->GrSCADFA->RowCount(), 2);
    t->GrSCADFA->SetRow(1);
    // Same rule as for the lines: the new due date is placed above the selected one, so the open
    // one moves to row 2, where it is deleted next.
    tasto(t->GrSCADFA, VK_INSERT);
    ASSERT_EQ(t->GrSCADFA->RowCount(), 3);
    ASSERT_TRUE(t->GrSCADFA->UserEditCell(1, 0, "15/04/2024"));
    ASSERT_TRUE(t->GrSCADFA->UserEditCell(1, 3, "22"));
    t->GrSCADFA->SetRow(2);
    tasto(t->GrSCADFA, VK_DELETE, ssCtrl);
    ASSERT_EQ(t->GrSCADFA->RowCount(), 2);
    // Row 1 is now the typed instalment of 22,00; the open one of 72 has gone and the settled one
    // is still at row 0.
    EXPECT_EQ(t->GrSCADFA->CellText(1, 3), "22,00");

    avvisi.clear();
    t->btnSalva->Click();
    // Debit 4 against credit 10. The refused save has nonetheless already dropped the empty third
    // line, as the count of two rows shows.
    EXPECT_EQ(avvisi, std::vector<std::string>{"la scrittura non pareggia!!!"});
    ASSERT_EQ(t->GrPNCONT->RowCount(), 2);
    ASSERT_TRUE(t->GrPNCONT->UserEditCell(0, 2, "10"));
    t->btnSalva->Click();
    ASSERT_TRUE(t->cxSalvaScritture->Enabled());
    t->cxSalvaScritture->Click();
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    // Ordered by DARAV, so the credit line ("A") comes before the debit one ("D"). The old 900101
    // line must be missing from the text.
    EXPECT_EQ(Testo("Select List(CCO || DARAV || Cast(CIFRA As VarChar(20)), ' ') From (Select CCO, DARAV, CIFRA "
                    "From PNCONT Where ID_PN = 903 Order By DARAV)"),
              "250101A10.00 " + altro + "D10.00");
    // The settled 50.00 is unchanged and the typed 22.00 has taken the place of the open 72.
    EXPECT_EQ(Testo("Select List(Cast(SCAD As VarChar(10)) || ' ' || Cast(IMPOR As VarChar(20)), ', ') From (Select "
                    "SCAD, IMPOR From SCADFA Where ID_PN = 903 Order By SCAD)"),
              "2024-04-01 50.00, 2024-04-15 22.00");
}

// The inspection starts from the invoice and reaches the payment through the due date, whose
// ID_PN_SCADFA is 902; the payments grid therefore shows the VAT recorded by that entry.
TEST_F(PreferenzePN, WithDebugOnTheRegistrationDateLabelInspectsTheEntrysCashBasisVat) {
    // Invoice 901 (122.00) paid by entry 902, which recorded its share of VAT.
    Esegui({"INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (901, 901, 7, 100, 22, 122)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (902, 902, 7, 100, 22, 122)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) "
            "VALUES (901, 901, 0, '2024-03-10', 1, 0, 122, 7, 'F1', 1, 902)"});
    ASSERT_TRUE(pn->VaiAScrittura(901));
    auto* etichetta = dynamic_cast<TControl*>(pn->FindComponent("LabDATREG"));
    ASSERT_NE(etichetta, nullptr);
    etichetta->Click();
    EXPECT_EQ(IstanzaFinestra("TFControlloIvaPerCassa"), nullptr);
    debug = true;
    etichetta->Click();
    auto* w = dynamic_cast<TFControlloIvaPerCassa*>(IstanzaFinestra("TFControlloIvaPerCassa"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FID_PN, 901);
    EXPECT_EQ(w->NREG->Text(), "1");
    // One row and not two: this grid holds the VAT lines of 901 itself, while the line of 902
    // belongs to the payments grid.
    EXPECT_EQ(w->GridREIV->RowCount(), 1);
    EXPECT_EQ(w->GridSCADFA->RowCount(), 1);
    ASSERT_EQ(w->GridPAGAMENTI->RowCount(), 1);
    // Looks for the column by field name because the footer is read by position. The total is
    // 22,00, the VAT on the one payment.
    for (int c = 0; c < w->GridPAGAMENTI->ColumnCount(); ++c)
        if (w->GridPAGAMENTI->Columns(c).FieldName == "IMPOSTA") EXPECT_EQ(w->GridPAGAMENTI->FooterText(c), "22,00");
}

// Each change of dates is applied by calling DateChange after both boxes are filled, so that the
// list is not judged on half an interval.
TEST_F(PreferenzePN, TheTableButtonShowsTheDayBookBetweenTwoDates) {
    // Without the company's fiscal year the day-book opens on today.
    pn->NAV->Tabella->Click();
    auto* b = dynamic_cast<TFBrogliaccio*>(IstanzaFinestra("TFBrogliaccio"));
    ASSERT_NE(b, nullptr);
    // Both days included; an entry without lines is one row, each line one row.
    b->Da->SetText("01/03/2024");
    b->Al->SetText("02/03/2024");
    b->DateChange();
    // The reference is taken once and read again after the second DateChange: the list is refilled
    // in the same dataset.
    zel::db::Dataset& d = *b->DsBrogliaccio->DataSet();
    EXPECT_EQ(d.RecordCount(), 2);
    b->Al->SetText("03/03/2024");
    b->DateChange();
    // The 3rd of March adds the giro, which has two lines: two entries without lines plus two
    // lines make four rows.
    ASSERT_EQ(d.RecordCount(), 4);
    d.Last();
    EXPECT_EQ(d.FieldByName("CCO").AsString(), "250101");
    // The side a line does not use is null, not zero, so the column stays blank for it.
    EXPECT_TRUE(d.FieldByName("DARE").IsNull());
    EXPECT_EQ(d.FieldByName("AVERE").AsCurrency().ToFixed(2), "10.00");
    EXPECT_EQ(d.FieldByName("DESCON").AsString(), "Giroconto");
}

// Starts with three entries side by side; the repair button writes on each payment the parent
// invoice found through the due dates, and the tree is then rebuilt from those links.
TEST_F(PreferenzePN, TheJournalTreeHangsPaymentsUnderTheirInvoiceAndSkipsLockedEntries) {
    // Entry 1 an invoice paid by entry 2 and, for a second instalment, by entry 3, locked.
    Esegui({"UPDATE PN SET NDOCALFA = 'F/1', DATDOC = '2024-02-20' WHERE ID_PN = 901",
            "UPDATE PN SET BLOCCO = 1 WHERE ID_PN = 903",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ID_PN_SCADFA, NDOC, DATDOC, NPROT, IMPOR) "
            "VALUES (71, 901, 902, 'F/1', '2024-02-20', 1, 50)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ID_PN_SCADFA, NDOC, DATDOC, NPROT, IMPOR) "
            "VALUES (72, 901, 903, 'F/1', '2024-02-20', 1, 50)"});
    // Only with the beta switch.
    pn->LabNREGClick();
    EXPECT_EQ(IstanzaFinestra("TFAlberoPrimaNota"), nullptr);
    ini->SetBeta(true);
    pn->LabNREGClick();
    auto* a = dynamic_cast<TFAlberoPrimaNota*>(IstanzaFinestra("TFAlberoPrimaNota"));
    ASSERT_NE(a, nullptr);
    // Three roots at first: the due dates alone do not nest anything until the links are written
    // on the entries.
    EXPECT_EQ(a->Albero->Root().Count(), 3);
    Rispondi(1);
    a->cxSistemaClick();
    EXPECT_EQ(mostrati, std::vector<std::string>{"Scritture stampate o bloccate lasciate come sono, N° reg.: 3"});
    // The payment takes from its invoice the document number, the parent's key and the protocol
    // number of the due date: "F/1", 901 and 1.
    EXPECT_EQ(Testo("Select NDOCALFA || ' ' || ID_PN_PADRE || ' ' || NPROT From PN Where ID_PN = 902"), "F/1 901 1");
    // Entry 903 is tied to the same invoice but is locked, so neither the parent nor the document
    // number may be written on it.
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN = 903 And ID_PN_PADRE Is Null And NDOCALFA Is Null"), 1);
    // Entry 902 has moved under 901, which leaves 901 and the locked 903 as roots.
    ASSERT_EQ(a->Albero->Root().Count(), 2);
    EXPECT_EQ(a->Albero->Root().Items(0)->Count(), 1);
    EXPECT_EQ(a->Albero->Root().Items(0)->Items(0)->Text(0), "02/03/2024");
}

// Builds a small year whose totals can be worked out by hand, opens the tree from the label and
// checks its shape, the sums at every level, the descriptions and the jump to an account's card.
TEST_F(PreferenzePN, WithDebugThePaymentLabelShowsTheYearsBalanceTree) {
    // A sale (901), a purchase (902) and the giro (903) in the year, one entry the year before.
    Esegui({"INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9011, 901, '3000000007', 'D', 122)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9012, 901, '900101', 'A', 100)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9013, 901, '250101', 'A', 22)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9021, 902, '910000', 'D', 100)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9022, 902, '250201', 'D', 22)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9023, 902, '7000000009', 'A', 122)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (904, 4, '2023-12-31', 21, 2, 0, 0)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9041, 904, '900101', 'D', 5)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9042, 904, '250101', 'A', 5)"});
    // Starts from the environment already in use and replaces just the settings, so the window
    // keeps the database and dialogs of the fixture.
    TAmbientePrimaNota a = AmbientePrimaNota();
    a.Impostazioni = [] {
        TImpostazioniPN i;
        i.InizioEsercizio = zel::EncodeDate(2024, 1, 1);
        i.FineEsercizio = zel::EncodeDate(2024, 12, 31);
        return i;
    };
    ImpostaAmbientePrimaNota(a);
    // The account card it jumps to, over the fiscal year.
    TAmbienteRegistriIva iva;
    iva.Record = amb;
    ImpostaAmbienteRegistriIva(iva);
    RegistraFinestraControlloSchedaContabile();
    // Holds addresses of the fixture's own objects, which is why it is set back to empty at the
    // end of the test.
    ImpostaAmbienteFinestre({&dati, glob.get(), vdb.get()});

    auto* etichetta = dynamic_cast<TControl*>(pn->FindComponent("LabPagamento"));
    ASSERT_NE(etichetta, nullptr);
    etichetta->Click();
    EXPECT_EQ(IstanzaFinestra("TFAlberoBilancio"), nullptr);
    debug = true;
    etichetta->Click();
    auto* b = dynamic_cast<TFAlberoBilancio*>(IstanzaFinestra("TFAlberoBilancio"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Da->Text(), "01/01/2024");
    EXPECT_EQ(b->ALBERO->Root().Count(), 4);  // 2, 3, 7, 9
    // A node for each prefix of 1, 2, 3 and 4 digits plus the whole account. Group 2 gives 7 nodes
    // (2, 25, 250, 2501, 2502 and two accounts), groups 3 and 7 give 5 each, group 9 gives 9: 26
    // in all.
    EXPECT_EQ(b->ALBERO->Count(), 26);
    std::map<std::string, TTreeListNode*> nodi;
    // A node's Data is the index of its row in Righe. The map by account number lets the checks
    // below name a node without knowing its place in the tree.
    b->ALBERO->ForEach([&](TTreeListNode& n) { nodi[b->Righe.at(static_cast<std::size_t>(n.Data)).CCO] = &n; });
    // Each prefix sums exactly the accounts under it: a level-4 row its level-5 rows.
    for (const auto& [cco, n] : nodi) {
        // Leaves have nothing below them to add up; their amounts come from the entries
        // themselves.
        if (n->Count() == 0) continue;
        zel::Currency dare, avere;
        for (int i = 0; i < n->Count(); ++i) {
            const TRigaAlberoBilancio& f = b->Righe.at(static_cast<std::size_t>(n->Items(i)->Data));
            dare += f.DARE;
            avere += f.AVERE;
        }
        const TRigaAlberoBilancio& r = b->Righe.at(static_cast<std::size_t>(n->Data));
        EXPECT_EQ(r.DARE, dare) << cco;
        EXPECT_EQ(r.AVERE, avere) << cco;
    }
    // Also shows that no account number occurs twice, since a repeated key would make the map
    // smaller than the tree.
    ASSERT_EQ(nodi.size(), 26u);
    EXPECT_EQ(nodi["250"]->Count(), 2);  // 2501, 2502
    EXPECT_EQ(nodi["2501"]->Items(0)->Text(0), "250101 - IVA c/vendite");
    // The credit of 32,00 is the sale's 22 plus the giro's 10, and the balance is debit less
    // credit, hence negative.
    EXPECT_EQ(nodi["2501"]->Texts, (std::vector<std::string>{"2501 - IVA a debito", "0,00", "32,00", "-32,00"}));
    // The year before stays out: only the giro's 10.00 in debit on the revenues.
    EXPECT_EQ(nodi["900"]->Texts, (std::vector<std::string>{"900 - Ricavi e proventi", "10,00", "100,00", "-90,00"}));
    EXPECT_EQ(nodi["300"]->Text(0), "300 - Clienti");
    EXPECT_EQ(nodi["700"]->Text(0), "700 - fornitori");
    Esegui({"UPDATE PDC_IT SET DES = 'Fornitori Italia' WHERE CCO = '7000xx'"});  // renamed by the firm
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // The row "7000xx" of the chart of accounts describes the four-digit group 7000, so a name
        // changed there by the firm is the one shown.
        EXPECT_EQ(DescrizioneAlberoBilancio(tr, "7000"), "7000xx - Fornitori Italia");
    });
    EXPECT_EQ(nodi["900101"]->Text(0), "900101 - Merci c/vendite");
    // The sale's 122, the purchase's 122 and the giro's 10 make 254 on both sides. The roots alone
    // must be counted, or each amount would be added once per level.
    EXPECT_EQ(b->TotDare->Caption(), "254,00");
    EXPECT_EQ(b->TotAvere->Caption(), "254,00");
    EXPECT_EQ(b->TotSaldo->Caption(), "0,00");
    // Only whole accounts carry ">>>" to their card.
    EXPECT_FALSE(nodi["9001"]->ShowButtons);
    ASSERT_TRUE(nodi["900101"]->ShowButtons);
    b->ALBERO->ButtonClick(nodi["900101"], 0, 0);
    auto* scheda = dynamic_cast<TFControlloSchedaContabile*>(IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(scheda, nullptr);
    EXPECT_EQ(scheda->Conto, "900101");
    // The card receives the account and the tree's own interval, here the fiscal year set above.
    EXPECT_EQ(scheda->Dal, zel::EncodeDate(2024, 1, 1));
    EXPECT_EQ(scheda->Al, zel::EncodeDate(2024, 12, 31));
    scheda->Close();
    ImpostaAmbienteFinestre({});
}

// Runs the same check twice in one window, first with nothing to report and then with one VAT line
// that has no matching account line.
TEST_F(PreferenzePN, TheGearsVatCheckListsTheRegistersDisagreementsWithTheirCount) {
    Rispondi(1);  // the first check finds nothing here
    pn->NAV->Ingranaggio->Click();
    auto* c = dynamic_cast<TFControlloPN*>(IstanzaFinestra("TFControlloPN"));
    ASSERT_NE(c, nullptr);
    // Guards the fixed index 13 used on the next line; the caption is checked too, so a button
    // moved elsewhere is noticed.
    ASSERT_GE(c->Bottoni.size(), 14u);
    TButton* iva = c->Bottoni[13];
    EXPECT_EQ(iva->Caption(), "Controllo iva registri mastrini");
    Rispondi(1);
    iva->Click();
    EXPECT_EQ(mostrati.back(), "Non ci sono differenze tra il registro iva e i mastrini dell'iva");
    // The sale's register holds 22.00 of VAT that no line puts on its VAT account.
    Esegui({"INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (901, 901, 7, 100, 22, 122)"});
    // A second click repeats the query on the data as it is now; the window need not be reopened.
    iva->Click();
    zel::db::Dataset& d = *c->Lista->DataSource()->DataSet();
    ASSERT_EQ(d.RecordCount(), 1);
    std::vector<std::string> titoli;
    for (int i = 0; i < c->Lista->ColumnCount(); ++i) titoli.push_back(c->Lista->Columns(i).Title);
    EXPECT_EQ(titoli, (std::vector<std::string>{"<<<", "n° reg", "Data Reg", "Reg. Iva", "Valore Iva",
                                                "Valore sottoconto", "Esito"}));
    // The amount is already formatted text with a decimal comma, so it is compared as a string.
    EXPECT_EQ(d.FieldByName("VALORE_REG").AsString(), "22,00");
    EXPECT_EQ(d.FieldByName("ESITO").AsString(), "Manca riga iva");
    EXPECT_TRUE(c->Lista->FooterVisible());
    // The number of rows found stands in the footer of the second column, under the registration
    // number.
    EXPECT_EQ(c->Lista->FooterText(1), "1");
    c->Lista->UserCellClick(0, 0);
    EXPECT_EQ(pn->Editor().PN().Pn.ID_PN(), 901);
}

// The line grid's "Controllo": the account card of the current line's account over
// the fiscal year.
TEST_F(PreferenzePN, TheLineGridsControlloOpensTheLinesAccountCardOverTheYear) {
    TAmbienteRegistriIva iva;
    iva.Record = amb;
    ImpostaAmbienteRegistriIva(iva);
    RegistraFinestraControlloSchedaContabile();
    // The card is opened through the common window environment, which must therefore know the
    // database before the menu item is clicked.
    ImpostaAmbienteFinestre({&dati, glob.get(), vdb.get()});
    pn->Apri(903);
    ASSERT_EQ(pn->GrPNCONT->PopupMenu(), pn->MenuRighe);
    ASSERT_EQ(pn->Controllo->Caption(), "Controllo");
    // Record numbers start at 1, so this is the giro's second line, the credit on 250101; the card
    // must follow the current line and not the first.
    pn->DsPNCONT->DataSet()->SetRecNo(2);
    pn->Controllo->Click();
    auto* scheda = dynamic_cast<TFControlloSchedaContabile*>(IstanzaFinestra("TFControlloSchedaContabile"));
    ASSERT_NE(scheda, nullptr);
    EXPECT_EQ(scheda->Conto, "250101");
    EXPECT_EQ(scheda->Dal, zel::EncodeDate(2024, 1, 1));
    EXPECT_EQ(scheda->Al, zel::EncodeDate(2024, 12, 31));
    scheda->Close();
    // The environment points at objects of this fixture, so it is emptied before they are
    // destroyed.
    ImpostaAmbienteFinestre({});
}

// With the workstation's "Contratti" switch the entry takes one of its customer's
// contracts; "..." shows them, "+" starts a new one, refused without a subject.
TEST_F(PreferenzePN, TheContractBoxOffersTheSubjectsContractsWithTheSwitchOn) {
    Esegui({"INSERT INTO CONTRATTI (ID_CONTRATTI, CONTRATTO, NUMERO, ID_CLI) VALUES (5, 'Manutenzione', '12', 7)",
            "INSERT INTO CONTRATTI (ID_CONTRATTI, CONTRATTO, NUMERO, ID_CLI) VALUES (6, 'Assistenza', '13', 7)",
            "INSERT INTO CONTRATTI (ID_CONTRATTI, CONTRATTO, NUMERO, ID_FOR) VALUES (8, 'Fornitura', '14', 9)"});
    // The real contracts window is registered here because its controls are read below; it is
    // created on request with the fixture's environment.
    RegistraFinestra("TFContratti", [this](TComponent* o) -> TForm* { return new TFContratti(o, amb); });
    pn->Apri(901);
    EXPECT_FALSE(pn->cxContratto->Visible()) << "the switch is off";
    ini->SetContratti(true);
    // The entry is opened after the switch is turned on, so that the box is filled and shown for
    // it.
    pn->Apri(902);
    ASSERT_TRUE(pn->cxContratto->Visible());
    EXPECT_EQ(pn->cxContratto->Items().Count(), 2) << "none, and the supplier's one";
    pn->Apri(901);
    ASSERT_EQ(pn->cxContratto->Items().Count(), 3);
    // Entry 901 already carries contract 5, "Manutenzione", the first after the empty choice.
    EXPECT_EQ(pn->cxContratto->ItemIndex(), 1) << pn->cxContratto->Items()[1];
    EXPECT_NE(pn->cxContratto->Items()[1].find("Manutenzione"), std::string::npos);
    EXPECT_FALSE(pn->cxContratto->Enabled()) << "chosen only while the entry is typed";
    pn->ModificaClick();
    ASSERT_TRUE(pn->cxContratto->Enabled());
    // Position 2 is the customer's second contract; what reaches the entry is its key, 6, and not
    // the position.
    pn->cxContratto->UserSelect(2);
    EXPECT_EQ(pn->Editor().PN().Pn.ID_CONTRATTI(), 6);
    pn->btnVediContratto->Click();
    auto* c = dynamic_cast<TFContratti*>(IstanzaFinestra("TFContratti"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Visible());
    EXPECT_EQ(c->lblSoggetto->Caption(), "Cliente");
    c->Close();
    app.ProcessPosted();
    // Puts the editor back to browsing by hand, dropping the choice just made, so that the next
    // Apri can move to another entry.
    pn->Editor().Stato = TPrimaNota::TStato::stBrowse;
    pn->Apri(903);  // a giro: no subject
    pn->btnNuovoContratto->Click();
    // Checked before back() is called, which must not be done on an empty list.
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Scegliere soggetto per il contratto");
    EXPECT_EQ(IstanzaFinestra("TFContratti"), nullptr);
    pn->Apri(902);  // the supplier's: a new contract of Bianchi
    pn->btnNuovoContratto->Click();
    c = dynamic_cast<TFContratti*>(IstanzaFinestra("TFContratti"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lblSoggetto->Caption(), "Fornitore");
    // An empty contract name shows that the window started a new contract instead of opening the
    // supplier's existing "Fornitura".
    EXPECT_EQ(c->CONTRATTO->Text(), "");
    c->Close();
    app.ProcessPosted();
}

}  // namespace
}  // namespace zelvora::test
