#include "app/stock/windows/U_FGiacenza.h"

#include <cmath>
#include <stdexcept>

#include "app/core/windows/U_ImportiDigitati.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRiepilogoGiacenza)
ZEL_FORM(U_FSpostaArticoli)
ZEL_FORM(U_FCorreggiGiacenza)
ZEL_FORM(U_FAllarmeArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrate = (RegisterWindowClass(&TFRiepilogoGiacenza::Classe), RegisterWindowClass(&TFSpostaArticoli::Classe),
                         RegisterWindowClass(&TFCorreggiGiacenza::Classe), RegisterWindowClass(&TFAllarmeArticoli::Classe),
                         true);

// A typed number: nothing for an empty box or one refused (the user was told).
std::optional<Currency> Numero(TCustomEdit& e) {
    Currency v;
    if (zel::Trim(e.Text()).empty() || !ImportoDaCasella(e, v)) return std::nullopt;
    return v;
}
int Intero(const std::string& s) {
    const auto v = zel::ParseTypedAmount(s);
    return v ? static_cast<int>(std::llround(v->ToDouble())) : 0;
}
void Avvisa(const TAmbienteMagazzino& a, const std::string& t) {
    if (a.Record.Avviso) a.Record.Avviso(t);
}
}  // namespace

// ---- Stock detail -------------------------------------------------------------------

const TWindowClass& TFRiepilogoGiacenza::Classe() {
    using T = TFRiepilogoGiacenza;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoGiacenza", zel::forms::U_FRiepilogoGiacenza, "TShapedForm");
        c.On("TrasferisciClick", &T::TrasferisciClick).On("ManualeClick", &T::ManualeClick)
            .On("RicalcolaClick", &T::RicalcolaClick).On("ModificaClick", &T::ModificaClick);
        c.Component("Articolo", &T::Articolo).Component("BtnTrasferisci", &T::BtnTrasferisci)
            .Component("BtnManuale", &T::BtnManuale).Component("BtnRicalcola", &T::BtnRicalcola)
            .Component("BtnModifica", &T::BtnModifica).Component("NuovaQuantita", &T::NuovaQuantita)
            .Component("DsStoria", &T::DsStoria).Component("DsMagazzini", &T::DsMagazzini)
            .Component("GrigliaStoria", &T::GrigliaStoria).Component("GrigliaMagazzini", &T::GrigliaMagazzini);
        return c;
    }();
    return c;
}

TFRiepilogoGiacenza::TFRiepilogoGiacenza(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsStoria->SetDataSet(&storia_);
    DsMagazzini->SetDataSet(&magazzini_);
}

TFRiepilogoGiacenza::~TFRiepilogoGiacenza() {
    if (DsStoria) DsStoria->SetDataSet(nullptr);
    if (DsMagazzini) DsMagazzini->SetDataSet(nullptr);
}

void TFRiepilogoGiacenza::Carica(int ID_AAA) {
    id_ = ID_AAA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        {
            zel::db::Statement st(tr, "Select CODA, CODN, DES, GIACENZA From AAA Where ID_AAA = :A");
            st.Set("A", ID_AAA);
            if (st.Next())
                Articolo->SetCaption((st.IsNull(0) ? "" : st.GetString(0)) + "  " + (st.IsNull(1) ? "" : st.GetString(1)) +
                                     "  " + (st.IsNull(2) ? "" : st.GetString(2)) + "   Giacenza: " +
                                     (st.IsNull(3) ? Currency{} : st.GetCurrency(3)).ToFixed(2, ','));
        }
        storia_ = zel::db::OpenDataset(tr,
                                       "Select DATDOC, NDOC, NDOCALFA, DESCRIZIONECS, QUAN, PREZZO, MAGAZZINO, "
                                       "Coalesce(CLIENTE, FORNITORE) As CF, CS, ID_CARICO_DET "
                                       "From P_STORIA_ARTICOLO(:A) Order By DATDOC Desc",
                                       {{"A", ID_AAA}});
        magazzini_ = zel::db::OpenDataset(tr,
                                          "Select R.ID_M, M.MAGAZZINO, Sum(R.QUAN) As QUAN From CARICO_DET R "
                                          "Left Join MAGAZZINO M On M.ID_M = R.ID_M Where R.ID_AAA = :A "
                                          "Group By R.ID_M, M.MAGAZZINO",
                                          {{"A", ID_AAA}});
    });
    storia_.First();
}

void TFRiepilogoGiacenza::TrasferisciClick() {
    if (id_ <= 0) return;
    TFSpostaArticoli f(this, amb_, id_);
    f.ShowModal();
    Carica(id_);
}

