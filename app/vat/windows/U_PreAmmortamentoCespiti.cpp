/*
 * Previews the depreciation entries and writes them after a confirmation. GeneraAnteprima computes
 * the rows up to the end of the fiscal year and keeps them twice: in scritture_, which the
 * read-only grid shows, and in righe_, which Scrivi later writes. The two must therefore be filled
 * and emptied together. After the confirmation, whatever the answer, the asset register is
 * refreshed if it is open and the window closes.
 */
#include "app/vat/windows/U_PreAmmortamentoCespiti.h"

#include "app/core/U_ObjComuni.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionBase.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/windows/U_Cespiti.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_PreAmmortamentoCespiti)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFPreAmmortamentoCespiti::Classe), true);
}  // namespace

void RegistraFinestraPreAmmortamentoCespiti() {
    // Registered under its class name with a factory, so that the window can be created by name
    // with the shared record environment.
    RegistraFinestra("TFPreAmmortamentoCespiti", [](TComponent* owner) -> TForm* {
        return new TFPreAmmortamentoCespiti(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFPreAmmortamentoCespiti::Classe() {
    using T = TFPreAmmortamentoCespiti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPreAmmortamentoCespiti", zel::forms::U_PreAmmortamentoCespiti, "TShapedForm");
        c.On("btnInserisciClick", &T::btnInserisciClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsScritture", &T::DsScritture).Component("gScritture", &T::gScritture)
            .Component("lblInfo", &T::lblInfo).Component("btnInserisci", &T::btnInserisci);
        return c;
    }();
    return c;
}

// The order of these 17 fields is a contract with AppendRecord in GeneraAnteprima, which passes
// its values by position: a field added, removed or moved here needs the same change there.
TFPreAmmortamentoCespiti::TFPreAmmortamentoCespiti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scritture_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                   {"ID_CES", FieldType::Integer},
                                                   {"DATA", FieldType::Date},
                                                   {"DESCRIZIONE", FieldType::String, 50},
                                                   {"CCO1", FieldType::String, 6},
                                                   {"DES1", FieldType::String, 135},
                                                   {"D1", FieldType::Numeric, 0, 4},
                                                   {"A1", FieldType::Numeric, 0, 4},
                                                   {"CCO2", FieldType::String, 6},
                                                   {"DES2", FieldType::String, 135},
                                                   {"D2", FieldType::Numeric, 0, 4},
                                                   {"A2", FieldType::Numeric, 0, 4},
                                                   {"ammDESCRIZIONE", FieldType::String, 200},
                                                   {"ammPERC", FieldType::Numeric, 0, 4},
                                                   {"ammQUOTA", FieldType::Numeric, 0, 4},
                                                   {"ammOPERAZIONE", FieldType::SmallInt},
                                                   {"ammRATA", FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    lblInfo->SetCaption("");
    // The fixed labels of every row, then its values.
    const std::pair<const char*, const char*> etichette[] = {{"DATA", "Data"}, {"DESCRIZIONE", "Causale"},
                                                             {"DES1", "Sottoconto"}, {"D1", "Dare"}, {"A1", "Avere"}};
    for (const auto& [campo, testo] : etichette) {
        TColumn& c = gScritture->AddColumn(campo, testo, 50);
        c.ReadOnly = true;
        // The column is bound to a real field but ignores its value, so each row repeats the
        // label. Every lambda holds its own copy of the text.
        c.OnGetText = [t = std::string(testo)](const zel::db::Field&) { return t; };
    }
    for (const auto& [campo, larghezza] : std::initializer_list<std::pair<const char*, int>>{
             {"DATA", 80}, {"DESCRIZIONE", 200}, {"DES1", 200}, {"D1", 80}, {"A1", 80}, {"DES2", 200}, {"D2", 80}, {"A2", 80}}) {
        TColumn& c = gScritture->AddColumn(campo, campo, larghezza);
        c.ReadOnly = true;
        // Tells amounts from texts by the first letters of the field name: DATA and the DES...
        // fields drop out on their second letter, which leaves D1 and D2. A1 and A2 are the only
        // names here that begin with A; a new column starting with either letter has to be checked
        // against both tests.
        if (campo[0] == 'D' && campo[1] != 'E' && campo[1] != 'A') c.DisplayFormat = ",0.00";
        if (campo[0] == 'A') c.DisplayFormat = ",0.00";
    }
    gScritture->ColumnsChanged();
    DsScritture->SetDataSet(&scritture_);
}

// Detached while scritture_ is still alive, because the members are destroyed before the base
// class.
TFPreAmmortamentoCespiti::~TFPreAmmortamentoCespiti() { DsScritture->SetDataSet(nullptr); }

void TFPreAmmortamentoCespiti::GeneraAnteprima(int P_ID_CES) {
    // Both copies are emptied before anything can fail, so each early return below leaves nothing
    // for Scrivi to write.
    scritture_.EmptyDataSet();
    righe_.clear();
    if (!amb_.Dati) return;
    TAnteprimaAmmortamento a;
    try {
        TSQLQuery q(amb_.Connessione());
        // The fiscal year's end is the date handed to the computation; when it is empty or cannot
        // be read as a date, the preview stays empty.
        const std::string fine = FineEsercizioApp(q);
        zel::TDateTime data{};
        if (fine.empty() || !zel::TryStrToDate(fine, data)) {
            MessaggioAttenzione("Data di fine esercizio mancante o non valida");
            return;
        }
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { a = GeneraAnteprimaAmmortamento(tr, P_ID_CES, data); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (!a.Info.empty()) lblInfo->SetCaption(a.Info);
    // Warnings are shown one by one but do not stop the preview; the computed rows are still
    // listed.
    for (const std::string& avviso : a.Avvisi) MessaggioAttenzione(avviso);
    int id = 0;
    for (const TRigaAnteprimaAmmortamento& r : a.Righe) {
        using zel::db::Value;
        // Each row is a two-line entry: the first account has only its debit D1, the second only
        // its credit A2. A1 and D2 are passed as nulls, so their cells have no amount instead of a
        // zero.
        scritture_.AppendRecord({Value(++id), Value(r.ID_CES), Value(r.DATA), Value(r.DESCRIZIONE), Value(r.CCO1),
                                 Value(r.DES1), Value(r.D1), Value(), Value(r.CCO2), Value(r.DES2), Value(), Value(r.A2),
                                 Value(r.ammDESCRIZIONE), Value(r.ammPERC), Value(r.ammQUOTA),
                                 Value(r.ammOPERAZIONE), Value(r.ammRATA)});
    }
    // Moved only now because the loop above still reads a.Righe.
    righe_ = std::move(a.Righe);
    scritture_.First();
}

// One transaction per asset: its entry, its instalment and its fund stand or fall
// together; the first failure stops the run, the assets written before it stay.
void TFPreAmmortamentoCespiti::Scrivi() {
    // The rows are not removed or marked once written, so a second call would start again from the
    // first one; btnInserisciClick closes the window right after the run.
    for (const TRigaAnteprimaAmmortamento& r : righe_) {
        try {
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { ScriviAmmortamento(tr, r); });
        } catch (const std::exception& e) {
            MessaggioAttenzione("Scrittura dell'ammortamento non riuscita per " + r.DESCRIZIONE + ":\n" + e.what());
            return;
        }
    }
}

void TFPreAmmortamentoCespiti::btnInserisciClick() {
    // Only the answer 1, the "OK" button, starts the writing. Scrivi reports its own failures and
    // returns normally, so the refresh below also happens after a run that stopped halfway.
    if (DialogoMessaggio("Attenzione !", "Procedo con l' inserimento dei dati?", 0, "OK", "Annulla") == 1) Scrivi();
    // With no register open the cast gives null and the refresh is skipped.
    if (auto* reg = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"))) reg->RefreshDati();
    Close();
}

// Enter moves to the next control and Shift+Enter to the previous one; zeroing Key marks the
// keystroke as used.
void TFPreAmmortamentoCespiti::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key != VK_RETURN) return;
    if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    Key = 0;
}

void TFPreAmmortamentoCespiti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
