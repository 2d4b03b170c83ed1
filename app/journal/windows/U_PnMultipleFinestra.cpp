#include "app/journal/windows/U_PnMultipleFinestra.h"

#include <memory>
#include <tuple>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/reports/U_ModuloReport.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjRicerca.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/core/Text.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_PnMultiple)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::Data;

namespace {
const bool registrata = (RegisterWindowClass(&TFPnMultiple::Classe), true);
Value Importo(zel::Currency v) { return Value(v); }
bool InModifica(const zel::db::Dataset& d) {
    return d.State() == zel::db::DataSetState::Edit || d.State() == zel::db::DataSetState::Insert;
}
}  // namespace

const TWindowClass& TFPnMultiple::Classe() {
    using T = TFPnMultiple;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPnMultiple", zel::forms::U_PnMultiple, "TShapedForm");
        c.On("DATAREGExit", &T::DATAREGExit).On("cxGeneraScrittureClick", &T::cxGeneraScrittureClick)
            .On("cxSalvaScrittureClick", &T::cxSalvaScrittureClick).On("btnPrecedenteClick", &T::btnPrecedenteClick)
            .On("btnSeguenteClick", &T::btnSeguenteClick).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose);
        c.Component("DsDati", &T::DsDati).Component("DsValori", &T::DsValori).Component("DsPNCONT", &T::DsPNCONT)
            .Component("DsREIV", &T::DsREIV).Component("GrDati", &T::GrDati).Component("GrValori", &T::GrValori)
            .Component("GrPNCONT", &T::GrPNCONT).Component("GrREIV", &T::GrREIV)
            .Component("LabDATAREG", &T::LabDATAREG).Component("Testata", &T::Testata)
            .Component("Posizione", &T::Posizione).Component("DATAREG", &T::DATAREG)
            .Component("cxGeneraScritture", &T::cxGeneraScritture).Component("cxSalvaScritture", &T::cxSalvaScritture)
            .Component("btnPrecedente", &T::btnPrecedente).Component("btnSeguente", &T::btnSeguente)
            .Component("StampaAutofattura", &T::StampaAutofattura);
        return c;
    }();
    return c;
}

