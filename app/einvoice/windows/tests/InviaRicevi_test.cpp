// "Invio / Ricezione documenti" opened through the window registry on a copy of
// the template company: the three lists with their states as the user reads them,
// the refresh a push asks for, and what a click on a missing file says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_StampaInvio.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/einvoice/windows/U_FEView.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/U_MyMail.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/os/Process.h"
#include "testing/TempDir.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PrintDialogs.h"
#include "testing/CodaPdf.h"
#include "platform/ui/Headless.h"
#include "testing/Standard.h"

namespace zelvora {
namespace {

using namespace zel::ui;

class Avvisi : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) testi.push_back(d->Msg->Caption());
        forme.push_back(dynamic_cast<TFTrascinaFile*>(&form) ? "TFTrascinaFile" : form.Name());
        form.SetModalResult(mrOk);
        // What the user does in the window, when the test says.
        if (!azioni.empty()) {
            auto a = std::move(azioni.front());
            azioni.erase(azioni.begin());
            a(form);
        }
    }
    void EndModal(TForm&) override {}
    std::vector<std::string> testi, forme;
    std::vector<std::function<void(TForm&)>> azioni;
};

// The program folder the windows look in (ZELVORA_DIR) while the object lives.
class CartellaLavoro {
public:
    explicit CartellaLavoro(const std::string& dir) {
        if (const char* v = ::getenv("ZELVORA_DIR")) prima_ = v;
        ::setenv("ZELVORA_DIR", dir.c_str(), 1);
    }
    ~CartellaLavoro() {
        if (prima_) ::setenv("ZELVORA_DIR", prima_->c_str(), 1);
        else ::unsetenv("ZELVORA_DIR");
    }

private:
    std::optional<std::string> prima_;
};

class FInviaRiceviTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        TZelForm::Rilascia();
        app.SetModalRunner(avvisi);
        // Sales on the template's register 1, the invoice of its name 10 (TD01).
        Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (9001, 10)",
                "INSERT INTO PN (ID_PN, ID_DOC, RIVA, NREG, NDOCALFA, DATDOC) VALUES (9001, 9001, 1, 1, '1', '2026-03-11')",
                "INSERT INTO PN (ID_PN, RIVA, NREG, NDOCALFA, DATDOC, STATOSDI, NOMEFILESDI) VALUES (9002, 1, 2, '2', "
                "'2026-03-12', 2, 'IT01234567890_00002.xml')",
                "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, NOMEFILENORM) VALUES "
                "(1, '2026-03-15 10:00:00', '2026-03-01', 'A-1', 'ALFA SRL', 2, 'IT1_1.xml', 'IT1_1#1/IT1_1#0.zel.xml')",
                "INSERT INTO SDIAUTO (ID_SDIAUTO, NDOC, DATDOC, STATOSDI, NOMEFILESDI) VALUES (1, 'AUTO-1', '2026-03-05', 3, "
                "'IT01234567890_00003.xml')"});
        TAmbienteInviaRicevi a;
        a.Dati = &dati;
        a.CartellaImg = [this] { return Company().Folder().string() + "/Img/"; };
        a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2026, 1, 1), zel::EncodeDate(2026, 12, 31)}; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 20); };
        ImpostaAmbienteInviaRicevi(a);
        RegistraFinestraInviaRicevi();
    }
    void TearDown() override {
        ImpostaAmbienteDocumenti({});
        RimuoviFinestra("TFInviaRicevi");
        TZelForm::Rilascia();
        ImpostaAmbienteInviaRicevi({});
        RecordTest::TearDown();
    }
    // A received invoice (row 7), the official sample, stored in the received folder.
    void FatturaRicevutaArchiviata() {
        namespace fs = std::filesystem;
        const fs::path in = Company().Folder() / "Img" / "In";
        fs::create_directories(in);
        fs::copy_file(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR02.xml", in / "IT01234567890_FPR02.xml");
        Esegui({"INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI) VALUES "
                "(7, '2026-03-16 09:00:00', '2026-03-02', '123', 'SOCIETA ALPHA SRL', 2, 'IT01234567890_FPR02.xml')"});
    }
    std::string Stampato() { return zel::Trim(Testo("SELECT COALESCE(STAMPATO, '') FROM SDI WHERE ID_SDI = 7")); }
    static int Colonna(TDBGrid* g, const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    }
    TApplication app;
    std::shared_ptr<Avvisi> avvisi = std::make_shared<Avvisi>();
};

