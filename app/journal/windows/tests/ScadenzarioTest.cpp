// The due-date ledger headless, opened from the window registry as the main
// window's "Scadenzario" opens it: a manual due date typed, ticked paid and
// settled through the generator into a balanced entry; an advance; the tick
// cleared, the settling entry opened in the journal-entry window and deleted;
// the generator left without an entry, both answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "app/core/U_Avvisi.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/core/Text.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

// Fixture that opens the ledger window on a fresh journal test database, with callbacks replacing
// the program's prompts and settings. Messages and questions land in `dialoghi`, settings in plain
// members that a test can read or change. Modal windows run inside the click that opens them, so a
// test queues a handler with `modali->Expect` first, then clicks, then checks the database and
// that no handler is left pending.
class Scadenzario : public JournalTest {
protected:
    // Order matters: the base builds the database and the `amb` used below, both environments are
    // set before their windows are registered, and the ledger is created last because it reads its
    // settings while opening. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        JournalTest::SetUp();
        // Collections take the template's causal 8, which term 1 names.
        app.SetModalRunner(modali);
        ImpostaAvvisiUtente({[this](const std::string& t) { dialoghi.push_back(t); }, nullptr});
        TAmbientePrimaNota pn;
        pn.Record = amb;
        pn.Dialoghi.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        // The journal-entry window's questions are recorded and answered yes whatever `risposta`
        // holds, so setting `risposta` to false affects only the questions asked through the
        // ledger's environment.
        pn.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            dialoghi.push_back(t);
            return true;
        };
        ImpostaAmbientePrimaNota(pn);
        RegistraFinestrePrimaNota();
        TAmbienteScadenzario s;
        s.Record = amb;
        // A fixed today of 10 June 2024 and a financial year equal to the calendar year keep the
        // results independent of the machine's clock. The due dates of March to May 2024 used by
        // the tests are therefore already past.
        s.Impostazioni = [] {
            TImpostazioniPagamenti imp;
            imp.Oggi = zel::EncodeDate(2024, 6, 10);
            imp.InizioEsercizio = zel::EncodeDate(2024, 1, 1);
            imp.FineEsercizio = zel::EncodeDate(2024, 12, 31);
            return imp;
        };
        s.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        // `risposta` is read when the question is asked, not when the callback is installed, so a
        // test can answer no to one click and yes to the next.
        s.Domanda = [this](const std::string& t) {
            dialoghi.push_back(t);
            return risposta;
        };
        // The grid layout goes under the test company's own data root. It outlives a closed
        // window, which the test on kept columns needs, but is not shared with the layout of
        // another company.
        s.FileGriglie = [this] { return (std::filesystem::path(Company().DataRoot()) / "griglie.ini").string(); };
        s.LeggiDataScad = [this] { return dataScad; };
        s.ScriviDataScad = [this](const std::string& v) { dataScad = v; };
        s.Debug = [this] { return debug; };
        // `operator[]` adds a missing row with the value 0, so a causal never stored reads as 0
        // instead of failing.
        s.LeggiCausale = [this](int riga) { return causali[riga]; };
        s.ScriviCausale = [this](int riga, int v) { causali[riga] = v; };
        ImpostaAmbienteScadenzario(s);
        RegistraFinestreScadenzario();
        // The shared searches must exist before the ledger is created, since its subject and agent
        // boxes take their drop-down from them. The virtual timer is handed to the application
        // first, so that typing in a search needs no real waiting.
        if (ricercheCondivise) {
            app.SetTimerService(tempo);
            ricerche = std::make_unique<TRicercheDiProva>(dati, app, Company().DataRoot().string() + "/");
        }
        // The registry returns a generic form. The cast yields null both when nothing was created
        // and when the window is of another class, and the assertion stops the test in either
        // case.
        f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
        ASSERT_NE(f, nullptr);
        f->Show();
    }
    // Windows are closed first and the posted messages processed, so that the closing is complete
    // before the searches go away. The warning callback captures this fixture and is cleared
    // before the base tears down the rest.
    void TearDown() override {
        for (const char* c : {"TFScadenzario", "TFPrimaNota"})
            if (TForm* w = IstanzaFinestra(c)) w->Close();
        app.ProcessPosted();
        ricerche.reset();
        ImpostaAvvisiUtente({});
        JournalTest::TearDown();
    }
    // "Nuova Scadenza Manuale" for customer 7 (Rossi).
    void Manuale(const std::string& importo, const std::string& ndoc) {
        // The handler captures `importo` and `ndoc` by reference. That holds because it runs
        // during the Click at the end of this method, while both are still alive; a handler meant
        // to run later would need copies.
        modali->Expect([&](TForm& form) {
            auto& m = dynamic_cast<TFScadenzaManuale&>(form);
            m.ID_CHI->SetText("7");
            // Called by hand as the field's exit handler, after the key 7 is in the box, because
            // setting the text from code does not move the focus away.
            m.ChiExit();
            m.SCAD->SetText("30/04/2024");
            m.DATDOC->SetText("01/04/2024");
            m.IMPOR->SetText(importo);
            m.NDOC->SetText(ndoc);
            m.ID_PAG->SetText("1");
            m.cxOKClick();
        });
        f->btnManuale->Click();
    }
    // Finds a column by its field name, so the tests do not depend on the column order. It returns
    // -1 when the field is absent, which is also the index CellStyle uses for the row indicator:
    // check for 0 or more where the column may be missing.
    int Colonna(const char* campo) const {
        for (int i = 0; i < f->gScadenziario->ColumnCount(); ++i)
            if (f->gScadenziario->Columns(i).FieldName == campo) return i;
        return -1;
    }
    // Moves the cursor to the due date and clicks its tick, which settles an open one or reopens a
    // settled one. The row must be listed under the filter in force. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void Spunta(int id) {
        ASSERT_TRUE(f->Vai(id));
        f->gScadenziario->UserCellClick(f->gScadenziario->Row(), Colonna("PAGATO"));
    }
    // Looks only among open due dates, so it must be called before the tick. An advance splits a
    // due date into two rows with the same document number, and after that only the open remainder
    // would be found here.
    int Chiave(const std::string& ndoc) { return static_cast<int>(Intero("Select ID_SCADFA From SCADFA Where NDOC = '" + ndoc + "' And PAGATO = 0")); }

    TApplication app;
    std::shared_ptr<ScriptedModalRunner> modali = std::make_shared<ScriptedModalRunner>();
    // Messages and questions from both windows and from the user warnings, in the order shown.
    // Most checks compare the whole list, so a test clears it before the step it wants to observe;
    // a leftover message would make the comparison fail.
    std::vector<std::string> dialoghi;
    bool risposta = true;
    // The options window shows "D" as its item 1 and writes "S" when item 0 is chosen.
    std::string dataScad = "D";
    // Causals by settings row. The RiBa options write row 64.
    std::map<int, int> causali;
    // Not owned. After Close and ProcessPosted the pointer is stale, so a test that reopens the
    // ledger must assign the newly created window here before using `f` or the helpers that go
    // through it.
    TFScadenzario* f = nullptr;
    // Read through a callback. Captions look at it when clicked, while column visibility and the
    // row number are decided when the ledger opens, so a test of those must reopen the window
    // after changing it.
    bool debug = false;
    // The program's shared searches and styles, for the tests that need them.
    bool ricercheCondivise = false;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<TRicercheDiProva> ricerche;
};

