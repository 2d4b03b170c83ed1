/*
 * Holds receipt rows that could not be kept and tries to insert them again. CopiaRecord is called
 * once per row and keeps two parallel lists: tampone_ for display and righe_ with the data to
 * insert. SalvaClick inserts from righe_, then rebuilds both from the rows that failed. The window
 * refuses to close until finito_ is raised, which happens when no row is left.
 */
#include "app/stock/windows/U_FCaricoTampone.h"

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCaricoTampone)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCaricoTampone::Classe), true);
}

const TWindowClass& TFCaricoTampone::Classe() {
    using T = TFCaricoTampone;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCaricoTampone", zel::forms::U_FCaricoTampone, "TShapedForm");
        c.On("SalvaClick", &T::SalvaClick).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("LabAttenzione", &T::LabAttenzione).Component("Griglia", &T::Griglia)
            .Component("DsTampone", &T::DsTampone).Component("BtnSalva", &T::BtnSalva);
        return c;
    }();
    return c;
}

TFCaricoTampone::TFCaricoTampone(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), tampone_(zel::db::FieldDefs{}) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TFCaricoTampone::~TFCaricoTampone() {
    // tampone_ is a member and is destroyed before the base form, so the data source must let go
    // of it first.
    if (DsTampone) DsTampone->SetDataSet(nullptr);
}

void TFCaricoTampone::CopiaRecord(const zel::db::Dataset& righe, const TDBGrid& griglia, int ID_CARICO,
                                  const TRigaCarico& riga) {
    // Only the first row sets up fields and columns. Later calls must bring a dataset with the
    // same field names, since the values are fetched by name below.
    if (righe_.empty()) {
        // The receipt's rows and columns, with the layout the user gave them.
        DsTampone->SetDataSet(nullptr);
        tampone_ = zel::db::Dataset::CreateInMemory(righe.GetFieldDefs());
        DsTampone->SetDataSet(&tampone_);
        Griglia->ClearColumns();
        for (int c = 0; c < griglia.ColumnCount(); ++c) {
            TColumn& col = Griglia->AddColumn(griglia.Columns(c).FieldName, griglia.Columns(c).Title,
                                              griglia.Columns(c).Width);
            // The assignment copies the whole column, so ReadOnly has to be set after it.
            col = griglia.Columns(c);
            col.ReadOnly = true;
        }
        if (amb_.FileGriglie)
            if (const std::string file = amb_.FileGriglie(); !file.empty()) ApriGriglia(*Griglia, "gCarico2", file);
    }
    std::vector<zel::db::Value> valori;
    for (const zel::db::FieldDef& d : tampone_.GetFieldDefs()) valori.push_back(righe.FieldByName(d.name).AsValue());
    tampone_.LoadRow(std::move(valori));
    // Pushed together with the display row: index i in righe_ must stay row i + 1 of tampone_.
    righe_.push_back({ID_CARICO, riga});
}

void TFCaricoTampone::SalvaClick() {
    std::vector<TRigaTampone> restano;
    std::vector<std::size_t> tenute;
    for (std::size_t i = 0; i < righe_.size(); ++i) {
        try {
            // One unit of work per row, so a failing row does not hold back the others.
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                InserisciRigaCarico(tr, righe_[i].ID_CARICO, righe_[i].riga);
            });
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string(e.what()) + "\r\nErrore nell'inserimento del record");
            restano.push_back(righe_[i]);
            tenute.push_back(i);
        }
    }
    if (restano.empty()) {
        MessaggioAttenzione("Inseriti i records spariti !");
        finito_ = true;
        Close();
        return;
    }
    // What could not be written stays here, for another try.
    zel::db::Dataset rimaste = zel::db::Dataset::CreateInMemory(tampone_.GetFieldDefs());
    for (std::size_t i : tenute) {
        std::vector<zel::db::Value> valori;
        // RowValue counts rows from 1. If only the second of three rows fails, tenute holds 1 and
        // row 2 is copied.
        for (std::size_t f = 0; f < tampone_.GetFieldDefs().size(); ++f)
            valori.push_back(tampone_.RowValue(static_cast<int>(i) + 1, static_cast<int>(f)));
        rimaste.LoadRow(std::move(valori));
    }
    // The grid is detached while its dataset is replaced.
    DsTampone->SetDataSet(nullptr);
    tampone_ = std::move(rimaste);
    DsTampone->SetDataSet(&tampone_);
    tampone_.First();
    MessaggioAttenzione("Non inseriti " + std::to_string(restano.size()) + " records su " +
                        std::to_string(righe_.size()) + ": restano nella memoria tampone");
    // Replaced last, because the message above still needs the old total. Inserted rows are gone
    // from the list, so another click does not insert them twice.
    righe_ = std::move(restano);
}

void TFCaricoTampone::FormCloseQuery(bool& CanClose) {
    CanClose = finito_;
    if (!finito_) MessaggioAttenzione("Fare click sul pulsante in fondo per chiudere !");
}

// caFree makes the form destroy itself once closed.
void TFCaricoTampone::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