TEST_F(FInviaRiceviTest, TheDeskListsSentReceivedAndSelfInvoicesAndFollowsThePushes) {
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FInviaRicevi(), f);
    EXPECT_EQ(f->Caption(), "Invio / Ricezione documenti");
    ASSERT_EQ(f->GridVen->RowCount(), 2);
    const int stato = Colonna(f->GridVen, "STATOSDI");
    // Not sent, nine days old: orange.
    EXPECT_EQ(f->GridVen->CellText(0, stato), "Non inviato (!!)");
    EXPECT_EQ(f->GridVen->CellText(1, stato), "Approvato");
    ASSERT_EQ(f->GridAcq->RowCount(), 1);
    EXPECT_EQ(f->GridAcq->CellText(0, Colonna(f->GridAcq, "FORNITORE")), "ALFA SRL");
    ASSERT_EQ(f->grdAuto->RowCount(), 1);
    EXPECT_EQ(f->grdAuto->CellText(0, Colonna(f->grdAuto, "STATOSDI")), "Respinto");

    // A receipt moved the state: the refresh the push asks for shows it.
    Esegui({"UPDATE PN SET STATOSDI = 8 WHERE ID_PN = 9002"});
    f->GridRefreshVen();
    EXPECT_EQ(f->GridVen->CellText(1, stato), "In elaborazione da SDI");

    // New entries come selected for the export: a click drops one, the list's menu all.
    const int esportato = Colonna(f->GridVen, "ESPORTATO");
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "Selezionato per esportazione");
    EXPECT_TRUE(f->BtnEX->Enabled());
    f->GridVen->UserCellClick(0, esportato);
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "");
    EXPECT_EQ(f->GridVen->CellText(1, esportato), "Selezionato per esportazione");
    // The right button's mass selection: "Deseleziona tutto".
    avvisi->azioni.push_back([](TForm& m) { dynamic_cast<TExportDlg&>(m).Scelta->SetItemIndex(2); });
    f->EspVenClick();
    EXPECT_EQ(f->GridVen->CellText(1, esportato), "");
    EXPECT_FALSE(f->BtnEX->Enabled());
    f->GridVen->UserCellClick(0, esportato);
    EXPECT_EQ(f->GridVen->CellText(0, esportato), "Selezionato per esportazione");

    // The received invoice's file is not there.
    f->BotRicevuteclick();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagAcq);
    ScriptedDialogPort().Answer(mrOk);
    f->GridAcq->UserCellClick(0, Colonna(f->GridAcq, "NOMEFILESDI"));
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Il file XML non è archiviato.");
    // "Stato" of the unsent invoice asks to send it (files may be dropped on the
    // question) and hands it to the editor's sending, which says why it cannot here.
    f->BotInviateclick();
    const int modali = static_cast<int>(avvisi->forme.size());
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    ASSERT_EQ(static_cast<int>(avvisi->forme.size()), modali + 1);
    EXPECT_EQ(avvisi->forme.back(), "TFTrascinaFile");
    EXPECT_FALSE(ScriptedDialogPort().Last().request.text.empty());
    EXPECT_EQ(Intero("SELECT COALESCE(STATOSDI, 0) FROM PN WHERE ID_PN = 9001"), 0);
    // A failed hand-over is offered again; an invoice the SdI has is not.
    Esegui({"UPDATE PN SET STATOSDI = 10 WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    ASSERT_EQ(static_cast<int>(avvisi->forme.size()), modali + 2);
    Esegui({"UPDATE PN SET STATOSDI = 2 WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    f->GridVen->UserCellClick(0, stato);
    EXPECT_EQ(static_cast<int>(avvisi->forme.size()), modali + 2);
    f->Close();
    EXPECT_EQ(FInviaRicevi(), nullptr);
}


// What the user service receives: the request as the bridge would carry it.
struct TRichiestaRicevuta {
    std::string metodo, risorsa, contentType, contentName, dati;
    std::vector<std::pair<std::string, std::string>> parametri;
};

// A farmer's order made into its self-invoice by the order's own routine, then sent
// from the desk's self-invoice list with a click on "Stato": the service gets the
// file as written, unsigned; a refused hand-over may be sent again, a row on its way
// may not; a missing file or a date outside the year sends nothing.
TEST_F(FInviaRiceviTest, ASelfInvoiceIsSentFromItsListAsThePlainFileItWasWrittenAs) {
    namespace fs = std::filesystem;
    Esegui({"INSERT INTO FORN (ID_FOR, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA) VALUES (9101, 'AZIENDA AGRICOLA "
            "VERDI', 'LOC. CAMPI 3', '07100', 'SASSARI', 'SS', 'ITALIA', '02345678901')",
            // The template's term 2 (MP05), VAT 8 at 10 % and unit 2 "KG".
            "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, TOTORD, ID_PAG, AUTOFATTURA) VALUES (9101, 9101, 5, "
            "'2026-12-01', 11, 2, 1)",
            "INSERT INTO RL (ID_RL, RL) VALUES (-9101, 'Olive')",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO, IMPONIBILE, ID_IVA, ID_UM) VALUES (9101, 9101, "
            "-9101, 1, 10, 10, 8, 2)",
            // Past the row the fixture keyed by hand.
            "EXECUTE BLOCK AS DECLARE I BIGINT; BEGIN I = GEN_ID(G_SDIAUTO, 1000); END"});
    const fs::path fa = CartellaStandard() / "fatturapa";
    const std::string catalogo = (fa / "catalog.xml").string();
    const fs::path out = Company().Folder() / "Img" / "Out";
    TAziendaFE az;
    az.COD_FISC = az.PIVA = "01234567890";
    az.RAG_SOC = "ALFA SRL";
    az.RegimeFiscale = "RF01";
    az.INDIRIZZO = "VIA ROMA 1";
    az.CAP = "07100SASSARI";
    az.PecRicezione = "fatture@pec.alfa.it";
    TFatturaPA fpa(Db(), az, {out.string(), (fa / "xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(), catalogo});
    ASSERT_EQ(CreaAutofatturaAgr(Db(), fpa, {9101, 5, 9101}, [] { return std::vector<std::string>{}; }),
              "E' stata creata l'autofattura, è necessario spedirla da Vendite->Invio/ricezione documenti nella "
              "sezione Autofatture");
    Esegui({"UPDATE SDIAUTO SET DATDOC = '2026-12-01' WHERE NDOC = '01234567890/5'"});
    const std::string nome = zel::Trim(Testo("SELECT NOMEFILESDI FROM SDIAUTO WHERE NDOC = '01234567890/5'"));
    const std::string id = fs::path(nome).stem().string();

    std::vector<TRichiestaRicevuta> ricevute;
    std::string rifiuto;  // not empty: the service answers with this error
    TAmbienteDocumenti d;
    d.Documento.Rec.Dati = &dati;
    d.CartellaAzienda = "Az1\\";
    d.Sdi = InvioSdiTramite([&](const std::string& m, const std::string& r,
                                const std::vector<std::pair<std::string, std::string>>& p, const std::string& ct,
                                const std::string& cn, const std::string& b) {
        if (!rifiuto.empty()) throw std::runtime_error(rifiuto);
        ricevute.push_back({m, r, ct, cn, b, p});
    });
    ImpostaAmbienteDocumenti(d);

    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    f->BotAutofclick();
    ASSERT_EQ(f->grdAuto->RowCount(), 2);
    const int stato = Colonna(f->grdAuto, "STATOSDI");
    const auto statoRiga = [&] { return Intero("SELECT STATOSDI FROM SDIAUTO WHERE NDOC = '01234567890/5'"); };
    EXPECT_EQ(statoRiga(), 0);

    // Refused by the service: said, and left to be sent again.
    rifiuto = "Errore 503 durante l'esecuzione della richiesta.";
    ScriptedDialogPort().Answer(mrOk);
    f->grdAuto->UserCellClick(1, stato);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Errore: Errore 503 durante l'esecuzione della richiesta.");
    EXPECT_EQ(statoRiga(), 10);
    EXPECT_TRUE(ricevute.empty());

    rifiuto.clear();
    f->grdAuto->UserCellClick(1, stato);
    ASSERT_EQ(ricevute.size(), 1u);
    EXPECT_EQ(statoRiga(), 7);
    EXPECT_EQ(f->grdAuto->CellText(1, stato), TestoStatoSdi(7));
    const TRichiestaRicevuta& r = ricevute[0];
    EXPECT_EQ(r.metodo, "POST");
    EXPECT_EQ(r.risorsa, "/sdi/invia");
    EXPECT_EQ(r.parametri, (std::vector<std::pair<std::string, std::string>>{
                               {"az", "1"},
                               {"fattura-id", id},
                               {"override-subject", "Fattura n. 01234567890/5 [" + id + "]"},
                               {"override-body", ""}}));
    EXPECT_EQ(r.contentType, "text/xml");
    EXPECT_EQ(r.contentName, id + ".xml");
    std::stringstream file;
    file << std::ifstream(out / nome, std::ios::binary).rdbuf();
    EXPECT_EQ(r.dati, file.str());
    for (const char* xsd : {"Schema_del_file_xml_FatturaPA_versione_1.2.1.xsd", "Schema_del_file_xml_FatturaPA_v1.2.2.xsd"})
        EXPECT_TRUE(ValidaFatturaPA(r.dati, (fa / "xsd" / xsd).string(), catalogo).empty()) << xsd;

    // On its way: not sent twice.
    f->grdAuto->UserCellClick(1, stato);
    EXPECT_EQ(ricevute.size(), 1u);

    // Nothing leaves without its file or outside the open year; the row stays as it was.
    struct Caso {
        const char* modifica;
        const char* inizioAvviso;
    };
    for (const Caso& c : {Caso{"NOMEFILESDI = 'mancante.xml'", "Il file dell'autofattura non esiste ("},
                          Caso{"DATDOC = '2025-12-31'", " la data del documento: "}}) {
        Esegui({"UPDATE SDIAUTO SET STATOSDI = 0, NOMEFILESDI = '" + nome + "', DATDOC = '2026-12-01' WHERE NDOC = "
                "'01234567890/5'",
                std::string("UPDATE SDIAUTO SET ") + c.modifica + " WHERE NDOC = '01234567890/5'"});
        f->GridRefreshAutof();
        ASSERT_EQ(Intero("SELECT COUNT(*) FROM SDIAUTO WHERE STATOSDI = 0"), 1);
        for (int i = 0; i < f->grdAuto->RowCount(); ++i)
            if (f->grdAuto->CellText(i, Colonna(f->grdAuto, "NDOC")) == "01234567890/5") {
                ScriptedDialogPort().Answer(mrOk);
                f->grdAuto->UserCellClick(i, stato);
            }
        EXPECT_EQ(ScriptedDialogPort().Last().request.text.rfind(c.inizioAvviso, 0), 0u)
            << ScriptedDialogPort().Last().request.text;
        EXPECT_EQ(statoRiga(), 0) << c.modifica;
        EXPECT_EQ(ricevute.size(), 1u) << c.modifica;
    }
    f->Close();
}

// The invoice builder: a file in the Out folder, the attachments it was given.
class CostruttoreProva : public ICostruttoreFattura {
public:
    explicit CostruttoreProva(std::filesystem::path out) : out_(std::move(out)) {}
    std::string Costruisci(int ID_DOC) override { return Costruisci(ID_DOC, {}); }
    std::string Costruisci(int, const std::vector<std::string>& allegati) override {
        costruite.push_back(allegati);
        std::filesystem::create_directories(out_);
        const auto f = out_ / "IT01234567890_00009.xml";
        std::ofstream(f) << "<FatturaElettronica/>";
        return f.string();
    }
    std::vector<std::vector<std::string>> costruite;

private:
    std::filesystem::path out_;
};

// "Stato" of an unsent invoice: files dropped on the question are taken only within
// the limits the mailbox carries; without a receiving mailbox the invoice is made and
// kept to be sent (-1), nothing leaves; once the mailbox is set the same file goes.
TEST_F(FInviaRiceviTest, DroppedFilesAreCheckedAndWithoutAMailboxTheInvoiceWaitsAtMinusOne) {
    namespace fs = std::filesystem;
    const fs::path cartella = Company().Folder() / "allegati";
    fs::create_directories(cartella);
    const auto file = [&](const std::string& nome, std::uintmax_t byte) {
        const fs::path p = cartella / nome;
        std::ofstream(p, std::ios::binary).close();
        fs::resize_file(p, byte);
        return p.string();
    };
    const std::string nome60 = std::string(56, 'a') + ".pdf", nome61 = std::string(57, 'b') + ".pdf";
    // Characters, not bytes: "è" takes two.
    const std::string accentato = std::string(55, 'c') + "è.pdf";
    const std::string giusto = file(nome60, 4000000), lungo = file(nome61, 10), grande = file("grande.pdf", 4000001),
                      conAccento = file(accentato, 10);

    std::vector<std::string> inviati;
    std::string pec;
    TAmbienteDocumenti d;
    d.Documento.Rec.Dati = &dati;
    d.CartellaAzienda = "Az1\\";
    d.CartellaInvio = (Company().Folder() / "Img" / "Out").string() + "/";
    auto costruttore = std::make_shared<CostruttoreProva>(Company().Folder() / "Img" / "Out");
    d.Fattura = costruttore;
    d.PecRicezione = [&] { return pec; };
    d.Sdi = InvioSdiTramite([&](const std::string&, const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                                const std::string& ct, const std::string& cn, const std::string&) {
        inviati.push_back(ct + " " + cn);
    });
    ImpostaAmbienteDocumenti(d);

    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    const int stato = Colonna(f->GridVen, "STATOSDI");
    std::vector<std::string> accettati;
    std::string domanda, dopo;
    avvisi->azioni.push_back([&](TForm& m) {
        auto& dlg = dynamic_cast<TFTrascinaFile&>(m);
        domanda = dlg.Testo->Caption();
        dlg.DropFiles({giusto, lungo, grande, conAccento});
        // A drop with a refusal leaves the question as it was; one without says what goes.
        EXPECT_EQ(dlg.Testo->Caption(), domanda);
        dlg.DropFiles({conAccento});
        dopo = dlg.Testo->Caption();
        for (int i = 0; i < dlg.Files->Items().Count(); ++i) accettati.push_back(dlg.Files->Items()[i]);
    });
    ScriptedDialogPort().ClearRecords();
    for (int i = 0; i < 3; ++i) ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    EXPECT_EQ(accettati, (std::vector<std::string>{giusto, conAccento}));
    EXPECT_EQ(dopo, "Sei sicuro di inviare questo documento a SDI ?      File da includere:\r\n" + nome60.substr(0, 30) +
                        "\r\n" + accentato.substr(0, 30));
    std::vector<std::string> detti;
    for (const auto& r : ScriptedDialogPort().Shown()) detti.push_back(r.request.text);
    ASSERT_EQ(detti.size(), 3u);
    EXPECT_EQ(detti[0], "Il nome del file è troppo lungo.");
    EXPECT_EQ(detti[1], "Il file è troppo grande.");
    EXPECT_EQ(detti[2].rfind("La fattura n° ", 0), 0u) << detti[2];
    ASSERT_EQ(costruttore->costruite.size(), 1u);
    EXPECT_EQ(costruttore->costruite[0], (std::vector<std::string>{giusto, conAccento}));
    EXPECT_TRUE(inviati.empty());
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_PN = 9001"), -1);
    EXPECT_EQ(zel::Trim(Testo("SELECT NOMEFILESDI FROM PN WHERE ID_PN = 9001")), "IT01234567890_00009.xml");
    EXPECT_EQ(f->GridVen->CellText(0, stato), TestoStatoSdi(-1));

    // The mailbox set: the file kept goes as it is, nothing is made again.
    pec = "fatture@pec.alfa.it";
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    EXPECT_EQ(costruttore->costruite.size(), 1u);
    EXPECT_EQ(inviati, std::vector<std::string>{"text/xml IT01234567890_00009.xml"});
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_PN = 9001"), 7);

    // Another channel sends the company's invoices: the file is made and recorded (0), nothing queued here.
    d.TipoConnessioneB2B = [] { return 1; };
    ImpostaAmbienteDocumenti(d);
    Esegui({"UPDATE PN SET STATOSDI = 0, NOMEFILESDI = NULL WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, stato);
    EXPECT_EQ(costruttore->costruite.size(), 2u);
    EXPECT_EQ(inviati.size(), 1u);
    EXPECT_EQ(Intero("SELECT STATOSDI FROM PN WHERE ID_PN = 9001"), 0);
    EXPECT_EQ(zel::Trim(Testo("SELECT NOMEFILESDI FROM PN WHERE ID_PN = 9001")), "IT01234567890_00009.xml");
    EXPECT_EQ(ScriptedDialogPort().Last().request.text.rfind("La fattura n° ", 0), 0u);
    f->Close();
}

// The right button's commands: a received invoice or a self-invoice deleted only once
// the box is ticked; the received list selected for export by receipt date, the last
// day counting whole; a courtesy copy selected by a click and all dropped at once.
TEST_F(FInviaRiceviTest, RightButtonDeletesSelectsByDateAndDropsCourtesyCopies) {
    Esegui({"INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI) VALUES "
            "(2, '2026-03-31 23:59:00', '2026-03-30', 'B-1', 'BETA SRL', 2, 'IT2_1.xml')",
            "INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NDOC, FORNITORE, STATOSDI, NOMEFILESDI) VALUES "
            "(3, '2026-04-01 00:00:00', '2026-03-30', 'C-1', 'GAMMA SRL', 2, 'IT3_1.xml')"});
    bool copiaC = true;
    TAmbienteInviaRicevi a;
    a.Dati = &dati;
    a.CartellaImg = [this] { return Company().Folder().string() + "/Img/"; };
    a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2026, 1, 1), zel::EncodeDate(2026, 12, 31)}; };
    a.Oggi = [] { return zel::EncodeDate(2026, 3, 20); };
    a.CopiaC = [&] { return copiaC; };
    a.ImpostaCopiaC = [&](bool v) { copiaC = v; };
    ImpostaAmbienteInviaRicevi(a);
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    f->BotRicevuteclick();
    ASSERT_EQ(f->GridAcq->RowCount(), 3);

    // OK pressed with the box not ticked keeps the invoice; ticked, it goes.
    std::string caption;
    bool okAttivo = true;
    avvisi->azioni.push_back([&](TForm& m) {
        auto& d = dynamic_cast<TEliminaFEDlg&>(m);
        caption = d.Caption();
        okAttivo = d.BtnOk->Enabled();
        m.SetModalResult(mrNone);
        d.BtnOk->Click();
        if (m.ModalResult() == mrNone) m.SetModalResult(mrCancel);
    });
    f->GridAcq->SetRow(0);
    f->EliminaAcqClick();
    EXPECT_EQ(caption, "Eliminazione fattura di Acquisto");
    EXPECT_FALSE(okAttivo);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SDI"), 3);
    avvisi->azioni.push_back([](TForm& m) {
        auto& d = dynamic_cast<TEliminaFEDlg&>(m);
        m.SetModalResult(mrNone);
        d.Conferma->SetChecked(true);
        d.BtnOk->Click();
    });
    f->EliminaAcqClick();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SDI WHERE ID_SDI = 1"), 0);
    ASSERT_EQ(f->GridAcq->RowCount(), 2);

    // "Dal" 1 to 31 March: received on the 31st at 23:59 is in, on 1 April is not.
    avvisi->azioni.push_back([](TForm& m) {
        auto& d = dynamic_cast<TExportDlg&>(m);
        EXPECT_EQ(d.Scelta->Caption(), "Data di ricezione");
        d.Scelta->SetItemIndex(2);
        d.Dal->UserSetDateTime(zel::EncodeDate(2026, 3, 1));  // a date chosen means "Dal"
        d.Al->UserSetDateTime(zel::EncodeDate(2026, 3, 31));
    });
    Esegui({"UPDATE SDI SET ESPORTATO = NULL"});
    f->EspAcqClick();
    EXPECT_EQ(Intero("SELECT COALESCE(ESPORTATO, -9) FROM SDI WHERE ID_SDI = 2"), 0);
    EXPECT_EQ(Intero("SELECT COALESCE(ESPORTATO, -9) FROM SDI WHERE ID_SDI = 3"), -9);
    EXPECT_TRUE(f->BtnEXa->Enabled());
    // Cancelled: nothing changes.
    avvisi->azioni.push_back([](TForm& m) {
        dynamic_cast<TExportDlg&>(m).Scelta->SetItemIndex(2);
        m.SetModalResult(mrCancel);
    });
    f->EspAcqClick();
    EXPECT_EQ(Intero("SELECT COALESCE(ESPORTATO, -9) FROM SDI WHERE ID_SDI = 2"), 0);

    // A self-invoice, with its own wording.
    f->BotAutofclick();
    avvisi->azioni.push_back([&](TForm& m) {
        auto& d = dynamic_cast<TEliminaFEDlg&>(m);
        caption = d.Caption() + " | " + d.Conferma->Caption();
        d.Conferma->SetChecked(true);
    });
    f->EliminaAutoClick();
    EXPECT_EQ(caption, "Elimina autofatture | Desidero cancellare questa autofattura");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SDIAUTO"), 0);
    EXPECT_EQ(f->grdAuto->RowCount(), 0);

    // Courtesy copies: a click selects, another drops; 4 (sent) asks before selecting again.
    f->BotInviateclick();
    const int copia = Colonna(f->GridVen, "COPIAC");
    ASSERT_GE(copia, 0);
    EXPECT_FALSE(f->BtnCC->Enabled());
    f->GridVen->UserCellClick(1, copia);
    EXPECT_EQ(f->GridVen->CellText(1, copia), "Invio manuale");
    EXPECT_TRUE(f->BtnCC->Enabled());
    Esegui({"UPDATE PN SET COPIAC = 4 WHERE ID_PN = 9001"});
    f->GridRefreshVen();
    EXPECT_EQ(f->GridVen->CellText(0, copia), "Inviata notif. cliente");
    ScriptedDialogPort().Answer(mrCancel);
    f->GridVen->UserCellClick(0, copia);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Invio nuovamente la copia di cortesia ?");
    EXPECT_EQ(Intero("SELECT COPIAC FROM PN WHERE ID_PN = 9001"), 4);
    ScriptedDialogPort().Answer(mrOk);
    f->GridVen->UserCellClick(0, copia);
    EXPECT_EQ(Intero("SELECT COPIAC FROM PN WHERE ID_PN = 9001"), 0);
    // The dialog: the setting is written at once, whatever the answer; "Togliere
    // selezione..." drops every selected copy.
    avvisi->azioni.push_back([](TForm& m) {
        auto& d = dynamic_cast<TCopiaCDlg&>(m);
        EXPECT_TRUE(d.Automatica->Checked());
        d.Automatica->SetChecked(false);
        m.SetModalResult(mrCancel);
    });
    f->CopiaCClick();
    EXPECT_FALSE(copiaC);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE COPIAC = 0"), 2);
    avvisi->azioni.push_back([](TForm& m) { dynamic_cast<TCopiaCDlg&>(m).Togli->SetChecked(true); });
    f->CopiaCClick();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE COPIAC = 0"), 0);
    EXPECT_FALSE(f->BtnCC->Enabled());
    f->Close();
}

// The utility page's import folder, and the debug list of what was never handed over.
TEST_F(FInviaRiceviTest, TheImportFolderOpensAndTheDebugListNamesTheUnsentInvoices) {
    namespace fs = std::filesystem;
    std::vector<std::vector<std::string>> aperti;
    const fs::path cartella = Company().Folder() / "Az1" / "SDI";
    TAmbienteInviaRicevi a;
    a.Dati = &dati;
    a.CartellaImg = [this] { return Company().Folder().string() + "/Img/"; };
    a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2026, 1, 1), zel::EncodeDate(2026, 12, 31)}; };
    a.CartellaImportazione = [&] { return cartella.string(); };
    a.Apri = [&](const std::vector<std::string>& argv) { aperti.push_back(argv); };
    a.Debug = true;
    ImpostaAmbienteInviaRicevi(a);
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    ScriptedDialogPort().Answer(mrOk);
    f->Panel1->Click();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text,
              "La directory SDI non esiste, aprire il menu Servizi-Manutenzione ed impostazioni-Lingua rete e premere "
              "RiavvioSVC");
    EXPECT_TRUE(aperti.empty());
    fs::create_directories(cartella);
    f->Panel1->Click();
    ASSERT_EQ(aperti.size(), 1u);
    EXPECT_EQ(aperti[0], (std::vector<std::string>{"xdg-open", fs::canonical(cartella).string()}));

    // The rescan turns the courtesy copies' automatic selection off; without the
    // service it says why nothing was asked.
    bool copiaC = true;
    a.CopiaC = [&] { return copiaC; };
    a.ImpostaCopiaC = [&](bool v) { copiaC = v; };
    ImpostaAmbienteInviaRicevi(a);
    for (int i = 0; i < 3; ++i) ScriptedDialogPort().Answer(mrOk);
    ScriptedDialogPort().ClearRecords();
    f->Rescan->Click();
    EXPECT_FALSE(copiaC);
    ASSERT_GE(ScriptedDialogPort().Shown().size(), 2u);
    EXPECT_EQ(ScriptedDialogPort().Shown()[1].request.text,
              "Errore richiesta di riscansione: Servizio utente non raggiungibile");

    EXPECT_TRUE(f->BtnIma->Visible());
    Esegui({"UPDATE PN SET NOMEFILESDI = 'IT01234567890_00001.xml' WHERE ID_PN = 9001",
            "INSERT INTO PN (ID_PN, RIVA, NREG, NDOCALFA, DATDOC) VALUES (9003, 1, 3, '3', '2025-12-31')"});
    ScriptedDialogPort().Answer(mrOk);
    f->BtnIma->Click();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "IT01234567890_00001.xml - 1");
    f->Close();
}

