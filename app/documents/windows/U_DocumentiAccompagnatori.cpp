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

ZEL_FORM(U_DocumentiAccompagnatori)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFDocumentiAccompagnatori::Classe), true);

TAmbienteDocumenti& Ambiente() {
    static TAmbienteDocumenti a;
    return a;
}

std::string Euro(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
// A price or an amount as the user may type it back (up to four decimals).
std::string Prezzo(zel::Currency c) { return zel::FormatCurr("#,##0.00##", c); }
std::string Quantita(zel::Currency c) { return zel::FormatCurr("0.###", c); }
std::string Cifra(zel::Currency c) { return c.IsZero() ? "" : zel::FormatCurr("#,##0.00##", c); }

const char* const kAgg = "DOCDET_AGG";

// The head's keys and the entry line's, as the searches and the lists write them.
const char* const kChiavi[] = {"ID_CLI", "ID_AAA", "ID_NOMEDOC", "ID_LISTINO", "ID_IVA", "ID_PAG", "ID_CT", "PORTO",
                               "TRASP", "ID_AGE", "ID_BAN", "ID_SPE", "RIGA_ID_IVA", "SP1_IVA", "SP2_IVA", "SP3_IVA",
                               "ID_AD1", "ID_AD2", "ID_AD3", "ID_AD4", "ID_RIV", "ID_CASSA", "ID_SPESE_P",
                               "RIV_ID_IVA", "CASSA_ID_IVA", "SPESE_P_ID_IVA", "ID_PAG30", "ID_CAUS"};

// The extra columns the company added to the rows; none when the table cannot be read.
std::vector<TColonnaAggiuntiva> ColonneRighe(const TAmbienteRecord& rec) {
    return ColonneAggiuntiveRighe(rec.Dati);
}

zel::db::FieldDefs CampiRighe(const std::vector<TColonnaAggiuntiva>& agg) {
    zel::db::FieldDefs d{{"ORD", zel::db::FieldType::Integer},
                         {"CODA", zel::db::FieldType::String},
                         {"DESCRIZIONE", zel::db::FieldType::String},
                         {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                         {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                         {"SCONTO", zel::db::FieldType::String},
                         {"TOTALE", zel::db::FieldType::Numeric, 0, 4},
                         {"IVA", zel::db::FieldType::String},
                         {"ID_AAA", zel::db::FieldType::Integer},
                         {"ID_LOTTO", zel::db::FieldType::Integer},
                         {"CS", zel::db::FieldType::String},
                         {"LOTTO", zel::db::FieldType::String},
                         {"NSERIE", zel::db::FieldType::String},
                         {"LOTTO_DATA", zel::db::FieldType::Date},
                         {"LOTTO_ALTRO", zel::db::FieldType::String},
                         {"ID_UM", zel::db::FieldType::Integer}};
    // Typed as the card types them: text, read back by the extra-data writer.
    for (const TColonnaAggiuntiva& c : agg) d.push_back({c.Nome, zel::db::FieldType::String});
    return d;
}

zel::db::FieldDefs CampiScelte() {
    zel::db::FieldDefs d;
    for (const char* c : kChiavi) d.push_back({c, zel::db::FieldType::Integer});
    return d;
}

// The price a row shows, as the document types its prices.
zel::Currency PrezzoRiga(const rDOCDET& r, int IVAINC) {
    return zel::Currency::FromDouble(IVAINC != 0 ? r.PREZZOIVATO() : r.PREZZO());
}

int Valore(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// The transport sheet's texts: the box of the same name, the sheet's reader and setter.
struct TCampoScheda {
    const char* nome;
    const std::string& (rSCHEDA_TRASPORTO::*leggi)() const;
    void (rSCHEDA_TRASPORTO::*scrivi)(const std::string&);
};
#define ZEL_CAMPO_SCHEDA(N) TCampoScheda{#N, &rSCHEDA_TRASPORTO::N, &rSCHEDA_TRASPORTO::Set##N}
const TCampoScheda kCampiScheda[] = {
    ZEL_CAMPO_SCHEDA(VET_RAG), ZEL_CAMPO_SCHEDA(VET_INDI), ZEL_CAMPO_SCHEDA(VET_TEL), ZEL_CAMPO_SCHEDA(VET_EMAIL),
    ZEL_CAMPO_SCHEDA(VET_PIVA), ZEL_CAMPO_SCHEDA(VET_ALBO), ZEL_CAMPO_SCHEDA(COM_RAG), ZEL_CAMPO_SCHEDA(COM_INDI),
    ZEL_CAMPO_SCHEDA(COM_TEL), ZEL_CAMPO_SCHEDA(COM_EMAIL), ZEL_CAMPO_SCHEDA(COM_PIVA), ZEL_CAMPO_SCHEDA(CAR_RAG),
    ZEL_CAMPO_SCHEDA(CAR_INDI), ZEL_CAMPO_SCHEDA(CAR_TEL), ZEL_CAMPO_SCHEDA(CAR_EMAIL), ZEL_CAMPO_SCHEDA(CAR_PIVA),
    ZEL_CAMPO_SCHEDA(PRO_RAG), ZEL_CAMPO_SCHEDA(PRO_INDI), ZEL_CAMPO_SCHEDA(PRO_TEL), ZEL_CAMPO_SCHEDA(PRO_EMAIL),
    ZEL_CAMPO_SCHEDA(PRO_PIVA), ZEL_CAMPO_SCHEDA(TIPOLOGIA), ZEL_CAMPO_SCHEDA(LUOGO_CARICO), ZEL_CAMPO_SCHEDA(LUOGO_SCARICO),
    ZEL_CAMPO_SCHEDA(LUOGO_COMPILAZIONE), ZEL_CAMPO_SCHEDA(DICHIARAZIONI), ZEL_CAMPO_SCHEDA(OSSERVAZIONI), ZEL_CAMPO_SCHEDA(ISTRUZIONI),
};
#undef ZEL_CAMPO_SCHEDA
}  // namespace

void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb) { Ambiente() = std::move(amb); }
const TAmbienteDocumenti& AmbienteDocumenti() { return Ambiente(); }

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
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDocumentiAccompagnatori", zel::forms::U_DocumentiAccompagnatori, "TShapedForm");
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
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    DsScadenze->SetDataSet(&scadenze_);
    DsReportDet->SetDataSet(&reportDet_);
    // The selected additional report: its mark on the check box, its file chosen below.
    reportDet_.AfterScroll = [this](zel::db::Dataset&) {
        if (reportDet_.IsEmpty()) return;
        const std::string file = reportDet_.FieldByName("REPORT").AsString();
        mostraReportDet_ = true;
        cxReportDetStampa->SetChecked(reportDet_.FieldByName("STAMPA").AsString() == "Sì");
        mostraReportDet_ = false;
        for (int k = 0; k < cxReportDet->Items().Count(); ++k)
            if (zel::SameText(cxReportDet->Items()[k], file)) cxReportDet->SetItemIndex(k);
    };
    // A row selected by the user comes into the entry line, to be changed there.
    righe_.AfterScroll = [this](zel::db::Dataset&) {
        MostraLotto();
        if (!carica_ && doc_.Stato() != TStatoDoc::stBrowse && !righe_.IsEmpty()) RigaInLinea(righe_.RecNo() - 1);
    };
    Righe->OnCellClick = [this](TColumn&) {
        if (doc_.Stato() != TStatoDoc::stBrowse && !righe_.IsEmpty()) RigaInLinea(righe_.RecNo() - 1);
    };
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    scelte_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Cliente(Valore(f));
    });
    scelte_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_) ProponiArticolo(Valore(f));
    });
    for (const char* c : kChiavi) {
        const std::string nome = c;
        if (nome == "ID_CLI" || nome == "ID_AAA" || nome == "RIGA_ID_IVA") continue;
        scelte_.FieldByName(nome).SetOnChange([this, nome](zel::db::Field f) {
            if (!carica_) SceltaTestata(nome, Valore(f));
        });
    }
    if (TFComuniForm* c = FComuni()) {
        CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
        RigaArticolo->SetRepositoryItem(c->Item("cxPopAAA"));
        AGENTE->SetRepositoryItem(c->Item("cxPopAGENTI"));
        BANCA->SetRepositoryItem(c->Item("cxPopBAN"));
        VETTORE->SetRepositoryItem(c->Item("cxPopSPED"));
        ID_NOMEDOC->SetRepositoryItem(c->Lookup("LkDocumenti"));
        ID_LISTINO->SetRepositoryItem(c->Lookup("LKListini"));
        ID_PAG->SetRepositoryItem(c->Lookup("LkPagamenti"));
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
    righe_.FieldByName("ID_UM").SetOnChange([this](zel::db::Field f) {
        if (carica_ || righe_.IsEmpty() || doc_.Stato() == TStatoDoc::stBrowse) return;
        const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
        if (righe_.State() != zel::db::DataSetState::Insert && i < doc_.Righe().size())
            doc_.CambiaUM(i, f.IsNull() ? 0 : f.AsInteger());
    });
    Righe->SetReadOnly(false);
    DsRighe->SetAutoEdit(true);
    {
        TAmbienteMagazzino m = AmbienteMagazzino();
        m.Record = amb_.Documento.Rec;
        FCTRLLotto = new TFCTRLLotto(this, m);
        FCTRLLotto->SetGriglia(Righe, "DOCDET");
        FCTRLLotto->SetmodalitaDefault(TModalitaLotto::mdPositivi);
        for (const char* c : {"LOTTO", "NSERIE", "LOTTO_DATA", "LOTTO_ALTRO"})
            FCTRLLotto->ServiColonna(c, std::string(c) == "LOTTO_DATA" ? "DATA" : std::string(c) == "LOTTO_ALTRO" ? "ALTRO" : c);
        // What the chooser writes into a row goes into the document's rows at once.
        righe_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) {
            if (!carica_) LottoDaGriglia();
        });
        righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field) {
            if (!carica_) LottoDaGriglia();
        });
        righe_.AfterPost = [this](zel::db::Dataset&) { appesa_ = -1; };
    }
    if (!agg_.empty()) {
        for (const TColonnaAggiuntiva& c : agg_) {
            TColumn& col = Righe->AddColumn(c.Nome, c.Descrizione, c.Editor == TEditorAggiuntivo::Memo ? 100 : 80);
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
    btnFatturaPA->SetVisible(amb_.Debug);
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
        if (chiudi) chiudi(Sender, Action);
        if (TForm* p = IstanzaFinestra("TFCassettoDocAcc")) p->Close();
    };
    OnShow = [mostra = OnShow, this](TObject* Sender) {
        if (mostra) mostra(Sender);
        AllineaTotali();
    };
    layoutDisegnato_ = LayoutRighe();
    OnClose = [chiudi = OnClose, this](TObject* Sender, TCloseAction& Action) {
        ConservaLayout();
        if (chiudi) chiudi(Sender, Action);
    };
    Mostra();
}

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
    return TestoGriglia(*Righe);
}

void TFDocumentiAccompagnatori::LayoutDelNome() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    if (nome == layoutNome_) return;
    ConservaLayout();
    layoutNome_ = nome;
    layoutTipo_ = doc_.Testa().ID_TIPODOC();
    std::string l;
    if (nome > 0) {
        try {
            l = LayoutNomeDoc(amb_.Documento.Rec, nome);
        } catch (const std::exception& e) {
            Avvisa(std::string("Impossibile leggere la disposizione delle colonne del documento:\n") + e.what());
        }
    }
    ApplicaTestoGriglia(*Righe, l.empty() ? layoutDisegnato_ : l);
    layoutMostrato_ = LayoutRighe();
}

void TFDocumentiAccompagnatori::ConservaLayout() {
    if (layoutNome_ < 1) return;
    const std::string l = LayoutRighe();
    if (l == layoutMostrato_) return;
    try {
        ScriviLayoutNomeDoc(amb_.Documento.Rec, layoutNome_, layoutTipo_, l);
        layoutMostrato_ = l;
    } catch (const std::exception& e) {
        Avvisa(std::string("Impossibile salvare la disposizione delle colonne del documento:\n") + e.what());
    }
}

