#include "app/admin/manutenzione/windows/S_Manutenzione.h"

#include "app/admin/backup/windows/U_FAziendeAggMod.h"
#include "app/admin/backup/windows/U_FBackup.h"
#include "app/admin/backup/windows/U_FRipristino.h"
#include "app/admin/manutenzione/S_Manutenzione.h"
#include "app/admin/manutenzione/U_ProcedureFirebird.h"
#include "app/admin/manutenzione/windows/U_PasswordAdmin.h"
#include "app/admin/manutenzione/windows/U_ProcedureFirebird.h"
#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ini/IniFile.h"

ZEL_FORM(S_Manutenzione)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFManutenzione::Classe), true);
}  // namespace

const TWindowClass& TFManutenzione::Classe() {
    using T = TFManutenzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFManutenzione", zel::forms::S_Manutenzione, "TShapedForm");
        c.On("botManutenzioneclick", &T::botManutenzioneclick).On("botLinguaReteclick", &T::botLinguaReteclick)
            .On("botAziendeclick", &T::botAziendeclick).On("botRegCassaclick", &T::botRegCassaclick)
            .On("botGdprclick", &T::botGdprclick).On("cbBetaClick", &T::cbBetaClick)
            .On("cbGraficaRegCassaClick", &T::cbGraficaRegCassaClick)
            .On("cbNuovaProduzioneClick", &T::cbNuovaProduzioneClick).On("cbNewMainClick", &T::cbNewMainClick)
            .On("cbContrattiClick", &T::cbContrattiClick).On("cbRegCassaTouchClick", &T::cbRegCassaTouchClick)
            .On("botResetGriglieClick", &T::botResetGriglieClick).On("botTestClick", &T::botTestClick).On("botUtentiClick", &T::botUtentiClick)
            .On("botPuntiniClick", &T::botPuntiniClick).On("botAvanzateClick", &T::botAvanzateClick)
            .On("botRiavvioSvcClick", &T::botRiavvioSvcClick).On("botModificaNomeClick", &T::botModificaNomeClick)
            .On("botAggiungiAziendaClick", &T::botAggiungiAziendaClick).On("cbGdprClick", &T::cbGdprClick)
            .On("botGdprClientiClick", &T::botGdprClientiClick).On("botGdprFornitoriClick", &T::botGdprFornitoriClick)
            .On("botGdprAgentiClick", &T::botGdprAgentiClick)
            .On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("botManutenzione", &T::botManutenzione).Component("botLinguaRete", &T::botLinguaRete)
            .Component("botAziende", &T::botAziende).Component("botRegCassa", &T::botRegCassa)
            .Component("botGdpr", &T::botGdpr).Component("Pagine", &T::Pagine)
            .Component("PagManutenzione", &T::PagManutenzione).Component("PagLinguaRete", &T::PagLinguaRete)
            .Component("PagAziende", &T::PagAziende).Component("PagRegCassa", &T::PagRegCassa)
            .Component("PagGdpr", &T::PagGdpr).Component("cxCompattazione", &T::cxCompattazione)
            .Component("cbBeta", &T::cbBeta).Component("cbGraficaRegCassa", &T::cbGraficaRegCassa)
            .Component("cbNuovaProduzione", &T::cbNuovaProduzione).Component("cbNewMain", &T::cbNewMain)
            .Component("cbContratti", &T::cbContratti).Component("cbRegCassaTouch", &T::cbRegCassaTouch)
            .Component("cbGdpr", &T::cbGdpr).Component("botResetGriglie", &T::botResetGriglie).Component("botTest", &T::botTest)
            .Component("cxTipoLan", &T::cxTipoLan).Component("botUtenti", &T::botUtenti)
            .Component("botPuntini", &T::botPuntini).Component("botRiavvioSvc", &T::botRiavvioSvc)
            .Component("botAvanzate", &T::botAvanzate).Component("labServerCap", &T::labServerCap)
            .Component("labServer", &T::labServer).Component("labClientCap", &T::labClientCap)
            .Component("labClient", &T::labClient).Component("dsAziende", &T::dsAziende)
            .Component("Griglia", &T::Griglia).Component("botModificaNome", &T::botModificaNome)
            .Component("botAggiungiAzienda", &T::botAggiungiAzienda).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla).Component("botGdprClienti", &T::botGdprClienti)
            .Component("botGdprFornitori", &T::botGdprFornitori).Component("botGdprAgenti", &T::botGdprAgenti);
        return c;
    }();
    return c;
}

