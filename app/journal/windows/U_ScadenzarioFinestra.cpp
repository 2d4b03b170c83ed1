#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_ObjLettura.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_Scadenzario)
ZEL_FORM(U_GenPagamentiNew)
ZEL_FORM(U_Acconto)
ZEL_FORM(U_SaldoAcconto)
ZEL_FORM(U_ScadenzaManuale)
ZEL_FORM(U_CassettoScadenziario)
ZEL_FORM(U_CassettoRiba)
ZEL_FORM(U_Scadenza)
ZEL_FORM(U_ScadenzeInfrannuali)
ZEL_FORM(U_ScadenzeDoppie)
ZEL_FORM(U_ControlloDateScadenze)
ZEL_FORM(U_ControlloScadenzario)
ZEL_FORM(U_ScadenzeLibere)
ZEL_FORM(U_ScadfaControlloIncassiPagamenti)
ZEL_FORM(U_ScadenzaDettaglio)
ZEL_FORM(U_ConfrontaScadenze2anni)
ZEL_FORM(U_SistemaScadfa)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::ColonnaImporto;
using campi_pn::Numero;

namespace {

const bool registrate =
    (RegisterWindowClass(&TFScadenzario::Classe), RegisterWindowClass(&TFGenPagamentiNew::Classe),
     RegisterWindowClass(&TFAcconto::Classe), RegisterWindowClass(&TFSaldoAcconto::Classe),
     RegisterWindowClass(&TFScadenzaManuale::Classe), RegisterWindowClass(&TFCassettoScadenziario::Classe),
     RegisterWindowClass(&TFCassettoRiba::Classe), RegisterWindowClass(&TFScadenza::Classe),
     RegisterWindowClass(&TFScadenzeInfrannuali::Classe), RegisterWindowClass(&TFScadenzeDoppie::Classe),
     RegisterWindowClass(&TFControlloDateScadenze::Classe), RegisterWindowClass(&TFControlloScadenzario::Classe),
     RegisterWindowClass(&TFScadenzeLibere::Classe), RegisterWindowClass(&TFScadfacontrolloIncassiPagamenti::Classe),
     RegisterWindowClass(&TFScadenzaDettaglio::Classe), RegisterWindowClass(&TFConfrontaScadenze2anni::Classe),
     RegisterWindowClass(&TFSistemaScadfa::Classe), true);

// The ledger's columns of keys, for the debug switch only ("Derivata" last).
const std::string kColonneDebug[] = {"ID_SCADFA", "ID_PN", "ID_PN_SCADFA", "PN_ID_PN", "ID_SCADFA_OLD", "DERIVATA"};

TAmbienteScadenzario& Ambiente() {
    static TAmbienteScadenzario a;
    return a;
}

const char* const kReportScadenzario = "Report scadenzario";

std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }
std::string Euro(Currency c) { return zel::FormatCurr("#,##0.00", c); }
Currency Importo(const std::string& t) {
    const auto v = zel::ParseTypedAmount(zel::Trim(t));
    return v ? *v : Currency();
}
void Avvisa(const TAmbienteScadenzario& a, const std::string& t) {
    if (a.Avviso) a.Avviso(t);
}
bool Chiedi(const TAmbienteScadenzario& a, const std::string& t) { return a.Domanda && a.Domanda(t); }
TCartellaDati CartellaDi(const TAmbienteScadenzario& a) { return a.Cartella ? a.Cartella() : 0; }
void Lavora(const TAmbienteScadenzario& a, const std::function<void(TAnnoSeguente&)>& f) {
    if (a.Lavoro) a.Lavoro(f);
    else LavoroScadenze(a.Record.Connessione(), nullptr, f);
}
// The unit of due-date work, or a read, on the database of folder `c`: the open
// year's or another year's.
void LavoraIn(const TAmbienteScadenzario& a, TCartellaDati c, const std::function<void(TAnnoSeguente&)>& f) {
    if (c == CartellaDi(a)) return Lavora(a, f);
    if (!a.LavoroAnno) throw EScadenze("Impossibile aprire il database dell'anno " + std::to_string(c) + " !");
    a.LavoroAnno(c, f);
}
void LeggiIn(const TAmbienteScadenzario& a, TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
    if (c == CartellaDi(a)) return Lettura(a.Record.Connessione(), f);
    if (!a.Anno) throw EScadenze("Impossibile aprire il database dell'anno " + std::to_string(c) + " !");
    a.Anno(c, f);
}
TImpostazioniPagamenti ImpostazioniDi(const TAmbienteScadenzario& a) {
    TImpostazioniPagamenti imp = a.Impostazioni ? a.Impostazioni() : TImpostazioniPagamenti{};
    if (imp.Oggi.Val == 0) imp.Oggi = zel::Date();
    return imp;
}
// The causals of a subject kind (all kinds when negative), by name.
std::vector<std::pair<int, std::string>> CausaliDi(const TAmbienteScadenzario& a, int sogg) {
    std::vector<std::pair<int, std::string>> v;
    Lettura(a.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sogg < 0 ? "Select ID_CAUS, DESCON From CAUS Order By DESCON"
                                           : "Select ID_CAUS, DESCON From CAUS Where SOGG = :S Order By DESCON");
        if (sogg >= 0) st.Set("S", sogg);
        while (st.Next()) v.emplace_back(static_cast<int>(st.GetInt64(0)), st.IsNull(1) ? "" : st.GetString(1));
    });
    return v;
}
void RiempiCausali(TComboBox* cb, const std::vector<std::pair<int, std::string>>& v, int scelta) {
    cb->Items().Clear();
    int indice = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        cb->Items().Add(v[i].second);
        if (v[i].first == scelta) indice = static_cast<int>(i);
    }
    cb->SetItemIndex(indice);
}
int CausaleScelta(const TComboBox* cb, const std::vector<std::pair<int, std::string>>& v) {
    const int i = cb->ItemIndex();
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].first : 0;
}
void Ricarica() {
    if (auto* s = dynamic_cast<TFScadenzario*>(IstanzaFinestra("TFScadenzario"))) s->Ricarica();
}

}  // namespace

void ApriScritturaScadenza(int idPn, int anni) {
    if (idPn < 1) return;
    if (anni != 0) {
        VerificaPrimaNotaAnno(idPn, anni);
        return;
    }
    if (auto* f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"))) {
        f->Show();
        f->Apri(idPn);
    } else {
        MessaggioAttenzione("FPrimaNota non registrata");
    }
}

void ImpostaAmbienteScadenzario(TAmbienteScadenzario amb) {
    if (!amb.VerificaPrimaNotaAnno) amb.VerificaPrimaNotaAnno = ApriScritturaScadenza;
    Ambiente() = std::move(amb);
}
const TAmbienteScadenzario& AmbienteScadenzario() { return Ambiente(); }

void RegistraFinestreScadenzario() {
    RegistraFinestra("TFScadenzario",
                     [](TComponent* owner) -> TForm* { return new TFScadenzario(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFScadenzaDettaglio",
                     [](TComponent* owner) -> TForm* { return new TFScadenzaDettaglio(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFConfrontaScadenze2anni",
                     [](TComponent* owner) -> TForm* { return new TFConfrontaScadenze2anni(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFSaldoAcconto",
                     [](TComponent* owner) -> TForm* { return new TFSaldoAcconto(owner, AmbienteScadenzario()); });
}

bool ApriGenerazionePagamenti(TTipoPag tipo, const std::vector<std::pair<int, Currency>>& voci, bool modale,
                              zel::db::Dataset* ds) {
    const TAmbienteScadenzario& amb = AmbienteScadenzario();
    std::unique_ptr<TFGenPagamentiNew> f;
    try {
        f = std::make_unique<TFGenPagamentiNew>(nullptr, amb);
        f->inizializza(tipo, voci, ds);
    } catch (const std::exception& e) {
        Avvisa(amb, std::string("Errore nell'aprire la finestra dei pagamenti !\n") + e.what());
        return false;
    }
    if (modale) f->ShowModal();
    else {
        f->Show();
        f.release()->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
        return true;
    }
    Ricarica();
    return true;
}

// ---------------------------------------------------------------- ledger

const TWindowClass& TFScadenzario::Classe() {
    using T = TFScadenzario;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzario", zel::forms::U_Scadenzario, "TShapedForm");
        c.On("FiltroChange", &T::FiltroChange).On("SoggettoChange", &T::SoggettoChange)
            .On("PagamentoKeyDown", &T::PagamentoKeyDown)
            .On("ClienteLabelClick", &T::ClienteLabelClick)
            .On("ScadenzeLabelClick", &T::ScadenzeLabelClick).On("FornitoreLabelClick", &T::FornitoreLabelClick)
            .On("TuttiClick", &T::TuttiClick).On("OrigineClick", &T::OrigineClick).On("DerivataClick", &T::DerivataClick)
            .On("AccontoClick", &T::AccontoClick).On("SaldacontoClick", &T::SaldacontoClick)
            .On("ManualeClick", &T::ManualeClick).On("ElaboraClick", &T::ElaboraClick).On("AnalizzaClick", &T::AnalizzaClick)
            .On("SchedaContabileClick", &T::SchedaContabileClick)
            .On("EsportaClick", &T::EsportaClick).On("StampaClick", &T::StampaClick)
            .On("PreferenzeClick", &T::PreferenzeClick).On("RefreshClick", &T::RefreshClick)
            .On("GrigliaDblClick", &T::GrigliaDblClick).On("FormClose", &T::FormClose);
        c.Component("cbSoggetto", &T::cbSoggetto).Component("cbAnno", &T::cbAnno).Component("cbMese", &T::cbMese)
            .Component("cbScadenze", &T::cbScadenze).Component("cbPagamento", &T::cbPagamento)
            .Component("edCliente", &T::edCliente).Component("edFornitore", &T::edFornitore)
            .Component("edAgente", &T::edAgente).Component("lblCliente", &T::lblCliente)
            .Component("lblFornitore", &T::lblFornitore).Component("lblScadenze", &T::lblScadenze)
            .Component("lblRecord", &T::lblRecord)
            .Component("ckTutti", &T::ckTutti).Component("gScadenziario", &T::gScadenziario)
            .Component("DsScadfa", &T::DsScadfa).Component("btnOrigine", &T::btnOrigine)
            .Component("btnDerivata", &T::btnDerivata).Component("btnAcconto", &T::btnAcconto)
            .Component("btnSaldaconto", &T::btnSaldaconto).Component("btnManuale", &T::btnManuale)
            .Component("btnEsporta", &T::btnEsporta).Component("btnStampa", &T::btnStampa)
            .Component("btnPreferenze", &T::btnPreferenze).Component("btnRefresh", &T::btnRefresh)
            .Component("btnElabora", &T::btnElabora).Component("btnAnalizza", &T::btnAnalizza)
            .Component("MenuGriglia", &T::MenuGriglia);
        return c;
    }();
    return c;
}

TFScadenzario::TFScadenzario(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    apertura_ = true;
    UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { AllineaSoggettoScadenze(tr); });
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        anni_ = AnniScadenze(tr);
        pagamenti_ = PagamentiInUso(tr);
    });
    for (int a : anni_) cbAnno->Items().Add(std::to_string(a));
    cbPagamento->Items().Add("");
    for (const auto& p : pagamenti_) cbPagamento->Items().Add(p.second);
    const auto nome = [this](const char* sql) {
        return [this, sql](int k) { return zel::Trim(LeggiTesto(amb_.Record, sql, {{"ID", k}})); };
    };
    popCliente_ = std::make_unique<TPopupScheda>(edCliente, "cxPopCCC", "ID_CLI",
                                                 nome("Select RAG From CCC Where ID_CLI = :ID"));
    popFornitore_ = std::make_unique<TPopupScheda>(edFornitore, "cxPopFORN", "ID_FOR",
                                                   nome("Select RAG From FORN Where ID_FOR = :ID"));
    popAgente_ = PopupAgente(edAgente, amb_.Record);
    // A picked subject or agent filters by its key; an emptied box drops the filter.
    const auto filtra = [this](std::optional<int>& filtro) {
        return [this, &filtro](const std::string& chiave) {
            const int id = chiave.empty() ? 0 : std::stoi(chiave);
            filtro = id > 0 ? std::optional<int>(id) : std::nullopt;
            if (!apertura_) Ricarica();
        };
    };
    popCliente_->OnScelta = filtra(filtri_.ID_CHI);
    popFornitore_->OnScelta = filtra(filtri_.ID_CHI);
    popAgente_->OnScelta = filtra(filtri_.ID_AGE);
    for (TPopupScheda* p : {popCliente_.get(), popFornitore_.get(), popAgente_.get()}) p->SetModifica(true);
    for (TComboBox* c : {cbSoggetto, cbAnno, cbMese, cbPagamento}) c->SetItemIndex(0);
    // The window opens on the open due dates.
    cbScadenze->SetItemIndex(2);
    filtri_.PAGATO = 0;
    SoggettoChange();
    apertura_ = false;

    gScadenziario->AddColumn("SCAD", "Scadenza", 80);
    gScadenziario->AddColumn("CHI", "Soggetto", 80);
    gScadenziario->AddColumn("SOGGETTO", "Cliente\\Fornitore", 200).Alignment = taRightJustify;
    // Wide enough for the twenty characters the number is padded to.
    TColumn& ndoc = gScadenziario->AddColumn("NDOC", "N° doc", 130);
    ndoc.Alignment = taRightJustify;
    ndoc.OnGetText = [](const zel::db::Field& f) { return NumDoc(f.IsNull() ? std::string() : f.AsString()); };
    gScadenziario->AddColumn("DATDOC", "Data Doc", 80);
    gScadenziario->AddColumn("NPROT", "n° Prot", 60);
    ColonnaImporto(gScadenziario, "IMPOR", "Importo", 100, true);
    TColumn& pagato = gScadenziario->AddColumn("PAGATO", "Pagato", 55);
    pagato.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    pagato.Alignment = taCenter;
    gScadenziario->AddColumn("AGENTE", "Agente", 120);
    gScadenziario->AddColumn("BANCA", "Banca", 120);
    TColumn& riba = gScadenziario->AddColumn("RIBA", "Ri.Ba", 45);
    riba.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    TColumn& cassa = gScadenziario->AddColumn("IVA_PER_CASSA", "Iva per cassa", 70);
    cassa.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    gScadenziario->AddColumn("DATI_DIVERSI", "Dati diversi scrittura derivata", 180);
    for (const char* nascosta : {"RIF", "PAGAMENTO", "DERIVA_ANNO", "PN_DATAREG", "PN_NREG"}) {
        TColumn& c = gScadenziario->AddColumn(nascosta, nascosta, 80);
        c.Visible = false;
    }
    for (const std::string& chiave : kColonneDebug) gScadenziario->AddColumn(chiave, chiave, 80);
    gScadenziario->Columns(gScadenziario->ColumnCount() - 1).Title = "Derivata";
    gScadenziario->SetFooterVisible(true);
    // The "Pagato" cell is a tick: a click settles or reopens the due date.
    gScadenziario->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "PAGATO") CambiaPagato();
    };
    gScadenziario->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        const auto intero = [&r](const char* campo) {
            const zel::db::Field f = r.FieldByName(campo);
            return f.IsNull() ? std::optional<int>() : std::optional<int>(f.AsInteger());
        };
        // A manual due date (no entry behind it) is written in green.
        if (intero("ID_PN") == -1) s.TextColor = clGreen;
        const auto stile = [&s](const char* nome) {
            const TFComuniForm* k = FComuni();
            const std::optional<TStile> st = k ? k->Stile(nome) : StileComune(nome, TColoriGriglia{});
            if (!st) return;
            if (st->Sfondo != clNone) s.Color = st->Sfondo;
            if (st->Testo != clNone) s.TextColor = st->Testo;
            s.Bold = s.Bold || st->Grassetto;
        };
        // The indicator: green for a due date of this year's own, not carried from an earlier one.
        if (!c) {
            if (intero("DERIVA_ANNO") == 0) stile("StileGiusto");
            return;
        }
        // Every other row's tick in the edit colours: the only cell the user changes.
        if (c->FieldName == "PAGATO" && gScadenziario->PaintingRow() % 2 == 1 && FComuni()) stile("EditPari");
        // A settling entry that is gone.
        if (c->FieldName == "DERIVATA" && zel::Trim(r.FieldByName("DERIVATA").AsString()) == "NON ESISTE")
            stile("StileErrore");
    };
    DsScadfa->SetDataSet(&scad_);
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty())
        ApriGriglia(*gScadenziario, "gScadenziario", file);
    // The keys behind a due date are shown only with the debug switch, whatever the saved layout says.
    const bool debug = amb_.Debug && amb_.Debug();
    for (int i = 0; i < gScadenziario->ColumnCount(); ++i) {
        TColumn& c = gScadenziario->Columns(i);
        if (std::find(std::begin(kColonneDebug), std::end(kColonneDebug), c.FieldName) == std::end(kColonneDebug)) continue;
        c.Visible = c.VisibleForCustomization = debug;
    }
    gScadenziario->ColumnsChanged();
    lblRecord->SetVisible(debug);
    Ricarica();
}

