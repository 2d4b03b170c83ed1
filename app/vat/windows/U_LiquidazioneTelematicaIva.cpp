#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"

#include <filesystem>
#include <fstream>

#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_ObjOpzIva.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_LiquidazioneTelematicaIva)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFLiquidazioneTelematicaIva::Classe), true);
}

const TWindowClass& TFLiquidazioneTelematicaIva::Classe() {
    using T = TFLiquidazioneTelematicaIva;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLiquidazioneTelematicaIva", zel::forms::U_LiquidazioneTelematicaIva, "TShapedForm");
        c.On("btnAggiungiClick", &T::btnAggiungiClick).On("btnRigeneraValoriClick", &T::btnRigeneraValoriClick)
            .On("btnEliminaClick", &T::btnEliminaClick).On("btnStampaClick", &T::btnStampaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("lblRegime", &T::lblRegime).Component("lblPeriodo", &T::lblPeriodo)
            .Component("cxListaPeriodi", &T::cxListaPeriodi).Component("cbSpeciale", &T::cbSpeciale)
            .Component("grdLiqTel", &T::grdLiqTel).Component("grdLiqTelDet", &T::grdLiqTelDet)
            .Component("DsLiqTel", &T::DsLiqTel).Component("DsLiqTelDet", &T::DsLiqTelDet)
            .Component("SaveDialog1", &T::SaveDialog1).Component("btnAggiungi", &T::btnAggiungi)
            .Component("btnRigeneraValori", &T::btnRigeneraValori).Component("btnElimina", &T::btnElimina)
            .Component("btnStampa", &T::btnStampa);
        return c;
    }();
    return c;
}

TFLiquidazioneTelematicaIva::TFLiquidazioneTelematicaIva(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    const auto [inizio, fine] = amb_.Esercizio();
    trimestri_ = CaricaTrimestri(inizio, fine);
    const TOpzioniLipe o = Opzioni();
    lblRegime->SetCaption(o.RegimeIva == "M"   ? "Regime Iva: Mensile"
                          : o.RegimeIva == "T" ? "Regime Iva: Trimestrale"
                                               : "Regime Iva: Attenzione! Impostare il regime iva");
    grdLiqTel->AddColumn("ELABORAZIONE_N", "Numero", 60);
    grdLiqTel->AddColumn("PERIODO", "Trimestre", 70);
    grdLiqTel->AddColumn("ANNO", "Anno", 60);
    grdLiqTel->AddColumn("DATA_IMPEGNO", "Data", 90);
    grdLiqTel->AddColumn("DESCRIZIONE", "Descrizione", 400);
    for (const auto& [campo, titolo] : std::vector<std::pair<const char*, const char*>>{
             {"MESE", "Mese"}, {"TRIMESTRE", "Trimestre"}, {"TOT_OP_ATTIVE", "VP2"}, {"TOT_OP_PASSIVE", "VP3"},
             {"IVA_ESIGIBILE", "VP4"}, {"IVA_DETRATTA", "VP5"}, {"IVA_DOVUTA", "VP6 debiti"},
             {"IVA_DOVUTA_CREDITO", "VP6 crediti"}, {"DEBITO_PRECEDENTE", "VP7"}, {"CREDITO_PERIODO_PRECEDENTE", "VP8"},
             {"CREDITO_ANNO_PRECEDENTE", "VP9"}, {"CREDITI_IMPOSTA", "VP11"}, {"INTERESSI", "VP12"}, {"ACCONTO", "VP13"},
             {"IVA_VERSARE", "VP14 debiti"}, {"IVA_VERSARE_CREDITO", "VP14 crediti"}})
        grdLiqTelDet->AddColumn(campo, titolo, 70);
    DsLiqTel->SetDataSet(&liqTel_);
    DsLiqTelDet->SetDataSet(&liqTelDet_);
    grdLiqTel->OnCellClick = [this](TColumn&) { CaricaModuli(); };
    Ricarica();
}

TFLiquidazioneTelematicaIva::~TFLiquidazioneTelematicaIva() {
    DsLiqTel->SetDataSet(nullptr);
    DsLiqTelDet->SetDataSet(nullptr);
}