void TFDocumentiAccompagnatori::AllineaTotali() {
    // Right-aligned labels keep their right edge as the figures change.
    for (TLabel* l : {TOTALEFATTURA, TOTALEDAPAGARE})
        if (const TControl* cornice = l->Parent()) l->SetLeft(cornice->Width() - l->Width() - 5);
}

void TFDocumentiAccompagnatori::EtichetteSpese() { TFDocumento::EtichetteSpese(LabSP1, LabSP2, LabSP3); }

void TFDocumentiAccompagnatori::SchedeDOC() {
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    const bool ordine = v && v->nOrdCli() == 1, pa = v && v->Scheda_PA() == 1;
    // The document's own page always shows; its tab only beside another.
    TabDoc->SetTabVisible(ordine || pa);
    TabOrdine->SetTabVisible(ordine);
    TabPA->SetTabVisible(pa);
    cxPageNum->SetActivePage(TabDoc);
}

bool TFDocumentiAccompagnatori::SchedaInUso() const {
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    return v && v->SchedaTrasporto() == 1;
}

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
    if (!scheda && Pagine->ActivePage() == PagScheda) PaginaClick(BtnPagArticoli);
    if (scheda) ST_CaricaUtenti();
}

void TFDocumentiAccompagnatori::ST_CaricaUtenti() {
    const std::string scritto = COMPILATORE->Text();
    COMPILATORE->Items().Clear();
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select UTENTE From UTENTI Where UTENTE Is Not Null Order By Upper(UTENTE)");
        while (s.Next()) COMPILATORE->Items().Add(zel::Trim(s.GetString(0)));
    });
    COMPILATORE->SetText(scritto);
}

void TFDocumentiAccompagnatori::PreferenzeClick() { Cassetto(); }

TFDocumentiAccompagnatori::~TFDocumentiAccompagnatori() {
    // The document search goes with its editor.
    if (auto* r = dynamic_cast<TFRicercaDocAcc*>(IstanzaFinestra("TFRicercaDocAcc"))) {
        r->SetEditor(nullptr);
        r->Close();
    }
    // So does the template preview, which puts its rows into this editor.
    if (auto* p = dynamic_cast<TFTemplateDocPreview*>(IstanzaFinestra("TFTemplateDocPreview"))) p->Sgancia();
    righe_.AfterScroll = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
    if (DsScadenze) DsScadenze->SetDataSet(nullptr);
    reportDet_.AfterScroll = nullptr;
    if (DsReportDet) DsReportDet->SetDataSet(nullptr);
}

void TFDocumentiAccompagnatori::PaginaClick(TObject* Sender) {
    TSpeedButton* bottoni[] = {BtnPagArticoli, BtnPagSpedizione, BtnPagScheda, BtnPagAggiuntivi, BtnPagSpese,
                               BtnPagProfessionista, BtnPagReport};
    TTabSheet* pagine[] = {PagArticoli, PagSpedizione, PagScheda, PagAggiuntivi, PagSpese, PagProfessionista, PagReport};
    for (int k = 0; k < 7; ++k)
        if (Sender == bottoni[k]) {
            bottoni[k]->SetDown(true);
            Pagine->SetActivePage(pagine[k]);
        }
}

void TFDocumentiAccompagnatori::CaricaReport(bool sempre) {
    const rDOCMAST& t = doc_.Testa();
    const std::pair<int, int> chiave{t.ID_NOMEDOC(), t.ID_TIPODOC()};
    if (!sempre && chiave == reportMostrati_) return;
    reportMostrati_ = chiave;
    std::vector<std::string> report;
    TSceltaReport scelta;
    try {
        if (amb_.Stampa) report = amb_.Stampa->ReportDisponibili(t.ID_TIPODOC());
        if (t.ID_NOMEDOC() > 0) scelta = LeggiSceltaReport(amb_.Documento.Rec, t.ID_NOMEDOC());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non letti\n") + e.what());
    }
    const std::vector<std::string> tipo = report;  // the type's templates, for the additional ones
    // A name's template no longer among the type's is shown all the same, to be changed.
    std::vector<std::string> mail = report;
    if (!scelta.REPORT.empty() && std::none_of(report.begin(), report.end(), [&](const std::string& r) {
            return zel::SameText(r, scelta.REPORT);
        }))
        report.insert(report.begin(), scelta.REPORT);
    mail.insert(mail.begin(), "");  // none: the print template
    if (!scelta.REPORT_MAIL.empty() && std::none_of(mail.begin(), mail.end(), [&](const std::string& r) {
            return zel::SameText(r, scelta.REPORT_MAIL);
        }))
        mail.push_back(scelta.REPORT_MAIL);
    const auto mostra = [](TComboBox* c, const std::vector<std::string>& voci, const std::string& scelto) {
        c->Items().Assign(voci);
        c->SetItemIndex(-1);
        for (std::size_t k = 0; k < voci.size(); ++k)
            if (zel::SameText(voci[k], scelto)) c->SetItemIndex(static_cast<int>(k));
    };
    const std::string file = cxReportDet->ItemIndex() < 0 ? std::string() : cxReportDet->Items()[cxReportDet->ItemIndex()];
    mostra(cxReportDet, tipo, file);
    mostra(cxReport, report, scelta.REPORT);
    mostra(cxREPORT_MAIL, mail, scelta.REPORT_MAIL);
    CaricaReportDet(ReportDetScelto());
}

void TFDocumentiAccompagnatori::CaricaReportDet(int scelto) {
    const int nome = doc_.Testa().ID_NOMEDOC();
    std::vector<TReportAggiuntivo> righe;
    try {
        if (nome > 0) righe = LeggiReportAggiuntivi(amb_.Documento.Rec, nome);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivi non letti\n") + e.what());
    }
    reportDet_.EmptyDataSet();
    for (const TReportAggiuntivo& r : righe)
        reportDet_.LoadRow({zel::db::Value(r.ID_REPORT), zel::db::Value(r.REPORT),
                            zel::db::Value(std::string(r.STAMPA == 1 ? "Sì" : ""))});
    reportDet_.First();
    if (scelto > 0) reportDet_.Locate("ID_REPORT", zel::db::Value(scelto));
    mostraReportDet_ = true;
    cxReportDetStampa->SetChecked(!reportDet_.IsEmpty() && reportDet_.FieldByName("STAMPA").AsString() == "Sì");
    mostraReportDet_ = false;
    cxReportDetStampa->SetEnabled(!reportDet_.IsEmpty());
    BtnReportDetElimina->SetEnabled(!reportDet_.IsEmpty());
}

void TFDocumentiAccompagnatori::ReportDropDown() { CaricaReport(true); }

void TFDocumentiAccompagnatori::ReportChange() { ScegliReport(*cxReport, ScegliReportNome, true); }

void TFDocumentiAccompagnatori::ReportMailChange() { ScegliReport(*cxREPORT_MAIL, ScegliReportMailNome, false); }

// The template chosen in `lista` becomes the name's; the lists are read again when the
// choice fails, and after a print choice always (the e-mail template may have followed).
void TFDocumentiAccompagnatori::ScegliReport(TComboBox& lista,
                                             void (*scegli)(const TAmbienteRecord&, int, const std::string&),
                                             bool rileggi) {
    const int k = lista.ItemIndex(), nome = doc_.Testa().ID_NOMEDOC();
    if (k < 0) return;
    if (nome < 1) {
        Avvisa("Scegliere il tipo di documento prima del suo report");
        CaricaReport(true);
        return;
    }
    try {
        scegli(amb_.Documento.Rec, nome, lista.Items()[k]);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non salvato\n") + e.what());
        rileggi = true;
    }
    if (rileggi) CaricaReport(true);
}

void TFDocumentiAccompagnatori::ReportAnteprimaClick() { Anteprima(false); }

void TFDocumentiAccompagnatori::ReportStampaClick() {
    const TEsitoOperazione e = StampaDocumento(amb_.Stampa, doc_.Testa().ID_DOC());
    Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::ReportModificaClick() {
    const rDOCMAST& t = doc_.Testa();
    if (!amb_.Stampa) {
        Avvisa("Il motore dei report non è presente in questo programma");
        return;
    }
    const int k = cxReport->ItemIndex();
    try {
        amb_.Stampa->Modifica(t.ID_TIPODOC(), k < 0 ? std::string() : cxReport->Items()[k], std::max(0, t.ID_DOC()));
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

int TFDocumentiAccompagnatori::ReportDetScelto() {
    return reportDet_.IsEmpty() ? 0 : reportDet_.FieldByName("ID_REPORT").AsInteger();
}

std::string TFDocumentiAccompagnatori::ReportDetFile() {
    const int k = cxReportDet->ItemIndex();
    if (k < 0) {
        Avvisa("Scegliere un report");
        return {};
    }
    return cxReportDet->Items()[k];
}

void TFDocumentiAccompagnatori::ReportDetDropDown() {
    const int k = cxReportDet->ItemIndex();
    const std::string file = k < 0 ? std::string() : cxReportDet->Items()[k];
    std::vector<std::string> voci;
    try {
        if (amb_.Stampa) voci = amb_.Stampa->ReportDisponibili(doc_.Testa().ID_TIPODOC());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non letti\n") + e.what());
    }
    cxReportDet->Items().Assign(voci);
    cxReportDet->SetItemIndex(-1);
    for (std::size_t i = 0; i < voci.size(); ++i)
        if (zel::SameText(voci[i], file)) cxReportDet->SetItemIndex(static_cast<int>(i));
}

void TFDocumentiAccompagnatori::ReportDetStampaClick() {
    if (mostraReportDet_) return;
    const int id = ReportDetScelto();
    if (id < 1) return;
    try {
        ImpostaStampaReportAggiuntivo(amb_.Documento.Rec, id, cxReportDetStampa->Checked());
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non salvato\n") + e.what());
    }
    CaricaReportDet(id);
}

void TFDocumentiAccompagnatori::ReportDetEliminaClick() {
    const int id = ReportDetScelto();
    if (id < 1) return;
    try {
        CancellaReportAggiuntivo(amb_.Documento.Rec, id);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non tolto\n") + e.what());
    }
    CaricaReportDet();
}

void TFDocumentiAccompagnatori::ReportDetAggiungiClick() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    if (nome < 1) {
        Avvisa("Scegliere il tipo di documento prima del suo report");
        return;
    }
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    int id = 0;
    try {
        id = AggiungiReportAggiuntivo(amb_.Documento.Rec, nome, file);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report aggiuntivo non salvato\n") + e.what());
    }
    CaricaReportDet(id);
}

void TFDocumentiAccompagnatori::ReportDetAnteprimaClick() {
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    if (const TEsitoOperazione e = AnteprimaReportDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), file); !e.Fatto)
        Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::ReportDetStampaDocClick() {
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    Avvisa(StampaReportDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), file).Messaggio);
}

void TFDocumentiAccompagnatori::ReportDetModificaClick() {
    if (!amb_.Stampa) {
        Avvisa("Il motore dei report non è presente in questo programma");
        return;
    }
    const std::string file = ReportDetFile();
    if (file.empty()) return;
    try {
        amb_.Stampa->Modifica(doc_.Testa().ID_TIPODOC(), file, std::max(0, doc_.Testa().ID_DOC()));
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
}

std::string TFDocumentiAccompagnatori::CodiceDestinatario() {
    const std::string delDocumento = doc_.Testa().DES_CODICE_UNIVOCO_UFFICIO();
    std::string destinazione;
    if (zel::Trim(delDocumento).empty() && doc_.Testa().ID_DES() >= 1)
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select CODICE_UNIVOCO_UFFICIO From DESTINAS Where ID_DES = :D");
            s.Set("D", doc_.Testa().ID_DES());
            if (s.Next() && !s.IsNull(0)) destinazione = s.GetString(0);
        });
    return CodiceDestinatarioDocumento(delDocumento, destinazione);
}

void TFDocumentiAccompagnatori::MostraChiave(TLookupEdit* e, const char* campo, int valore) {
    scelte_.FieldByName(campo).SetValue(valore > 0 || (valore == 0 && (e == PORTO || e == TRASP))
                                            ? zel::db::Value(valore)
                                            : zel::db::Value());
    // A key added elsewhere since the list was read: the list is read again.
    if (valore > 0 && e->Text().empty() && e->RepositoryItem())
        if (TFComuniForm* c = FComuni()) {
            c->Lookup(e->RepositoryItem()->Name());
            e->SetKeyValue(zel::db::Value(valore));
        }
}