// "Stampato": the received invoice in the viewer, saved as PDF where the user chose;
// only a PDF really written marks the row, a cancelled save or a missing file do not.
TEST_F(FInviaRiceviTest, AReceivedInvoiceSavedAsPdfIsMarkedOnlyWhenWritten) {
    namespace fs = std::filesystem;
    RegistraFinestreFE();
    FatturaRicevutaArchiviata();
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    // The converter is found in the program folder.
    CartellaLavoro programma(ZEL_PROGRAM_DIR);
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    f->BotRicevuteclick();
    ASSERT_EQ(f->GridAcq->RowCount(), 2);

    // Cancelled: nothing marked.
    f->GridAcq->SetRow(1);
    dialoghi->Answers.push_back(std::nullopt);
    f->StampatoPdfClick();
    EXPECT_EQ(Stampato(), "");
    const fs::path pdf = Company().Folder() / "fattura.pdf";
    dialoghi->Answers.push_back(pdf.string());
    f->GridAcq->SetRow(1);
    f->StampatoPdfClick();
    std::string inizio(5, '\0');
    std::ifstream(pdf, std::ios::binary).read(inizio.data(), 5);
    EXPECT_EQ(inizio, "%PDF-");
    EXPECT_EQ(Stampato(), "Pdf");
    EXPECT_EQ(f->GridAcq->CellText(1, Colonna(f->GridAcq, "STAMPATO")), "Pdf");

    // The first row's file is not there.
    f->GridAcq->SetRow(0);
    ScriptedDialogPort().Answer(mrOk);
    f->StampatoStampaClick();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Il file XML non è archiviato.");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SDI WHERE STAMPATO IS NOT NULL"), 1);
    SetFileDialogPort(nullptr);
    f->Close();
}