void TFLiquidazioneTelematicaIva::Avvisa(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

TOpzioniLipe TFLiquidazioneTelematicaIva::Opzioni() const {
    const TOpzIva o(amb_.Record);
    return {o.FREGIME_IVA, o.FDICEMBRE_DIVISO != 0, o.FGIORNO_DICEMBRE > 0 ? o.FGIORNO_DICEMBRE : 15};
}

int TFLiquidazioneTelematicaIva::Corrente() const {
    if (!liqTel_.Active() || liqTel_.IsEmpty()) return 0;
    const zel::db::Field f = liqTel_.FieldByName("ID_LIQUIDAZIONE_TELEMATICA");
    return f.IsNull() ? 0 : static_cast<int>(f.AsLargeInt());
}

void TFLiquidazioneTelematicaIva::Ricarica(int vai) {
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nuovo = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_TELEMATICA Order By ID_LIQUIDAZIONE_TELEMATICA");
    });
    liqTel_ = std::move(nuovo);
    if (vai <= 0 || !liqTel_.Locate("ID_LIQUIDAZIONE_TELEMATICA", zel::db::Value(vai))) liqTel_.Last();
    CaricaModuli();
}

void TFLiquidazioneTelematicaIva::CaricaModuli() {
    const int id = Corrente();
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nuovo = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_TELEMATICA_DET Where ID_LIQUIDAZIONE_TELEMATICA = :ID "
                                         "Order By ID_LIQUIDAZIONE_TELEMATICA_DET",
                                     {{"ID", id}});
    });
    liqTelDet_ = std::move(nuovo);
    liqTelDet_.First();
}

bool TFLiquidazioneTelematicaIva::Calcola(int id, int periodo, bool speciale) {
    if (periodo < 1 || periodo > 4) return false;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            const auto moduli = CalcolaComunicazione(tr, periodo, trimestri_[static_cast<std::size_t>(periodo - 1)],
                                                     speciale, -1, Opzioni());
            SalvaModuli(tr, id, moduli);
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return false;
    }
    return true;
}

void TFLiquidazioneTelematicaIva::btnAggiungiClick() {
    const int periodo = cxListaPeriodi->ItemIndex() + 1;
    if (periodo < 1) {
        Avvisa(MsgSelezionaTrimestre);
        return;
    }
    int id = 0;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        id = NuovaComunicazione(tr, periodo, trimestri_[static_cast<std::size_t>(periodo - 1)],
                                amb_.Oggi ? amb_.Oggi() : zel::Date());
    });
    Calcola(id, periodo, cbSpeciale->Checked());
    Ricarica(id);
}

void TFLiquidazioneTelematicaIva::btnRigeneraValoriClick() {
    const int id = Corrente();
    if (id <= 0) return;
    const int periodo = static_cast<int>(liqTel_.FieldByName("PERIODO").AsLargeInt());
    Calcola(id, periodo, false);
    CaricaModuli();
}

void TFLiquidazioneTelematicaIva::btnEliminaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    if (!amb_.Domanda || !amb_.Domanda("Cancellare la liquidazione selezionata?")) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [id](zel::db::Transaction& tr) { CancellaComunicazione(tr, id); });
    Ricarica();
}

void TFLiquidazioneTelematicaIva::btnStampaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    TComunicazioneLipe c;
    std::vector<TModuloLipe> moduli;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        c = LeggiComunicazione(tr, id);
        moduli = LeggiModuli(tr, id);
    });
    if (amb_.Azienda) {
        const auto [cf, piva] = amb_.Azienda();
        c.CodiceFiscale = MaiuscoloSenzaSpazi(cf);
        c.PartitaIva = PartitaIvaLipe(piva);
    }
    if (c.CodiceFiscale.empty()) Avvisa(MsgMancaCodiceFiscale);
    const std::string xml = ScriviLipe(c, moduli, Opzioni().RegimeIva, c.FIRMA_INTERMEDIARIO != 0);
    SaveDialog1->SetFileName(NomeFileLipe(c));
    // A cancelled dialog writes nothing.
    if (!SaveDialog1->Execute()) return;
    namespace fs = std::filesystem;
    const fs::path cartella = fs::path(SaveDialog1->FileName()).parent_path() / CartellaLipe(c.ANNO, c.PERIODO);
    std::error_code ec;
    fs::create_directory(cartella, ec);
    const fs::path file = cartella / NomeFileLipe(c);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << xml;
    out.close();
    if (!out) Avvisa("Impossibile scrivere il file " + file.string());
}

void TFLiquidazioneTelematicaIva::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    }
}

void TFLiquidazioneTelematicaIva::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
