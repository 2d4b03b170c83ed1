// The touch till reached as the user reaches it: "Registratore Cassa" with
// RegCassaTouch on a copy of the template company; items by button, bar code and
// search, the keypad, the payment buttons; the receipt on our register simulator
// (Custom XON/XOFF) and in the database.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/windows/U_OperatoreCassaFinestre.h"
#include "app/pos/windows/U_PremiPuntiFinestre.h"
#include "app/pos/windows/U_RegCassa.h"
#include "app/pos/windows/S_MsgSafeMoney.h"
#include "app/pos/windows/U_ShoppingPlus.h"
#include "app/pos/windows/U_ImportaFotoVerdalia.h"
#include "app/pos/windows/U_RegCassaIncassoMultiplo.h"
#include "app/pos/windows/U_RegCassaArticoli.h"
#include "app/pos/windows/U_RegCassaChiusure.h"
#include "app/pos/windows/U_RegCassaNew.h"
#include "app/pos/windows/U_RegCassaNewGrafica.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/records/windows/U_Clienti.h"
#include "app/core/windows/U_NAV.h"
#include "app/pos/windows/tests/CassaDiProva.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Headless.h"
#include "testing/CodaPdf.h"
#include "testing/CompanyTemplate.h"
#include "testing/RegistratoreSimulato.h"
#include "testing/TempDir.h"
#include "testing/ServizioFedelta.h"

using namespace zel::ui;

namespace {

class RegCassaTouch : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        dati.SetDatabase(azienda.Params(0).database);
        Esegui({
            "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_IVA, D) VALUES (501, 501, 'VINO0001', '8000000000017', 'Vino', 7, 0)",
            "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, D) VALUES (502, 502, 'PANE0001', 'Pane', 7, 0)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 501, 10) MATCHING (ID_LISTINO, ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 502, 2) MATCHING (ID_LISTINO, ID_AAA)",
            "INSERT INTO AAA_CASSA (ID_AAA_CASSA, ID_AAA, ORD) VALUES (1, 502, 2)",
            "INSERT INTO AAA_CASSA (ID_AAA_CASSA, ID_AAA, ORD) VALUES (2, 501, 1)",
        });
        zelvora::test::AmbienteCassa(a, dati, avvisi);
        app.SetTimerService(tempo);
        dir = azienda.DataRoot() / "programma";
        fs::create_directories(dir);
        fs::create_directories(azienda.DataRoot() / "Res");
        std::ofstream(azienda.DataRoot() / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        glob = std::make_unique<zelvora::TVarGlob>(azienda.DataRoot().string() + "/");
        vdb = std::make_unique<zelvora::TVariabiliDB>(zelvora::TAmbienteDati{
            &dati, glob.get(), [this](const std::string& t) { avvisi.push_back(t); },
            [this](const std::string& t) { avvisi.push_back(t); }});
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, dir.string() + "/",
                                                                     [this] { return vdb.get(); });
        if (!fs::exists(dir / "Res/Data.ini")) std::ofstream(dir / "Res/Data.ini").close();
        ::setenv("ZELVORA_SERIALE_2", sim.Percorso().c_str(), 1);
    }
    void TearDown() override {
        const std::vector<TForm*> finestre = Screen().FormList();
        for (TForm* f : finestre)
            if (dynamic_cast<zelvora::TFRicerca*>(f)) delete f;
        for (const char* c : {"TFECROperatore", "TFEcrAzzeramento", "TFCassettoRegCassa", "TFRegCassaArticoli",
                              "TFPremiPunti", "TFSaldoPunti",
                              "TFregCassaNewGrafica", "TFShoppingPlus", "TFImportaFotoVerdalia", "TFRegCassaNew"})
            if (TForm* f = zelvora::IstanzaFinestra(c)) delete f;
        ricerche.reset();
        ::unsetenv("ZELVORA_SERIALE_2");
        ::unsetenv("ZELVORA_DIR");
    }
    void Esegui(std::initializer_list<const char*> sql) {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    // The till on register type 4 of the simulator, `altro` further INI lines.
    zelvora::TFRegCassaNew* Apri(const std::string& altro = "", const std::string& registratore = "NEcr=4\nNporta=2\n",
                                 const std::string& generale = "") {
        std::ofstream(dir / "Zelvora.ini") << "[GENERAL]\nRegCassaTouch=1\n" << generale << "[REGISTRATORE CASSA]\n"
                                           << registratore
                                           << "[CASSA]\n" << altro;
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FRegistratoreCassa");
        auto* f = dynamic_cast<zelvora::TFRegCassaNew*>(zelvora::IstanzaFinestra("TFRegCassaNew"));
        if (f) f->Show();
        return f;
    }
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    std::string Testo(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : "";
    }
    // The register's timers run until the receipt has gone out.
    void Invia(zelvora::TFRegCassaNew& f) {
        for (int i = 0; i < 100 && (f.TxTimer->Enabled() || f.RxTimer->Enabled()); ++i) tempo->Advance(50);
    }
    void Tasti(zelvora::TFRegCassaNew& f, std::initializer_list<const char*> tasti) {
        for (const std::string t : tasti)
            f.Find<TButton>(t == "," ? "btnVirgola" : "btnNum" + t)->Click();
    }
    // The next message box: its text noted, then OK.
    void Avviso(std::vector<std::string>& testi) {
        ScriptedModals().Expect([&testi](TForm& m) {
            testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
            dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
        });
    }

    zel::testing::CompanyCopy azienda{{0}};
    zel::testing::RegistratoreSimulato sim;
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::TVarGlob> glob;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    std::filesystem::path dir;
    zelvora::TFormMain* main = nullptr;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
    const std::int64_t idDoc = 39;  // the template's till: the workstation's default, left unset
};