TFScadenzario::~TFScadenzario() {
    if (DsScadfa) DsScadfa->SetDataSet(nullptr);
}

void TFScadenzario::Ricarica() {
    const int id = scad_.Active() && !scad_.IsEmpty() ? Corrente("ID_SCADFA") : 0;
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nuovo = LeggiScadenzario(tr, filtri_); });
    scad_ = std::move(nuovo);
    // With the debug switch the row's number follows the cursor.
    scad_.AfterScroll = [this](zel::db::Dataset& d) { lblRecord->SetCaption(std::to_string(d.RecNo())); };
    scad_.First();
    if (id > 0) Vai(id);
    lblRecord->SetCaption(std::to_string(scad_.RecNo()));
}

bool TFScadenzario::Vai(int id) { return scad_.Locate("ID_SCADFA", Value(id)); }

int TFScadenzario::Corrente(const char* campo) const {
    if (!scad_.Active() || scad_.IsEmpty()) return 0;
    const zel::db::Field f = scad_.FieldByName(campo);
    return f.IsNull() ? 0 : static_cast<int>(f.AsLargeInt());
}

void TFScadenzario::FiltroChange() {
    if (apertura_) return;
    const auto opz = [](int i, int base = 0) { return i > 0 ? std::optional<int>(i + base) : std::nullopt; };
    filtri_.ANNO = cbAnno->ItemIndex() > 0 ? std::optional<int>(anni_[static_cast<std::size_t>(cbAnno->ItemIndex() - 1)])
                                           : std::nullopt;
    filtri_.MESE = opz(cbMese->ItemIndex());
    filtri_.PAGATO = cbScadenze->ItemIndex() == 1 ? std::optional<int>(1)
                     : cbScadenze->ItemIndex() == 2 ? std::optional<int>(0)
                                                    : std::nullopt;
    filtri_.ID_PAG = cbPagamento->ItemIndex() > 0
                         ? std::optional<int>(pagamenti_[static_cast<std::size_t>(cbPagamento->ItemIndex() - 1)].first)
                         : std::nullopt;
    Ricarica();
}

void TFScadenzario::SoggettoChange() {
    const int i = cbSoggetto->ItemIndex();
    filtri_.CF = i == 1 ? std::optional<int>(0) : i == 2 ? std::optional<int>(1) : std::nullopt;
    filtri_.ID_CHI.reset();
    popCliente_->Mostra(0);
    popFornitore_->Mostra(0);
    edCliente->SetEnabled(i == 1);
    lblCliente->SetEnabled(i == 1);
    edFornitore->SetEnabled(i == 2);
    lblFornitore->SetEnabled(i == 2);
    if (!apertura_) Ricarica();
}

void TFScadenzario::PagamentoKeyDown(Word& Key, TShiftState) {
    if (Key != VK_DELETE) return;
    Key = 0;
    if (cbPagamento->ItemIndex() <= 0) return;
    cbPagamento->SetItemIndex(0);
    FiltroChange();
}

void TFScadenzario::ClienteLabelClick() {
    const int old = Corrente("ID_SCADFA_OLD");
    if (old < 1) return;
    if (auto* c = dynamic_cast<TFConfrontaScadenze2anni*>(CreaFinestraUnaVolta("TFConfrontaScadenze2anni"))) {
        c->Imposta(old);
        c->Show();
    }
}

void TFScadenzario::ScadenzeLabelClick() {
    if (!(amb_.Debug && amb_.Debug())) return;
    constexpr TCartellaDati cartella = 10;
    const std::string errore = "Impossibile aprire il database dell'anno " + std::to_string(cartella) + " !";
    if (!amb_.Anno) {
        Avvisa(amb_, errore);
        return;
    }
    std::string des;
    try {
        amb_.Anno(cartella, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select DES from AAA Where ID_AAA=1");
            if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, errore + "\n" + e.what());
        return;
    }
    Avvisa(amb_, des);
}

void TFScadenzario::FornitoreLabelClick() {
    if (!(amb_.Debug && amb_.Debug())) return;
    TmyScadList lista;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (int id = 11; id <= 15; ++id)
                lista.Add(std::make_unique<TDBScadenza>(tr, CartellaDi(amb_), id, amb_.Anno),
                          Currency::FromInt(22));
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    std::string ids;
    for (std::size_t i = 0; i < lista.Count(); ++i) ids += std::to_string(lista.Items(i).id_scadfa) + "\n";
    Avvisa(amb_, ids);
}

void TFScadenzario::TuttiClick() { Ricarica(); }