// The same ledger with the program's shared searches behind its subject and agent boxes, plus a
// second customer and an agent to find.
class ScadenzarioRicerche : public Scadenzario {
protected:
    void SetUp() override {
        // Set before the base SetUp, which reads the flag while building the window; set
        // afterwards it would have no effect.
        ricercheCondivise = true;
        Scadenzario::SetUp();
        Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (8, 'Verdi Spa', '3000000008', 1)",
                "INSERT INTO AGENTI (ID_AGE, RAG) VALUES (5, 'Neri Agente')"});
    }
    // Drops the box down, types `testo` in the search and picks the first row found.
    void Scegli(TCustomPopupEdit* e, const char* item, const std::string& testo) {
        // The panel is looked up by its repository name and must report `e` as its editor, because
        // one shared search can serve several boxes. The virtual timer lets the typed text take
        // effect at once, and at least one row must be found before row 0 is picked. Picking must
        // also close the drop-down.
        ASSERT_TRUE(e->DropDown()) << item;
        TPannelloRicerca* p = ricerche->Pannello(item);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Editor(), e);
        TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_GE(p->innerGrid->RowCount(), 1) << testo;
        TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    }
    // Lists the document numbers under the current filters in the ledger's order, for example "C7
    // C8 F9". They are trimmed because the ledger pads them on the left. The walk leaves the
    // dataset at its end, so move the cursor again before acting on a row.
    std::string Elenco() {
        std::string r;
        for (f->Dati().First(); !f->Dati().Eof(); f->Dati().Next())
            r += (r.empty() ? "" : " ") + zel::Trim(f->Dati().FieldByName("NDOC").AsString());
        return r;
    }
};

TEST_F(Scadenzario, APaidTickWritesABalancedCollectionAndReopeningDeletesIt) {
    EXPECT_EQ(f->Caption(), "Scadenzario");
    Manuale("100,00", "M1");
    // Typing a valid due date must raise no message; each one found is reported as a failure with
    // its text.
    for (const std::string& d : dialoghi) ADD_FAILURE() << d;
    const int id = Chiave("M1");
    ASSERT_GT(id, 0);
    // A manual due date belongs to no entry, hence ID_PN -1, and to no earlier year, hence ANNO 0.
    // CF 0 marks a customer.
    EXPECT_EQ(Testo("Select ID_PN || '|' || ANNO || '|' || IMPOR || '|' || CF From SCADFA Where ID_SCADFA = " + std::to_string(id)),
              "-1|0|100.00|0");
    // The ledger opens on open due dates: the new one is listed.
    EXPECT_EQ(f->Dati().RecordCount(), 1);

    modali->Expect([](TForm& form) {
        auto& g = dynamic_cast<TFGenPagamentiNew&>(form);
        EXPECT_EQ(g.CAUSALE->Text(), "Incasso da cliente Rossi");
        g.GeneraClick();
    });
    Spunta(id);
    EXPECT_EQ(modali->Pending(), 0);
    // The settled due date keeps the key of the entry that settled it. The rest of the test uses
    // this link to find that entry and to reopen it.
    const int pn = static_cast<int>(Intero("Select ID_PN_SCADFA From SCADFA Where ID_SCADFA = " + std::to_string(id)));
    ASSERT_GT(pn, 0);
    EXPECT_EQ(Valuta("Select Sum(CIFRA) From PNCONT Where DARAV = 'A' And ID_PN = " + std::to_string(pn)), zel::Currency::FromInt(100));
    EXPECT_EQ(f->Dati().RecordCount(), 0);  // settled, it leaves the open ones

    // An advance of 40,00 on a second one: 40.00 settled, 60.00 open.
    Manuale("100,00", "M2");
    const int id2 = Chiave("M2");
    ASSERT_TRUE(f->Vai(id2));
    // Two windows open in turn during one click, and the handlers are taken in the order queued:
    // this one answers the advance, the next one the generator. The -10 is refused because the due
    // date of 100 is positive, and since the window stays open the same handler can go on to type
    // 40.
    modali->Expect([](TForm& form) {
        auto& a = dynamic_cast<TFAcconto&>(form);
        a.edAcconto->SetText("-10");
        a.GeneraClick();  // refused: the window stays
        a.edAcconto->SetText("40,00");
        a.GeneraClick();
    });
    modali->Expect([](TForm& form) { dynamic_cast<TFGenPagamentiNew&>(form).GeneraClick(); });
    f->btnAcconto->Click();
    EXPECT_EQ(dialoghi, std::vector<std::string>{"l'acconto deve avere lo stesso segno dell'importo della scadenza"});
    dialoghi.clear();
    // The original row keeps its key and becomes the settled part, 40.00. The remainder, 100 - 40
    // = 60.00, is a new open row with the same document number.
    EXPECT_EQ(Testo("Select PAGATO || '|' || IMPOR From SCADFA Where ID_SCADFA = " + std::to_string(id2)), "1|40.00");
    EXPECT_EQ(Testo("Select PAGATO || '|' || IMPOR From SCADFA Where NDOC = 'M2' And ID_SCADFA <> " + std::to_string(id2)), "0|60.00");

    // "Pagate", the first tick cleared, "OK": its entry opens and is deleted.
    f->cbScadenze->UserSelect(1);
    Spunta(id);
    ASSERT_EQ(dialoghi.size(), 1u);
    // `rfind(text, 0) == 0` is a prefix test: only the start of the question is fixed here, and
    // the message is free to continue.
    EXPECT_EQ(dialoghi[0].rfind("Stai recuperando la seguente scadenza:\nRossi n. doc. M1", 0), 0u) << dialoghi[0];
    auto* p = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Editor().Aperta());
    EXPECT_EQ(p->Editor().PN().Pn.ID_PN(), pn);
    // The deletion is confirmed by the fixture's journal environment, which answers yes. Deleting
    // the settling entry must leave the due date itself in place and open.
    p->CancellaClick();
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN = " + std::to_string(pn)), 0);
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = " + std::to_string(id)), 0);
}

