/*
 * Registers the document windows by class name, ties the accompanying document editor's layout to
 * its handlers and fields, and builds, lays out and tears down that editor. The window factories
 * read one shared environment, which has to be set before any of them runs. The editor works on
 * in-memory datasets bound to its controls; their change handlers pass the user's entries on to
 * the document, and carica_ tells them to stay quiet while the program itself fills the fields.
 * The row grid's column layout is kept per document name: it is saved before another name's layout
 * is shown and again when the window closes.
 */
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include "app/documents/U_StampaReport.h"
#include "app/documents/windows/U_FImportaTerminale.h"
#include "app/documents/windows/U_ControlloSconti.h"
#include "app/documents/windows/U_GestioneOrdini.h"
#include "app/documents/windows/U_TarsinoImportaOrdini.h"
#include "app/documents/windows/U_PickOrder.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/documents/windows/U_FatDiffQuery.h"
#include "app/documents/windows/S_GestioneEffetti.h"
#include "app/documents/windows/U_RiepilogoScontrini.h"
#include "app/documents/windows/U_EsportaLunardo.h"
#include "app/documents/windows/U_ImportaOstrani.h"
#include "app/documents/windows/U_ImportaDocumentiVascotta.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_PivaPop.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "platform/core/ScopeGuard.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/windows/U_PreferenzeDocumenti.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/windows/U_RicercheDocumento.h"
#include "app/documents/windows/U_DocRicorsivi.h"
#include "app/documents/windows/U_TemplateDoc.h"
#include "app/journal/U_FaiPrimaNotaFatturaPA.h"
#include "app/records/U_ObjAgente.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjIva.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "app/documents/windows/internal/DocumentiAccompagnatori.h"

ZEL_FORM(U_DocumentiAccompagnatori)

namespace zelvora {

using namespace accompagnatori;

using namespace zel::ui;

namespace {
// The comma expression runs the registration while the program's static objects are initialised
// and leaves true as the value. Only the address of Classe is handed over here. The constructor
// mentions the constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFDocumentiAccompagnatori::Classe), true);

// A static inside the function is built at the first call, so code that runs during static
// initialisation can already use it, whatever the order in which the program's other static
// objects are built.
TAmbienteDocumenti& Ambiente() {
    static TAmbienteDocumenti a;
    return a;
}

}  // namespace

// The factories below call AmbienteDocumenti() when a window is created, not when it is
// registered, so registration may come before this call. A window created before it would get the
// default-constructed environment.
void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb) { Ambiente() = std::move(amb); }
// The reference is to the shared object itself: a caller that keeps it sees the new values after a
// later ImpostaAmbienteDocumenti.
const TAmbienteDocumenti& AmbienteDocumenti() { return Ambiente(); }

// Each factory is filed under the window's class name, and that string is what other code has to
// use to reach the window. The lambdas capture nothing: they fetch the environment afresh at each
// creation, so two windows opened at different times may get different settings.
void RegistraFinestreDocumenti() {
    RegistraFinestra("TFDocumentiAccompagnatori", [](TComponent* owner) -> TForm* {
        return new TFDocumentiAccompagnatori(owner, AmbienteDocumenti());
    });
    RegistraFinestreNumerazione();
    RegistraOrdiniClienti();
    RegistraRicercheDocumento();
    RegistraFattureDifferite();
    RegistraGestioneEffetti();
    RegistraRiepilogoScontrini();
    // The deferred invoices to check, which the post-connect step opens when there are any.
    RegistraControlloSconti();
    // The chain's export and its settings, from the batch print window.
    RegistraLunardo();
    // The partners' document imports of the journal preferences' "Bridge" page.
    RegistraImportaOstrani();
    RegistraImportaVascotta();
    RegistraGestioneOrdini();
    RegistraTarsinoImportaOrdini();
    RegistraPickOrder();
    // The document templates (the sales preferences' "Template Documenti") and their preview.
    RegistraFinestra("TFTemplateDoc", [](TComponent* owner) -> TForm* {
        // The template and recurring document windows take only the record part of the
        // environment, unlike the editor and the terminal import, which take all of it.
        return new TFTemplateDoc(owner, AmbienteDocumenti().Documento.Rec);
    });
    RegistraFinestra("TFTemplateDocPreview", [](TComponent* owner) -> TForm* {
        return new TFTemplateDocPreview(owner, AmbienteDocumenti().Documento.Rec);
    });
    // The recurring document definitions (the sales preferences' "Documenti ricorsivi").
    RegistraFinestra("TFDocRicorsivi", [](TComponent* owner) -> TForm* {
        return new TFDocRicorsivi(owner, AmbienteDocumenti().Documento.Rec);
    });
    RegistraFinestra("TFDocRicorsiviPreview",
                     [](TComponent* owner) -> TForm* { return new TFDocRicorsiviPreview(owner); });
    RegistraFinestrePreferenze();
    // The terminal watch's import window.
    RegistraFinestra("TFImportaTerminale", [](TComponent* owner) -> TForm* {
        return new TFImportaTerminale(owner, AmbienteDocumenti());
    });
}