void TFScadenzario::CambiaPagato() {
    if (cambioPagato_ || scad_.IsEmpty()) return;
    cambioPagato_ = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{cambioPagato_};
    const int id = Corrente("ID_SCADFA");
    const int nuovo = Corrente("PAGATO") == 1 ? 0 : 1;
    TEsitoPagato esito = TEsitoPagato::Nulla;
    try {
        Lavora(amb_, [&](TAnnoSeguente& a) { esito = CambioPagatoScadenza(a, id, nuovo); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    if (esito == TEsitoPagato::Salda) {
        scad_.Edit();
        scad_.FieldByName("PAGATO").SetValue(1);
        scad_.Post();
        ApriGenerazionePagamenti(TTipoPag::tpSingolo, {{id, scad_.FieldByName("IMPOR").AsCurrency()}}, true, &scad_);
        Ricarica();
        return;
    }
    if (esito != TEsitoPagato::Recupera) return;
    const std::string testo =
        TestoRecuperoScadenza(scad_.FieldByName("SOGGETTO").AsString(), scad_.FieldByName("NDOC").AsString(),
                              scad_.FieldByName("DATDOC").IsNull() ? "" : zel::DateToStr(scad_.FieldByName("DATDOC").AsDateTime()),
                              Euro(scad_.FieldByName("IMPOR").AsCurrency()));
    const bool ok = Chiedi(amb_, testo);
    int apri = 0;
    try {
        Lavora(amb_, [&](TAnnoSeguente& a) { apri = RiapriScadenza(a, id, ok); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    Ricarica();
    if (apri > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(apri, 0);
}

void TFScadenzario::OrigineClick() {
    const int id = Corrente("ID_PN");
    if (id > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(id, Corrente("DERIVA_ANNO"));
}

void TFScadenzario::DerivataClick() {
    const int id = Corrente("ID_PN_SCADFA");
    if (id > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(id, 0);
}

void TFScadenzario::AccontoClick() {
    if (scad_.IsEmpty() || Corrente("PAGATO") != 0) return;
    std::unique_ptr<TFAcconto> f = std::make_unique<TFAcconto>(nullptr, amb_);
    f->ImpostaScadenzaAcconto(Corrente("ID_SCADFA"));
    if (f->ControlloAnnoDopo()) f->ShowModal();
    Ricarica();
}

void TFScadenzario::SaldacontoClick() {
    if (scad_.IsEmpty() || Corrente("PAGATO") != 0) return;
    auto* f = dynamic_cast<TFSaldoAcconto*>(CreaFinestraUnaVolta("TFSaldoAcconto"));
    if (!f) return;
    f->inizializza(Corrente("CF"), Corrente("ID_CHI"));
    f->Show();
}

void TFScadenzario::ManualeClick() {
    std::unique_ptr<TFScadenzaManuale> f = std::make_unique<TFScadenzaManuale>(nullptr, amb_);
    f->New();
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::GrigliaDblClick() {
    if (scad_.IsEmpty() || Corrente("ID_PN") != -1) return;
    std::unique_ptr<TFScadenzaManuale> f = std::make_unique<TFScadenzaManuale>(nullptr, amb_);
    f->Modifica(Corrente("ID_SCADFA"));
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::ElaboraClick() {
    if (scad_.IsEmpty()) return;
    std::unique_ptr<TFScadenza> f = std::make_unique<TFScadenza>(nullptr, amb_);
    f->Imposta(Corrente("ID_SCADFA"), Corrente("DERIVA_ANNO"));
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::AnalizzaClick() {
    if (scad_.IsEmpty()) return;
    auto* f = dynamic_cast<TFScadenzaDettaglio*>(CreaFinestraUnaVolta("TFScadenzaDettaglio"));
    if (!f) return;
    f->Imposta(Corrente("ID_SCADFA"));
    f->Show();
}

void TFScadenzario::SchedaContabileClick() {
    if (scad_.IsEmpty()) return;
    const zel::db::Field cco = scad_.FieldByName("CCON");
    if (cco.IsNull() || zel::Trim(cco.AsString()).empty()) return;
    const TImpostazioniPagamenti imp = ImpostazioniDi(amb_);
    ApriControlloSchedaContabile(zel::Trim(cco.AsString()), imp.InizioEsercizio, imp.FineEsercizio);
}

void TFScadenzario::EsportaClick() { EsportaGriglia(gScadenziario, "Scadenzario"); }
void TFScadenzario::StampaClick() { ApriStampa("39", kReportScadenzario, std::vector<std::string>{}); }

void TFScadenzario::PreferenzeClick() {
    std::unique_ptr<TFCassettoScadenziario> f = std::make_unique<TFCassettoScadenziario>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::RefreshClick() { Ricarica(); }

void TFScadenzario::FormClose(TCloseAction& Action) {
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty()) {
        try {
            SalvaGriglia(*gScadenziario, "gScadenziario", file);
        } catch (const std::exception& e) {
            Avvisa(amb_, e.what());
        }
    }
    ChiudiFinestra(kReportScadenzario);
    Action = caFree;
}

// ---------------------------------------------------------------- generator

const TWindowClass& TFGenPagamentiNew::Classe() {
    using T = TFGenPagamentiNew;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGenPagamentiNew", zel::forms::U_GenPagamentiNew, "TShapedForm");
        c.On("CausaleChange", &T::CausaleChange).On("TutteClick", &T::TutteClick).On("GeneraClick", &T::GeneraClick)
            .On("EsciClick", &T::EsciClick).On("FormCloseQuery", &T::FormCloseQuery).On("FormKeyDown", &T::FormKeyDown);
        c.Component("DATREG", &T::DATREG).Component("CAUSALE", &T::CAUSALE).Component("NPROT", &T::NPROT)
            .Component("DATDOC", &T::DATDOC).Component("NDOCALFA", &T::NDOCALFA).Component("cxCausale", &T::cxCausale)
            .Component("lblSoggetto", &T::lblSoggetto).Component("SOGGETTO", &T::SOGGETTO)
            .Component("REGISTRO_IVA", &T::REGISTRO_IVA).Component("btnTutte", &T::btnTutte)
            .Component("btnGenera", &T::btnGenera).Component("btnEsci", &T::btnEsci)
            .Component("ckIvaCassa", &T::ckIvaCassa).Component("ckEsigDiff", &T::ckEsigDiff)
            .Component("PanIva", &T::PanIva).Component("gRighe", &T::gRighe).Component("gIva", &T::gIva)
            .Component("DsRighe", &T::DsRighe).Component("DsIva", &T::DsIva);
        return c;
    }();
    return c;
}

TFGenPagamentiNew::TFGenPagamentiNew(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10},
                                               {"DES", FieldType::String, 80},
                                               {"DARE", FieldType::Numeric, 0, 2},
                                               {"AVERE", FieldType::Numeric, 0, 2}})),
      iva_(zel::db::Dataset::CreateInMemory({{"TIPO_IVA", FieldType::String, 60},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                             {"IMPOSTA", FieldType::Numeric, 0, 2},
                                             {"IMPORTO", FieldType::Numeric, 0, 2}})) {
    LoadForm(*this, Classe());
    gRighe->AddColumn("CCO", "N° Conto", 100);
    gRighe->AddColumn("DES", "Descrizione", 330).ReadOnly = true;
    ColonnaImporto(gRighe, "DARE", "DARE", 120, true);
    ColonnaImporto(gRighe, "AVERE", "AVERE", 120, true);
    gRighe->SetFooterVisible(true);
    gIva->AddColumn("TIPO_IVA", "Tipo iva", 260);
    ColonnaImporto(gIva, "IMPONIBILE", "Imponibile", 120, true);
    ColonnaImporto(gIva, "IMPOSTA", "Imposta", 120, true);
    ColonnaImporto(gIva, "IMPORTO", "Totale", 120, true);
    gIva->SetFooterVisible(true);
    DsRighe->SetDataSet(&righe_);
    DsIva->SetDataSet(&iva_);
    const auto riga = [this] { return static_cast<std::size_t>(righe_.RecNo() - 1); };
    righe_.OnNewRecord = [this](zel::db::Dataset&) {
        if (!carica_) gen_->AggiungiRiga();
    };
    righe_.FieldByName("CCO").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetConto(riga(), f.AsString());
        MostraRighe();
    });
    righe_.FieldByName("DARE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetDare(riga(), f.IsNull() ? Currency() : f.AsCurrency());
        MostraRighe();
    });
    righe_.FieldByName("AVERE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetAvere(riga(), f.IsNull() ? Currency() : f.AsCurrency());
        MostraRighe();
    });
    // The footer turns red while the entry does not balance.
    gRighe->OnGetContentStyle = nullptr;
}

TFGenPagamentiNew::~TFGenPagamentiNew() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsIva) DsIva->SetDataSet(nullptr);
}

void TFGenPagamentiNew::inizializza(TTipoPag tipo, const std::vector<std::pair<int, Currency>>& voci,
                                    zel::db::Dataset* ds) {
    ds_ = ds;
    gen_ = std::make_unique<TGenPagamenti>(amb_.Record.Connessione(), CartellaDi(amb_), amb_.Anno, ImpostazioniDi(amb_));
    gen_->Carica(voci);
    if (tipo == TTipoPag::tpRiba && ImpostazioniDi(amb_).CausaleRiba == 0) {
        // No RiBa causal yet: the options window asks it first.
        std::unique_ptr<TFCassettoRiba> r = std::make_unique<TFCassettoRiba>(nullptr, amb_);
        r->ShowModal();
        if (amb_.LeggiCausale) gen_->SetCausaleRiba(amb_.LeggiCausale(64));
    }
    gen_->inizializza(tipo);
    Mostra();
    // No default causal: the user is told which setting is missing before choosing one.
    if (!gen_->Avviso().empty()) MessaggioAttenzione(gen_->Avviso());
}

void TFGenPagamentiNew::Mostra() {
    carica_ = true;
    const rPN& pn = gen_->Pn();
    DATREG->SetText(Data(pn.DATREG()));
    DATDOC->SetText(Data(pn.DATDOC()));
    NDOCALFA->SetText(pn.NDOCALFA());
    NPROT->SetText(pn.NPROT() > 0 ? std::to_string(pn.NPROT()) : "");
    CAUSALE->SetText(pn.CAUSALE());
    SOGGETTO->SetCaption(gen_->Soggetto());
    lblSoggetto->SetCaption(gen_->EtichettaSoggetto());
    causali_ = gen_->Causali();
    RiempiCausali(cxCausale, causali_, pn.ID_CAUS());
    btnTutte->SetHint(gen_->TutteLeCausali() ? "Mostra solo causali incasso pagamento" : "Mostra tutte le causali");
    ckIvaCassa->SetChecked(gen_->IvaPerCassa());
    ckEsigDiff->SetChecked(gen_->EsigibilitaDifferita());
    std::string registro;
    if (pn.RIVA() != 0)
        registro = LeggiTesto(amb_.Record, "Select REGISTRO From REGISTRI_IVA Where ID_REG = :ID", {{"ID", pn.RIVA()}});
    REGISTRO_IVA->SetCaption(registro);
    PanIva->SetVisible(gen_->Visualizza());
    gIva->SetVisible(gen_->Visualizza());
    iva_.EmptyDataSet();
    for (const TIvaPagamento& v : gen_->Iva()) {
        const std::string tipo =
            LeggiTesto(amb_.Record, "Select IV_A From IVA Where ID_IVA = :ID", {{"ID", v.ID_IVA}});
        iva_.LoadRow({Value(tipo), Value(v.IMPONIBILE), Value(v.IMPOSTA), Value(v.IMPORTO)});
    }
    iva_.First();
    carica_ = false;
    MostraRighe();
}

void TFGenPagamentiNew::MostraRighe() {
    const bool era = carica_;
    carica_ = true;
    const int rec = righe_.RecNo();
    if (righe_.State() != zel::db::DataSetState::Browse && righe_.Active()) righe_.Cancel();
    righe_.EmptyDataSet();
    for (const TRigaPagamento& r : gen_->Righe())
        righe_.LoadRow({Value(r.CCO), Value(r.DES), campi_pn::Importo(r.DARE), campi_pn::Importo(r.AVERE)});
    righe_.First();
    if (rec > 0 && rec <= righe_.RecordCount()) righe_.SetRecNo(rec);
    carica_ = era;
}

void TFGenPagamentiNew::LeggiTestata() {
    rPN& pn = gen_->Pn();
    pn.SetDATREG(campi_pn::Data(DATREG->Text()));
    pn.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    pn.SetNDOCALFA(NDOCALFA->Text());
    pn.SetCAUSALE(CAUSALE->Text());
}

void TFGenPagamentiNew::CausaleChange() {
    if (carica_) return;
    LeggiTestata();
    gen_->SetCausale(CausaleScelta(cxCausale, causali_));
    Mostra();
}

void TFGenPagamentiNew::TutteClick() {
    LeggiTestata();
    gen_->CambiaElencoCausali();
    Mostra();
}

void TFGenPagamentiNew::GeneraClick() {
    if (righe_.State() != zel::db::DataSetState::Browse && righe_.Active()) righe_.Post();
    LeggiTestata();
    const std::string errore = gen_->ControllaScrittura([this](const std::string& t) { return Chiedi(amb_, t); });
    if (!errore.empty()) {
        // The document-date question was answered "Annulla": nothing more to say.
        if (errore.rfind("La data del documento", 0) != 0) Avvisa(amb_, errore);
        return;
    }
    try {
        scritta_ = gen_->ScriviScrittura([this](const std::function<void(TAnnoSeguente&)>& f) { Lavora(amb_, f); });
    } catch (const std::exception& e) {
        // Nothing was written: the due date stays open.
        Avvisa(amb_, std::string("Errore si inserimento in PN\n") + e.what());
        return;
    }
    chiudi_ = true;
    Close();
}

void TFGenPagamentiNew::EsciClick() { Close(); }

void TFGenPagamentiNew::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    if (chiudi_) return;
    chiudi_ = true;
    if (Chiedi(amb_, gen_->DomandaChiusura())) {
        try {
            gen_->SaldaSenzaScrittura([this](const std::function<void(TAnnoSeguente&)>& f) { Lavora(amb_, f); });
            return;
        } catch (const std::exception& e) {
            Avvisa(amb_, e.what());
        }
    }
    // Not paid: the caller's tick goes back.
    if (ds_ && ds_->Active() && !ds_->IsEmpty() && ds_->FindField("PAGATO") >= 0) {
        ds_->Edit();
        ds_->FieldByName("PAGATO").SetValue(0);
        ds_->Post();
    }
}

void TFGenPagamentiNew::FormKeyDown(Word& Key, TShiftState Shift) {
    if (gRighe->Focused() || gRighe->CellEditor()) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

// ---------------------------------------------------------------- advance

const TWindowClass& TFAcconto::Classe() {
    using T = TFAcconto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAcconto", zel::forms::U_Acconto, "TShapedForm");
        c.On("GeneraClick", &T::GeneraClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("lblSoggetto", &T::lblSoggetto).Component("NOME", &T::NOME).Component("DATA", &T::DATA)
            .Component("NUMERO", &T::NUMERO).Component("SCADENZA", &T::SCADENZA).Component("TOTALE", &T::TOTALE)
            .Component("ckEsigDiff", &T::ckEsigDiff).Component("ckIvaCassa", &T::ckIvaCassa)
            .Component("edAcconto", &T::edAcconto).Component("btnGenera", &T::btnGenera)
            .Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFAcconto::TFAcconto(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFAcconto::ImpostaScadenzaAcconto(int ID_SCADFA) {
    if (ID_SCADFA == id_) return;
    id_ = ID_SCADFA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const TDBScadenza s(tr, CartellaDi(amb_), id_, amb_.Anno);
        lblSoggetto->SetCaption(s.SOGGETTO());
        NOME->SetCaption(s.NOME());
        SCADENZA->SetCaption(Data(s.Riga().SCAD()));
        DATA->SetCaption(Data(s.Riga().DATDOC()));
        NUMERO->SetCaption(s.Riga().NDOC());
        importo_ = s.Riga().IMPOR();
        TOTALE->SetCaption(Euro(importo_));
        ckIvaCassa->SetChecked(s.Riga().IVA_PER_CASSA() == 1);
        ckEsigDiff->SetChecked(s.EsigibilitaDifferita());
    });
}

bool TFAcconto::ControlloAnnoDopo() {
    int pagato = 0;
    Lavora(amb_, [&](TAnnoSeguente& a) { pagato = a.LeggiPagatoScadenza(id_); });
    if (pagato == 1) {
        Avvisa(amb_, "Impossibile creare acconto scadenza già saldata nell'anno seguente !");
        return false;
    }
    return true;
}

void TFAcconto::GeneraClick() {
    const Currency acconto = Importo(edAcconto->Text());
    if (const std::string no = ControllaAcconto(importo_, acconto); !no.empty()) {
        Avvisa(amb_, no);
        return;
    }
    ApriGenerazionePagamenti(TTipoPag::tpAcconto, {{id_, acconto}}, true);
    Close();
}

void TFAcconto::AnnullaClick() { Close(); }

// ---------------------------------------------------------------- spreading

const TWindowClass& TFSaldoAcconto::Classe() {
    using T = TFSaldoAcconto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSaldoAcconto", zel::forms::U_SaldoAcconto, "TShapedForm");
        c.On("SpalmaClick", &T::SpalmaClick).On("AzzeraClick", &T::AzzeraClick).On("GeneraClick", &T::GeneraClick)
            .On("FormClose", &T::FormClose);
        c.Component("lblTotale", &T::lblTotale).Component("lblNC", &T::lblNC).Component("edTotale", &T::edTotale)
            .Component("gScadenze", &T::gScadenze).Component("DsScadenze", &T::DsScadenze)
            .Component("btnSpalma", &T::btnSpalma).Component("btnAzzera", &T::btnAzzera)
            .Component("btnGenera", &T::btnGenera);
        return c;
    }();
    return c;
}

TFSaldoAcconto::TFSaldoAcconto(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"ED", FieldType::Integer},
                                            {"IC", FieldType::Integer},
                                            {"NDOC", FieldType::String, 20},
                                            {"DATDOC", FieldType::Date},
                                            {"SCAD", FieldType::Date},
                                            {"IMPOR", FieldType::Numeric, 0, 2},
                                            {"Soldi", FieldType::Numeric, 0, 2},
                                            {"Includi", FieldType::Integer}})) {
    LoadForm(*this, Classe());
    gScadenze->AddColumn("ED", "E", 25).ReadOnly = true;
    gScadenze->AddColumn("IC", "I", 25).ReadOnly = true;
    gScadenze->AddColumn("NDOC", "N° doc.", 90).ReadOnly = true;
    gScadenze->AddColumn("DATDOC", "Data doc.", 90).ReadOnly = true;
    gScadenze->AddColumn("SCAD", "Scadenza", 90).ReadOnly = true;
    ColonnaImporto(gScadenze, "IMPOR", "Importo fattura", 110, true, true);
    ColonnaImporto(gScadenze, "Soldi", "Soldi ricevuti", 110, true);
    gScadenze->AddColumn("Includi", "Includi", 60);
    gScadenze->SetFooterVisible(true);
    DsScadenze->SetDataSet(&ds_);
    ds_.FieldByName("Soldi").SetOnChange([this](zel::db::Field f) {
        const int i = ds_.RecNo() - 1;
        if (!carica_ && i >= 0 && i < static_cast<int>(righe_.size()))
            righe_[static_cast<std::size_t>(i)].Soldi = f.IsNull() ? Currency() : f.AsCurrency();
    });
    ds_.FieldByName("Includi").SetOnChange([this](zel::db::Field f) {
        const int i = ds_.RecNo() - 1;
        if (carica_ || i < 0 || i >= static_cast<int>(righe_.size())) return;
        righe_[static_cast<std::size_t>(i)].Includi = !f.IsNull() && f.AsInteger() == 1;
        const Currency nc = TotaleNoteCredito(righe_);
        lblNC->SetCaption(nc > Currency() ? "(" + Euro(nc) + ")" : "");
    });
}