// A button, the keypad's quantity and "Contanti": the receipt numbered as a type-11
// document with its cash row, sent to the register, the till closed and empty.
TEST_F(RegCassaTouch, AnItemButtonAndContantiSaveAndSendTheReceipt) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LabCassa->Caption(),
              "CASSA: " + Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(idDoc)));
    // Buttons in ORD order; payment kinds, "Multiplo" and "Annulla" right to left.
    ASSERT_EQ(f->ListaBotoni().size(), 2u);
    EXPECT_EQ(f->ListaBotoni()[0]->MyText->Caption(), "Vino");
    EXPECT_EQ(f->ListaBotoni()[1]->MyText->Caption(), "Pane");
    for (const char* b : {"btn_1", "btn_2", "btn_3", "btnMultiplo", "btnAnnulla"}) EXPECT_NE(f->Pagamento(b), nullptr) << b;
    EXPECT_GT(f->Pagamento("btn_1")->Left(), f->Pagamento("btnAnnulla")->Left());
    EXPECT_EQ(f->StatoScontrino->Caption(), "Chiuso");
    // With no receipt open a payment button opens the drawer.
    f->Pagamento("btn_2")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("a")) << sim.Ricevuto();
    EXPECT_EQ(sim.Ricevuto(), "a");

    f->ListaBotoni()[0]->MyImage->Click();
    f->ListaBotoni()[0]->MyText->Click();  // the same item again: one row of two
    ASSERT_EQ(f->DATI().DOCDET().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
    EXPECT_TRUE(f->btnPrezzo->Down());
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "24,40");
    // Quantity 3 on the keypad.
    f->btnQuantita->Click();
    Tasti(*f, {"3"});
    f->btnEnter->Click();
    EXPECT_EQ(f->DATI().DOCDET()[0].QUANTITA, zel::Currency::FromInt(3));
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "36,60");
    EXPECT_EQ(f->Numero(), "0");
    // Cash given: 50, change 13,40.
    f->IncassoClick();
    Tasti(*f, {"5", "0"});
    f->btnEnter->Click();
    EXPECT_EQ(f->Resto->Caption(), "13,40");

    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(sim.Ricevuto(), "a\"Vino\"3*1220H7R1T");
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11 AND NUMDOC > 0 AND ID_NOMEDOC = " +
                     std::to_string(idDoc)),
              1);
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO"), 1);
    EXPECT_EQ(Testo("SELECT CAST(CIFRA AS VARCHAR(20)) FROM DOCMAST_INCASSO").substr(0, 5), "36.60");
    EXPECT_EQ(Testo("SELECT CAST(QUANTITA AS VARCHAR(20)) FROM DOCDET").substr(0, 1), "3");
    EXPECT_TRUE(f->DATI().DOCDET().empty());
    EXPECT_EQ(f->StatoScontrino->Caption(), "Chiuso");
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "0,00");
    // Closed: the next button opens a new receipt, not the saved one.
    f->ListaBotoni()[1]->MyText->Click();
    ASSERT_EQ(f->DATI().DOCDET().size(), 1u);
    EXPECT_EQ(f->DATI().DOCMAST()->ID_DOC, 0);
    f->Pagamento("btnAnnulla")->Click();
    EXPECT_TRUE(f->DATI().DOCDET().empty());
    f->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRegCassaNew"), nullptr);
}

// Codes read in a burst: looked up 150 ms after the last character, a short one
// dropped, an unknown one told and searched by hand; none while a search is open.
TEST_F(RegCassaTouch, BarCodesAreReadAfterThePauseAndUnknownOnesOpenTheSearch) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->TypeText("8000000000017");
    tempo->Advance(149);
    EXPECT_TRUE(f->DATI().DOCDET().empty());
    EXPECT_EQ(f->LabLettore->Caption(), "8000000000017");
    tempo->Advance(1);
    ASSERT_EQ(f->DATI().DOCDET().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->KyBuffer(), "");
    EXPECT_EQ(f->LabLettore->Caption(), "");
    f->TypeText("1234567");  // shorter than NcaretteriRicerca
    tempo->Advance(150);
    EXPECT_EQ(f->DATI().DOCDET()[0].QUANTITA, zel::Currency::FromInt(1));
    EXPECT_EQ(ScriptedModals().Pending(), 0);

    std::vector<std::string> testi;
    Avviso(testi);
    f->TypeText("ZZZZ9999");
    tempo->Advance(150);
    EXPECT_EQ(testi, (std::vector<std::string>{"Codice: ZZZZ9999 non trovato"}));
    ASSERT_NE(f->MyRicerca(), nullptr);
    EXPECT_EQ(f->MyRicerca()->Ok->Caption(), "Inserisci");
    // The till's own search does not stop the reader.
    f->TypeText("VINO0001");
    tempo->Advance(150);
    EXPECT_EQ(f->DATI().DOCDET()[0].QUANTITA, zel::Currency::FromInt(2));
    // The customer search does.
    f->btnCercaCliente->Click();
    f->TypeText("VINO0001");
    tempo->Advance(150);
    EXPECT_EQ(f->DATI().DOCDET()[0].QUANTITA, zel::Currency::FromInt(2));
}

// "Articoli ricerca manuale": the chosen item is added by "Inserisci".
TEST_F(RegCassaTouch, TheManualSearchAddsTheChosenItem) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->btnRicerca->Click();
    zelvora::TFRicerca* r = f->MyRicerca();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->Ricerca(), nullptr);
    r->cxXXX->SetText("Pane");
    Word k = 'A';
    r->TestoTastoGiu(k, {});
    k = 'A';
    r->TestoTastoSu(k, {});
    tempo->Advance(500);
    ASSERT_FALSE(r->Ricerca()->Risultati().IsEmpty()) << (ricerche->avvisi.empty() ? "" : ricerche->avvisi.back());
    // "Rimani aperto dopo la ricerca" ticked: stored for the workstation, the window stays.
    ASSERT_TRUE(r->RimaniAperto->Visible());
    EXPECT_FALSE(r->RimaniAperto->Checked());
    r->RimaniAperto->Click();
    EXPECT_EQ(main->VariabiliINI()->RicercaRimaniAperto(), 1);
    r->Ok->Click();
    ASSERT_EQ(f->DATI().DOCDET().size(), 1u);
    EXPECT_EQ(f->DATI().DOCDET()[0].ID_AAA, 502);
    app.ProcessMessages();
    ASSERT_EQ(f->MyRicerca(), r);
    // Unticked: the window closes after the item is in.
    r->RimaniAperto->Click();
    r->Ok->Click();
    EXPECT_EQ(f->DATI().DOCDET()[0].QUANTITA, zel::Currency::FromInt(2));
    app.ProcessMessages();
    EXPECT_EQ(f->MyRicerca(), nullptr);
}