TFManutenzione::TFManutenzione(TComponent* AOwner, const TAmbienteManutenzione& amb)
    : TShapedForm(AOwner),
      Aziende(zel::db::Dataset::CreateInMemory({{"Numero", FieldType::Integer}, {"Azienda", FieldType::String, 120}})),
      amb_(amb) {
    (void)registrata;
    apertura = true;
    LoadForm(*this, Classe());
    if (!amb_.VarGlob || !amb_.VarGlob()) throw std::runtime_error("Manutenzione: impostazioni non disponibili");
    dsAziende->SetDataSet(&Aziende);
    botTest->SetVisible(G().Debug());
    if (TVariabiliINI* ini = Ini()) {
        cbBeta->SetChecked(ini->Beta());
        cbGraficaRegCassa->SetChecked(ini->graficaRegCassa());
        cbNuovaProduzione->SetChecked(ini->nuovaProduzione());
        cbNewMain->SetChecked(ini->NewMain());
        cbContratti->SetChecked(ini->Contratti());
        cbRegCassaTouch->SetChecked(ini->RegCassaTouch());
        cbGdpr->SetChecked(ini->Gdpr());
    }
    for (TTipoLan t : TipiInstallazione()) cxTipoLan->Items().Add(TipoLanToStr(t));
    cxTipoLan->SetItemIndex(IndiceTipoLan(G().TipoLan()));
    AggiornaRete(G().TipoLan());
    cxTipoLan->OnChange = [this](TObject*) { CambiaTipoLan(); };
    Pagine->SetActivePage(PagManutenzione);
    CaricaAziende();
    OnDropFiles = [this](TObject* s, const std::vector<std::string>& f) { FormDropFiles(s, f); };
    apertura = false;
}

TFManutenzione::~TFManutenzione() { dsAziende->SetDataSet(nullptr); }

TVarGlob& TFManutenzione::G() const { return *amb_.VarGlob(); }
TVariabiliINI* TFManutenzione::Ini() const { return amb_.Ini ? amb_.Ini() : nullptr; }

// ---------------------------------------------------------------- pages

void TFManutenzione::botManutenzioneclick() { Pagine->SetActivePage(PagManutenzione); }

void TFManutenzione::botLinguaReteclick() {
    // The diagnostics stay a developer's tool: read again at every showing.
    botAvanzate->SetVisible(zel::ini::TIniFile(G().File_Zelvora_ini()).ReadBool("General", "Debug", false));
    Pagine->SetActivePage(PagLinguaRete);
}

void TFManutenzione::botAziendeclick() {
    if (G().TipoLan() == pcClient || G().TipoLan() == pcClientAdmin) {
        MessaggioAttenzione("Le nuove ditte si possono aggiungere solo dal server !");
        return;
    }
    Pagine->SetActivePage(PagAziende);
}

void TFManutenzione::botRegCassaclick() { Pagine->SetActivePage(PagRegCassa); }
void TFManutenzione::botGdprclick() { Pagine->SetActivePage(PagGdpr); }

// ---------------------------------------------------------------- "Manutenzione"

void TFManutenzione::Interruttore(TCheckBox& box, void (TVariabiliINI::*setter)(const bool&)) {
    if (apertura) return;
    if (TVariabiliINI* ini = Ini()) (ini->*setter)(box.Checked());
}

void TFManutenzione::cbBetaClick() { Interruttore(*cbBeta, &TVariabiliINI::SetBeta); }
void TFManutenzione::cbGraficaRegCassaClick() { Interruttore(*cbGraficaRegCassa, &TVariabiliINI::SetgraficaRegCassa); }
void TFManutenzione::cbNuovaProduzioneClick() { Interruttore(*cbNuovaProduzione, &TVariabiliINI::SetnuovaProduzione); }
void TFManutenzione::cbContrattiClick() { Interruttore(*cbContratti, &TVariabiliINI::SetContratti); }
void TFManutenzione::cbRegCassaTouchClick() { Interruttore(*cbRegCassaTouch, &TVariabiliINI::SetRegCassaTouch); }
void TFManutenzione::cbGdprClick() { Interruttore(*cbGdpr, &TVariabiliINI::SetGdpr); }