void TFDocumentiAccompagnatori::Mostra() {
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    const bool modifica = doc_.Stato() != TStatoDoc::stBrowse;
    BtnTemplateDoc->SetVisible(amb_.Debug && modifica);
    CaricaReport(false);
    // The head's extra boxes read again for another document, or once it is saved or
    // abandoned; never while typed into.
    if (aggTesta_ && !aggTesta_->Colonne().empty()) {
        const std::pair<int, bool> agg{t.ID_DOC(), !modifica};
        if (agg != aggMostrati_) {
            aggMostrati_ = agg;
            try {
                aggTesta_->Mostra(std::max(0, t.ID_DOC()));
            } catch (const std::exception& e) {
                Avvisa(std::string("Dati aggiuntivi del documento non letti\n") + e.what());
            }
        }
        sB->SetEnabled(modifica);
    }
    NUMDOC->SetText(t.NUMDOC() > 0 ? std::to_string(t.NUMDOC()) : "");
    ALFADOC->SetCaption(t.ALFADOC());
    DATDOC->SetText(t.DATDOC() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATDOC()) : "");
    carica_ = true;
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_CLI").SetValue(t.ID_CLI() > 0 ? zel::db::Value(t.ID_CLI()) : zel::db::Value());
    MostraChiave(ID_NOMEDOC, "ID_NOMEDOC", t.ID_NOMEDOC());
    MostraChiave(ID_LISTINO, "ID_LISTINO", t.ID_LISTINO());
    MostraChiave(ID_IVA, "ID_IVA", t.ID_IVA());
    MostraChiave(ID_PAG, "ID_PAG", t.ID_PAG());
    MostraChiave(ID_PAG30, "ID_PAG30", t.ID_PAG30());
    MostraChiave(ID_CAUS, "ID_CAUS", t.ID_CAUS());
    MostraChiave(ID_CT, "ID_CT", t.ID_CT());
    MostraChiave(PORTO, "PORTO", t.PORTO());
    MostraChiave(TRASP, "TRASP", t.TRASP());
    MostraChiave(SP1_IVA, "SP1_IVA", t.SP1_IVA());
    MostraChiave(SP2_IVA, "SP2_IVA", t.SP2_IVA());
    MostraChiave(SP3_IVA, "SP3_IVA", t.SP3_IVA());
    const std::pair<TLookupEdit*, int> professionista[] = {
        {ID_AD1, t.ID_AD1()},         {ID_AD2, t.ID_AD2()},         {ID_AD3, t.ID_AD3()},
        {ID_AD4, t.ID_AD4()},         {ID_RIV, t.ID_RIV()},         {ID_CASSA, t.ID_CASSA()},
        {ID_SPESE_P, t.ID_SPESE_P()}, {RIV_ID_IVA, t.RIV_ID_IVA()}, {CASSA_ID_IVA, t.CASSA_ID_IVA()},
        {SPESE_P_ID_IVA, t.SPESE_P_ID_IVA()}};
    for (const auto& [e, v] : professionista) MostraChiave(e, e->Name().c_str(), v);
    scelte_.FieldByName("ID_AGE").SetValue(t.ID_AGE() > 0 ? zel::db::Value(t.ID_AGE()) : zel::db::Value());
    scelte_.FieldByName("ID_BAN").SetValue(t.ID_BAN() > 0 ? zel::db::Value(t.ID_BAN()) : zel::db::Value());
    scelte_.FieldByName("ID_SPE").SetValue(t.ID_SPE() > 0 ? zel::db::Value(t.ID_SPE()) : zel::db::Value());
    // A document in browse state gets no search and no list.
    if (!modifica) scelte_.Post();
    carica_ = false;
    DsScelte->SetAutoEdit(modifica);
    IVAINC->SetChecked(t.IVAINC() != 0);

    // What the keys stand for.
    RAGIONE->SetCaption("");
    CCC_INDIRIZZO->SetCaption("");
    CCC_PIVA->SetCaption("");
    carica_ = true;
    cxPB->SetChecked(false);
    carica_ = false;
    if (t.ID_CLI() > 0) {
        const TdbCliente c(rec, t.ID_CLI());
        carica_ = true;
        cxPB->SetChecked(c.PRINBOL() == 1);
        carica_ = false;
        RAGIONE->SetCaption(zel::Trim(c.RAG()));
        CCC_INDIRIZZO->SetCaption(zel::Trim(zel::Trim(c.INDI()) + " " + zel::Trim(c.CAP()) + " " + zel::Trim(c.LOCALITA()) +
                                            (zel::Trim(c.PROV()).empty() ? "" : " (" + zel::Trim(c.PROV()) + ")")));
        if (!zel::Trim(c.PIVA()).empty()) CCC_PIVA->SetCaption("P.Iva " + zel::Trim(c.PIVA()));
    }
    AGENTE_RAG->SetCaption(t.ID_AGE() > 0 ? zel::Trim(TDbAgente(rec, t.ID_AGE()).RAG()) : "");
    BANCA_DES->SetCaption("");
    if (t.ID_BAN() > 0) {
        const TDbBanca b(rec, t.ID_BAN());
        BANCA_DES->SetCaption(zel::Trim(zel::Trim(b.AGE()) + "  ABI " + zel::Trim(b.ABI()) + "  CAB " + zel::Trim(b.CAB())));
    }
    VETTORE_RAG->SetCaption(t.ID_SPE() > 0 ? zel::Trim(TDbVettori(rec, t.ID_SPE()).RAG()) : "");
    DES_RAG->SetCaption("");
    DES_INDIRIZZO->SetCaption("");
    if (t.ID_DES() > 0) {
        const TDbDestinazione d(rec, t.ID_DES());
        DES_RAG->SetCaption(zel::Trim(d.FRAG));
        DES_INDIRIZZO->SetCaption(zel::Trim(zel::Trim(d.FINDI) + " " + zel::Trim(d.FCAP) + " " + zel::Trim(d.FLOCALITA) +
                                            (zel::Trim(d.FPROV).empty() ? "" : " (" + zel::Trim(d.FPROV) + ")") + " " +
                                            zel::Trim(d.FNAZIONE)));
    }
    if (DES_TIPO_ORDINE->Items().Count() == 0)
        DES_TIPO_ORDINE->Items().Assign(std::vector<std::string>{"Ordine", "Contratto", "Convenzione"});
    // Any other kind reads as an order.
    DES_TIPO_ORDINE->SetItemIndex(t.DES_TIPO_ORDINE() >= 0 && t.DES_TIPO_ORDINE() <= 2 ? t.DES_TIPO_ORDINE() : 0);
    DES_TIPO_ORDINE->SetEnabled(modifica);

    // The typed fields, remembered as shown: a field typed into differs from it.
    const std::pair<TCustomEdit*, std::string> testi[] = {
        {SCONTO, zel::Trim(t.SCONTO())},
        {SCONTOC, Cifra(t.SCONTOC())},
        {DES_CUP, t.DES_CUP()},
        {DES_COD_CLIENTE, t.DES_COD_CLIENTE()},
        {DES_COD_COOP, t.DES_COD_COOP()},
        {DES_COD_SOCIO, t.DES_COD_SOCIO()},
        {DES_CODICE_UNIVOCO_UFFICIO, t.DES_CODICE_UNIVOCO_UFFICIO()},
        {DES_EDI_UNB, t.DES_EDI_UNB()},
        {DES_EDI_GLN_SOCIETA, t.DES_EDI_GLN_SOCIETA()},
        {DES_EDI_COD_NEG_GLOBALE, t.DES_EDI_COD_NEG_GLOBALE()},
        {DATACONS, t.DATACONS() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATACONS()) : ""},
        {ORACONS, t.ORACONS()},
        {COLLI, t.COLLI() != 0 ? std::to_string(t.COLLI()) : ""},
        {PESO, t.PESO().IsZero() ? "" : zel::FormatCurr("#,##0.###", t.PESO())},
        {ASPETTOEST, t.ASPETTOEST()},
        {VOLUME, t.VOLUME().IsZero() ? "" : zel::FormatCurr("#,##0.###", t.VOLUME())},
        {SP1, Cifra(t.SP1())},
        {SP2, Cifra(t.SP2())},
        {SP3, Cifra(t.SP3())},
        {SP1_PER, Cifra(t.SP1_PER())},
        {SP2_PER, Cifra(t.SP2_PER())},
        {SP3_PER, Cifra(t.SP3_PER())},
        {NOTE, t.NOTE()},
        {DATORD, t.DATORD() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATORD()) : ""},
        {NUMORD, t.NUMORD() != 0 ? std::to_string(t.NUMORD()) : ""},
        {ALFAORD, t.ALFAORD()},
        {CODICECOMMESSACONVENZIONE, t.CODICECOMMESSACONVENZIONE()},
        {CIG, t.CIG()},
        {CUP, t.CUP()},
        {AMMINISTRAZIONE, t.AMMINISTRAZIONE()},
        {AD1, Cifra(t.AD1())},
        {AD2, Cifra(t.AD2())},
        {AD3, Cifra(t.AD3())},
        {AD4, Cifra(t.AD4())},
        {AD1T, Cifra(t.AD1T())},
        {AD2T, Cifra(t.AD2T())},
        {AD3T, Cifra(t.AD3T())},
        {AD4T, Cifra(t.AD4T())},
        {RIV_P, Cifra(t.RIV_P())},
        {RIV_T, Cifra(t.RIV_T())},
        {CASSA_P, Cifra(t.CASSA_P())},
        {CASSA_T, Cifra(t.CASSA_T())},
        {SPESE_P_T, Cifra(t.SPESE_P_T())},
        {NUMDOC, NUMDOC->Text()},
        {SCONTO_CLI, zel::Trim(t.SCONTO_CLI())},
        {SCONTO_CLI_MAFAT, t.SCONTO_CLI_MAFAT().IsZero() ? "" : Euro(t.SCONTO_CLI_MAFAT())},
    };
    mostrati_.clear();
    for (const auto& [e, testo] : testi) {
        e->SetText(testo);
        e->SetReadOnly(!modifica);
        mostrati_[e] = e->Text();
    }
    DATDOC->SetReadOnly(!modifica);
    // The customer's discount stays as the customer gives it while the company puts it into the rows.
    const bool scontoFisso = doc_.ScontoClienteFisso();
    for (TEdit* e : {SCONTO_CLI, SCONTO_CLI_MAFAT}) e->SetReadOnly(!modifica || scontoFisso);
    carica_ = true;
    SCONTO_CLI_TIPO->SetChecked(t.SCONTO_CLI_TIPO() != 0);
    carica_ = false;
    SCONTO_CLI_TIPO->SetEnabled(modifica && !scontoFisso);
    cxPB->SetEnabled(modifica && t.ID_CLI() > 0);
    // The transport sheet as held (blank while there is none).
    const std::optional<rSCHEDA_TRASPORTO>& scheda = doc_.SchedaTrasporto();
    for (const TCampoScheda& c : kCampiScheda)
        if (auto* e = Find<TCustomEdit>(c.nome)) {
            e->SetText(scheda ? ((*scheda).*c.leggi)() : std::string());
            e->SetReadOnly(!modifica);
            mostrati_[e] = e->Text();
        }
    Q_PE->SetText(scheda && !scheda->Q_PE().IsZero() ? zel::FormatCurr("#,##0.###", scheda->Q_PE()) : "");
    DATA->SetText(scheda && scheda->DATA() ? zel::FormatDateTime("dd/mm/yyyy", *scheda->DATA()) : "");
    for (TEdit* e : {Q_PE, DATA}) {
        e->SetReadOnly(!modifica);
        mostrati_[e] = e->Text();
    }
    COMPILATORE->SetText(scheda ? scheda->COMPILATORE() : "");
    COMPILATORE->SetEnabled(modifica);
    if (t.ID_CLI() != contattiCliente_) CaricaContatti(false);
    TEL_DES->SetText(t.TEL_DES());
    EMAIL_DES->SetText(t.EMAIL_DES());
    for (TComboBox* c : {TEL_DES, EMAIL_DES}) c->SetEnabled(modifica);
    BtnAspetto->SetEnabled(modifica);
    Label33->SetCaption(doc_.RiferimentoFattura());
    if (!modifica) lbAspetto->SetVisible(false);
    // The recharge's and the fund's amounts are the totals' own.
    RIV_T->SetReadOnly(true);
    CASSA_T->SetReadOnly(true);
    TOTALE_PER_RITENUTA->SetCaption(Euro(zel::Currency::FromDouble(t.TOTALE_PER_RITENUTA())));

    carica_ = true;
    righe_.EmptyDataSet();
    appesa_ = -1;
    std::map<int, std::string> aliquote;
    for (std::size_t i = 0; i < doc_.Righe().size(); ++i) {
        const rDOCDET& r = doc_.Righe()[i];
        std::vector<zel::db::Value> v = ValoriRiga(i, aliquote);
        if (!agg_.empty()) {
            std::map<std::string, std::string> valori;
            if (r.ID_DOCDET() > 0) valori = ValoriAggiuntivi(*rec.Dati, kAgg, "ID_DOCDET", r.ID_DOCDET(), agg_);
            for (const TColonnaAggiuntiva& c : agg_) v.push_back(valori[c.Nome]);
        }
        righe_.LoadRow(std::move(v));
    }
    righe_.First();
    // The batch columns take the chooser while the document is edited, unless the
    // company types batches into the entry line (LottoVendita).
    LayoutDelNome();
    const bool sceltaLotto = modifica && !doc_.LottoInVendita();
    for (int i = 0; i < Righe->ColumnCount(); ++i) {
        TColumn& c = Righe->Columns(i);
        if (c.FieldName == "TOTALE") c.Title = t.IVAINC() != 0 ? "Importo" : "Imponibile";
        if (c.FieldName == "LOTTO" || c.FieldName == "NSERIE" || c.FieldName == "LOTTO_DATA" ||
            c.FieldName == "LOTTO_ALTRO")
            c.ReadOnly = !sceltaLotto;
        if (c.FieldName == "ID_UM") c.ReadOnly = !modifica;
    }
    Righe->ColumnsChanged();
    // The due dates of the document's journal entry.
    scadenze_.EmptyDataSet();
    if (t.FID_PN_DOC > 0)
        Lettura(rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select SCAD, IMPOR, Coalesce(PAGATO, 0) From SCADFA Where ID_PN = :P And "
                                     "Coalesce(ANNO, 0) = 0 Order By SCAD, ID_SCADFA");
            s.Set("P", t.FID_PN_DOC);
            while (s.Next())
                scadenze_.LoadRow({s.IsNull(0) ? zel::db::Value() : zel::db::Value(s.GetDateTime(0)),
                                   s.IsNull(1) ? zel::db::Value() : zel::db::Value(s.GetCurrency(1)),
                                   std::string(s.GetInt64(2) == 1 ? "Sì" : "")});
        });
    scadenze_.First();
    carica_ = false;
    MostraLotto();

    PAG_SCO->SetText(zel::Trim(t.PAG_SCO()));
    PAG_PER->SetText(t.PAG_PER().IsZero() ? "" : Euro(t.PAG_PER()) + " %");
    PAG_SP->SetText(t.PAG_SP().IsZero() ? "" : Euro(t.PAG_SP()));
    PAG_IVA->SetText(t.PAG_IVA() > 0 ? zel::Trim(TDbIVA(rec, t.PAG_IVA()).IV_A()) : "");
    BOLLO_IMP->SetCaption(t.BOLLO_IMP().IsZero() ? "" : Euro(t.BOLLO_IMP()));
    BOLLO_IVA->SetCaption(t.BOLLO_ID_IVA() > 0 && !t.BOLLO_IMP().IsZero() ? zel::Trim(TDbIVA(rec, t.BOLLO_ID_IVA()).IV_A())
                                                                         : "");
    if (t.ID_CLI() != semaforoCliente_) {
        semaforoCliente_ = t.ID_CLI();
        MostraSemaforoCliente(rec, t.ID_CLI(), *imgSemaforo);
    }
    for (ZelBitBtn* b : {BtnNoteCliente, BtnArticoliVenduti, BtnPagamentiCliente}) b->SetEnabled(t.ID_CLI() >= 1);
    MostraTotali();
    STATO->SetCaption(doc_.Stato() == TStatoDoc::stInsert ? "Nuovo documento"
                      : doc_.Stato() == TStatoDoc::stEdit ? "Modifica"
                                                          : "");
    // The send button says which way the document goes.
    BtnInvia->SetCaption(
        t.ID_DOC() > 0 && InvioElettronico(t.ID_TIPODOC(), CodiceDestinatario(), amb_.B2BAttivo && amb_.B2BAttivo())
            ? "Invia"
            : "Email");
    BtnNuovo->SetEnabled(!modifica);
    bOrdine->SetEnabled(doc_.Stato() == TStatoDoc::stInsert);
    bOrdineEcom->SetEnabled(doc_.Stato() == TStatoDoc::stInsert);
    BtnSalva->SetEnabled(modifica);
    BtnAnnulla->SetEnabled(modifica);
    BtnAggiungiRiga->SetEnabled(modifica);
    for (ZelBitBtn* b : {BtnSu, BtnGiu, BtnInsSu, BtnInsGiu, BtnRiordina}) b->SetVisible(modifica);
    if (!modifica) posizioneNuova_ = -1;
    BtnModificaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    BtnEliminaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    BtnModifica->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnCancella->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnStampa->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnAnteprima->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnInvia->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnNuovaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    BtnNumeratori->SetEnabled(t.ID_NOMEDOC() > 0);
    BtnRicercaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    btnFatturaPA->SetEnabled(t.ID_DOC() > 0);
    StiliStato({NUMDOC, DATDOC, SCONTO, SCONTOC, CLIENTE, AGENTE, BANCA, VETTORE, ID_NOMEDOC, ID_LISTINO, ID_IVA, ID_PAG,
                ID_PAG30, ID_CAUS, ID_CT, PORTO, TRASP, SP1, SP2, SP3, SP1_PER, SP2_PER, SP3_PER, SP1_IVA, SP2_IVA,
                SP3_IVA, DATACONS, ORACONS, COLLI, PESO, ASPETTOEST, VOLUME, TEL_DES, EMAIL_DES, NOTE, RigaArticolo,
                RigaDescrizione, RigaQuantita, RigaPrezzo, RigaSconto, RigaIva},
               Righe);
}

