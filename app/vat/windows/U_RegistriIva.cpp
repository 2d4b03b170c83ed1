/*
 * Drives the VAT registers window from a chosen period to printed pages. Picking a period runs an
 * extraction that fills work tables for its dates, and the grids, the settlement and the report
 * templates then read those tables. The bounds, label and settlement of the latest extraction stay
 * in members that the print and edit handlers share, so extraction has to come before either.
 * Saving changed options rebuilds the periods and the rows of the final prints. A final print
 * extracts its own row's period again and records its last page once the user confirms the
 * outcome.
 */
#include "app/vat/windows/U_RegistriIva.h"

#include <algorithm>
#include <cmath>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/vat/U_EstrazioneIva.h"
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"
#include "app/vat/windows/U_NomeRegistriIva.h"
#include "app/vat/windows/U_SchedeContabili.h"
#include "app/vat/windows/S_Bilanci.h"
#include "app/vat/windows/S_IvaAnnuale.h"
#include "app/vat/windows/U_Ratei.h"
#include "app/vat/windows/U_RegistriIvaStampaDefinitiva.h"
#include "app/vat/windows/U_RegistroIvaPaginaManuale.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include <filesystem>
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_RegistriIva)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The comma expression discards the result of the registration and leaves true, so the class is
// registered while the program's static objects are initialised. The constructor mentions the
// constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRegistriIva::Classe), true);

// A function-local static is built on its first call, so the environment can be set or read
// without depending on the order in which translation units are initialised.
TAmbienteRegistriIva& Ambiente() {
    static TAmbienteRegistriIva a;
    return a;
}

std::string Importo(Currency c) { return zel::FormatCurr("#,##0.00", c); }
std::string Iso(zel::TDateTime d) { return zel::FormatDateTime("yyyy-mm-dd", d); }
// Null until the report module exists, so callers test the result before they print.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
// Folder of the templates named in the options. CaricaElencoReport doesn't use it: it looks for
// folders by their "41-" prefix.
constexpr const char* CartellaIva = "41-Obblighi iva";

// Replaces the grid's columns with the given field, title and width triples. Their order counts,
// because the constructor later reaches some columns by position.
void Colonne(TDBGrid* g, const std::vector<std::tuple<const char*, const char*, int>>& colonne) {
    g->ClearColumns();
    for (const auto& [campo, titolo, larghezza] : colonne) g->AddColumn(campo, titolo, larghezza);
}
}  // namespace

// Has to run before a registered window is created: the factories below read the environment at
// the moment they build the form.
void ImpostaAmbienteRegistriIva(TAmbienteRegistriIva amb) { Ambiente() = std::move(amb); }
const TAmbienteRegistriIva& AmbienteRegistriIva() { return Ambiente(); }

// The lambdas fetch the environment when they run, not when they are registered, so registration
// may come before ImpostaAmbienteRegistriIva.
void RegistraFinestreRegistriIva() {
    RegistraFinestra("TFRegistriIva", [](TComponent* owner) -> TForm* { return new TFRegistriIva(owner, AmbienteRegistriIva()); });
    RegistraFinestra("TFLiquidazioneTelematicaIva", [](TComponent* owner) -> TForm* {
        return new TFLiquidazioneTelematicaIva(owner, AmbienteRegistriIva());
    });
    RegistraFinestraSchedeContabili();
    RegistraFinestraBilanci();
    RegistraFinestraIvaAnnuale();
    RegistraFinestraRatei();
}

// The clause is appended straight after a Where condition, hence the leading space. Document
// numbers are text, so they are padded with zeros to 20 characters to sort as numbers: "9" and
// "10" compare as ...09 and ...10, while unpadded "10" would come first. An unknown type gives no
// clause, and the rows come in no stated order.
std::string OrdineRegistro(TRegIva t) {
    switch (t) {
        case TRegIva::riAcquisti: return " Order By DATREG,NPROT";
        case TRegIva::riVendite:
        case TRegIva::riDifferita:
        case TRegIva::riSplitPayment: return " Order By DATREG,LPAD(NDOCALFA, 20, '0')";
        case TRegIva::riCorrispettivi: return " Order By DATREG";
        default: return "";
    }
}

const TWindowClass& TFRegistriIva::Classe() {
    using T = TFRegistriIva;
    // The table of handlers and components is built on the first call and shared by later windows.
    // The strings are the names LoadForm looks for in the layout, so renaming a control or an
    // event there means changing it here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistriIva", zel::forms::U_RegistriIva, "TShapedForm");
        c.On("cxDatePropertiesEditValueChanged", &T::cxDatePropertiesEditValueChanged)
            .On("CambiaDate", &T::CambiaDate)
            .On("cxRegistriPropertiesEditValueChanged", &T::cxRegistriPropertiesEditValueChanged)
            .On("cxRegistriPropertiesButtonClick", &T::cxRegistriPropertiesButtonClick)
            .On("CambiaLiquidazione", &T::CambiaLiquidazione)
            .On("cxPRORATA_SMARTPropertiesEditValueChanged", &T::cxPRORATA_SMARTPropertiesEditValueChanged)
            .On("btnLiqModificaClick", &T::btnLiqModificaClick).On("btnImpostazioniClick", &T::btnImpostazioniClick)
            .On("btnLiqSalvaClick", &T::btnLiqSalvaClick)
            .On("btnLiquidazioneTelematicaIvaClick", &T::btnLiquidazioneTelematicaIvaClick)
            .On("btnModificaOpzIvaClick", &T::btnModificaOpzIvaClick).On("btnSalvaOpzIVaClick", &T::btnSalvaOpzIVaClick)
            .On("ControlloStampeRegistri", &T::ControlloStampeRegistri)
            .On("btnVideoREGClick", &T::btnVideoREGClick).On("btnStampaREGClick", &T::btnStampaREGClick)
            .On("btnLiqVideoClick", &T::btnLiqVideoClick).On("btnLiqStampaClick", &T::btnLiqStampaClick)
            .On("StampaPropertiesButtonClick", &T::StampaPropertiesButtonClick)
            .On("AnteprimaPropertiesButtonClick", &T::AnteprimaPropertiesButtonClick)
            .On("RistampaPropertiesButtonClick", &T::RistampaPropertiesButtonClick)
            .On("ManualePropertiesButtonClick", &T::ManualePropertiesButtonClick)
            .On("btnRigeneraRegistriClick", &T::btnRigeneraRegistriClick)
            .On("btnSistemaPagineClick", &T::btnSistemaPagineClick)
            .On("BtnVideoClick", &T::BtnVideoClick).On("btnStampaClick", &T::btnStampaClick)
            .On("BtnDesignerClick", &T::BtnDesignerClick)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        // Binds layout names to the pointer members. The constructor uses many of them right after
        // LoadForm without testing for null.
        c.Component("cxDate", &T::cxDate).Component("cxDAL", &T::cxDAL).Component("cxAL", &T::cxAL)
            .Component("cxREGIME_IVA", &T::cxREGIME_IVA).Component("cxSTAMPA_REGISTRI", &T::cxSTAMPA_REGISTRI)
            .Component("cxSTAMPA_LIQUIDAZIONE", &T::cxSTAMPA_LIQUIDAZIONE).Component("cxREPORT_REGISTRI", &T::cxREPORT_REGISTRI)
            .Component("cxREPORT_LIQUIDAZIONE", &T::cxREPORT_LIQUIDAZIONE).Component("cxPERC_INTERESSI_TRI", &T::cxPERC_INTERESSI_TRI)
            .Component("cxDICEMBRE_DIVISO", &T::cxDICEMBRE_DIVISO).Component("btnModificaOpzIva", &T::btnModificaOpzIva)
            .Component("btnSalvaOpzIVa", &T::btnSalvaOpzIVa)
            .Component("lblREGIME_IVA", &T::lblREGIME_IVA).Component("lblPERC_INTERESSI_TRI", &T::lblPERC_INTERESSI_TRI)
            .Component("lblDICEMBRE_DIVISO", &T::lblDICEMBRE_DIVISO).Component("lblEscluse", &T::lblEscluse)
            .Component("lblTitolo", &T::lblTitolo).Component("LAB_IVA_PERIODO", &T::LAB_IVA_PERIODO)
            .Component("LAB_IVA_TOTALE", &T::LAB_IVA_TOTALE).Component("lblIvaPagare", &T::lblIvaPagare)
            .Component("cxPc", &T::cxPc)
            .Component("tsScritture", &T::tsScritture).Component("tsEscluse", &T::tsEscluse)
            .Component("tsLiquidazione", &T::tsLiquidazione).Component("cxRegistri", &T::cxRegistri)
            .Component("grdPN", &T::grdPN).Component("grdTOTALI", &T::grdTOTALI).Component("grdESCLUSI", &T::grdESCLUSI)
            .Component("grdLIQ", &T::grdLIQ).Component("DsPN", &T::DsPN).Component("DsTOTALI", &T::DsTOTALI)
            .Component("DsESCLUSI", &T::DsESCLUSI).Component("DsLIQ", &T::DsLIQ)
            .Component("IVA_VENDITE", &T::IVA_VENDITE).Component("IVA_CORRISPETTIVI", &T::IVA_CORRISPETTIVI)
            .Component("IVA_ACQUISTO", &T::IVA_ACQUISTO).Component("IVA_TOT_PERIODO", &T::IVA_TOT_PERIODO)
            .Component("CREDITO_PREC", &T::CREDITO_PREC).Component("DEBITO_PREC", &T::DEBITO_PREC)
            .Component("DES_ALTRI_CREDITI", &T::DES_ALTRI_CREDITI).Component("ALTRI_CREDITI", &T::ALTRI_CREDITI)
            .Component("PERC_INTERESSE", &T::PERC_INTERESSE).Component("cxPRORATA", &T::cxPRORATA)
            .Component("IVA_TOTALE", &T::IVA_TOTALE).Component("INTERESSI", &T::INTERESSI)
            .Component("IVA_PAGARE", &T::IVA_PAGARE).Component("ANNOTAZIONI", &T::ANNOTAZIONI)
            .Component("btnLiqModifica", &T::btnLiqModifica).Component("btnImpostazioni", &T::btnImpostazioni).Component("btnLiqSalva", &T::btnLiqSalva)
            .Component("btnLiquidazioneTelematicaIva", &T::btnLiquidazioneTelematicaIva)
            .Component("btnVideoREG", &T::btnVideoREG).Component("btnStampaREG", &T::btnStampaREG)
            .Component("btnLiqVideo", &T::btnLiqVideo).Component("btnLiqStampa", &T::btnLiqStampa)
            .Component("tsStampe", &T::tsStampe).Component("grdPAGINE", &T::grdPAGINE).Component("DsPAGINE", &T::DsPAGINE)
            .Component("btnStampaDef", &T::btnStampaDef).Component("btnAnteprimaDef", &T::btnAnteprimaDef)
            .Component("btnRistampa", &T::btnRistampa).Component("btnCambiaPagine", &T::btnCambiaPagine)
            .Component("btnRigeneraRegistri", &T::btnRigeneraRegistri).Component("btnSistemaPagine", &T::btnSistemaPagine)
            .Component("tsControlli", &T::tsControlli).Component("lstReport", &T::lstReport)
            .Component("BtnVideo", &T::BtnVideo).Component("btnStampa", &T::btnStampa)
            .Component("BtnDesigner", &T::BtnDesigner)
            .Component("btnRegistriVideo", &T::btnRegistriVideo).Component("btnRegistriStampa", &T::btnRegistriStampa)
            .Component("pcDettaglio", &T::pcDettaglio).Component("tsRegistroIva", &T::tsRegistroIva)
            .Component("tsScadenze", &T::tsScadenze).Component("grdREIV", &T::grdREIV).Component("grdSCADFA", &T::grdSCADFA)
            .Component("DsREIV", &T::DsREIV).Component("DsSCADFA", &T::DsSCADFA)
            .Component("grdPERIODI", &T::grdPERIODI).Component("DsPERIODI", &T::DsPERIODI);
        return c;
    }();
    return c;
}