const TWindowClass& TFDocumentiAccompagnatori::Classe() {
    using T = TFDocumentiAccompagnatori;
    // The lambda runs once, at the first call, and its result is kept for the life of the program;
    // later calls return the same object. The c inside the lambda is a separate local that hides
    // the static being initialised.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDocumentiAccompagnatori", zel::forms::U_DocumentiAccompagnatori, "TShapedForm");
        // Each string is the handler's name as the layout knows it, and it is tied to a member
        // function. The compiler checks the member but not the string, so renaming a method does
        // not change the layout's side, and a new handler used by the layout needs its own entry
        // here. Handlers may take the sender, as PaginaClick does, or nothing, as PreferenzeClick
        // does.
        c.On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick)
            .On("ModificaClick", &T::ModificaClick).On("CancellaClick", &T::CancellaClick)
            .On("StampaClick", &T::StampaClick).On("AnteprimaClick", &T::AnteprimaClick).On("InviaClick", &T::InviaClick)
            .On("AggiungiRigaClick", &T::AggiungiRigaClick).On("DataDocExit", &T::DataDocExit)
            .On("TestataExit", &T::TestataExit).On("PaginaClick", &T::PaginaClick)
            .On("ClienteExit", &T::ClienteExit).On("NoteClienteClick", &T::NoteClienteClick)
            .On("ArticoliVendutiClick", &T::ArticoliVendutiClick).On("PagamentiClienteClick", &T::PagamentiClienteClick)
            .On("AspettoClick", &T::AspettoClick).On("AspettoDblClick", &T::AspettoDblClick)
            .On("AspettoKeyDown", &T::AspettoKeyDown)
            .On("ScontiClienteClick", &T::ScontiClienteClick).On("ScontoClienteTipoClick", &T::ScontoClienteTipoClick)
            .On("PrezziInBollaClick", &T::PrezziInBollaClick)
            .On("SuClick", &T::SuClick).On("GiuClick", &T::GiuClick).On("InsSuClick", &T::InsSuClick)
            .On("InsGiuClick", &T::InsGiuClick).On("RiordinaClick", &T::RiordinaClick).On("ModificaRigaClick", &T::ModificaRigaClick)
            .On("EliminaRigaClick", &T::EliminaRigaClick).On("ControlloSerieClick", &T::ControlloSerieClick)
            .On("NuovaDestinazioneClick", &T::NuovaDestinazioneClick).On("FatturaPAClick", &T::FatturaPAClick)
            .On("NumeratoriClick", &T::NumeratoriClick).On("CercaClick", &T::CercaClick)
            .On("RicercaDestinazioneClick", &T::RicercaDestinazioneClick).On("ListiniClick", &T::ListiniClick)
            .On("OrdineClick", &T::OrdineClick).On("ImportaOrdineClick", &T::ImportaOrdineClick)
            .On("OrdineEcomClick", &T::OrdineEcomClick).On("CopiaClick", &T::CopiaClick).On("IncollaClick", &T::IncollaClick)
            .On("TemplateDocClick", &T::TemplateDocClick).On("PreferenzeClick", &T::PreferenzeClick)
            .On("ReportDropDown", &T::ReportDropDown).On("ReportChange", &T::ReportChange)
            .On("ReportMailChange", &T::ReportMailChange).On("ReportAnteprimaClick", &T::ReportAnteprimaClick)
            .On("ReportStampaClick", &T::ReportStampaClick).On("ReportModificaClick", &T::ReportModificaClick)
            .On("ReportDetDropDown", &T::ReportDetDropDown).On("ReportDetStampaClick", &T::ReportDetStampaClick)
            .On("ReportDetEliminaClick", &T::ReportDetEliminaClick)
            .On("ReportDetAnteprimaClick", &T::ReportDetAnteprimaClick)
            .On("ReportDetStampaDocClick", &T::ReportDetStampaDocClick)
            .On("ReportDetModificaClick", &T::ReportDetModificaClick)
            .On("ReportDetAggiungiClick", &T::ReportDetAggiungiClick)
            .On("MisuraClick", &T::MisuraClick).On("TipoOrdineChange", &T::TipoOrdineChange);
        // These pairs let the loader put each control of the layout into the field of the form.
        // The constructor uses the fields straight after LoadForm without testing them for null,
        // so a control used there must be both in the layout and in this list under the same name.
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnStampa", &T::BtnStampa).Component("BtnAnteprima", &T::BtnAnteprima).Component("BtnInvia", &T::BtnInvia)
            .Component("BtnAggiungiRiga", &T::BtnAggiungiRiga).Component("BtnModificaRiga", &T::BtnModificaRiga)
            .Component("BtnEliminaRiga", &T::BtnEliminaRiga).Component("BtnControlloSerie", &T::BtnControlloSerie)
            .Component("BtnNuovaDestinazione", &T::BtnNuovaDestinazione).Component("btnFatturaPA", &T::btnFatturaPA)
            .Component("BtnNumeratori", &T::BtnNumeratori).Component("BtnCerca", &T::BtnCerca)
            .Component("BtnRicercaDestinazione", &T::BtnRicercaDestinazione).Component("BtnListini", &T::BtnListini)
            .Component("BtnCopia", &T::BtnCopia).Component("BtnIncolla", &T::BtnIncolla)
            .Component("BtnTemplateDoc", &T::BtnTemplateDoc)
            .Component("BtnPreferenze", &T::BtnPreferenze).Component("bOrdine", &T::bOrdine)
            .Component("BtnImportaOrdine", &T::BtnImportaOrdine).Component("bOrdineEcom", &T::bOrdineEcom)
            .Component("NUMDOC", &T::NUMDOC).Component("DATDOC", &T::DATDOC).Component("SCONTO", &T::SCONTO)
            .Component("SCONTOC", &T::SCONTOC).Component("TEL_DES", &T::TEL_DES).Component("EMAIL_DES", &T::EMAIL_DES)
            .Component("DATACONS", &T::DATACONS).Component("ORACONS", &T::ORACONS).Component("COLLI", &T::COLLI)
            .Component("PESO", &T::PESO).Component("ASPETTOEST", &T::ASPETTOEST).Component("VOLUME", &T::VOLUME)
            .Component("SP1", &T::SP1).Component("SP2", &T::SP2).Component("SP3", &T::SP3)
            .Component("SP1_PER", &T::SP1_PER).Component("SP2_PER", &T::SP2_PER).Component("SP3_PER", &T::SP3_PER)
            .Component("DATORD", &T::DATORD).Component("NUMORD", &T::NUMORD).Component("ALFAORD", &T::ALFAORD)
            .Component("CIG", &T::CIG).Component("CUP", &T::CUP)
            .Component("CODICECOMMESSACONVENZIONE", &T::CODICECOMMESSACONVENZIONE).Component("AMMINISTRAZIONE", &T::AMMINISTRAZIONE)
            .Component("cxPageNum", &T::cxPageNum).Component("TabDoc", &T::TabDoc).Component("TabOrdine", &T::TabOrdine).Component("TabPA", &T::TabPA)
            .Component("NOTE", &T::NOTE).Component("CLIENTE", &T::CLIENTE).Component("RigaArticolo", &T::RigaArticolo)
            .Component("AGENTE", &T::AGENTE).Component("BANCA", &T::BANCA).Component("VETTORE", &T::VETTORE)
            .Component("ID_NOMEDOC", &T::ID_NOMEDOC).Component("ID_LISTINO", &T::ID_LISTINO)
            .Component("ID_IVA", &T::ID_IVA).Component("ID_PAG", &T::ID_PAG).Component("ID_PAG30", &T::ID_PAG30)
            .Component("ID_CAUS", &T::ID_CAUS).Component("PAG_SCO", &T::PAG_SCO).Component("PAG_PER", &T::PAG_PER)
            .Component("PAG_SP", &T::PAG_SP).Component("PAG_IVA", &T::PAG_IVA).Component("ID_CT", &T::ID_CT)
            .Component("PORTO", &T::PORTO).Component("TRASP", &T::TRASP).Component("RigaIva", &T::RigaIva)
            .Component("SP1_IVA", &T::SP1_IVA).Component("SP2_IVA", &T::SP2_IVA).Component("SP3_IVA", &T::SP3_IVA)
            .Component("RigaDescrizione", &T::RigaDescrizione).Component("RigaQuantita", &T::RigaQuantita)
            .Component("RigaPrezzo", &T::RigaPrezzo).Component("RigaSconto", &T::RigaSconto)
            .Component("RigaLotto", &T::RigaLotto).Component("RigaColli", &T::RigaColli)
            .Component("RigaProvvigione", &T::RigaProvvigione).Component("RigaLordo", &T::RigaLordo)
            .Component("RigaPezzi", &T::RigaPezzi).Component("RigaTara", &T::RigaTara).Component("IVAINC", &T::IVAINC)
            .Component("RAGIONE", &T::RAGIONE).Component("CCC_INDIRIZZO", &T::CCC_INDIRIZZO)
            .Component("CCC_PIVA", &T::CCC_PIVA).Component("ALFADOC", &T::ALFADOC).Component("STATO", &T::STATO)
            .Component("DES_RAG", &T::DES_RAG).Component("DES_INDIRIZZO", &T::DES_INDIRIZZO)
            .Component("DES_CODICE_UNIVOCO_UFFICIO", &T::DES_CODICE_UNIVOCO_UFFICIO)
            .Component("DES_CUP", &T::DES_CUP).Component("DES_COD_CLIENTE", &T::DES_COD_CLIENTE)
            .Component("DES_COD_COOP", &T::DES_COD_COOP).Component("DES_COD_SOCIO", &T::DES_COD_SOCIO)
            .Component("DES_EDI_UNB", &T::DES_EDI_UNB).Component("DES_EDI_GLN_SOCIETA", &T::DES_EDI_GLN_SOCIETA)
            .Component("DES_EDI_COD_NEG_GLOBALE", &T::DES_EDI_COD_NEG_GLOBALE)
            .Component("DES_TIPO_ORDINE", &T::DES_TIPO_ORDINE)
            .Component("VETTORE_RAG", &T::VETTORE_RAG).Component("AGENTE_RAG", &T::AGENTE_RAG)
            .Component("BANCA_DES", &T::BANCA_DES).Component("LOTTO_RIGA", &T::LOTTO_RIGA)
            .Component("LabSP1", &T::LabSP1).Component("LabSP2", &T::LabSP2).Component("LabSP3", &T::LabSP3)
            .Component("BOLLO_IMP", &T::BOLLO_IMP).Component("BOLLO_IVA", &T::BOLLO_IVA)
            .Component("TOTMERCE", &T::TOTMERCE).Component("TOTSCONTO", &T::TOTSCONTO)
            .Component("TOTSPESE", &T::TOTSPESE).Component("TOTIMPONIBILE", &T::TOTIMPONIBILE)
            .Component("TOTIVA", &T::TOTIVA).Component("TOTALEFATTURA", &T::TOTALEFATTURA)
            .Component("TOTALEDAPAGARE", &T::TOTALEDAPAGARE).Component("pnTotale", &T::pnTotale)
            .Component("pnTotaleDaPagare", &T::pnTotaleDaPagare)
            .Component("BtnNoteCliente", &T::BtnNoteCliente).Component("BtnArticoliVenduti", &T::BtnArticoliVenduti)
            .Component("BtnPagamentiCliente", &T::BtnPagamentiCliente).Component("imgSemaforo", &T::imgSemaforo)
            .Component("SCONTO_CLI", &T::SCONTO_CLI).Component("SCONTO_CLI_MAFAT", &T::SCONTO_CLI_MAFAT)
            .Component("SCONTO_CLI_TIPO", &T::SCONTO_CLI_TIPO).Component("BtnScontiCliente", &T::BtnScontiCliente)
            .Component("lbScontiCliente", &T::lbScontiCliente)
            .Component("Label33", &T::Label33).Component("BtnAspetto", &T::BtnAspetto).Component("lbAspetto", &T::lbAspetto)
            .Component("cxPB", &T::cxPB).Component("BtnSu", &T::BtnSu).Component("BtnGiu", &T::BtnGiu)
            .Component("BtnInsSu", &T::BtnInsSu).Component("BtnInsGiu", &T::BtnInsGiu).Component("BtnRiordina", &T::BtnRiordina)
            .Component("TOTCOLLI", &T::TOTCOLLI).Component("RAEE_TOT", &T::RAEE_TOT).Component("TOTPROV", &T::TOTPROV).Component("BtnPagArticoli", &T::BtnPagArticoli)
            .Component("BtnPagSpedizione", &T::BtnPagSpedizione).Component("BtnPagAggiuntivi", &T::BtnPagAggiuntivi)
            .Component("BtnPagSpese", &T::BtnPagSpese).Component("Pagine", &T::Pagine)
            .Component("BtnPagProfessionista", &T::BtnPagProfessionista).Component("PagProfessionista", &T::PagProfessionista)
            .Component("ID_AD1", &T::ID_AD1).Component("ID_AD2", &T::ID_AD2).Component("ID_AD3", &T::ID_AD3)
            .Component("ID_AD4", &T::ID_AD4).Component("AD1", &T::AD1).Component("AD2", &T::AD2).Component("AD3", &T::AD3)
            .Component("AD4", &T::AD4).Component("AD1T", &T::AD1T).Component("AD2T", &T::AD2T).Component("AD3T", &T::AD3T)
            .Component("AD4T", &T::AD4T).Component("TOTALE_PER_RITENUTA", &T::TOTALE_PER_RITENUTA)
            .Component("ID_RIV", &T::ID_RIV).Component("RIV_P", &T::RIV_P).Component("RIV_T", &T::RIV_T)
            .Component("RIV_ID_IVA", &T::RIV_ID_IVA).Component("ID_CASSA", &T::ID_CASSA).Component("CASSA_P", &T::CASSA_P)
            .Component("CASSA_T", &T::CASSA_T).Component("CASSA_ID_IVA", &T::CASSA_ID_IVA)
            .Component("ID_SPESE_P", &T::ID_SPESE_P).Component("SPESE_P_T", &T::SPESE_P_T)
            .Component("SPESE_P_ID_IVA", &T::SPESE_P_ID_IVA)
            .Component("VET_RAG", &T::VET_RAG).Component("VET_INDI", &T::VET_INDI).Component("VET_TEL", &T::VET_TEL)
            .Component("VET_EMAIL", &T::VET_EMAIL).Component("VET_PIVA", &T::VET_PIVA).Component("VET_ALBO", &T::VET_ALBO)
            .Component("COM_RAG", &T::COM_RAG).Component("COM_INDI", &T::COM_INDI).Component("COM_TEL", &T::COM_TEL)
            .Component("COM_EMAIL", &T::COM_EMAIL).Component("COM_PIVA", &T::COM_PIVA).Component("CAR_RAG", &T::CAR_RAG)
            .Component("CAR_INDI", &T::CAR_INDI).Component("CAR_TEL", &T::CAR_TEL).Component("CAR_EMAIL", &T::CAR_EMAIL)
            .Component("CAR_PIVA", &T::CAR_PIVA).Component("PRO_RAG", &T::PRO_RAG).Component("PRO_INDI", &T::PRO_INDI)
            .Component("PRO_TEL", &T::PRO_TEL).Component("PRO_EMAIL", &T::PRO_EMAIL).Component("PRO_PIVA", &T::PRO_PIVA)
            .Component("TIPOLOGIA", &T::TIPOLOGIA).Component("Q_PE", &T::Q_PE).Component("LUOGO_CARICO", &T::LUOGO_CARICO)
            .Component("LUOGO_SCARICO", &T::LUOGO_SCARICO).Component("LUOGO_COMPILAZIONE", &T::LUOGO_COMPILAZIONE).Component("DATA", &T::DATA)
            .Component("DICHIARAZIONI", &T::DICHIARAZIONI).Component("OSSERVAZIONI", &T::OSSERVAZIONI).Component("ISTRUZIONI", &T::ISTRUZIONI)
            .Component("COMPILATORE", &T::COMPILATORE).Component("pcSoggetti", &T::pcSoggetti).Component("pcMerce", &T::pcMerce)
            .Component("BtnPagScheda", &T::BtnPagScheda).Component("PagScheda", &T::PagScheda)
            .Component("PagArticoli", &T::PagArticoli).Component("PagSpedizione", &T::PagSpedizione)
            .Component("PagAggiuntivi", &T::PagAggiuntivi).Component("PagSpese", &T::PagSpese)
            .Component("BtnPagReport", &T::BtnPagReport).Component("PagReport", &T::PagReport)
            .Component("cxReport", &T::cxReport).Component("cxREPORT_MAIL", &T::cxREPORT_MAIL)
            .Component("BtnReportAnteprima", &T::BtnReportAnteprima).Component("BtnReportStampa", &T::BtnReportStampa)
            .Component("BtnReportModifica", &T::BtnReportModifica).Component("BtnArea", &T::BtnArea)
            .Component("BtnPerimetro", &T::BtnPerimetro).Component("BtnVolume", &T::BtnVolume)
            .Component("sB", &T::sB).Component("LabAggiuntiviDoc", &T::LabAggiuntiviDoc)
            .Component("DsRighe", &T::DsRighe).Component("DsScelte", &T::DsScelte).Component("DsScadenze", &T::DsScadenze)
            .Component("Righe", &T::Righe).Component("Scadenze", &T::Scadenze)
            .Component("ReportDet", &T::ReportDet).Component("DsReportDet", &T::DsReportDet)
            .Component("cxReportDetStampa", &T::cxReportDetStampa).Component("cxReportDet", &T::cxReportDet)
            .Component("BtnReportDetElimina", &T::BtnReportDetElimina)
            .Component("BtnReportDetAnteprima", &T::BtnReportDetAnteprima)
            .Component("BtnReportDetStampa", &T::BtnReportDetStampa)
            .Component("BtnReportDetModifica", &T::BtnReportDetModifica)
            .Component("BtnReportDetAggiungi", &T::BtnReportDetAggiungi);
        return c;
    }();
    return c;
}

