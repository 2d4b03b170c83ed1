// Zelvora's main program: the unit initialisations, the Qt backend, then the
// start-up sequence with the main connection's hooks (company choice, login,
// database, rights). With --screenshot <file.png> it starts without waiting for
// anyone: message boxes are answered with their first button, a window with an
// OK button gets it pressed (the company choice takes the first company), any
// other window is closed (all of it written to the standard error); the main
// connection is opened when nothing opened it yet, the main window is saved as
// a picture and the program ends.
#include <filesystem>
#include <QCoreApplication>
#include <QMetaObject>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/S_splash.h"
#include "app/core/windows/U_AvvioDati.h"
#include "app/core/windows/U_Informazioni.h"
#include "app/core/U_Inizializzazione.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/U_ServizioUtente.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/core/U_DatiAzienda.h"
#include "app/documents/U_FatturaDocumento.h"
#include "app/documents/U_StampaReport.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "app/reports/windows/U_Designer.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/svcclient/U_ServizioUtenteBridge.h"
#include "app/svcclient/ZWH.Hosting.h"
#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"
#include "app/einvoice/windows/U_FEView.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Dialogs.h"

namespace {

using namespace zel::ui;

class RispostaAutomatica : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<zelvora::TMsgDlg*>(&form)) {
            std::cerr << "zelvora: " << d->Caption() << ": " << d->Msg->Caption() << '\n';
            d->Ok->Click();
            return;
        }
        if (auto* ok = dynamic_cast<zelvora::ZelBitBtn*>(form.FindComponent("BtnOk"))) {
            std::cerr << "zelvora: finestra " << form.Name() << ": OK\n";
            ok->Click();
            if (form.ModalResult() != mrNone) return;
        }
        std::cerr << "zelvora: finestra " << form.Name() << " chiusa\n";
        form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
};