// An 8-character lottery code leaves only electronic payments; paying by card sends
// the code and resets the field. Without the split-payment switch there is no
// "Multiplo"; a negative total is refused.
TEST_F(RegCassaTouch, TheLotteryCodeLeavesTheCardAndANegativeTotalIsRefused) {
    auto* f = Apri("CassaPagamentoMultiplo=0\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Pagamento("btnMultiplo"), nullptr);
    f->ListaBotoni()[0]->MyText->Click();
    f->CodLotteria->SetFocus();
    EXPECT_EQ(f->CodLotteria->Text(), "");
    f->TypeText("ABCD1234");  // into the field, not the reader
    EXPECT_EQ(f->KyBuffer(), "");
    EXPECT_FALSE(f->Pagamento("btn_1")->Enabled());
    EXPECT_FALSE(f->Pagamento("btn_3")->Enabled());
    EXPECT_TRUE(f->Pagamento("btn_2")->Enabled());
    f->GrigliaScontrino->SetFocus();
    f->Pagamento("btn_2")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("3T")) << sim.Ricevuto();  // the card closing of this dialect
    EXPECT_EQ(sim.Ricevuto(), "\"ABCD1234\"@37F\"Vino\"1*1220H7R3T");
    EXPECT_EQ(f->CodLotteria->Text(), "inserisci qui il codice lotteria");
    EXPECT_TRUE(f->Pagamento("btn_1")->Enabled());
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO"), 2);

    // The row's "x", confirmed: the row goes.
    f->ListaBotoni()[1]->MyText->Click();
    ScriptedModals().Expect([](TForm& m) {
        EXPECT_EQ(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption(), "Cancellare riga selezionata?");
        dynamic_cast<zelvora::TMsgDlg&>(m).No->Click();  // "OK"
    });
    f->GrigliaScontrino->UserCellClick(0, 0);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_TRUE(f->DATI().DOCDET().empty());

    f->ListaBotoni()[0]->MyText->Click();
    Tasti(*f, {"5"});
    f->btnPiuMeno->Click();
    EXPECT_EQ(f->Numero(), "-5");
    f->btnEnter->Click();  // price -5
    std::vector<std::string> testi;
    Avviso(testi);
    f->Pagamento("btn_1")->Click();
    EXPECT_EQ(testi, (std::vector<std::string>{"Attenzione il totale non può essere negativo !"}));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 1);
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
}

// A save the database refuses leaves the receipt open and unsent; paying again saves it.
TEST_F(RegCassaTouch, ARefusedSaveLeavesTheReceiptOpenToBePaidAgain) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Esegui({"CREATE EXCEPTION E_PROVA_CASSA 'cassa bloccata'",
            "CREATE TRIGGER T_PROVA_CASSA FOR DOCMAST BEFORE INSERT AS BEGIN EXCEPTION E_PROVA_CASSA; END"});
    f->ListaBotoni()[0]->MyText->Click();
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_FALSE(avvisi.empty());
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
    EXPECT_EQ(f->DATI().DOCDET().size(), 1u);
    EXPECT_EQ(sim.Ricevuto(), "");
    Esegui({"DROP TRIGGER T_PROVA_CASSA"});
    avvisi.clear();
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 1);
}

// "Multiplo" splits the receipt over the kinds (one payment row each); left unpaid it stays open.
TEST_F(RegCassaTouch, MultiploSplitsThePaymentAndLeftUnpaidTheReceiptStaysOpen) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->ListaBotoni()[0]->MyText->Click();
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFRegCassaIncassoMultiplo&>(m).BtnAnnulla->Click(); });
    f->Pagamento("btnMultiplo")->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
    ScriptedModals().Expect([](TForm& m) {
        auto& w = dynamic_cast<zelvora::TFRegCassaIncassoMultiplo&>(m);
        // Kinds highest first: Assegni, Carta, Contanti.
        w.Griglia->UserEditCell(2, 1, "10");
        w.Griglia->SetRow(1);
        w.BtnSalda->Click();
        w.BtnIncassa->Click();
    });
    f->Pagamento("btnMultiplo")->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(Testo("SELECT LIST(ID_TIPO_INCASSO || '=' || CAST(CIFRA AS NUMERIC(18,2)), ' ') FROM "
                    "(SELECT ID_TIPO_INCASSO, CIFRA FROM DOCMAST_INCASSO ORDER BY ID_TIPO_INCASSO)"),
              "1=10.00 2=2.20");
}

// "Azzeramento fiscale" and "Operatore" of the menu drive this till's register.
TEST_F(RegCassaTouch, TheMenuZeroingAndOperatorDriveThisTillsRegister) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->btnMenu->Click();
    f->mnuAzzeramento->Click();
    auto* z = dynamic_cast<zelvora::TFEcrAzzeramento*>(zelvora::IstanzaFinestra("TFEcrAzzeramento"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->MyForm, static_cast<zelvora::ICassaRegistratore*>(&f->DATI()));
    f->mnuOperatore->Click();
    auto* o = dynamic_cast<zelvora::TFECROperatore*>(zelvora::IstanzaFinestra("TFECROperatore"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->MyForm, static_cast<zelvora::ICassaRegistratore*>(&f->DATI()));
    f->DATI().AzzeramentoFiscale();
    EXPECT_TRUE(sim.AttendiFine("1F")) << sim.Ricevuto();
    // The operator label makes operator 2 this workstation's till operator, kept for the next opening.
    Esegui({"UPDATE OR INSERT INTO UTENTI (ID_UT, UTENTE, CODICE) VALUES (2, 'Bianchi', 5) MATCHING (ID_UT)"});
    EXPECT_EQ(f->LabOperatore->Caption(), "Operatore: ");
    f->LabOperatore->Click();
    EXPECT_EQ(f->LabOperatore->Caption(), "Operatore: Bianchi");
    EXPECT_EQ(f->LabCodiceOperatore->Caption(), "Codice: 5");
    EXPECT_EQ(zel::ini::TIniFile((dir / "Zelvora.ini").string()).ReadInteger("CASSA", "id_utente", 0), 2);
    f->mnuShoppingPlus->Click();
    EXPECT_NE(dynamic_cast<zelvora::TFShoppingPlus*>(zelvora::IstanzaFinestra("TFShoppingPlus")), nullptr);
}

// "Beta" on: the till's serial port logs what it sends in the program folder.
TEST_F(RegCassaTouch, TheBetaSwitchLogsTheRegistersLineInTheProgramFolder) {
    ::setenv("ZELVORA_DIR", dir.c_str(), 1);
    auto* f = Apri("", "NEcr=4\nNporta=2\n", "Beta=1\n");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->DATI().Ecr(), nullptr);
    EXPECT_EQ(f->DATI().Ecr()->ComPort.CartellaLog, zelvora::CartellaProgramma());
    f->ListaBotoni()[0]->MyText->Click();
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    std::ifstream in(dir / "LOG_Zelvora.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find(" TX 31 54"), std::string::npos) << log.str();
    EXPECT_TRUE(std::filesystem::exists(dir / "TRACE_Zelvora.trc"));
}

// With no register the till says so, and "Azzeramento fiscale" fills the day's
// fiscal closure with the saved receipts of this till: nothing printed the figures.
TEST_F(RegCassaTouch, WithoutARegisterTheTillSaysSoAndTheZeroingTakesTheDaysReceipts) {
    auto* f = Apri("", "NEcr=-1\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LabCassa->Caption(), "CASSA: " + Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " +
                                                        std::to_string(idDoc)) +
                                          " - Nessun registratore di cassa collegato");
    for (int i = 0; i < 2; ++i) {
        f->ListaBotoni()[0]->MyText->Click();
        f->Pagamento("btn_1")->Click();
        Invia(*f);
    }
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 2);
    const std::string totale = Testo("SELECT CAST(SUM(TOTALEFATTURA) AS NUMERIC(18,2)) FROM DOCMAST WHERE ID_TIPODOC = 11");
    const zel::TDateTime giorno{static_cast<double>(Intero("SELECT MIN(DATEDIFF(DAY FROM DATE '1899-12-30' TO DATDOC)) "
                                                           "FROM DOCMAST WHERE ID_TIPODOC = 11"))};
    f->btnMenu->Click();
    f->mnuAzzeramento->Click();
    auto* z = dynamic_cast<zelvora::TFEcrAzzeramento*>(zelvora::IstanzaFinestra("TFEcrAzzeramento"));
    ASSERT_NE(z, nullptr);
    z->Adesso = [giorno] { return zel::TDateTime{giorno.Val + 0.75}; };
    std::string domanda;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        domanda = d.Msg->Caption();
        d.Ok->Click();
    });
    ScriptedModals().Expect([&](TForm& m) {
        auto& c = dynamic_cast<zelvora::TFRegCassaChiusura&>(m);
        EXPECT_EQ(c.ID_NOMEDOC(), idDoc);
        EXPECT_EQ(c.Find<TDBEdit>("SCO_FIS_NUMERO")->Text(), "2");
        c.btnSalva->Click();
    });
    z->BtnOk->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(domanda.rfind("Nessun registratore di cassa collegato: la chiusura fiscale del giorno viene compilata "
                            "con gli scontrini salvati.", 0),
              0u)
        << domanda;
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM CASSA_CHIUSURA_FISCALE"), idDoc);
    EXPECT_EQ(Testo("SELECT CAST(CORRISPETTIVI_GIORNO AS NUMERIC(18,2)) FROM CASSA_CHIUSURA_FISCALE"), totale);
    EXPECT_EQ(Intero("SELECT SCO_FIS_NUMERO FROM CASSA_CHIUSURA_FISCALE"), 2);
    EXPECT_EQ(Intero("SELECT DATEDIFF(DAY FROM DATE '1899-12-30' TO DATA) FROM CASSA_CHIUSURA_FISCALE"),
              static_cast<std::int64_t>(giorno.Val));
    EXPECT_EQ(sim.Ricevuto(), "");
}