// righe_ is built from agg_, so agg_ must be declared before righe_ in the class: members are
// initialised in the order of their declaration, not in the order of this list. The company's own
// columns thus become fields of the row dataset from the start, and the grid can bind to them
// further down.
TFDocumentiAccompagnatori::TFDocumentiAccompagnatori(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TFDocumento(AOwner, amb),
      agg_(ColonneRighe(amb.Documento.Rec)),
      righe_(zel::db::Dataset::CreateInMemory(CampiRighe(agg_))),
      scelte_(zel::db::Dataset::CreateInMemory(CampiScelte())),
      scadenze_(zel::db::Dataset::CreateInMemory({{"SCAD", zel::db::FieldType::Date},
                                                  {"IMPOR", zel::db::FieldType::Numeric, 0, 2},
                                                  {"PAGATO", zel::db::FieldType::String}})),
      reportDet_(zel::db::Dataset::CreateInMemory({{"ID_REPORT", zel::db::FieldType::Integer},
                                                   {"REPORT", zel::db::FieldType::String},
                                                   {"STAMPA", zel::db::FieldType::String}})) {
    (void)registrata;
    // Everything below works on controls that exist only once the layout is loaded, so this has to
    // stay the first real step of the body.
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    DsScadenze->SetDataSet(&scadenze_);
    DsReportDet->SetDataSet(&reportDet_);
    // The selected additional report: its mark on the check box, its file chosen below.
    reportDet_.AfterScroll = [this](zel::db::Dataset&) {
        // An empty dataset has no current record to read, so the check box and the file list stay
        // as they are.
        if (reportDet_.IsEmpty()) return;
        const std::string file = reportDet_.FieldByName("REPORT").AsString();
        // The flag is up only while the check box is set from the data, so that code which tests
        // it can tell this change from a click by the user.
        mostraReportDet_ = true;
        // Only the exact text "Sì" ticks the box; an empty field or any other text leaves it
        // clear.
        cxReportDetStampa->SetChecked(reportDet_.FieldByName("STAMPA").AsString() == "Sì");
        mostraReportDet_ = false;
        for (int k = 0; k < cxReportDet->Items().Count(); ++k)
            if (zel::SameText(cxReportDet->Items()[k], file)) cxReportDet->SetItemIndex(k);
    };
    // A row selected by the user comes into the entry line, to be changed there.
    righe_.AfterScroll = [this](zel::db::Dataset&) {
        // The batch display follows every move, even while the rows are being loaded. The entry
        // line is filled only when the user moves in a document that is being edited. RecNo counts
        // from 1 and the document's rows from 0, so record 3 brings in row 2.
        MostraLotto();
        if (!carica_ && doc_.Stato() != TStatoDoc::stBrowse && !righe_.IsEmpty()) RigaInLinea(righe_.RecNo() - 1);
    };
    // A click on the row that is already current does not move the dataset, so AfterScroll would
    // not run. This handler lets the user bring the same row back into the entry line.
    Righe->OnCellClick = [this](TColumn&) {
        if (doc_.Stato() != TStatoDoc::stBrowse && !righe_.IsEmpty()) RigaInLinea(righe_.RecNo() - 1);
    };
    // The header's lookups all edit this single record, which stands for the current choices and
    // not for a list. It is added before the change handlers are attached, so adding it triggers
    // none of them.
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    // The customer and the article have handlers of their own because choosing one calls Cliente
    // or ProponiArticolo instead of the general SceltaTestata. With carica_ set, the fields can be
    // filled from a document without making those calls.
    scelte_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Cliente(Valore(f));
    });
    scelte_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_) ProponiArticolo(Valore(f));
    });
    // The name is copied into a string and captured by value, since the handler runs long after
    // this loop has ended. The customer and the article are skipped so that the handlers set above
    // are not replaced, and RIGA_ID_IVA is skipped so that a change to it does not reach
    // SceltaTestata as a header choice.
    for (const char* c : kChiavi) {
        const std::string nome = c;
        if (nome == "ID_CLI" || nome == "ID_AAA" || nome == "RIGA_ID_IVA") continue;
        scelte_.FieldByName(nome).SetOnChange([this, nome](zel::db::Field f) {
            if (!carica_) SceltaTestata(nome, Valore(f));
        });
    }
    // The lookup lists belong to the common form. When FComuni() gives null the editor is still
    // built, but these fields are left without a list.
    if (TFComuniForm* c = FComuni()) {
        CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
        RigaArticolo->SetRepositoryItem(c->Item("cxPopAAA"));
        AGENTE->SetRepositoryItem(c->Item("cxPopAGENTI"));
        BANCA->SetRepositoryItem(c->Item("cxPopBAN"));
        VETTORE->SetRepositoryItem(c->Item("cxPopSPED"));
        ID_NOMEDOC->SetRepositoryItem(c->Lookup("LkDocumenti"));
        ID_LISTINO->SetRepositoryItem(c->Lookup("LKListini"));
        ID_PAG->SetRepositoryItem(c->Lookup("LkPagamenti"));
        // Both payment fields draw on the same list, just as the eight VAT fields below share one;
        // only the value chosen in each differs.
        ID_PAG30->SetRepositoryItem(c->Lookup("LkPagamenti"));
        ID_CAUS->SetRepositoryItem(c->Lookup("LkCausali"));
        ID_CT->SetRepositoryItem(c->Lookup("LkCT"));
        PORTO->SetRepositoryItem(c->Lookup("LkPorto"));
        TRASP->SetRepositoryItem(c->Lookup("LkTrasporto"));
        for (TLookupEdit* e : {ID_IVA, RigaIva, SP1_IVA, SP2_IVA, SP3_IVA, RIV_ID_IVA, CASSA_ID_IVA, SPESE_P_ID_IVA})
            e->SetRepositoryItem(c->Lookup("LkIva"));
        for (TLookupEdit* e : {ID_AD1, ID_AD2, ID_AD3, ID_AD4}) e->SetRepositoryItem(c->Lookup("LkAD"));
        for (TLookupEdit* e : {ID_RIV, ID_CASSA, ID_SPESE_P}) e->SetRepositoryItem(c->Lookup("lkRIVALSA_CASSA"));
    }
    Righe->AddColumn("ORD", "Riga", 36);
    Righe->AddColumn("CODA", "Cod.Alfanumerico", 112);
    Righe->AddColumn("DESCRIZIONE", "Articolo", 318);
    // The mask shows up to three decimals and no trailing zeros, so a quantity of 2.5 stays 2.5.
    // The price mask further down keeps at least two decimals and at most four: 2.5 shows as 2.50
    // and 1.23456 is rounded to 1.2346.
    Righe->AddColumn("QUANTITA", "Quant.", 70).DisplayFormat = "#,##0.###";
    TColumn& um = Righe->AddColumn("ID_UM", "U.m.", 50);
    if (TFComuniForm* c = FComuni()) um.RepositoryItem = c->Lookup("LkUM");
    Righe->AddColumn("PREZZO", "Prezzo", 90).DisplayFormat = "#,##0.00##";
    Righe->AddColumn("SCONTO", "Sconto", 60);
    Righe->AddColumn("TOTALE", "Imponibile", 100).DisplayFormat = "#,##0.00";
    Righe->AddColumn("IVA", "Iva", 140);
    Righe->AddColumn("LOTTO", "Lotto", 80);
    Righe->AddColumn("NSERIE", "N° Serie", 80);
    Righe->AddColumn("LOTTO_DATA", "Lotto data", 70).DisplayFormat = "dd/mm/yyyy";
    Righe->AddColumn("LOTTO_ALTRO", "Lotto altro", 80);
    // Only the unit, the batch columns (through the chooser) and the company's own
    // columns are edited in the grid, the first two while the document is edited;
    // the rest is the entry line's.
    for (int i = 0; i < Righe->ColumnCount(); ++i) Righe->Columns(i).ReadOnly = true;
    // A change of unit goes straight to the document, but only when it comes from the user: not
    // while loading, not on an empty grid and not in browse.
    righe_.FieldByName("ID_UM").SetOnChange([this](zel::db::Field f) {
        if (carica_ || righe_.IsEmpty() || doc_.Stato() == TStatoDoc::stBrowse) return;
        const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
        // A record still being inserted may have no counterpart in the document yet, so its unit
        // is not passed on; the size test covers a grid that is ahead of the document's rows. An
        // emptied unit is passed as 0.
        if (righe_.State() != zel::db::DataSetState::Insert && i < doc_.Righe().size())
            doc_.CambiaUM(i, f.IsNull() ? 0 : f.AsInteger());
    });
    // The grid as a whole accepts editing, and the ReadOnly mark of each column decides where. The
    // loop above has just closed all the columns, so a column stays closed until some code opens
    // it.
    Righe->SetReadOnly(false);
    DsRighe->SetAutoEdit(true);
    {
        // The stock environment is copied so that changing its Record here leaves the shared one
        // alone. With the editor's own record environment the batch chooser works on the same data
        // as the document.
        TAmbienteMagazzino m = AmbienteMagazzino();
        m.Record = amb_.Documento.Rec;
        FCTRLLotto = new TFCTRLLotto(this, m);
        FCTRLLotto->SetGriglia(Righe, "DOCDET");
        FCTRLLotto->SetmodalitaDefault(TModalitaLotto::mdPositivi);
        // Ties each grid column to the name the chooser uses for it: LOTTO_DATA is served as DATA
        // and LOTTO_ALTRO as ALTRO, while LOTTO and NSERIE keep their own names. A further batch
        // column needs a place in this list and, if its names differ, a case in the expression.
        for (const char* c : {"LOTTO", "NSERIE", "LOTTO_DATA", "LOTTO_ALTRO"})
            FCTRLLotto->ServiColonna(c, std::string(c) == "LOTTO_DATA" ? "DATA" : std::string(c) == "LOTTO_ALTRO" ? "ALTRO" : c);
        // What the chooser writes into a row goes into the document's rows at once.
        righe_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) {
            if (!carica_) LottoDaGriglia();
        });
        // The article and the batch each trigger the transfer on their own. When the chooser
        // writes both, LottoDaGriglia runs twice, and the first time the other field may still
        // hold its old value.
        righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field) {
            if (!carica_) LottoDaGriglia();
        });
        righe_.AfterPost = [this](zel::db::Dataset&) { appesa_ = -1; };
    }
    if (!agg_.empty()) {
        for (const TColonnaAggiuntiva& c : agg_) {
            TColumn& col = Righe->AddColumn(c.Nome, c.Descrizione, c.Editor == TEditorAggiuntivo::Memo ? 100 : 80);
            // The company's own columns are added after the loop that closed the fixed ones, and
            // they are opened explicitly. Their handler names no column: a change in any of them
            // calls the same ScriviAggiuntivi.
            col.ReadOnly = false;
            righe_.FieldByName(c.Nome).SetOnChange([this](zel::db::Field) {
                if (!carica_) ScriviAggiuntivi();
            });
        }
    }
    Scadenze->AddColumn("SCAD", "Data scadenza", 110);
    Scadenze->AddColumn("IMPOR", "Importo", 110).DisplayFormat = "#,##0.00";
    Scadenze->AddColumn("PAGATO", "Pagato", 60);
    ReportDet->AddColumn("REPORT", "Report", 220);
    ReportDet->AddColumn("STAMPA", "Stampa", 60);
    // The button can be seen only when the environment asks for debugging; its handler stays
    // connected either way.
    btnFatturaPA->SetVisible(amb_.Debug);
    // The extra header fields need the database, so without Dati the pointer stays null and must
    // be tested before use, as is done just below. The panel and its caption are hidden both in
    // that case and when the company has defined no extra columns.
    if (amb_.Documento.Rec.Dati)
        aggTesta_ = std::make_unique<TAggiuntiviScheda>(this, sB, *amb_.Documento.Rec.Dati, "DOCMAST_AGG", "ID_DOCMAST_AGG",
                                                         "ID_DOC");
    const bool aggTesta = aggTesta_ && !aggTesta_->Colonne().empty();
    sB->SetVisible(aggTesta);
    LabAggiuntiviDoc->SetVisible(aggTesta);
    EtichetteSpese();
    SchedeDOC();
    PaginaScheda();
    // A user saved while the editor is open is offered the next time the list is entered.
    COMPILATORE->OnEnter = [this](TObject*) {
        if (SchedaInUso()) ST_CaricaUtenti();
    };
    Pagine->SetActivePage(PagArticoli);
    // The sales preferences close with their editor.
    OnClose = [chiudi = OnClose](TObject* Sender, TCloseAction& Action) {
        // The handler already in place is captured by value before OnClose is overwritten, and it
        // runs first. Assigning a new handler without keeping the old one would lose whatever had
        // been attached before.
        if (chiudi) chiudi(Sender, Action);
        if (TForm* p = IstanzaFinestra("TFCassettoDocAcc")) p->Close();
    };
    OnShow = [mostra = OnShow, this](TObject* Sender) {
        if (mostra) mostra(Sender);
        AllineaTotali();
    };
    // The layout as drawn, taken once all the columns, the company's own included, are in the grid
    // and before a stored layout is applied. LayoutDelNome falls back on it for a document name
    // that has none.
    layoutDisegnato_ = LayoutRighe();
    // This second wrapper is the outermost one, so closing runs ConservaLayout first, then the
    // handler that was there at the start, and last the closing of the preferences.
    OnClose = [chiudi = OnClose, this](TObject* Sender, TCloseAction& Action) {
        ConservaLayout();
        if (chiudi) chiudi(Sender, Action);
    };
    // Comes last, when the datasets, columns and handlers that showing a document relies on are
    // all in place.
    Mostra();
}