TFSaldoAcconto::~TFSaldoAcconto() {
    if (DsScadenze) DsScadenze->SetDataSet(nullptr);
}

void TFSaldoAcconto::inizializza(int CF, int ID_CHI) {
    etichetta_ = CF == 0 ? "Totale incasso" : "Totale pagamento";
    lblTotale->SetCaption(etichetta_);
    btnSpalma->SetCaption(CF == 0 ? "Spalma incasso" : "Spalma pagamento");
    gScadenze->Columns(6).Title = CF == 0 ? "Dettaglio incasso" : "Dettaglio pagamento";
    gScadenze->ColumnsChanged();
    Lavora(amb_, [&](TAnnoSeguente& a) { righe_ = ScadenzeAperteSoggetto(a, CartellaDi(amb_), CF, ID_CHI, amb_.Anno); });
    SetCaption(LeggiTesto(amb_.Record,
                          CF == 0 ? "Select RAG From CCC Where ID_CLI = :ID" : "Select RAG From FORN Where ID_FOR = :ID",
                          {{"ID", ID_CHI}}));
    Mostra();
}

void TFSaldoAcconto::Mostra() {
    carica_ = true;
    if (ds_.State() != zel::db::DataSetState::Browse && ds_.Active()) ds_.Cancel();
    ds_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TRigaSaldo& r : righe_) {
            zel::db::Statement st(tr, "Select NDOC, DATDOC, SCAD From SCADFA Where ID_SCADFA = :ID");
            st.Set("ID", r.ID_SCADFA);
            std::vector<Value> v{Value(r.ED ? 1 : 0), Value(r.IC ? 1 : 0), Value(), Value(), Value()};
            if (st.Next()) {
                if (!st.IsNull(0)) v[2] = Value(st.GetString(0));
                if (!st.IsNull(1)) v[3] = Value(st.GetDateTime(1));
                if (!st.IsNull(2)) v[4] = Value(st.GetDateTime(2));
            }
            v.push_back(Value(r.IMPOR));
            v.push_back(campi_pn::Importo(r.Soldi));
            v.push_back(Value(r.Includi ? 1 : 0));
            ds_.LoadRow(std::move(v));
        }
    });
    ds_.First();
    const Currency nc = TotaleNoteCredito(righe_);
    lblNC->SetCaption(nc > Currency() ? "(" + Euro(nc) + ")" : "");
    carica_ = false;
}

void TFSaldoAcconto::Leggi() {
    if (ds_.State() != zel::db::DataSetState::Browse && ds_.Active()) ds_.Post();
}

void TFSaldoAcconto::SpalmaClick() {
    Leggi();
    if (!SpalmaIncasso(righe_, Importo(edTotale->Text()))) {
        Avvisa(amb_, "Inserisci prima il " + zel::LowerCase(etichetta_));
        return;
    }
    Mostra();
}

void TFSaldoAcconto::AzzeraClick() {
    Leggi();
    for (TRigaSaldo& r : righe_) r.Soldi = Currency();
    Mostra();
}

void TFSaldoAcconto::GeneraClick() {
    Leggi();
    const auto gruppi = GruppiSaldo(righe_);
    if (gruppi.empty()) return;
    for (const auto& g : gruppi) {
        const bool comuni = &g == &gruppi.front() && std::any_of(righe_.begin(), righe_.end(), [&](const TRigaSaldo& r) {
                                return r.ID_SCADFA == g.front().first && !r.ED && !r.IC;
                            });
        ApriGenerazionePagamenti(comuni ? TTipoPag::tpSaldAcconto : TTipoPag::tpSingolo, g, true);
    }
    Close();
}

void TFSaldoAcconto::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- manual due date