// "Stampato"'s print button: the viewer's "Stampa" asks where to print; only a print
// that happened marks the row: cancelled or refused by the queue it does not.
TEST_F(FInviaRiceviTest, AReceivedInvoicePrintedWhereTheDialogSaysIsMarkedOnlyThen) {
    namespace fs = std::filesystem;
    zel::testing::CodaPdf coda;
    RegistraFinestreFE();
    FatturaRicevutaArchiviata();
    auto stampe = std::make_shared<ScriptedPrintDialogs>();
    SetPrintDialogPort(stampe);
    const zel::ScopeGuard ripristina([] { SetPrintDialogPort(nullptr); });
    CartellaLavoro programma(ZEL_PROGRAM_DIR);
    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    f->BotRicevuteclick();
    ASSERT_EQ(f->GridAcq->RowCount(), 2);

    // Cancelled: asked about the invoice's file, nothing printed, nothing marked.
    f->GridAcq->SetRow(1);
    stampe->Answers.push_back(std::nullopt);
    f->StampatoStampaClick();
    ASSERT_EQ(stampe->Asked.size(), 1u);
    EXPECT_EQ(stampe->Asked[0].Title, "IT01234567890_FPR02.xml");
    EXPECT_EQ(Stampato(), "");

    // A queue that is not there: said, not marked.
    ScriptedDialogPort().Answer(mrOk);
    stampe->Answers.push_back(PrintChoice{"coda-inesistente", "", 1});
    f->GridAcq->SetRow(1);
    f->StampatoStampaClick();
    EXPECT_NE(ScriptedDialogPort().Last().request.text.find("Impossibile stampare la fattura"), std::string::npos);
    EXPECT_EQ(Stampato(), "");

    // The file printer: the page is in the chosen file.
    const fs::path file = Company().Folder() / "stampa.pdf";
    stampe->Answers.push_back(PrintChoice{"", file.string(), 1});
    f->GridAcq->SetRow(1);
    f->StampatoStampaClick();
    const std::string testo = zel::testing::TestoPdf(file);
    EXPECT_NE(testo.find("SOCIETA' ALPHA SRL"), std::string::npos) << testo;
    EXPECT_NE(testo.find("BETA GAMMA"), std::string::npos) << testo;
    EXPECT_EQ(Stampato(), "Stampato");

    // A queue of the system, two copies: the job, under the invoice's name, reaches it
    // (where this machine can run a private queue).
    if (coda.Disponibile()) {
        Esegui({"UPDATE SDI SET STAMPATO = NULL WHERE ID_SDI = 7"});
        stampe->Answers.push_back(PrintChoice{coda.Coda(), "", 2});
        f->GridAcq->SetRow(1);
        f->StampatoStampaClick();
        const fs::path job = coda.Attendi("IT01234567890_FPR02.xml");
        ASSERT_FALSE(job.empty());
        EXPECT_NE(zel::testing::TestoPdf(job).find("SOCIETA' ALPHA SRL"), std::string::npos);
        std::error_code ec;
        fs::remove(job, ec);
        EXPECT_EQ(Stampato(), "Stampato");
    }
    f->Close();
}