// Without a register a paid receipt prints as the till's report, with its operator;
// a missing template is told and the receipt stays saved.
TEST_F(RegCassaTouch, WithoutARegisterThePaidReceiptPrintsAsTheTillsReport) {
    namespace fs = std::filesystem;
    zel::testing::TempDir cartella;
    zelvora::TDatiReport datiReport;
    datiReport.ReportDir = cartella.Path().string() + "/";
    std::vector<std::string> stampati;
    zelvora::TRepView::Porte porte;
    porte.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
    porte.Stampa = [&](const std::string& pdf, const std::string&, int copie) {
        EXPECT_EQ(copie, 1);
        stampati.push_back(zel::testing::TestoPdf(pdf));
    };
    zelvora::TModuloReport modulo;
    modulo.RepView = std::make_unique<zelvora::TRepView>(zelvora::TAmbienteDati{&dati, glob.get(), {}, {}},
                                                         [&] { return datiReport; }, porte);
    zelvora::ImpostaModuloReport(&modulo);
    Esegui({"UPDATE OR INSERT INTO UTENTI (ID_UT, UTENTE, CODICE) VALUES (2, 'Bianchi', 5) MATCHING (ID_UT)"});
    auto* f = Apri("id_utente=2\n", "NEcr=-1\n");
    ASSERT_NE(f, nullptr);
    const auto paga = [&] {
        f->ListaBotoni()[0]->MyText->Click();
        f->Pagamento("btn_1")->Click();
        Invia(*f);
    };
    paga();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11 AND NUMDOC > 0"), 1);
    ASSERT_FALSE(avvisi.empty());
    EXPECT_NE(avvisi.back().find("Il report selezionato non esiste"), std::string::npos) << avvisi.back();
    EXPECT_TRUE(stampati.empty());

    fs::create_directories(cartella.Path() / "11-Reg Cassa");
    fs::copy_file(fs::path(ZEL_POS_RES_DIR) / ".." / "Report" / "11-Reg Cassa" / "Reg Cassa Touch.zrp",
                  cartella.Path() / "11-Reg Cassa" / "Reg Cassa Touch.zrp");
    avvisi.clear();
    paga();
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    ASSERT_EQ(stampati.size(), 1u);
    const std::string numero = std::to_string(Intero("SELECT MAX(NUMDOC) FROM DOCMAST WHERE ID_TIPODOC = 11"));
    for (const std::string atteso : {"Scontrino n. " + numero, std::string("Operatore: Bianchi (5)"),
                                     std::string("Vino"), std::string("12,20"), std::string("Contanti")})
        EXPECT_NE(stampati[0].find(atteso), std::string::npos) << atteso << "\n" << stampati[0];
    EXPECT_TRUE(f->DATI().DOCDET().empty());
    f->Close();
    app.ProcessMessages();
    zelvora::ImpostaModuloReport(nullptr);
}

}  // namespace

