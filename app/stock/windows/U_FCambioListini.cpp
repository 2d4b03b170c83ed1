#include "app/stock/windows/U_FCambioListini.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCambioListini)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFCambioListini::Classe), true);

zel::db::Value Opz(const std::optional<Currency>& c) { return c ? zel::db::Value(*c) : zel::db::Value(); }
std::string Testo(const std::optional<Currency>& c, int dec, const char* dopo = "") {
    return c ? c->ToFixed(dec, ',') + dopo : std::string();
}
}  // namespace

const TWindowClass& TFCambioListini::Classe() {
    using T = TFCambioListini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCambioListini", zel::forms::U_FCambioListini, "TShapedForm");
        c.On("ListiniClick", &T::ListiniClick).On("AcquistoClick", &T::AcquistoClick)
            .On("EntrambiClick", &T::EntrambiClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("CODN", &T::CODN).Component("CODA", &T::CODA).Component("DES", &T::DES).Component("ACQ", &T::ACQ)
            .Component("nACQ", &T::nACQ).Component("dACQ", &T::dACQ).Component("dpACQ", &T::dpACQ)
            .Component("Modo", &T::Modo).Component("Fornitore", &T::Fornitore).Component("DataAcq", &T::DataAcq)
            .Component("PrezzoFor", &T::PrezzoFor).Component("CODF", &T::CODF).Component("DsRighe", &T::DsRighe)
            .Component("Griglia", &T::Griglia).Component("BtnListini", &T::BtnListini)
            .Component("BtnAcquisto", &T::BtnAcquisto).Component("BtnEntrambi", &T::BtnEntrambi);
        return c;
    }();
    return c;
}

TFCambioListini::TFCambioListini(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory({{"NOME", FieldType::String, 20},
                                               {"LISTINO", FieldType::Numeric, 0, 4},
                                               {"OldIvato", FieldType::Numeric, 0, 4},
                                               {"OldP", FieldType::Numeric, 0, 4},
                                               {"NewListino", FieldType::Numeric, 0, 4},
                                               {"NewIvato", FieldType::Numeric, 0, 4},
                                               {"NewP", FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    for (int c = 1; c < Griglia->ColumnCount(); ++c) Griglia->Columns(c).DisplayFormat = "#,##0.00";
    // A typed figure recomputes the other two of its row (never re-entering).
    const auto regola = [this](void (*f)(const TCambioListini&, TRigaCambioListino&, Currency)) {
        return [this, f](zel::db::Field campo) {
            if (occupato_ || campo.IsNull()) return;
            const int i = righe_.RecNo() - 1;
            if (i < 0 || i >= static_cast<int>(cambio_.Righe.size())) return;
            occupato_ = true;
            f(cambio_, cambio_.Righe[static_cast<std::size_t>(i)], campo.AsCurrency());
            Riga(i);
            occupato_ = false;
        };
    };
    righe_.FieldByName("NewListino").SetOnChange(regola(&CambiaPrezzo));
    righe_.FieldByName("NewIvato").SetOnChange(regola(&CambiaIvato));
    righe_.FieldByName("NewP").SetOnChange(regola([](const TCambioListini& c, TRigaCambioListino& r, Currency v) {
        CambiaPercentuale(c, r, v);
    }));
}

TFCambioListini::~TFCambioListini() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFCambioListini::Accoda(const std::vector<TCaricoMerci::TRevisionePrezzo>& v) {
    const bool vuota = coda_.empty() && cambio_.ID_AAA == 0;
    coda_.insert(coda_.end(), v.begin(), v.end());
    if (vuota) Prossimo();
}

void TFCambioListini::Prossimo() {
    if (coda_.empty()) {
        cambio_ = {};
        Close();
        return;
    }
    const TCaricoMerci::TRevisionePrezzo r = coda_.front();
    coda_.pop_front();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        cambio_ = PreparaCambioListini(tr, r.ID_AAA, r.NuovoAcquisto, r.ID_FOR, r.DATA, amb_.Decimali);
    });
    Mostra();
}

void TFCambioListini::Mostra() {
    const int d = amb_.Decimali;
    CODN->SetCaption(cambio_.CODN);
    CODA->SetCaption(cambio_.CODA);
    DES->SetCaption(cambio_.DES);
    ACQ->SetCaption(cambio_.ACQ.ToFixed(d, ','));
    nACQ->SetCaption(cambio_.NewACQ.ToFixed(d, ','));
    dACQ->SetCaption(Testo(cambio_.dACQ, d));
    dpACQ->SetCaption(Testo(cambio_.dpACQ, 2, "%"));
    const char* modo = cambio_.RICARICO == 1 ? "Sconto" : "Ricarico";
    Modo->SetCaption(modo);
    Griglia->Columns(6).Title = modo;
    Griglia->ColumnsChanged();
    const bool f = cambio_.Fornitore.has_value();
    Fornitore->SetCaption(f ? "Fornitore: " + cambio_.Fornitore->RAG : std::string());
    CODF->SetText(f ? cambio_.Fornitore->CODF : std::string());
    CODF->SetEnabled(f);
    PrezzoFor->SetCaption(f ? cambio_.Fornitore->ACQ.ToFixed(d, ',') : std::string());
    DataAcq->SetCaption(f ? zel::DateToStr(cambio_.Fornitore->DATACQ) : std::string());
    occupato_ = true;
    DsRighe->SetDataSet(nullptr);
    righe_.EmptyDataSet();
    for (const TRigaCambioListino& r : cambio_.Righe)
        righe_.LoadRow({r.NOME, r.LISTINO, r.OldIvato, r.OldP, Opz(r.NewListino), Opz(r.NewIvato), r.NewP});
    righe_.First();
    DsRighe->SetDataSet(&righe_);
    occupato_ = false;
}

void TFCambioListini::Riga(int i) {
    const TRigaCambioListino& r = cambio_.Righe[static_cast<std::size_t>(i)];
    righe_.FieldByName("NewListino").SetValue(Opz(r.NewListino));
    righe_.FieldByName("NewIvato").SetValue(Opz(r.NewIvato));
    righe_.FieldByName("NewP").SetValue(zel::db::Value(r.NewP));
}

void TFCambioListini::Salva(bool listini, bool acquisto) {
    if (cambio_.ID_AAA == 0) return;
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    if (cambio_.Fornitore) cambio_.Fornitore->CODF = CODF->Text();
    TCambioListini scritto = cambio_;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { SalvaCambioListini(tr, scritto, listini, acquisto); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Prezzi non aggiornati: ") + e.what());
        return;  // the window stays, nothing stored
    }
    Prossimo();
}

void TFCambioListini::ListiniClick() { Salva(true, false); }
void TFCambioListini::AcquistoClick() { Salva(false, true); }
void TFCambioListini::EntrambiClick() { Salva(true, true); }

void TFCambioListini::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFCambioListini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