// "Invia copia di cortesia": each selected copy in the mail window with its subject,
// text, PDF and XML; sent through a real SMTPS server it is marked 4, closed without
// sending it stays selected.
// "Esporta Acquisti": the archive holds, first, the list of the received invoices
// with the day each arrived ("Fatture di acquisto.pdf", also left in the received
// folder), then the invoices selected.
TEST_F(FInviaRiceviTest, ThePurchaseExportPutsTheListOfReceiptDatesFirstInTheArchive) {
    namespace fs = std::filesystem;
    FatturaRicevutaArchiviata();
    Esegui({"UPDATE SDI SET ESPORTATO = NULL", "UPDATE SDI SET ESPORTATO = 0 WHERE ID_SDI = 7"});
    zel::testing::TempDir dir;
    const fs::path report = dir.Path() / "Report";
    fs::create_directories(report);
    fs::copy(fs::path(ZEL_REPORT_DATA_DIR) / "31-Prima nota", report / "31-Prima nota");
    TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    modulo.RepView = std::make_unique<TRepView>(
        modulo.Amb, [&] { TDatiReport d; d.ReportDir = report.string() + "/"; return d; }, TRepView::Porte{});
    ImpostaModuloReport(&modulo);
    zel::ScopeGuard senzaModulo([] { ImpostaModuloReport(nullptr); });
    auto dialoghi = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(dialoghi);
    zel::ScopeGuard senzaDialoghi([] { SetFileDialogPort(std::make_shared<ScriptedFileDialogs>()); });
    const std::string zip = (dir.Path() / "acquisti.zip").string();
    dialoghi->Answers = {zip};

    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    f->BotRicevuteclick();
    ASSERT_TRUE(f->BtnEXa->Enabled());
    ScriptedDialogPort().Answer(mrCancel);  // no metadata
    ScriptedDialogPort().Answer(mrOk);      // "Esportate 1 fatture in ..."
    f->BtnEXa->Click();
    const fs::path pdf = Company().Folder() / "Img" / "In" / "Fatture di acquisto.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string testo = zel::os::Run({"pdftotext", "-layout", pdf.string(), "-"}).stdoutText;
    EXPECT_NE(testo.find("SOCIETA ALPHA SRL"), std::string::npos) << testo;
    EXPECT_NE(testo.find("16/03/2026 09:00"), std::string::npos) << testo;
    zel::os::RunOptions ro;
    ro.timeout = std::chrono::seconds(30);
    const auto r = zel::os::Run({"zipinfo", "-1", zip}, ro);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stdoutText, "Fatture di acquisto.pdf\nIT01234567890_FPR02.xml\n");
    EXPECT_EQ(Intero("SELECT ESPORTATO FROM SDI WHERE ID_SDI = 7"), 6);
}