namespace {

// "Articoli registratore di cassa": buttons appended after the highest ORD, deleting
// leaves gaps; the till rebuilds its buttons on closing. "Impostazioni grafiche"
// applies its sizes to the open till at once and stores them.
TEST_F(RegCassaTouch, TheItemButtonsAndTheSizesAreSetFromTheTillsMenu) {
    Esegui({"DELETE FROM AAA_CASSA"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->ListaBotoni().empty());
    f->mnuArticoli->Click();
    auto* a = dynamic_cast<zelvora::TFRegCassaArticoli*>(zelvora::IstanzaFinestra("TFRegCassaArticoli"));
    ASSERT_NE(a, nullptr);
    for (const char* c : {"VINO0001", "PANE0001", "8000000000017"}) {
        a->Codice->SetText(c);
        a->btnAggiungi->Click();
    }
    std::vector<std::string> testi;
    Avviso(testi);
    a->Codice->SetText("NESSUNO");
    a->btnAggiungi->Click();
    EXPECT_EQ(testi, (std::vector<std::string>{"Articolo non trovato: NESSUNO"}));
    auto ordini = [&] {
        std::vector<int> v;
        for (const zelvora::TArticoloCassa& x : a->Articoli()) v.push_back(x.ORD);
        return v;
    };
    EXPECT_EQ(ordini(), (std::vector<int>{1, 2, 3}));
    a->Lista->SetRow(2);
    a->btnElimina->Click();
    a->Lista->SetRow(0);
    a->btnElimina->Click();
    a->Codice->SetText("VINO0001");
    a->btnAggiungi->Click();
    EXPECT_EQ(ordini(), (std::vector<int>{2, 3}));
    EXPECT_EQ(a->Articoli()[1].DES, "Vino");
    a->Righe->SetText("3");
    a->Colonne->SetText("4");
    EXPECT_EQ(a->Celle->Caption(), "= 12");
    a->Close();
    app.ProcessMessages();
    ASSERT_EQ(f->ListaBotoni().size(), 2u);
    EXPECT_EQ(f->ListaBotoni()[0]->MyText->Caption(), "Pane");
    // Twelve equal cells of the grid.
    EXPECT_EQ(f->ListaBotoni()[0]->MyPanel->Width(), f->grd->Width() / 4);
    EXPECT_EQ(f->ListaBotoni()[0]->MyPanel->Height(), f->grd->Height() / 3);

    f->mnuGrafica->Click();
    auto* g = dynamic_cast<zelvora::TFregCassaNewGrafica*>(zelvora::IstanzaFinestra("TFregCassaNewGrafica"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->LarghezzaTastiera->Text(), "346");
    g->LarghezzaTastiera->SetText("300");
    g->FontScontrino->SetText("20");
    EXPECT_EQ(f->grdNum->Width(), 300);
    EXPECT_EQ(f->GrigliaScontrino->Font().Size, 20);
    g->Close();
    app.ProcessMessages();
    EXPECT_EQ(main->VariabiliINI()->CassaNumeriLarghezza(), 300);
}

// Sizes typed on "Articoli registratore di cassa" go through the program's whole-number
// rule: what it cannot read, or a size below zero, is refused naming the field and
// the last good size stays.
TEST_F(RegCassaTouch, TypedSizesTheRuleCannotReadAreRefusedAndTheLastGoodOneStays) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->mnuArticoli->Click();
    auto* a = dynamic_cast<zelvora::TFRegCassaArticoli*>(zelvora::IstanzaFinestra("TFRegCassaArticoli"));
    ASSERT_NE(a, nullptr);
    a->Righe->SetText("3");
    a->Colonne->SetText("4");
    a->FontDimensioni->SetText("16");
    struct Caso {
        TEdit* casella;
        const char* testo;
        const char* avviso;
        const char* buono;
    };
    const Caso casi[] = {
        {a->Righe, "3x", "Valore non valido per Righe: 3x", "3"},
        {a->Colonne, "4,5", "Valore non valido per Colonne: 4,5", "4"},
        {a->Righe, "-2", "Valore non valido per Righe: -2", "3"},
        {a->FontDimensioni, "12pt", "Valore non valido per Font dimensioni: 12pt", "16"},
    };
    for (const Caso& c : casi) {
        std::vector<std::string> testi;
        Avviso(testi);
        c.casella->SetText(c.testo);
        EXPECT_EQ(testi, (std::vector<std::string>{c.avviso})) << c.testo;
        EXPECT_EQ(a->Celle->Caption(), "= 12") << c.testo;
        EXPECT_EQ(main->VariabiliINI()->cassa_FontSize(), 16) << c.testo;
        c.casella->SetText(c.buono);
    }
    a->Colonne->SetText("1.000");
    EXPECT_EQ(a->Celle->Caption(), "= 3000");
}

}  // namespace

namespace {

// "Tabella punti" keeps a prize (its contribution typed with VAT gives the net one); the
// customer read by its code shows its balance, the prize chosen goes into the receipt
// spending its points, and the saved receipt lowers the balance.
TEST_F(RegCassaTouch, APrizeForPointsIsChosenFromTheCustomersBalance) {
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', 1, 0, 1, 0)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) VALUES (9001, 11, 8)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, TOT_PUNTI) VALUES (9101, 9001, 501, 500)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->mnuTabellaPunti->Click();
    auto* t = dynamic_cast<zelvora::TFPremiPunti*>(zelvora::IstanzaFinestra("TFPremiPunti"));
    ASSERT_NE(t, nullptr);
    t->btnNuovoClick();
    t->SOGLIA_PUNTI->SetText("300");
    t->Articolo->SetText("PANE0001");
    t->ArticoloExit();
    t->QUANTITA->SetText("0");
    t->PREZZO_IVATO->SetText("12,20");
    EXPECT_EQ(t->PREZZO->Text(), "10,00");
    t->btnSalva->Click();
    EXPECT_EQ(Intero("SELECT ID_AAA FROM PREMI_PUNTI WHERE SOGLIA_PUNTI = 300"), 502);
    EXPECT_EQ(Testo("SELECT CAST(PREZZO AS NUMERIC(18,2)) FROM PREMI_PUNTI"), "10.00");
    t->Close();
    app.ProcessMessages();

    f->TypeText("CCC3000000008");
    tempo->Advance(150);
    EXPECT_EQ(f->CLIENTE->Caption(), "Bianchi");
    f->ListaBotoni()[0]->MyText->Click();  // "Vino": no points of its own
    f->CLIENTE->Click();
    auto* s = dynamic_cast<zelvora::TFSaldoPunti*>(zelvora::IstanzaFinestra("TFSaldoPunti"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Cliente->Caption(), "Bianchi");
    EXPECT_EQ(s->Saldo->Caption(), "500");
    s->Griglia->UserCellClick(0, 6);  // "Scegli"
    EXPECT_EQ(s->Resto->Caption(), "200");
    s->btnInserisci->Click();
    app.ProcessMessages();
    ASSERT_EQ(f->DATI().DOCDET().size(), 2u);
    const zelvora::TRigaScontrino& r = f->DATI().DOCDET()[1];
    EXPECT_EQ(r.ID_AAA, 502);
    EXPECT_EQ(r.QUANTITA, zel::Currency::FromInt(1));  // one piece, whatever the table's quantity
    EXPECT_EQ(r.TOT_PUNTI, zel::Currency::FromInt(-300));
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "24,40");
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(Intero("SELECT CAST(SUM(R.TOT_PUNTI) AS INTEGER) FROM DOCMAST M JOIN DOCDET R ON R.ID_DOC = M.ID_DOC "
                     "WHERE M.ID_CLI = 8"),
              200);
}

}  // namespace

namespace {

// With the campaign on, a customer who has not had its prize is offered it once read;
// "Consegna Premio" puts it into the receipt and the saved receipt records it on the
// customer, who is then shown the prize and that receipt instead of the offer.
TEST_F(RegCassaTouch, TheCampaignPrizeIsOfferedOnceAndRecordedOnTheCustomer) {
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2, PREMIO_RICEVUTO, ID_DOC_PREMIO) "
            "VALUES (8, 'Bianchi', '3000000008', 1, 0, 1, 0, 0, 0)",
            "UPDATE OR INSERT INTO PREMI_CLIENTI (ID_PREMI_CLIENTI, CAMPAGNA, ID_AAA, ATTIVA) VALUES (1, 'Natale', 502, 1) "
            "MATCHING (ID_PREMI_CLIENTI)"});
    vdb->SetShoppingPlus(1);
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->ListaBotoni()[0]->MyText->Click();
    std::string campagna;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFPremioCliente&>(m);
        campagna = d.Campagna->Caption();
        d.btnConsegna->Click();
    });
    // A birthday today, as the loyalty service told it.
    const zel::TDateTime oggi = zel::Now();
    f->DATI().DataN = zel::EncodeDate(1980, std::stoi(zel::FormatDateTime("m", oggi)), std::stoi(zel::FormatDateTime("d", oggi)));
    f->TypeText("CCC3000000008");
    tempo->Advance(150);
    EXPECT_EQ(ScriptedModals().Pending(), 1);  // shown once the customer is on the receipt
    tempo->Advance(150);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(campagna, "Campagna: Natale");
    EXPECT_EQ(f->Messaggi->Caption(), zel::FormatDateTime("ddmm", oggi) + "\nAuguri buon compleanno !");
    EXPECT_EQ(f->Messaggi->Color(), clYellow);
    ASSERT_EQ(f->DATI().DOCDET().size(), 2u);
    EXPECT_EQ(f->DATI().DOCDET()[1].ID_AAA, 502);
    EXPECT_EQ(f->DATI().DOCDET()[1].IMPORTO, zel::Currency());
    EXPECT_EQ(f->LabPremio->Caption(), "Pane");
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    const std::int64_t doc = Intero("SELECT MAX(ID_DOC) FROM DOCMAST");
    EXPECT_EQ(Intero("SELECT PREMIO_RICEVUTO FROM CCC WHERE ID_CLI = 8"), 502);
    EXPECT_EQ(Intero("SELECT ID_DOC_PREMIO FROM CCC WHERE ID_CLI = 8"), doc);

    // The next receipt: no offer, the prize and its receipt shown.
    f->ListaBotoni()[0]->MyText->Click();
    f->TypeText("CCC3000000008");
    tempo->Advance(300);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    const std::string nome = Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(idDoc));
    EXPECT_EQ(f->LabPremio->Caption().rfind("Pane " + nome + " n°" +
                                                std::to_string(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " +
                                                                      std::to_string(doc))) + " del:", 0),
              0u)
        << f->LabPremio->Caption();
}

}  // namespace