namespace {
std::string CartellaReport(const TVarGlob& g) {
    try {
        return g.ReportDir();
    } catch (const std::exception&) {
        return {};  // the shared report folder cannot be reached: the preview says so
    }
}
}  // namespace

void TFManutenzione::botGdprClientiClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Clienti"); }
void TFManutenzione::botGdprFornitoriClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Fornitori"); }
void TFManutenzione::botGdprAgentiClick() { AnteprimaRaccoltaIndirizzi(CartellaReport(G()), "Agenti"); }

void TFManutenzione::cbNewMainClick() {
    if (apertura) return;
    if (DialogoMessaggio("Attenzione !",
                         "Per applicare questa modifica è necessario riavviare il programma,chiudere Zelvora adesso? ",
                         0, "OK", "Annulla") == 1) {
        if (TVariabiliINI* ini = Ini()) ini->SetNewMain(cbNewMain->Checked());
        if (amb_.ChiudiProgramma) amb_.ChiudiProgramma();
        return;
    }
    apertura = true;
    cbNewMain->SetChecked(!cbNewMain->Checked());
    apertura = false;
}

void TFManutenzione::botResetGriglieClick() {
    TVariabiliINI* ini = Ini();
    if (!ini || ResetGriglie(ini->Griglia_Ini())) MessaggioAttenzione("Fatto !");
    else MessaggioAttenzione("Chiudere tutte le finestra, tranne questa, e riprovare il reset Griglia");
}

void TFManutenzione::botTestClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFTest")) f->Show();
    else MessaggioAttenzione("FTest non registrata");
}

bool TFManutenzione::Compatta() {
    const int altri = amb_.UtentiConnessi ? amb_.UtentiConnessi() : 0;
    if (!CompattazionePossibile(altri)) return false;
    auto* ripristino = dynamic_cast<TFRipristino*>(CreaFinestraUnaVolta("TFRipristino"));
    if (!ripristino) {
        MessaggioAttenzione("FRipristino non registrata");
        return false;
    }
    ripristino->Show();
    auto* backup = dynamic_cast<TFBackup*>(CreaFinestraUnaVolta("TFBackup"));
    if (!backup) {
        ripristino->Close();
        MessaggioAttenzione("FBackup non registrata");
        return false;
    }
    backup->Show();
    const std::string archivio = backup->AutobackupArchivio();
    // Without the fresh copy there is nothing to rebuild the database from.
    if (archivio.empty()) {
        ripristino->Close();
        MessaggioAttenzione("La copia di sicurezza non è riuscita: la compattazione non è stata eseguita.");
        return false;
    }
    ripristino->cxDir->SetText(archivio);
    if (ripristino->Ripristina(true)) ripristino->Close();
    return true;
}

// ---------------------------------------------------------------- "Lingua - Rete"

void TFManutenzione::AggiornaRete(TTipoLan tipo) {
    const auto c = ControlliRete(tipo);
    if (!c) return;
    botUtenti->SetEnabled(c->Utenti);
    if (c->Puntini) botPuntini->SetVisible(*c->Puntini);
    labServerCap->SetVisible(c->Server);
    labServer->SetVisible(c->Server);
    if (c->Server) labServer->SetCaption(G().Server_name());
    labClientCap->SetVisible(c->Client);
    labClient->SetVisible(c->Client);
    if (c->Client) labClient->SetCaption(G().Usr());
}