const TWindowClass& TFScadenzaManuale::Classe() {
    using T = TFScadenzaManuale;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzaManuale", zel::forms::U_ScadenzaManuale, "TShapedForm");
        c.On("SoggettoClick", &T::SoggettoClick).On("IncassoPagamentoClick", &T::IncassoPagamentoClick)
            .On("ChiExit", &T::ChiExit).On("ImporExit", &T::ImporExit).On("cxOKClick", &T::cxOKClick)
            .On("cxCancellaClick", &T::cxCancellaClick).On("cxAnnullaClick", &T::cxAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("rgSoggetto", &T::rgSoggetto).Component("rgIncassoPagamento", &T::rgIncassoPagamento)
            .Component("lblSoggetto", &T::lblSoggetto).Component("NOME", &T::NOME).Component("ID_CHI", &T::ID_CHI)
            .Component("RIF", &T::RIF).Component("DATDOC", &T::DATDOC).Component("SCAD", &T::SCAD)
            .Component("IMPOR", &T::IMPOR).Component("NDOC", &T::NDOC).Component("ID_PAG", &T::ID_PAG)
            .Component("cxOK", &T::cxOK).Component("cxCancella", &T::cxCancella).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFScadenzaManuale::TFScadenzaManuale(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFScadenzaManuale::New() {
    r_ = rSCADFA{};
    r_.SetID_PN(-1);
    r_.SetDATDOC(zel::Date());
    sfoglia_ = false;
    cxCancella->SetVisible(false);
    Mostra();
    carica_ = true;
    rgIncassoPagamento->SetItemIndex(0);
    carica_ = false;
}

void TFScadenzaManuale::Modifica(int ID_SCADFA) {
    r_.Carica(amb_.Record, ID_SCADFA);
    sfoglia_ = false;
    cxCancella->SetVisible(true);
    Mostra();
    carica_ = true;
    if (r_.IMPOR() > Currency()) rgIncassoPagamento->SetItemIndex(r_.CF() == 1 ? 1 : 0);
    else if (r_.IMPOR() < Currency()) rgIncassoPagamento->SetItemIndex(r_.CF() == 1 ? 0 : 1);
    carica_ = false;
}

void TFScadenzaManuale::Mostra() {
    carica_ = true;
    rgSoggetto->SetItemIndex(r_.CF() == 1 ? 1 : 0);
    ID_CHI->SetText(r_.ID_CHI() > 0 ? std::to_string(r_.ID_CHI()) : "");
    RIF->SetText(r_.RIF());
    DATDOC->SetText(Data(r_.DATDOC()));
    SCAD->SetText(Data(r_.SCAD()));
    IMPOR->SetText(r_.IMPOR() == Currency() ? "" : zel::FormatCurr("0.00", r_.IMPOR()));
    NDOC->SetText(r_.NDOC());
    ID_PAG->SetText(r_.ID_PAG() > 0 ? std::to_string(r_.ID_PAG()) : "");
    Etichette();
    ChiExit();
    carica_ = false;
}

// For a customer "Incasso" is the positive choice, for a supplier "Pagamento".
void TFScadenzaManuale::Etichette() {
    const bool fornitore = rgSoggetto->ItemIndex() == 1;
    lblSoggetto->SetCaption(fornitore ? "Fornitore" : "Cliente");
    rgIncassoPagamento->Items().Clear();
    rgIncassoPagamento->Items().Add(fornitore ? "Pagamento" : "Incasso");
    rgIncassoPagamento->Items().Add(fornitore ? "Incasso" : "Pagamento");
    rgIncassoPagamento->SetColumns(1);
}

void TFScadenzaManuale::SoggettoClick() {
    if (carica_) return;
    r_.SetCF(static_cast<std::int16_t>(rgSoggetto->ItemIndex() == 1 ? 1 : 0));
    r_.SetID_CHI(0);
    ID_CHI->SetText("");
    NOME->SetCaption("");
    const int scelta = rgIncassoPagamento->ItemIndex();
    Etichette();
    carica_ = true;
    rgIncassoPagamento->SetItemIndex(scelta);
    carica_ = false;
}

void TFScadenzaManuale::ChiExit() { LeggiSoggetto(); }

bool TFScadenzaManuale::LeggiSoggetto() {
    int id = 0;
    if (!Numero(*ID_CHI, id, rgSoggetto->ItemIndex() == 1 ? "Fornitore" : "Cliente")) return false;
    r_.SetID_CHI(id);
    NOME->SetCaption(id > 0 ? LeggiTesto(amb_.Record,
                                         rgSoggetto->ItemIndex() == 1 ? "Select RAG From FORN Where ID_FOR = :ID"
                                                                      : "Select RAG From CCC Where ID_CLI = :ID",
                                         {{"ID", id}})
                            : "");
    return true;
}

void TFScadenzaManuale::ImporExit() { IncassoPagamentoClick(); }

void TFScadenzaManuale::IncassoPagamentoClick() {
    if (carica_) return;
    const Currency v = Importo(IMPOR->Text());
    if (v == Currency()) return;
    const int scelta = rgIncassoPagamento->ItemIndex() == 1 ? -1 : 1;
    carica_ = true;
    IMPOR->SetText(zel::FormatCurr("0.00", SegnoScadenzaManuale(v, scelta)));
    carica_ = false;
}

void TFScadenzaManuale::cxOKClick() {
    int pagamento = 0;
    if (!LeggiSoggetto() || !Numero(*ID_PAG, pagamento, "Forma pagamento")) return;
    r_.SetCF(static_cast<std::int16_t>(rgSoggetto->ItemIndex() == 1 ? 1 : 0));
    r_.SetRIF(RIF->Text());
    r_.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    r_.SetSCAD(campi_pn::Data(SCAD->Text()));
    r_.SetNDOC(NDOC->Text());
    r_.SetID_PAG(pagamento);
    r_.SetIMPOR(SegnoScadenzaManuale(Importo(IMPOR->Text()), rgIncassoPagamento->ItemIndex() == 1 ? -1 : 1));
    const std::vector<std::string> mancano = ControllaScadenzaManuale(r_);
    for (const std::string& m : mancano) Avvisa(amb_, m);
    if (!mancano.empty()) return;
    try {
        Lavora(amb_, [this](TAnnoSeguente& a) { SalvaScadenza(a, r_); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    sfoglia_ = true;
    Ricarica();
    Close();
}

void TFScadenzaManuale::cxCancellaClick() {
    if (r_.ID_SCADFA() < 1 || !Chiedi(amb_, "Cancellare la scadenza?")) return;
    try {
        Lavora(amb_, [this](TAnnoSeguente& a) { CancellaScadenzaAperta(a, r_.ID_SCADFA()); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    sfoglia_ = true;
    Ricarica();
    Close();
}

void TFScadenzaManuale::cxAnnullaClick() {
    sfoglia_ = true;
    Close();
}

void TFScadenzaManuale::FormCloseQuery(bool& CanClose) {
    CanClose = sfoglia_;
    if (!CanClose)
        Avvisa(amb_, "Impossibile chiudere direttamente la finestra, usare i pulsanti nel fondo della finestra");
}

// ---------------------------------------------------------------- one due date

const TWindowClass& TFScadenza::Classe() {
    using T = TFScadenza;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenza", zel::forms::U_Scadenza, "TShapedForm");
        c.On("voBitBtn1Click", &T::voBitBtn1Click).On("cxSalvaClick", &T::cxSalvaClick)
            .On("cxAnnullaClick", &T::cxAnnullaClick).On("cxCancellaClick", &T::cxCancellaClick)
            .On("ChiudiClick", &T::ChiudiClick).On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("SOGGETTO", &T::SOGGETTO).Component("lblOrigine", &T::lblOrigine).Component("ORIGINE", &T::ORIGINE)
            .Component("SOGGETTO_PN", &T::SOGGETTO_PN).Component("SCAD", &T::SCAD).Component("IMPOR", &T::IMPOR)
            .Component("DATDOC", &T::DATDOC).Component("NDOC", &T::NDOC).Component("RIF", &T::RIF)
            .Component("PAGATO", &T::PAGATO).Component("IVA_PER_CASSA", &T::IVA_PER_CASSA)
            .Component("btnModifica", &T::btnModifica).Component("cxSalva", &T::cxSalva)
            .Component("cxAnnulla", &T::cxAnnulla).Component("cxCancella", &T::cxCancella);
        return c;
    }();
    return c;
}

TFScadenza::TFScadenza(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFScadenza::Imposta(int ID_SCADFA, int anni, TCartellaDati cartella) {
    r_.SetID_SCADFA(ID_SCADFA);
    anni_ = anni;
    cartella_ = cartella;
    Init();
}

TCartellaDati TFScadenza::Cartella() const { return cartella_ < 0 ? CartellaDi(amb_) : cartella_; }

void TFScadenza::Init() {
    const int id = r_.ID_SCADFA();
    std::string soggettoScad;
    try {
        LeggiIn(amb_, Cartella(), [&](zel::db::Transaction& tr) {
            r_ = rSCADFA{};
            zel::db::Statement st(tr, SelectRiga("SCADFA", "ID_SCADFA", rSCADFA::NomiCampi()));
            st.Set("ID", id);
            if (st.Next()) r_.LeggiDa(st);
            st.CloseCursor();
            zel::db::Statement sg(tr,
                                  "Select SOGGETTO From P_SCADENZIARIO(NULL, NULL, NULL, NULL, NULL, NULL, NULL) "
                                  "Where ID_SCADFA = :ID");
            sg.Set("ID", id);
            if (sg.Next() && !sg.IsNull(0)) soggettoScad = sg.GetString(0);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    r_.SetID_SCADFA(id);
    SCAD->SetText(Data(r_.SCAD()));
    IMPOR->SetText(zel::FormatCurr("0.00", r_.IMPOR()));
    DATDOC->SetText(Data(r_.DATDOC()));
    NDOC->SetText(r_.NDOC());
    RIF->SetText(r_.RIF());
    PAGATO->SetChecked(r_.PAGATO() == 1);
    IVA_PER_CASSA->SetChecked(r_.IVA_PER_CASSA() == 1);
    SOGGETTO->SetCaption(soggettoScad);
    // The entry of origin, in the database of its year.
    std::string origine, soggetto, esercizio;
    const auto leggi = [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              " Select P_PN.NREG, P_PN.DATREG, P_PN.CAUSALE, CAUS.DESCON, P_PN.TSOGG, P_PN.SOGGETTO From "
                              "P_PN(:P) LEFT Outer JOIN CAUS On (P_PN.ID_CAUS=CAUS.ID_CAUS) ");
        st.Set("P", r_.ID_PN());
        if (st.Next()) {
            origine = "N° reg. " + (st.IsNull(0) ? std::string() : st.GetString(0)) + " del " +
                      (st.IsNull(1) ? std::string() : zel::DateToStr(st.GetDateTime(1))) + "  " +
                      (st.IsNull(3) ? std::string() : st.GetString(3)) + "  " + (st.IsNull(2) ? std::string() : st.GetString(2));
            const int tsogg = st.IsNull(4) ? -1 : st.GetInt(4);
            soggetto = (tsogg == 0 ? "Cliente " : tsogg == 1 ? "Fornitore " : "") + (st.IsNull(5) ? std::string() : st.GetString(5));
        }
    };
    try {
        if (r_.ID_PN() > 0) LeggiIn(amb_, Cartella() + anni_, leggi);
    } catch (const std::exception& e) {
        origine = e.what();
    }
    // How far back from the open year the entry's year lies.
    const int indietro = Cartella() + anni_ - CartellaDi(amb_);
    lblOrigine->SetCaption(indietro == 0 ? "Prima nota origine esercizio in corso"
                                         : "Prima nota origine esercizio di " + std::to_string(indietro) + " anni fa");
    ORIGINE->SetCaption(origine);
    SOGGETTO_PN->SetCaption(soggetto);
    Stato(false);
}

void TFScadenza::Stato(bool modifica) {
    modifica_ = modifica;
    for (TEdit* e : {SCAD, IMPOR, DATDOC, NDOC, RIF}) e->SetReadOnly(!modifica);
    IVA_PER_CASSA->SetEnabled(modifica);
    btnModifica->SetEnabled(!modifica);
    cxCancella->SetEnabled(!modifica);
    cxSalva->SetEnabled(modifica);
    cxAnnulla->SetEnabled(modifica);
}

void TFScadenza::voBitBtn1Click() { Stato(true); }

void TFScadenza::cxSalvaClick() {
    if (!Chiedi(amb_, "Salvare le modifiche fatte?")) return;
    rSCADFA r = r_;
    r.SetSCAD(campi_pn::Data(SCAD->Text()));
    r.SetIMPOR(Importo(IMPOR->Text()));
    r.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    r.SetNDOC(NDOC->Text());
    r.SetRIF(RIF->Text());
    r.SetIVA_PER_CASSA(static_cast<std::int16_t>(IVA_PER_CASSA->Checked() ? 1 : 0));
    try {
        LavoraIn(amb_, Cartella(), [&](TAnnoSeguente& a) { SalvaScadenza(a, r); });
    } catch (const std::exception& e) {
        // The user's values stay, still being edited.
        Avvisa(amb_, std::string("Errore nel salvataggio !\n") + e.what());
        return;
    }
    r_ = r;
    Stato(false);
    Close();
}

void TFScadenza::cxAnnullaClick() { Init(); }

void TFScadenza::cxCancellaClick() {
    if (!Chiedi(amb_, "Cancellare la scadenza selezionata ?")) return;
    try {
        LavoraIn(amb_, Cartella(), [this](TAnnoSeguente& a) { CancellaScadenzaAperta(a, r_.ID_SCADFA()); });
    } catch (const std::exception& e) {
        Avvisa(amb_, std::string("Errore nel cancellare la scadenza !\n") + e.what());
        return;
    }
    Close();
}

void TFScadenza::ChiudiClick() { Close(); }

void TFScadenza::FormCloseQuery(bool& CanClose) {
    CanClose = !modifica_;
    if (!CanClose) Avvisa(amb_, "Salvare le modifiche prima di chiudere la finestra !");
}

// ---------------------------------------------------------------- recovery of the previous year

const TWindowClass& TFScadenzeInfrannuali::Classe() {
    using T = TFScadenzeInfrannuali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeInfrannuali", zel::forms::U_ScadenzeInfrannuali, "TShapedForm");
        c.On("cxRicercaScadenzeClick", &T::cxRicercaScadenzeClick).On("btnNonPresenteclick", &T::btnNonPresenteclick)
            .On("btnPagatoclick", &T::btnPagatoclick).On("btnCancellatoclick", &T::btnCancellatoclick)
            .On("btnDiversiclick", &T::btnDiversiclick).On("btnPagatoEntrambiclick", &T::btnPagatoEntrambiclick)
            .On("btnAcconticlick", &T::btnAcconticlick).On("cxSelezionaClick", &T::cxSelezionaClick)
            .On("cxAzioneClick", &T::cxAzioneClick);
        c.Component("btnNonPresente", &T::btnNonPresente).Component("btnPagato", &T::btnPagato)
            .Component("btnCancellato", &T::btnCancellato).Component("btnDiversi", &T::btnDiversi)
            .Component("btnPagatoEntrambi", &T::btnPagatoEntrambi).Component("btnAcconti", &T::btnAcconti)
            .Component("cxRicercaScadenze", &T::cxRicercaScadenze).Component("cxAzione", &T::cxAzione)
            .Component("lblElenco", &T::lblElenco).Component("cxSeleziona", &T::cxSeleziona)
            .Component("GRIGLIA", &T::GRIGLIA).Component("gDettaglio", &T::gDettaglio)
            .Component("DsRighe", &T::DsRighe).Component("DsDettaglio", &T::DsDettaglio);
        return c;
    }();
    return c;
}

namespace {
zel::db::FieldDefs CampiRecupero() {
    return {{"ID_SCADFA", FieldType::Integer}, {"Seleziona", FieldType::Integer}, {"CHI", FieldType::String, 10},
            {"SOGGETTO", FieldType::String, 80}, {"SCAD", FieldType::Date}, {"NDOC", FieldType::String, 20},
            {"DATDOC", FieldType::Date}, {"IMPOR", FieldType::Numeric, 0, 2}, {"NPROT", FieldType::Integer},
            {"PAGATO", FieldType::Integer}, {"RIF", FieldType::String, 300}, {"Controlla", FieldType::String, 10}};
}
void ColonneRecupero(TDBGrid* g, bool tick) {
    if (tick) {
        TColumn& k = g->AddColumn("Controlla", "", 70);
        k.ReadOnly = true;
        TColumn& c = g->AddColumn("Seleziona", "Seleziona", 60);
        c.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
        c.Alignment = taCenter;
    }
    g->AddColumn("CHI", "Sogg.", 80);
    g->AddColumn("SOGGETTO", "Rag. Soc.", 200);
    g->AddColumn("SCAD", "Data Scad.", 80);
    g->AddColumn("NDOC", "N°Doc", 80);
    g->AddColumn("DATDOC", "Data Doc", 80);
    ColonnaImporto(g, "IMPOR", "Importo", 100, true);
    g->AddColumn("NPROT", "N° Prot.", 60);
    TColumn& p = g->AddColumn("PAGATO", "Pagato", 50);
    p.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    g->AddColumn("RIF", "Note", 200);
    g->SetFooterVisible(true);
}
}  // namespace

TFScadenzeInfrannuali::TFScadenzeInfrannuali(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory(CampiRecupero())),
      dettaglio_(zel::db::Dataset::CreateInMemory(CampiRecupero())) {
    LoadForm(*this, Classe());
    ColonneRecupero(GRIGLIA, true);
    ColonneRecupero(gDettaglio, false);
    DsRighe->SetDataSet(&righe_);
    DsDettaglio->SetDataSet(&dettaglio_);
    // The tick of a row: a click on its cell.
    GRIGLIA->OnCellClick = [this](TColumn& c) {
        const int i = righe_.RecNo() - 1;
        if (c.FieldName == "Controlla" && lista_ && i >= 0 && i < static_cast<int>(lista_->size())) {
            const int k = (*lista_)[static_cast<std::size_t>(i)].R.ID_SCADFA();
            if (k <= 0) return;
            if (auto* f = dynamic_cast<TFConfrontaScadenze2anni*>(CreaFinestraUnaVolta("TFConfrontaScadenze2anni"))) {
                f->Imposta(k);
                f->Show();
            }
            return;
        }
        if (c.FieldName != "Seleziona" || !lista_ || i < 0 || i >= static_cast<int>(lista_->size())) return;
        TRigaRecupero& r = (*lista_)[static_cast<std::size_t>(i)];
        r.Seleziona = !r.Seleziona;
        Riempi(righe_, *lista_);
        righe_.SetRecNo(i + 1);
    };
}

TFScadenzeInfrannuali::~TFScadenzeInfrannuali() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsDettaglio) DsDettaglio->SetDataSet(nullptr);
}

void TFScadenzeInfrannuali::Riempi(zel::db::Dataset& ds, const std::vector<TRigaRecupero>& v) {
    if (ds.State() != zel::db::DataSetState::Browse && ds.Active()) ds.Cancel();
    ds.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    for (const TRigaRecupero& r : v)
        ds.LoadRow({Value(r.R.ID_SCADFA()), Value(r.Seleziona ? 1 : 0), Value(r.CHI), Value(r.SOGGETTO), data(r.R.SCAD()),
                    Value(r.R.NDOC()), data(r.R.DATDOC()), Value(r.R.IMPOR()), Value(r.R.NPROT()),
                    Value(int{r.R.PAGATO()}), Value(r.R.RIF()), Value("Controlla")});
    ds.First();
}

void TFScadenzeInfrannuali::cxRicercaScadenzeClick() {
    const TCartellaDati cartella = CartellaDi(amb_);
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            if (!amb_.Anno) throw std::runtime_error("Anno precedente non raggiungibile");
            amb_.Anno(cartella + 1, [&](zel::db::Transaction& prec) { liste_ = RicercaScadenze(aperto, prec); });
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    cercato_ = true;
    const auto n = [](const std::vector<TRigaRecupero>& v) { return std::to_string(v.size()); };
    btnNonPresente->SetCaption("Non presente N°" + n(liste_.NonPresente));
    btnPagato->SetCaption("Pagato anno precedente N°" + n(liste_.PagatoPrecedente));
    btnCancellato->SetCaption("Cancellato anno precedente N°" + n(liste_.Cancellato));
    btnDiversi->SetCaption("Dati diversi N°" + n(liste_.Diversi));
    btnPagatoEntrambi->SetCaption("Pagato in entrambi anni N°" + n(liste_.PagatoEntrambi));
    btnNonPresenteclick();
}

void TFScadenzeInfrannuali::Mostra(std::vector<TRigaRecupero>* lista, const std::string& azione, TAzioneRecupero tipo) {
    if (!cercato_) return;
    lista_ = lista;
    azione_ = tipo;
    gDettaglio->SetVisible(false);
    cxSeleziona->SetChecked(false);
    cxAzione->SetCaption(azione);
    cxAzione->SetVisible(true);
    Riempi(righe_, *lista_);
}

void TFScadenzeInfrannuali::btnNonPresenteclick() {
    Mostra(&liste_.NonPresente, "Importa scadenze non presenti", TAzioneRecupero::Importa);
}
void TFScadenzeInfrannuali::btnPagatoclick() {
    Mostra(&liste_.PagatoPrecedente, "Cancella scadenze pagate anno precedente", TAzioneRecupero::CancellaCollegate);
}
void TFScadenzeInfrannuali::btnCancellatoclick() {
    Mostra(&liste_.Cancellato, "Cancella scadenze cancellate anno precedente", TAzioneRecupero::CancellaPerChiave);
}
void TFScadenzeInfrannuali::btnDiversiclick() {
    Mostra(&liste_.Diversi, "riconcilia dati scadenza con valori anno precedente", TAzioneRecupero::Riconcilia);
}
void TFScadenzeInfrannuali::btnPagatoEntrambiclick() {
    Mostra(&liste_.PagatoEntrambi, "Cancella scadenze pagate in entrambi anni", TAzioneRecupero::CancellaCollegate);
}

void TFScadenzeInfrannuali::btnAcconticlick() {
    // The previous year's rows above, the open year's rows carried from them below.
    lista_ = nullptr;
    cxAzione->SetVisible(false);
    Riempi(righe_, liste_.Acconti);
    Riempi(dettaglio_, liste_.AccontiDettaglio);
    gDettaglio->SetVisible(true);
}

void TFScadenzeInfrannuali::cxSelezionaClick() {
    if (!lista_) return;
    for (TRigaRecupero& r : *lista_) r.Seleziona = cxSeleziona->Checked();
    Riempi(righe_, *lista_);
}

void TFScadenzeInfrannuali::cxAzioneClick() {
    if (!lista_) return;
    std::vector<std::string> errori;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& prec) {
                TAnnoSeguente anni(prec, &aperto);
                errori = EseguiRecupero(azione_, *lista_, aperto, anni);
            });
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    Riempi(righe_, *lista_);
    std::string testo = "Fatto !";
    for (const std::string& e : errori) testo += "\n" + e;
    Avvisa(amb_, testo);
}

// ---------------------------------------------------------------- consistency checks

const TWindowClass& TFScadenzeDoppie::Classe() {
    using T = TFScadenzeDoppie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeDoppie", zel::forms::U_ScadenzeDoppie, "TShapedForm");
        c.On("cxCancellaScadenzaClick", &T::cxCancellaScadenzaClick).On("cxCancellaDoppiClick", &T::cxCancellaDoppiClick);
        c.Component("gGruppi", &T::gGruppi).Component("gMembri", &T::gMembri).Component("DsGruppi", &T::DsGruppi)
            .Component("DsMembri", &T::DsMembri).Component("cxCancellaScadenza", &T::cxCancellaScadenza)
            .Component("cxCancellaDoppi", &T::cxCancellaDoppi);
        return c;
    }();
    return c;
}

TFScadenzeDoppie::TFScadenzeDoppie(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dsG_(zel::db::Dataset::CreateInMemory({{"COUNT_OF_ID_SCADFA", FieldType::Integer},
                                             {"NDOC", FieldType::String, 20},
                                             {"DATDOC", FieldType::Date},
                                             {"IMPOR", FieldType::Numeric, 0, 2},
                                             {"SCAD", FieldType::Date},
                                             {"CF", FieldType::String, 20},
                                             {"CliFOr", FieldType::String, 80}})),
      dsM_(zel::db::Dataset::CreateInMemory({{"ID_SCADFA", FieldType::Integer},
                                             {"ID_PN_SCADFA", FieldType::Integer},
                                             {"ANNO", FieldType::Integer},
                                             {"NPROT", FieldType::Integer},
                                             {"IMPOR", FieldType::Numeric, 0, 2},
                                             {"PAGATO", FieldType::Integer},
                                             {"RIF", FieldType::String, 300}})) {
    LoadForm(*this, Classe());
    gGruppi->AddColumn("COUNT_OF_ID_SCADFA", "Conteggio", 70);
    gGruppi->AddColumn("NDOC", "N°Doc", 90);
    gGruppi->AddColumn("DATDOC", "Data Doc", 90);
    ColonnaImporto(gGruppi, "IMPOR", "Importo", 100, false);
    gGruppi->AddColumn("SCAD", "Scadenza", 90);
    gGruppi->AddColumn("CF", "Cli/For", 80);
    gGruppi->AddColumn("CliFOr", "Soggetto", 220);
    gMembri->AddColumn("ID_PN_SCADFA", "PN", 70);
    gMembri->AddColumn("ANNO", "Anno", 50);
    gMembri->AddColumn("NPROT", "N°prot.", 60);
    ColonnaImporto(gMembri, "IMPOR", "Importo", 100, false);
    gMembri->AddColumn("PAGATO", "Pagato", 50);
    gMembri->AddColumn("RIF", "Descrizione", 300);
    DsGruppi->SetDataSet(&dsG_);
    DsMembri->SetDataSet(&dsM_);
    // A group chosen: its members below.
    gGruppi->OnCellClick = [this](TColumn&) { Membri(); };
    Apri();
}

TFScadenzeDoppie::~TFScadenzeDoppie() {
    if (DsGruppi) DsGruppi->SetDataSet(nullptr);
    if (DsMembri) DsMembri->SetDataSet(nullptr);
}

void TFScadenzeDoppie::Apri() {
    dsG_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        gruppi_ = GruppiDoppi(tr);
        for (const TGruppoDoppi& g : gruppi_) {
            const std::string nome =
                g.CF == 0 ? LeggiTesto(amb_.Record, "Select RAG From CCC Where ID_CLI = :ID", {{"ID", g.ID_CHI}})
                : g.CF == 1 ? LeggiTesto(amb_.Record, "Select RAG From FORN Where ID_FOR = :ID", {{"ID", g.ID_CHI}})
                            : std::string();
            dsG_.LoadRow({Value(g.Conteggio), Value(g.NDOC), g.DATDOC ? Value(*g.DATDOC) : Value(), Value(g.IMPOR),
                          g.SCAD ? Value(*g.SCAD) : Value(), Value(g.CF == 0 ? "cliente" : g.CF == 1 ? "Fornitore" : ""),
                          Value(nome)});
        }
    });
    dsG_.First();
    Membri();
}

void TFScadenzeDoppie::Membri() {
    dsM_.EmptyDataSet();
    const int i = dsG_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(gruppi_.size()))
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (const rSCADFA& m : MembriDoppi(tr, gruppi_[static_cast<std::size_t>(i)]))
                dsM_.LoadRow({Value(m.ID_SCADFA()), Value(m.ID_PN_SCADFA()), Value(int{m.ANNO()}), Value(m.NPROT()),
                              Value(m.IMPOR()), Value(int{m.PAGATO()}), Value(m.RIF())});
        });
    dsM_.First();
}

void TFScadenzeDoppie::cxCancellaScadenzaClick() {
    const int g = dsG_.RecNo() - 1;
    if (g < 0 || g >= static_cast<int>(gruppi_.size()) || dsM_.IsEmpty()) return;
    const int id = dsM_.FieldByName("ID_SCADFA").AsInteger();
    std::string no;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { no = CancellaDoppio(tr, gruppi_[static_cast<std::size_t>(g)], id); });
    if (!no.empty()) Avvisa(amb_, no);
    Membri();
}