// Gives the text by which layouts are stored and compared. The title is set to a fixed word for
// the moment of reading and then put back. Otherwise a change of VAT treatment alone would make
// the text differ from layoutMostrato_, and ConservaLayout would store a layout the user never
// touched.
std::string TFDocumentiAccompagnatori::LayoutRighe() const {
    // The amount's title follows the document's VAT treatment: not the user's layout.
    for (int i = 0; i < Righe->ColumnCount(); ++i)
        if (Righe->Columns(i).FieldName == "TOTALE") {
            TColumn& c = Righe->Columns(i);
            const std::string titolo = c.Title;
            c.Title = "Imponibile";
            std::string l = TestoGriglia(*Righe);
            c.Title = titolo;
            return l;
        }
    // Reached only when the grid has no TOTALE column; there is then no title to neutralise.
    return TestoGriglia(*Righe);
}

// Switches the grid to the layout of the current document's name. Going from name 3 to name 5, it
// first saves the user's changes under 3, then reads and applies the layout of 5.
void TFDocumentiAccompagnatori::LayoutDelNome() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    // With the same name the grid is left alone, so widths and positions changed by the user are
    // not undone each time this is called.
    if (nome == layoutNome_) return;
    // Has to run before the two assignments below, because it writes under layoutNome_ and
    // layoutTipo_; after them the old columns would be saved under the new name.
    ConservaLayout();
    layoutNome_ = nome;
    layoutTipo_ = doc_.Testa().ID_TIPODOC();
    std::string l;
    if (nome > 0) {
        try {
            l = LayoutNomeDoc(amb_.Documento.Rec, nome);
        } catch (const std::exception& e) {
            // A failed read only warns. The text stays empty, so the grid falls back on the drawn
            // layout and the document can still be used.
            Avvisa(std::string("Impossibile leggere la disposizione delle colonne del documento:\n") + e.what());
        }
    }
    ApplicaTestoGriglia(*Righe, l.empty() ? layoutDisegnato_ : l);
    // The text is taken again from the grid and not from the stored string, which may be empty or
    // worded differently. ConservaLayout then compares two texts made in the same way and sees
    // only what changed afterwards.
    layoutMostrato_ = LayoutRighe();
}

