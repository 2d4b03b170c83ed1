/*
 * Edits one agent's item commissions in a grid over the in-memory dataset righe_. ImpostaAgente
 * sets the agent and loads the rows; after that each posted row is written to the database by
 * ScriviRiga, through BeforePost. A change of ID_AAA fills in the item's codes and name, and
 * emptying one of those texts clears ID_AAA in turn. The flag onArticolo_ keeps these two
 * reactions from feeding each other and silences them during a load. The bulk buttons save the
 * open row, change the database and load the list again.
 */
#include "app/records/windows/U_AgentiProvvArticoli.h"

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

ZEL_FORM(U_AgentiProvvArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFAgentiProvvArticoli::Classe), true);

// A null field reads as 0, which the callers here treat as no id.
int Intero(const zel::db::Dataset& d, const char* campo) {
    const zel::db::Field f = d.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}
}  // namespace

const TWindowClass& TFAgentiProvvArticoli::Classe() {
    using T = TFAgentiProvvArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAgentiProvvArticoli", zel::forms::U_AgentiProvvArticoli, "TShapedForm");
        c.On("CancellaClick", &T::CancellaClick).On("TuttiClick", &T::TuttiClick).On("VendutiClick", &T::VendutiClick)
            .On("CancellaTuttiClick", &T::CancellaTuttiClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lblAgente", &T::lblAgente).Component("btnModifica", &T::btnModifica)
            .Component("btnAggiungi", &T::btnAggiungi).Component("btnSalva", &T::btnSalva)
            .Component("btnCancella", &T::btnCancella).Component("DsArticoli", &T::DsArticoli)
            .Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFAgentiProvvArticoli::TFAgentiProvvArticoli(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::FieldDefs{{"ID_AGENTI_PROVV", FieldType::Integer},
                                {"ID_AAA", FieldType::Integer},
                                {"CODA", FieldType::String, 30},
                                {"CODN", FieldType::String, 30},
                                {"DES", FieldType::String, 200},
                                {"PROVV", FieldType::Numeric, 0, 3}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    Griglia->AddColumn("CODA", "Cod alfa", 110).ReadOnly = true;
    Griglia->AddColumn("CODN", "Cod Num", 110).ReadOnly = true;
    TColumn& des = Griglia->AddColumn("DES", "Articolo", 290);
    des.Summary = skCount;
    Griglia->AddColumn("PROVV", "Provvigione", 80).Alignment = taRightJustify;
    Griglia->SetFooterVisible(true);
    Griglia->ColumnsChanged();
    righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field) { ArticoloScelto(); });
    // An item's code or name emptied by hand leaves the row without its item.
    for (const char* campo : {"CODA", "CODN", "DES"})
        righe_.FieldByName(campo).SetOnChange([this](zel::db::Field f) {
            // Writing 0 runs ArticoloScelto, which blanks the other texts too. With ID_AAA 12,
            // emptying CODA sets ID_AAA to 0 and then clears CODA, CODN and DES; onArticolo_ is
            // true meanwhile, so those writes do not come back here. Text of blanks alone counts
            // as empty.
            if (!onArticolo_ && zel::Trim(f.AsString()).empty()) righe_.FieldByName("ID_AAA").SetValue(Value(0));
        });
    righe_.BeforePost = [this](zel::db::Dataset&) { ScriviRiga(); };
    DsArticoli->SetDataSet(&righe_);
    // Without a main window there is no bitmap source: the edit helper gets a null pointer and
    // ZelBotElimina is skipped.
    TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr;
    navArticoli_ = std::make_unique<TEditSalvaGriglia>(*btnModifica, *btnSalva, btnAggiungi, *DsArticoli, *Griglia, bmp);
    if (bmp) ZelBotElimina(*btnCancella, *bmp);
    // The shared item search in the "Articolo" cell, freed with the window.
    if (TFComuniForm* c = FComuni()) c->RicercaArticolo(this, Griglia, "DES", {});
}

TFAgentiProvvArticoli::~TFAgentiProvvArticoli() {
    // The order matters: the helper built over the buttons, the data source and the grid goes
    // first, then the hook that writes to the database. The data source is detached last, because
    // righe_ is a member and is destroyed right after this body.
    navArticoli_.reset();
    righe_.BeforePost = nullptr;
    if (DsArticoli) DsArticoli->SetDataSet(nullptr);
}

void TFAgentiProvvArticoli::ImpostaAgente(int idAge, const std::string& nome) {
    idAge_ = idAge;
    lblAgente->SetCaption(nome);
    Carica();
}

void TFAgentiProvvArticoli::Carica() {
    DsArticoli->DisableControls();
    // Loading rows must not count as choosing items. The guard lowers the flag and enables the
    // controls again even when the read throws.
    onArticolo_ = true;
    zel::ScopeGuard fine([this] {
        onArticolo_ = false;
        DsArticoli->EnableControls();
    });
    righe_.EmptyDataSet();
    // The values follow the order of the field definitions in the constructor; change both
    // together.
    for (const TProvvArticolo& r : ProvvigioniArticoli(amb_.Connessione(), idAge_))
        righe_.LoadRow({Value(r.ID_AGENTI_PROVV), Value(r.ID_AAA), Value(r.CODA), Value(r.CODN), Value(r.DES),
                        Value(r.PROVV)});
    // Still under the guard, so the controls come back with the first row current.
    righe_.First();
}

void TFAgentiProvvArticoli::ArticoloScelto() {
    // True during a load and while the texts are being written, by this method included.
    if (onArticolo_) return;
    onArticolo_ = true;
    zel::ScopeGuard fine([this] { onArticolo_ = false; });
    const int id = Intero(righe_, "ID_AAA");
    std::string coda, codn, des;
    // With id 0 the three strings stay empty, so the writes below clear the texts of the former
    // item.
    if (id > 0) {
        const TdbArticolo a(amb_, id);
        coda = a.CODA(), codn = a.CODN(), des = a.DES();
    }
    righe_.FieldByName("CODA").SetValue(Value(coda));
    righe_.FieldByName("CODN").SetValue(Value(codn));
    righe_.FieldByName("DES").SetValue(Value(des));
}

void TFAgentiProvvArticoli::ScriviRiga() {
    TProvvArticolo r;
    r.ID_AGENTI_PROVV = Intero(righe_, "ID_AGENTI_PROVV");
    r.ID_AAA = Intero(righe_, "ID_AAA");
    r.DES = zel::Trim(righe_.FieldByName("DES").AsString());
    const zel::db::Field p = righe_.FieldByName("PROVV");
    // An empty commission leaves r.PROVV at its default value.
    if (!p.IsNull()) r.PROVV = p.AsCurrency();
    r.ID_AGENTI_PROVV = SalvaProvvigioneArticolo(amb_.Connessione(), idAge_, r);
    // The id goes back into the row, so a later edit passes it to the save and CancellaClick can
    // find the record.
    righe_.FieldByName("ID_AGENTI_PROVV").SetValue(Value(r.ID_AGENTI_PROVV));
}

bool TFAgentiProvvArticoli::Salvato() {
    // A row still in edit after Salva was not stored; the result is then false and the bulk
    // buttons stop before touching the database.
    if (navArticoli_->InModifica()) navArticoli_->Salva();
    return !navArticoli_->InModifica();
}

void TFAgentiProvvArticoli::CancellaClick() {
    // The question comes last, so it is not asked during an edit or on an empty list.
    if (navArticoli_->InModifica() || righe_.IsEmpty() || !ConfermaScheda("Cancellare articolo selezionato?")) return;
    try {
        // A row with id 0 has no record to delete and is only dropped from the grid. The database
        // goes first: if it refuses, the row stays visible.
        if (const int id = Intero(righe_, "ID_AGENTI_PROVV"); id > 0) CancellaProvvigioneArticolo(amb_.Connessione(), id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Articolo non cancellato:\n") + e.what());
        return;
    }
    righe_.Delete();
}

void TFAgentiProvvArticoli::TuttiClick() {
    if (!Salvato()) return;
    AggiungiTuttiArticoliAgente(amb_.Connessione(), idAge_);
    // The bulk call changes the database, not righe_, so the rows and their ids have to be read
    // again.
    Carica();
}

void TFAgentiProvvArticoli::VendutiClick() {
    if (!Salvato()) return;
    AggiungiArticoliVendutiAgente(amb_.Connessione(), idAge_);
    Carica();
}

void TFAgentiProvvArticoli::CancellaTuttiClick() {
    if (!Salvato()) return;
    CancellaTuttiArticoliAgente(amb_.Connessione(), idAge_);
    Carica();
}

void TFAgentiProvvArticoli::TastoGiu(Word& Key, TShiftState Shift) {
    // Keys belong to the grid while it has the focus or a cell editor is open: Esc there does not
    // close the window and Enter does not leave the grid.
    if (Griglia->Focused() || Griglia->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

}  // namespace zelvora