// What the shared modules take from the program: the main connection, its
// message boxes, the timers of the event loop and the rights of the main window.
zelvora::TAmbienteComuni ModuliDelProgramma(TApplication& app, zelvora::TAvvioDati& dati) {
    zelvora::TAmbienteComuni a;
    a.Record.Dati = &dati.Dati;
    a.Record.Avviso = [](const std::string& t) { zelvora::MessaggioAttenzione(t); };
    a.Record.Messaggio = [](const std::string& t) { ShowMessage(t); };
    a.Record.Debug = [](const std::string& t) { zelvora::MessaggioDebug(t); };
    a.Timer.Avvia = [&app](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
    a.Timer.Ferma = [&app](int id) { app.TimerService().Stop(id); };
    a.Permesso = [](zelvora::TNuovoDa tipo) {
        zelvora::TFormMain* main = zelvora::FormMain;
        if (!main) return false;
        const char* nome = tipo == zelvora::TNuovoDa::Articolo ? "Articoli"
                           : tipo == zelvora::TNuovoDa::Cliente ? "Clienti"
                                                                : "Fornitori";
        zel::ui::TAction* azione = main->Azione(nome);
        return azione && azione->Enabled();
    };
    a.Chiedi = [](const std::string& t) { return zelvora::DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
    a.VarDB = [&dati] { return dati.VariabiliDB(); };
    a.ApriScheda = zelvora::ApriSchedaAnagrafica;
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
    try {
        zelvora::TInizializzazione moduli;
        zel::ui::qt::UseOffscreenWhenHeadless(false);
        TApplication app;
        zel::ui::qt::QtPlatform qt(app, argc, argv);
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
        std::unique_ptr<zelvora::TModuliCondivisi> condivisi;
        // The shared editor definitions and search drop-downs (goes before the modules it hangs on).
        Owned<zelvora::TFComuniForm> componenti;
        zelvora::TOpzioniAvvioDati opzioniDati;
        // Work from pipe and pool threads reaches the GUI thread queued: they never wait for it.
        const auto postaGui = [](std::function<void()> passo) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(passo), Qt::QueuedConnection);
        };
        ZelXDK::Json::Dialog::InstallJexDialogWindow(postaGui);
        opzioniDati.PassiCondivisi = [&condivisi, postaGui](zelvora::TAmbienteDopoConnessione& a) {
            if (condivisi) condivisi->Collega(a);
            // The background worker of the company just connected.
            if (a.VarGlob) {
                try {
                    ZWH::Hosting::ConnectProgramWorker(*a.VarGlob, postaGui);
                } catch (const std::exception& e) {
                    std::cerr << "ZWH: " << e.what() << '\n';
                }
            }
        };
        // The user service of this program folder, through the bridge library.
        zelvora::TOpzioniServizioBridge opzioniServizio;
        opzioniServizio.Cartella = zelvora::CartellaProgramma();
        auto servizio = zelvora::ServizioUtenteBridge(opzioniServizio);
        opzioniDati.Servizio = servizio;
        // Owns the main connection: it outlives the main window.
        zelvora::TAvvioDati dati(opzioniDati);
        condivisi = std::make_unique<zelvora::TModuliCondivisi>(ModuliDelProgramma(app, dati));
        zelvora::ImpostaModuliCondivisi(condivisi.get());
        componenti.reset(zelvora::CreaFComuni(nullptr, *condivisi, zelvora::CartellaProgramma()));
        zelvora::RegistraFinestreMagazzino();
        zelvora::RegistraFinestreSchedeContabili();
        zelvora::RegistraFinestrePrimaNota();
        zelvora::RegistraFinestreBackup();
        zelvora::RegistraFinestreDocumenti();
        zelvora::TAvvio avvio;
        avvio.Main = dati.Ambiente();
        // The report host and the mail settings: every print, preview and mail goes through them.
        zelvora::TModuloReport reports;
        zelvora::RegistraFinestreReport();
        // The e-invoice viewer, opened on one file set by the invoice windows.
        zelvora::RegistraFinestreFE();
        avvio.FormeCondivise.push_back([&dati, &reports](TApplication&) {
            zelvora::TFormMain* main = zelvora::FormMain;
            if (!main) return;
            reports.Amb = {&dati.Dati, main->VarGlob(), [](const std::string& t) { zelvora::MessaggioAttenzione(t); },
                           [](const std::string& t) { ShowMessage(t); }};
            zelvora::TRepView::Porte porte;
            porte.Avviso = reports.Amb.Avviso;
            porte.Domanda = [](const std::string& t) {
                return zelvora::DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1;
            };
            porte.Anteprima = [](std::shared_ptr<zel::report::PreparedReport> p, const std::string& titolo) {
                zelvora::ApriAnteprima(std::move(p), titolo);
            };
            porte.Designer = [](std::shared_ptr<zel::report::Template> t, const std::string& path) {
                zelvora::ApriDesigner(std::move(t), path);
            };
            reports.RepView = std::make_unique<zelvora::TRepView>(
                reports.Amb, [&reports] { return zelvora::LeggiDatiReport(reports.Amb); }, porte);
            reports.Mail.Frase = main->VarGlob()->Chiavi().Azienda;
            reports.Mail.Messaggio = reports.Amb.Messaggio;
            if (main->VariabiliINI()) reports.AccountMail = main->VariabiliINI()->ID_MiaMail();
            reports.ScambioDir = main->VarGlob()->ScambioDir();
            reports.VarDB = [&dati] { return dati.VariabiliDB(); };
            reports.VarIni = [main] { return main->VariabiliINI(); };
            zelvora::ImpostaModuloReport(&reports);
        });
        // Once the main window is up: the connection when this workstation still
        // has its privacy check to do (it runs the login and the post-connect sequence).
        avvio.FormeCondivise.push_back([&dati, servizio](TApplication&) {
            zelvora::TFormMain* main = zelvora::FormMain;
            if (!main) return;
            // The company data window works on the main connection (its login
            // included) and reaches the user service of this program folder.
            zelvora::ImpostaAmbienteInformazioni(
                {{&dati.Dati, main->VarGlob(), [](const std::string& t) { zelvora::MessaggioAttenzione(t); },
                  [](const std::string& t) { ShowMessage(t); }},
                 {},
                 servizio,
                 main->ZelBmp()});
            // The stock windows (items, goods receipts) on the main connection.
            zelvora::TAmbienteMagazzino magazzino;
            magazzino.Record = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
            magazzino.Chiedi = [](const std::string& t) {
                return zelvora::DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1;
            };
            magazzino.CopiaNuovoArticolo = [&dati, main](int id) {
                const zelvora::TVariabiliINI* ini = main->VariabiliINI();
                zelvora::CopiaArticoloAnnoAdiacente(*main->VarGlob(), ini && ini->NoSync(), dati.Dati.Params(), id,
                                                    [](const std::string& t) { zelvora::MessaggioAttenzione(t); });
            };
            magazzino.Cartella = [main] { return main->VarGlob()->CartellaDati(); };
            magazzino.Percorso = [main](int cartella) { return main->VarGlob()->dbPath(cartella); };
            magazzino.Principale = dati.Dati.Params();
            magazzino.NoSync = main->VariabiliINI() && main->VariabiliINI()->NoSync();
            magazzino.VarDB = [&dati] { return dati.VariabiliDB(); };
            zelvora::ImpostaAmbienteMagazzino(std::move(magazzino));
            // Chart of accounts, causals and currencies on the main connection; a
            // new row goes into the adjacent fiscal year.
            zelvora::TAmbienteSchedeContabili contabili;
            contabili.Record = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
            contabili.Chiedi = [](const std::string& t) {
                return zelvora::DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1;
            };
            contabili.ChiediSiNo = [](const std::string& t) {
                return zelvora::DialogoMessaggio("Attenzione !", t, 0, "Sì", "No") == 1;
            };
            contabili.Anni.Cartella = [main] { return main->VarGlob()->CartellaDati(); };
            contabili.Anni.Percorso = [main](zelvora::TCartellaDati c) { return main->VarGlob()->dbPath(c); };
            contabili.Anni.Principale = dati.Dati.Params();
            contabili.Anni.NoSync = main->VariabiliINI() && main->VariabiliINI()->NoSync();
            contabili.Anni.Avviso = [](const std::string& t) { zelvora::MessaggioAttenzione(t); };
            contabili.ContabilitaSemplificata = [&dati] { return dati.VariabiliDB() && dati.VariabiliDB()->ContSemp() > 0; };
            contabili.RinfrescaLista = [](const std::string& lista) {
                if (zelvora::TModuliCondivisi* m = zelvora::ModuliCondivisi(); m && m->DatiComuni().Aperto(lista))
                    m->DatiComuni().Apri(lista);
            };
            zelvora::ImpostaAmbienteSchedeContabili(std::move(contabili));
            // The journal-entry window on the open year's database: the company's date
            // and VAT settings and the login's right on locked entries, read when it opens.
            zelvora::TAmbientePrimaNota primaNota;
            primaNota.Record = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
            primaNota.Dialoghi.Avviso = [](const std::string& t) { zelvora::MessaggioAttenzione(t); };
            primaNota.Dialoghi.Domanda = [](const std::string& t, const std::string& si, const std::string& no) {
                return zelvora::DialogoMessaggio("Attenzione !", t, 0, si, no) == 1;
            };
            primaNota.Dialoghi.Debug = [](const std::string& t) { zelvora::MessaggioDebug(t); };
            const zelvora::TAmbienteDati datiPN{&dati.Dati, main->VarGlob(),
                                                [](const std::string& t) { zelvora::MessaggioAttenzione(t); },
                                                [](const std::string& t) { ShowMessage(t); }};
            primaNota.Impostazioni = [&dati, rec = primaNota.Record, datiPN] {
                zelvora::TImpostazioniPN imp;
                // Working on the previous year, the copies of the due dates follow in the current one.
                imp.LavoroAnni = [datiPN](const std::function<void(zelvora::TAnnoSeguente&)>& lavoro) {
                    zelvora::LavoroScadenze(datiPN, lavoro);
                };
                if (zelvora::TVariabiliDB* v = dati.VariabiliDB()) {
                    imp.LimitaDate = v->LimitaDate;
                    imp.InizioEsercizio = v->InizioEsercizio();
                    imp.FineEsercizio = v->FineEsercizio();
                    imp.IvaPerCassa = v->IVA_PER_CASSA();
                }
                try {
                    imp.RegimeIva = zelvora::TOpzIva(rec).FREGIME_IVA;
                    zelvora::Lettura(dati.Dati, [&](zel::db::Transaction& tr) { imp.PotereBlocco = zelvora::PotereBloccoPN(tr); });
                } catch (const std::exception& e) {
                    zelvora::MessaggioAttenzione(e.what());
                }
                return imp;
            };
            zelvora::ImpostaAmbientePrimaNota(std::move(primaNota));
            // Backup, restore and the new company: the open company's settings and record.
            zelvora::TAmbienteFinestreBackup backup;
            backup.VarGlob = [main] { return main->VarGlob(); };
            const zelvora::TAmbienteDati record{&dati.Dati, main->VarGlob(),
                                                [](const std::string& t) { zelvora::MessaggioAttenzione(t); },
                                                [](const std::string& t) { ShowMessage(t); }};
            backup.CodiceId = [record] { return zelvora::TDatiAzienda(record, zelvora::cdCorrente).CodAzienda(); };
            backup.RagSoc = [record] { return zelvora::TDatiAzienda(record, zelvora::cdCorrente).RAG_SOC(); };
            backup.FermaServizioUtente = [servizio] {
                if (servizio) servizio->Ferma();
            };
            backup.ChiudiConnessione = [&dati] { dati.ChiudiDati(); };
            // Counted on a short connection of its own: the main one stays closed
            // while the databases are replaced.
            backup.UtentiConnessi = [&dati, main] {
                zel::db::ConnectionParams p = dati.Dati.Params();
                p.database = zelvora::RisolviDatabase(*main->VarGlob(), p.database);
                zel::db::Connection c(p);
                return zelvora::NumeroUtentiConnessi(c, [](const std::string& t) { zelvora::MessaggioAttenzione(t); });
            };
            zelvora::ImpostaAmbienteFinestreBackup(std::move(backup));
            // The sales documents on the main connection, printing through the report
            // host and sending through the user service.
            zelvora::TAmbienteDocumenti documenti;
            documenti.Documento.Rec = zelvora::ModuliCondivisi()->Comuni().Ambiente().Record;
            documenti.Documento.Attenzione = [](const std::string& t) { zelvora::MessaggioAttenzione(t); };
            documenti.Documento.Domanda = [](const std::string& caption, const std::string& t) {
                return zelvora::DialogoMessaggio(caption, t, 0, "OK", "Annulla") == 1;
            };
            documenti.CartellaAzienda = main->VarGlob()->Azienda();
            // Working on the previous year, postings keep the current year's due-date copies.
            documenti.Documento.AnnoSeguente = [&dati, main]() -> std::unique_ptr<zelvora::TSQLConnection> {
                return zelvora::ConnessioneAnnoSeguente(zelvora::TAmbienteDati{&dati.Dati, main->VarGlob(), {}, {}});
            };
            documenti.Stampa = zelvora::StampaDocumentoReport(
                documenti.Documento.Rec,
                [] { return zelvora::ModuloReport() ? zelvora::ModuloReport()->RepView.get() : nullptr; },
                (std::filesystem::temp_directory_path() / "zelvora-stampe").string());
            documenti.Sdi = zelvora::InvioSdiTramite(zelvora::RichiestaConContenutoBridge);
            // The posted document's PDF beside its journal entry, in the open year's images folder.
            documenti.PdfPrimaNota = [rec = documenti.Documento.Rec, main](int idDoc, int idPn) {
                zelvora::TRepView* host = zelvora::ModuloReport() ? zelvora::ModuloReport()->RepView.get() : nullptr;
                if (!host) throw std::runtime_error("il motore dei report non è presente in questo programma");
                zelvora::SalvaPdf(*host, rec, main->VarGlob()->BmpDir(), main->VarGlob()->CartellaDati(), idDoc, idPn);
            };
            documenti.B2BAttivo = [&dati, main] {
                zelvora::TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                return zelvora::TDatiAzienda(amb, zelvora::cdCorrente).B2BActive() == 1;
            };
            // The invoice file of the open company, into the images folder's "OUT";
            // the FatturaPA schema is the one installed with the program's resources.
            documenti.Fattura = zelvora::CostruttoreFatturaPA([&dati, main]() -> std::unique_ptr<zelvora::TFatturaPA> {
                zelvora::TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                zelvora::TDatiAzienda az(amb, zelvora::cdCorrente);
                const std::string schema =
                    main->VarGlob()->ResDir() + "Schema_del_file_xml_FatturaPA_v1.2.2.xsd";
                if (!std::filesystem::exists(schema))
                    throw std::runtime_error("schema della fattura elettronica non installato: " + schema);
                // Its signature-schema import resolves beside it, never over the network.
                std::string catalogo = main->VarGlob()->ResDir() + "FatturaPA.catalog.xml";
                if (!std::filesystem::exists(catalogo)) catalogo.clear();
                auto& db = dati.Dati.Connessione();
                return std::make_unique<zelvora::TFatturaPA>(
                    db, zelvora::AziendaFE(az, db, dati.VariabiliDB()),
                    zelvora::TFatturaPA::Cartelle{main->VarGlob()->BmpDir() + "OUT/", schema, catalogo});
            });
            documenti.Debug = main->VarGlob()->Debug();
            documenti.AziendaPA = [&dati, main] {
                zelvora::TAmbienteDati amb{&dati.Dati, main->VarGlob(), {}, {}};
                zelvora::TDatiAzienda az(amb, zelvora::cdCorrente);
                return zelvora::TAziendaControlliPA{az.COD_FISC(), az.CAP(), az.REANumero(), az.REAUfficio()};
            };
            zelvora::ImpostaAmbienteDocumenti(std::move(documenti));
            auto mostra = main->OnShow;
            main->OnShow = [&dati, main, mostra](TObject* s) {
                if (mostra) mostra(s);
                if (main->Visible()) dati.DopoMostra(*main);
            };
        });
        if (!screenshot.empty()) {
            app.SetModalRunner(std::make_shared<RispostaAutomatica>());
            avvio.EseguiCiclo = false;
        }
        zelvora::TFormMain* main = zelvora::AvvioProgramma(app, avvio);
        struct FineReport {
            ~FineReport() { zelvora::ImpostaModuloReport(nullptr); }
        } fineReport;
        if (!screenshot.empty()) {
            // Without a company or a login there is no main window to show.
            if (dati.Terminato() || app.Terminated()) {
                std::cerr << "zelvora: programma terminato all'avvio\n";
                return 1;
            }
            main->Show();
            main->Activate();
            // The check run is the database's first user: it shows that the
            // company database opens (login and post-connect sequence included).
            if (!dati.Dati.Connected())
                zelvora::ConnettiDB(dati.Dati, [](const std::string& t) { zelvora::MessaggioAttenzione(t); });
            qt.ProcessEvents();
            std::cerr << "zelvora: " << main->Caption()
                      << (dati.Dati.Connected() ? " - collegato a " + dati.Dati.Database() : " - non collegato") << '\n';
            zel::ui::qt::GrabToPng(qt, *main, screenshot);
            std::cout << "Schermata della finestra principale: " << screenshot << std::endl;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zelvora: " << e.what() << '\n';
        return 1;
    }
}