// The order of the steps matters: the layout gives the controls, the options and periods fill
// them, the data sources are attached to the member datasets, and the period is selected last
// because that starts the first extraction.
TFRegistriIva::TFRegistriIva(TComponent* AOwner, const TAmbienteRegistriIva& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    TSQLConnection& dati = amb_.Record.Connessione();
    // Receipts are never cash-basis; an unpaid instalment keeps no payment link.
    const std::pair<const char*, const char*> correzioni[] = {
        {"iva per cassa corrispettivi",
         "Update PN Set IVA_PER_CASSA = 0 Where IVA_PER_CASSA <> 0 and RIVA in (Select ID_REG From REGISTRI_IVA Where TIPO = 3)"},
        {"Patch riferimento sbagliato",
         "Update SCADFA Set ID_PN_SCADFA = 0 Where Coalesce(PAGATO, 0) = 0 and ID_PN_SCADFA > 0"}};
    // Each correction runs in a unit of work of its own and its failure is only reported, so one
    // that fails stops neither the other nor the opening of the window.
    for (const auto& [titolo, sql] : correzioni) {
        try {
            UnitaDiLavoro(dati, [sql](zel::db::Transaction& tr) { tr.Execute(sql); });
        } catch (const std::exception& e) {
            Avvisa(std::string(titolo) + "\n" + e.what());
        }
    }
    // Created before CaricaOpzioni and CaricaElencoReport, which both read it.
    opzIva_ = std::make_unique<TOpzIva>(amb_.Record);
    const auto [inizio, fine] = amb_.Esercizio();
    Lettura(dati, [&](zel::db::Transaction& tr) {
        LeggiTipiRegistro(tr);
        periodi_ = CalcolaEsercizioMesi(tr, inizio, fine);
    });
    // The position is the stored choice: 0 stands for "M" and 1 for "T". CaricaOpzioni and
    // btnSalvaOpzIVaClick convert by index, so the two entries can't be swapped or have others put
    // before them.
    cxREGIME_IVA->Items().Add("Mensile");
    cxREGIME_IVA->Items().Add("Trimestrale");
    cxSTAMPA_REGISTRI->Items().Add("Mensile");
    cxSTAMPA_REGISTRI->Items().Add("Trimestrale");
    // Here the index equals the option's number, 0 or 1.
    cxSTAMPA_LIQUIDAZIONE->Items().Add("Registro riepilogativo");
    cxSTAMPA_LIQUIDAZIONE->Items().Add("Accoda a vendite1");
    CaricaOpzioni();
    BloccaOpzioni(false);

    Colonne(grdPN, {{"ESIGIBILE", "Esigibile", 60}, {"STATO", "Stato", 90}, {"NREG", "N°reg", 60},
                    {"CAUSALE", "Descrizione", 200}, {"NPROT", "N°prot", 60}, {"DATREG", "Data Reg.", 80},
                    {"NDOCALFA", "N°doc", 80}, {"DATDOC", "Data doc.", 80}, {"RAG", "Soggetto", 200},
                    {"IMPONIBILE", "Imponibile", 90}, {"IMPORTO", "Importo", 90}, {"IMPOSTA", "Imposta", 90},
                    {"IVA_PER_CASSA", "iva per cassa", 60}, {"REGISTRO", "Registro iva", 120},
                    {"PAGAME", "Pagamento", 120}, {"TIPO_REGISTRO", "Tipo registro", 100}});
    Colonne(grdTOTALI, {{"REGISTRO", "Registro iva", 160}, {"STATO", "Stato", 120}, {"IV_A", "Aliq.", 80},
                        {"ALIVA", "Iva", 60}, {"IMPONIBILE", "Imponibile", 100}, {"IMPOSTA", "Imposta", 100},
                        {"IMPORTO", "Importo", 100}, {"INDETRAIBILE", "Indetraibile", 100}, {"DETRAIBILE", "Detraibile", 100}});
    Colonne(grdESCLUSI, {{"ID_PN", "N°reg", 60}, {"DATREG", "Data reg.", 80}, {"DATDOC", "Data doc.", 80},
                         {"NDOCALFA", "N°doc", 80}, {"NPROT", "N°prot.", 60}, {"CAUSALE", "Descrizione", 240},
                         {"IVA_PER_CASSA", "Iva per cassa", 80}});
    Colonne(grdLIQ, {{"TIPO_REGISTRO", "Registro", 110}, {"PRORATA", "Pr.", 40}, {"IV_A", "Aliq.", 70},
                     {"ALIVA", "Iva", 50}, {"IMPONIBILE_DET", "Imponibile det.", 100}, {"IMPOSTA_DET", "Imposta det.", 100},
                     {"IMPONIBILE_IND", "Imponibile indet.", 100}, {"IMPOSTA_IND", "Imposta indet.", 100},
                     {"NON_IMPONIBILE", "N3.x Non imponibile", 110}, {"ESENTE", "N4 Esente", 90},
                     {"NON_SOGGETTE", "N2.x Non soggette", 110}, {"ESCLUSO", "N1 Escluso", 90}});
    // An entry of the open year opens in the single-entry view; last year's cash-basis rows (negative keys) open nothing.
    for (auto [g, ds] : {std::pair<TDBGrid*, zel::db::Dataset*>{grdPN, &pn_}, {grdESCLUSI, &esclusi_}})
        g->OnDblClick = [ds](TObject*) {
            // `ds` is the address of a member dataset. Extractions assign new contents into that
            // same member, so the captured pointer still holds after each reload.
            if (!ds->Active() || ds->IsEmpty()) return;
            const zel::db::Field f = ds->FieldByName("ID_PN");
            if (!f.IsNull() && f.AsLargeInt() > 0) VerificaPrimaNotaAnno(static_cast<int>(f.AsLargeInt()), 0);
        };
    // The columns are added in display order, which is why the percentage sits between two loops.
    Colonne(grdREIV, {{"IV_A", "Aliquota Iva", 160}, {"ID_PRORATA", "Prorata", 60}});
    for (const auto& [campo, titolo] : {std::pair<const char*, const char*>{"IMPONIBILE", "Imponibile"}, {"IMPOSTA", "Imposta"},
                                        {"IMPORTO", "Importo"}}) {
        TColumn& c = grdREIV->AddColumn(campo, titolo, 100);
        c.DisplayFormat = "#,##0.00";
        // The footer adds up the lines of the entry selected in the main grid, since the dataset
        // is a detail of pn_.
        c.Summary = skSum;
    }
    // A percentage, so it gets no footer sum.
    grdREIV->AddColumn("IVAINDETR", "Perc. Indet", 70);
    for (const auto& [campo, titolo] : {std::pair<const char*, const char*>{"IMPOSTADET", "Detraibile"}, {"IMPOSTAIND", "Indetraibile"}}) {
        TColumn& c = grdREIV->AddColumn(campo, titolo, 100);
        c.DisplayFormat = "#,##0.00";
        c.Summary = skSum;
    }
    grdREIV->SetFooterVisible(true);
    Colonne(grdSCADFA, {{"SCAD", "Scadenze", 90}, {"IMPOR", "Importo", 100}, {"PAGATO", "Pagato", 60},
                        {"PN_DATAREG", "Data reg.", 90}, {"PN_NREG", "N° reg.", 70}, {"ID_PN_SCADFA", ">>>", 50},
                        {"RIBA", "Ri.Ba.", 60}, {"IVA_PER_CASSA", "Iva per cassa", 80}, {"RIF", "Riferimento", 200}});
    // Positions refer to the list just above: 1 is IMPOR, 5 is ID_PN_SCADFA, and 6 to 8 are RIBA,
    // IVA_PER_CASSA and RIF. Inserting a column means renumbering these lines.
    grdSCADFA->Columns(1).DisplayFormat = "#,##0.00";
    // The text is the same for each row, even one with no payment entry; OnCellClick decides
    // whether there is something to open.
    grdSCADFA->Columns(5).OnGetText = [](const zel::db::Field&) { return std::string(">>>"); };
    for (int c : {6, 7, 8}) grdSCADFA->Columns(c).Visible = false;
    // ">>>": the entry that settled the due date.
    grdSCADFA->OnCellClick = [this](TColumn& c) {
        // Clicks on other columns do nothing. A null or zero key means that no entry settled the
        // due date, and the correction run at opening has already zeroed the link of unpaid
        // instalments.
        if (c.FieldName != "ID_PN_SCADFA" || !scadfa_.Active() || scadfa_.IsEmpty()) return;
        const zel::db::Field f = scadfa_.FieldByName("ID_PN_SCADFA");
        if (!f.IsNull() && f.AsLargeInt() > 0) VerificaPrimaNotaAnno(static_cast<int>(f.AsLargeInt()), 0);
    };
    // The due dates are read once for the life of the window, not at each extraction.
    // CollegaDettagli then narrows them to the current entry through ID_PN, so a payment recorded
    // while the window is open doesn't appear here until it is reopened.
    Lettura(dati, [&](zel::db::Transaction& tr) {
        scadfa_ = zel::db::OpenDataset(tr, "Select ID_SCADFA, ID_PN, SCAD, IMPOR, PAGATO, PN_DATAREG, PN_NREG, RIBA, "
                                           "IVA_PER_CASSA, RIF, ID_PN_SCADFA From P_SCADENZIARIO(Null, Null, Null, Null, "
                                           "Null, Null, Null) Where DERIVA_ANNO = 0 Order By ID_PN, SCAD, ID_SCADFA");
    });
    Colonne(grdPERIODI, {{"ID", "ID", 30}, {"ETICHETTA", "Periodo", 120}, {"TIPO", "Tipo", 30}, {"DAL", "Dal", 80},
                         {"AL", "Al", 80}});
    for (auto [b, immagine] : {std::pair<TSpeedButton*, const char*>{btnRegistriVideo, "StampaVideo.zel"},
                               {btnRegistriStampa, "Stampa.zel"}}) {
        try {
            b->SetGlyph(TBitmap::LoadFromFile(CartellaRisorse() + immagine));
            b->SetNumGlyphs(8);
        } catch (const std::exception&) {
            // Without the pictures the buttons stay plain.
        }
    }
    // The data sources are attached once, here. Later reads assign into the same dataset members,
    // so they needn't be attached again.
    DsREIV->SetDataSet(&reiv_);
    DsSCADFA->SetDataSet(&scadfa_);
    DsPERIODI->SetDataSet(&periodiDs_);
    DsPN->SetDataSet(&pn_);
    DsTOTALI->SetDataSet(&totali_);
    DsESCLUSI->SetDataSet(&esclusi_);
    DsLIQ->SetDataSet(&liqRiep_);
    Colonne(grdPAGINE, {{"PERIODO", "Periodo", 110}, {"REGISTRO", "Registro", 200}, {"DAL", "Dal", 80}, {"AL", "Al", 80},
                        {"INIZIO_PAG", "Prima pagina", 80}, {"FINE_PAG", "Ultima pagina", 80},
                        {"DEFINITIVO", "Stampato in definitivo?", 120}});
    grdPAGINE->Columns(6).OnGetText = [](const zel::db::Field& f) {
        // Null and values other than 1 both read "No".
        return std::string(!f.IsNull() && f.AsInteger() == 1 ? "Sì" : "No");
    };
    DsPAGINE->SetDataSet(&pagine_);
    // No page rows are open yet, so this call disables the four print buttons.
    PulsantiPagine();
    const TAmbienteFinestre& af = AmbienteFinestre();
    // Without global variables the window behaves as outside debug.
    const bool debug = af.VarGlob && af.VarGlob->Debug();
    btnSistemaPagine->SetVisible(debug);
    grdPERIODI->SetVisible(debug);
    MostraPeriodi();
    // The tab of the free report list appears when the INI variables say Beta; a missing main form
    // or missing variables hide it.
    tsControlli->SetTabVisible(FormMain && FormMain->VariabiliINI() && FormMain->VariabiliINI()->Beta());
    CaricaElencoReport(debug);
    cxPc->SetActivePage(tsScritture);
    // The page rows are generated when the tab is shown, on each visit, and not when the window
    // opens.
    tsStampe->OnShow = [this](TObject*) { tabStampeShow(); };
    // Leaving the final prints goes back to the first period.
    tsStampe->OnHide = [this](TObject*) {
        if (cxDate->Items().Count() > 0) cxDate->SetItemIndex(0);
    };

    cxDate->SetCaption("Esercizio: " + zel::DateToStr(inizio) + " - " + zel::DateToStr(fine));
    // Entries go in the same order as periodi_.Righe, and the handlers use the combo's index as an
    // index into that vector. Sorting or filtering one without the other would select the wrong
    // dates.
    for (const TPeriodo& p : periodi_.Righe) cxDate->Items().Add(p.ETICHETTA, p.ID);
    // The environment can supply the day; otherwise the system date is used.
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Date();
    int voce = 0;
    // 30.4375 is the average month, 365.25 / 12, so the division estimates how many months of the
    // fiscal year have gone by. With a year starting on 1 January, 15 March of a common year is 73
    // days in: 73 / 30.4375 = 2.39, which gives index 2, the third entry. A day outside the year
    // keeps index 0.
    if (oggi >= inizio && oggi <= fine) voce = static_cast<int>(std::floor((oggi.Val - inizio.Val) / 30.4375));
    if (voce >= cxDate->Items().Count()) voce = 0;
    // Setting the index it already has would bring no change event and so no first extraction; in
    // that case the handler is called directly.
    if (cxDate->ItemIndex() == voce) cxDatePropertiesEditValueChanged();
    else cxDate->SetItemIndex(voce);
}