void TFRiepilogoGiacenza::ManualeClick() {
    if (id_ <= 0) return;
    TFCorreggiGiacenza f(this, amb_, id_);
    f.ShowModal();
    Carica(id_);
}

void TFRiepilogoGiacenza::RicalcolaClick() {
    if (id_ <= 0) return;
    TFunzioniMagazzino(amb_.Record).RicalcolaGiacenzaMagazzini(id_);
    Carica(id_);
}

void TFRiepilogoGiacenza::ModificaClick() {
    if (storia_.IsEmpty()) return;
    const auto q = Numero(*NuovaQuantita);
    if (!q) return;
    const int riga = storia_.FieldByName("ID_CARICO_DET").AsInteger();
    if (!TFunzioniMagazzino(amb_.Record).ModificaQuantitaStoria(riga, *q)) return;
    Carica(id_);
}

// ---- Transfer ------------------------------------------------------------------------

const TWindowClass& TFSpostaArticoli::Classe() {
    using T = TFSpostaArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSpostaArticoli", zel::forms::U_FSpostaArticoli, "TShapedForm");
        c.On("ImpostaClick", &T::ImpostaClick).On("TrasferisciClick", &T::TrasferisciClick);
        c.Component("DATDOC", &T::DATDOC).Component("NOTE", &T::NOTE).Component("Q", &T::Q)
            .Component("ID_M", &T::ID_M).Component("UBICAZ", &T::UBICAZ).Component("DsRighe", &T::DsRighe)
            .Component("Griglia", &T::Griglia).Component("BtnImposta", &T::BtnImposta)
            .Component("BtnTrasferisci", &T::BtnTrasferisci);
        return c;
    }();
    return c;
}

TFSpostaArticoli::TFSpostaArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA)
    : TShapedForm(AOwner),
      amb_(amb),
      id_(ID_AAA),
      vista_(zel::db::FieldDefs{{"MAGAZZINO", zel::db::FieldType::String, 40},
                                {"UBICAZ", zel::db::FieldType::String, 8},
                                {"GIACENZA", zel::db::FieldType::Numeric, 0, 4},
                                {"Q", zel::db::FieldType::Numeric, 0, 4},
                                {"NUOVO_M", zel::db::FieldType::Integer},
                                {"NUOVA_UBICAZ", zel::db::FieldType::String, 8}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    DATDOC->SetDate(zel::Date());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select G.ID_GIA, G.ID_M, M.MAGAZZINO, G.UBICAZ, Coalesce(G.GIACENZA, 0) From GIACENZA G "
                              "Left Join MAGAZZINO M On M.ID_M = G.ID_M Where G.ID_AAA = :A Order By G.ID_M, G.ID_GIA");
        st.Set("A", id_);
        while (st.Next()) {
            TSpostamento s;
            s.ID_GIA = st.GetInt(0);
            s.ID_M = st.IsNull(1) ? 0 : st.GetInt(1);
            s.UBICAZ = st.IsNull(3) ? "" : zel::Trim(st.GetString(3));
            righe_.push_back(s);
            descrizioni_.push_back(st.IsNull(2) ? "" : st.GetString(2));
            giacenze_.push_back(st.GetCurrency(4));
        }
    });
    DsRighe->SetDataSet(&vista_);
    Mostra();
}

TFSpostaArticoli::~TFSpostaArticoli() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFSpostaArticoli::Mostra() {
    const int pos = vista_.RecNo();
    vista_.EmptyDataSet();
    for (std::size_t i = 0; i < righe_.size(); ++i)
        vista_.LoadRow({descrizioni_[i], righe_[i].UBICAZ.empty() ? "" : righe_[i].UBICAZ, giacenze_[i], righe_[i].Q,
                        righe_[i].ID_M, righe_[i].UBICAZ});
    vista_.First();
    for (int k = 1; k < pos && !vista_.Eof(); ++k) vista_.Next();
}

