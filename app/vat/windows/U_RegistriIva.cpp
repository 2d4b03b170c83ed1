#include "app/vat/windows/U_RegistriIva.h"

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
#include "platform/core/Format.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_RegistriIva)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrata = (RegisterWindowClass(&TFRegistriIva::Classe), true);

TAmbienteRegistriIva& Ambiente() {
    static TAmbienteRegistriIva a;
    return a;
}

std::string Importo(Currency c) { return zel::FormatCurr("#,##0.00", c); }

void Colonne(TDBGrid* g, const std::vector<std::tuple<const char*, const char*, int>>& colonne) {
    g->ClearColumns();
    for (const auto& [campo, titolo, larghezza] : colonne) g->AddColumn(campo, titolo, larghezza);
}
}  // namespace

void ImpostaAmbienteRegistriIva(TAmbienteRegistriIva amb) { Ambiente() = std::move(amb); }
const TAmbienteRegistriIva& AmbienteRegistriIva() { return Ambiente(); }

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
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistriIva", zel::forms::U_RegistriIva, "TShapedForm");
        c.On("cxDatePropertiesEditValueChanged", &T::cxDatePropertiesEditValueChanged)
            .On("CambiaDate", &T::CambiaDate)
            .On("cxRegistriPropertiesEditValueChanged", &T::cxRegistriPropertiesEditValueChanged)
            .On("CambiaLiquidazione", &T::CambiaLiquidazione)
            .On("cxPRORATA_SMARTPropertiesEditValueChanged", &T::cxPRORATA_SMARTPropertiesEditValueChanged)
            .On("btnLiqModificaClick", &T::btnLiqModificaClick).On("btnImpostazioniClick", &T::btnImpostazioniClick)
            .On("btnLiqSalvaClick", &T::btnLiqSalvaClick)
            .On("btnLiquidazioneTelematicaIvaClick", &T::btnLiquidazioneTelematicaIvaClick)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("cxDate", &T::cxDate).Component("cxDAL", &T::cxDAL).Component("cxAL", &T::cxAL)
            .Component("lblREGIME_IVA", &T::lblREGIME_IVA).Component("lblPERC_INTERESSI_TRI", &T::lblPERC_INTERESSI_TRI)
            .Component("lblDICEMBRE_DIVISO", &T::lblDICEMBRE_DIVISO).Component("lblEscluse", &T::lblEscluse)
            .Component("lblTitolo", &T::lblTitolo).Component("LAB_IVA_PERIODO", &T::LAB_IVA_PERIODO)
            .Component("LAB_IVA_TOTALE", &T::LAB_IVA_TOTALE).Component("cxPc", &T::cxPc)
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
            .Component("btnLiquidazioneTelematicaIva", &T::btnLiquidazioneTelematicaIva);
        return c;
    }();
    return c;
}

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
    for (const auto& [titolo, sql] : correzioni) {
        try {
            UnitaDiLavoro(dati, [sql](zel::db::Transaction& tr) { tr.Execute(sql); });
        } catch (const std::exception& e) {
            Avvisa(std::string(titolo) + "\n" + e.what());
        }
    }
    opzIva_ = std::make_unique<TOpzIva>(amb_.Record);
    const auto [inizio, fine] = amb_.Esercizio();
    Lettura(dati, [&](zel::db::Transaction& tr) {
        LeggiTipiRegistro(tr);
        periodi_ = CalcolaEsercizioMesi(tr, inizio, fine);
    });
    lblREGIME_IVA->SetCaption(std::string("Regime Iva: ") + (opzIva_->FREGIME_IVA == "T" ? "Trimestrale" : "Mensile"));
    lblPERC_INTERESSI_TRI->SetCaption("Interessi trimestrali: " + Importo(opzIva_->FPERC_INTERESSI_TRI));
    lblDICEMBRE_DIVISO->SetCaption("Dicembre diviso (" + std::to_string(opzIva_->FGIORNO_DICEMBRE) + "/12)" +
                                   (opzIva_->FDICEMBRE_DIVISO ? ": Sì" : ": No"));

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
            if (!ds->Active() || ds->IsEmpty()) return;
            const zel::db::Field f = ds->FieldByName("ID_PN");
            if (!f.IsNull() && f.AsLargeInt() > 0) VerificaPrimaNotaAnno(static_cast<int>(f.AsLargeInt()), 0);
        };
    DsPN->SetDataSet(&pn_);
    DsTOTALI->SetDataSet(&totali_);
    DsESCLUSI->SetDataSet(&esclusi_);
    DsLIQ->SetDataSet(&liqRiep_);
    cxPc->SetActivePage(tsScritture);

    cxDate->SetCaption("Esercizio: " + zel::DateToStr(inizio) + " - " + zel::DateToStr(fine));
    for (const TPeriodo& p : periodi_.Righe) cxDate->Items().Add(p.ETICHETTA, p.ID);
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Date();
    int voce = 0;
    if (oggi >= inizio && oggi <= fine) voce = static_cast<int>(std::floor((oggi.Val - inizio.Val) / 30.4375));
    if (voce >= cxDate->Items().Count()) voce = 0;
    if (cxDate->ItemIndex() == voce) cxDatePropertiesEditValueChanged();
    else cxDate->SetItemIndex(voce);
}

