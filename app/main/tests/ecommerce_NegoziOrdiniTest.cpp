// The program's own e-Commerce commands on an installed program started
// unattended: "FECAgg" keeps a shop (its key stored enciphered, its section of
// Prestashop.ini, the sync asked of the user service), and the shop sync program
// then reaches the fake shop with that key; "FECOrdini" lists the orders, and one
// the stand-in background worker announces comes in without the user asking.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_ECommerceFinestre.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/svcclient/U_ServizioUtenteBridge.h"
#include "app/svcclient/ZelSvc.Bridge.h"
#include "eshop/testing/FakeShopApi.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// The user service: every request kept.
struct Servizio : prova::ServizioFinto {
    struct Chiamata {
        std::string metodo, risorsa;
        std::vector<std::pair<std::string, std::string>> parametri;
    };
    std::vector<Chiamata> richieste;
    bool irraggiungibile = false;
    void Richiesta(const std::string& m, const std::string& r,
                   const std::vector<std::pair<std::string, std::string>>& p) override {
        if (irraggiungibile) throw std::runtime_error("Servizio utente non raggiungibile");
        richieste.push_back({m, r, p});
    }
};

// The user at the modal windows: every message kept and answered OK.
class Utente : public IModalRunner {
public:
    std::vector<std::string> testi;
    // The order window as it was shown: caption and date.
    std::string ordine, data;
    void RunModal(TForm& form) override {
        if (auto* o = dynamic_cast<TImportaOrdineEC*>(&form)) {
            ordine = o->Caption();
            data = o->DATA->Text();
            o->BtnOk->Click();
            return;
        }
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
};

class ECommerceNelProgramma : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    }
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    std::string Testo(const std::string& sql) {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
    }
    bool Programma(TOpzioniProgramma o, const std::function<void(TFormMain&)>& passo) {
        o.Servizio = servizio;
        o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
        o.Risposte = utente;
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati&, TFormMain& main) {
            passo(main);
            fatto = true;
        };
        return prova::EseguiProgrammaDiProva(std::move(o)) == 0 && fatto;
    }
    std::vector<std::string> Tutti() const {
        std::vector<std::string> t = utente->testi;
        t.insert(t.end(), messaggi.begin(), messaggi.end());
        return t;
    }
    bool Detto(const std::string& testo) const {
        for (const std::string& t : Tutti())
            if (t == testo) return true;
        return false;
    }
    // Runs the GUI thread's queued work until `fatto` holds (the worker answers on its pipe).
    static bool Attendi(const std::function<bool()>& fatto) {
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fatto()) {
            if (std::chrono::steady_clock::now() > fine) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

    zel::testing::TempDir dir, condivisioni;
    fs::path db;
    std::shared_ptr<Servizio> servizio = std::make_shared<Servizio>();
    std::shared_ptr<Utente> utente = std::make_shared<Utente>();
    std::vector<std::string> messaggi;
    fs::path registro = dir.Path() / "fakezwh.txt";
    std::string Registrato() const {
        std::ifstream in(registro);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

std::string Parametro(const Servizio::Chiamata& r, const std::string& nome) {
    for (const auto& [n, v] : r.parametri)
        if (n == nome) return v;
    return "<assente>";
}

TEST_F(ECommerceNelProgramma, AShopIsKeptWithItsKeyEncipheredAndTheSyncProgramReachesItWithThatKey) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.key = "CHIAVEWINDOW0123456789ABCDEFGHIJ";
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    const fs::path ini = dir.Path() / "Az1" / "eCommerce" / "Prestashop.ini";
    int negozio = 0, senzaTipo = 0;
    TOpzioniProgramma o;
    o.Worker = std::make_shared<prova::WorkerFinto>();
    ASSERT_TRUE(Programma(std::move(o), [&](TFormMain& main) {
        main.ApriFinestraNew("FECAgg");
        auto* f = dynamic_cast<TFECAgg*>(IstanzaFinestra("TFECAgg"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->Visible());
        EXPECT_EQ(f->Caption(), "Invio/Ricezione dati");
        // A PrestaShop shop, synchronised automatically.
        f->NAV->new_->Click();
        EXPECT_FALSE(f->BtnSincronizza->Enabled()) << "no sync while editing";
        EXPECT_EQ(f->TIPO->ItemIndex(), 0);
        f->SHOPNAME->SetText("Negozio di prova");
        f->SHOPURL->SetText(shop.Url());
        f->SHOPPANELURL->SetText(api.key);
        f->AUTOSYNC->SetChecked(true);
        f->NAV->Salva->Click();
        negozio = f->Negozio().ID_ECOMMERCE;
        ASSERT_GT(negozio, 0);
        EXPECT_TRUE(f->BtnSincronizza->Enabled());
        f->BtnSincronizza->Click();
        ASSERT_EQ(servizio->richieste.size(), 1u);
        const auto& r = servizio->richieste[0];
        EXPECT_EQ(r.metodo + " " + r.risorsa, "POST /prestashop/sincronizza");
        EXPECT_EQ(Parametro(r, "az"), "1");
        EXPECT_EQ(Parametro(r, "shop-id"), std::to_string(negozio));
        EXPECT_EQ(Parametro(r, "shop-label"), "Negozio di prova");
        EXPECT_EQ(Parametro(r, "shop-url"), shop.Url());
        EXPECT_TRUE(Detto(MsgSincronizzazioneAvviata));
        // A shop saved with no kind chosen is a WooCommerce shop; it is the last one shown.
        f->NAV->new_->Click();
        f->TIPO->SetItemIndex(-1);
        f->SHOPNAME->SetText("Senza tipo");
        f->NAV->Salva->Click();
        senzaTipo = f->Negozio().ID_ECOMMERCE;
        EXPECT_GT(senzaTipo, negozio);
        EXPECT_EQ(f->TIPO->ItemIndex(), 1);
        // Editing the first shop (not the last): its own section changes, the last shop is shown.
        f->NAV->Primo->Click();
        ASSERT_EQ(f->Negozio().ID_ECOMMERCE, negozio);
        f->NAV->Edit->Click();
        f->AUTOSYNC->SetChecked(false);
        f->NAV->Salva->Click();
        EXPECT_EQ(f->Negozio().ID_ECOMMERCE, senzaTipo);
        // A shop whose sync the service cannot stop stays; the user is told why.
        servizio->irraggiungibile = true;
        f->NAV->cancella->Click();
        servizio->irraggiungibile = false;
        EXPECT_TRUE(Detto("Servizio utente non raggiungibile"));
        EXPECT_EQ(f->Negozio().ID_ECOMMERCE, senzaTipo);
        // The second one goes, after asking, with its section and a stop asked of the service.
        f->NAV->cancella->Click();
        EXPECT_TRUE(Detto("Cancellare il negozio: Senza tipo ?"));
        ASSERT_EQ(servizio->richieste.size(), 2u);
        EXPECT_EQ(servizio->richieste[1].risorsa, "/prestashop/stop");
        EXPECT_EQ(Parametro(servizio->richieste[1], "shop-id"), std::to_string(senzaTipo));
        f->Close();
    }));
    for (const std::string& t : Tutti()) EXPECT_EQ(t.find("non registrata"), std::string::npos) << t;
    const std::string id = std::to_string(negozio);
    EXPECT_EQ(Testo("select TIPO from ECOMMERCE where ID_ECOMMERCE = " + id), "0");
    EXPECT_EQ(Testo("select count(*) from ECOMMERCE where ID_ECOMMERCE = " + std::to_string(senzaTipo)), "0");
    const std::string stored = Testo("select SHOPPANELURL from ECOMMERCE where ID_ECOMMERCE = " + id);
    EXPECT_EQ(stored.find(api.key), std::string::npos) << "the key is not stored in clear";
    {
        zel::ini::TIniFile f(ini.string());
        EXPECT_FALSE(f.ReadBool("shop" + id, "Enabled", true));
        EXPECT_EQ(f.ReadString("shop" + id, "DisplayName", ""), "Negozio di prova");
        EXPECT_EQ(f.ReadString("shop" + id, "Url", ""), shop.Url());
        EXPECT_FALSE(f.SectionExists("shop" + std::to_string(senzaTipo)));
    }

    // The user service starts the sync program on the shop; its first request carries the key.
    zel::os::ProcessOptions po;
    po.removeEnvironment = {"PS_AZIMG", "PS_LOG", "PS_FBLIB32"};
    po.environment = {{"PS_ID", id},
                      {"PS_AZROOT", (dir.Path() / "Az1").string()},
                      {"PS_FBDSN", "Database=" + db.string() + ";User_Name=SYSDBA"},
                      {"ZELVORA_DIR", dir.Path().string()},
                      {"CURL_CA_BUNDLE", ca.CaFile()}};
    po.stdinMode = zel::os::Stdio::Pipe;
    po.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, po);
    std::string uscita, riga;
    for (char c; ::read(child.StdoutFd(), &c, 1) == 1;) {
        riga += c;
        if (c != '\n') continue;
        uscita += riga;
        if (riga.find("PrestashopCompletion") != std::string::npos || riga.find("PrestashopFailure") != std::string::npos)
            break;
        riga.clear();
    }
    child.CloseStdin();
    child.Wait();
    EXPECT_NE(uscita.find("PrestashopCompletion"), std::string::npos) << uscita;
    ASSERT_FALSE(shop.Requests().empty());
    EXPECT_EQ(shop.Requests()[0].target, "/api/?ws_key=" + api.key);
}

// The shop's sync runs beside the program, as the user service starts it while the
// user works: with the program up on its company database, the sync program reads
// the item from that same database and publishes it to the shop, and the program's
// own connection goes on working after it.
TEST_F(ECommerceNelProgramma, TheSyncProgramPublishesTheItemsWhileTheProgramHoldsTheDatabase) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.key = "CHIAVEACCANTO0123456789ABCDEFGHI";
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    api.AddCatalogue();
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        tr.Execute("UPDATE LING SET ECOM = 0");
        tr.Execute("UPDATE OR INSERT INTO LING (ID_LING, LINGUA, ISONAME, ECOM) VALUES (0, 'Italiano', 'it', 1) MATCHING (ID_LING)");
        tr.Execute("UPDATE CAT SET CAT1 = 0");
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 1)");
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8011, 801, 0, 'Sedie', 'x')");
        tr.Execute("INSERT INTO AAA (ID_AAA, CODA, CODN, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
                   "VALUES (7, '1007', '1007', 'Sedia impagliata', 801, 10, 1, 0, 0)");
        tr.Execute("INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (5007, 1, 7, 12.5)");
        tr.Commit();
    }
    std::string uscita;
    int esito = -1;
    TOpzioniProgramma o;
    o.Worker = std::make_shared<prova::WorkerFinto>();
    ASSERT_TRUE(Programma(std::move(o), [&](TFormMain& main) {
        main.ApriFinestraNew("FECAgg");
        auto* f = dynamic_cast<TFECAgg*>(IstanzaFinestra("TFECAgg"));
        ASSERT_NE(f, nullptr);
        f->NAV->new_->Click();
        f->SHOPNAME->SetText("Negozio accanto");
        f->SHOPURL->SetText(shop.Url());
        f->SHOPPANELURL->SetText(api.key);
        f->NAV->Salva->Click();
        const int negozio = f->Negozio().ID_ECOMMERCE;
        ASSERT_GT(negozio, 0);
        {
            zel::db::Connection c(prova::ParametriDb(db));
            zel::db::Transaction tr(c);
            tr.Execute("UPDATE ECOMMERCE SET LISTINO = 1 WHERE ID_ECOMMERCE = " + std::to_string(negozio));
            tr.Commit();
        }

        zel::os::ProcessOptions po;
        po.removeEnvironment = {"PS_AZIMG", "PS_LOG", "PS_FBLIB32"};
        po.environment = {{"PS_ID", std::to_string(negozio)},
                          {"PS_AZROOT", (dir.Path() / "Az1").string()},
                          {"PS_FBDSN", "Database=" + db.string() + ";User_Name=SYSDBA"},
                          {"ZELVORA_DIR", dir.Path().string()},
                          {"CURL_CA_BUNDLE", ca.CaFile()}};
        po.stdinMode = zel::os::Stdio::Pipe;
        po.stdoutMode = zel::os::Stdio::Pipe;
        zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, po);
        std::string riga;
        for (char c; ::read(child.StdoutFd(), &c, 1) == 1;) {
            riga += c;
            if (c != '\n') continue;
            uscita += riga;
            if (riga.find("PrestashopCompletion") != std::string::npos || riga.find("PrestashopFailure") != std::string::npos)
                break;
            riga.clear();
        }
        child.CloseStdin();
        esito = child.Wait();
        // The program still reads and writes its database.
        f->NAV->Edit->Click();
        f->SHOPNAME->SetText("Negozio accanto, sincronizzato");
        f->NAV->Salva->Click();
        f->Close();
    }));
    EXPECT_NE(uscita.find("PrestashopCompletion"), std::string::npos) << uscita;
    EXPECT_EQ(uscita.find("PrestashopFailure"), std::string::npos) << uscita;
    EXPECT_EQ(esito, 0);
    bool pubblicato = false;
    for (const auto& r : shop.Requests())
        pubblicato |= r.method == "POST" && r.target.rfind("/api/products", 0) == 0 &&
                      r.body.find("Sedia impagliata") != std::string::npos && r.body.find("1007") != std::string::npos;
    EXPECT_TRUE(pubblicato) << "the item reached the shop";
    EXPECT_EQ(Testo("select SHOPNAME from ECOMMERCE where SHOPNAME starting with 'Negozio accanto'"),
              "Negozio accanto, sincronizzato");
}