void TFSpostaArticoli::ImpostaClick() {
    if (vista_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(vista_.RecNo() - 1);
    TSpostamento& s = righe_.at(i);
    Currency q;
    if (!ImportoDaCasella(*Q, q)) return;
    // Compared as whole numbers, as the quantity field does.
    if (std::llround(q.ToDouble()) > std::llround(giacenze_[i].ToDouble())) {
        Avvisa(amb_, "la quantità da spostare non può essere superiore alla giacenza !");
        q = {};
    }
    s.Q = q;
    if (!zel::Trim(ID_M->Text()).empty()) s.ID_M = Intero(ID_M->Text());
    s.UBICAZ = zel::Trim(UBICAZ->Text());
    Mostra();
}

void TFSpostaArticoli::TrasferisciClick() {
    std::vector<TSpostamento> righe;
    for (const TSpostamento& s : righe_)
        if (s.Q > Currency{}) righe.push_back(s);
    try {
        TFunzioniMagazzino(amb_.Record).SpostaArticoli(id_, DATDOC->Date(), NOTE->Text(), righe);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    SetModalResult(mrOk);
}

// ---- Correction ----------------------------------------------------------------------

const TWindowClass& TFCorreggiGiacenza::Classe() {
    using T = TFCorreggiGiacenza;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCorreggiGiacenza", zel::forms::U_FCorreggiGiacenza, "TShapedForm");
        c.On("ApplicaClick", &T::ApplicaClick).On("SistemaClick", &T::SistemaClick);
        c.Component("Pagine", &T::Pagine).Component("DATDOC", &T::DATDOC).Component("DataSistema", &T::DataSistema)
            .Component("Causale", &T::Causale).Component("Magazzino", &T::Magazzino).Component("Quantita", &T::Quantita)
            .Component("Prezzo", &T::Prezzo).Component("Note", &T::Note)
            .Component("MagazzinoSistema", &T::MagazzinoSistema).Component("NuovaGiacenza", &T::NuovaGiacenza)
            .Component("BtnApplica", &T::BtnApplica).Component("BtnSistema", &T::BtnSistema);
        return c;
    }();
    return c;
}

TFCorreggiGiacenza::TFCorreggiGiacenza(TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA)
    : TShapedForm(AOwner), amb_(amb), id_(ID_AAA) {
    (void)registrate;
    LoadForm(*this, Classe());
    DATDOC->SetDate(zel::Date());
    DataSistema->SetDate(zel::Date());
    int m = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_M From AAA Where ID_AAA = :A");
        st.Set("A", id_);
        if (st.Next() && !st.IsNull(0)) m = st.GetInt(0);
    });
    Magazzino->SetText(m > 0 ? std::to_string(m) : "");
    MagazzinoSistema->SetText(m > 0 ? std::to_string(m) : "");
    Prezzo->SetText("0");
}

void TFCorreggiGiacenza::ApplicaClick() {
    const int k = Causale->ItemIndex();
    const std::string cs = k == 0 ? "CM" : k == 1 ? "SM" : "";
    Currency quantita, prezzo;
    if (!ImportoDaCasella(*Quantita, quantita) || !ImportoDaCasella(*Prezzo, prezzo)) return;
    const std::string errore = TFunzioniMagazzino(amb_.Record)
                                   .CaricoScaricoManuale(id_, DATDOC->Date(), cs, Intero(Magazzino->Text()), quantita,
                                                         Note->Text(), prezzo);
    if (!errore.empty()) {
        Avvisa(amb_, errore);
        return;
    }
    SetModalResult(mrOk);
}

void TFCorreggiGiacenza::SistemaClick() {
    const auto n = Numero(*NuovaGiacenza);
    if (!n) return;
    TFunzioniMagazzino(amb_.Record)
        .SistemaGiacenza(id_, DataSistema->Date(), {{Intero(MagazzinoSistema->Text()), *n}},
                         [this](const std::string& d) { return !amb_.Chiedi || amb_.Chiedi(d); });
    SetModalResult(mrOk);
}

// ---- Alarm -----------------------------------------------------------------------------

const TWindowClass& TFAllarmeArticoli::Classe() {
    using T = TFAllarmeArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAllarmeArticoli", zel::forms::U_FAllarmeArticoli, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu);
        c.Component("Messaggio", &T::Messaggio).Component("DES", &T::DES).Component("GIACENZA", &T::GIACENZA)
            .Component("OR_C", &T::OR_C).Component("SCORTA", &T::SCORTA).Component("DISP", &T::DISP);
        return c;
    }();
    return c;
}

TFAllarmeArticoli::TFAllarmeArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
}

void TFAllarmeArticoli::Carica() {
    const TDisponibilita d = TFunzioniMagazzino(amb_.Record).Disponibilita(ID_AAA);
    DES->SetCaption(d.DES);
    GIACENZA->SetCaption(d.GIACENZA.ToFixed(2, ','));
    OR_C->SetCaption(d.OR_C.ToFixed(2, ','));
    SCORTA->SetCaption(d.SCORTA.ToFixed(2, ','));
    DISP->SetCaption(d.DISP.ToFixed(2, ','));
}

void TFAllarmeArticoli::TastoGiu(Word& key, TShiftState) {
    if (key == 13) {
        key = 0;
        SetModalResult(mrOk);
        Close();
    }
}

}  // namespace zelvora