TFPnMultiple::TFPnMultiple(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      multipla_(amb.Record.Connessione()),
      dati_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", FieldType::String, 100},
                                              {"VALORE", FieldType::String, 250},
                                              {"NOME", FieldType::String, 150}})),
      val_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", FieldType::String, 100},
                                             {"ID_IVA", FieldType::Integer},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA", FieldType::Numeric, 0, 4},
                                             {"IMPOSTA_IND", FieldType::Numeric, 0, 4},
                                             {"IMPORTO", FieldType::Numeric, 0, 4}})),
      pnc_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 20},
                                             {"DARE", FieldType::Numeric, 0, 4},
                                             {"AVERE", FieldType::Numeric, 0, 4}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"ID_IVA", FieldType::Integer},
                                              {"IMPONIBILE", FieldType::Numeric, 0, 4},
                                              {"IMPOSTA", FieldType::Numeric, 0, 4},
                                              {"IMPORTO", FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsDati->SetDataSet(&dati_);
    DsValori->SetDataSet(&val_);
    DsPNCONT->SetDataSet(&pnc_);
    DsREIV->SetDataSet(&reiv_);
    GrDati->AddColumn("DESCRIZIONE", "Dato", 180).ReadOnly = true;
    GrDati->AddColumn("VALORE", "Valore", 100);
    GrDati->AddColumn("NOME", "Soggetto", 140).ReadOnly = true;
    GrValori->AddColumn("DESCRIZIONE", "Descrizione", 100).ReadOnly = true;
    GrValori->AddColumn("ID_IVA", "Iva", 50);
    campi_pn::ColonnaImporto(GrValori, "IMPONIBILE", "Imponibile", 90, true);
    campi_pn::ColonnaImporto(GrValori, "IMPOSTA", "Imposta", 80, true, true);
    campi_pn::ColonnaImporto(GrValori, "IMPORTO", "Totale", 90, true);
    GrPNCONT->AddColumn("CCO", "Sottoconto", 120);
    campi_pn::ColonnaImporto(GrPNCONT, "DARE", "Dare", 110, true);
    campi_pn::ColonnaImporto(GrPNCONT, "AVERE", "Avere", 110, true);
    GrREIV->AddColumn("ID_IVA", "Iva", 60);
    campi_pn::ColonnaImporto(GrREIV, "IMPONIBILE", "Imponibile", 110, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPOSTA", "Imposta", 100, true);
    campi_pn::ColonnaImporto(GrREIV, "IMPORTO", "Importo", 110, true);

    // The "Valore" cell by the row's kind: the customer or supplier search, a
    // date, plain text. The search opens on the text typed, never on a key.
    itemCCC_ = new TEditRepositoryItem(this, ekPopup);
    itemFORN_ = new TEditRepositoryItem(this, ekPopup);
    itemData_ = new TEditRepositoryItem(this, ekDate);
    if (amb_.Record.Dati) {
        TTimerRicerca timer;
        if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
        for (auto [tabella, item, pop] : {std::tuple{"CCC", itemCCC_, &popCCC_}, std::tuple{"FORN", itemFORN_, &popFORN_}}) {
            try {
                auto r = std::make_unique<TRicerca>(amb_.Record, tabella, "", timer);
                r->OnRisultato = [this](const std::string&, const Value& v) { SoggettoScelto(v); };
                *pop = new TPannelloRicerca(this, *r, item, FileRicercheIni());
                (*pop)->Possiedi(std::move(r));
                item->ImmediatePopup = false;  // the keys typed stay in the cell
            } catch (const std::exception& e) {
                Avviso(e.what());
            }
        }
    }
    GrDati->OnEditValueChanged = [this](TObject* e, TColumn& c, bool& accetta) { ValoreDigitato(e, c, accetta); };
    dati_.AfterScroll = [this](zel::db::Dataset&) { ColonnaValore(); };
    dati_.AfterPost = [this](zel::db::Dataset&) {
        if (!altreRighe_) return;
        altreRighe_ = false;
        const int n = dati_.RecNo();
        MostraDati();
        dati_.SetRecNo(n);
    };
    dati_.FieldByName("VALORE").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const auto i = static_cast<std::size_t>(dati_.RecNo() - 1);
        if (multipla_.SetDatoRichiesto(i, f.AsString())) altreRighe_ = true;
        // A subject is typed by its key: its name shows beside it.
        carica_ = true;
        dati_.FieldByName("NOME").SetValue(Value(multipla_.NomeDatoRichiesto(i)));
        carica_ = false;
        if (!carica_ && multipla_.DataRegistrazione.Val > 0)
            DATAREG->SetText(zel::DateToStr(multipla_.DataRegistrazione));
    });
    const auto riga = [this] { return static_cast<std::size_t>(val_.RecNo() - 1); };
    val_.FieldByName("ID_IVA").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetIva(riga(), f.IsNull() ? 0 : f.AsInteger());
        MostraValori();
    });
    val_.FieldByName("IMPONIBILE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetImponibile(riga(), f.IsNull() ? zel::Currency() : f.AsCurrency());
        MostraValori();
    });
    val_.FieldByName("IMPORTO").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        multipla_.SetImporto(riga(), f.IsNull() ? zel::Currency() : f.AsCurrency());
        MostraValori();
    });
}

TFPnMultiple::~TFPnMultiple() {
    // The drop-downs go before the items they hang on.
    delete popCCC_;
    delete popFORN_;
    dati_.AfterScroll = nullptr;
    dati_.AfterPost = nullptr;
    for (TDataSource* d : {DsDati, DsValori, DsPNCONT, DsREIV})
        if (d) d->SetDataSet(nullptr);
}

void TFPnMultiple::Avviso(const std::string& t) const {
    if (amb_.Dialoghi.Avviso) amb_.Dialoghi.Avviso(t);
}

void TFPnMultiple::SetID_CAUS(int id) {
    if (id == id_) return;
    id_ = id;
    multipla_.Carica(id);
    corrente_ = 0;
    LabDATAREG->SetCaption("Data Registrazione proposta: " + multipla_.AliasDataRegistrazione());
    DATAREG->SetText(zel::DateToStr(multipla_.DataRegistrazione));
    cxSalvaScritture->SetEnabled(false);
    MostraDati();
    MostraValori();
    MostraScrittura();
}

TPannelloRicerca* TFPnMultiple::RicercaSoggetti(int tsogg) const {
    return tsogg == 0 ? popCCC_ : tsogg == 1 ? popFORN_ : nullptr;
}