// Writes only when there is a real document name, numbered from 1, and when the grid differs from
// what was last shown or saved. Viewing documents without touching the columns therefore writes
// nothing.
void TFDocumentiAccompagnatori::ConservaLayout() {
    if (layoutNome_ < 1) return;
    const std::string l = LayoutRighe();
    if (l == layoutMostrato_) return;
    try {
        ScriviLayoutNomeDoc(amb_.Documento.Rec, layoutNome_, layoutTipo_, l);
        // Updated only after the write has succeeded, so a failed save still counts as a
        // difference and is tried again at the next change of name or on closing.
        layoutMostrato_ = l;
    } catch (const std::exception& e) {
        // The error stops here as a message. This method also runs from OnClose, where an
        // exception would keep the remaining close steps from running.
        Avvisa(std::string("Impossibile salvare la disposizione delle colonne del documento:\n") + e.what());
    }
}

// The left edge is worked out from the label's present width: in a frame 200 wide, a label of 80
// goes to 115 and ends at 195, 5 short of the border. It has to be called again whenever the text
// changes the width; the constructor ties it to OnShow as well. A label without a parent is left
// where it is.
void TFDocumentiAccompagnatori::AllineaTotali() {
    // Right-aligned labels keep their right edge as the figures change.
    for (TLabel* l : {TOTALEFATTURA, TOTALEDAPAGARE})
        if (const TControl* cornice = l->Parent()) l->SetLeft(cornice->Width() - l->Width() - 5);
}