// A total typed for one subject is spread over the open due dates in date order, with credits
// adding to what can be settled. With 100, 50 and -30 open and 100 typed, 130 is available: 100
// settles S1, 30 goes to S2, and S2 keeps 20 open.
TEST_F(Scadenzario, SaldacontoSpreadsATotalOverTheSubjectsOpenDueDates) {
    const auto scad = [](int id, const char* data, const char* impor, const char* ndoc) {
        return "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC, ID_PAG) VALUES (" +
               std::to_string(id) + ", -1, 0, '" + data + "', 0, 0, " + impor + ", 7, '" + ndoc + "', '2024-02-01', 1)";
    };
    Esegui({scad(991, "2024-03-01", "100", "S1"), scad(992, "2024-04-01", "50", "S2"), scad(993, "2024-05-01", "-30", "S3")});
    // The rows were inserted behind the window's back, so the ledger must read again before Vai
    // can find them.
    f->Ricarica();
    ASSERT_TRUE(f->Vai(991));
    f->btnSaldaconto->Click();
    auto* s = dynamic_cast<TFSaldoAcconto*>(IstanzaFinestra("TFSaldoAcconto"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Caption(), "Rossi");
    // The subject's open credits, here S3 alone, are shown in brackets instead of with a minus
    // sign.
    EXPECT_EQ(s->lblNC->Caption(), "(30,00)");
    s->edTotale->SetText("100,00");
    s->SpalmaClick();
    ASSERT_EQ(s->Righe().size(), 3u);
    EXPECT_EQ(s->Righe()[1].Soldi, zel::Currency::FromInt(30));
    modali->Expect([](TForm& form) {
        auto& g = dynamic_cast<TFGenPagamentiNew&>(form);
        // The generator receives the positive part, 100 + 30 = 130. The credit of 30 is settled
        // with it, so the net collected is the 100 typed.
        EXPECT_EQ(g.Generatore().Sdare(), zel::Currency::FromInt(130));
        g.GeneraClick();
    });
    s->GeneraClick();
    EXPECT_EQ(modali->Pending(), 0);
    // Sorting by date and then by PAGATO descending puts the settled part of S2 before its open
    // remainder, which has the same date. The four values add up to 120, the same as the three
    // original rows.
    EXPECT_EQ(Testo("Select List(PAGATO || ':' || IMPOR, ' ') From (Select PAGATO, IMPOR From SCADFA Where NDOC Starting With 'S' "
                    "Order By SCAD, PAGATO Desc)"),
              "1:100.00 1:30.00 0:20.00 1:-30.00");
}

// Covers the way out of the generator that writes no entry: the ledger asks whether to count the
// due date as paid, and the answer alone decides its state.
TEST_F(Scadenzario, LeavingTheGeneratorAsksWhetherTheDueDateIsPaid) {
    Manuale("50,00", "M3");
    const int id = Chiave("M3");
    // "Annulla": the tick goes back, nothing is written.
    risposta = false;
    modali->Expect([](TForm& form) { dynamic_cast<TFGenPagamentiNew&>(form).EsciClick(); });
    Spunta(id);
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Consideri pagata questa scadenza?"});
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = " + std::to_string(id)), 0);
    EXPECT_EQ(f->Dati().RecordCount(), 1);
    // "OK": settled without an entry.
    risposta = true;
    modali->Expect([](TForm& form) { dynamic_cast<TFGenPagamentiNew&>(form).EsciClick(); });
    Spunta(id);
    // ID_PN_SCADFA -1 on a settled row means that no entry stands behind the payment. This is what
    // later separates a manual reopening from one that opens an entry.
    EXPECT_EQ(Testo("Select PAGATO || '|' || ID_PN_SCADFA From SCADFA Where ID_SCADFA = " + std::to_string(id)), "1|-1");
    EXPECT_EQ(Intero("Select Count(*) From PN"), 0);
    // Reopening one settled without an entry tells the user to delete it by hand.
    dialoghi.clear();
    // Item 0 lists settled due dates too; under the opening filter this one would no longer be
    // found.
    f->cbScadenze->UserSelect(0);
    Spunta(id);
    // Two messages are expected, the question and then the reminder, because with -1 there is no
    // settling entry to open. The tick is cleared all the same.
    ASSERT_EQ(dialoghi.size(), 2u);
    EXPECT_EQ(dialoghi[0].rfind("Stai recuperando", 0), 0u);
    EXPECT_EQ(dialoghi[1], "Bisogna cancellare manualmente la scrittura che definisce il pagamento");
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = " + std::to_string(id)), 0);
}

// The layout is stored on closing and applied on the next opening. ProcessPosted must run between
// the two, so that the registry builds a new window instead of handing back the one being closed.
TEST_F(Scadenzario, TheLedgerKeepsItsColumnsFromOneOpeningToTheNext) {
    f->gScadenziario->Columns(0).Width = 133;
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gScadenziario->Columns(0).Width, 133);
    // Restoring a layout must also leave the order of the columns and their code handlers alone.
    // Without its OnGetText, PAGATO would show the raw value instead of a tick.
    EXPECT_EQ(f->gScadenziario->Columns(7).FieldName, "PAGATO");
    EXPECT_TRUE(static_cast<bool>(f->gScadenziario->Columns(7).OnGetText));  // still a tick
}

TEST_F(Scadenzario, DeleteClearsThePaymentTermAndDocumentNumbersArePadded) {
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG) VALUES "
            "(961, -1, 0, '2024-04-01', 0, 0, 10, 7, 'P1', 1)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG) VALUES "
            "(962, -1, 0, '2024-04-02', 0, 0, 20, 7, 'P2', 20)"});
    // The terms in use are read when the window opens.
    f->Close();
    // The box of payment terms is filled from the due dates present at opening, so term 20, used
    // only by the row just inserted, appears in it after reopening.
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    f->Show();
    ASSERT_EQ(f->Dati().RecordCount(), 2);
    // Document numbers are filled with spaces on the left to 20 characters: "P1" takes 2, so 18
    // spaces come before it.
    EXPECT_EQ(f->gScadenziario->CellText(0, Colonna("NDOC")), std::string(18, ' ') + "P1");

    const int i = f->cbPagamento->Items().IndexOf("30-60-90");
    // Must be above 0 and not merely found, since item 0 stands for no filter on the term.
    ASSERT_GT(i, 0);
    f->cbPagamento->UserSelect(i);
    ASSERT_EQ(f->Dati().RecordCount(), 1);
    EXPECT_EQ(f->Dati().FieldByName("ID_SCADFA").AsInteger(), 962);
    // The key is sent to the form, which acts on the focused control, so the box needs the focus
    // before Delete is pressed. Clearing must reset the shown item, the stored filter and the list
    // together.
    f->cbPagamento->SetFocus();
    f->PressKey(VK_DELETE);
    EXPECT_EQ(f->cbPagamento->ItemIndex(), 0);
    EXPECT_EQ(f->Filtri().ID_PAG, std::nullopt);
    EXPECT_EQ(f->Dati().RecordCount(), 2);
}

// The checks run together: one OK with both fields empty gives both messages, date first. The
// window stays open after the refusal, so the handler has to cancel it to end the modal run.
TEST_F(Scadenzario, AManualDueDateWithoutDateOrAmountIsNotSaved) {
    modali->Expect([](TForm& form) {
        auto& m = dynamic_cast<TFScadenzaManuale&>(form);
        m.rgSoggetto->SetItemIndex(1);
        m.cxOKClick();
        m.cxAnnullaClick();
    });
    f->btnManuale->Click();
    EXPECT_EQ(dialoghi, (std::vector<std::string>{"Manca la data di scadenza !", "Manca l'importo della scadenza !"}));
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 0);
    // A supplier with "Pagamento" 100,00 stores 100.00, with "Incasso" -100.00.
    modali->Expect([](TForm& form) {
        auto& m = dynamic_cast<TFScadenzaManuale&>(form);
        // Item 1 is the supplier, stored as CF 1; key 9 is therefore looked up among the suppliers
        // and not among the customers.
        m.rgSoggetto->SetItemIndex(1);
        m.ID_CHI->SetText("9");
        m.SCAD->SetText("30/04/2024");
        m.IMPOR->SetText("100,00");
        m.rgIncassoPagamento->SetItemIndex(1);
        m.cxOKClick();
    });
    f->btnManuale->Click();
    EXPECT_EQ(Testo("Select CF || '|' || ID_CHI || '|' || IMPOR From SCADFA"), "1|9|-100.00");
}