// The flag is cleared before anything else: a preview may outlive the window, and its closing
// callback reads the flag to know that `this` is gone.
TFRegistriIva::~TFRegistriIva() {
    *viva_ = false;
    // The data sources let go of the datasets before those members are destroyed, so no control is
    // left pointing at a dead one.
    DsREIV->SetDataSet(nullptr);
    DsSCADFA->SetDataSet(nullptr);
    DsPERIODI->SetDataSet(nullptr);
    // The details use pn_ as their master, so the link is cut first and the order in which the
    // members are destroyed doesn't matter.
    if (reiv_.Active()) reiv_.SetMasterSource(nullptr, "", "");
    if (scadfa_.Active()) scadfa_.SetMasterSource(nullptr, "", "");
    DsPAGINE->SetDataSet(nullptr);
    DsPN->SetDataSet(nullptr);
    DsTOTALI->SetDataSet(nullptr);
    DsESCLUSI->SetDataSet(nullptr);
    DsLIQ->SetDataSet(nullptr);
}

// With no message hook in the environment the text is dropped silently.
void TFRegistriIva::Avvisa(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

// Reacts to a new period. A period of type 'S' has free dates: its fields are unlocked and
// extraction waits for CambiaDate. Other types lock the fields, fill them with the period's own
// bounds and extract at once.
void TFRegistriIva::cxDatePropertiesEditValueChanged() {
    const int i = cxDate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(periodi_.Righe.size())) return;
    const TPeriodo& p = periodi_.Righe[static_cast<std::size_t>(i)];
    const bool scelta = p.TIPO == 'S';
    cxDAL->SetEnabled(scelta);
    cxAL->SetEnabled(scelta);
    if (scelta) return;
    const auto [dal, al] = intervalloDate(periodi_, p.ID);
    // Keeps the debug grid of periods on the same row as the combo.
    if (periodiDs_.Active()) periodiDs_.Locate("ID", zel::db::Value(p.ID));
    // CambiaDate ignores periods that aren't of type 'S', so filling the two fields can't start a
    // second extraction.
    cxDAL->SetDate(dal);
    cxAL->SetDate(al);
    EstraiDati(dal, al, CompetenzaPeriodo(dal));
}