void TFPnMultiple::ColonnaValore() {
    const int i = dati_.RecNo() - 1;
    const auto& righe = multipla_.DatiRichiesti();
    const int tipo = i >= 0 && i < static_cast<int>(righe.size()) ? righe[static_cast<std::size_t>(i)].TIPO : 0;
    TEditRepositoryItem* item = nullptr;
    if (tipo == 1 && popCCC_) item = itemCCC_;
    else if (tipo == 2 && popFORN_) item = itemFORN_;
    else if (tipo == 4) item = itemData_;
    GrDati->Columns(1).RepositoryItem = item;
}

// A subject's cell takes a key of that subject as typed; any other text is
// searched for in the drop-down, which writes the key chosen.
void TFPnMultiple::ValoreDigitato(TObject* editor, TColumn& colonna, bool& accetta) {
    if (colonna.FieldName != "VALORE") return;
    const int i = dati_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(multipla_.DatiRichiesti().size())) return;
    const int tsogg = multipla_.DatiRichiesti()[static_cast<std::size_t>(i)].TSOGG;
    auto* e = dynamic_cast<TCustomPopupEdit*>(editor);
    TPannelloRicerca* p = RicercaSoggetti(tsogg);
    if (!e || !p) return;
    const std::string testo = zel::Trim(e->Text());
    if (testo.empty() || multipla_.SoggettoEsiste(tsogg, testo)) return;
    accetta = false;
    p->CercaTesto(e, testo);
}

void TFPnMultiple::SoggettoScelto(const Value& chiave) {
    std::string k;
    if (const auto* n = chiave.GetIf<std::int64_t>()) k = std::to_string(*n);
    else if (const auto* t = chiave.GetIf<std::string>()) k = zel::Trim(*t);
    if (k.empty() || dati_.IsEmpty()) return;
    if (!InModifica(dati_)) dati_.Edit();
    dati_.FieldByName("VALORE").SetValue(Value(k));
}

void TFPnMultiple::SetOnTest(bool v) {
    onTest_ = v;
    cxSalvaScritture->SetVisible(!v);
}

void TFPnMultiple::MostraDati() {
    carica_ = true;
    dati_.EmptyDataSet();
    for (std::size_t i = 0; i < multipla_.DatiRichiesti().size(); ++i) {
        const auto& r = multipla_.DatiRichiesti()[i];
        dati_.LoadRow({Value(r.DESCRIZIONE), Value(r.VALORE), Value(multipla_.NomeDatoRichiesto(i))});
    }
    dati_.First();
    carica_ = false;
    ColonnaValore();
}

// The VAT lines as recomputed; the line being typed keeps its place.
void TFPnMultiple::MostraValori() {
    carica_ = true;
    const auto& v = multipla_.Valori();
    const int i = val_.RecNo() - 1;
    if (InModifica(val_) && i >= 0 && i < static_cast<int>(v.size())) {
        const auto& r = v[static_cast<std::size_t>(i)];
        val_.FieldByName("IMPONIBILE").SetValue(Importo(r.IMPONIBILE));
        val_.FieldByName("IMPOSTA").SetValue(Importo(r.IMPOSTA));
        val_.FieldByName("IMPOSTA_IND").SetValue(Importo(r.IMPOSTAind));
        val_.FieldByName("IMPORTO").SetValue(Importo(r.IMPORTO));
    } else {
        val_.EmptyDataSet();
        for (const auto& r : v)
            val_.LoadRow({Value(r.DESCRIZIONE), r.ID_IVA ? Value(r.ID_IVA) : Value(), Importo(r.IMPONIBILE),
                          Importo(r.IMPOSTA), Importo(r.IMPOSTAind), Importo(r.IMPORTO)});
        val_.First();
    }
    carica_ = false;
}