void TFScadenzeDoppie::cxCancellaDoppiClick() {
    UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { CancellaDoppi(tr); });
    Apri();
}

const TWindowClass& TFControlloDateScadenze::Classe() {
    using T = TFControlloDateScadenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloDateScadenze", zel::forms::U_ControlloDateScadenze, "TShapedForm");
        c.On("cxControllaClick", &T::cxControllaClick).On("cxCorreggiTuttoClick", &T::cxCorreggiTuttoClick);
        c.Component("cxGrid1", &T::cxGrid1).Component("DsRighe", &T::DsRighe).Component("cxControlla", &T::cxControlla)
            .Component("cxCorreggiTutto", &T::cxCorreggiTutto);
        return c;
    }();
    return c;
}

TFControlloDateScadenze::TFControlloDateScadenze(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"DOCUMENTO", FieldType::String, 120},
                                            {"NREG", FieldType::Integer},
                                            {"SCAD", FieldType::Date},
                                            {"SCAD_CALC", FieldType::Date},
                                            {"PAGATO", FieldType::Integer},
                                            {"DIF", FieldType::Integer},
                                            {"Correggi", FieldType::String, 10}})) {
    LoadForm(*this, Classe());
    cxGrid1->AddColumn("DOCUMENTO", "Documento", 260);
    cxGrid1->AddColumn("NREG", "Prima nota", 70);
    cxGrid1->AddColumn("SCAD", "Scadenza", 90);
    cxGrid1->AddColumn("SCAD_CALC", "Scad. Ri-calcolata", 110);
    cxGrid1->AddColumn("PAGATO", "Pagato", 50);
    cxGrid1->AddColumn("DIF", "Diverse", 50);
    cxGrid1->AddColumn("Correggi", "", 70);
    DsRighe->SetDataSet(&ds_);
    cxGrid1->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Correggi") Correggi();
        else if (c.FieldName == "NREG" && amb_.VerificaPrimaNotaAnno) {
            const int i = ds_.RecNo() - 1;
            if (i >= 0 && i < static_cast<int>(righe_.size())) amb_.VerificaPrimaNotaAnno(righe_[static_cast<std::size_t>(i)].ID_PN, 0);
        }
    };
}

TFControlloDateScadenze::~TFControlloDateScadenze() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFControlloDateScadenze::Mostra() {
    const int rec = ds_.RecNo();
    ds_.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    for (const TRigaDate& r : righe_)
        ds_.LoadRow({Value(r.DOCUMENTO), Value(r.NREG), data(r.SCAD), data(r.SCAD_CALC), Value(r.PAGATO),
                     Value(r.DIF ? 1 : 0), Value(r.DIF ? "Correggi" : "")});
    ds_.First();
    if (rec > 0 && rec <= ds_.RecordCount()) ds_.SetRecNo(rec);
}

void TFControlloDateScadenze::cxControllaClick() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { righe_ = ControllaDateScadenze(tr); });
    Mostra();
}

void TFControlloDateScadenze::Correggi() {
    const int i = ds_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    std::string no;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { no = CorreggiDataScadenza(tr, righe_[static_cast<std::size_t>(i)]); });
    if (!no.empty()) Avvisa(amb_, no);
    Mostra();
}

void TFControlloDateScadenze::cxCorreggiTuttoClick() {
    // Paid instalments are skipped without a word.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (TRigaDate& r : righe_) CorreggiDataScadenza(tr, r);
    });
    Mostra();
    Avvisa(amb_, "Fatto !");
}

// ---------------------------------------------------------------- the ledger against the account cards

const TWindowClass& TFControlloScadenzario::Classe() {
    using T = TFControlloScadenzario;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloScadenzario", zel::forms::U_ControlloScadenzario, "TShapedForm");
        c.On("cxControlloClientiClick", &T::cxControlloClientiClick)
            .On("cxControlloFornitoriClick", &T::cxControlloFornitoriClick)
            .On("cxFILTROPropertiesEditValueChanged", &T::cxFILTROPropertiesEditValueChanged);
        c.Component("cxControlloClienti", &T::cxControlloClienti).Component("cxControlloFornitori", &T::cxControlloFornitori)
            .Component("lblSoggetto", &T::lblSoggetto).Component("cxFILTRO", &T::cxFILTRO).Component("gCDS", &T::gCDS)
            .Component("gSCHEDA", &T::gSCHEDA).Component("gScadenze", &T::gScadenze).Component("DsCds", &T::DsCds)
            .Component("DsScheda", &T::DsScheda).Component("DsScadenze", &T::DsScadenze);
        return c;
    }();
    return c;
}

TFControlloScadenzario::TFControlloScadenzario(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cds_(zel::db::Dataset::CreateInMemory({{"SOTTOCONTO", FieldType::String, 10},
                                             {"SOGGETTO", FieldType::String, 80},
                                             {"SCADENZARIO", FieldType::Numeric, 0, 2},
                                             {"SCHEDA_CONTABILE", FieldType::Numeric, 0, 2},
                                             {"Refresh", FieldType::String, 10}})) {
    LoadForm(*this, Classe());
    gCDS->AddColumn("SOTTOCONTO", "Sottoconto", 100);
    gCDS->AddColumn("SOGGETTO", "Cliente", 300);
    ColonnaImporto(gCDS, "SCADENZARIO", "Scadenzario", 120, false);
    ColonnaImporto(gCDS, "SCHEDA_CONTABILE", "Scheda contabile", 120, false);
    gCDS->AddColumn("Refresh", "", 70);
    DsCds->SetDataSet(&cds_);
    gCDS->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Refresh") Refresh();
        else Dettaglio();
    };
    gScadenze->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_SCADFA") CancellaScadenza();
    };
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        aperture_ = ScrittureAperture(tr, ImpostazioniDi(amb_).InizioEsercizio);
    });
}