void TFDocumentiAccompagnatori::SceltaTestata(const std::string& campo, int v) {
    ImpostaTestata(campo, v);
    Mostra();
}

void TFDocumentiAccompagnatori::FocalizzaCampo(TWinControl* e) {
    // A field on a page the user is not looking at: its pages come forward first.
    const std::pair<TTabSheet*, TSpeedButton*> corpo[] = {{PagSpedizione, BtnPagSpedizione},
                                                          {PagScheda, BtnPagScheda},
                                                          {PagAggiuntivi, BtnPagAggiuntivi},
                                                          {PagSpese, BtnPagSpese},
                                                          {PagProfessionista, BtnPagProfessionista}};
    for (TWinControl* p = e->Parent(); p; p = p->Parent()) {
        auto* pagina = dynamic_cast<TTabSheet*>(p);
        if (!pagina || !pagina->PageControl()) continue;
        if (pagina->PageControl() != Pagine) pagina->PageControl()->SetActivePage(pagina);
        for (const auto& [q, b] : corpo)
            if (q == pagina) PaginaClick(b);
    }
    Focalizza(e);
}

bool TFDocumentiAccompagnatori::LeggiTestata() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return true;
    auto cambiato = [this](const TCustomEdit* e) {
        const auto it = mostrati_.find(e);
        return it == mostrati_.end() || it->second != e->Text();
    };
    // Everything is read first: nothing changes while a field cannot be read.
    std::vector<std::function<void()>> scrivi;
    struct TCampo {
        TEdit* e;
        std::string nome;
        bool intero;
        std::function<void(zel::Currency)> imposta;
    };
    rDOCMAST& t = doc_.Testa();
    bool totali = false;
    const TCampo numeri[] = {
        {NUMDOC, "N° documento", true, [&t](zel::Currency v) { t.SetNUMDOC(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {SCONTOC, "Sconto in cifre", false, [this](zel::Currency v) { doc_.ImpostaScontoCifra(v); }},
        {SP1, LabSP1->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(1, v); }},
        {SP2, LabSP2->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(2, v); }},
        {SP3, LabSP3->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(3, v); }},
        {SP1_PER, LabSP1->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(1, v); }},
        {SP2_PER, LabSP2->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(2, v); }},
        {SP3_PER, LabSP3->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(3, v); }},
        {COLLI, "N° colli", true, [&t](zel::Currency v) { t.SetCOLLI(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {NUMORD, "N° ordine", true, [&t](zel::Currency v) { t.SetNUMORD(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {PESO, "Peso", false, [this](zel::Currency v) { doc_.ImpostaPeso(v); }},
        {VOLUME, "Volume", false, [&t](zel::Currency v) { t.SetVOLUME(v); }},
        // The professional's page: the totals follow once everything is read.
        {AD1, "Accredito addebito 1 %", false, [&t, &totali](zel::Currency v) { t.SetAD1(v); totali = true; }},
        {AD2, "Accredito addebito 2 %", false, [&t, &totali](zel::Currency v) { t.SetAD2(v); totali = true; }},
        {AD3, "Accredito addebito 3 %", false, [&t, &totali](zel::Currency v) { t.SetAD3(v); totali = true; }},
        {AD4, "Accredito addebito 4 %", false, [&t, &totali](zel::Currency v) { t.SetAD4(v); totali = true; }},
        {AD1T, "Accredito addebito 1", false, [&t, &totali](zel::Currency v) { t.SetAD1T(v); totali = true; }},
        {AD2T, "Accredito addebito 2", false, [&t, &totali](zel::Currency v) { t.SetAD2T(v); totali = true; }},
        {AD3T, "Accredito addebito 3", false, [&t, &totali](zel::Currency v) { t.SetAD3T(v); totali = true; }},
        {AD4T, "Accredito addebito 4", false, [&t, &totali](zel::Currency v) { t.SetAD4T(v); totali = true; }},
        {RIV_P, "Rivalsa %", false, [&t, &totali](zel::Currency v) { t.SetRIV_P(v); totali = true; }},
        {CASSA_P, "Cassa %", false, [&t, &totali](zel::Currency v) { t.SetCASSA_P(v); totali = true; }},
        {SPESE_P_T, "Spese", false, [&t, &totali](zel::Currency v) { t.SetSPESE_P_T(v); totali = true; }},
    };
    for (const TCampo& c : numeri) {
        if (!cambiato(c.e)) continue;
        std::optional<zel::Currency> v;
        if (!Numero(c.e, c.nome, c.intero, v)) return false;
        // A field emptied is zero: the user took the value away.
        scrivi.push_back([c, v] { c.imposta(v.value_or(zel::Currency())); });
    }
    if (cambiato(SCONTO)) {
        std::string s;
        if (!ScontoTestata(SCONTO, s)) return false;
        scrivi.push_back([this, s] { doc_.ImpostaSconto(s); });
    }
    if (cambiato(SCONTO_CLI) || cambiato(SCONTO_CLI_MAFAT)) {
        const std::string s = zel::Trim(SCONTO_CLI->Text());
        if (!ScontoLeggibile(s) || s.size() > 20) {
            Avvisa("Valore non valido per Sc. cliente: " + s);
            FocalizzaCampo(SCONTO_CLI);
            return false;
        }
        std::optional<zel::Currency> soglia;
        if (!Numero(SCONTO_CLI_MAFAT, "per fattura magg di", false, soglia)) return false;
        scrivi.push_back([this, s, soglia] {
            doc_.ImpostaScontoCliente(s, soglia.value_or(zel::Currency()), doc_.Testa().SCONTO_CLI_TIPO() != 0);
        });
    }
    const struct {
        TEdit* e;
        const char* nome;
        void (rDOCMAST::*imposta)(const std::optional<zel::TDateTime>&);
    } date[] = {{DATACONS, "Data trasporto", &rDOCMAST::SetDATACONS}, {DATORD, "Data ordine", &rDOCMAST::SetDATORD}};
    for (const auto& c : date) {
        if (!cambiato(c.e)) continue;
        const std::string s = zel::Trim(c.e->Text());
        zel::TDateTime d{};
        if (!s.empty() && !zel::TryStrToDate(s, d)) {
            Avvisa(std::string("Data non valida per ") + c.nome + ": " + s);
            FocalizzaCampo(c.e);
            return false;
        }
        scrivi.push_back([&t, s, d, imposta = c.imposta] {
            (t.*imposta)(s.empty() ? std::nullopt : std::optional<zel::TDateTime>(d));
        });
    }
    if (cambiato(ORACONS)) {
        const std::optional<std::string> ora = OraTrasporto(ORACONS->Text());
        if (!ora) {
            Avvisa("Ora non valida per Ora trasporto: " + zel::Trim(ORACONS->Text()));
            Focalizza(ORACONS);
            return false;
        }
        scrivi.push_back([&t, o = *ora] { t.SetORACONS(o); });
    }
    // A contact cut to its column would reach nobody: refused whole.
    const struct {
        TComboBox* c;
        const char* nome;
        int lunghezza;
        void (rDOCMAST::*imposta)(const std::string&);
        std::string attuale;
    } contatti[] = {{TEL_DES, "Telefono destinatario", 20, &rDOCMAST::SetTEL_DES, t.TEL_DES()},
                    {EMAIL_DES, "E-mail destinatario", 60, &rDOCMAST::SetEMAIL_DES, t.EMAIL_DES()}};
    for (const auto& c : contatti) {
        const std::string s = zel::Trim(c.c->Text());
        if (s == zel::Trim(c.attuale)) continue;
        if (Taglia(s, c.lunghezza) != s) {
            Avvisa(std::string("Valore troppo lungo per ") + c.nome + " (massimo " + std::to_string(c.lunghezza) +
                   " caratteri): " + s);
            FocalizzaCampo(c.c);
            return false;
        }
        scrivi.push_back([&t, s, imposta = c.imposta] { (t.*imposta)(s); });
    }
    if (cambiato(ASPETTOEST)) scrivi.push_back([this, s = zel::Trim(ASPETTOEST->Text())] { doc_.ImpostaAspetto(s); });
    if (cambiato(NOTE)) scrivi.push_back([&t, s = NOTE->Text()] { t.SetNOTE(s); });
    // The order's series and the public administration's references (the record cuts them to their columns).
    const struct {
        TEdit* e;
        void (rDOCMAST::*imposta)(const std::string&);
    } testi[] = {{ALFAORD, &rDOCMAST::SetALFAORD},
                 {CODICECOMMESSACONVENZIONE, &rDOCMAST::SetCODICECOMMESSACONVENZIONE},
                 {CIG, &rDOCMAST::SetCIG},
                 {CUP, &rDOCMAST::SetCUP},
                 {AMMINISTRAZIONE, &rDOCMAST::SetAMMINISTRAZIONE},
                 {DES_CUP, &rDOCMAST::SetDES_CUP},
                 {DES_COD_CLIENTE, &rDOCMAST::SetDES_COD_CLIENTE},
                 {DES_COD_COOP, &rDOCMAST::SetDES_COD_COOP},
                 {DES_COD_SOCIO, &rDOCMAST::SetDES_COD_SOCIO},
                 {DES_CODICE_UNIVOCO_UFFICIO, &rDOCMAST::SetDES_CODICE_UNIVOCO_UFFICIO},
                 {DES_EDI_UNB, &rDOCMAST::SetDES_EDI_UNB},
                 {DES_EDI_GLN_SOCIETA, &rDOCMAST::SetDES_EDI_GLN_SOCIETA},
                 {DES_EDI_COD_NEG_GLOBALE, &rDOCMAST::SetDES_EDI_COD_NEG_GLOBALE}};
    for (const auto& c : testi)
        if (cambiato(c.e)) scrivi.push_back([&t, s = zel::Trim(c.e->Text()), imposta = c.imposta] { (t.*imposta)(s); });
    if (SchedaInUso() && !LeggiScheda(scrivi)) return false;
    for (const auto& f : scrivi) f();
    if (totali) doc_.RicalcolaTotali();
    return true;
}

bool TFDocumentiAccompagnatori::LeggiScheda(std::vector<std::function<void()>>& scrivi) {
    auto cambiato = [this](const TCustomEdit* e) {
        const auto it = mostrati_.find(e);
        return it == mostrati_.end() || it->second != e->Text();
    };
    for (const TCampoScheda& c : kCampiScheda) {
        auto* e = Find<TCustomEdit>(c.nome);
        if (!e || !cambiato(e)) continue;
        // The memos keep their text as typed, the boxes trimmed.
        const std::string s = dynamic_cast<TMemo*>(e) ? e->Text() : zel::Trim(e->Text());
        scrivi.push_back([this, s, w = c.scrivi] { (doc_.ApriSchedaTrasporto().*w)(s); });
    }
    if (cambiato(Q_PE)) {
        std::optional<zel::Currency> v;
        if (!Numero(Q_PE, "Peso (scheda trasporto)", false, v)) return false;
        scrivi.push_back([this, v] { doc_.ApriSchedaTrasporto().SetQ_PE(v.value_or(zel::Currency())); });
    }
    if (cambiato(DATA)) {
        const std::string s = zel::Trim(DATA->Text());
        zel::TDateTime d{};
        if (!s.empty() && !zel::TryStrToDate(s, d)) {
            Avvisa("Data non valida per Data (scheda trasporto): " + s);
            FocalizzaCampo(DATA);
            return false;
        }
        scrivi.push_back([this, s, d] { doc_.ApriSchedaTrasporto().SetDATA(s.empty() ? TDataNull() : TDataNull(d)); });
    }
    const std::optional<rSCHEDA_TRASPORTO>& scheda = doc_.SchedaTrasporto();
    if (zel::Trim(COMPILATORE->Text()) != (scheda ? scheda->COMPILATORE() : std::string()))
        scrivi.push_back([this, s = zel::Trim(COMPILATORE->Text())] { doc_.ApriSchedaTrasporto().SetCOMPILATORE(s); });
    return true;
}

void TFDocumentiAccompagnatori::TestataExit() {
    if (LeggiTestata()) Mostra();
}

void TFDocumentiAccompagnatori::ListiniClick() {
    if (!amb_.Listini) return;
    // The grid shows the document's rows in their order.
    int articolo = 0;
    const int r = righe_.RecNo();
    if (r > 0 && r <= static_cast<int>(doc_.Righe().size())) articolo = doc_.Righe()[static_cast<std::size_t>(r - 1)].ID_AAA();
    amb_.Listini(doc_.Testa().ID_CLI(), articolo, doc_.Testa().ID_DOC(), doc_.Testa().IVAINC());
}

void TFDocumentiAccompagnatori::NuovaDestinazioneClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    std::unique_ptr<TFNuovaDestinazioneMerce> f(new TFNuovaDestinazioneMerce(this, amb_.Documento.Rec));
    f->Prepara(doc_.Testa().ID_CLI());
    f->ShowModal();
    if (f->Salvata() > 0) {
        doc_.ImpostaDestinazione(f->Salvata());
        Mostra();
    }
}

void TFDocumentiAccompagnatori::FatturaPAClick() {
    const int id = doc_.Testa().ID_DOC();
    if (id < 1) return;
    const TAziendaControlliPA az = amb_.AziendaPA ? amb_.AziendaPA() : TAziendaControlliPA{};
    const auto errori = ControlliPA(DatiControlliPA(amb_.Documento.Rec.Connessione(), id, az));
    if (errori.empty()) return;
    // Lives on by itself, beside the editor.
    auto* f = new TFFrmControliPA(this);
    std::string testo;
    for (const std::string& e : errori) testo += e + "\n";
    f->mErrori->SetText(testo);
    f->Show();
}

void TFDocumentiAccompagnatori::NuovoClick() {
    if (doc_.Stato() != TStatoDoc::stBrowse) return;
    const zel::TDateTime ora = amb_.Oggi ? amb_.Oggi() : zel::Now();
    // The name last shown is the new document's until another is picked.
    doc_.Nuovo(Valore(scelte_.FieldByName("ID_NOMEDOC")), ora);
    if (SchedaInUso()) doc_.ApriSchedaTrasporto();
    PulisciLinea();
    PaginaClick(BtnPagArticoli);
    Mostra();
}

void TFDocumentiAccompagnatori::DataDocExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const std::string testo = zel::Trim(DATDOC->Text());
    const auto& prima = doc_.Testa().DATDOC();
    if (testo == (prima ? zel::FormatDateTime("dd/mm/yyyy", *prima) : std::string())) return;
    zel::TDateTime data;
    if (!zel::TryStrToDate(testo, data)) {
        Avvisa("Data del documento non valida: " + testo);
        Mostra();
        return;
    }
    doc_.ImpostaData(data);
    Mostra();
}

namespace {
// A key typed as a number in a search field: blank is 0; false when it is no whole number.
bool ChiaveDigitata(const std::string& t, int& id) {
    const auto n = InteroDigitato(t);
    id = n.value_or(0);
    return n && *n >= 0;
}
}  // namespace

// A number typed and not yet taken by the field (the field's change took it otherwise).
void TFDocumentiAccompagnatori::ClienteExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    int id = 0;
    if (!ChiaveDigitata(CLIENTE->Text(), id)) {
        Avvisa("Valore non valido per Cliente: " + zel::Trim(CLIENTE->Text()));
        Mostra();
        return;
    }
    if (id != doc_.Testa().ID_CLI()) Cliente(id);
    else Mostra();
}

void TFDocumentiAccompagnatori::NoteClienteClick() {
    if (const int id = doc_.Testa().ID_CLI(); id >= 1) ApriNotaCliente(id);
}

void TFDocumentiAccompagnatori::ArticoliVendutiClick() {
    const int id = doc_.Testa().ID_CLI();
    if (id < 1) return;
    if (!articoliCliente_) articoliCliente_ = zel::ui::CreateForm<TFArticoliCliente>(this, amb_.Documento.Rec);
    articoliCliente_->SetID_CLI(id);
    articoliCliente_->Show();
}

void TFDocumentiAccompagnatori::PagamentiClienteClick() {
    const int id = doc_.Testa().ID_CLI();
    if (id < 1) return;
    if (!pagamentiCliente_) pagamentiCliente_ = zel::ui::CreateForm<TFPagamentiCliente>(this, amb_.Documento.Rec);
    pagamentiCliente_->SetID_CLI(id);
    pagamentiCliente_->Show();
}

void TFDocumentiAccompagnatori::AspettoClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || lbAspetto->Visible()) {
        lbAspetto->SetVisible(false);
        return;
    }
    lbAspetto->Items().Clear();
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select ASPETTO From ASPETTOM Order By ASPETTO, ID_ASPM");
        while (s.Next())
            if (const std::string a = s.IsNull(0) ? std::string() : zel::Trim(s.GetString(0)); !a.empty())
                lbAspetto->Items().Add(a);
    });
    lbAspetto->SetVisible(true);
}