// Ticking depends on the state of the entry being edited. A saved one settles at once through the
// generator, while one in change or new is refused until it is saved. Entry 900 is an invoice of
// 80 in two instalments, 50 and 30, and the first is settled before the entry is changed.
TEST_F(Scadenzario, TheEntryEditorsDueDatesAreTickedTypedAndKeptWhenSettled) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (900, 1, '2024-03-01', 21, 0, 7, 'F5')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9001, 900, '3000000007', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9002, 900, '900101', 'A', 80)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(901, 900, 0, '2024-04-01', 0, 0, 50, 7, 'F5', 1, -1)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(902, 900, 0, '2024-05-01', 0, 0, 30, 7, 'F5', 1, -1)"});
    auto* p = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(p, nullptr);
    p->Show();
    p->Apri(900);
    TDBGrid* g = p->GrSCADFA;
    // Column 2 of the editor's due-date grid is the tick; columns 0 and 1 are the date and the
    // amount.
    const auto clic = [&](int riga) { g->UserCellClick(riga, 2); };
    // A saved entry: the tick settles through the generator.
    modali->Expect([](TForm& form) { dynamic_cast<TFGenPagamentiNew&>(form).GeneraClick(); });
    g->SetRow(0);
    clic(0);
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = 901"), 1);
    EXPECT_EQ(g->CellText(0, 2), "X");
    // Typed: the tick waits for the save; a settled due date keeps its amount and stays.
    p->ModificaClick();
    g->SetRow(0);
    clic(0);
    EXPECT_EQ(dialoghi.back(), "Salvare la scrittura prima mettere pagato");
    // A settled due date is protected at two levels: the model refuses a new amount by returning
    // false, and the dataset refuses deletion by throwing. Both rows must still be there
    // afterwards.
    EXPECT_FALSE(p->Editor().SetImportoScadenza(0, zel::Currency::FromInt(40)));
    EXPECT_THROW(p->DsSCADFA->DataSet()->Delete(), std::exception);
    EXPECT_EQ(p->Editor().PN().SCADFA.size(), 2u);
    // The open one's date and amount change; the save keeps the settled one as it was.
    ASSERT_EQ(p->Editor().Stato, TPrimaNota::TStato::stEdit);
    ASSERT_TRUE(g->UserEditCell(1, 0, "15/05/2024"));
    ASSERT_TRUE(g->UserEditCell(1, 1, "30"));
    p->SalvaClick();
    EXPECT_EQ(Testo("Select SCAD From SCADFA Where ID_SCADFA = 902"), "2024-05-15");
    EXPECT_EQ(Testo("Select PAGATO || '|' || IMPOR From SCADFA Where ID_SCADFA = 901"), "1|50.00");
    // A new entry refuses the tick.
    dialoghi.clear();
    p->NuovoClick();
    // The due date is added straight to the model, so the grid must be refreshed by MostraRighe
    // before there is a row to click.
    p->Editor().Modello().AggiungiScadenza();
    p->MostraRighe();
    clic(0);
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Salvare la scrittura prima mettere pagato"});
}

// The footer compares the sum of the instalments with the entry's total. Entry 920 is the ordinary
// case, 80 against 50 + 30; 930 has one negative instalment of -80; 940 has no instalments and so
// nothing to compare.
TEST_F(Scadenzario, TheEntryEditorsDueDateFooterIsRedWhileTheInstalmentsDoNotAddUp) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (920, 1, '2024-03-01', 21, 0, 7, 'F6')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9201, 920, '3000000007', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9202, 920, '900101', 'A', 80)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(921, 920, 0, '2024-04-01', 0, 0, 50, 7, 'F6', 1, -1)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(922, 920, 0, '2024-05-01', 0, 0, 30, 7, 'F6', 1, -1)",
            // A credit note's instalments are negative: only the amount counts.
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (930, 2, '2024-03-02', 21, 0, 7, 'N1')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9301, 930, '900101', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9302, 930, '3000000007', 'A', 80)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(931, 930, 0, '2024-04-01', 0, 0, -80, 7, 'N1', 1, -1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (940, 3, '2024-03-03', 21, 0, 7, 'G1')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9401, 940, '900101', 'D', 10)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9402, 940, '421000', 'A', 10)"});
    auto* p = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(p, nullptr);
    p->Show();
    TDBGrid* g = p->GrSCADFA;
    const auto rosso = [&] { return g->FooterStyle(1).Color == clRed; };
    p->Apri(920);
    EXPECT_FALSE(rosso()) << "50 + 30 = 80";
    p->ModificaClick();
    ASSERT_TRUE(g->UserEditCell(1, 1, "20"));
    // Moving to another row completes the edit of row 1, so the footer is read on the new amount.
    // The same step is needed after typing 30 again.
    g->SetRow(0);
    EXPECT_TRUE(rosso()) << "50 + 20 against 80";
    EXPECT_EQ(g->FooterStyle(0).Color, clRed) << "the whole footer";
    ASSERT_TRUE(g->UserEditCell(1, 1, "30"));
    g->SetRow(0);
    EXPECT_FALSE(rosso());
    p->SalvaClick();
    p->Apri(930);
    EXPECT_FALSE(rosso()) << "-80 against a total of 80";
    p->Apri(940);
    EXPECT_FALSE(rosso()) << "no due dates";
}

// Entry 950 is the invoice and 960 the collection that settled its only due date, 951, through
// ID_PN_SCADFA. Both have the same document number, so the editor must follow the key and not the
// number.
TEST_F(Scadenzario, TheEntryEditorShowsItsDueDateFooterAndReopensASettledDueDateOnItsSettlingEntry) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (950, 5, '2024-03-01', 21, 0, 7, 'F9')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9501, 950, '3000000007', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9502, 950, '900101', 'A', 80)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (960, 6, '2024-04-01', 21, 0, 7, 'F9')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9601, 960, '421000', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9602, 960, '3000000007', 'A', 80)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) VALUES "
            "(951, 950, 0, '2024-04-01', 1, 0, 80, 7, 'F9', 1, 960)"});
    auto* p = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(p, nullptr);
    p->Show();
    // The grids fill their pages, so the footer strip under the rows is on screen.
    for (TDBGrid* g : {p->GrPNCONT, p->greiv, p->GrSCADFA})
        EXPECT_LE(g->Top() + g->Height(), p->PagScad->ClientHeight()) << g->Name();
    p->Apri(950);
    // PagatoClick acts on the current row, so the cursor is placed first.
    p->GrSCADFA->SetRow(0);
    risposta = true;
    p->PagatoClick();
    ASSERT_EQ(dialoghi.size(), 1u);
    EXPECT_EQ(dialoghi[0].rfind("Stai recuperando la seguente scadenza:", 0), 0u) << dialoghi[0];
    // The due date is already open again when the editor moves to entry 960. What happens to that
    // entry is left to the user, and nothing has deleted it at this point.
    EXPECT_EQ(Intero("Select PAGATO From SCADFA Where ID_SCADFA = 951"), 0);
    EXPECT_EQ(p->Editor().PN().Pn.ID_PN(), 960) << "the settling entry, to change or delete";
}

TEST_F(Scadenzario, ElaboraChangesAnOpenDueDateAndKeepsASettledOnesAmount) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (910, 4, '2024-03-01', 1, 0, 7, 'F8')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES "
            "(911, 910, 0, '2024-04-01', 0, 0, 50, 7, 'F8')"});
    f->Ricarica();
    ASSERT_TRUE(f->Vai(911));
    // Runs the edit window once with the amount given and serves both outcomes. After an accepted
    // save the window is gone; after a refusal it is still visible and must be left by dropping
    // the edit and closing. The amount is captured by value in the handler.
    const auto elabora = [&](const std::string& importo) {
        modali->Expect([importo](TForm& form) {
            auto& s = dynamic_cast<TFScadenza&>(form);
            EXPECT_EQ(s.SOGGETTO->Caption(), "Rossi");
            EXPECT_EQ(s.ORIGINE->Caption().rfind("N° reg. 4 del 01/03/2024", 0), 0u) << s.ORIGINE->Caption();
            s.voBitBtn1Click();
            s.SCAD->SetText("15/04/2024");
            s.IMPOR->SetText(importo);
            s.cxSalvaClick();
            if (s.Visible()) {  // refused: the edit dropped
                s.cxAnnullaClick();
                s.ChiudiClick();
            }
        });
        f->btnElabora->Click();
    };
    elabora("45,00");
    EXPECT_EQ(Testo("Select SCAD || '|' || IMPOR From SCADFA Where ID_SCADFA = 911"), "2024-04-15|45.00");
    // Settled directly in the database, without any entry, to isolate the rule on the amount. The
    // filter is then moved to item 0 so that the row can be found.
    Esegui({"Update SCADFA Set PAGATO = 1 Where ID_SCADFA = 911"});
    f->cbScadenze->UserSelect(0);
    ASSERT_TRUE(f->Vai(911));
    dialoghi.clear();
    elabora("40,00");
    // The 40,00 is refused and the 45,00 saved earlier stays, since a settled due date cannot
    // change its amount here.
    EXPECT_EQ(Valuta("Select IMPOR From SCADFA Where ID_SCADFA = 911"), zel::Currency::FromInt(45));
    ASSERT_EQ(dialoghi.size(), 2u);  // the question, then the refusal
    EXPECT_EQ(dialoghi[1].rfind("Errore nel salvataggio !", 0), 0u);
}