// Extracts the typed dates, and does so just for the free period. The accrual flag comes from the
// first date, as it does for fixed periods.
void TFRegistriIva::CambiaDate() {
    const int i = cxDate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(periodi_.Righe.size()) || periodi_.Righe[static_cast<std::size_t>(i)].TIPO != 'S')
        return;
    EstraiDati(cxDAL->Date(), cxAL->Date(), CompetenzaPeriodo(cxDAL->Date()));
}

// Rebuilds the work tables for the range and reloads what is on screen. StampaDefinitiva also
// calls it with the bounds of a page row, so the range doesn't always come from the date fields.
void TFRegistriIva::EstraiDati(zel::TDateTime Dal, zel::TDateTime Al, bool Competenza) {
    const int i = cxDate->ItemIndex();
    if (i >= 0 && i < static_cast<int>(periodi_.Righe.size())) {
        const TPeriodo& p = periodi_.Righe[static_cast<std::size_t>(i)];
        // A free range has no label; the reports then receive an empty "Periodo".
        Periodo_ = p.TIPO == 'S' ? std::string() : p.ETICHETTA;
        TipoPeriodo_ = p.TIPO;
    }
    // Kept for the handlers that run later: the provisional prints and the reading of the summary
    // after a change of pro rata.
    dal_ = Dal;
    al_ = Al;
    // Leaves edit mode and drops unsaved input. It has to come before MostraLiquidazione, which
    // doesn't refill the input fields while the save button is enabled.
    ModificaLiquidazione(false);
    try {
        // Order matters: EstraiIva and IvaPerCassa fill the tables, and the queries after them run
        // in the same transaction, so they see the new rows before these are committed.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            EstraiIva(tr, Dal, Al, Competenza, [this](const std::string& t) { Avvisa(t); });
            IvaPerCassa(tr, Dal, Al, amb_.Anno, [this](const std::string& t) { Avvisa(t); });
            reiv_ = zel::db::OpenDataset(tr, "Select * from REIV_REGISTRI_IVA order by ID_PN");
            esclusi_ = zel::db::OpenDataset(tr, "Select P.* From PN P Join PN_REGISTRI_IVA_ESCLUSI E On E.ID_PN = P.ID_PN "
                                                "Order By P.DATREG, P.ID_PN");
            liqRiep_ = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_RIEPILOGO(:DAL,:AL)", {{"DAL", Dal}, {"AL", Al}});
            liq_ = AggiornaLiquidazione(tr, {Dal, Al, Periodo_, TipoPeriodo_}, OpzioniLiquidazione(*opzIva_));
        });
    } catch (const std::exception& e) {
        // On failure the message is shown and the lists and the settlement on screen are not
        // refreshed.
        Avvisa(e.what());
        return;
    }
    lblEscluse->SetCaption("Escluse n° " + std::to_string(esclusi_.RecordCount()));
    tsEscluse->SetCaption("Escluse n° " + std::to_string(esclusi_.RecordCount()));
    // Also reopens pn_ and totali_, which the transaction above doesn't touch.
    CaricaRegistri();
    MostraLiquidazione();
}

void TFRegistriIva::LeggiTipiRegistro(zel::db::Transaction& tr) {
    // Cleared first so that registers deleted in the settings window don't keep their old type.
    tipoReg_.clear();
    zel::db::Statement st(tr, " Select distinct    ID_REG,          TIPO           From               REGISTRI_IVA  ");
    while (st.Next())
        if (!st.IsNull(0)) tipoReg_[st.GetInt(0)] = static_cast<TRegIva>(st.IsNull(1) ? 0 : st.GetInt(1));
}

// Each entry carries its P_NPROT as the item's object, and FiltraRegistro filters on that number.
// A null becomes 0, which FiltraRegistro treats as "no filter".
void TFRegistriIva::CaricaRegistri() {
    cxRegistri->Items().Clear();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select distinct P_REGISTRO, P_NPROT From PN_REGISTRI_IVA Order By P_REGISTRO");
        while (st.Next()) cxRegistri->Items().Add(st.IsNull(0) ? "" : st.GetString(0), st.IsNull(1) ? 0 : st.GetInt(1));
    });
    if (cxRegistri->Items().Count() > 0) cxRegistri->SetItemIndex(0);
    // Called explicitly because an empty list changes no index, yet the grids must still drop the
    // rows of the previous extraction.
    FiltraRegistro();
}

void TFRegistriIva::cxRegistriPropertiesEditValueChanged() { FiltraRegistro(); }

// One handler serves both buttons of the register box: the sender tells the preview from the
// printer.
void TFRegistriIva::cxRegistriPropertiesButtonClick(TObject* Sender) {
    StampaProvvisoria(Modello(opzIva_->FREPORT_REGISTRI), true, Sender == btnRegistriVideo);
}

// Makes the VAT lines and the due dates follow the entry selected in pn_. FiltraRegistro calls it
// after each reload, since an extraction has by then replaced reiv_ with an unlinked dataset.
void TFRegistriIva::CollegaDettagli() {
    if (!pn_.Active()) return;
    for (zel::db::Dataset* d : {&reiv_, &scadfa_})
        if (d->Active()) d->SetMasterSource(&pn_, "ID_PN", "ID_PN");
}

// Rebuilds the grid's dataset from periodi_, so it has to be called again whenever the periods are
// recalculated.
void TFRegistriIva::MostraPeriodi() {
    periodiDs_ = periodi_.Dataset();
    const int i = cxDate->ItemIndex();
    if (i >= 0 && i < static_cast<int>(periodi_.Righe.size()))
        periodiDs_.Locate("ID", zel::db::Value(periodi_.Righe[static_cast<std::size_t>(i)].ID));
}