void TFDocumentiAccompagnatori::AspettoKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    Key = 0;
    // The page's values are taken before it goes: a refused one keeps the focus on it.
    if (!LeggiTestata()) return;
    Mostra();
    PaginaClick(BtnPagArticoli);
    if (RigaArticolo->CanFocus()) RigaArticolo->SetFocus();
}

void TFDocumentiAccompagnatori::AspettoDblClick() {
    const int i = lbAspetto->ItemIndex();
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 0 || i >= lbAspetto->Items().Count()) return;
    // What was typed into the box comes first.
    if (!LeggiTestata()) return;
    const std::string a = AspettoConFrase(doc_.Testa().ASPETTOEST(), lbAspetto->Items()[i]);
    if (Taglia(a, 40) != a) {
        Avvisa("Aspetto merce troppo lungo (massimo 40 caratteri): " + a);
        return;
    }
    lbAspetto->SetVisible(false);
    doc_.ImpostaAspetto(a);
    Mostra();
}

void TFDocumentiAccompagnatori::ScontiClienteClick() {
    lbScontiCliente->Items().Clear();
    for (const rDOCMAST_SCONTI& c : doc_.Testa().FSCONTI)
        lbScontiCliente->Items().Add(c.SCONTO + "  per fattura magg di " + Euro(c.SOGLIA));
    lbScontiCliente->SetVisible(!lbScontiCliente->Visible() && lbScontiCliente->Items().Count() > 0);
}