namespace {

// A customer whose photo file is missing is told so, once.
TEST_F(RegCassaTouch, AMissingCustomerPhotoIsToldOnce) {
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2, FOTO) "
            "VALUES (9, 'Verdi', '3000000009', 1, 0, 1, 0, 'nove.jpg')"});
    a.Documento.Rec.BmpDir = (dir / "img").string() + "/";
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    std::vector<std::string> testi;
    Avviso(testi);
    f->TypeText("CCC3000000009");
    tempo->Advance(150);
    EXPECT_EQ(testi, (std::vector<std::string>{"Immagine non presente: " + (dir / "img").string() + "/nove.jpg"}));
    f->ListaBotoni()[0]->MyText->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

}  // namespace

namespace {

// Another price list chosen re-prices the receipt; "Multiplo" on a total of 0 leaves it open.
TEST_F(RegCassaTouch, AnotherPriceListRepricesTheReceiptAndMultiploOnNothingLeavesItOpen) {
    Esegui({"UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA) VALUES (77, 'Ingrosso', 0) MATCHING (ID_LISTINO)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (77, 501, 5) MATCHING (ID_LISTINO, ID_AAA)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->ListaBotoni()[0]->MyText->Click();
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "12,20");
    const int i = f->cbListino->Items().IndexOf("Ingrosso");
    ASSERT_GE(i, 0);
    f->cbListino->SetItemIndex(i);
    f->cbListinoChange();
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "6,10");
    EXPECT_EQ(f->DATI().ListinoCassa(), 77);

    f->btnPrezzo->Click();
    Tasti(*f, {"0"});
    f->btnEnter->Click();  // price 0: nothing to pay
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "0,00");
    f->Pagamento("btnMultiplo")->Click();  // no split window
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
}

}  // namespace

namespace {

// "+": a new customer typed in its card, saved, goes onto the receipt.
TEST_F(RegCassaTouch, ANewCustomerFromPlusGoesOntoTheReceipt) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ScriptedModals().Expect([](TForm& m) {
        auto& c = dynamic_cast<zelvora::TFClienti&>(m);
        c.RAG->SetText("Neri Mario");
        c.NAV->Salva->Click();
    });
    f->btnAggiungiCliente->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    const std::int64_t id = Intero("SELECT ID_CLI FROM CCC WHERE RAG = 'Neri Mario'");
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi.back());
    ASSERT_TRUE(f->DATI().DOCMAST());
    EXPECT_EQ(f->DATI().DOCMAST()->ID_CLI, id);
    EXPECT_EQ(f->CLIENTE->Caption(), "Neri Mario");
}

}  // namespace

