#include "app/stock/windows/U_FRicercaCaricoScarico.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRicercaCaricoScarico)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRicercaCaricoScarico::Classe), true);
}  // namespace

const TWindowClass& TFRicercaCaricoScarico::Classe() {
    using T = TFRicercaCaricoScarico;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaCaricoScarico", zel::forms::U_FRicercaCaricoScarico, "TShapedForm");
        c.On("CriterioChange", &T::CriterioChange).On("VaiClick", &T::VaiClick);
        c.Component("ID_FOR", &T::ID_FOR).Component("Articolo", &T::Articolo).Component("NDOC", &T::NDOC)
            .Component("NDOCALFA", &T::NDOCALFA).Component("Data", &T::Data).Component("RimaniAperto", &T::RimaniAperto)
            .Component("BtnVai", &T::BtnVai).Component("DsRisultati", &T::DsRisultati).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFRicercaCaricoScarico::TFRicercaCaricoScarico(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      risultati_(zel::db::FieldDefs{{"ID_CARICO", zel::db::FieldType::Integer},
                                    {"NDOC", zel::db::FieldType::Integer},
                                    {"NDOCALFA", zel::db::FieldType::String, 30},
                                    {"DATDOC", zel::db::FieldType::Date},
                                    {"RAG", zel::db::FieldType::String, 80},
                                    {"DESCRIZIONE", zel::db::FieldType::String, 50}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    RimaniAperto->SetChecked(true);
    DsRisultati->SetDataSet(&risultati_);
}

TFRicercaCaricoScarico::~TFRicercaCaricoScarico() {
    if (DsRisultati) DsRisultati->SetDataSet(nullptr);
}

void TFRicercaCaricoScarico::CriterioChange() {
    TCriteriCarico c;
    // A number that cannot be read is no criterion to drop: it finds nothing, and says so.
    risultati_.EmptyDataSet();
    if (!InteroDaCasella(*ID_FOR, c.ID_FOR, "Fornitore") || !InteroDaCasella(*NDOC, c.NDOC, "N°")) return;
    c.NDOCALFA = zel::Trim(NDOCALFA->Text());
    zel::TDateTime d;
    if (zel::TryStrToDate(zel::Trim(Data->Text()), d)) c.DATDOC = d;
    std::vector<TCaricoTrovato> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const std::string codice = zel::UpperCase(zel::Trim(Articolo->Text()));
        if (!codice.empty()) {
            // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
            zel::db::Statement st(tr, "Select First 1 ID_AAA From AAA Where CODA = :C Or CODN = :C Order By ID_AAA + 0");
            st.Set("C", codice);
            c.ID_AAA = st.Next() ? st.GetInt(0) : -1;
            if (c.ID_AAA < 0) return;  // an unknown item finds nothing
        }
        v = CercaCarichi(tr, c);
    });
    risultati_.EmptyDataSet();
    for (const TCaricoTrovato& t : v)
        risultati_.LoadRow({t.ID_CARICO, t.NDOC, t.NDOCALFA, t.DATDOC, t.RAG, t.DESCRIZIONE});
    risultati_.First();
}

void TFRicercaCaricoScarico::VaiClick() {
    if (risultati_.IsEmpty()) return;
    auto* f = dynamic_cast<TFCaricoMerci*>(CreaFinestraUnaVolta("TFCaricoMerci"));
    if (!f) return;
    f->Apri(risultati_.FieldByName("ID_CARICO").AsInteger());
    f->Show();
    if (!RimaniAperto->Checked()) Close();
}

}  // namespace zelvora