void TFDocumentiAccompagnatori::ScontoClienteTipoClick() {
    if (carica_ || doc_.Stato() == TStatoDoc::stBrowse) return;
    const rDOCMAST& t = doc_.Testa();
    if ((t.SCONTO_CLI_TIPO() != 0) == SCONTO_CLI_TIPO->Checked()) return;
    doc_.ImpostaScontoCliente(t.SCONTO_CLI(), t.SCONTO_CLI_MAFAT(), SCONTO_CLI_TIPO->Checked());
    Mostra();
}

void TFDocumentiAccompagnatori::PrezziInBollaClick() {
    const int id = doc_.Testa().ID_CLI();
    if (carica_ || doc_.Stato() == TStatoDoc::stBrowse || id < 1) return;
    try {
        TTransazioneDati t(amb_.Documento.Rec.Connessione());
        t.Tr().Execute("Update CCC set PRINBOL=:PRINBOL where ID_CLI=:ID_CLI",
                       {{"PRINBOL", cxPB->Checked() ? 1 : 0}, {"ID_CLI", id}});
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(std::string("Impossibile salvare \"Prezzi in bolla\" nel cliente:\n") + e.what());
        carica_ = true;
        cxPB->SetChecked(!cxPB->Checked());
        carica_ = false;
    }
}

int TFDocumentiAccompagnatori::RigaCorrente() const { return righe_.IsEmpty() ? -1 : righe_.RecNo() - 1; }

void TFDocumentiAccompagnatori::VaiARiga(int i) {
    if (i >= 0 && i < static_cast<int>(doc_.Righe().size())) righe_.SetRecNo(i + 1);
}

void TFDocumentiAccompagnatori::SuClick() {
    const int i = RigaCorrente();
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 1) return;
    if (!doc_.SpostaRighe(static_cast<std::size_t>(i), 1, static_cast<std::size_t>(i - 1))) return;
    Mostra();
    VaiARiga(i - 1);
}

void TFDocumentiAccompagnatori::GiuClick() {
    const int i = RigaCorrente();
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 0 || i + 1 >= static_cast<int>(doc_.Righe().size())) return;
    if (!doc_.SpostaRighe(static_cast<std::size_t>(i), 1, static_cast<std::size_t>(i + 2))) return;
    Mostra();
    VaiARiga(i + 1);
}

void TFDocumentiAccompagnatori::InsSuClick() {
    if (doc_.Stato() != TStatoDoc::stBrowse) posizioneNuova_ = std::max(RigaCorrente(), 0);
}

void TFDocumentiAccompagnatori::InsGiuClick() {
    if (doc_.Stato() != TStatoDoc::stBrowse) posizioneNuova_ = RigaCorrente() + 1;
}

void TFDocumentiAccompagnatori::RiordinaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int i = RigaCorrente();
    const std::size_t n = doc_.Righe().size();
    // Nothing moves: the rows are numbered as they stand.
    if (!doc_.SpostaRighe(0, n, n)) return;
    Mostra();
    VaiARiga(i);
}

void TFDocumentiAccompagnatori::Cliente(int id) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (id != doc_.Testa().ID_CLI()) {
        doc_.ImpostaCliente(id);
        CaricaContatti(true);
    }
    Mostra();
}

void TFDocumentiAccompagnatori::CaricaContatti(bool preferiti) {
    rDOCMAST& t = doc_.Testa();
    contattiCliente_ = t.ID_CLI();
    const TContattiCliente c = ContattiCliente(amb_.Documento.Rec, t.ID_CLI());
    TEL_DES->Items().Assign(c.Telefoni);
    EMAIL_DES->Items().Assign(c.Email);
    // Another customer brings its own preferred ones, also none.
    // One longer than the document holds is left for the user to choose.
    if (preferiti) {
        t.SetTEL_DES(Taglia(c.TelPre, 20) == c.TelPre ? c.TelPre : std::string());
        t.SetEMAIL_DES(Taglia(c.EmailPre, 60) == c.EmailPre ? c.EmailPre : std::string());
    }
}

void TFDocumentiAccompagnatori::ProponiArticolo(int ID_AAA) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // A new item on the line: the line is a new row now.
    rigaLinea_ = -1;
    const TPropostaArticolo p = doc_.PropostaArticolo(ID_AAA);
    RigaDescrizione->SetText(p.Descrizione);
    RigaPrezzo->SetText(ID_AAA > 0 ? Prezzo(p.Prezzo) : "");
    carica_ = true;
    scelte_.FieldByName("RIGA_ID_IVA").SetValue(p.ID_IVA > 0 ? zel::db::Value(p.ID_IVA) : zel::db::Value());
    carica_ = false;
}

void TFDocumentiAccompagnatori::RigaInLinea(std::size_t i) {
    if (i >= doc_.Righe().size()) return;
    const rDOCDET& r = doc_.Righe()[i];
    carica_ = true;
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_AAA").SetValue(r.ID_AAA() > 0 ? zel::db::Value(r.ID_AAA()) : zel::db::Value());
    scelte_.FieldByName("RIGA_ID_IVA").SetValue(r.ID_IVA() > 0 ? zel::db::Value(r.ID_IVA()) : zel::db::Value());
    carica_ = false;
    RigaDescrizione->SetText(doc_.DescrizioneRiga(i));
    RigaQuantita->SetText(Quantita(r.QUANTITA()));
    RigaPrezzo->SetText(Prezzo(PrezzoRiga(r, doc_.Testa().IVAINC())));
    RigaSconto->SetText(zel::Trim(r.SCONTO()));
    rigaLinea_ = static_cast<int>(i);
}

void TFDocumentiAccompagnatori::PulisciLinea() {
    carica_ = true;
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_AAA").Clear();
    scelte_.FieldByName("RIGA_ID_IVA").Clear();
    carica_ = false;
    for (TEdit* e : {RigaDescrizione, RigaPrezzo, RigaSconto, RigaLotto, RigaColli, RigaProvvigione, RigaLordo, RigaPezzi,
                     RigaTara})
        e->SetText("");
    RigaQuantita->SetText(doc_.Stato() == TStatoDoc::stBrowse ? "" : Quantita(doc_.QuantitaNuovaRiga()));
    rigaLinea_ = -1;
}

bool TFDocumentiAccompagnatori::LeggiDatiLinea(TDatiLinea& d) {
    if (!Numero(RigaQuantita, "Quantità", false, d.quantita) || !Numero(RigaPrezzo, "Prezzo", false, d.prezzo) ||
        !Numero(RigaColli, "Colli", true, d.colli) || !Numero(RigaProvvigione, "Provv. %", false, d.provvigione) ||
        !Numero(RigaLordo, "Lordo", false, d.lordo) || !Numero(RigaPezzi, "Pezzi", false, d.pezzi) ||
        !Numero(RigaTara, "Tara", false, d.tara))
        return false;
    d.sconto = zel::Trim(RigaSconto->Text());
    if (!ScontoLeggibile(d.sconto)) {
        Avvisa("Valore non valido per Sconto: " + d.sconto);
        Focalizza(RigaSconto);
        return false;
    }
    return true;
}

void TFDocumentiAccompagnatori::AggiungiRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // The whole line is read first: nothing is added while a value cannot be read.
    int articolo = 0;
    if (!ChiaveDigitata(RigaArticolo->Text(), articolo)) {
        Avvisa("Valore non valido per Articolo: " + zel::Trim(RigaArticolo->Text()));
        Focalizza(RigaArticolo);
        return;
    }
    TDatiLinea dati;
    if (!LeggiDatiLinea(dati)) return;
    const std::optional<zel::Currency>&q = dati.quantita, &prezzo = dati.prezzo;
    const std::string& sconto = dati.sconto;
    const int iva = Valore(scelte_.FieldByName("RIGA_ID_IVA"));
    std::size_t i = doc_.Righe().size();
    const std::size_t prima = i;
    if (articolo > 0) {
        if (TdbArticolo(amb_.Documento.Rec, articolo).ID_AAA() != articolo) {
            Avvisa("Articolo inesistente: " + std::to_string(articolo));
            Focalizza(RigaArticolo);
            return;
        }
        doc_.AggiungiArticolo(articolo, q);
        // What the line shows besides the item's own values: the user's.
        const rDOCDET& r = doc_.Righe()[i];
        if (iva > 0 && iva != r.ID_IVA() && !doc_.CambiaIva(i, iva)) {
            Mostra();
            return;
        }
        if (prezzo) doc_.CambiaPrezzoDigitato(i, *prezzo);
    } else if (!doc_.AggiungiRigaLibera(RigaDescrizione->Text(), prezzo.value_or(zel::Currency()), q, iva)) {
        Mostra();  // the entry line stays for the missing VAT code
        return;
    } else {
        i = doc_.Righe().size() - 1;
    }
    if (!sconto.empty()) doc_.CambiaSconto(i, sconto);
    DatiRiga(i, dati);
    // Asked with "insUp"/"InsDw": the rows just added (a kit's several) go there.
    const std::size_t dopo = doc_.Righe().size();
    if (posizioneNuova_ >= 0 && dopo > prima) {
        const std::size_t dove = std::min(static_cast<std::size_t>(posizioneNuova_), prima);
        if (doc_.SpostaRighe(prima, dopo - prima, dove)) i = dove + (i - prima);
    }
    posizioneNuova_ = -1;
    PulisciLinea();
    Mostra();
    if (articolo > 0) ApriVarianti(i);
}

void TFDocumentiAccompagnatori::TipoOrdineChange() {
    if (doc_.Stato() == TStatoDoc::stBrowse || DES_TIPO_ORDINE->ItemIndex() < 0) return;
    doc_.Testa().SetDES_TIPO_ORDINE(DES_TIPO_ORDINE->ItemIndex());
}

void TFDocumentiAccompagnatori::MisuraClick(TObject* Sender) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const TTipoMisura tipo = Sender == BtnArea        ? TTipoMisura::Area
                             : Sender == BtnPerimetro ? TTipoMisura::Perimetro
                                                      : TTipoMisura::Volume;
    std::unique_ptr<TFCalcoloMisure> d(
        new TFCalcoloMisure(this, tipo, doc_.DecimaliQuantita(), [this](const std::string& t) { Avvisa(t); }));
    // A row already measured shows its values again; the perimeter starts empty each time.
    if (rigaLinea_ >= 0 && static_cast<std::size_t>(rigaLinea_) < doc_.Righe().size() && tipo != TTipoMisura::Perimetro) {
        const rDOCDET& r = doc_.Righe()[static_cast<std::size_t>(rigaLinea_)];
        const auto testo = [](zel::Currency c) { return c.IsZero() ? std::string() : zel::FormatCurr("0.####", c); };
        const bool area = tipo == TTipoMisura::Area;
        d->H->SetText(testo(r.FQ1));
        d->L->SetText(testo(r.FQ2));
        (area ? d->PEZZI : d->P)->SetText(testo(r.FQ3));
        (area ? d->Q4 : d->PEZZI)->SetText(testo(r.FQ4));
    }
    if (d->ShowModal() != mrOk || !d->Misura) return;
    // The row the entry line shows, or the one it makes.
    int riga = rigaLinea_;
    if (riga < 0) {
        const std::size_t prima = doc_.Righe().size();
        const int dove = posizioneNuova_;
        RigaQuantita->SetText(zel::FormatCurr("0.####", d->Misura->Quantita));
        AggiungiRigaClick();
        if (doc_.Righe().size() == prima) return;  // the line could not be added: said
        riga = static_cast<int>(dove >= 0 ? std::min(static_cast<std::size_t>(dove), prima) : prima);
    }
    const std::size_t i = static_cast<std::size_t>(riga);
    doc_.CambiaMisure(i, d->Misura->Quantita, d->Q1v, d->Q2v, d->Q3v, d->Q4v);
    doc_.AggiungiDescrizioneMisura(i, d->Misura->Descrizione);
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::ApriVarianti(std::size_t riga) {
    if (riga >= doc_.Righe().size() || !amb_.Documento.Rec.Dati) return;
    const int id = doc_.Righe()[riga].ID_AAA();
    if (!varianti_.Chiedi(amb_.Documento.Rec.Connessione(), riga, id)) return;
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (v && v->InserimentoVarianti() == 1) ApriRicercaVarianti(id, this);
    else ApriPopColori(TModalitaVarianti::Giacenza, id, this);
}