void TFManutenzione::CambiaTipoLan() {
    if (!automatismo) {
        automatismo = true;
        struct Fine {
            bool& a;
            ~Fine() { a = false; }
        } fine{automatismo};
        const int i = cxTipoLan->ItemIndex();
        if (i >= 0 && i < static_cast<int>(TipiInstallazione().size()))
            G().SetTipoLan(TipiInstallazione()[static_cast<std::size_t>(i)]);
        AggiornaRete(G().TipoLan());
        cxTipoLan->SetItemIndex(IndiceTipoLan(G().TipoLan()));
    }
    if (amb_.FermaServizioUtente) amb_.FermaServizioUtente();
    if (amb_.ScriviIniServizio) amb_.ScriviIniServizio();
}

void TFManutenzione::botUtentiClick() {
    if (UtentiConPasswordAdmin(G().TipoLan()) && ChiediPasswordAdmin(amb_) && amb_.MostraUtenti) amb_.MostraUtenti();
    if (amb_.ScriviIniServizio) amb_.ScriviIniServizio();
}

void TFManutenzione::botPuntiniClick() {
    TForm* f = CreaFinestraUnaVolta("TFPassaClient");
    if (!f) {
        MessaggioAttenzione("FPassaClient non registrata");
        return;
    }
    f->SetTag(0);
    f->ShowModal();
    f->Release();
}

void TFManutenzione::botAvanzateClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFParametriGlobali")) f->Show();
    else MessaggioAttenzione("FParametriGlobali non registrata");
}

void TFManutenzione::botRiavvioSvcClick() {
    try {
        if (amb_.FermaServizioUtente) amb_.FermaServizioUtente();
        if (amb_.RiavviaServizio) amb_.RiavviaServizio();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// ---------------------------------------------------------------- "Aziende"

void TFManutenzione::CaricaAziende() {
    dsAziende->DisableControls();
    Aziende.EmptyDataSet();
    for (const TRigaAzienda& r : RigheAziende(G().ListaAz(), amb_.RagSoc ? amb_.RagSoc() : std::string()))
        Aziende.AppendRecord({r.Numero ? Value(static_cast<std::int64_t>(*r.Numero)) : Value(), Value(r.Nome)});
    Aziende.First();
    dsAziende->EnableControls();
}

void TFManutenzione::DialogoAzienda(int numero) {
    if (amb_.DialogoAzienda) {
        amb_.DialogoAzienda(numero);
    } else if (auto* f = dynamic_cast<TFinestraAziendeAggMod*>(CreaFinestraNuova("TFAziendeAggMod"))) {
        if (numero > 0) {
            f->SetStato(TStato::stEdit);
            f->SetnAzienda(numero);
        }
        f->ShowModal();
        f->Release();
    } else {
        MessaggioAttenzione("FAziendeAggMod non registrata");
    }
    CaricaAziende();
}

void TFManutenzione::botModificaNomeClick() {
    const int n = Aziende.IsEmpty() || Aziende.FieldByName("Numero").IsNull()
                      ? 0
                      : static_cast<int>(Aziende.FieldByName("Numero").AsInteger());
    if (n == 0) {
        MessaggioAttenzione("non capisco in che riga sono? rifare click sul pulsante");
        return;
    }
    DialogoAzienda(n);
}

void TFManutenzione::botAggiungiAziendaClick() { DialogoAzienda(0); }

// ---------------------------------------------------------------- OK, Annulla, drop

void TFManutenzione::BtnOkClick() {
    if (!BtnOk->Enabled()) return;
    TTabSheet* p = Pagine->ActivePage();
    if (p == PagManutenzione) {
        if (cxCompattazione->Checked() && !Compatta()) return;
    } else if (p == PagAziende) {
        if (!Aziende.IsEmpty()) G().SetAzienda("Az" + std::to_string(Aziende.RecNo()));
    }
    Close();
}

void TFManutenzione::BtnAnnullaClick() { Close(); }

void TFManutenzione::FormDropFiles(TObject*, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        if (!FileScript(f)) continue;
        auto* runner = dynamic_cast<TFProcedureFirebird*>(CreaFinestraUnaVolta("TFProcedureFirebird"));
        if (!runner) {
            MessaggioAttenzione("FProcedureFirebird non registrata");
            return;
        }
        try {
            runner->SetScriptFile(f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
        runner->Show();
    }
}

void TFManutenzione::FormCloseQuery(bool& CanClose) { CanClose = BtnOk->Enabled(); }

void TFManutenzione::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