void TFPnMultiple::MostraScrittura() {
    const auto& s = multipla_.Scritture();
    pnc_.EmptyDataSet();
    reiv_.EmptyDataSet();
    btnPrecedente->SetEnabled(corrente_ > 0);
    btnSeguente->SetEnabled(corrente_ + 1 < static_cast<int>(s.size()));
    if (s.empty()) {
        Testata->SetCaption("");
        Posizione->SetCaption("");
        return;
    }
    const TScritturaMultipla& m = s[static_cast<std::size_t>(corrente_)];
    const rPN& pn = m.Pn;
    std::string t = "N°reg " + std::to_string(pn.NREG()) + "  " + m.DESCON;
    if (pn.DATREG()) t += "  del " + zel::DateToStr(*pn.DATREG());
    if (pn.NPROT() > 0) t += "  prot. " + std::to_string(pn.NPROT());
    if (!pn.NDOCALFA().empty()) t += "  doc. " + pn.NDOCALFA();
    if (!m.SOGGETTO.empty()) t += "  " + std::string(pn.TSOGG() == 0 ? "Cliente " : "Fornitore ") + m.SOGGETTO;
    Testata->SetCaption(t);
    Posizione->SetCaption(std::to_string(corrente_ + 1) + " di " + std::to_string(s.size()));
    for (const auto& r : pn.PNCONT())
        pnc_.LoadRow({Value(r.CCO()), r.DARAV() == "D" ? Importo(r.CIFRA()) : Value(),
                      r.DARAV() == "A" ? Importo(r.CIFRA()) : Value()});
    pnc_.First();
    for (const auto& r : pn.REIV())
        reiv_.LoadRow({Value(r.ID_IVA()), Importo(r.IMPONIBILE()), Importo(r.IMPOSTA()), Importo(r.IMPORTO())});
    reiv_.First();
}

void TFPnMultiple::DATAREGExit() {
    const TDataNull d = Data(DATAREG->Text());
    multipla_.DataRegistrazione = d ? *d : zel::TDateTime{};
}

void TFPnMultiple::cxGeneraScrittureClick() {
    if (InModifica(dati_)) dati_.Post();
    if (InModifica(val_)) val_.Post();
    DATAREGExit();
    std::string avviso;
    const bool fatto = multipla_.Genera(avviso);
    if (!avviso.empty()) Avviso(avviso);
    corrente_ = 0;
    MostraScrittura();
    cxSalvaScritture->SetEnabled(fatto && !multipla_.Scritture().empty());
}

void TFPnMultiple::btnPrecedenteClick() {
    if (corrente_ > 0) --corrente_;
    MostraScrittura();
}

void TFPnMultiple::btnSeguenteClick() {
    if (corrente_ + 1 < static_cast<int>(multipla_.Scritture().size())) ++corrente_;
    MostraScrittura();
}

void TFPnMultiple::cxSalvaScrittureClick() {
    if (onTest_ || multipla_.Scritture().empty()) return;
    int primo = 0;
    try {
        primo = multipla_.Salva();
    } catch (const std::exception& e) {
        // Nothing of the run was written: the entries stay here to be put right.
        Avviso(e.what());
        return;
    }
    if (const std::string a = multipla_.AvvisoAutofattura(); !a.empty()) Avviso(a);
    // The e-invoice is made from the committed document: a failure here leaves the run saved.
    if (multipla_.Autofattura().ID_DOC > 0) {
        std::string esito = "Le scritture e l'autofattura sono state salvate, ma il file XML da inviare a SDI non è "
                            "stato creato.";
        try {
            if (amb_.Autofattura) esito = amb_.Autofattura(multipla_.Autofattura());
        } catch (const std::exception& e) {
            esito = std::string("Autofattura non creata: ") + e.what();
        }
        if (!esito.empty()) Avviso(esito);
        if (StampaAutofattura->Checked()) StampaDocumento(multipla_.Autofattura().ID_DOC);
    }
    if (auto* pn = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota")); pn && primo > 0) pn->Apri(primo);
    onTest_ = true;  // saved: closing asks nothing
    Close();
}

// The self-invoice printed with its type's template, without the print dialog.
void TFPnMultiple::StampaDocumento(int idDoc) {
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host) return Avviso("Stampa non disponibile");
    TRichiestaReport r;
    try {
        r.Report = TemplateDelDocumento(*host, amb_.Record, idDoc);
    } catch (const std::runtime_error& e) {
        return Avviso(e.what());
    }
    r.Variabili = {"ID_DOC=" + std::to_string(idDoc)};
    try {
        host->ReportStampa(r, 1, "");
    } catch (const std::exception&) {
        Avviso("errore nello stampare il report: " + r.Report);
    }
}

void TFPnMultiple::FormCloseQuery(bool& CanClose) {
    if (onTest_ || multipla_.Scritture().empty() || !amb_.Dialoghi.Domanda) return;
    CanClose = amb_.Dialoghi.Domanda("Chiudere la finestra senza inserire le scritture in contabilità?", "OK", "Annulla");
}

void TFPnMultiple::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