TEST_F(FInviaRiceviTest, CourtesyCopiesGoThroughTheMailWindowAndOnlyASentOneIsMarked) {
    namespace fs = std::filesystem;
    zel::testing::TempDir dir;
    // The mail window's frame and pictures.
    fs::create_directories(dir.Path() / "programma" / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_RES_DIR))
        fs::copy_file(e.path(), dir.Path() / "programma" / "Res" / e.path().filename());
    CartellaLavoro programma((dir.Path() / "programma").string());
    const auto run = [](std::vector<std::string> argv) {
        auto r = zel::os::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    };
    const auto p = [&](const char* n) { return (dir.Path() / n).string(); };
    std::ofstream(dir.Path() / "ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days",
         "1", "-subj", "/CN=Zelvora Test CA"});
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("srv.key"), "-out", p("srv.csr"), "-subj",
         "/CN=localhost"});
    run({"openssl", "x509", "-req", "-in", p("srv.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
         "-out", p("srv.pem"), "-days", "1", "-extfile", p("ext.cnf")});
    fs::create_directory(dir.Path() / "posta");
    zel::os::ProcessOptions o;
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process server = zel::os::Process::Start(
        {std::string(ZEL_REPORTS_TEST_DIR) + "/smtp_server.py", p("srv.pem"), p("srv.key"), "mario", "giusta",
         (dir.Path() / "posta").string()},
        o);
    zel::ScopeGuard ferma([&] {
        server.CloseStdin();
        server.Wait(std::chrono::seconds(10));
    });
    std::string riga;
    char c;
    while (::read(server.StdoutFd(), &c, 1) == 1 && c != '\n') riga += c;
    ASSERT_EQ(riga.rfind("READY ", 0), 0u) << riga;
    const int porta = std::stoi(riga.substr(6));
    Esegui({"INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_MAIL, FROM_NAME, LOGIN, PSWRD, SMTP_HOST, SMTP_PORT, AUTENTICAZIONE, "
            "CONFERMA, SSL_TLS, USE_TLS) VALUES (5, 'ufficio@alfa.it', 'Alfa', 'mario', '" +
                CifraPswrdMail("giusta", "frase") + "', 'localhost', " + std::to_string(porta) + ", 1, 0, 1, 3)",
            "UPDATE PN SET COPIAC = 0, IDENTIFICATIVOSDI = '123456789' WHERE ID_PN = 9002"});
    TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    modulo.Mail.Frase = "frase";
    modulo.Mail.CaFile = p("ca.pem");
    std::vector<std::string> errori;
    modulo.Mail.Messaggio = [&](const std::string& m) { errori.push_back(m); };
    ImpostaModuloReport(&modulo);
    zel::ScopeGuard senzaModulo([] { ImpostaModuloReport(nullptr); });
    // The entry's PDF and the file sent, to go with the mail.
    const fs::path img = Company().Folder() / "Img";
    fs::create_directories(img / "Out");
    std::ofstream(img / "Out" / "IT01234567890_00002.xml") << "<FatturaElettronica/>";
    std::ofstream(img / NomePdfPrimaNota(9002)) << "%PDF-1.4";
    TAmbienteInviaRicevi a;
    a.Dati = &dati;
    a.CartellaImg = [&] { return img.string() + "/"; };
    a.Esercizio = [] { return TEsercizioFE{zel::EncodeDate(2026, 1, 1), zel::EncodeDate(2026, 12, 31)}; };
    a.IndirizzoVisualizzatore = [] { return std::string("https://visualizzatore.example/fe"); };
    ImpostaAmbienteInviaRicevi(a);

    auto* f = dynamic_cast<TFInviaRicevi*>(CreaFinestraUnaVolta("TFInviaRicevi"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->BtnCC->Enabled());
    std::string oggetto, testo;
    std::vector<std::string> allegati;
    // Closed without sending: still selected.
    avvisi->azioni.push_back([&](TForm& m) {
        auto& mail = dynamic_cast<TFIndyMail&>(m);
        oggetto = mail.cxOggetto->Text();
        testo = mail.cxTesto->Text();
        for (int i = 0; i < mail.cxAllegati->Items().Count(); ++i) allegati.push_back(mail.cxAllegati->Items()[i]);
        mail.cxBAnnulla->Click();
    });
    f->BtnCC->Click();
    EXPECT_EQ(oggetto, "Invio documento n° 2");
    EXPECT_EQ(testo.rfind("La Fattura Elettronica con ID 123456789 è disponibile per la sua consultazione", 0), 0u) << testo;
    EXPECT_NE(testo.find("<a href=\"https://visualizzatore.example/fe\" target=\"_blank\">fare click qui</a>."),
              std::string::npos)
        << testo;
    EXPECT_EQ(allegati, (std::vector<std::string>{(img / "PN009002.pdf").string(),
                                                  (img / "Out" / "IT01234567890_00002.xml").string()}));
    EXPECT_EQ(Intero("SELECT COPIAC FROM PN WHERE ID_PN = 9002"), 0);

    avvisi->azioni.push_back([&](TForm& m) {
        auto& mail = dynamic_cast<TFIndyMail&>(m);
        mail.ScegliAccount(5);
        mail.cxAButton->Click();
        mail.cxAEdit->SetText("cliente@esempio.it");
        mail.cxBOK->Click();
    });
    f->BtnCC->Click();
    EXPECT_TRUE(errori.empty()) << errori.front();
    EXPECT_EQ(Intero("SELECT COPIAC FROM PN WHERE ID_PN = 9002"), 4);
    EXPECT_FALSE(f->BtnCC->Enabled());
    std::stringstream eml;
    eml << std::ifstream(dir.Path() / "posta" / "mail1.eml").rdbuf();
    EXPECT_NE(eml.str().find("X-Rcpt: cliente@esempio.it"), std::string::npos) << eml.str().substr(0, 400);
    EXPECT_NE(eml.str().find("filename=\"IT01234567890_00002.xml\""), std::string::npos);
    f->Close();
    app.ProcessPosted();
}

}  // namespace
}  // namespace zelvora