// The user service program itself, run in a workspace of its own choosing, and
// the program's link to it through the bridge library.
class NegozioSulServizio : public ECommerceNelProgramma {
protected:
    ~NegozioSulServizio() override {
        if (svc.Valid() && !svc.HasExited()) svc.Kill();
        ZelSvc::Bridge::TRZelSvcBridge::SetDefaultFactory(nullptr);
        ZelSvc::Bridge::TRZelSvcBridge::Process() = ZelSvc::Bridge::TRZelSvcBridge();
    }
    // Starts the service on `ws` as installed beside it and waits for its pipe.
    void Avvia(const fs::path& ws) {
        static const std::string runtime = [] {
            char t[] = "/tmp/zelecsrtXXXXXX";
            std::string d = ::mkdtemp(t);
            ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
            return d;
        }();
        fs::create_symlink(ZEL_SVCU_EXE, ws / "ZelSvcU");
        fs::create_symlink(ZEL_ESHOP_BIN, ws / "Zel2Prestashop.bin");
        fs::create_directories(comune.Path() / "common");
        fs::create_directories(ws / "ZelSvc" / "Conf");
        std::ofstream(ws / "ZelSvc" / "Conf" / "ZelSvc.ini") << "[Logging]\nEnabled=1\n";
        zel::os::ProcessOptions o;
        o.environment = {{"ZELVORA_DIR", ws.string()}, {"ZELVORA_COMMON_DATA", (comune.Path() / "common").string()}};
        o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        const fs::path pipe = ws / "Scambio" / "ZelSvcU.sock";
        svc = zel::os::Process::Start({ZEL_SVCU_EXE, "--local"}, o);
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(pipe) && std::chrono::steady_clock::now() < fine)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(pipe)) << "the service did not start";
        TOpzioniServizioBridge b;
        b.Cartella = ws.string();
        b.Libreria = ZEL_BRIDGE_LIB;
        reale = ServizioUtenteBridge(b);
    }
    // A PrestaShop shop saved in "Invio/Ricezione dati", "Sincronizza", then deleted.
    void SincronizzaECancella(int& negozio) {
        TOpzioniProgramma o;
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Servizio = reale;
        o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
        o.Risposte = utente;
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati&, TFormMain& main) {
            main.ApriFinestraNew("FECAgg");
            auto* f = dynamic_cast<TFECAgg*>(IstanzaFinestra("TFECAgg"));
            ASSERT_NE(f, nullptr);
            f->NAV->new_->Click();
            f->SHOPNAME->SetText("Negozio del servizio");
            f->SHOPURL->SetText("https://negozio.invalid");
            f->SHOPPANELURL->SetText("CHIAVESERVIZIO0123456789ABCDEFGH");
            f->NAV->Salva->Click();
            negozio = f->Negozio().ID_ECOMMERCE;
            ASSERT_GT(negozio, 0);
            f->BtnSincronizza->Click();
            f->NAV->cancella->Click();
            f->Close();
            fatto = true;
        };
        ASSERT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
        ASSERT_TRUE(fatto);
    }
    // The service stopped as the program stops it, then what it logged.
    std::string LogDelServizio(const fs::path& ws) {
        reale->Ferma();
        EXPECT_EQ(svc.Wait(std::chrono::seconds(30)), 0);
        std::string t;
        for (const auto& e : fs::directory_iterator(ws / "ZelSvc" / "Logs")) {
            std::ifstream in(e.path());
            t += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return t;
    }
    zel::testing::TempDir comune;
    zel::os::Process svc;
    IServizioUtentePtr reale;
};