namespace {

// The searches that hand their choice to the till close with it.
TEST_F(RegCassaTouch, TheTillsSearchesCloseWithIt) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->btnCercaCliente->Click();
    f->btnRicerca->Click();
    auto ricerche = [] {
        int n = 0;
        for (TForm* x : Screen().FormList()) n += dynamic_cast<zelvora::TFRicerca*>(x) != nullptr;
        return n;
    };
    EXPECT_EQ(ricerche(), 2);
    f->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRegCassaNew"), nullptr);
    EXPECT_EQ(ricerche(), 0);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string LeggiFile(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cash-handling machine's folder: cash waits for "paid.txt", given up the request
// is withdrawn and the receipt stays open; card and cancel withdraw it; an old
// "paid.txt" never pays a new receipt.
TEST_F(RegCassaTouch, CashGoesThroughTheMachineAndWhatItDoesNotTakeStaysOpen) {
    const fs::path sm = azienda.DataRoot() / "safemoney";
    fs::create_directories(sm);
    std::ofstream(sm / "paid.txt") << "vecchio\r\n";
    auto* f = Apri("CartellaSafeMoney=" + sm.string() + "\n");
    ASSERT_NE(f, nullptr);
    f->ListaBotoni()[0]->MyText->Click();  // Vino, 12,20

    // Given up: nothing saved, the request withdrawn.
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgSafeMoney&>(m);
        EXPECT_EQ(d.Caption(), "In attesa...");
        EXPECT_EQ(LeggiFile(sm / "tobepaid.txt"), "000001220\r\n");
        EXPECT_FALSE(fs::exists(sm / "paid.txt"));  // the old signal is gone first
        tempo->Advance(100);
        EXPECT_EQ(d.ModalResult(), mrNone);
        d.BtnAnnulla->Click();
    });
    f->Pagamento("btn_1")->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(LeggiFile(sm / "void.txt"), "000000000\r\n");
    EXPECT_EQ(f->StatoScontrino->Caption(), "Aperto");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);

    // Paid into the machine: the dialog closes by itself and the receipt is saved.
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgSafeMoney&>(m);
        EXPECT_FALSE(fs::exists(sm / "void.txt"));
        std::ofstream(sm / "altro.txt") << "x";
        tempo->Advance(100);
        EXPECT_EQ(d.ModalResult(), mrNone);  // another file is no payment
        std::ofstream(sm / "paid.txt") << "ok\r\n";
        tempo->Advance(100);
        EXPECT_EQ(d.ModalResult(), mrOk);
    });
    f->Pagamento("btn_1")->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE NUMDOC > 0"), 1);
    EXPECT_FALSE(fs::exists(sm / "void.txt"));

    // By card: no request, a withdrawal.
    f->ListaBotoni()[0]->MyText->Click();
    f->Pagamento("btn_2")->Click();
    EXPECT_FALSE(fs::exists(sm / "tobepaid.txt"));
    EXPECT_EQ(LeggiFile(sm / "void.txt"), "000000000\r\n");
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("3T")) << sim.Ricevuto();  // the card closing of this dialect

    // Cancelled at the till: withdrawn.
    fs::remove(sm / "void.txt");
    f->ListaBotoni()[0]->MyText->Click();
    f->Pagamento("btnAnnulla")->Click();
    EXPECT_EQ(LeggiFile(sm / "void.txt"), "000000000\r\n");
}

}  // namespace