// The base class does the work on the three labels it is given. The qualified name is needed
// because this method hides the base's one of the same name.
void TFDocumentiAccompagnatori::EtichetteSpese() { TFDocumento::EtichetteSpese(LabSP1, LabSP2, LabSP3); }

// Shows the order and public administration tabs according to the settings. With only the order
// setting on, the document and order tabs show. With neither, or with no settings to read, no tab
// shows, and the document's page is still the active one.
void TFDocumentiAccompagnatori::SchedeDOC() {
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    const bool ordine = v && v->nOrdCli() == 1, pa = v && v->Scheda_PA() == 1;
    // The document's own page always shows; its tab only beside another.
    TabDoc->SetTabVisible(ordine || pa);
    TabOrdine->SetTabVisible(ordine);
    TabPA->SetTabVisible(pa);
    // Chosen after the tabs are set, so the active page cannot be one that has just been hidden.
    cxPageNum->SetActivePage(TabDoc);
}

// The setting is read at each call and not kept, so a change in the preferences takes effect the
// next time someone asks. Without settings the transport sheet counts as not in use.
bool TFDocumentiAccompagnatori::SchedaInUso() const {
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    return v && v->SchedaTrasporto() == 1;
}

// Shows or hides the transport sheet's button and closes the gap in the button row. With buttons
// 80 wide starting at 4, the third visible one stands at 168: that is the sheet's button when in
// use, otherwise the additional data one. The list in the loop is the order on screen, from left
// to right.
void TFDocumentiAccompagnatori::PaginaScheda() {
    const bool scheda = SchedaInUso();
    BtnPagScheda->SetVisible(scheda);
    int x = BtnPagArticoli->Left();
    for (TSpeedButton* b : {BtnPagArticoli, BtnPagSpedizione, BtnPagScheda, BtnPagAggiuntivi, BtnPagSpese, BtnPagProfessionista,
                            BtnPagReport}) {
        if (!b->Visible()) continue;
        b->SetLeft(x);
        x += b->Width() + 2;
    }
    // If the sheet is switched off while its page is open, the editor goes to the articles. It
    // does so through PaginaClick, so that the pressed button and the page stay in step.
    if (!scheda && Pagine->ActivePage() == PagScheda) PaginaClick(BtnPagArticoli);
    if (scheda) ST_CaricaUtenti();
}

