#include "app/main/windows/Programma.h"
#include "app/main/windows/ModuliAvvio.h"

#include <QCoreApplication>
#include <filesystem>
#include <QMetaObject>
#include <QThread>
#include <cstring>
#include <iostream>

#include "app/admin/U_AggiornamentoDopoConnessione.h"
#include "app/admin/aggiornamenti/windows/S_Aggiornamenti.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/admin/manutenzione/windows/U_ParametriGlobali.h"
#include "app/admin/trasferimento/windows/U_ImportaEsterno.h"
#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_DopoConnessione.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_Inizializzazione.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/S_splash.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Informazioni.h"
#include "app/core/windows/U_MainNew.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_DebugTotali.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/einvoice/U_FatturaDocumento.h"
#include "app/documents/U_StampaReport.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/windows/U_RegCassa.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_ImportaOrdiniECom.h"
#include "app/documents/windows/U_ECommerceFinestre.h"
#include "app/einvoice/U_SvcSrv.h"
#include "app/journal/U_AllegatiPN.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/vat/windows/U_Cespiti.h"
#include "app/vat/windows/S_Chiusura.h"
#include "app/vat/windows/U_CreaNuovoAnno.h"
#include "app/vat/windows/U_SelezioneAnno.h"
#include "app/vat/windows/U_ControlloSchedaContabile.h"
#include "app/vat/windows/U_PrimaNotaSingola.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/einvoice/windows/U_FEView.h"
#include "app/einvoice/windows/U_FFatturaPA.h"
#include "app/einvoice/windows/U_Edi.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "app/svcclient/U_ServizioUtenteBridge.h"
#include "app/svcclient/ZWH.Hosting.h"
#include "app/svcclient/Zel.WkHtmlToX.h"
#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "app/reports/windows/U_Designer.h"
#include "app/reports/windows/U_ErrorForm.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FListinoCliente.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Dialogs.h"

namespace zelvora {

namespace {

using namespace zel::ui;

class RispostaAutomatica : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            std::cerr << "zelvora: " << d->Caption() << ": " << d->Msg->Caption() << '\n';
            d->Ok->Click();
            return;
        }
        if (auto* ok = dynamic_cast<ZelBitBtn*>(form.FindComponent("BtnOk"))) {
            std::cerr << "zelvora: finestra " << form.Name() << ": OK\n";
            ok->Click();
            if (form.ModalResult() != mrNone) return;
        }
        std::cerr << "zelvora: finestra " << form.Name() << " chiusa\n";
        form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
};

// The plain message boxes of an unattended run: written out, confirmed.
class MessaggiAutomatici : public IDialogPort {
public:
    TModalResult MessageDlg(const DialogRequest& r) override {
        std::cerr << "zelvora: " << r.caption << ": " << r.text << '\n';
        return mrOk;
    }
    bool InputQuery(const std::string& caption, const std::string&, std::string&) override {
        std::cerr << "zelvora: domanda " << caption << " annullata\n";
        return false;
    }
};

// The official FatturaPA schema in the resources of this settings folder, where it is
// fetched when missing. Its signature-schema import resolves beside it, never over
// the network: the catalogue ships in the program folder and is put beside it.
TSchemaFatturaPA SchemaFatturaPA(TFormMain& main) {
    TSchemaFatturaPA s{main.VarGlob()->ResDir() + "Schema_del_file_xml_FatturaPA_v1.2.2.xsd",
                       main.VarGlob()->ResDir() + "FatturaPA.catalog.xml"};
    if (!std::filesystem::exists(s.catalogo)) {
        const auto spedito = zel::os::InstalledFile("Res/FatturaPA.catalog.xml");
        std::error_code ec;
        if (std::filesystem::exists(spedito, ec))
            std::filesystem::copy_file(spedito, s.catalogo, std::filesystem::copy_options::skip_existing, ec);
    }
    if (!std::filesystem::exists(s.catalogo)) s.catalogo.clear();
    return s;
}

// What the shared modules take from the program: the main connection, its
// message boxes, the timers of the event loop and the rights of the main window.
TAmbienteComuni ModuliDelProgramma(TApplication& app, TAvvioDati& dati) {
    TAmbienteComuni a;
    a.Record.Dati = &dati.Dati;
    a.Record.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    a.Record.Messaggio = [](const std::string& t) { ShowMessage(t); };
    a.Record.Debug = [](const std::string& t) { MessaggioDebug(t); };
    a.Record.Riconcilia = GestisciErroreRiconciliazione;
    a.Timer.Avvia = [&app](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
    a.Timer.Ferma = [&app](int id) { app.TimerService().Stop(id); };
    a.Permesso = [](TNuovoDa tipo) {
        TFormMain* main = FormMain;
        if (!main) return false;
        const char* nome = tipo == TNuovoDa::Articolo ? "Articoli" : tipo == TNuovoDa::Cliente ? "Clienti" : "Fornitori";
        TAction* azione = main->Azione(nome);
        return azione && azione->Enabled();
    };
    a.Chiedi = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
    a.VarDB = [&dati] { return dati.VariabiliDB(); };
    a.ApriScheda = ApriSchedaAnagrafica;
    return a;
}

// The database file of a fiscal-year folder as a connection of its own opens it:
// the folder's alias resolved the way the main connection resolves its own.
std::string PercorsoCartella(const TVarGlob& vg, TCartellaDati c) { return RisolviDatabase(vg, vg.dbPath(c)); }

// A new key from a generator of the open year's database, first brought level
// with the adjacent year's so that a record copied there finds its key free.
int ChiaveAnni(TAvvioDati& dati, TFormMain& main, TNuovoID nuovoID, zel::db::Transaction& tr) {
    TVarGlob* vg = main.VarGlob();
    return NuovoIDCartelle(nuovoID, tr, dati.Dati.Params(), [vg](TCartellaDati c) { return PercorsoCartella(*vg, c); },
                           vg->CartellaDati(), main.VariabiliINI() && main.VariabiliINI()->NoSync(),
                           [](const std::string& t) { MessaggioAttenzione(t); });
}

// The company's settings as loaded: they load when its database is first attached,
// so a window that is the run's first reading of the company attaches before it takes
// them (else it keeps a fiscal year of empty dates, and a new entry dated 30/12/1899).
// A failed attachment leaves them unread; the window's own reading reports it.
TVariabiliDB* VariabiliCaricate(TAvvioDati& dati) {
    try {
        dati.Dati.Open();
    } catch (const zel::db::DbError&) {
    }
    return dati.VariabiliDB();
}

}  // namespace