namespace {

// "Shopping Plus" from the till's menu: browsed until "Modifica", not closed while
// editing, saved with the password enciphered (one left in clear is read, then
// enciphered) and this workstation's till marked; the partner-card item follows its id.
TEST_F(RegCassaTouch, LoyaltySettingsAreEditedFromTheMenuAndThePasswordStoredEnciphered) {
    Esegui({"INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, PESO, ID_AAA) VALUES (1, 'u1', 'negozio', 'vecchia', 1, 0)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->mnuShoppingPlus->Click();
    auto* s = dynamic_cast<zelvora::TFShoppingPlus*>(zelvora::IstanzaFinestra("TFShoppingPlus"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PSSWRD->Text(), "vecchia");
    EXPECT_EQ(s->PSSWRD->PasswordChar(), U'*');
    EXPECT_FALSE(s->btnSalva->Enabled());
    ASSERT_FALSE(s->ElencoCasse().empty());
    for (const auto& c : s->ElencoCasse()) EXPECT_EQ(c.PRE, c.ID_NOMEDOC == idDoc) << c.NOMEDOC;

    s->btnModificaClick();
    std::vector<std::string> testi;
    Avviso(testi);
    s->Close();
    EXPECT_EQ(testi, (std::vector<std::string>{"Salvare le modifiche prima di chiudere la finestra !"}));
    s->ID_AAA->SetText("501");  // Vino
    EXPECT_EQ(s->DES->Text(), "Vino");
    s->DES->SetText("");
    EXPECT_EQ(s->ID_AAA->Text(), "0");
    s->ID_AAA->SetText("502");
    s->PESO->SetText("2");
    s->Casse->SetItemIndex(0);
    s->CasseClick();
    s->CodiceCassa->SetText("T-07");
    s->btnSalva->Click();
    EXPECT_FALSE(s->InModifica());
    const std::string cifrata = Testo("SELECT PSSWRD FROM SHOPPING_PLUS WHERE ID = 1");
    EXPECT_EQ(cifrata.substr(0, 2), "2$");
    EXPECT_EQ(cifrata.find("vecchia"), std::string::npos);
    EXPECT_EQ(Intero("SELECT PESO FROM SHOPPING_PLUS WHERE ID = 1"), 2);
    EXPECT_EQ(Intero("SELECT ID_AAA FROM SHOPPING_PLUS WHERE ID = 1"), 502);
    EXPECT_EQ(Testo("SELECT SHOPPING_PLUS FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(s->ElencoCasse()[0].ID_NOMEDOC)),
              "T-07");
    {
        zel::db::Transaction tr(dati.Connessione());
        EXPECT_EQ(zelvora::LeggiShoppingPlus(tr, zelvora::TChiaviCifratura{}.Azienda).FPassword, "vecchia");
    }
    s->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFShoppingPlus"), nullptr);
}

// "Shopping Plus" saves its figures only when the program's whole-number rule reads
// them: a refused one names its field and the settings stay in editing, unsaved.
TEST_F(RegCassaTouch, LoyaltyFiguresTheRuleCannotReadAreRefusedOnSaving) {
    Esegui({"INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, PESO, SOGLIA, ID_AAA) "
            "VALUES (1, 'u1', 'negozio', 'vecchia', 1, 0, 0)"});
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->mnuShoppingPlus->Click();
    auto* s = dynamic_cast<zelvora::TFShoppingPlus*>(zelvora::IstanzaFinestra("TFShoppingPlus"));
    ASSERT_NE(s, nullptr);
    s->btnModificaClick();
    struct Caso {
        TEdit* casella;
        const char* testo;
        const char* avviso;
    };
    const Caso casi[] = {
        {s->PESO, "2x", "Valore non valido per Peso: 2x"},
        {s->SOGLIA, "10,5", "Valore non valido per Soglia: 10,5"},
        {s->ID_AAA, "50l", "Valore non valido per Articolo per scaricare i punti: 50l"},
    };
    for (const Caso& c : casi) {
        const std::string prima = c.casella->Text();
        c.casella->SetText(c.testo);
        std::vector<std::string> testi;
        Avviso(testi);
        s->btnSalva->Click();
        EXPECT_EQ(testi, (std::vector<std::string>{c.avviso})) << c.testo;
        EXPECT_TRUE(s->InModifica()) << c.testo;
        EXPECT_EQ(Intero("SELECT PESO FROM SHOPPING_PLUS WHERE ID = 1"), 1) << c.testo;
        c.casella->SetText(prima);
    }
    s->PESO->SetText("3");
    s->SOGLIA->SetText("1.000");
    s->btnSalva->Click();
    EXPECT_FALSE(s->InModifica());
    EXPECT_EQ(Intero("SELECT PESO FROM SHOPPING_PLUS WHERE ID = 1"), 3);
    EXPECT_EQ(Intero("SELECT SOGLIA FROM SHOPPING_PLUS WHERE ID = 1"), 1000);
}

// A loyalty card read at the till: the service's customer and balance on the
// receipt, the points posted when it is paid, the balances printed at its end.
TEST_F(RegCassaTouch, ALoyaltyCardReadAtTheTillEarnsItsPoints) {
    zel::testing::ServizioFedelta servizio(R"({
      "credenziali": {"IdUtente": "U1", "Login": "negozio", "Password": "segreta", "IdServ": "S9"},
      "namespace": "https://127.0.0.1/webservices/spservice",
      "carte": {"456789012": {"saldor": "1200", "saldop": "0", "idcliente": "77"}},
      "clienti": {"77": {"cognome": "Rossi", "nome": "Anna", "datanascita": "19800512"}}})");
    Esegui({"INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, ID_SERV, ID_CAMPAGNA, ID_TERM, PESO, ID_AAA) "
            "VALUES (1, 'U1', 'negozio', 'segreta', 'S9', 'C5', 'T7', 1, 0)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, CODC, MEMORAN, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) "
            "VALUES (8, 'Bianchi', '3000000008', '0123456789012', 'cliente abituale', 1, 0, 1, 0)"});
    vdb->SetShoppingPlus(1);
    auto* f = Apri("[SHOPPING_PLUS]\nIndirizzoRest=" + servizio.Base() + "\nFileCA=" + servizio.CaFile() + "\n");
    ASSERT_NE(f, nullptr);
    f->ListaBotoni()[0]->MyText->Click();  // Vino, 12,20
    f->TypeText("0123456789012");
    tempo->Advance(150);
    ASSERT_TRUE(f->DATI().DOCMAST());
    EXPECT_EQ(f->DATI().DOCMAST()->ID_CLI, 8) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->DATI().DOCMAST()->CLIENTE_SALDO_PUNTI, 1200);
    EXPECT_EQ(f->Messaggi->Caption(), "cliente abituale");
    EXPECT_EQ(servizio.Richieste().size(), 3u);
    f->Pagamento("btn_1")->Click();
    Invia(*f);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(sim.Ricevuto(), "\"Vino\"1*1220H7R\"SALDO PUNTI 1200+12=1212\"@40F1T");
    ASSERT_EQ(servizio.Richieste().size(), 4u);
    EXPECT_NE(servizio.Richieste()[3].find("movimentoaddsaldo"), std::string::npos);
    EXPECT_NE(servizio.Leggi().find(R"("saldor": "1212")"), std::string::npos);
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
}

// "Shopping Plus Clienti": the photos of a folder go to their customers, an
// unknown code becomes a customer from the loyalty service; the folder is kept.
TEST_F(RegCassaTouch, ShoppingPlusClientiImportsTheCustomersPhotos) {
    namespace fs = std::filesystem;
    zel::testing::ServizioFedelta servizio(R"({
      "credenziali": {"IdUtente": "U1", "Login": "negozio", "Password": "segreta", "IdServ": "S9"},
      "namespace": "https://127.0.0.1/webservices/spservice",
      "carte": {"456789012": {"idcliente": "77"}},
      "clienti": {"77": {"cognome": "Rossi", "nome": "Anna", "citta": "Pisa"}}})");
    Esegui({"INSERT INTO SHOPPING_PLUS (ID, ID_UTENTE, LOGIN, PSSWRD, ID_SERV, PESO, ID_AAA) "
            "VALUES (1, 'U1', 'negozio', 'segreta', 'S9', 1, 0)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, CODC, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) "
            "VALUES (8, 'Bianchi', '3000000008', '0123456789012', 1, 0, 1, 0)"});
    vdb->SetShoppingPlus(1);
    auto* f = Apri("[SHOPPING_PLUS]\nIndirizzoSoap=" + servizio.Soap() +
                   "\nNamespaceSoap=https://127.0.0.1/webservices/spservice\nFileCA=" + servizio.CaFile() + "\n");
    ASSERT_NE(f, nullptr);
    const fs::path foto = azienda.DataRoot() / "foto";
    fs::create_directories(foto);
    for (const char* n : {"0123456789012.jpg", "9999456789012.jpg"}) std::ofstream(foto / n) << n;
    ASSERT_TRUE(main->VarGlob());
    const fs::path immagini = main->VarGlob()->BmpDir();
    fs::create_directories(immagini);

    f->mnuShoppingPlusClienti->Click();
    auto* w = dynamic_cast<zelvora::TFImportaFotoVerdalia*>(zelvora::IstanzaFinestra("TFImportaFotoVerdalia"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), "Importa foto clienti");
    EXPECT_EQ(w->Cartella->Text(), "C:\\");
    w->Cartella->SetText(foto.string());
    w->cxImporta->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    zel::db::Dataset& r = w->Risultati();
    ASSERT_EQ(r.RecordCount(), 2);
    r.First();
    EXPECT_EQ(r.FieldByName("Risultato").AsString(), "aggiornata Foto");
    EXPECT_EQ(r.FieldByName("RAG").AsString(), "Bianchi");
    r.Next();
    EXPECT_EQ(r.FieldByName("Risultato").AsString(), "Cliente Aggiunto");
    EXPECT_EQ(r.FieldByName("RAG").AsString(), "Rossi Anna");
    EXPECT_EQ(Testo("SELECT FOTO FROM CCC WHERE ID_CLI = 8"), "0123456789012.jpg");
    EXPECT_EQ(Testo("SELECT LOCALITA FROM CCC WHERE CODC = '9999456789012'"), "Pisa");
    EXPECT_TRUE(fs::exists(immagini / "9999456789012.jpg"));
    EXPECT_TRUE(fs::is_empty(foto));
    w->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFImportaFotoVerdalia"), nullptr);
    EXPECT_EQ(zelvora::LeggiCartellaFotoVerdalia(zelvora::CartellaProgramma()), foto.string());
}

}  // namespace