void TFRegistriIva::FiltraRegistro() {
    const int i = cxRegistri->ItemIndex();
    // No selection counts as 0, the same as an entry with no register number.
    const int registro = i >= 0 ? static_cast<int>(cxRegistri->Items().Objects(i)) : 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        if (registro <= 0) {
            pn_ = zel::db::OpenDataset(tr, "Select * From PN_REGISTRI_IVA Order By DATREG, LPAD(NDOCALFA, 20,' '), ID_PN");
            totali_ = zel::db::OpenDataset(tr, "Select * From REGISTRI_IVA_TOTALI Order By ID");
            // Leaves the lambda, not the method: the details are still linked below.
            return;
        }
        // The number taken from P_NPROT is looked up among the ID_REG keys read by
        // LeggiTipiRegistro, so the two are the same identifier. A register that isn't found is
        // listed with no ordering clause.
        const auto t = tipoReg_.find(registro);
        const std::string ordine = OrdineRegistro(t == tipoReg_.end() ? TRegIva::riNone : t->second);
        pn_ = zel::db::OpenDataset(tr, " Select * From PN_REGISTRI_IVA  Where P_NPROT=:P_NPROT" + ordine, {{"P_NPROT", registro}});
        totali_ = zel::db::OpenDataset(tr, " Select * From REGISTRI_IVA_TOTALI  Where P_NPROT=:P_NPROT Order By ID",
                                       {{"P_NPROT", registro}});
    });
    CollegaDettagli();
}

// Copies liq_ to the controls. The flag raised here keeps the change handlers from taking these
// writes for typing and recalculating inside the recalculation.
void TFRegistriIva::MostraLiquidazione() {
    caricamento_ = true;
    lblTitolo->SetCaption(liq_.titolo());
    IVA_VENDITE->SetText(Importo(liq_.FIVA_VENDITE));
    IVA_CORRISPETTIVI->SetText(Importo(liq_.FIVA_CORRISPETTIVI));
    IVA_ACQUISTO->SetText(Importo(liq_.FIVA_ACQUISTO));
    LAB_IVA_PERIODO->SetCaption(liq_.FLAB_IVA_PERIODO);
    IVA_TOT_PERIODO->SetText(Importo(liq_.FIVA_TOT_PERIODO));
    LAB_IVA_TOTALE->SetCaption(liq_.FLAB_IVA_TOTALE);
    IVA_TOTALE->SetText(Importo(liq_.FIVA_TOTALE));
    INTERESSI->SetText(Importo(liq_.FINTERESSI));
    lblIvaPagare->SetCaption(EtichettaIvaPagare(liq_));
    IVA_PAGARE->SetText(Importo(liq_.FIVA_PAGARE));
    // While editing, only the computed results are rewritten: CambiaLiquidazione calls this during
    // typing, and reformatting the inputs would replace text the user hasn't finished.
    if (!btnLiqSalva->Enabled()) {
        CREDITO_PREC->SetText(Importo(liq_.FCREDITO_PREC));
        DEBITO_PREC->SetText(Importo(liq_.FDEBITO_PREC));
        ALTRI_CREDITI->SetText(Importo(liq_.FALTRI_CREDITI));
        DES_ALTRI_CREDITI->SetText(liq_.FDES_ALTRI_CREDITI);
        PERC_INTERESSE->SetText(zel::FormatCurr("0.###", liq_.FPERC_INTERESSE));
        cxPRORATA->SetText(std::to_string(liq_.FPRORATA_PERC));
        ANNOTAZIONI->SetText(liq_.FANNOTAZIONI);
    }
    caricamento_ = false;
}

// Switches the settlement between reading and editing. The enabled state of btnLiqSalva is also
// the edit flag that the other handlers test.
void TFRegistriIva::ModificaLiquidazione(bool modifica) {
    for (TEdit* e : {CREDITO_PREC, DEBITO_PREC, ALTRI_CREDITI, DES_ALTRI_CREDITI, cxPRORATA}) e->SetReadOnly(!modifica);
    // The interest rate can be edited just for a quarterly settlement, type "T".
    PERC_INTERESSE->SetReadOnly(!(modifica && liq_.FTIPO == "T"));
    ANNOTAZIONI->SetReadOnly(!modifica);
    btnLiqModifica->SetEnabled(!modifica);
    btnLiqSalva->SetEnabled(modifica);
}

void TFRegistriIva::btnLiqModificaClick() {
    // Without a stored settlement there is no record that a save could update.
    if (liq_.FID_LIQUIDAZIONE_IVA <= 0) return;
    ModificaLiquidazione(true);
}

// Reads the four typed amounts into liq_. A blank field counts as zero. The first invalid one
// stops the reading, and the fields before it have by then been written: with "100" as previous
// credit and "x" as previous debit, the credit is already 100 when false is returned. The pro rata
// isn't read here, having its own handler.
bool TFRegistriIva::LeggiInput() {
    const std::pair<TEdit*, Currency*> campi[] = {{CREDITO_PREC, &liq_.FCREDITO_PREC}, {DEBITO_PREC, &liq_.FDEBITO_PREC},
                                                  {ALTRI_CREDITI, &liq_.FALTRI_CREDITI}, {PERC_INTERESSE, &liq_.FPERC_INTERESSE}};
    for (const auto& [e, campo] : campi) {
        const std::string t = e->Text();
        if (t.find_first_not_of(' ') == std::string::npos) {
            *campo = Currency();
            continue;
        }
        const std::optional<Currency> v = zel::ParseTypedAmount(t);
        if (!v) return false;
        *campo = *v;
    }
    return true;
}

// Recalculates at each change of an input, in memory; the database waits for the save button.
void TFRegistriIva::CambiaLiquidazione() {
    if (caricamento_ || !btnLiqSalva->Enabled()) return;
    if (!LeggiInput()) return;  // half-typed: the save says what is wrong
    CalcolaLiquidazione(liq_);
    MostraLiquidazione();
}

// A change of pro rata goes to the database at once, unlike the other inputs, because the summary
// grid is then read back from a database procedure.
void TFRegistriIva::cxPRORATA_SMARTPropertiesEditValueChanged() {
    if (caricamento_ || !btnLiqSalva->Enabled()) return;
    const std::optional<Currency> v = zel::ParseTypedAmount(cxPRORATA->Text());
    // Half-typed or out of range input is ignored without a message; 0 and 100 are both accepted.
    if (!v || *v < Currency() || *v > Currency::FromInt(100)) return;
    // Raw counts units of 1/Scale, so the integer division cuts the decimals: 33.7 gives 33. If
    // that is the value already in use, nothing is written.
    const int prorata = static_cast<int>(v->Raw() / Currency::Scale);
    if (prorata == liq_.FPRORATA_PERC) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            CambiaProrata(tr, liq_, prorata);
            liqRiep_ = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_RIEPILOGO(:DAL,:AL)", {{"DAL", dal_}, {"AL", al_}});
        });
    } catch (const std::exception& e) {
        Avvisa("Salvataggio della liquidazione non riuscito:\n" + std::string(e.what()));
        return;
    }
    // Edit mode is still on, so just the computed fields are refreshed.
    MostraLiquidazione();
}

// Texts are copied here because LeggiInput handles amounts alone; the totals are then recalculated
// so that what is stored matches the last input.
void TFRegistriIva::btnLiqSalvaClick() {
    if (!LeggiInput()) {
        Avvisa("Importo non valido nella liquidazione.");
        return;
    }
    liq_.SetDES_ALTRI_CREDITI(DES_ALTRI_CREDITI->Text());
    liq_.SetANNOTAZIONI(ANNOTAZIONI->Text());
    CalcolaLiquidazione(liq_);
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaLiquidazione(tr, liq_); });
    } catch (const std::exception& e) {
        // A refused save stays in edit, with the database's reason.
        Avvisa("Salvataggio della liquidazione non riuscito:\n" + std::string(e.what()));
        return;
    }
    // Edit mode ends before the refresh so that MostraLiquidazione also rewrites the inputs, in
    // their standard format.
    ModificaLiquidazione(false);
    MostraLiquidazione();
}