int TFDocumentiAccompagnatori::RigaVarianti() {
    const int r = varianti_.Prendi(doc_.Righe().size(), [this](std::size_t i) { return doc_.Righe()[i].ID_AAA(); });
    return doc_.Stato() == TStatoDoc::stBrowse ? -1 : r;
}

void TFDocumentiAccompagnatori::VarianteScelta(int ID_AAA) {
    const int r = RigaVarianti();
    if (r < 0) return;
    doc_.CambiaArticolo(static_cast<std::size_t>(r), ID_AAA);
    Mostra();
}

void TFDocumentiAccompagnatori::VariantiCaricate(const std::vector<TQuantitaVariante>& righe) {
    const int r = RigaVarianti();
    if (r < 0) return;
    // The first child takes the row typed, the others follow as new rows.
    for (std::size_t k = 0; k < righe.size(); ++k) {
        if (k == 0) {
            doc_.CambiaArticolo(static_cast<std::size_t>(r), righe[k].ID_AAA);
            doc_.CambiaQuantita(static_cast<std::size_t>(r), righe[k].QUAN);
        } else {
            doc_.AggiungiArticolo(righe[k].ID_AAA, righe[k].QUAN);
        }
    }
    Mostra();
}

void TFDocumentiAccompagnatori::ModificaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i >= doc_.Righe().size()) return;
    // The line shows another row (or a new one): it takes this one first, to be changed.
    if (rigaLinea_ != static_cast<int>(i)) {
        RigaInLinea(i);
        Focalizza(RigaQuantita);
        return;
    }
    TDatiLinea dati;
    if (!LeggiDatiLinea(dati)) return;
    const std::optional<zel::Currency>&q = dati.quantita, &prezzo = dati.prezzo;
    const std::string& sconto = dati.sconto;
    const int iva = Valore(scelte_.FieldByName("RIGA_ID_IVA"));
    const rDOCDET& r = doc_.Righe()[i];
    if (iva > 0 && iva != r.ID_IVA() && !doc_.CambiaIva(i, iva)) {
        Mostra();
        return;
    }
    if (r.ID_AAA() < 1 && RigaDescrizione->Text() != doc_.DescrizioneRiga(i)) doc_.CambiaDescrizione(i, RigaDescrizione->Text());
    if (q && *q != doc_.Righe()[i].QUANTITA()) doc_.CambiaQuantita(i, *q);
    if (prezzo) doc_.CambiaPrezzoDigitato(i, *prezzo);
    if (sconto != zel::Trim(doc_.Righe()[i].SCONTO())) doc_.CambiaSconto(i, sconto);
    DatiRiga(i, dati);
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::DatiRiga(std::size_t i, const TDatiLinea& d) {
    const std::string lotto = zel::Trim(RigaLotto->Text());
    if (!lotto.empty()) {
        // An existing batch of the row's item is chosen by its code; any other text
        // is the row's own batch code.
        int esistente = 0;
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select First 1 ID_LOTTO From LOTTO Where Trim(LOTTO) = :L And ID_AAA = :A "
                                     "Order By ID_LOTTO Desc");
            s.Set("L", lotto);
            s.Set("A", doc_.Righe()[i].ID_AAA());
            if (s.Next()) esistente = s.GetInt(0);
        });
        if (esistente > 0)
            doc_.ScegliLotto(i, esistente);
        else
            doc_.CambiaLotto(i, TCampoLotto::LOTTO, lotto);
    }
    if (d.colli) doc_.CambiaColli(i, static_cast<int>(d.colli->Raw() / zel::Currency::Scale));
    if (d.provvigione) doc_.CambiaProvvigione(i, *d.provvigione);
    if (d.lordo) doc_.CambiaLordoTara(i, *d.lordo, d.pezzi.value_or(zel::Currency()), d.tara.value_or(zel::Currency()));
}

std::vector<zel::db::Value> TFDocumentiAccompagnatori::ValoriRiga(std::size_t i, std::map<int, std::string>& aliquote) {
    const rDOCDET& r = doc_.Righe()[i];
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    if (!aliquote.count(r.ID_IVA())) aliquote[r.ID_IVA()] = r.ID_IVA() > 0 ? zel::Trim(TDbIVA(rec, r.ID_IVA()).IV_A()) : "";
    std::vector<zel::db::Value> v{r.ORD(),
                                  r.ID_AAA() > 0 ? zel::db::Value(zel::Trim(TdbArticolo(rec, r.ID_AAA()).CODA()))
                                                 : zel::db::Value(),
                                  doc_.DescrizioneRiga(i),
                                  r.QUANTITA(),
                                  PrezzoRiga(r, t.IVAINC()),
                                  r.SCONTO(),
                                  t.IVAINC() != 0 ? r.IMPORTO() : r.IMPONIBILE(),
                                  aliquote[r.ID_IVA()],
                                  r.ID_AAA(),
                                  r.ID_LOTTO() > 0 ? zel::db::Value(r.ID_LOTTO()) : zel::db::Value(),
                                  r.CS()};
    if (r.ID_LOTTO() > 0) {
        const TLottoRiga l = doc_.LottoRiga(i);
        v.insert(v.end(), {l.LOTTO, l.NSERIE, l.DATA ? zel::db::Value(*l.DATA) : zel::db::Value(), l.ALTRO});
    } else {
        v.insert(v.end(), {zel::db::Value(), zel::db::Value(), zel::db::Value(), zel::db::Value()});
    }
    v.push_back(r.ID_UM() > 0 ? zel::db::Value(r.ID_UM()) : zel::db::Value());
    return v;
}

void TFDocumentiAccompagnatori::MostraTotali() {
    MostraTotaliTesta(doc_.Testa(), {TOTMERCE, TOTSCONTO, TOTSPESE, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA, TOTALEDAPAGARE,
                                     RAEE_TOT, TOTPROV});
    // The rows' packages, whatever the shipping page says for the whole document.
    int colli = 0;
    for (const rDOCDET& r : doc_.Righe()) colli += r.COLLI();
    TOTCOLLI->SetCaption(std::to_string(colli));
}

void TFDocumentiAccompagnatori::LottoDaGriglia() {
    if (righe_.IsEmpty() || doc_.Stato() == TStatoDoc::stBrowse) return;
    const zel::db::Field a = righe_.FieldByName("ID_AAA"), l = righe_.FieldByName("ID_LOTTO");
    const int aaa = a.IsNull() ? 0 : a.AsInteger(), lotto = l.IsNull() ? 0 : l.AsInteger();
    std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (righe_.State() == zel::db::DataSetState::Insert) {
        // A row the chooser appended for one more batch of the item: a row of the
        // item as the entry line adds it, once the item is there.
        if (aaa < 1) return;
        if (appesa_ < 0) {
            doc_.AggiungiArticolo(aaa);
            appesa_ = static_cast<int>(doc_.Righe().size()) - 1;
        }
        i = static_cast<std::size_t>(appesa_);
    } else {
        appesa_ = -1;
    }
    if (i >= doc_.Righe().size()) return;
    if (doc_.Righe()[i].ID_LOTTO() != lotto) doc_.ScegliLotto(i, lotto);
    // The row shows what the document made of it.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    std::map<int, std::string> aliquote;
    const std::vector<zel::db::Value> v = ValoriRiga(i, aliquote);
    for (std::size_t k = 0; k < v.size(); ++k) righe_.Fields(static_cast<int>(k)).SetValue(v[k]);
    MostraTotali();
    MostraLotto();
}

void TFDocumentiAccompagnatori::MostraLotto() {
    std::string t;
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(doc_.Righe().size()) && doc_.Righe()[static_cast<std::size_t>(i)].ID_LOTTO() > 0) {
        const TLottoRiga l = doc_.LottoRiga(static_cast<std::size_t>(i));
        if (!zel::Trim(l.LOTTO).empty()) t += "Lotto: " + zel::Trim(l.LOTTO) + " ";
        if (!zel::Trim(l.NSERIE).empty()) t += "N°serie: " + zel::Trim(l.NSERIE) + " ";
        if (l.DATA) t += " Data: " + zel::FormatDateTime("dd/mm/yyyy", *l.DATA);
    }
    LOTTO_RIGA->SetCaption(zel::Trim(t));
}

void TFDocumentiAccompagnatori::ScriviAggiuntivi() {
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(doc_.Righe().size())) return;
    const int id = doc_.Righe()[static_cast<std::size_t>(i)].ID_DOCDET();
    if (id < 1) {
        Avvisa("Salvare il documento prima di inserire i dati aggiuntivi della riga");
        return;
    }
    std::map<std::string, std::string> valori;
    for (const TColonnaAggiuntiva& c : agg_) {
        const zel::db::Field f = righe_.FieldByName(c.Nome);
        valori[c.Nome] = f.IsNull() ? "" : f.AsString();
    }
    try {
        TTransazioneDati t(*amb_.Documento.Rec.Dati);
        SalvaValoriAggiuntivi(t.Tr(), kAgg, "ID_DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET", id, agg_, valori);
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi della riga non salvati\n") + e.what());
    }
}

void TFDocumentiAccompagnatori::EliminaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (!EliminaRigaConfermata(i)) return;
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::ControlloSerieClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFControlloBuchi")) f->Show();
}

void TFDocumentiAccompagnatori::NumeratoriClick() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    if (nome < 1) return;
    auto* f = dynamic_cast<TFNumeratori*>(CreaFinestraUnaVolta("TFNumeratori"));
    if (!f) return;
    f->SetID_NOMEDOC(nome);
    f->Show();
}

void TFDocumentiAccompagnatori::CercaClick() {
    auto* r = dynamic_cast<TFRicercaDocAcc*>(CreaFinestraUnaVolta("TFRicercaDocAcc"));
    if (!r) return;
    r->SetEditor(this);
    r->Show();
}

void TFDocumentiAccompagnatori::RicercaDestinazioneClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    auto* d = dynamic_cast<TFRicercaDestinazione*>(CreaFinestraUnaVolta("TFRicercaDestinazione"));
    if (!d) return;
    d->Prepara(doc_.Testa().ID_CLI(), [this](const TDestinazioneTrovata& t) {
        // Only into this editor while it is still open and editing.
        if (IstanzaFinestra("TFDocumentiAccompagnatori") != this || doc_.Stato() == TStatoDoc::stBrowse) return;
        doc_.ImpostaDestinazione(t.ID_DES);
        Mostra();
    });
    d->Show();
}

bool TFDocumentiAccompagnatori::VaiADocumento(int ID_DOC) {
    if (doc_.Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare o annullare le modifiche del documento aperto prima di aprirne un altro");
        return false;
    }
    if (!doc_.Apri(ID_DOC)) return false;
    cxPageNum->SetActivePage(TabDoc);
    Mostra();
    return true;
}

void TFDocumentiAccompagnatori::SalvaClick() {
    // The fields typed in the head count even without leaving them; one that cannot
    // be read stops the save.
    if (!LeggiTestata()) return;
    DataDocExit();
    ClienteExit();
    doc_.AggiornaCodiceUnivoco(DES_CODICE_UNIVOCO_UFFICIO->Text());
    const bool salvato = doc_.Salvataggio();
    if (std::string errore; salvato && !PdfPrimaNota(errore))
        Avvisa("Pdf del documento non associato alla scrittura di prima nota\n" + errore);
    // A quote for a public office becomes its electronic invoice when saved.
    if (salvato && doc_.Testa().ID_TIPODOC() == 7 && doc_.Testa().ID_DOC() > 0 && amb_.Fattura) {
        try {
            FatturaElettronica(amb_.Documento.Rec, doc_.Testa().ID_DOC(), amb_.B2BAttivo && amb_.B2BAttivo(),
                               [this](int id) { amb_.Fattura->Costruisci(id); });
        } catch (const std::exception& e) {
            Avvisa(std::string("Fattura elettronica non creata\n") + e.what());
        }
    }
    if (salvato) {
        PulisciLinea();
        ScriviAggiuntiviIncollati();
        if (aggTesta_ && !aggTesta_->Colonne().empty() && doc_.Testa().ID_DOC() > 0) {
            try {
                TTransazioneDati t(*amb_.Documento.Rec.Dati);
                aggTesta_->Salva(t.Tr(), doc_.Testa().ID_DOC());
                t.Commit();
            } catch (const std::exception& e) {
                // The boxes keep what was typed, to be corrected and saved again.
                aggMostrati_ = {doc_.Testa().ID_DOC(), true};
                Avvisa(std::string("Dati aggiuntivi del documento non salvati\n") + e.what());
            }
        }
    }
    Mostra();
}