TEST_F(Scadenzario, TheOptionsStoreTheirSettingsAndRunTheMaintenance) {
    // A due date of zero amount, which the maintenance run from the options must remove.
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (950, -1, 0, '2024-04-01', 0, 0, 0, 7)"});
    modali->Expect([](TForm& form) {
        auto& o = dynamic_cast<TFCassettoScadenziario&>(form);
        EXPECT_EQ(o.cxDataScad->ItemIndex(), 1);  // "Data Registrazione"
        o.cxDataScad->UserSelect(0);
        o.bAgentiClick();
        o.bRinfrescaClick();
        o.Close();
    });
    f->btnPreferenze->Click();
    EXPECT_EQ(dataScad, "S");
    EXPECT_EQ(dialoghi, (std::vector<std::string>{"Manutenzione Eseguita", "Dati rinfrescati"}));
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 0);  // the zero amount is gone
    // The RiBa options keep the window open until a causal is chosen.
    dialoghi.clear();
    // Built on the stack and shown without a modal run, so no handler is queued and the test calls
    // the window's methods directly.
    TFCassettoRiba riba(nullptr, AmbienteScadenzario());
    riba.Show();
    riba.CancellaClick();
    riba.OKClick();
    EXPECT_TRUE(riba.Visible());
    EXPECT_EQ(dialoghi, std::vector<std::string>{"scegliere una causale contabile!"});
    riba.cxCAUS->UserSelect(0);
    riba.OKClick();
    EXPECT_FALSE(riba.Visible());
    // An unset causal reads 0 from the map, so a value above 0 proves that OK stored the choice.
    EXPECT_GT(causali[64], 0);
}

TEST_F(Scadenzario, TheChecksOpenFromTheOptionsAndRepair) {
    // Two rows that differ only in their key: same subject, date, amount and document, so the
    // check must see one group of two.
    for (int id : {970, 971})
        Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC) VALUES (" +
                std::to_string(id) + ", -1, 0, '2024-04-01', 0, 0, 25, 7, 'D9', '2024-03-01')"});
    TFCassettoScadenziario o(nullptr, AmbienteScadenzario());
    modali->Expect([](TForm& form) {
        auto& d = dynamic_cast<TFScadenzeDoppie&>(form);
        EXPECT_EQ(d.gGruppi->RowCount(), 1);
        EXPECT_EQ(d.gGruppi->CellText(0, 6), "Rossi");
        EXPECT_EQ(d.gMembri->RowCount(), 2);
        // Deleting the duplicates keeps one member of the group. The group then no longer counts
        // as double and leaves the list, while the table still holds one row.
        d.cxCancellaDoppiClick();
        EXPECT_EQ(d.gGruppi->RowCount(), 0);
        d.Close();
    });
    o.bControlloDoppioClick();
    EXPECT_EQ(Intero("Select Count(*) From SCADFA"), 1);
    modali->Expect([](TForm& form) {
        auto& c = dynamic_cast<TFControlloDateScadenze&>(form);
        c.cxControllaClick();
        EXPECT_EQ(c.cxGrid1->RowCount(), 0);  // a manual due date has no term to compare with
        c.Close();
    });
    o.bControlloDateScadenzeClick();
    EXPECT_EQ(modali->Pending(), 0);
}

TEST_F(Scadenzario, TheLedgerCheckShowsTheSubjectsCardAndDueDates) {
    // One due date of this year, 25, and one carried from an earlier year (ANNO 1), 5, so that the
    // filter and the total can tell them apart.
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES (980, -1, 0, '2024-04-01', 0, 0, 25, 7, 'K1')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES (981, -1, 1, '2024-04-02', 0, 0, 5, 7, 'K0')"});
    TFCassettoScadenziario o(nullptr, AmbienteScadenzario());
    modali->Expect([](TForm& form) {
        auto& c = dynamic_cast<TFControlloScadenzario&>(form);
        c.cxControlloClientiClick();
        ASSERT_EQ(c.Risultato().size(), 1u);
        EXPECT_EQ(c.Caption(), "Controllo pagamenti Clienti");
        EXPECT_EQ(c.gScadenze->RowCount(), 2);
        c.cxFILTRO->UserSelect(1);  // "Aperture": the carried one
        EXPECT_EQ(c.gScadenze->RowCount(), 1);
        // Back to the full list first: 980 is not a carried one and could not be located under
        // "Aperture". The deletion then acts on the row the dataset is on.
        c.cxFILTRO->UserSelect(0);
        c.DsScadenze->DataSet()->Locate("ID_SCADFA", zel::db::Value(980));
        c.CancellaScadenza();
        EXPECT_EQ(c.gScadenze->RowCount(), 1);
        c.Refresh();
        // The result was computed before the deletion, and Refresh computes it again: 25 + 5 less
        // the deleted 25 leaves 5.
        EXPECT_EQ(c.Risultato()[0].SCADENZARIO, zel::Currency::FromInt(5));
        c.Close();
    });
    o.bControlloScadenziarioClick();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_SCADFA = 980"), 0);
}

TEST_F(Scadenzario, TheViewersListCarriedDueDatesAndLostCollections) {
    TAmbienteScadenzario a = AmbienteScadenzario();
    // The folder asked for is ignored and this database is read instead, so the carried row and
    // its source can be set up side by side.
    a.Anno = [this](TCartellaDati, const std::function<void(zel::db::Transaction&)>& leggi) { Lettura(dati, leggi); };
    ImpostaAmbienteScadenzario(a);
    // Row 986 is carried (ANNO 1) and points to its source 985 through ID_SCADFA_OLD. Row 987 is
    // settled by entry 4444, which is not inserted, so it is the lost collection the second viewer
    // has to list.
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (985, -1, 0, '2024-04-01', 0, 0, 25, 7)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_SCADFA_OLD) VALUES (986, -1, 1, '2024-04-01', 0, 0, 25, 7, 985)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) VALUES (987, -1, 0, '2024-04-01', 1, 0, 25, 7, 4444)"});
    TFCassettoScadenziario o(nullptr, AmbienteScadenzario());
    modali->Expect([](TForm& form) {
        auto& l = dynamic_cast<TFScadenzeLibere&>(form);
        EXPECT_EQ(l.gSCADFA->RowCount(), 1);
        EXPECT_EQ(l.gPrecedente->RowCount(), 1);  // its source, 985
        l.Close();
    });
    o.Label2Click();
    modali->Expect([](TForm& form) {
        auto& c = dynamic_cast<TFScadfacontrolloIncassiPagamenti&>(form);
        EXPECT_EQ(c.gRighe->RowCount(), 1);
        c.Close();
    });
    o.btnControllaPagamentiIncassiClick();
    EXPECT_EQ(modali->Pending(), 0);
}