TFControlloScadenzario::~TFControlloScadenzario() {
    for (TDataSource* d : {DsCds, DsScheda, DsScadenze})
        if (d) d->SetDataSet(nullptr);
}

TSommeConto TFControlloScadenzario::Precedente(const std::string& cco) {
    TSommeConto s;
    if (aperture_ || !amb_.Anno) return s;
    try {
        amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) { s = SommeConto(tr, cco); });
    } catch (const std::exception&) {
        // No previous year on this machine: nothing to add.
    }
    return s;
}

void TFControlloScadenzario::Controlla(int CF) {
    cf_ = CF;
    SetCaption(CF == 0 ? "Controllo pagamenti Clienti" : "Controllo pagamenti Fornitori");
    lblSoggetto->SetCaption(CF == 0 ? "Cliente:" : "Fornitore:");
    gCDS->Columns(1).Title = CF == 0 ? "Cliente" : "Fornitore";
    gCDS->ColumnsChanged();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        righe_ = ControlloScadenzario(tr, CF, [this](const std::string& c) { return Precedente(c); });
    });
    MostraRisultato();
    if (righe_.empty())
        Avvisa(amb_, CF == 0 ? "Nessun problema rilevato nei clienti" : "Nessun problema rilevato nei fornitori");
    Dettaglio();
}

void TFControlloScadenzario::MostraRisultato() {
    const int rec = cds_.RecNo();
    cds_.EmptyDataSet();
    for (const TRigaControllo& r : righe_)
        cds_.LoadRow({Value(r.SOTTOCONTO), Value(r.SOGGETTO), Value(r.SCADENZARIO), Value(r.SCHEDA_CONTABILE), Value("Refresh")});
    cds_.First();
    if (rec > 0 && rec <= cds_.RecordCount()) cds_.SetRecNo(rec);
}

void TFControlloScadenzario::cxControlloClientiClick() {
    cxControlloFornitori->SetEnabled(false);
    Controlla(0);
    cxControlloFornitori->SetEnabled(true);
}

void TFControlloScadenzario::cxControlloFornitoriClick() {
    cxControlloClienti->SetEnabled(false);
    Controlla(1);
    cxControlloClienti->SetEnabled(true);
}

void TFControlloScadenzario::Dettaglio() {
    DsScheda->SetDataSet(nullptr);
    DsScadenze->SetDataSet(nullptr);
    scheda_ = zel::db::Dataset();
    scadenze_ = zel::db::Dataset();
    cxFILTRO->Items().Clear();
    const int i = cds_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(righe_.size()) || righe_[static_cast<std::size_t>(i)].SOTTOCONTO.empty()) return;
    const TRigaControllo& r = righe_[static_cast<std::size_t>(i)];
    const TImpostazioniPagamenti imp = ImpostazioniDi(amb_);
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        scheda_ = zel::db::OpenDataset(tr, "select * from P_SCHEDA_CONTABILE(:CCO,:DAL,:AL)",
                                       {{"CCO", r.SOTTOCONTO}, {"DAL", imp.InizioEsercizio}, {"AL", imp.FineEsercizio}});
        TFiltriScadenzario f;
        f.CF = r.CF;
        f.ID_CHI = r.ID_CHI;
        scadenze_ = LeggiScadenzario(tr, f);
    });
    DsScheda->SetDataSet(&scheda_);
    DsScadenze->SetDataSet(&scadenze_);
    cxFILTRO->Items().Add("Mostra tutto");
    cxFILTRO->Items().Add("Aperture");
    std::vector<std::string> visti;
    const auto aggiungi = [&](zel::db::Dataset& d, const char* campo) {
        for (int k = 1; k <= d.RecordCount(); ++k) {
            const Value& v = d.RowValue(k, campo);
            if (v.IsNull()) continue;
            const std::string t = d.ReadRow(k, [&](const zel::db::Dataset& x) { return x.FieldByName(campo).AsString(); });
            if (!t.empty() && std::find(visti.begin(), visti.end(), t) == visti.end()) {
                visti.push_back(t);
                cxFILTRO->Items().Add(t);
            }
        }
    };
    aggiungi(scheda_, "NDOCALFA");
    aggiungi(scadenze_, "NDOC");
    cxFILTRO->SetItemIndex(-1);
}

void TFControlloScadenzario::cxFILTROPropertiesEditValueChanged() {
    const int voce = cxFILTRO->ItemIndex();
    if (voce < 0) return;
    const TFiltroVeloce f{voce, voce >= 2 ? cxFILTRO->Items()[voce] : std::string()};
    if (voce == 0) {
        scheda_.ClearFilter();
        scadenze_.ClearFilter();
        return;
    }
    scheda_.SetFilter([f](const zel::db::Dataset& d) {
        return f.Scheda(d.FieldByName("DESCON").AsString(), d.FieldByName("NDOCALFA").AsString());
    });
    scadenze_.SetFilter([f](const zel::db::Dataset& d) {
        const zel::db::Field a = d.FieldByName("DERIVA_ANNO");
        return f.Scadenza(a.IsNull() ? 0 : a.AsInteger(), d.FieldByName("NDOC").AsString());
    });
}

void TFControlloScadenzario::Refresh() {
    const int i = cds_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    TRigaControllo& r = righe_[static_cast<std::size_t>(i)];
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        r.SCADENZARIO = TotaleScadenzario(tr, r.CF, r.ID_CHI);
        r.SCHEDA_CONTABILE = SaldoConto(r.CF, r.SOTTOCONTO.empty() ? TSommeConto{} : SommeConto(tr, r.SOTTOCONTO),
                                        r.SOTTOCONTO.empty() ? TSommeConto{} : Precedente(r.SOTTOCONTO));
    });
    MostraRisultato();
    Dettaglio();
}

void TFControlloScadenzario::CancellaScadenza() {
    if (scadenze_.IsEmpty()) return;
    const int id = scadenze_.FieldByName("ID_SCADFA").AsInteger();
    if (!Chiedi(amb_, "Cancellare scadenza selezionata?")) return;
    try {
        Lavora(amb_, [id](TAnnoSeguente& a) { CancellaScadenzaAperta(a, id); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    Dettaglio();
}

// ---------------------------------------------------------------- viewers

const TWindowClass& TFScadenzeLibere::Classe() {
    using T = TFScadenzeLibere;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeLibere", zel::forms::U_ScadenzeLibere, "TShapedForm");
        c.Component("gSCADFA", &T::gSCADFA).Component("gPrecedente", &T::gPrecedente).Component("DsAnno", &T::DsAnno)
            .Component("DsPrecedente", &T::DsPrecedente);
        return c;
    }();
    return c;
}

TFScadenzeLibere::TFScadenzeLibere(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { anno_ = zel::db::OpenDataset(tr, "Select * From SCADFA Where ID_SCADFA_OLD>0"); });
    DsAnno->SetDataSet(&anno_);
    gSCADFA->OnCellClick = [this](TColumn&) { gSCADFAFocusedRecordChanged(); };
    gSCADFAFocusedRecordChanged();
}

TFScadenzeLibere::~TFScadenzeLibere() {
    if (DsAnno) DsAnno->SetDataSet(nullptr);
    if (DsPrecedente) DsPrecedente->SetDataSet(nullptr);
}

void TFScadenzeLibere::gSCADFAFocusedRecordChanged() {
    DsPrecedente->SetDataSet(nullptr);
    precedente_ = zel::db::Dataset();
    const int old = anno_.IsEmpty() || anno_.FieldByName("ID_SCADFA_OLD").IsNull()
                        ? 0
                        : anno_.FieldByName("ID_SCADFA_OLD").AsInteger();
    try {
        if (amb_.Anno)
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) {
                precedente_ = zel::db::OpenDataset(tr, " Select * from SCADFA where ID_SCADFA=:ID_SCADFA_OLD",
                                                   {{"ID_SCADFA_OLD", old}});
            });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    DsPrecedente->SetDataSet(&precedente_);
}

const TWindowClass& TFScadfacontrolloIncassiPagamenti::Classe() {
    using T = TFScadfacontrolloIncassiPagamenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadfacontrolloIncassiPagamenti", zel::forms::U_ScadfaControlloIncassiPagamenti,
                            "TShapedForm");
        c.Component("gRighe", &T::gRighe).Component("DsRighe", &T::DsRighe);
        return c;
    }();
    return c;
}

TFScadfacontrolloIncassiPagamenti::TFScadfacontrolloIncassiPagamenti(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner) {
    LoadForm(*this, Classe());
    Lettura(amb.Record.Connessione(), [&](zel::db::Transaction& tr) {
        righe_ = zel::db::OpenDataset(
            tr,
            "Select ID_SCADFA, ID_PN, DERIVA_ANNO, CHI, SOGGETTO, SCAD, NDOC, DATDOC, IMPOR, PAGATO, ID_PN_SCADFA From "
            "P_SCADENZIARIO(Null, null,null,Null, null,Null, null) Where ((P_SCADENZIARIO.ID_PN_SCADFA>0) And "
            "(ID_PN_SCADFA Not In (Select PN.ID_PN From PN)))");
    });
    DsRighe->SetDataSet(&righe_);
}

TFScadfacontrolloIncassiPagamenti::~TFScadfacontrolloIncassiPagamenti() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- detail of a due date

const TWindowClass& TFScadenzaDettaglio::Classe() {
    using T = TFScadenzaDettaglio;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzaDettaglio", zel::forms::U_ScadenzaDettaglio, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("gScadfa", &T::gScadfa).Component("gScheda", &T::gScheda).Component("DsScadfa", &T::DsScadfa)
            .Component("DsScheda", &T::DsScheda);
        return c;
    }();
    return c;
}

TFScadenzaDettaglio::TFScadenzaDettaglio(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scadfa_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                {"Elabora", FieldType::String, 10},
                                                {"Cancella", FieldType::String, 10},
                                                {"CARTELLA", FieldType::Integer},
                                                {"SCAD", FieldType::Date},
                                                {"DATDOC", FieldType::Date},
                                                {"NDOC", FieldType::String, 20},
                                                {"IMPOR", FieldType::Numeric, 0, 2},
                                                {"SOGGETTO", FieldType::String, 80},
                                                {"PAGATO", FieldType::Integer},
                                                {"IVA_PER_CASSA", FieldType::Integer}})),
      scheda_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                {"NREG", FieldType::String, 20},
                                                {"DATREG", FieldType::Date},
                                                {"NPROT", FieldType::String, 20},
                                                {"CAUSALE", FieldType::String, 120},
                                                {"NDOCALFA", FieldType::String, 20},
                                                {"DATDOC", FieldType::Date},
                                                {"DARE", FieldType::Numeric, 0, 2},
                                                {"AVERE", FieldType::Numeric, 0, 2}})) {
    LoadForm(*this, Classe());
    gScadfa->AddColumn("Elabora", "", 60);
    gScadfa->AddColumn("Cancella", "", 60);
    gScadfa->AddColumn("SCAD", "Scadenza", 90);
    gScadfa->AddColumn("DATDOC", "Data doc", 90);
    gScadfa->AddColumn("NDOC", "N°doc", 90);
    ColonnaImporto(gScadfa, "IMPOR", "Importo", 100, false);
    gScadfa->AddColumn("SOGGETTO", "", 200);
    gScadfa->AddColumn("PAGATO", "Pagato", 50);
    gScadfa->AddColumn("IVA_PER_CASSA", "Iva per cassa", 80);
    gScheda->AddColumn("NREG", "N°reg", 70);
    gScheda->AddColumn("DATREG", "Data reg", 90);
    gScheda->AddColumn("NPROT", "n°prot", 60);
    gScheda->AddColumn("CAUSALE", "Causale", 250);
    gScheda->AddColumn("NDOCALFA", "N°doc", 90);
    gScheda->AddColumn("DATDOC", "Data doc", 90);
    ColonnaImporto(gScheda, "DARE", "Dare", 100, true);
    ColonnaImporto(gScheda, "AVERE", "Avere", 100, true);
    gScheda->SetFooterVisible(true);
    DsScadfa->SetDataSet(&scadfa_);
    DsScheda->SetDataSet(&scheda_);
    scheda_.SetMasterSource(&scadfa_, "ID", "ID");
    gScadfa->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Elabora") Elabora();
        if (c.FieldName == "Cancella") Cancella();
    };
}

TFScadenzaDettaglio::~TFScadenzaDettaglio() {
    scheda_.SetMasterSource(nullptr, "", "");
    if (DsScadfa) DsScadfa->SetDataSet(nullptr);
    if (DsScheda) DsScheda->SetDataSet(nullptr);
}

void TFScadenzaDettaglio::Imposta(int ID_SCADFA) {
    if (ID_SCADFA == id_) return;
    id_ = ID_SCADFA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        dettaglio_ = DettaglioScadenza(tr, CartellaDi(amb_), id_, amb_.Anno);
    });
    Mostra();
}