void TFDocumentiAccompagnatori::ScriviAggiuntiviIncollati() {
    if (aggIncollati_.empty()) return;
    try {
        ScriviAggiuntiviInSospeso(*amb_.Documento.Rec.Dati, doc_.Righe(), agg_, aggIncollati_);
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi delle righe incollate non salvati\n") + e.what());
    }
}

void TFDocumentiAccompagnatori::CopiaClick() {
    if (doc_.Testa().ID_TIPODOC() == 10) {
        Avvisa("Non si può copiare una fattura differita !");
        return;
    }
    const int id = doc_.Testa().ID_DOC();
    if (id < 1 || doc_.Stato() == TStatoDoc::stInsert) return;
    std::string testo;
    try {
        Lettura(amb_.Documento.Rec.Connessione(),
                [&](zel::db::Transaction& tr) { testo = CopiaDocumento(tr, id, agg_); });
    } catch (const std::exception& e) {
        Avvisa(std::string("Documento non copiato\n") + e.what());
        return;
    }
    MyClip().StreamToClipBoard(testo, TTipoAppunti::Documento);
}

void TFDocumentiAccompagnatori::IncollaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (doc_.Testa().ID_TIPODOC() == 10) {
        Avvisa("Non si può incollare in una fattura differita !");
        return;
    }
    TFMyClip& clip = MyClip();
    if (!clip.DocumentoDaIncollare([this](const std::string& t) { Avvisa(t); })) return;
    if (!LeggiTestata()) return;
    ClienteExit();
    if (doc_.Testa().ID_CLI() < 1) {
        Avvisa("Inserire un cliente prima di incollare !");
        return;
    }
    clip.MessaggioIncolla();
    if (!clip.FIncolla) return;
    const TTipoAppunti tipo = clip.TipoPresente();
    const std::string testo = clip.ClipBoardToStream(tipo);
    TIncollaDocumento esito;
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            TDestinazioneIncolla d = DestinazioneIncolla(tr, doc_.Testa().ID_NOMEDOC(), doc_.Testa().ID_CLI());
            d.CS = doc_.Testa().CS();
            for (const rDOCDET& r : doc_.Righe()) d.OrdMassimo = std::max(d.OrdMassimo, r.ORD());
            esito = RigheDocumentoDaAppunti(amb_.Documento.Rec, tr, testo, d, agg_);
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Righe non incollate\n") + e.what());
        return;
    }
    std::vector<rDOCDET> righe;
    for (TRigaIncollata& r : esito.Righe) {
        if (!r.Aggiuntivi.empty()) aggIncollati_.PerRiga[r.Riga.ORD()] = r.Aggiuntivi;
        righe.push_back(std::move(r.Riga));
    }
    doc_.IncollaRighe(std::move(righe));
    PulisciLinea();
    Mostra();
    if (!esito.Errori.empty()) {
        std::string t = "Righe non incollate:";
        for (const std::string& e : esito.Errori) t += "\n" + e;
        Avvisa(t);
    }
}

void TFDocumentiAccompagnatori::OrdineClick() {
    auto* f = dynamic_cast<TFOrdiniClienti*>(CreaFinestraUnaVolta("TFOrdiniClienti"));
    if (!f) {
        Avvisa("FOrdiniClienti non registrata");
        return;
    }
    f->SetDocumento(this);
    f->Show();
}

void TFDocumentiAccompagnatori::ImportaOrdineClick() {
    TForm* f = CreaFinestraUnaVolta("TFTarsinoImportaOrdini");
    if (!f) {
        Avvisa("FTarsinoImportaOrdini non registrata");
        return;
    }
    f->Show();
    f->BringToFront();
}

void TFDocumentiAccompagnatori::OrdineEcomClick() {
    if (doc_.Stato() == TStatoDoc::stInsert) ApriImportaOrdiniEsterni();
}

bool TFDocumentiAccompagnatori::ConsegnaOrdini(const TConsegnaOrdini& c) {
    if (doc_.Stato() == TStatoDoc::stEdit) {
        Avvisa("Salvare o annullare il documento in modifica prima di consegnare gli ordini !");
        return false;
    }
    if (doc_.Stato() == TStatoDoc::stBrowse) NuovoClick();
    if (doc_.Stato() != TStatoDoc::stInsert) return false;
    if (c.ID_NOMEDOC > 0 && doc_.Testa().ID_NOMEDOC() != c.ID_NOMEDOC) doc_.ImpostaNomeDoc(c.ID_NOMEDOC);
    if (doc_.Testa().ID_CLI() != c.ID_CLI) {
        doc_.ImpostaCliente(c.ID_CLI);
        CaricaContatti(true);
    }
    rDOCMAST& t = doc_.Testa();
    t.SetNUMORD(0);
    t.SetALFAORD("");
    t.SetDATORD(std::nullopt);
    t.SetCIG("");
    for (int k = 1; k <= 3; ++k) {
        doc_.ImpostaPercentualeSpesa(k, c.SP_PER[static_cast<std::size_t>(k - 1)]);
        if (c.SP_PER[static_cast<std::size_t>(k - 1)].IsZero()) doc_.ImpostaSpesa(k, c.SP[static_cast<std::size_t>(k - 1)]);
    }
    doc_.ImpostaSconto(c.SCONTO);
    doc_.ImpostaScontoCifra(c.SCONTOC);
    int ord = 1;
    for (const rDOCDET& r : doc_.Righe()) ord = std::max(ord, r.ORD() + 1);
    std::vector<rDOCDET> righe;
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            righe = RigheDiConsegna(tr, c.Righe, doc_.Testa().ID_NOMEDOC(), 0, ord);
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Righe degli ordini non lette\n") + e.what());
        return false;
    }
    // The order lines' own columns go with their delivery rows, written by the save.
    const std::vector<std::string> erroriAgg =
        AggiuntiviDelleConsegne(amb_.Documento.Rec.Connessione(), righe, agg_, aggIncollati_);
    doc_.IncollaRighe(std::move(righe));  // the head's packages follow the rows
    for (const std::string& e : erroriAgg) Avvisa("Dati aggiuntivi della riga non copiati\n" + e);
    if (const auto d = DestinazioneComune(c.Righe)) {
        doc_.ImpostaDestinazione(*d);
        t.SetNUMORD(0);
        t.SetALFAORD("");
        t.SetDATORD(std::nullopt);
        t.SetCIG("");
    } else {
        Avvisa("Scegliere la destinazione merci");
    }
    doc_.RicalcolaTotali();
    PulisciLinea();
    Mostra();
    return true;
}

void TFDocumentiAccompagnatori::TemplateDocClick() {
    if (!amb_.Debug || doc_.Stato() == TStatoDoc::stBrowse) return;
    if (!LeggiTestata()) return;
    ClienteExit();
    auto* p = dynamic_cast<TFTemplateDocPreview*>(CreaFinestraUnaVolta("TFTemplateDocPreview"));
    if (!p) return;
    p->DaDocumento(doc_.Testa().ID_CLI(), [this](TAnteprimaModello& a) {
        const std::vector<std::string> rifiutate = InserisciNelDocumento(doc_, a);
        PulisciLinea();
        Mostra();
        if (!righe_.IsEmpty()) righe_.First();
        if (!rifiutate.empty()) {
            std::string t = "Righe del modello non inserite:";
            for (const std::string& r : rifiutate) t += "\n" + r;
            Avvisa(t);
        }
    });
    p->Show();
}

void TFDocumentiAccompagnatori::AnnullaClick() {
    aggIncollati_.clear();
    doc_.Annulla();
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::ModificaClick() {
    if (doc_.ModificaDocumento() && SchedaInUso()) doc_.ApriSchedaTrasporto();
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::CancellaClick() {
    doc_.Cancellazione();
    Mostra();
}

void TFDocumentiAccompagnatori::StampaClick() {
    Anteprima(true);
}

void TFDocumentiAccompagnatori::AnteprimaClick() {
    Anteprima(false);
}

void TFDocumentiAccompagnatori::InviaClick() {
    if (const std::string motivo = doc_.MotivoNonInvio(); !motivo.empty()) {
        Avvisa(motivo);
        return;
    }
    if (doc_.Testa().ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    const std::string codice = CodiceDestinatario();
    if (!InvioElettronico(doc_.Testa().ID_TIPODOC(), codice, amb_.B2BAttivo && amb_.B2BAttivo())) {
        InviaPerMail();
        return;
    }
    TOpzioniInvio opz;
    opz.CartellaInvio = amb_.CartellaInvio;
    opz.ProgrammaFirma = FileInstallato("ZelSign");
    opz.CasellaRicezione = !amb_.PecRicezione || !zel::Trim(amb_.PecRicezione()).empty();
    const std::string trascina = "\r\n\r\nTrascina qui sopra eventuali file da allegare.";
    std::optional<std::vector<std::string>> risposta;
    if (amb_.TipoConnessioneB2B && amb_.TipoConnessioneB2B() != 0) {
        opz.Canale = TCanaleInvio::AltroCanale;
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    } else if (zel::Trim(doc_.Testa().ALFADOC()) == "_TS") {
        opz.Canale = TCanaleInvio::TesseraSanitaria;
        risposta = DialogoTrascinaFile(this, "Tessera sanitaria!",
                                       "Il documento dovrà essere inviato tramite il sistema TS " + trascina);
    } else {
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    }
    if (!risposta) return;
    opz.Allegati = *risposta;
    TEsitoOperazione e;
    try {
        e = InviaDocumentoSdi(amb_.Documento.Rec, amb_.Fattura, amb_.Sdi, amb_.CartellaAzienda, doc_.Testa().ID_DOC(),
                              doc_.Testa().NUMDOC(), codice, opz);
    } catch (const std::exception& x) {
        e = {false, std::string("Errore: ") + x.what()};
    }
    if (!e.Messaggio.empty()) Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::InviaPerMail() {
    const rDOCMAST& t = doc_.Testa();
    if (t.ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    std::string nome;
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select NOMEDOC From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", t.ID_NOMEDOC());
        if (s.Next() && !s.IsNull(0)) nome = zel::Trim(s.GetString(0));
    });
    const std::string oggetto = nome + " " + std::to_string(t.NUMDOC());
    std::string pdf;
    if (amb_.Stampa && t.ID_NOMEDOC() > 0) {
        // A separator in the name would send the file to another folder.
        std::string file = oggetto;
        for (char& c : file)
            if (c == '/' || c == '\\') c = '-';
        const std::string cartella = amb_.ScambioDir.empty()
                                         ? (std::filesystem::temp_directory_path() / "zelvora-scambio").string() + "/"
                                         : amb_.ScambioDir;
        // without its PDF the mail still opens: the user may attach the file by hand
        try {
            pdf = amb_.Stampa->StampaPdfMail(t.ID_DOC(), cartella + file + ".pdf");
        } catch (const std::exception& e) {
            Avvisa(std::string("Errore nella stampa del documento: ") + e.what());
        }
    }
    try {
        TFIndyMail* m = ApriComposizione();
        m->SetID_CLI_indy(t.ID_CLI());
        m->SetID_DOC_indy(t.ID_DOC());
        m->cxOggetto->SetText(oggetto);
        m->cxTesto->SetText(oggetto);
        if (!pdf.empty()) m->AllegaFileCancella(pdf);
        m->Show();
    } catch (const std::exception& e) {
        Avvisa(std::string("Invio per e-mail non disponibile: ") + e.what());
    }
}

}  // namespace zelvora