// The service of the program's own folder takes the shop's sync and its stop: the
// user is told the sync started, and the shop goes once its sync is stopped.
TEST_F(NegozioSulServizio, TheServiceStartsTheShopsSyncAndStopsItWhenTheShopIsDeleted) {
    Avvia(dir.Path());
    int negozio = 0;
    SincronizzaECancella(negozio);
    EXPECT_TRUE(Detto(MsgSincronizzazioneAvviata));
    EXPECT_TRUE(Detto("Cancellare il negozio: Negozio del servizio ?"));
    for (const std::string& t : Tutti()) EXPECT_EQ(t.find("Azienda"), std::string::npos) << t;
    EXPECT_EQ(Testo("select count(*) from ECOMMERCE where ID_ECOMMERCE = " + std::to_string(negozio)), "0");
    // The service started the shop's sync program, then stopped it.
    const std::string log = LogDelServizio(dir.Path());
    const auto avvio = log.find("Ri/avvio della sincronizzazione..."),
               arresto = log.find("Arresto della sincronizzazione richiesto");
    ASSERT_NE(avvio, std::string::npos) << log;
    ASSERT_NE(arresto, std::string::npos) << log;
    EXPECT_LT(avvio, arresto);
}

// A service that does not know the company refuses both: the user reads its
// reason, nothing is said started, and the shop stays, as its sync could not be stopped.
TEST_F(NegozioSulServizio, AServiceThatDoesNotKnowTheCompanyRefusesAndTheShopStays) {
    const fs::path altro = comune.Path() / "altro";
    fs::create_directories(altro / "Res");
    fs::create_directories(altro / "Az2" / "eCommerce");
    std::ofstream(altro / "Res" / "Data.ini") << "[General]\nDataRoot=" << altro.string() << "/\n[Aziende]\n2=Altra\n";
    Avvia(altro);
    int negozio = 0;
    SincronizzaECancella(negozio);
    EXPECT_FALSE(Detto(MsgSincronizzazioneAvviata));
    int rifiuti = 0;
    // The text of the service's error header, as it sends it.
    for (const std::string& t : Tutti()) rifiuti += t == "[EZelSHTCReqException] Azienda 1 inesistente.";
    EXPECT_EQ(rifiuti, 2) << ::testing::PrintToString(Tutti());
    EXPECT_EQ(Testo("select count(*) from ECOMMERCE where ID_ECOMMERCE = " + std::to_string(negozio)), "1");
}