void TFScadenzaDettaglio::Mostra() {
    scheda_.EmptyDataSet();
    scadfa_.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    int id = 0;
    for (const TRigaDettaglio& r : dettaglio_.Righe) {
        ++id;
        for (const TRigaSchedaScadenza& k : r.Scheda)
            scheda_.LoadRow({Value(id), Value(k.NREG), data(k.DATREG), Value(k.NPROT), Value(k.CAUSALE), Value(k.NDOCALFA),
                             data(k.DATDOC), Value(k.DARE), Value(k.AVERE)});
    }
    id = 0;
    for (const TRigaDettaglio& r : dettaglio_.Righe)
        scadfa_.LoadRow({Value(++id), Value("Elabora"), Value("Cancella"), Value(r.CARTELLA), data(r.R.SCAD()),
                         data(r.R.DATDOC()), Value(r.R.NDOC()), Value(r.R.IMPOR()), Value(r.SOGGETTO),
                         Value(int{r.R.PAGATO()}), Value(int{r.R.IVA_PER_CASSA()})});
    gScadfa->Columns(6).Title = dettaglio_.CHI;
    gScadfa->ColumnsChanged();
    scadfa_.First();
    scheda_.First();
}

void TFScadenzaDettaglio::Elabora() {
    const int i = scadfa_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(dettaglio_.Righe.size())) return;
    const TRigaDettaglio& r = dettaglio_.Righe[static_cast<std::size_t>(i)];
    // A row is edited in the database it was read from, which may be an older year's.
    std::unique_ptr<TFScadenza> f = std::make_unique<TFScadenza>(nullptr, amb_);
    f->Imposta(r.R.ID_SCADFA(), r.R.ANNO(), r.CARTELLA);
    f->ShowModal();
    const int k = id_;
    id_ = 0;
    Imposta(k);
}

void TFScadenzaDettaglio::Cancella() {
    const int i = scadfa_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(dettaglio_.Righe.size())) return;
    const TRigaDettaglio& r = dettaglio_.Righe[static_cast<std::size_t>(i)];
    if (r.R.ANNO() == 0) {
        Avvisa(amb_, "Impossibile cancellare la scadenza dall'anno di origine");
        return;
    }
    if (!Chiedi(amb_, "Cancellare la scadenza selezionata ?")) return;
    const TCartellaDati cartella = r.CARTELLA;
    const int id = r.R.ID_SCADFA();
    bool seguente = false;
    try {
        LavoraIn(amb_, cartella, [&](TAnnoSeguente& a) {
            seguente = a.Attivo();
            CancellaScadenzaAperta(a, id);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, std::string("Errore nela cancellare la scadenza !\n") + e.what());
        return;
    }
    // Its copy in the following year went with it, and leaves the list too.
    std::erase_if(dettaglio_.Righe, [&](const TRigaDettaglio& x) {
        return (x.CARTELLA == cartella && x.R.ID_SCADFA() == id) ||
               (seguente && x.CARTELLA == cartella - 1 && x.R.ID_SCADFA_OLD() == id);
    });
    Mostra();
}

void TFScadenzaDettaglio::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- a carried due date in both years

const TWindowClass& TFConfrontaScadenze2anni::Classe() {
    using T = TFConfrontaScadenze2anni;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFConfrontaScadenze2anni", zel::forms::U_ConfrontaScadenze2anni, "TShapedForm");
        c.Component("gConfronto", &T::gConfronto).Component("DsConfronto", &T::DsConfronto);
        return c;
    }();
    return c;
}

TFConfrontaScadenze2anni::TFConfrontaScadenze2anni(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"CAMPO", FieldType::String, 30},
                                            {"DATI", FieldType::String, 100},
                                            {"ANNO1", FieldType::String, 100},
                                            {"DIVERSO", FieldType::Integer}})) {
    LoadForm(*this, Classe());
    gConfronto->AddColumn("CAMPO", "", 120);
    gConfronto->AddColumn("DATI", "Dati presenti nell'anno in corso (DATI)", 270);
    gConfronto->AddColumn("ANNO1", "Dati presenti nell'anno precedente (ANNO1)", 270);
    gConfronto->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        if (c && c->FieldName != "CAMPO" && r.FieldByName("DIVERSO").AsInteger() == 1) s.Color = clRed;
    };
    DsConfronto->SetDataSet(&ds_);
}

TFConfrontaScadenze2anni::~TFConfrontaScadenze2anni() {
    if (DsConfronto) DsConfronto->SetDataSet(nullptr);
}

void TFConfrontaScadenze2anni::Imposta(int K) {
    if (K == k_) return;
    k_ = K;
    static const std::pair<const char*, const char*> campi[] = {
        {"Soggetto", "CHI"},       {"Ragione sociale", "SOGGETTO"}, {"Data documento", "DATDOC"},
        {"N° documento", "NDOC"},  {"N° protocollo", "NPROT"},      {"Data Scadenza", "SCAD"},
        {"Importo", "IMPOR"},      {"Riff.", "RIF"},                {"Iva per cassa", "IVA_PER_CASSA"},
        {"ID_PN", "ID_PN"},        {"CF", "CF"},                    {"ID_CHI", "ID_CHI"},
        {"ID_AGE", "ID_AGE"},      {"ID_PAG", "ID_PAG"}};
    const auto leggi = [](zel::db::Transaction& tr, const char* sql, int k) {
        std::vector<std::string> v;
        zel::db::Statement st(tr, sql);
        st.Set("K", k);
        if (!st.Next()) return v;
        for (const auto& [etichetta, campo] : campi) {
            const int i = st.FindField(campo);
            if (i < 0 || st.IsNull(i)) v.emplace_back();
            else if (std::string_view(campo) == "SCAD" || std::string_view(campo) == "DATDOC")
                v.push_back(zel::DateToStr(st.GetDateTime(i)));
            else if (std::string_view(campo) == "IMPOR") v.push_back(zel::FormatCurr("#,##0.00", st.GetCurrency(i)));
            else v.push_back(zel::Trim(st.GetString(i)));
        }
        return v;
    };
    std::vector<std::string> qui, prima;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            qui = leggi(tr, "Select * from p_scadenziario(null,null, null, null,null,null, null) Where ID_SCADFA_OLD=:K", K);
        });
        if (amb_.Anno)
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) {
                prima = leggi(tr, "Select * from p_scadenziario(null,null, null, null,null,null, null) Where ID_SCADFA=:K", K);
            });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    ds_.EmptyDataSet();
    diversi_.clear();
    for (std::size_t i = 0; i < std::size(campi); ++i) {
        const std::string a = i < qui.size() ? qui[i] : "", b = i < prima.size() ? prima[i] : "";
        // The ids are shown side by side without colour.
        const bool diverso = !prima.empty() && i < 8 && a != b;
        if (diverso) diversi_.push_back(campi[i].first);
        ds_.LoadRow({Value(campi[i].first), Value(a), Value(b), Value(diverso ? 1 : 0)});
    }
    ds_.First();
}

// ---------------------------------------------------------------- refresh of the carried subjects

const TWindowClass& TFSistemaScadfa::Classe() {
    using T = TFSistemaScadfa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSistemaScadfa", zel::forms::U_SistemaScadfa, "TShapedForm");
        c.Component("Label1", &T::Label1);
        return c;
    }();
    return c;
}

TFSistemaScadfa::TFSistemaScadfa(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFSistemaScadfa::ImportaDati() {
    const TCartellaDati cartella = CartellaDi(amb_);
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zelvora::ImportaDati(
            tr, cartella,
            [&](int n, const std::function<void(zel::db::Transaction&)>& leggi) {
                if (!amb_.Anno) return false;
                try {
                    amb_.Anno(cartella + n, leggi);
                    return true;
                } catch (const std::exception& e) {
                    // That year's database is out of reach: told, and the others go on.
                    Avvisa(amb_, e.what());
                    return false;
                }
            },
            [this](const std::string& t) {
                Label1->SetCaption(t);
                Application().ProcessMessages();
            });
    });
}

// ---------------------------------------------------------------- options

const TWindowClass& TFCassettoScadenziario::Classe() {
    using T = TFCassettoScadenziario;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoScadenziario", zel::forms::U_CassettoScadenziario, "TShapedForm");
        c.On("DataScadChange", &T::DataScadChange).On("Incasso_NCChange", &T::Incasso_NCChange)
            .On("Pagamento_NCChange", &T::Pagamento_NCChange).On("bAgentiClick", &T::bAgentiClick)
            .On("bRinfrescaClick", &T::bRinfrescaClick).On("bRecuperaClick", &T::bRecuperaClick)
            .On("bControlloDoppioClick", &T::bControlloDoppioClick)
            .On("bControlloDateScadenzeClick", &T::bControlloDateScadenzeClick)
            .On("bControlloScadenziarioClick", &T::bControlloScadenziarioClick)
            .On("btnControllaPagamentiIncassiClick", &T::btnControllaPagamentiIncassiClick)
            .On("Label2Click", &T::Label2Click)
            .On("FormClose", &T::FormClose);
        c.Component("cxDataScad", &T::cxDataScad).Component("cxIncasso_NC", &T::cxIncasso_NC)
            .Component("cxPagamento_NC", &T::cxPagamento_NC).Component("bAgenti", &T::bAgenti)
            .Component("bRinfresca", &T::bRinfresca).Component("bRecupera", &T::bRecupera)
            .Component("bControlloDoppio", &T::bControlloDoppio)
            .Component("bControlloDateScadenze", &T::bControlloDateScadenze)
            .Component("bControlloScadenziario", &T::bControlloScadenziario)
            .Component("btnControllaPagamentiIncassi", &T::btnControllaPagamentiIncassi).Component("Label2", &T::Label2);
        return c;
    }();
    return c;
}

TFCassettoScadenziario::TFCassettoScadenziario(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    apertura_ = true;
    causali_ = CausaliDi(amb_, -1);
    cxDataScad->SetItemIndex(amb_.LeggiDataScad && amb_.LeggiDataScad() == "S" ? 0 : 1);
    RiempiCausali(cxIncasso_NC, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(59) : 0);
    RiempiCausali(cxPagamento_NC, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(60) : 0);
    apertura_ = false;
}

void TFCassettoScadenziario::DataScadChange() {
    if (!apertura_ && amb_.ScriviDataScad) amb_.ScriviDataScad(cxDataScad->ItemIndex() == 0 ? "S" : "D");
}

void TFCassettoScadenziario::Incasso_NCChange() {
    if (!apertura_ && amb_.ScriviCausale) amb_.ScriviCausale(59, CausaleScelta(cxIncasso_NC, causali_));
}

void TFCassettoScadenziario::Pagamento_NCChange() {
    if (!apertura_ && amb_.ScriviCausale) amb_.ScriviCausale(60, CausaleScelta(cxPagamento_NC, causali_));
}

void TFCassettoScadenziario::bAgentiClick() {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { ManutenzioneScadenzario(tr); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    Ricarica();
    Avvisa(amb_, "Manutenzione Eseguita");
}

void TFCassettoScadenziario::bRinfrescaClick() {
    TFSistemaScadfa f(nullptr, amb_);
    f.Show();
    try {
        f.ImportaDati();
    } catch (const std::exception& e) {
        f.Close();
        Avvisa(amb_, e.what());
        return;
    }
    f.Close();
    Ricarica();
    Avvisa(amb_, "Dati rinfrescati");
}

void TFCassettoScadenziario::bRecuperaClick() {
    std::unique_ptr<TFScadenzeInfrannuali> f = std::make_unique<TFScadenzeInfrannuali>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloDoppioClick() {
    std::unique_ptr<TFScadenzeDoppie> f = std::make_unique<TFScadenzeDoppie>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloDateScadenzeClick() {
    std::unique_ptr<TFControlloDateScadenze> f = std::make_unique<TFControlloDateScadenze>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloScadenziarioClick() {
    std::unique_ptr<TFControlloScadenzario> f = std::make_unique<TFControlloScadenzario>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::btnControllaPagamentiIncassiClick() {
    std::unique_ptr<TFScadfacontrolloIncassiPagamenti> f = std::make_unique<TFScadfacontrolloIncassiPagamenti>(nullptr, amb_);
    f->ShowModal();
}

void TFCassettoScadenziario::Label2Click() {
    std::unique_ptr<TFScadenzeLibere> f = std::make_unique<TFScadenzeLibere>(nullptr, amb_);
    f->ShowModal();
}

void TFCassettoScadenziario::FormClose(TCloseAction& Action) { Action = caHide; }

const TWindowClass& TFCassettoRiba::Classe() {
    using T = TFCassettoRiba;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoRiba", zel::forms::U_CassettoRiba, "TShapedForm");
        c.On("CAUSChange", &T::CAUSChange).On("CancellaClick", &T::CancellaClick).On("OKClick", &T::OKClick)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("cxCAUS", &T::cxCAUS).Component("btnCancella", &T::btnCancella).Component("btnOK", &T::btnOK);
        return c;
    }();
    return c;
}

TFCassettoRiba::TFCassettoRiba(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    causali_ = CausaliDi(amb_, -1);
    RiempiCausali(cxCAUS, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(64) : 0);
}

void TFCassettoRiba::CAUSChange() {
    if (amb_.ScriviCausale) amb_.ScriviCausale(64, CausaleScelta(cxCAUS, causali_));
}

void TFCassettoRiba::CancellaClick() {
    cxCAUS->SetItemIndex(-1);
    CAUSChange();
}

void TFCassettoRiba::OKClick() { Close(); }

void TFCassettoRiba::FormCloseQuery(bool& CanClose) {
    CanClose = CausaleScelta(cxCAUS, causali_) != 0;
    if (!CanClose) Avvisa(amb_, "scegliere una causale contabile!");
}

}  // namespace zelvora