void TFRegistriIva::btnImpostazioniClick() {
    {
        // The inner scope destroys the dialog before the registers are read again.
        Owned<TFNomeRegistriIva> f(new TFNomeRegistriIva(nullptr, amb_.Record));
        f->ShowModal();
    }
    // The dialog may have changed register types, on which the sort order depends. The list is
    // then reloaded and goes back to its first register.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { LeggiTipiRegistro(tr); });
    CaricaRegistri();
}

void TFRegistriIva::btnLiquidazioneTelematicaIvaClick() {
    // The string must match the name given in RegistraFinestreRegistriIva; if no window comes
    // back, nothing happens.
    if (TForm* f = CreaFinestraUnaVolta("TFLiquidazioneTelematicaIva")) f->Show();
}



// ---- options

void TFRegistriIva::CaricaOpzioni() {
    // While this flag is up ControlloStampeRegistri stays quiet, so setting the boxes one at a
    // time can't raise its warning on a passing combination.
    Apertura_ = true;
    // Whatever isn't "T" is shown as monthly.
    cxREGIME_IVA->SetItemIndex(opzIva_->FREGIME_IVA == "T" ? 1 : 0);
    cxSTAMPA_REGISTRI->SetItemIndex(opzIva_->FSTAMPA_REGISTRI == "T" ? 1 : 0);
    cxSTAMPA_LIQUIDAZIONE->SetItemIndex(opzIva_->FSTAMPA_LIQUIDAZIONE == 1 ? 1 : 0);
    cxREPORT_REGISTRI->SetText(opzIva_->FREPORT_REGISTRI);
    cxREPORT_LIQUIDAZIONE->SetText(opzIva_->FREPORT_LIQUIDAZIONE);
    cxPERC_INTERESSI_TRI->SetText(zel::FormatCurr("0.###", opzIva_->FPERC_INTERESSI_TRI));
    cxDICEMBRE_DIVISO->SetChecked(opzIva_->FDICEMBRE_DIVISO != 0);
    // The caption shows the day of the split: a value of 20 reads "Dicembre diviso (20/12)".
    lblDICEMBRE_DIVISO->SetCaption("Dicembre diviso (" + std::to_string(opzIva_->FGIORNO_DICEMBRE) + "/12)");
    Apertura_ = false;
}

// The argument is true for editing, so true unlocks the fields. The two template names aren't in
// the list and don't change state here.
void TFRegistriIva::BloccaOpzioni(bool modifica) {
    for (TWinControl* c : std::initializer_list<TWinControl*>{cxREGIME_IVA, cxSTAMPA_REGISTRI, cxSTAMPA_LIQUIDAZIONE,
                                                              cxPERC_INTERESSI_TRI, cxDICEMBRE_DIVISO})
        c->SetEnabled(modifica);
    btnModificaOpzIva->SetEnabled(!modifica);
    btnSalvaOpzIVa->SetEnabled(modifica);
}

void TFRegistriIva::btnModificaOpzIvaClick() {
    bool definitive = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { definitive = EsisteStampaDefinitiva(tr); });
    // If final prints exist and the environment has no question hook, that counts as a refusal and
    // the options stay locked.
    if (definitive && !(amb_.Domanda && amb_.Domanda("Ci sono dei registri stampati in via definitiva,\n"
                                                     "modificando alcuni valori sarà necessario ristamparli!\n"
                                                     "Entrare in modifica?")))
        return;
    BloccaOpzioni(true);
}

// Rejects quarterly registers together with a monthly settlement. The box just changed gives way:
// if it was the registers' one it returns to monthly, otherwise the regime becomes quarterly.
void TFRegistriIva::ControlloStampeRegistri(TObject* Sender) {
    if (Apertura_ || !btnSalvaOpzIVa->Enabled()) return;
    if (cxREGIME_IVA->ItemIndex() == 0 && cxSTAMPA_REGISTRI->ItemIndex() == 1) {
        MessaggioAttenzione("la stampa dei registri trimestrali è incompatibilie con la stampa della liquidazione mensile");
        // Raised around the correction so that the change it makes doesn't call this check again.
        Apertura_ = true;
        if (Sender == cxSTAMPA_REGISTRI) cxSTAMPA_REGISTRI->SetItemIndex(0);
        else cxREGIME_IVA->SetItemIndex(1);
        Apertura_ = false;
    }
}

void TFRegistriIva::btnSalvaOpzIVaClick() {
    const std::string regime = cxREGIME_IVA->ItemIndex() == 1 ? "T" : "M";
    const std::string registri = cxSTAMPA_REGISTRI->ItemIndex() == 1 ? "T" : "M";
    const int liquidazione = cxSTAMPA_LIQUIDAZIONE->ItemIndex() == 1 ? 1 : 0;
    const std::string t = zel::Trim(cxPERC_INTERESSI_TRI->Text());
    // A blank rate is saved as zero; text that isn't a number stops the save with the fields still
    // unlocked.
    const std::optional<Currency> interessi = t.empty() ? std::optional<Currency>(Currency()) : zel::ParseTypedAmount(t);
    if (!interessi) {
        MessaggioAttenzione("Percentuale degli interessi non valida.");
        return;
    }
    const std::int16_t dicembre = cxDICEMBRE_DIVISO->Checked() ? 1 : 0;
    // Compares with the stored values, so saving without changes skips the regeneration and leaves
    // the final prints alone.
    const bool cambiate = regime != opzIva_->FREGIME_IVA || registri != opzIva_->FSTAMPA_REGISTRI ||
                          liquidazione != opzIva_->FSTAMPA_LIQUIDAZIONE || *interessi != opzIva_->FPERC_INTERESSI_TRI ||
                          dicembre != (opzIva_->FDICEMBRE_DIVISO != 0 ? 1 : 0);
    if (cambiate) {
        bool definitive = false;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { definitive = EsisteStampaDefinitiva(tr); });
        // A refusal, or no question hook, puts the stored options back on screen.
        if (definitive && !(amb_.Domanda && amb_.Domanda("Si dovranno ristampare i registri già stampati in via definitiva,\n"
                                                         "Salvare le modifiche fatte?"))) {
            CaricaOpzioni();
            BloccaOpzioni(false);
            return;
        }
        try {
            opzIva_->SetREGIME_IVA(regime);
            opzIva_->SetSTAMPA_REGISTRI(registri);
            opzIva_->SetSTAMPA_LIQUIDAZIONE(liquidazione);
            opzIva_->SetPERC_INTERESSI_TRI(*interessi);
            opzIva_->SetDICEMBRE_DIVISO(dicembre);
        } catch (const std::exception& e) {
            MessaggioAttenzione("Salvataggio delle opzioni iva non riuscito:\n" + std::string(e.what()));
            // The setters run one after another, so a failure midway can leave the object holding
            // some new values. A fresh one is built from the record and shown instead.
            opzIva_ = std::make_unique<TOpzIva>(amb_.Record);
            CaricaOpzioni();
            BloccaOpzioni(false);
            return;
        }
        // The periods follow the December split; every final print starts over.
        const auto [inizio, fine] = amb_.Esercizio();
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { periodi_ = CalcolaEsercizioMesi(tr, inizio, fine); });
        // The combo is refilled together with periodi_, since its index points into that vector.
        cxDate->Items().Clear();
        for (const TPeriodo& p : periodi_.Righe) cxDate->Items().Add(p.ETICHETTA, p.ID);
        MostraPeriodi();
        // Uses the new periods and options, so it comes after both.
        Rigenera();
        // As in the constructor: an index already at 0 raises no change, so the extraction is
        // started by hand.
        if (cxDate->ItemIndex() != 0) cxDate->SetItemIndex(0);
        else cxDatePropertiesEditValueChanged();
    }
    CaricaOpzioni();
    BloccaOpzioni(false);
}

// ---- prints

std::string TFRegistriIva::Modello(const std::string& opzione) const {
    TRepView* h = Host();
    if (!h) return {};
    // The option names the template; this host reads it with its own extension.
    std::filesystem::path nome(zel::Trim(opzione));
    // Replaces whatever follows the last dot, or adds the extension if there is none:
    // "registro.abc" and "registro" both become "registro.zrp".
    nome.replace_extension(".zrp");
    // The folder name is joined with no separator, so ReportDir has to end with one.
    return h->ReportDir() + CartellaIva + "/" + nome.string();
}

