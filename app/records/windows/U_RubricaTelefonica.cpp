/*
 * Shows the phone book in a read-only grid and lets the user change only the rows that belong to
 * the book itself. All rows live in righe_, which Carica refills for one group of initials while
 * the data source stays attached to it. Adding and changing go through a single entry window,
 * whose closing triggers a reload; deleting reloads directly. AggiornaClick is that common reload
 * and tries to keep the row position.
 */
#include "app/records/windows/U_RubricaTelefonica.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_Rubrica.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/records/windows/U_rub2.h"
#include "app/reports/windows/U_Stampa.h"

ZEL_FORM(U_RubricaTelefonica)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRubrica::Classe), true);
}

const TWindowClass& TFRubrica::Classe() {
    using T = TFRubrica;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRubrica", zel::forms::U_RubricaTelefonica, "TShapedForm");
        c.On("GruppoClick", &T::GruppoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SuccessivoClick", &T::SuccessivoClick).On("AggiornaClick", &T::AggiornaClick)
            .On("NuovoClick", &T::NuovoClick).On("ModificaClick", &T::ModificaClick)
            .On("CancellaClick", &T::CancellaClick).On("StampaClick", &T::StampaClick).On("FormClose", &T::FormClose);
        c.Component("DsRubrica", &T::DsRubrica).Component("Griglia", &T::Griglia)
            .Component("BtnPrecedente", &T::BtnPrecedente).Component("BtnSuccessivo", &T::BtnSuccessivo)
            .Component("BtnAggiorna", &T::BtnAggiorna).Component("BtnNuovo", &T::BtnNuovo)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnStampa", &T::BtnStampa);
        return c;
    }();
    return c;
}

// righe_ is read in the initialiser list, which works because amb_ is declared before it.
// GruppiRubrica() must not be empty, since its first group is taken without a check.
TFRubrica::TFRubrica(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb), righe_(LeggiRubrica(amb_.Connessione(), GruppiRubrica().front().Iniziali)) {
    (void)registrata;
    LoadForm(*this, Classe());
    iniziali_ = GruppiRubrica().front().Iniziali;
    DsRubrica->SetDataSet(&righe_);
    TColumn& rag = Griglia->AddColumn("RAG", "Nome", 260);
    // Group level 0 gathers the numbers of one name under a single heading.
    rag.GroupIndex = 0;
    Griglia->AddColumn("TIPO", "Tipo", 120);
    Griglia->AddColumn("NUMERO", "Numero", 160).Alignment = taRightJustify;
    Griglia->SetReadOnly(true);
    // The book's own entries stand out.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& d, const TColumn*, TCellStyle& st) {
        const zel::db::Field chi = d.FieldByName("CHI");
        if (!chi.IsNull() && chi.AsString() == "R") st.TextColor = TColor(0x008000);
    };
    Griglia->ColumnsChanged();
}

TFRubrica::~TFRubrica() {
    // The entry window is owned by this one and can outlive this body, so its callback into this
    // object is removed first.
    if (voce_) voce_->OnChiusa = nullptr;
    // righe_ is a member and is about to be destroyed, so the data source lets go of it here.
    if (DsRubrica) DsRubrica->SetDataSet(nullptr);
}

void TFRubrica::Carica(const std::string& iniziali) {
    iniziali_ = iniziali;
    righe_ = LeggiRubrica(amb_.Connessione(), iniziali_);
    righe_.First();
}

void TFRubrica::GruppoClick(TObject* Sender) {
    auto* c = dynamic_cast<TControl*>(Sender);
    const auto& g = GruppiRubrica();
    // The Tag is an index from zero. With five groups, 4 loads the last one, while -1 and 5 are
    // ignored, as is a sender that is not a control.
    if (!c || c->Tag() < 0 || c->Tag() >= static_cast<std::intptr_t>(g.size())) return;
    if (auto* b = dynamic_cast<TSpeedButton*>(Sender)) b->SetDown(true);
    Carica(g[static_cast<std::size_t>(c->Tag())].Iniziali);
}

void TFRubrica::PrecedenteClick() { righe_.Prior(); }
void TFRubrica::SuccessivoClick() { righe_.Next(); }
void TFRubrica::AggiornaClick() {
    const int n = righe_.RecNo();
    Carica(iniziali_);
    // The place is restored by position, not by identity. If row 8 of 8 was deleted, 8 exceeds the
    // 7 left and the cursor stays on the first row, where Carica put it; row 3 would return to row
    // 3.
    if (n > 0 && n <= righe_.RecordCount()) righe_.SetRecNo(n);
}

TFRub2* TFRubrica::ApriVoce() {
    // One entry window at a time: a second request reuses the open one. On closing, the pointer is
    // cleared before the reload, so the next request builds a new window.
    if (!voce_) {
        voce_ = CreateForm<TFRub2>(this, amb_);
        voce_->OnChiusa = [this] {
            voce_ = nullptr;
            AggiornaClick();
        };
    }
    voce_->Show();
    return voce_;
}

void TFRubrica::NuovoClick() { ApriVoce()->Nuovo(); }

void TFRubrica::ModificaClick() {
    if (righe_.RecordCount() == 0) return;
    // CHI equal to "R" marks the book's own rows; the ID of any other row is never passed to the
    // entry window.
    if (righe_.FieldByName("CHI").AsString() != "R") {
        MessaggioAttenzione("Non si possono modificare i dati");
        return;
    }
    ApriVoce()->ApriVoce(static_cast<int>(righe_.FieldByName("ID").AsLargeInt()));
}

void TFRubrica::CancellaClick() {
    if (righe_.RecordCount() == 0) return;
    if (righe_.FieldByName("CHI").AsString() != "R") {
        MessaggioAttenzione("Impossibile cancellare questo nominativo da questa finestra");
        return;
    }
    const std::string nome = righe_.FieldByName("RAG").AsString();
    if (DialogoMessaggio("Attenzione!", "Cancellare " + nome, 0, "OK", "Annulla") != 1) return;
    try {
        // A failure is shown and the method returns without reloading, so the list and its
        // position stay as they were.
        CancellaVoceRubrica(amb_.Connessione(), static_cast<int>(righe_.FieldByName("ID").AsLargeInt()));
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Impossibile cancellare: ") + e.what());
        return;
    }
    AggiornaClick();
}

void TFRubrica::StampaClick() { ApriStampa("38", "Report rubrica", std::vector<std::string>{}); }

// caFree destroys the window on closing, so no pointer to it may be used afterwards.
void TFRubrica::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