TFRegistriIva::~TFRegistriIva() {
    DsPN->SetDataSet(nullptr);
    DsTOTALI->SetDataSet(nullptr);
    DsESCLUSI->SetDataSet(nullptr);
    DsLIQ->SetDataSet(nullptr);
}

void TFRegistriIva::Avvisa(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFRegistriIva::cxDatePropertiesEditValueChanged() {
    const int i = cxDate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(periodi_.Righe.size())) return;
    const TPeriodo& p = periodi_.Righe[static_cast<std::size_t>(i)];
    const bool scelta = p.TIPO == 'S';
    cxDAL->SetEnabled(scelta);
    cxAL->SetEnabled(scelta);
    if (scelta) return;
    const auto [dal, al] = intervalloDate(periodi_, p.ID);
    cxDAL->SetDate(dal);
    cxAL->SetDate(al);
    EstraiDati(dal, al, CompetenzaPeriodo(dal));
}

void TFRegistriIva::CambiaDate() {
    const int i = cxDate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(periodi_.Righe.size()) || periodi_.Righe[static_cast<std::size_t>(i)].TIPO != 'S')
        return;
    EstraiDati(cxDAL->Date(), cxAL->Date(), CompetenzaPeriodo(cxDAL->Date()));
}

void TFRegistriIva::EstraiDati(zel::TDateTime Dal, zel::TDateTime Al, bool Competenza) {
    const int i = cxDate->ItemIndex();
    if (i >= 0 && i < static_cast<int>(periodi_.Righe.size())) {
        const TPeriodo& p = periodi_.Righe[static_cast<std::size_t>(i)];
        Periodo_ = p.TIPO == 'S' ? std::string() : p.ETICHETTA;
        TipoPeriodo_ = p.TIPO;
    }
    dal_ = Dal;
    al_ = Al;
    ModificaLiquidazione(false);
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            EstraiIva(tr, Dal, Al, Competenza, [this](const std::string& t) { Avvisa(t); });
            IvaPerCassa(tr, Dal, Al, amb_.Anno, [this](const std::string& t) { Avvisa(t); });
            esclusi_ = zel::db::OpenDataset(tr, "Select P.* From PN P Join PN_REGISTRI_IVA_ESCLUSI E On E.ID_PN = P.ID_PN "
                                                "Order By P.DATREG, P.ID_PN");
            liqRiep_ = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_RIEPILOGO(:DAL,:AL)", {{"DAL", Dal}, {"AL", Al}});
            liq_ = AggiornaLiquidazione(tr, {Dal, Al, Periodo_, TipoPeriodo_}, OpzioniLiquidazione(*opzIva_));
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    lblEscluse->SetCaption("Escluse n° " + std::to_string(esclusi_.RecordCount()));
    tsEscluse->SetCaption("Escluse n° " + std::to_string(esclusi_.RecordCount()));
    CaricaRegistri();
    MostraLiquidazione();
}