TOpzioniProgramma OpzioniDaRigaDiComando(int argc, char** argv) {
    TOpzioniProgramma o;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) o.Screenshot = argv[++i];
    return o;
}

int EseguiProgramma(int argc, char** argv, TOpzioniProgramma opzioni) {
    const bool automatico = !opzioni.Screenshot.empty() || opzioni.AllaFine;
    try {
        RegistraModuliProgramma();
        TInizializzazione moduli;
        qt::UseOffscreenWhenHeadless(false);
        TApplication app;
        qt::QtPlatform qt(app, argc, argv);
        // The records' shared modules (lookup data, e-invoice code tables, shared
        // searches), loaded by the post-connect sequence; created once the main
        // connection exists.
        // The worker and the service bridge are released before the program's statics go.
        struct TFineClienti {
            ~TFineClienti() {
                ZWH::Hosting::TRZwhConnection::Program() = ZWH::Hosting::TRZwhConnection();
                ZelXDK::Json::Dialog::SetPresenter(nullptr);
                ZelSvc::Bridge::TRZelSvcBridge::SetDefaultFactory(nullptr);
                ZelSvc::Bridge::TRZelSvcBridge::Process() = ZelSvc::Bridge::TRZelSvcBridge();
            }
        } fineClienti;
        std::unique_ptr<TModuliCondivisi> condivisi;
        // The shared editor definitions and search drop-downs (goes before the modules it hangs on).
        zel::ui::Owned<TFComuniForm> componenti;
        TOpzioniAvvioDati opzioniDati;
        // Work from pipe and pool threads reaches the GUI thread queued: they never wait for it.
        const auto postaGui = [](std::function<void()> passo) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(passo), Qt::QueuedConnection);
        };
        ZelXDK::Json::Dialog::InstallJexDialogWindow(postaGui);
        const bool conWorker = !opzioni.Worker;
        // The company's worker ends with its database connection; the next connection starts a new one.
        auto linkServizio = std::make_shared<TSvcSrv>();
        opzioniDati.DopoDisconnessione = [linkServizio] {
            ZWH::Hosting::TRZwhConnection::Program() = ZWH::Hosting::TRZwhConnection();
            linkServizio->ChiudiConnessione();
        };
        opzioniDati.PassiCondivisi = [&condivisi, postaGui, conWorker](TAmbienteDopoConnessione& a) {
            if (condivisi) condivisi->Collega(a);
            // The background worker of the company just connected.
            if (conWorker && a.VarGlob) {
                try {
                    ZWH::Hosting::ConnectProgramWorker(*a.VarGlob, postaGui);
                } catch (const std::exception& e) {
                    std::cerr << "ZWH: " << e.what() << '\n';
                }
            }
        };
        // The user service of this program folder, through the bridge library; every
        // join subscribes the routes it pushes SdI messages and e-shop orders to.
        IServizioUtentePtr servizio = opzioni.Servizio;
        if (!servizio) {
            TOpzioniServizioBridge opzioniServizio;
            opzioniServizio.Cartella = CartellaProgramma();
            opzioniServizio.RegistraRotte = [linkServizio](ZelSvc::Bridge::IZelSvcBridge& b) { linkServizio->RegistraRotte(b); };
            servizio = ServizioUtenteBridge(opzioniServizio);
        }
        opzioniDati.Servizio = servizio;
        opzioniDati.Worker = opzioni.Worker;
        opzioniDati.CartellaAggiornamento = opzioni.CartellaAggiornamento;
        opzioniDati.Riavvia = opzioni.Riavvia;
        opzioniDati.CartellaScrivibile = opzioni.CartellaScrivibile;
        opzioniDati.AvvioElevato = opzioni.AvvioElevato;
        // Owns the main connection: it outlives the main window.
        TAvvioDati dati(opzioniDati);
        // Pushes that come while the program ends find no window and no connection.
        struct TFineLink {
            std::shared_ptr<TSvcSrv> l;
            ~TFineLink() {
                l->ImpostaPorte({});
                l->ImpostaAzienda({});
                l->ChiudiConnessione();
            }
        } fineLink{linkServizio};
        // The pushes work on a connection of their own to the current year's database
        // and hand window work to the GUI thread.
        linkServizio->ImpostaAzienda([&dati] {
            TAziendaSvc az;
            TFormMain* main = FormMain;
            if (!main || !main->VarGlob() || main->VarGlob()->Azienda().empty()) return az;
            const TVarGlob& vg = *main->VarGlob();
            az.Numero = vg.NumeroAzienda();
            az.CartellaImg = vg.BmpDir();
            az.ScambioDir = vg.ScambioDir();
            az.CartellaEcom = vg.EcomDir();
            az.CartellaDati = vg.CartellaDati();
            if (TVariabiliDB* vdb = dati.VariabiliDB()) {
                az.InizioEsercizio = vdb->InizioEsercizio();
                az.FineEsercizio = vdb->FineEsercizio();
            }
            az.CopiaC = !main->VariabiliINI() || main->VariabiliINI()->ZelSvcCopiaC();
            az.Db = dati.Dati.Params();
            az.Db.database = PercorsoCartella(vg, 0);
            return az;
        });
        {
            TPorteSvc porte;
            porte.PostaUI = postaGui;
            porte.EseguiUI = [](const std::function<void()>& passo) {
                if (QCoreApplication::instance()->thread() == QThread::currentThread()) return passo();
                std::exception_ptr errore;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&] {
                        try {
                            passo();
                        } catch (...) {
                            errore = std::current_exception();
                        }
                    },
                    Qt::BlockingQueuedConnection);
                if (errore) std::rethrow_exception(errore);
            };
            porte.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
            porte.Debug = [](const std::string& t) { MessaggioDebug(t); };
            // The send/receive window follows the pushes while it is open.
            porte.FinestraAperta = [] { return FInviaRicevi() != nullptr; };
            porte.AggiornaGriglie = [](int griglie) {
                TFInviaRicevi* f = FInviaRicevi();
                if (!f) return;
                if (griglie & grVendite) f->GridRefreshVen();
                if (griglie & grAcquisti) f->GridRefreshAcq();
                if (griglie & grAutofatture) f->GridRefreshAutof();
            };
            porte.ApriVisualizzatore = [](const TRZelSdiXmlPath& set, bool normale) {
                if (TFormFEView* v = ApriFEView(set)) {
                    v->SetCaption(std::filesystem::path(set._origFile).filename().string());
                    if (normale) v->SetWindowState(zel::ui::TWindowState::wsNormal);
                }
            };
            porte.ApriFatturaXML = ApriFatturaPropria;
            // The shop's orders become customer orders on the main connection.
            porte.ImportaOrdini = [&dati] {
                TFormMain* main = FormMain;
                if (!main || !main->VarGlob() || !dati.Dati.Connected()) throw std::runtime_error("Nessuna azienda aperta.");
                TMImportaOrdiniECom imp(dati.Dati.Connessione(), main->VarGlob()->EcomDir(),
                                        [](const std::string& t) { MessaggioAttenzione(t); });
                if (imp.Importa() != TMImportaOrdiniECom::Importati && !imp.Errore().empty())
                    throw std::runtime_error("Importazione degli ordini non riuscita: " + imp.Errore());
            };
            linkServizio->ImpostaPorte(std::move(porte));
        }
        condivisi = std::make_unique<TModuliCondivisi>(ModuliDelProgramma(app, dati));
        ImpostaModuliCondivisi(condivisi.get());
        try {
            componenti.reset(CreaFComuni(nullptr, *condivisi, CartellaProgramma()));
        } catch (const std::exception& e) {
            // The program cannot start without its shared pictures: the user must see why.
            if (!automatico) MessaggioAttenzione(e.what());
            throw;
        }
        struct Sgancia {
            ~Sgancia() { ImpostaModuliCondivisi(nullptr); }
        } sgancia;
        RegistraFinestreMagazzino();
        RegistraFinestreSchedeContabili();
        RegistraFinestrePrimaNota();
        RegistraFinestreScadenzario();
        RegistraFinestreRegistriIva();
        RegistraFinestraPrimaNotaSingola();
        RegistraFinestraControlloSchedaContabile();
        RegistraFinestreCespiti();
        RegistraFinestraSelezioneAnno();
        RegistraFinestreChiusuraApertura();
        RegistraFinestraCreaAnno();
        RegistraFinestreBackup();
        RegistraFinestraAggiornamenti();
        RegistraFinestreManutenzione();
        RegistraFinestreDocumenti();
        RegistraFinestraImportaEsterno([] { return AmbienteDocumenti().Documento.Rec; });
        RegistraFinestreECommerce();
        RegistraFinestreCassa();
        TAvvio avvio;
        avvio.Main = dati.Ambiente();
        avvio.Main.AzioniAdmin = [](bool condividi, bool togli) {
            // A workstation becoming the server moves its companies into the office folder.
            if (FormMain && FormMain->VarGlob())
                EseguiAzioniAdmin(*FormMain->VarGlob(), TServerFirebird{},
                                  {.Alias = !togli, .Condividi = condividi, .TogliCondivisione = togli,
                                   .CartellaUfficio = condividi});
        };
        // The e-shop orders window opens once the company's background worker has
        // answered its boot information; a failure is reported by the task itself.
        avvio.Main.PrimaDegliOrdini = [postaGui](std::function<void()> apri) {
            if (ZWH::Hosting::TRZwhConnection::Program().IsEmpty()) {
                const std::string mancante = ZWH::Hosting::MissingWorker();
                MessaggioAttenzione("Il programma in background non è collegato: impossibile mostrare gli ordini." +
                                    (mancante.empty() ? std::string() : "\nProgramma non installato: " + mancante));
                return;
            }
            ZWH::Hosting::AfterBootInfo(ZWH::Hosting::TRZwhConnection::Program(), postaGui, std::move(apri));
        };
        // The report host and the mail settings: every print, preview and mail goes through them.
        TModuloReport reports;
        RegistraFinestreReport();
        // The e-invoice viewer, opened on one file set by the invoice windows.
        RegistraFinestreFE();
        // The clipboard exchange: each copy (of this instance or another) is announced.
        avvio.FormeCondivise.push_back([](TApplication&) {
            MyClip().AvviaNotifiche([](const std::string& t) { MessaggioAttenzione(t); });
        });
        struct FermaAppunti {
            ~FermaAppunti() { MyClip().FermaNotifiche(); }
        } fermaAppunti;
        RegistraFinestraInviaRicevi();
        RegistraFinestraFatturaXML();
        avvio.FormeCondivise.push_back([&dati, &reports](TApplication&) {
            TFormMain* main = FormMain;
            if (!main) return;
            reports.Amb = {&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                           [](const std::string& t) { ShowMessage(t); }};
            TRepView::Porte porte;
            porte.Avviso = reports.Amb.Avviso;
            porte.Domanda = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
            porte.Anteprima = [](std::shared_ptr<zel::report::PreparedReport> p, const TOpzioniAnteprima& o) {
                ApriAnteprima(std::move(p), o);
            };
            porte.Designer = [](std::shared_ptr<zel::report::Template> t, const std::string& path) {
                ApriDesigner(std::move(t), path);
            };
            reports.RepView =
                std::make_unique<TRepView>(reports.Amb, [&reports] { return LeggiDatiReport(reports.Amb, reports.VarDB ? reports.VarDB() : nullptr); }, porte);
            reports.Mail.Frase = main->VarGlob()->Chiavi().Azienda;
            reports.Mail.Messaggio = reports.Amb.Messaggio;
            if (main->VariabiliINI()) reports.AccountMail = main->VariabiliINI()->ID_MiaMail();
            reports.ScambioDir = main->VarGlob()->ScambioDir();
            reports.VarDB = [&dati] { return dati.VariabiliDB(); };
            reports.VarIni = [main] { return main->VariabiliINI(); };
            reports.Debug = [main] { return main->VarGlob() && main->VarGlob()->Debug(); };
            ImpostaModuloReport(&reports);
            // The privacy wizard's address-collection forms are previewed by the same host.
            ImpostaAnteprimaGdpr([&reports](const std::string& report, const std::string&) {
                if (reports.RepView) reports.RepView->ReportAnteprima({report});
            });
        });
        // Once the main window is up: the connection when this workstation still
        // has its privacy check to do (it runs the login and the post-connect sequence).
        avvio.FormeCondivise.push_back([&dati, servizio, linkServizio](TApplication&) {
            TFormMain* main = FormMain;
            if (!main) return;
            // The company data window works on the main connection (its login
            // included) and reaches the user service of this program folder.
            ImpostaAmbienteInformazioni({{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                          [](const std::string& t) { ShowMessage(t); }},
                                         {},
                                         servizio,
                                         main->ZelBmp()});
            // The stock windows (items, goods receipts) on the main connection.
            TAmbienteMagazzino magazzino;
            magazzino.Record = ModuliCondivisi()->Comuni().Ambiente().Record;
            magazzino.Chiedi = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
            magazzino.CopiaNuovoArticolo = [&dati, main](int id) {
                const TVariabiliINI* ini = main->VariabiliINI();
                CopiaArticoloAnnoAdiacente(*main->VarGlob(), ini && ini->NoSync(), dati.Dati.Params(), id,
                                           [](const std::string& t) { MessaggioAttenzione(t); });
            };
            magazzino.Cartella = [main] { return main->VarGlob()->CartellaDati(); };
            magazzino.Percorso = [main](int cartella) { return PercorsoCartella(*main->VarGlob(), cartella); };
            magazzino.Principale = dati.Dati.Params();
            magazzino.NoSync = main->VariabiliINI() && main->VariabiliINI()->NoSync();
            magazzino.VarDB = [&dati] { return dati.VariabiliDB(); };
            magazzino.FileGriglie = [main] { return main->VariabiliINI() ? main->VariabiliINI()->Griglia_Ini() : std::string(); };
            magazzino.ScambioDir = [main] { return main->VarGlob()->ScambioDir(); };
            magazzino.Amministratore = [&dati, main] { return ParametriAmministratore(dati.Dati, *main->VarGlob()); };
            magazzino.Autofattura = [](int idOrd, int numOrd, int idFor) { CreaAutofatturaOrdine({idOrd, numOrd, idFor}); };
            magazzino.ImportaFatturaXML = [](const std::string& file) { ImportaFatturaRicevuta(file); };
            ImpostaAmbienteMagazzino(std::move(magazzino));
            // The registry cards copy a new record into the other fiscal year.
            ImpostaAnniSchede({[main] { return main->VarGlob()->CartellaDati(); },
                               [main](TCartellaDati c) { return PercorsoCartella(*main->VarGlob(), c); },
                               [main] { return main->VariabiliINI() && main->VariabiliINI()->NoSync(); }});
            // Chart of accounts, causals and currencies on the main connection; a
            // new row goes into the adjacent fiscal year.
            TAmbienteSchedeContabili contabili;
            contabili.Record = ModuliCondivisi()->Comuni().Ambiente().Record;
            contabili.Chiedi = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
            contabili.ChiediSiNo = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "Sì", "No") == 1; };
            contabili.Anni.Cartella = [main] { return main->VarGlob()->CartellaDati(); };
            contabili.Anni.Percorso = [main](TCartellaDati c) { return PercorsoCartella(*main->VarGlob(), c); };
            contabili.Anni.Principale = dati.Dati.Params();
            contabili.Anni.NoSync = main->VariabiliINI() && main->VariabiliINI()->NoSync();
            contabili.Anni.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
            contabili.ContabilitaSemplificata = [&dati] { return dati.VariabiliDB() && dati.VariabiliDB()->ContSemp() > 0; };
            contabili.RinfrescaLista = [](const std::string& lista) {
                if (TModuliCondivisi* m = ModuliCondivisi(); m && m->DatiComuni().Aperto(lista)) m->DatiComuni().Apri(lista);
            };
            ImpostaAmbienteSchedeContabili(std::move(contabili));
            // The journal-entry window on the open year's database: the company's date
            // and VAT settings and the login's right on locked entries, read when it opens.
            TAmbientePrimaNota primaNota;
            primaNota.Record = ModuliCondivisi()->Comuni().Ambiente().Record;
            primaNota.Dialoghi.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
            primaNota.Autofattura = [](const TAutofatturaSalvata& a) { return CreaAutofatturaScrittureMultiple(a); };
            primaNota.Dialoghi.Domanda = [](const std::string& t, const std::string& si, const std::string& no) {
                return DialogoMessaggio("Attenzione !", t, 0, si, no) == 1;
            };
            primaNota.Dialoghi.Debug = [](const std::string& t) { MessaggioDebug(t); };
            primaNota.FileGriglie = [main] { return main->VariabiliINI() ? main->VariabiliINI()->Griglia_Ini() : std::string(); };
            // The journal preferences write the company's and the workstation's settings;
            // the workstation's "Attiva potere di blocco" shows the padlock.
            primaNota.VariabiliDB = [&dati] { return dati.VariabiliDB(); };
            primaNota.VariabiliINI = [main] { return main->VariabiliINI(); };
            primaNota.Debug = [main] { return main->VarGlob() && main->VarGlob()->Debug(); };
            primaNota.MostraLucchetto = [main] { return main->VariabiliINI() && main->VariabiliINI()->PotereBloccoPN() == 1; };
            primaNota.IdentitaAzienda = [&dati, main] {
                const TAmbienteDati azienda{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                            [](const std::string& t) { ShowMessage(t); }};
                const TDatiAzienda az(azienda, cdCorrente);
                return IdentitaOSRA(az.COD_FISC(), az.PIVA(), az.RAG_SOC());
            };
            // An earlier year's entries keep their attachments in that year's subfolder.
            primaNota.CartellaAllegati = [main] {
                return main->VarGlob() ? CartellaAllegati(main->VarGlob()->BmpDir(), main->VarGlob()->CartellaDati())
                                       : std::string();
            };
            primaNota.CartellaAzienda = [main] {
                return main->VarGlob() ? main->VarGlob()->DataRoot() + main->VarGlob()->Azienda() : std::string();
            };
            const TAmbienteDati datiPN{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                       [](const std::string& t) { ShowMessage(t); }};
            primaNota.Impostazioni = [&dati, rec = primaNota.Record, datiPN] {
                TImpostazioniPN imp;
                // Working on the previous year, the copies of the due dates follow in the current one.
                imp.LavoroAnni = [datiPN](const std::function<void(TAnnoSeguente&)>& lavoro) { LavoroScadenze(datiPN, lavoro); };
                if (TVariabiliDB* v = VariabiliCaricate(dati)) {
                    imp.LimitaDate = v->LimitaDate;
                    imp.InizioEsercizio = v->InizioEsercizio();
                    imp.FineEsercizio = v->FineEsercizio();
                    imp.IvaPerCassa = v->IVA_PER_CASSA();
                }
                try {
                    imp.RegimeIva = TOpzIva(rec).FREGIME_IVA;
                    Lettura(dati.Dati, [&](zel::db::Transaction& tr) { imp.PotereBlocco = PotereBloccoPN(tr); });
                } catch (const std::exception& e) {
                    MessaggioAttenzione(e.what());
                }
                return imp;
            };
            ImpostaAmbientePrimaNota(std::move(primaNota));
            // The due-date ledger on the open year's database, with the following year
            // beside it when the open one is the previous year.
            TAmbienteScadenzario scadenzario;
            scadenzario.Record = ModuliCondivisi()->Comuni().Ambiente().Record;
            scadenzario.Cartella = [main] { return main->VarGlob() ? main->VarGlob()->CartellaDati() : 0; };
            scadenzario.Anno = LetturaAnnoDi(datiPN);
            scadenzario.Lavoro = [datiPN](const std::function<void(TAnnoSeguente&)>& lavoro) { LavoroScadenze(datiPN, lavoro); };
            scadenzario.LavoroAnno = [datiPN](TCartellaDati cartella, const std::function<void(TAnnoSeguente&)>& lavoro) {
                LavoroScadenze(datiPN, cartella, lavoro);
            };
            scadenzario.Impostazioni = [&dati] {
                TImpostazioniPagamenti imp;
                if (TVariabiliDB* v = VariabiliCaricate(dati)) {
                    imp.DataScad = v->DataScad();
                    imp.Incasso_NC = v->Incasso_NC();
                    imp.Pagamento_NC = v->Pagamento_NC();
                    imp.CausaleRiba = v->CausaleRiba();
                    imp.LimitaDate = v->LimitaDate;
                    imp.InizioEsercizio = v->InizioEsercizio();
                    imp.FineEsercizio = v->FineEsercizio();
                }
                imp.Oggi = zel::Date();
                return imp;
            };
            scadenzario.LeggiDataScad = [&dati] { return dati.VariabiliDB() ? dati.VariabiliDB()->DataScad() : std::string(); };
            scadenzario.ScriviDataScad = [&dati](const std::string& v) {
                if (TVariabiliDB* d = dati.VariabiliDB()) d->SetDataScad(v);
            };
            scadenzario.LeggiCausale = [&dati](int riga) {
                TVariabiliDB* v = dati.VariabiliDB();
                if (!v) return 0;
                return riga == 59 ? v->Incasso_NC() : riga == 60 ? v->Pagamento_NC() : v->CausaleRiba();
            };
            scadenzario.ScriviCausale = [&dati](int riga, int valore) {
                TVariabiliDB* v = dati.VariabiliDB();
                if (!v) return;
                if (riga == 59) v->SetIncasso_NC(valore);
                else if (riga == 60) v->SetPagamento_NC(valore);
                else v->SetCausaleRiba(valore);
            };
            scadenzario.FileGriglie = [main] { return main->VariabiliINI() ? main->VariabiliINI()->Griglia_Ini() : std::string(); };
            scadenzario.Debug = [main] { return main->VarGlob() && main->VarGlob()->Debug(); };
            scadenzario.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
            scadenzario.Domanda = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
            ImpostaAmbienteScadenzario(std::move(scadenzario));
            // The VAT registers and the settlement on the open year, the year before beside it.
            TAmbienteRegistriIva registriIva;
            registriIva.Record = ModuliCondivisi()->Comuni().Ambiente().Record;
            registriIva.Anno = LetturaAnnoDi(datiPN);
            registriIva.ScritturaAnno = ScritturaAnnoDi(datiPN);
            registriIva.Esercizio = [&dati] {
                // The fiscal year is read as the main connection opens: a window opened
                // before anything read the company would propose a period never read.
                if (!dati.Dati.Connected()) {
                    try {
                        dati.Dati.Open();
                    } catch (const std::exception&) {
                        // The window's own reading says why the company cannot be read.
                    }
                }
                TVariabiliDB* v = dati.VariabiliDB();
                return v ? std::make_pair(v->InizioEsercizio(), v->FineEsercizio()) : std::make_pair(zel::Date(), zel::Date());
            };
            registriIva.Oggi = [] { return zel::Date(); };
            registriIva.Azienda = [&dati, main] {
                const TAmbienteDati azienda{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                            [](const std::string& t) { ShowMessage(t); }};
                const TDatiAzienda az(azienda, cdCorrente);
                return std::make_pair(az.COD_FISC(), az.PIVA());
            };
            registriIva.RagioneSociale = [&dati, main] {
                const TAmbienteDati azienda{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                            [](const std::string& t) { ShowMessage(t); }};
                return TDatiAzienda(azienda, cdCorrente).RAG_SOC();
            };
            registriIva.NascondiZeri = [&dati] { return dati.VariabiliDB() ? dati.VariabiliDB()->NASCONDI_ZERI() : 0; };
            registriIva.ScriviNascondiZeri = [&dati](int v) {
                if (TVariabiliDB* d = dati.VariabiliDB()) d->SetNASCONDI_ZERI(v);
            };
            registriIva.Domanda = [](const std::string& t) { return DialogoMessaggio("Attenzione", t, 0, "OK", "Annulla") == 1; };
            registriIva.ApriUrl = [](const std::string& u) { ApriUrl(u); };
            registriIva.Debug = [main] { return main->VarGlob() && main->VarGlob()->Debug(); };
            ImpostaAmbienteRegistriIva(std::move(registriIva));
            // Backup, restore and the new company: the open company's settings and record.
            TAmbienteFinestreBackup backup;
            backup.VarGlob = [main] { return main->VarGlob(); };
            const TAmbienteDati record{&dati.Dati, main->VarGlob(), [](const std::string& t) { MessaggioAttenzione(t); },
                                       [](const std::string& t) { ShowMessage(t); }};
            backup.CodiceId = [record] { return TDatiAzienda(record, cdCorrente).CodAzienda(); };
            backup.RagSoc = [record] { return TDatiAzienda(record, cdCorrente).RAG_SOC(); };
            backup.FermaServizioUtente = [servizio, linkServizio] {
                linkServizio->ChiudiConnessione();
                if (servizio) servizio->Ferma();
            };
            backup.ChiudiConnessione = [&dati, linkServizio] {
                linkServizio->ChiudiConnessione();
                dati.ChiudiDati();
            };
            // Counted on a short connection of its own: the main one stays closed
            // while the databases are replaced.
            backup.UtentiConnessi = [&dati, main] {
                zel::db::ConnectionParams p = dati.Dati.Params();
                p.database = RisolviDatabase(*main->VarGlob(), p.database);
                zel::db::Connection c(p);
                return NumeroUtentiConnessi(c, [](const std::string& t) { MessaggioAttenzione(t); });
            };
            // A company added: the server learns its aliases through the setup tool.
            backup.AzioniAdmin = [main](bool condividi) {
                EseguiAzioniAdmin(*main->VarGlob(), TServerFirebird{}, {.Alias = true, .Condividi = condividi});
            };
            ImpostaAmbienteFinestreBackup(std::move(backup));
            // Maintenance and settings, the script runner, the administrator password.
            TAmbienteManutenzione manutenzione;
            manutenzione.VarGlob = [main] { return main->VarGlob(); };
            manutenzione.ParametriDati = [&dati, main] {
                zel::db::ConnectionParams p = dati.Dati.Params();
                p.database = RisolviDatabase(*main->VarGlob(), p.database);
                return p;
            };
            manutenzione.Ini = [main] { return main->VariabiliINI(); };
            manutenzione.UtentiConnessi = [&dati, main] {
                const auto avviso = [](const std::string& t) { MessaggioAttenzione(t); };
                if (dati.Dati.Connected()) return NumeroUtentiConnessi(dati.Dati.Connessione(), avviso);
                // The main connection closed: a short one of its own stands in its place.
                zel::db::ConnectionParams p = dati.Dati.Params();
                p.database = RisolviDatabase(*main->VarGlob(), p.database);
                zel::db::Connection c(p);
                return NumeroUtentiConnessi(c, avviso);
            };
            manutenzione.FermaServizioUtente = [servizio, linkServizio] {
                linkServizio->ChiudiConnessione();
                if (servizio) servizio->Ferma();
            };
            manutenzione.ScriviIniServizio = [main] { ScriviIniServizio(*main->VarGlob()); };
            manutenzione.RiavviaServizio = [&dati, main, servizio] {
                if (!dati.Dati.Connected()) {
                    ConnettiDB(dati.Dati, [](const std::string& t) { MessaggioAttenzione(t); });
                    return;
                }
                if (!servizio) return;
                const TVarGlob& g = *main->VarGlob();
                servizio->ImpostaIndirizzo(IndirizzoServizioUtente(g.TipoLan(), g.Server_name()));
                servizio->Inizializza();
            };
            manutenzione.RagSoc = [record] { return TDatiAzienda(record, cdCorrente).RAG_SOC(); };
            manutenzione.ServizioAdmin = [main] {
                zel::db::ServiceParams p;
                p.server = main->VarGlob()->FBServerName();
                return p;
            };
            manutenzione.MostraUtenti = [main] { main->MostraUtenti(); };
            manutenzione.ChiudiProgramma = [] { Application().Terminate(); };
            ImpostaAmbienteManutenzione(std::move(manutenzione));
            // The sales documents on the main connection, printing through the report
            // host and sending through the user service.
            TAmbienteDocumenti documenti;
            documenti.Documento.Rec = ModuliCondivisi()->Comuni().Ambiente().Record;
            documenti.Documento.Attenzione = [](const std::string& t) { MessaggioAttenzione(t); };
            documenti.Documento.Domanda = [](const std::string& caption, const std::string& t) {
                return DialogoMessaggio(caption, t, 0, "OK", "Annulla") == 1;
            };
            documenti.CartellaAzienda = main->VarGlob()->Azienda();
            documenti.ScambioDir = main->VarGlob()->ScambioDir();
            documenti.CartellaInvio = main->VarGlob()->BmpDir() + std::string(CartellaFeInviate) + "/";
            documenti.TipoConnessioneB2B = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                return TDatiAzienda(amb, cdCorrente).TipoConnessioneB2B();
            };
            documenti.PecRicezione = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                return TDatiAzienda(amb, cdCorrente).PecRicezione();
            };
            // A batch typed on a document row is written at once with a key of its own.
            documenti.Documento.NuovoLotto = [&dati, main](zel::db::Transaction& tr) {
                return ChiaveAnni(dati, *main, newID_LOTTO, tr);
            };
            // Working on the previous year, postings keep the current year's due-date copies.
            documenti.Documento.AnnoSeguente = [&dati, main]() -> std::unique_ptr<TSQLConnection> {
                return ConnessioneAnnoSeguente(TAmbienteDati{&dati.Dati, main->VarGlob(), {}, {}});
            };
            documenti.Stampa = StampaDocumentoReport(
                documenti.Documento.Rec, [] { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; });
            documenti.Sdi = InvioSdiTramite(RichiestaConContenutoBridge);
            // The posted document's PDF beside its journal entry, in the open year's images folder.
            documenti.PdfPrimaNota = [rec = documenti.Documento.Rec, main](int idDoc, int idPn) {
                TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
                if (!host) throw std::runtime_error("il motore dei report non è presente in questo programma");
                SalvaPdf(*host, rec, main->VarGlob()->BmpDir(), main->VarGlob()->CartellaDati(), idDoc, idPn);
            };
            // The creditor of bank receipts and the bank and SIA code last used, from the company record.
            documenti.AziendaRiba = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                return TAziendaRiba{az.RAG_SOC(), az.INDIRIZZO(), az.CAP(), az.PROV(), az.STATO(), az.PIVA(),
                                    az.BANCA_RIBA(), az.COD_SIA()};
            };
            documenti.SalvaBancaRiba = [&dati, main](const std::string& banca, const std::string& sia) {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                if (az.BANCA_RIBA() != banca) az.SetBANCA_RIBA(banca);
                if (az.COD_SIA() != sia) az.SetCOD_SIA(sia);
            };
            // The pick-order package: the company record's data, the export database in the
            // program folder, the logo of the report folder.
            documenti.AziendaPickOrder = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                return TAziendaPickOrder{az.RAG_SOC(), az.CAP(),  az.PROV(), az.INDIRIZZO(), az.STATO(), az.PIVA(),
                                         az.TEL1(),    az.TEL2(), az.FAX(),  az.WEB(),       az.EMAIL()};
            };
            documenti.ProgramDir = main->VarGlob()->ZelDir();
            documenti.ReportDir = main->VarGlob()->ReportDir();
            documenti.B2BAttivo = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                return TDatiAzienda(amb, cdCorrente).B2BActive() == 1;
            };
            // The invoice file of the open company, into the images folder's sent-files folder;
            // the FatturaPA schema is the one in the program's resources (the builder's
            // window fetches it, with the user's consent, when missing). Every build goes
            // through that window (TD21 data, till receipt, a file the schema rejects),
            // which stays open in debug mode.
            ImpostaGeneratoreFatturaPA([&dati, main]() -> std::unique_ptr<TFatturaPA> {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                const TSchemaFatturaPA sch = SchemaFatturaPA(*main);
                auto& db = dati.Dati.Connessione();
                auto fe = std::make_unique<TFatturaPA>(db, AziendaFE(az, db, dati.VariabiliDB()),
                                                       TFatturaPA::Cartelle{main->VarGlob()->BmpDir() + std::string(CartellaFeInviate) + "/", sch.schema, sch.catalogo});
                // The file number is shared with the other fiscal year of the pair.
                if (TVariabiliDB* vdb = dati.VariabiliDB()) {
                    fe->ProgressivoAnni = [vdb] { return vdb->Progressivo_pa(); };
                    fe->AllineaAnni = [vdb](int successivo) { vdb->AllineaProgressivo_pa(successivo); };
                }
                return fe;
            }, main->VarGlob()->ZelDir(), main->VarGlob()->Debug());
            documenti.Fattura = CostruttoreFatturaPAFinestra();
            documenti.Debug = main->VarGlob()->Debug();
            documenti.VarDB = [&dati] { return dati.VariabiliDB(); };
            documenti.VarIni = [main] { return main->VariabiliINI(); };
            documenti.ImpCustom = main->VarGlob()->ImpCustom();
            // The totals debug window, shown by its command of the main window.
            AttivaDebugTotali(main, main->ActionList1, main->VarGlob()->Debug());
            documenti.AziendaPA = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                return TAziendaControlliPA{az.COD_FISC(), az.CAP(), az.REANumero(), az.REAUfficio()};
            };
            documenti.Listini = ApriChiudiListinoCliente;
            // The EDI despatch advice of a posted transport document; the provider's portal
            // is a setting of the program folder.
            documenti.Documento.EsportaEdi = [&dati, main](int idDoc) {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                TDatiAzienda az(amb, cdCorrente);
                TAziendaEdi edi{az.RAG_SOC(), az.INDIRIZZO(), az.CAP(), az.PROV(), az.STATO(), az.PIVA(),
                                dati.VariabiliDB() ? dati.VariabiliDB()->DecimaliQuantita() : 2};
                EsportaEdiDocumento(dati.Dati, idDoc, edi,
                                    zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini").ReadString("General", "UrlPortaleEdi", ""));
            };
            ImpostaAmbienteDocumenti(std::move(documenti));
            // "Invio / Ricezione documenti" on the main connection, with the open fiscal year.
            TAmbienteInviaRicevi invia;
            invia.Dati = &dati.Dati;
            invia.CartellaImg = [main] { return main->VarGlob()->BmpDir(); };
            invia.Esercizio = [&dati] {
                TEsercizioFE e;
                if (TVariabiliDB* v = dati.VariabiliDB()) e = {v->InizioEsercizio(), v->FineEsercizio()};
                return e;
            };
            invia.NumeroAzienda = [main] { return main->VarGlob()->NumeroAzienda(); };
            invia.CartellaDati = [main] { return main->VarGlob()->CartellaDati(); };
            invia.PuoRiscansionare = [main] {
                return main->VarGlob()->TipoLan() == pcSingolo || main->VarGlob()->TipoLan() == pcServer;
            };
            invia.Servizio = servizio;
            invia.CopiaC = [main] { return !main->VariabiliINI() || main->VariabiliINI()->ZelSvcCopiaC(); };
            invia.ImpostaCopiaC = [main](bool v) {
                if (main->VariabiliINI()) main->VariabiliINI()->SetZelSvcCopiaC(v);
            };
            invia.CartellaImportazione = [main] { return main->VarGlob()->ZelDir() + main->VarGlob()->Azienda() + "SDI"; };
            invia.IndirizzoVisualizzatore = [] {
                return zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini").ReadString("General", "UrlVisualizzatoreFE", "");
            };
            invia.Debug = main->VarGlob()->Debug();
            ImpostaAmbienteInviaRicevi(std::move(invia));
            // The online shops and their collected orders, on the main connection.
            TAmbienteECommerce ecom;
            ecom.Record = AmbienteDocumenti().Documento.Rec;
            ecom.FilePrestashopIni = [main] { return main->VarGlob()->EcomDir() + "Prestashop.ini"; };
            ecom.NumeroAzienda = [main] { return main->VarGlob()->NumeroAzienda(); };
            ecom.CartellaDati = [main] { return main->VarGlob()->CartellaDati(); };
            ecom.TipoLan = [main] { return main->VarGlob()->TipoLan(); };
            ecom.UpdateFromClient = [] {
                return zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini")
                    .ReadBool("General", "PrestashopUpdateFromClient", false);
            };
            ecom.Frase = [main] { return main->VarGlob()->Chiavi().Azienda; };
            ecom.Servizio = servizio;
            ecom.Commercio = []() -> const ZWH::Zel2Commerce::TIZel2CommerceEntrypoint* {
                const ZWH::Hosting::TRZwhConnection& w = ZWH::Hosting::TRZwhConnection::Program();
                return w.IsEmpty() ? nullptr : &w.GetCommerce();
            };
            ecom.ApriUrl = [](const std::string& u) { ApriUrl(u); };
            ecom.FileGriglie = [main] { return main->VariabiliINI() ? main->VariabiliINI()->Griglia_Ini() : std::string(); };
            ImpostaAmbienteECommerce(std::move(ecom));
            // The import window of received invoices, on the main connection.
            TAmbienteFatturaXML importa;
            importa.Dati = &dati.Dati;
            importa.PartitaIva = [&dati, main] {
                TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                return TDatiAzienda(amb, cdCorrente).PIVA();
            };
            importa.CartellaDati = [main] { return main->VarGlob()->CartellaDati(); };
            importa.Decimali = [&dati] { return dati.VariabiliDB() ? dati.VariabiliDB()->Decimali() : 2; };
            importa.CartellaScambio = [main] { return main->VarGlob()->ScambioDir(); };
            importa.FileGriglie = [main] {
                return main->VariabiliINI() ? main->VariabiliINI()->Griglia_Ini() : std::string();
            };
            importa.SchemaFE = [main] { return SchemaFatturaPA(*main); };
            ImpostaAmbienteFatturaXML(std::move(importa));
            // The dock beside the classic window, when this workstation asks for it.
            ApriDockSeRichiesto(*main);
            auto mostra = main->OnShow;
            main->OnShow = [&dati, main, mostra](TObject* s) {
                if (mostra) mostra(s);
                if (main->Visible()) dati.DopoMostra(*main);
            };
        });
        if (automatico) {
            app.SetModalRunner(opzioni.Risposte ? opzioni.Risposte : std::make_shared<RispostaAutomatica>());
            app.SetDialogPort(opzioni.Messaggi ? opzioni.Messaggi : std::make_shared<MessaggiAutomatici>());
            avvio.EseguiCiclo = false;
        }
        TFormMain* main = AvvioProgramma(app, avvio);
        struct FineReport {
            ~FineReport() {
                ImpostaModuloReport(nullptr);
                ImpostaAnteprimaGdpr({});
                // the shared HTML-to-PDF converter child ends with the program, not after it
                Zel::WkHtmlToX::ReleaseConverter();
            }
        } fineReport;
        if (automatico) {
            // Without a company or a login there is no main window to show.
            if (dati.Terminato() || app.Terminated() || !main) {
                std::cerr << "zelvora: programma terminato all'avvio\n";
                return 1;
            }
            main->Show();
            main->Activate();
            // The check run is the database's first user: it shows that the
            // company database opens (login and post-connect sequence included).
            if (!dati.Dati.Connected())
                ConnettiDB(dati.Dati, [](const std::string& t) { MessaggioAttenzione(t); });
            qt.ProcessEvents();
            std::cerr << "zelvora: " << main->Caption()
                      << (dati.Dati.Connected() ? " - collegato a " + dati.Dati.Database() : " - non collegato") << '\n';
            if (!opzioni.Screenshot.empty()) {
                qt::GrabToPng(qt, *main, opzioni.Screenshot);
                std::cout << "Schermata della finestra principale: " << opzioni.Screenshot << std::endl;
            }
            if (opzioni.AllaFine) opzioni.AllaFine(dati, *main);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zelvora: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace zelvora