TEST_F(ECommerceNelProgramma, TheOrdersListShowsAnOrderTheWorkerAnnouncesWithoutBeingAsked) {
    // The stand-in background worker, installed where the program looks for it; it
    // writes what it is asked into a file of the program folder.
    fs::copy_file(ZEL_FAKE_ZWH_BIN, dir.Path() / "ZWH.bin");
    {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, TIPO) VALUES (3, 'Bottega', 11)");
        tr.Commit();
    }
    ASSERT_TRUE(Programma(TOpzioniProgramma{}, [&](TFormMain& main) {
        main.ApriFinestraNew("FECOrdini");
        ASSERT_TRUE(Attendi([] { return IstanzaFinestra("TFECOrdini") != nullptr; })) << "the worker answered";
        auto* f = dynamic_cast<TFECOrdini*>(IstanzaFinestra("TFECOrdini"));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->Visible());
        EXPECT_EQ(f->Ordini().RecordCount(), 0) << "a new company has no orders";
        // The worker stores an order, then tells the program when asked to collect.
        {
            zel::db::Connection c(prova::ParametriDb(db));
            zel::db::Transaction tr(c);
            tr.Execute("INSERT INTO QZWH_E2C_ORD (ID, RIF, ID_ECOMMERCE, FATT_DENOM, TOT_LORDO, DATA_INS, SPED_CLASS) "
                       "VALUES (77, 'WC-77', 3, 'Mario Rossi', 12.5, 0, 'Corriere')");
            tr.Commit();
        }
        // Back to the list from another window: the worker is asked to collect again.
        main.Activate();
        f->Activate();
        ASSERT_TRUE(Attendi([f] { return f->Ordini().RecordCount() == 1; })) << "listed without asking";
        EXPECT_EQ(f->Ordini().FieldByName("SHOPNAME").AsString(), "Bottega");
        EXPECT_EQ(f->Ordini().FieldByName("FATT_DENOM").AsString(), "Mario Rossi");
        // "N° documento" opens the order; stored at 0 ms it is 1970-01-01 00:00 UTC in local time.
        f->Griglia->UserCellClick(0, 0);
        EXPECT_EQ(utente->ordine, "Importa ordine n°WC-77");
        EXPECT_EQ(utente->data, zel::DateTimeToStr(DataOrdineLocale(0)));
        EXPECT_NE(utente->data.find("1970"), std::string::npos) << utente->data;
        f->Close();
        // A WooCommerce shop's sync is the worker's own window for that shop.
        main.ApriFinestraNew("FECAgg");
        auto* negozi = dynamic_cast<TFECAgg*>(IstanzaFinestra("TFECAgg"));
        ASSERT_NE(negozi, nullptr);
        ASSERT_EQ(negozi->Negozio().ID_ECOMMERCE, 3);
        ASSERT_TRUE(negozi->BtnSincronizza->Enabled());
        negozi->BtnSincronizza->Click();
        ASSERT_TRUE(Attendi([&] { return Registrato().find("TIZwhCommerceServiceShowUIParams { IdNegozio = 3 }") !=
                                         std::string::npos; }))
            << Registrato();
        EXPECT_TRUE(servizio->richieste.empty()) << "nothing asked of the user service";
        negozi->Close();
    }));
    for (const std::string& t : Tutti()) EXPECT_EQ(t.find("non registrata"), std::string::npos) << t;
}

}  // namespace