void TFDocumentiAccompagnatori::ST_CaricaUtenti() {
    // The text is set aside while the list is rebuilt and put back at the end, so a compiler's
    // name already written survives, even one that is not among the users.
    const std::string scritto = COMPILATORE->Text();
    COMPILATORE->Items().Clear();
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        // Users without a name are left out, and the order ignores case. Names are trimmed when
        // added, so padding from the database does not end up in the text.
        zel::db::Statement s(tr, "Select UTENTE From UTENTI Where UTENTE Is Not Null Order By Upper(UTENTE)");
        while (s.Next()) COMPILATORE->Items().Add(zel::Trim(s.GetString(0)));
    });
    COMPILATORE->SetText(scritto);
}

void TFDocumentiAccompagnatori::PreferenzeClick() { Cassetto(); }

TFDocumentiAccompagnatori::~TFDocumentiAccompagnatori() {
    // The document search goes with its editor.
    if (auto* r = dynamic_cast<TFRicercaDocAcc*>(IstanzaFinestra("TFRicercaDocAcc"))) {
        // The search window is told to forget the editor before it closes, so nothing it does
        // while closing can reach an editor that is being destroyed.
        r->SetEditor(nullptr);
        r->Close();
    }
    // So does the template preview, which puts its rows into this editor.
    if (auto* p = dynamic_cast<TFTemplateDocPreview*>(IstanzaFinestra("TFTemplateDocPreview"))) p->Sgancia();
    // The handler uses this form, so it is removed before the data source is detached and the rows
    // go. The datasets are members and are destroyed right after this body, hence the data sources
    // let go of them here.
    righe_.AfterScroll = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
    if (DsScadenze) DsScadenze->SetDataSet(nullptr);
    reportDet_.AfterScroll = nullptr;
    if (DsReportDet) DsReportDet->SetDataSet(nullptr);
}

// Finds the page by the button that was pressed; a sender that is not one of the seven changes
// nothing. It is also called directly by PaginaScheda, not only by a click.
void TFDocumentiAccompagnatori::PaginaClick(TObject* Sender) {
    TSpeedButton* bottoni[] = {BtnPagArticoli, BtnPagSpedizione, BtnPagScheda, BtnPagAggiuntivi, BtnPagSpese,
                               BtnPagProfessionista, BtnPagReport};
    // The two arrays run in parallel: the button at a position opens the page at the same
    // position. A new page needs an entry at the same place in both, and the loop's bound raised
    // to match.
    TTabSheet* pagine[] = {PagArticoli, PagSpedizione, PagScheda, PagAggiuntivi, PagSpese, PagProfessionista, PagReport};
    for (int k = 0; k < 7; ++k)
        if (Sender == bottoni[k]) {
            // Pressed explicitly because the call may come from code, in which case no click has
            // put the button down.
            bottoni[k]->SetDown(true);
            Pagine->SetActivePage(pagine[k]);
        }
}

}  // namespace zelvora