// Two instalments of the same entry, 990. Opening the detail from one must show both, and the
// account card must show only the customer's line and not the counterpart on 900101.
TEST_F(Scadenzario, AnalizzaShowsTheSisterInstalmentsWithTheAccountCard) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, NDOCALFA) VALUES (990, 6, '2024-03-01', 1, 0, 7, 'A1')",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9901, 990, '3000000007', 'D', 80)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9902, 990, '900101', 'A', 80)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES (994, 990, 0, '2024-04-01', 0, 0, 50, 7, 'A1')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES (995, 990, 0, '2024-05-01', 0, 0, 30, 7, 'A1')"});
    f->Ricarica();
    ASSERT_TRUE(f->Vai(994));
    f->btnAnalizza->Click();
    auto* d = dynamic_cast<TFScadenzaDettaglio*>(IstanzaFinestra("TFScadenzaDettaglio"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gScadfa->RowCount(), 2);
    EXPECT_EQ(d->gScheda->RowCount(), 1);  // the customer's line of the invoice
    EXPECT_EQ(d->gScadfa->Columns(6).Title, "CLIENTE");
    // These rows come from an entry, and the detail refuses to delete them in the year they
    // originate from. Only the message appears and both rows stay.
    d->Cancella();
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Impossibile cancellare la scadenza dall'anno di origine"});
    d->Imposta(994);  // the key shown: nothing read again
    EXPECT_EQ(d->gScadfa->RowCount(), 2);
    d->Close();
}

// The recovery window on the program's path, with this company's database standing in for
// the year before too: the previous year's open due date is not carried here yet.
TEST_F(Scadenzario, TheRecoveryWindowListsAndImportsFromTheOptions) {
    TAmbienteScadenzario a = AmbienteScadenzario();
    a.Anno = [this](TCartellaDati, const std::function<void(zel::db::Transaction&)>& leggi) { Lettura(dati, leggi); };
    ImpostaAmbienteScadenzario(a);
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES (960, -1, 0, '2024-04-01', 0, 0, 25, 7, 'R1')"});
    TFCassettoScadenziario o(nullptr, AmbienteScadenzario());
    modali->Expect([](TForm& form) {
        auto& r = dynamic_cast<TFScadenzeInfrannuali&>(form);
        r.cxRicercaScadenzeClick();
        // The button counts the source rows that have no copy here. Row 960 is the only one, since
        // nothing refers to it through ID_SCADFA_OLD yet.
        EXPECT_EQ(r.btnNonPresente->Caption(), "Non presente N°1");
        EXPECT_EQ(r.cxAzione->Caption(), "Importa scadenze non presenti");
        r.GRIGLIA->UserCellClick(0, 0);  // "Controlla": the row beside its copy (none yet)
        auto* c = dynamic_cast<TFConfrontaScadenze2anni*>(IstanzaFinestra("TFConfrontaScadenze2anni"));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->gConfronto->CellText(6, 2), "25,00");
        EXPECT_EQ(c->Diversi().size(), 5u);  // every field the source fills: no copy beside it
        c->Close();
        r.cxSeleziona->SetChecked(true);
        // The handler is called after the box is checked because it reads the state to select the
        // rows. The import then works on the selected rows, and the list empties because each now
        // has its copy.
        r.cxSelezionaClick();
        r.cxAzioneClick();
        EXPECT_EQ(r.GRIGLIA->RowCount(), 0);
        r.Close();
    });
    o.bRecuperaClick();
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Fatto !"});
    // Source and copy sit in the same table in this set-up. The copy is the row whose
    // ID_SCADFA_OLD is 960, and its ANNO of 1 marks it as carried from one year back.
    EXPECT_EQ(Testo("Select ANNO || '|' || RIF From SCADFA Where ID_SCADFA_OLD = 960"), "1|<i> ");
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(ScadenzarioRicerche, SubjectsAndAgentsArePickedInTheSharedSearchesAndFilterByName) {
    // One row for each filter to separate: customer 7 with agent 5, customer 8 without an agent,
    // and supplier 9 (CF 1).
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_AGE) VALUES "
            "(971, -1, 0, '2024-04-01', 0, 0, 10, 7, 'C7', 5)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES "
            "(972, -1, 0, '2024-04-02', 0, 0, 20, 8, 'C8')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES "
            "(973, -1, 0, '2024-04-03', 0, 1, -30, 9, 'F9')"});
    f->Ricarica();
    EXPECT_EQ(Elenco(), "C7 C8 F9");
    EXPECT_FALSE(f->edCliente->Enabled());
    EXPECT_FALSE(f->edFornitore->Enabled());

    f->cbSoggetto->UserSelect(1);
    EXPECT_TRUE(f->edCliente->Enabled());
    EXPECT_FALSE(f->edFornitore->Enabled());
    EXPECT_EQ(f->edCliente->RepositoryItem(), FComuni()->Item("cxPopCCC"));
    Scegli(f->edCliente, "cxPopCCC", "Verdi");
    EXPECT_EQ(f->edCliente->Text(), "Verdi Spa");
    EXPECT_EQ(f->Filtri().ID_CHI, std::optional<int>(8));
    EXPECT_EQ(Elenco(), "C8");
    // Emptying the box drops its filter; a typed name does not choose a subject.
    f->edCliente->UserSetText("");
    // The filter is dropped on leaving the box, not while typing. The restriction to customers
    // stays in force, so C7 and C8 come back but the supplier's F9 does not.
    f->edCliente->DoExit();
    EXPECT_EQ(f->Filtri().ID_CHI, std::nullopt);
    EXPECT_EQ(Elenco(), "C7 C8");

    f->cbSoggetto->UserSelect(2);
    Scegli(f->edFornitore, "cxPopFORN", "Bian");
    EXPECT_EQ(f->edFornitore->Text(), "Bianchi");
    EXPECT_EQ(Elenco(), "F9");
    // "Tutti ": both boxes emptied and off, the subject filter gone.
    f->cbSoggetto->UserSelect(0);
    EXPECT_EQ(f->edFornitore->Text(), "");
    EXPECT_FALSE(f->edFornitore->Enabled());
    EXPECT_EQ(Elenco(), "C7 C8 F9");

    // The agent filter works without a subject type. Only C7 carries agent 5.
    Scegli(f->edAgente, "cxPopAGENTI", "Neri");
    EXPECT_EQ(f->edAgente->Text(), "Neri Agente");
    EXPECT_EQ(Elenco(), "C7");
    for (const std::string& t : ricerche->avvisi) ADD_FAILURE() << t;
}

TEST_F(ScadenzarioRicerche, TheLedgerMarksItsOwnYearsRowsEveryOtherTickAndALostSettlingEntry) {
    // Ordered by date these are rows 0, 1 and 2: an own due date, one carried from another year,
    // and one that names settling entry 12345, which is not in the database.
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC) VALUES "
            "(981, -1, 0, '2024-04-01', 0, 0, 10, 7, 'D1')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_SCADFA_OLD) VALUES "
            "(982, 77, 1, '2024-04-02', 0, 0, 20, 7, 'D2', 500)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PN_SCADFA) VALUES "
            "(983, -1, 0, '2024-04-03', 0, 0, 30, 7, 'D3', 12345)"});
    f->Ricarica();
    ASSERT_EQ(f->Dati().RecordCount(), 3);
    TDBGrid* g = f->gScadenziario;
    // The indicator: green for this year's own due dates, not for the carried one.
    EXPECT_EQ(g->CellStyle(0, -1).Color, clGreen);
    EXPECT_NE(g->CellStyle(1, -1).Color, clGreen);
    EXPECT_EQ(g->CellStyle(2, -1).Color, clGreen);
    // Every other row's tick in the shared edit colours.
    const auto pari = FComuni()->Stile("EditPari");
    ASSERT_TRUE(pari);
    // A style without a background would make the colour comparisons below meaningless, so it is
    // ruled out first.
    ASSERT_NE(pari->Sfondo, clNone);
    EXPECT_EQ(g->CellStyle(1, Colonna("PAGATO")).Color, pari->Sfondo);
    EXPECT_NE(g->CellStyle(0, Colonna("PAGATO")).Color, pari->Sfondo);
    EXPECT_NE(g->CellStyle(2, Colonna("PAGATO")).Color, pari->Sfondo);
    EXPECT_NE(g->CellStyle(1, Colonna("SCAD")).Color, pari->Sfondo) << "only the tick";
    // A settling entry that is not there: "NON ESISTE" in the error style.
    const int derivata = Colonna("DERIVATA");
    ASSERT_GE(derivata, 0);
    EXPECT_EQ(zel::Trim(g->CellText(2, derivata)), "NON ESISTE");
    EXPECT_EQ(g->CellStyle(2, derivata).Color, clRed);
    EXPECT_NE(g->CellStyle(0, derivata).Color, clRed);
    // The key columns only with the debug switch.
    EXPECT_FALSE(g->Columns(derivata).Visible);
    EXPECT_FALSE(g->Columns(derivata).VisibleForCustomization);
    // Column visibility is decided when the ledger opens, so it has to be reopened after the
    // switch is turned on.
    f->Close();
    app.ProcessPosted();
    debug = true;
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    for (const char* c : {"ID_SCADFA", "ID_PN", "ID_PN_SCADFA", "PN_ID_PN", "ID_SCADFA_OLD", "DERIVATA"}) {
        ASSERT_GE(Colonna(c), 0) << c;
        EXPECT_TRUE(f->gScadenziario->Columns(Colonna(c)).Visible) << c;
    }
    EXPECT_EQ(f->gScadenziario->Columns(Colonna("DERIVATA")).Title, "Derivata");
}

