/*
 * Shows the start of a chosen sheet or text file in a grid. ApriClick reads the file, builds a new
 * dataset and only then swaps it for the one on display, so a file that cannot be read leaves the
 * former preview in place. The columns are made anew each time, as their number depends on the
 * file.
 */
#include "app/stock/windows/U_FImportaTechData.h"

#include <algorithm>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_FoglioDati.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FImportaTechData)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaTechData::Classe), true);
}

const TWindowClass& TFImportaTechData::Classe() {
    using T = TFImportaTechData;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaTechData", zel::forms::U_FImportaTechData, "TShapedForm");
        c.On("ApriClick", &T::ApriClick).On("FormClose", &T::FormClose);
        c.Component("Apri", &T::Apri).Component("LabFile", &T::LabFile).Component("DsAnteprima", &T::DsAnteprima)
            .Component("Anteprima", &T::Anteprima);
        return c;
    }();
    return c;
}

TFImportaTechData::TFImportaTechData(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TFImportaTechData::~TFImportaTechData() {
    if (DsAnteprima) DsAnteprima->SetDataSet(nullptr);
}

void TFImportaTechData::ApriClick() {
    TOpenDialog d(nullptr);
    d.SetFilter("Fogli e testi|*.csv;*.txt;*.xls;*.xlsx;*.ods|Tutti i file|*");
    if (!d.Execute()) return;
    TFoglio foglio;
    try {
        foglio = LeggiFoglio(d.FileName());
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Non riesco ad importare !\n") + e.what());
        return;
    }
    std::size_t colonne = 0;
    // The widest row decides the number of columns; shorter rows end in empty values, because v
    // below starts with colonne of them.
    for (const auto& r : foglio) colonne = std::max(colonne, r.size());
    zel::db::FieldDefs campi;
    for (std::size_t c = 0; c < colonne; ++c) campi.push_back({"C" + std::to_string(c + 1), zel::db::FieldType::String, 0});
    auto righe = std::make_unique<zel::db::Dataset>(campi);
    // The heading line is not counted: 120 lines give 119 rows, of which 50 are shown while the
    // caption says 119. The test for an empty file keeps the unsigned subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(foglio.empty() ? 0 : foglio.size() - 1, kRigheAnteprima);
    for (std::size_t r = 1; r <= n; ++r) {
        std::vector<zel::db::Value> v(colonne);
        for (std::size_t c = 0; c < foglio[r].size(); ++c) v[c] = foglio[r][c];
        righe->LoadRow(std::move(v));
    }
    righe->First();
    // The source must let go of the old dataset before righe_ is reassigned, which destroys it.
    DsAnteprima->SetDataSet(nullptr);
    Anteprima->ClearColumns();
    // For an empty file colonne is 0, so foglio[0] is not touched.
    for (std::size_t c = 0; c < colonne; ++c)
        Anteprima->AddColumn("C" + std::to_string(c + 1), c < foglio[0].size() ? foglio[0][c] : std::string(), 100);
    righe_ = std::move(righe);
    DsAnteprima->SetDataSet(righe_.get());
    LabFile->SetCaption(d.FileName() + "  (righe: " + std::to_string(foglio.empty() ? 0 : foglio.size() - 1) + ")");
}

void TFImportaTechData::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