void TFRegistriIva::LeggiTipiRegistro(zel::db::Transaction& tr) {
    tipoReg_.clear();
    zel::db::Statement st(tr, " Select distinct    ID_REG,          TIPO           From               REGISTRI_IVA  ");
    while (st.Next())
        if (!st.IsNull(0)) tipoReg_[st.GetInt(0)] = static_cast<TRegIva>(st.IsNull(1) ? 0 : st.GetInt(1));
}

void TFRegistriIva::CaricaRegistri() {
    cxRegistri->Items().Clear();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select distinct P_REGISTRO, P_NPROT From PN_REGISTRI_IVA Order By P_REGISTRO");
        while (st.Next()) cxRegistri->Items().Add(st.IsNull(0) ? "" : st.GetString(0), st.IsNull(1) ? 0 : st.GetInt(1));
    });
    if (cxRegistri->Items().Count() > 0) cxRegistri->SetItemIndex(0);
    FiltraRegistro();
}

void TFRegistriIva::cxRegistriPropertiesEditValueChanged() { FiltraRegistro(); }

void TFRegistriIva::FiltraRegistro() {
    const int i = cxRegistri->ItemIndex();
    const int registro = i >= 0 ? static_cast<int>(cxRegistri->Items().Objects(i)) : 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        if (registro <= 0) {
            pn_ = zel::db::OpenDataset(tr, "Select * From PN_REGISTRI_IVA Order By DATREG, LPAD(NDOCALFA, 20,' '), ID_PN");
            totali_ = zel::db::OpenDataset(tr, "Select * From REGISTRI_IVA_TOTALI Order By ID");
            return;
        }
        const auto t = tipoReg_.find(registro);
        const std::string ordine = OrdineRegistro(t == tipoReg_.end() ? TRegIva::riNone : t->second);
        pn_ = zel::db::OpenDataset(tr, " Select * From PN_REGISTRI_IVA  Where P_NPROT=:P_NPROT" + ordine, {{"P_NPROT", registro}});
        totali_ = zel::db::OpenDataset(tr, " Select * From REGISTRI_IVA_TOTALI  Where P_NPROT=:P_NPROT Order By ID",
                                       {{"P_NPROT", registro}});
    });
}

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
    IVA_PAGARE->SetText(Importo(liq_.FIVA_PAGARE));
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

void TFRegistriIva::ModificaLiquidazione(bool modifica) {
    for (TEdit* e : {CREDITO_PREC, DEBITO_PREC, ALTRI_CREDITI, DES_ALTRI_CREDITI, cxPRORATA}) e->SetReadOnly(!modifica);
    PERC_INTERESSE->SetReadOnly(!(modifica && liq_.FTIPO == "T"));
    ANNOTAZIONI->SetReadOnly(!modifica);
    btnLiqModifica->SetEnabled(!modifica);
    btnLiqSalva->SetEnabled(modifica);
}

void TFRegistriIva::btnLiqModificaClick() {
    if (liq_.FID_LIQUIDAZIONE_IVA <= 0) return;
    ModificaLiquidazione(true);
}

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

void TFRegistriIva::CambiaLiquidazione() {
    if (caricamento_ || !btnLiqSalva->Enabled()) return;
    if (!LeggiInput()) return;  // half-typed: the save says what is wrong
    CalcolaLiquidazione(liq_);
    MostraLiquidazione();
}

void TFRegistriIva::cxPRORATA_SMARTPropertiesEditValueChanged() {
    if (caricamento_ || !btnLiqSalva->Enabled()) return;
    const std::optional<Currency> v = zel::ParseTypedAmount(cxPRORATA->Text());
    if (!v || *v < Currency() || *v > Currency::FromInt(100)) return;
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
    MostraLiquidazione();
}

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
    ModificaLiquidazione(false);
    MostraLiquidazione();
}

void TFRegistriIva::btnImpostazioniClick() {
    {
        Owned<TFNomeRegistriIva> f(new TFNomeRegistriIva(nullptr, amb_.Record));
        f->ShowModal();
    }
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { LeggiTipiRegistro(tr); });
    CaricaRegistri();
}

void TFRegistriIva::btnLiquidazioneTelematicaIvaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFLiquidazioneTelematicaIva")) f->Show();
}

void TFRegistriIva::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    }
}

void TFRegistriIva::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
