/*
 * Shows the assets of the previous year's database in a grid and copies the ticked ones into the
 * open year. Loading keeps the full records in righe_ and puts a reduced row for each in the
 * in-memory cespiti_. Importing reads the ticks back from cespiti_ and finds the full record by
 * ID_CES. The previous year is reached through a read-only connection that lasts for one AnnoPrima
 * call, while writes go to the open year's connection. The two lists are filled together by
 * btnApriClick and must stay in step.
 */
#include "app/vat/windows/U_CespitiImporta.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionBase.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/windows/U_Cespiti.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CespitiImporta)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression drops the result of the registration and yields true, so initialising this
// constant is what registers the class.
const bool registrata = (RegisterWindowClass(&TFCespitiImporta::Classe), true);
}  // namespace

void RegistraFinestraCespitiImporta() {
    RegistraFinestra("TFCespitiImporta", [](TComponent* owner) -> TForm* {
        return new TFCespitiImporta(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespitiImporta::Classe() {
    using T = TFCespitiImporta;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiImporta", zel::forms::U_CespitiImporta, "TShapedForm");
        c.On("btnApriClick", &T::btnApriClick).On("btnImportaClick", &T::btnImportaClick)
            .On("FormClose", &T::FormClose);
        c.Component("DsCespiti", &T::DsCespiti).Component("btnApri", &T::btnApri)
            .Component("btnImporta", &T::btnImporta).Component("gCespiti", &T::gCespiti);
        return c;
    }();
    return c;
}

TFCespitiImporta::TFCespitiImporta(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cespiti_(zel::db::Dataset::CreateInMemory({{"ID_CES", FieldType::Integer},
                                                 {"DESCRIZIONE", FieldType::String, 20},
                                                 {"P_ID_CES", FieldType::Integer},
                                                 {"IMPORTA", FieldType::SmallInt},
                                                 {"PRESENTE", FieldType::SmallInt}})) {
    (void)registrata;
    // The component pointers are null until the layout is loaded, so the grid and data source can
    // be used only after this call.
    LoadForm(*this, Classe());
    TColumn& d = gCespiti->AddColumn("DESCRIZIONE", "Descrizione cespite", 300);
    d.ReadOnly = true;
    d.Summary = skCount;
    TColumn& p = gCespiti->AddColumn("PRESENTE", "Già presente", 100);
    p.ReadOnly = true;
    // PRESENTE holds 0 or 1, so the sum counts the assets already there: 1, 0, 1 shows 2.
    p.Summary = skSum;
    TColumn& i = gCespiti->AddColumn("IMPORTA", "Importa", 100);
    i.Summary = skSum;
    i.Sorting = false;
    gCespiti->SetFooterVisible(true);
    gCespiti->ColumnsChanged();
    const TVarGlob* g = AmbienteFinestre().VarGlob;
    // The check box goes on the last column, so IMPORTA must remain the last one added.
    caricaCheck(*gCespiti, gCespiti->ColumnCount() - 1, g ? g->ResDir() : std::string());
    DsCespiti->SetDataSet(&cespiti_);
}

// cespiti_ is destroyed before the base class, so the data source must let go of it first.
TFCespitiImporta::~TFCespitiImporta() { DsCespiti->SetDataSet(nullptr); }

bool TFCespitiImporta::AnnoPrima(const std::function<void(zel::db::Transaction&)>& lavoro) {
    try {
        TVarGlob* g = FormMain ? FormMain->VarGlob() : nullptr;
        if (!g || !amb_.Dati) throw std::runtime_error("anno precedente non disponibile");
        TSQLConnection& dati = amb_.Connessione();
        zel::db::ConnectionParams p = dati.Params();
        // The previous year is the data folder with the next higher index: from folder 0 it is
        // folder 1. The other connection parameters are copied from the open year.
        const std::string db = g->dbPath(static_cast<TCartellaDati>(g->CartellaDati() + 1));
        p.database = dati.Risolutore ? dati.Risolutore(db) : db;
        zel::db::Connection c(p);
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        lavoro(tr);
        return true;
    } catch (const std::exception& e) {
        // Exceptions thrown by lavoro end here too, so work that wants its own message must catch
        // inside, as btnImportaClick does.
        MessaggioAttenzione("Impossibile aprire l'archivio\n" + std::string(e.what()));
        return false;
    }
}

void TFCespitiImporta::btnApriClick() {
    // Both lists are emptied before reading, so a failed read leaves no rows of an earlier load.
    cespiti_.EmptyDataSet();
    righe_.clear();
    AnnoPrima([&](zel::db::Transaction& prima) {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& aperto) { righe_ = CespitiAnnoPrima(prima, aperto); });
    });
    for (const TCespiteAnnoPrima& r : righe_)
        cespiti_.AppendRecord({Value(r.ID_CES), Value(r.DESCRIZIONE.substr(0, 20)), Value(r.P_ID_CES), Value(0),
                               Value(r.P_ID_CES >= 1 ? 1 : 0)});
    cespiti_.First();
}

// One transaction per asset: a replaced asset is never left deleted without its copy.
void TFCespitiImporta::btnImportaClick() {
    // A tick still being edited must be posted before the loop moves the cursor.
    if (cespiti_.State() != zel::db::DataSetState::Browse && cespiti_.Active()) cespiti_.Post();
    std::vector<TCespiteAnnoPrima> scelti;
    for (cespiti_.First(); !cespiti_.Eof(); cespiti_.Next()) {
        const zel::db::Field f = cespiti_.FieldByName("IMPORTA");
        if (f.IsNull() || f.AsInteger() != 1) continue;
        const int id = cespiti_.FieldByName("ID_CES").AsInteger();
        for (const TCespiteAnnoPrima& r : righe_)
            if (r.ID_CES == id) scelti.push_back(r);
    }
    std::vector<std::string> aggiunti;
    if (!scelti.empty())
        AnnoPrima([&](zel::db::Transaction& prima) {
            for (const TCespiteAnnoPrima& r : scelti) {
                try {
                    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& aperto) {
                        std::vector<std::string> nuovi;
                        ImportaCespite(prima, aperto, r, nuovi);
                        aggiunti.insert(aggiunti.end(), nuovi.begin(), nuovi.end());
                    });
                } catch (const std::exception& e) {
                    MessaggioAttenzione("Importazione del cespite " + r.DESCRIZIONE + " non riuscita:\n" + e.what());
                    // This leaves the whole loop: if the second of three assets fails, the first
                    // stays imported and the third is not tried.
                    return;
                }
            }
        });
    if (!aggiunti.empty()) {
        std::string m = "Sono stati aggiunti i seguenti sottoconti:\n";
        for (const std::string& a : aggiunti) m += a + "\n";
        Avvisa(amb_.Messaggio, m);
    }
    MessaggioAttenzione("Fatto !");
    if (auto* reg = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"))) reg->RefreshDati();
    // Reloading recomputes PRESENTE and sets each IMPORTA back to 0.
    btnApriClick();
}

void TFCespitiImporta::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