// The ledger opened again from the registry on the environment given.
TEST_F(Scadenzario, TheDebugCaptionsTryAnotherYearsDatabaseAndListTestDueDates) {
    // Firebird's UPDATE OR INSERT with MATCHING replaces a row already there, so these statements
    // work whether or not the database already holds these keys.
    Esegui({"UPDATE OR INSERT INTO AAA (ID_AAA, DES) VALUES (1, 'Vite m4') MATCHING (ID_AAA)"});
    for (int id = 11; id <= 15; ++id)
        Esegui({"UPDATE OR INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (" +
                std::to_string(id) + ", -1, 0, '2024-04-01', 0, 0, 5, 7) MATCHING (ID_SCADFA)"});
    std::vector<TCartellaDati> cartelle;
    bool apribile = true;
    TAmbienteScadenzario a = AmbienteScadenzario();
    // Records which folder was asked for and can be made to fail through `apribile`, so one
    // environment covers both the year that opens and the one that does not.
    a.Anno = [&](TCartellaDati c, const std::function<void(zel::db::Transaction&)>& leggi) {
        cartelle.push_back(c);
        if (!apribile) throw std::runtime_error("Errore collegamento ad Anno: Anno10");
        Lettura(dati, leggi);
    };
    ImpostaAmbienteScadenzario(a);
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    // Returns a copy of the messages raised by one click, so an earlier result is not changed by
    // the next call.
    const auto clic = [&](TLabel* l) {
        dialoghi.clear();
        l->Click();
        return dialoghi;
    };
    // Without the switch neither caption does anything.
    EXPECT_TRUE(clic(f->lblScadenze).empty());
    EXPECT_TRUE(clic(f->lblFornitore).empty());
    // With the switch off the caption must stop before reading: no folder has been requested,
    // besides no message being shown.
    EXPECT_TRUE(cartelle.empty());
    debug = true;
    EXPECT_EQ(clic(f->lblScadenze), std::vector<std::string>{"Vite m4"});
    EXPECT_EQ(cartelle, std::vector<TCartellaDati>{10});
    apribile = false;
    const std::vector<std::string> errore = clic(f->lblScadenze);
    ASSERT_EQ(errore.size(), 1u);
    EXPECT_EQ(errore[0], "Impossibile aprire il database dell'anno 10 !\nErrore collegamento ad Anno: Anno10");
    EXPECT_EQ(clic(f->lblFornitore), std::vector<std::string>{"11\n12\n13\n14\n15\n"});
    // The row number, shown with the switch only, follows the cursor.
    EXPECT_FALSE(f->lblRecord->Visible()) << "the switch was off when the ledger opened";
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->lblRecord->Visible());
    ASSERT_TRUE(f->Vai(13));
    EXPECT_EQ(f->lblRecord->Caption(), std::to_string(f->Dati().RecNo()));
    // Due date 13 is not the first of the list, so a caption other than "1" shows that the number
    // followed the cursor.
    EXPECT_NE(f->lblRecord->Caption(), "1");
}

TEST_F(Scadenzario, ACarriedDueDateNamesItsSubjectFromTheCopiesOfItsYear) {
    // Names of earlier years live in separate copies, matched on both the year and the subject's
    // key. Only year 1 has copies here.
    Esegui({"INSERT INTO CCC_OLD (ID_CCC_OLD, ANNO, ID_CLI, RAG) VALUES (9701, 1, 7, 'Rossi vecchia')",
            "INSERT INTO FORN_OLD (ID_FORN_OLD, ANNO, ID_FOR, RAG) VALUES (9701, 1, 30, 'Fornitore vecchio')"});
    const struct {
        int id, anno, cf, chi;
        const char* soggetto;
    } casi[] = {
            {971, 1, 0, 7, "Rossi vecchia"},       // not today's "Rossi"
            {972, 1, 1, 30, "Fornitore vecchio"},
            {973, 2, 0, 7, "----------"},          // a copy of another year
            {974, 1, 1, 99, "----------"},
            {975, 1, 0, 0, ""},                    // no subject
    };
    // CF chooses between the customers' and the suppliers' copies. A key with no copy for that
    // year gives dashes, and key 0 gives an empty name, so a missing name can be told from a
    // missing subject.
    for (const auto& c : casi)
        Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) VALUES (" +
                std::to_string(c.id) + ", -1, " + std::to_string(c.anno) + ", '2024-04-01', 0, " + std::to_string(c.cf) +
                ", 10, " + std::to_string(c.chi) + ")"});
    f->Ricarica();
    for (const auto& c : casi) {
        ASSERT_TRUE(f->Vai(c.id)) << c.id;
        EXPECT_EQ(zel::Trim(f->Dati().FieldByName("SOGGETTO").AsString()), c.soggetto) << c.id;
        EXPECT_EQ(f->Dati().FieldByName("DERIVA_ANNO").AsInteger(), c.anno) << c.id;
    }
}

// The open year is the previous one: its due date lives on as a copy in the current year's database.
TEST_F(Scadenzario, ElaboraOnThePreviousYearUpdatesTheCopyInTheFollowingYear) {
    // A second company copy plays the following year's database, reached through its own
    // connection.
    zel::testing::CompanyCopy corrente;
    TSQLConnection seguente;
    const zel::db::ConnectionParams p = corrente.Params(0);
    seguente.SetDatabase(p.database);
    seguente.SetUser_Name(p.user);
    seguente.SetPassword(p.password);
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF) VALUES "
            "(941, -1, 0, '2024-04-01', 0, 0, 50, 7, 'F9', 'vecchio')"});
    {
        // Committed in its own block, so the copy is visible to the ledger's transactions before
        // the edit starts.
        zel::db::Transaction tr(seguente.Connessione());
        tr.Execute("INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF, ID_SCADFA_OLD) "
                   "VALUES (5001, -1, 1, '2024-04-01', 0, 0, 50, 7, 'F9', 'vecchio', 941)");
        tr.Commit();
    }
    TAmbienteScadenzario a = AmbienteScadenzario();
    // The unit of work receives both databases, which is what lets one save change the due date
    // and its copy together.
    a.Lavoro = [&](const std::function<void(TAnnoSeguente&)>& l) { LavoroScadenze(dati, &seguente, l); };
    ImpostaAmbienteScadenzario(a);
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Vai(941));
    modali->Expect([](TForm& form) {
        auto& s = dynamic_cast<TFScadenza&>(form);
        s.voBitBtn1Click();
        s.SCAD->SetText("15/04/2024");
        s.IMPOR->SetText("45,00");
        s.RIF->SetText("nuovo");
        s.cxSalvaClick();
    });
    dialoghi.clear();
    f->btnElabora->Click();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Salvare le modifiche fatte?"}) << "no error";
    const char* sql = "Select SCAD || '|' || IMPOR || '|' || RIF From SCADFA Where ";
    EXPECT_EQ(Testo(std::string(sql) + "ID_SCADFA = 941"), "2024-04-15|45.00|nuovo");
    std::string copia;
    Lettura(seguente, [&](zel::db::Transaction& tr) {
        // The copy has its own key, 5001. It is found as the program links it: the source's key in
        // ID_SCADFA_OLD, with ANNO 1 for one year back.
        zel::db::Statement st(tr, std::string(sql) + "ID_SCADFA_OLD = 941 And ANNO = 1");
        if (st.Next()) copia = st.GetString(0);
    });
    EXPECT_EQ(copia, "2024-04-15|45.00|nuovo");
    seguente.Close();
}


