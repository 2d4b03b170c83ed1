#include "app/records/windows/U_ProvvAgenti.h"

#include <algorithm>

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ProvvAgenti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFProvvAgenti::Classe), true);

std::string Soldi(zel::Currency c) { return zel::StringReplace(c.ToString(), ".", ",", 1); }
std::optional<zel::TDateTime> Data(const TEdit* e) {
    zel::TDateTime d;
    if (!zel::TryStrToDate(zel::Trim(e->Text()), d)) return std::nullopt;
    return d;
}
}  // namespace

const TWindowClass& TFProvvAgenti::Classe() {
    using T = TFProvvAgenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProvvAgenti", zel::forms::U_ProvvAgenti, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("PeriodoUscita", &T::PeriodoUscita).On("MeseCambiato", &T::MeseCambiato)
            .On("DocumentoClick", &T::DocumentoClick).On("SalvaDocumentoClick", &T::SalvaDocumentoClick)
            .On("TastoGiu", &T::TastoGiu);
        c.Component("Da", &T::Da).Component("A", &T::A).Component("edProvv", &T::edProvv).Component("cbMese", &T::cbMese)
            .Component("Pagine", &T::Pagine).Component("lbDocumenti", &T::lbDocumenti).Component("lbRighe", &T::lbRighe)
            .Component("lbGrafico", &T::lbGrafico).Component("lblTotale", &T::lblTotale).Component("ckPagato", &T::ckPagato);
        return c;
    }();
    return c;
}

TFProvvAgenti::TFProvvAgenti(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Pagine->SetActivePageIndex(0);
    InizioEsercizio = zel::EncodeDate(zel::YearOf(zel::Date()), 1, 1);
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB)
        if (TVariabiliDB* v = m->Comuni().Ambiente().VarDB()) InizioEsercizio = v->InizioEsercizio();
    cbMese->SetItemIndex(0);
    MeseCambiato();
}

void TFProvvAgenti::PaginaClick(TObject* Sender) {
    if (auto* c = dynamic_cast<TComponent*>(Sender)) Pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

void TFProvvAgenti::MeseCambiato() {
    const int m = std::max(0, cbMese->ItemIndex());
    const int anno = zel::YearOf(InizioEsercizio);
    if (m == 0) {
        Da->SetText(zel::DateToStr(zel::EncodeDate(anno, 1, 1)));
        A->SetText(zel::DateToStr(zel::Date()));
    } else {
        Da->SetText(zel::DateToStr(zel::EncodeDate(anno, m, 1)));
        A->SetText(zel::DateToStr(zel::EncodeDate(anno, m, zel::DaysInMonth(anno, m))));
    }
    ApplicaPeriodo();
}

void TFProvvAgenti::PeriodoUscita() { ApplicaPeriodo(); }

void TFProvvAgenti::ApplicaPeriodo() {
    const auto da = Data(Da), a = Data(A);
    if (!da || !a) {
        MessaggioAttenzione("Data non valida: " + (da ? A->Text() : Da->Text()));
        return;
    }
    documenti_ = DocumentiProvvigioni(amb_.Connessione(), *da, *a);
    totali_ = TotaliAgenti(amb_.Connessione(), *da, *a);
    lbDocumenti->Items().Clear();
    righe_.clear();
    lbRighe->Items().Clear();
    zel::Currency totale, base;
    for (std::size_t i = 0; i < documenti_.size(); ++i) {
        const TDocumentoProvv& d = documenti_[i];
        if (i == 0 || documenti_[i - 1].Agente != d.Agente) {
            zel::Currency gruppo;
            for (std::size_t j = i; j < documenti_.size() && documenti_[j].Agente == d.Agente; ++j) gruppo += documenti_[j].TOTPROV;
            lbDocumenti->Items().Add("Agente: " + d.Agente + "   Totale Provv  " + Soldi(gruppo));
            righe_.push_back(-1);
        }
        lbDocumenti->Items().Add("    " + d.Cliente + " | " + d.Documento + " | base " + Soldi(d.Base) + " | " +
                                 Soldi(d.PROVV) + "% | " + Soldi(d.TOTPROV) + (d.PAGATO == 1 ? " | Pagato" : ""));
        righe_.push_back(static_cast<int>(i));
        totale += d.TOTPROV;
        base += d.Base;
    }
    lblTotale->SetCaption("Totale provvigione " + Soldi(totale) + "   Base di calcolo " + Soldi(base));
    // The chart: one bar per agent, scaled on the highest total.
    lbGrafico->Items().Clear();
    zel::Currency massimo;
    for (const TTotaleAgente& t : totali_) massimo = std::max(massimo, t.TOTPROV);
    for (const TTotaleAgente& t : totali_) {
        const long long barre = massimo > zel::Currency() ? std::max<long long>(0, t.TOTPROV.Raw() * 40 / massimo.Raw()) : 0;
        std::string barra;
        for (long long k = 0; k < barre; ++k) barra += "\u2588";
        lbGrafico->Items().Add(t.Agente + "  " + barra + "  " + Soldi(t.TOTPROV));
    }
}

int TFProvvAgenti::DocumentoScelto() const {
    const int i = lbDocumenti->ItemIndex();
    return i >= 0 && i < static_cast<int>(righe_.size()) ? righe_[static_cast<std::size_t>(i)] : -1;
}

void TFProvvAgenti::DocumentoClick() {
    lbRighe->Items().Clear();
    const int d = DocumentoScelto();
    if (d < 0) return;
    const TDocumentoProvv& doc = documenti_[static_cast<std::size_t>(d)];
    edProvv->SetText(Soldi(doc.PROVV));
    ckPagato->SetChecked(doc.PAGATO == 1);
    for (const TRigaDocumentoProvv& r : RigheDocumentoProvv(amb_.Connessione(), doc.ID_DOC, doc.ID_TIPODOC))
        lbRighe->Items().Add(r.Articolo + " | listino " + std::to_string(r.FIX) + " | imponibile " + Soldi(r.Imponibile) +
                             " | " + Soldi(r.Percentuale) + "% | " + Soldi(r.Prov));
}

void TFProvvAgenti::SalvaDocumentoClick() {
    const int d = DocumentoScelto();
    if (d < 0) return;
    const auto provv = zel::Currency::TryParse(zel::StringReplace(zel::Trim(edProvv->Text()), ",", ".", 1));
    if (!provv || *provv < zel::Currency() || *provv > zel::Currency::FromInt(100)) {
        MessaggioAttenzione("Percentuale non valida: " + edProvv->Text());
        return;
    }
    const int riga = lbDocumenti->ItemIndex();
    try {
        ImpostaProvvigioneDocumento(amb_.Connessione(), documenti_[static_cast<std::size_t>(d)].ID_DOC, *provv,
                                    ckPagato->Checked() ? 1 : 0);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    ApplicaPeriodo();
    lbDocumenti->SetItemIndex(riga);
    DocumentoClick();
}

void TFProvvAgenti::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