// Variables handed to a template as "name=value". The first two describe the register and must
// stay first, because StampaDefinitiva removes them by position for the settlement. `modalita` is
// 'P' for provisional prints and 'D' for final ones, and the year is that of the first date.
std::vector<std::string> TFRegistriIva::VariabiliReport(int registro, const std::string& nomeRegistro, char modalita,
                                                        const std::string& periodo, zel::TDateTime dal,
                                                        zel::TDateTime al, int inizioPag) const {
    return {"P_NPROT=" + std::to_string(registro),
            "Registro iva=" + nomeRegistro,
            std::string("Modalita=") + modalita,
            "Periodo=" + periodo,
            "DAL=" + Iso(dal),
            "AL=" + Iso(al),
            "INIZIO_PAG=" + std::to_string(inizioPag),
            "ANNO=" + std::to_string(zel::YearOf(dal)),
            "MAX_IVA_DEBITO=" + zel::FormatCurr("0.00", opzIva_->FMAX_IVA_DEBITO)};
}

// Prints the current extraction without recording anything. An empty register or summary ends it
// silently, before the template is looked for.
void TFRegistriIva::StampaProvvisoria(const std::string& modello, bool registro, bool video) {
    if (registro ? pn_.IsEmpty() : liqRiep_.IsEmpty()) return;
    TRepView* host = Host();
    std::error_code ec;
    // The overload with an error code returns false for a path that can't be read instead of
    // throwing.
    if (!host || modello.empty() || !std::filesystem::is_regular_file(modello, ec)) {
        MessaggioAttenzione("Il report " + modello + " non esiste !");
        return;
    }
    const int i = cxRegistri->ItemIndex();
    // A settlement isn't tied to a register, so it is sent with register 0 and an empty name.
    // Provisional prints start from page 1.
    const int reg = registro && i >= 0 ? static_cast<int>(cxRegistri->Items().Objects(i)) : 0;
    TRichiestaReport r{modello, VariabiliReport(reg, registro && i >= 0 ? cxRegistri->Items()[i] : std::string(), 'P',
                                                Periodo_, dal_, al_, 1), {}};
    try {
        if (video) host->ReportAnteprima(r);
        else host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// Lists the templates that can be printed freely. Outside debug the two named in the options are
// left out, as they have buttons of their own.
void TFRegistriIva::CaricaElencoReport(bool debug) {
    namespace fs = std::filesystem;
    lstReport->Items().Clear();
    subDir.clear();
    TRepView* h = Host();
    if (!h) return;
    std::error_code ec;
    std::vector<std::string> cartelle;
    // rfind with position 0 tests for a prefix. If the folder can't be read the error code makes
    // the loop empty, and so the list stays empty.
    for (const auto& e : fs::directory_iterator(h->ReportDir(), ec))
        if (e.is_directory(ec) && e.path().filename().string().rfind("41-", 0) == 0) cartelle.push_back(e.path().string());
    if (cartelle.empty()) return;
    std::sort(cartelle.begin(), cartelle.end());
    // With several "41-" folders the last in alphabetical order is used: of "41-a" and "41-b", the
    // second. StampaElenco puts this path before the chosen name.
    subDir = cartelle.back() + "/";
    const auto nome = [](const std::string& opzione) {
        fs::path n(zel::Trim(opzione));
        n.replace_extension(".zrp");
        return n.string();
    };
    std::vector<std::string> file;
    for (const auto& e : fs::directory_iterator(subDir, ec)) {
        const std::string n = e.path().filename().string();
        if (!e.is_regular_file(ec) || e.path().extension() != ".zrp") continue;
        if (!debug && (n == nome(opzIva_->FREPORT_REGISTRI) || n == nome(opzIva_->FREPORT_LIQUIDAZIONE))) continue;
        file.push_back(n);
    }
    // Directory iteration has no guaranteed order.
    std::sort(file.begin(), file.end());
    for (const std::string& n : file) lstReport->Items().Add(n);
}

// `modo` is 0 for the preview, 1 for the printer and 2 for the designer. The template receives the
// register and period now selected, whether or not it uses them.
void TFRegistriIva::StampaElenco(int modo) {
    const int i = lstReport->ItemIndex();
    TRepView* host = Host();
    if (i < 0 || !host) {
        DialogoMessaggio("Attenzione !", "Selezionare un report", 1, "OK", "");
        return;
    }
    const int r = cxRegistri->ItemIndex();
    TRichiestaReport richiesta{subDir + lstReport->Items()[i],
                               VariabiliReport(r >= 0 ? static_cast<int>(cxRegistri->Items().Objects(r)) : 0,
                                               r >= 0 ? cxRegistri->Items()[r] : std::string(), 'P', Periodo_, dal_, al_, 1),
                               {}};
    try {
        if (modo == 0) host->ReportAnteprima(richiesta);
        else if (modo == 1) host->ReportStampa(richiesta, 1, "");
        else host->ReportModifica(richiesta);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFRegistriIva::BtnVideoClick() { StampaElenco(0); }
void TFRegistriIva::btnStampaClick() { StampaElenco(1); }
void TFRegistriIva::BtnDesignerClick() { StampaElenco(2); }

void TFRegistriIva::btnVideoREGClick() { StampaProvvisoria(Modello(opzIva_->FREPORT_REGISTRI), true, true); }
void TFRegistriIva::btnStampaREGClick() { StampaProvvisoria(Modello(opzIva_->FREPORT_REGISTRI), true, false); }
void TFRegistriIva::btnLiqVideoClick() { StampaProvvisoria(Modello(opzIva_->FREPORT_LIQUIDAZIONE), false, true); }
void TFRegistriIva::btnLiqStampaClick() { StampaProvvisoria(Modello(opzIva_->FREPORT_LIQUIDAZIONE), false, false); }

// ---- final prints

void TFRegistriIva::ApriPagine(int id) {
    OnGeneraRegistriDefinitivi_ = true;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // Settlement rows match no register: the left join keeps them, and Coalesce gives them the
        // name "LIQUIDAZIONE".
        pagine_ = zel::db::OpenDataset(
            tr, "Select P.ID_REGISTRI_IVA_PAGINE, P.ID_REG, P.PERIODO, P.DAL, P.AL, P.P, P.ANNO, P.INIZIO_PAG, P.FINE_PAG, "
                "P.DEFINITIVO, P.ABILITA, P.GRUPPO, Coalesce(R.REGISTRO, 'LIQUIDAZIONE') As REGISTRO "
                "From REGISTRI_IVA_PAGINE P Left Join REGISTRI_IVA R On R.ID_REG = P.ID_REG "
                "Order By P.AL, P.ID_REG, P.ID_REGISTRI_IVA_PAGINE");
    });
    // Set again each time, since the assignment above has replaced the dataset.
    pagine_.AfterScroll = [this](zel::db::Dataset&) { grdPAGINEFocusedRecordChanged(); };
    if (id > 0) pagine_.Locate("ID_REGISTRI_IVA_PAGINE", zel::db::Value(id));
    OnGeneraRegistriDefinitivi_ = false;
    // Takes the current row's period as already handled, so moving to another row of that period
    // extracts nothing. -1 marks an empty list.
    pUltimo_ = pagine_.IsEmpty() ? -1 : pagine_.FieldByName("P").AsInteger();
    // Needed because the flag has just kept the scroll handler from doing it.
    PulsantiPagine();
}

// Uses the dataset only for the row's key and reads the rest from the database, so the decision to
// print rests on the stored state. Returns false, with `r` untouched, when no row is selected or
// the row no longer exists.
bool TFRegistriIva::RigaCorrente(TRigaPagine& r) {
    if (!pagine_.Active() || pagine_.IsEmpty()) return false;
    const int id = pagine_.FieldByName("ID_REGISTRI_IVA_PAGINE").AsInteger();
    bool trovata = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TRigaPagine& x : LeggiPagine(tr))
            if (x.ID == id) {
                r = x;
                trovata = true;
            }
    });
    return trovata;
}

void TFRegistriIva::PulsantiPagine() {
    TRigaPagine r;
    // The row is read last, once the dataset is known to be open and not empty; if it isn't found,
    // all four buttons go off.
    const bool c = pagine_.Active() && !pagine_.IsEmpty() && RigaCorrente(r);
    const TPulsantiStampa p = c ? PulsantiStampa(r) : TPulsantiStampa::Disabilitata;
    // Print and preview go together and exclude the reprint, while the page numbers can be changed
    // for any existing row.
    btnStampaDef->SetEnabled(p == TPulsantiStampa::Stampa);
    btnAnteprimaDef->SetEnabled(p == TPulsantiStampa::Stampa);
    btnRistampa->SetEnabled(p == TPulsantiStampa::Ristampa);
    btnCambiaPagine->SetEnabled(c);
}