// The current year open, a row of "Dettaglio scadenza" read in the year before: "Elabora" and
// "Cancella" work on that year's database, with its copy in the current year kept in step.
TEST_F(Scadenzario, TheDetailsRowsOfAnOlderYearAreChangedAndDeletedInTheirOwnYear) {
    namespace fs = std::filesystem;
    // Year 1 gets a real database file of its own in the test company, so reads and writes by
    // folder go to a different file from the open year.
    const fs::path vecchio = Company().DbFile(1);
    fs::copy_file(zel::testing::CompanyTemplateDir() / CartellaAnnoToStr(cdAnno1) / "Zelvora.fdb", vecchio);
    // The copy has to be writable even if the template file is not.
    fs::permissions(vecchio, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    fs::create_directories(Company().DataRoot() / "Res");
    std::ofstream(Company().DataRoot() / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
    TVarGlob g(Company().DataRoot().string());
    ConfiguraDati(dati, g);
    const TAmbienteDati programma{&dati, &g, nullptr, nullptr};
    TSQLConnection anno1;
    const zel::db::ConnectionParams p = Company().Params(1);
    anno1.SetDatabase(p.database);
    anno1.SetUser_Name(p.user);
    anno1.SetPassword(p.password);
    const auto esegui1 = [&](const std::string& sql) {
        zel::db::Transaction tr(anno1.Connessione());
        tr.Execute(sql);
        tr.Commit();
    };
    // Gives an empty string both when no row is found and when the value is null.
    const auto testo1 = [&](const std::string& sql) {
        std::string v;
        Lettura(anno1, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    };
    // Carried into the year before from two years back (a folder this company has not), and on into this one.
    esegui1("INSERT INTO CCC_OLD (ID_CCC_OLD, ANNO, ID_CLI, RAG) VALUES (1, 1, 7, 'Rossi di allora')");
    // The chain runs from 77, two years back, to 941 in the year before and 951 in this one, each
    // pointing to the previous key. ANNO counts the years since the origin, so it is 1 there and 2
    // here.
    esegui1("INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF, ID_SCADFA_OLD) "
            "VALUES (941, -1, 1, '2023-04-01', 0, 0, 50, 7, 'F9', 'vecchio', 77)");
    Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, RIF, ID_SCADFA_OLD) "
            "VALUES (951, -1, 2, '2023-04-01', 0, 0, 50, 7, 'F9', 'vecchio', 941)"});
    // The program's readers and units of work by folder.
    TAmbienteScadenzario a = AmbienteScadenzario();
    a.Cartella = [&g] { return g.CartellaDati(); };
    a.Anno = LetturaAnnoDi(programma);
    // The ledger now gets the program's own units of work, both for the open year and for a folder
    // given by the caller, instead of the fixture's single database.
    a.Lavoro = [&](const std::function<void(TAnnoSeguente&)>& l) { LavoroScadenze(programma, l); };
    a.LavoroAnno = [&](TCartellaDati c, const std::function<void(TAnnoSeguente&)>& l) { LavoroScadenze(programma, c, l); };
    ImpostaAmbienteScadenzario(a);
    f->Close();
    app.ProcessPosted();
    f = dynamic_cast<TFScadenzario*>(CreaFinestraUnaVolta("TFScadenzario"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Vai(951));
    f->btnAnalizza->Click();
    auto* d = dynamic_cast<TFScadenzaDettaglio*>(IstanzaFinestra("TFScadenzaDettaglio"));
    ASSERT_NE(d, nullptr);
    // The source two years back cannot be read, and the detail still opens with the two years that
    // can.
    ASSERT_EQ(d->gScadfa->RowCount(), 2);  // this year's copy, then the year before's row
    modali->Expect([](TForm& form) {
        auto& s = dynamic_cast<TFScadenza&>(form);
        EXPECT_EQ(zel::Trim(s.SOGGETTO->Caption()), "Rossi di allora");
        EXPECT_EQ(s.IMPOR->Text(), "50,00");
        s.voBitBtn1Click();
        s.IMPOR->SetText("45,00");
        s.RIF->SetText("nuovo");
        s.cxSalvaClick();
    });
    dialoghi.clear();
    // Row 1 is 941, so the edit must be written in the older database even though the ledger is
    // open on this year.
    d->gScadfa->UserCellClick(1, 0);  // "Elabora"
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Salvare le modifiche fatte?"}) << "no error";
    const char* sql = "Select IMPOR || '|' || RIF From SCADFA Where ";
    EXPECT_EQ(testo1(std::string(sql) + "ID_SCADFA = 941"), "45.00|nuovo");
    EXPECT_EQ(Testo(std::string(sql) + "ID_SCADFA = 951"), "45.00|nuovo") << "the copy follows";
    ASSERT_EQ(d->gScadfa->RowCount(), 2);

    // A settled row is refused, and so is a year whose database is gone: nothing is deleted in either year.
    const auto cancella = [&] {
        dialoghi.clear();
        d->gScadfa->UserCellClick(1, 1);  // "Cancella"
        return dialoghi;
    };
    // Settled in the older year only, while its copy here is still open. The refusal therefore has
    // to come from the state read in that year's database.
    esegui1("Update SCADFA Set PAGATO = 1 Where ID_SCADFA = 941");
    std::vector<std::string> v = cancella();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].rfind("Errore nela cancellare la scadenza !\n", 0), 0u) << v[1];
    esegui1("Update SCADFA Set PAGATO = 0 Where ID_SCADFA = 941");
    // The test's own connection is closed before the file is renamed, so that it does not hold the
    // file while the year is made unreachable.
    anno1.Close();
    fs::rename(vecchio, vecchio.string() + ".via");
    v = cancella();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NE(v[1].find("Errore collegamento ad Anno: "), std::string::npos) << v[1];
    // If the older year cannot be opened, the copy here must not be deleted either; otherwise the
    // two years would no longer agree.
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_SCADFA = 951"), 1);
    EXPECT_EQ(d->gScadfa->RowCount(), 2);
    fs::rename(vecchio.string() + ".via", vecchio);

    // Deleted in the year before, and its copy here with it.
    v = cancella();
    EXPECT_EQ(v, std::vector<std::string>{"Cancellare la scadenza selezionata ?"});
    EXPECT_EQ(testo1("Select Count(*) From SCADFA Where ID_SCADFA = 941"), "0");
    EXPECT_EQ(Intero("Select Count(*) From SCADFA Where ID_SCADFA = 951"), 0);
    // Source and copy are gone together, so the detail has no row left to show.
    EXPECT_EQ(d->gScadfa->RowCount(), 0);
    d->Close();
    anno1.Close();
}

}  // namespace
}  // namespace zelvora::test