// If the generation fails, the rows already stored are still listed.
void TFRegistriIva::tabStampeShow() {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { GeneraPagine(tr, periodi_, OpzioniPagine(*opzIva_)); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    ApriPagine();
}

// Takes a period's ID, not its index. Changing the index starts that period's extraction; when it
// is already selected, or the ID is unknown, nothing happens.
void TFRegistriIva::SelezionaPeriodo(int p) {
    for (std::size_t i = 0; i < periodi_.Righe.size(); ++i)
        if (periodi_.Righe[i].ID == p) {
            if (cxDate->ItemIndex() != static_cast<int>(i)) cxDate->SetItemIndex(static_cast<int>(i));
            return;
        }
}

void TFRegistriIva::grdPAGINEFocusedRecordChanged() {
    if (OnGeneraRegistriDefinitivi_ || pagine_.IsEmpty()) return;
    const int p = pagine_.FieldByName("P").AsInteger();
    // Several rows can share a period, one for each register, so the extraction starts just when
    // the period changes.
    if (p != pUltimo_) {
        // Noted before the attempt, so a failed period isn't tried again on each row that shares
        // it.
        pUltimo_ = p;
        try {
            SelezionaPeriodo(p);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    PulsantiPagine();
}

void TFRegistriIva::StampaPropertiesButtonClick() { StampaDefinitiva('S'); }
void TFRegistriIva::AnteprimaPropertiesButtonClick() { StampaDefinitiva('A'); }
void TFRegistriIva::RistampaPropertiesButtonClick() { StampaDefinitiva('R'); }

// Final print of the current row: 'S' prints, 'A' previews, 'R' reprints. It checks that the row
// allows the mode and that the template exists, extracts the row's period, lets the user complete
// a settlement, and then hands the template to the report host.
void TFRegistriIva::StampaDefinitiva(char modo) {
    TRigaPagine r;
    if (!RigaCorrente(r)) return;
    const TPulsantiStampa ammessa = PulsantiStampa(r);
    // The reprint needs a row in the Ristampa state and the other modes need one that isn't: 'A'
    // on a Ristampa row compares false with true and stops. The second test excludes disabled
    // rows.
    if ((modo == 'R') != (ammessa == TPulsantiStampa::Ristampa) || ammessa == TPulsantiStampa::Disabilitata) return;
    TRepView* host = Host();
    const bool liquidazione = r.ID_REG == IdRegLiquidazione;
    const std::string modello = Modello(liquidazione ? opzIva_->FREPORT_LIQUIDAZIONE : opzIva_->FREPORT_REGISTRI);
    std::error_code ec;
    if (!host || modello.empty() || !std::filesystem::is_regular_file(modello, ec)) {
        MessaggioAttenzione("Il report " + modello + " non esiste !");
        return;
    }
    // The row's period is extracted: the templates print the work tables.
    SelezionaPeriodo(r.P);
    // Extracts even if the selection above has just done so: the combo may already have been on
    // this period, and a settlement needs the accrual flag set whatever its start date.
    EstraiDati(r.DAL, r.AL, liquidazione || CompetenzaPeriodo(r.DAL));
    // A reprint skips the dialog and uses the settlement as extracted.
    if (liquidazione && modo != 'R') {
        if (liq_.FID_LIQUIDAZIONE_IVA <= 0) {
            MessaggioAttenzione("Liquidazione del periodo non trovata.");
            return;
        }
        // The dialog works on liq_ and saves through this callback, in a unit of work of its own.
        Owned<TFRegistriIvaStampaDefinitiva> d(new TFRegistriIvaStampaDefinitiva(nullptr, liq_, [this](TLiquidazioneIva& l) {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaLiquidazione(tr, l); });
        }));
        d->ShowModal();
        // The dialog may have changed liq_, so the main tab is brought up to date.
        MostraLiquidazione();
    }
    std::vector<std::string> v = VariabiliReport(r.ID_REG, r.REGISTRO, 'D', r.PERIODO, r.DAL, r.AL, r.INIZIO_PAG);
    // Drops "P_NPROT" and "Registro iva", the first two entries, which have no meaning for a
    // settlement. Registers get the key of their page row instead.
    if (liquidazione) v.erase(v.begin(), v.begin() + 2);
    else v.push_back("ID_REGISTRI_IVA_PAGINE=" + std::to_string(r.ID));
    TRichiestaReport richiesta{modello, v, {}};
    std::function<void(const zel::report::PreparedReport&)> chiusa;
    if (modo == 'A') {
        // The preview stays open beside the window: the question comes when it closes.
        chiusa = [this, viva = std::weak_ptr<bool>(viva_), r](const zel::report::PreparedReport& p) {
            const auto v = viva.lock();
            if (!v || !*v) return;
            if (amb_.Domanda && amb_.Domanda("La stampa/anteprima è andata a buon fine?"))
                ConfermaStampaDefinitiva(r.ID, UltimaPagina(r.INIZIO_PAG, static_cast<int>(p.pages.size())));
        };
    }
    std::shared_ptr<zel::report::PreparedReport> p;
    try {
        // A reprint passes false and an empty callback, and the question below is for 'S' alone,
        // so reprinting never records anything.
        p = host->StampaPreparata(richiesta, modo == 'S', {}, chiusa);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The last page comes from the row's first page and the number of pages actually prepared.
    // Without a question hook the print isn't recorded.
    if (modo == 'S' && amb_.Domanda && amb_.Domanda("La stampa/anteprima è andata a buon fine?"))
        ConfermaStampaDefinitiva(r.ID, UltimaPagina(r.INIZIO_PAG, static_cast<int>(p->pages.size())));
}

// Shared by the direct print and the closing of the preview. Whatever the outcome, the list is
// reloaded on the same row, so the buttons follow the stored state.
void TFRegistriIva::ConfermaStampaDefinitiva(int id, int pagina) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The qualified name is required: inside the class the plain name would find this
            // method, not the function of the namespace.
            zelvora::ConfermaStampaDefinitiva(tr, id, pagina, OpzioniPagine(*opzIva_));
        });
    } catch (const std::exception& e) {
        // Nothing was recorded: the row can be printed again.
        MessaggioAttenzione("La stampa definitiva non è stata registrata:\n" + std::string(e.what()));
    }
    ApriPagine(id);
}

// The dialog gets a copy of the row and writes through the callback, so nothing here depends on
// how it was closed: the list is simply read again.
void TFRegistriIva::ManualePropertiesButtonClick() {
    TRigaPagine r;
    if (!RigaCorrente(r)) return;
    {
        Owned<TFRegistroIvaPaginaManuale> f(new TFRegistroIvaPaginaManuale(nullptr, r, [this](const TRigaPagine& x) {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                ModificaPagina(tr, x.ID, x.INIZIO_PAG, x.FINE_PAG, x.ABILITA);
            });
        }));
        f->ShowModal();
    }
    ApriPagine(r.ID);
}

// Throws away the page rows and builds them again from the current periods and options. The three
// steps share one unit of work, and the deletion has to come first.
void TFRegistriIva::Rigenera() {
    const zel::TDateTime inizio = amb_.Esercizio().first;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            CancellaPagine(tr);
            GeneraPagine(tr, periodi_, OpzioniPagine(*opzIva_));
            RistampaRegistriIva(tr, inizio);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    ApriPagine();
}

// The button is visible only in debug. On error the method stops, so "Fatto" appears only after a
// completed run.
void TFRegistriIva::btnSistemaPagineClick() {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { SistemaPagine(tr, OpzioniPagine(*opzIva_)); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    ApriPagine();
    MessaggioAttenzione("Fatto");
}

void TFRegistriIva::btnRigeneraRegistriClick() {
    // Without a question hook nothing is regenerated.
    if (amb_.Domanda && amb_.Domanda("Vuoi eseguire la ristampa dell'IVA ?")) Rigenera();
}

void TFRegistriIva::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // Zero marks the key as handled, so that it isn't processed further.
        Key = 0;
        Close();
    }
}

// The form frees itself on closing, which is how a preview still open can end up outliving it.
void TFRegistriIva::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
