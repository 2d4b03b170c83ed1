/*
 * Drives a record card: a navigator walks the keys, and the card shows, edits, saves and deletes
 * the record under the current key. Derived cards must call Prepara first, as it builds the
 * navigator and the key query that the other methods use. stato_ decides which commands act and
 * which controls are open, and mostrata_ remembers the key on show so that navigator events do not
 * load it twice. A card given ds and idRisultato also works as a quick insert: after saving it
 * writes the key there and closes.
 */
#include "app/records/windows/U_SchedaBase.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/windows/U_GrigliaAnagrafica.h"
#include "app/records/U_DatiComuni.h"
#include "app/records/windows/U_Importa.h"
#include "app/records/windows/U_LookupScheda.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/records/U_Copiatore.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

namespace {
// A function-local static is built at first use, so the settings can be stored from any start-up
// code whatever the initialisation order.
TAnniSchede& Anni() {
    static TAnniSchede a;
    return a;
}
}  // namespace

void ImpostaAnniSchede(TAnniSchede a) { Anni() = std::move(a); }
const TAnniSchede& AnniSchede() { return Anni(); }

void TSchedaBase::CopiaAltroAnno(int k) {
    const TAnniSchede& a = AnniSchede();
    // Without both callbacks there is no adjacent year to copy to. NoSync is optional: left empty,
    // it counts as false.
    if (!a.Cartella || !a.Percorso) return;
    try {
        CopiaAnnoAdiacente(a.Cartella(), amb_.Connessione().Params(), a.Percorso, a.NoSync && a.NoSync(),
                           [this, k](TCopiatore& c) { return CopiaNuovo(c, k); });
    } catch (const std::exception& e) {
        // The record is saved in this year; the user must know the other year lacks it.
        MessaggioAttenzione("Copia nell'altro anno non riuscita:\n" + std::string(e.what()));
    }
}

// Adds to what the box already holds, so call it once for each box.
void TSchedaBase::ElencoNazioni(TComboBox& box) const {
    std::vector<std::string> nazioni;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { PopolaNazioni(tr, nazioni, 1); });
    for (const std::string& n : nazioni) box.Items().Add(n);
}

TNuovaChiave TSchedaBase::ChiaveAnni(TNuovoID nuovoID, std::string procedura) const {
    // The returned function captures this card and must not outlive it. The year settings are
    // looked up when it runs, not when it is made; without them the key comes from the procedure
    // alone.
    return [this, nuovoID, procedura](zel::db::Transaction& tr) {
        const TAnniSchede& a = AnniSchede();
        if (!a.Cartella || !a.Percorso) return MyDB::Pk(tr, procedura);
        return NuovoIDCartelle(nuovoID, tr, amb_.Connessione().Params(), a.Percorso, a.Cartella(),
                               a.NoSync && a.NoSync(), amb_.Avviso);
    };
}

int NuovoDaTesto(const std::string& lookup, const std::string& chiave, const std::string& testo,
                 const std::function<TSchedaBase*()>& crea, const std::string& campo) {
    if (!ConfermaScheda(TDatiComuni::DomandaNuovo(lookup, testo))) return 0;
    // This one-row dataset is where the card leaves the new key. It is declared before the card,
    // so it outlives it. Refusing the question, getting no card or closing without saving all
    // return 0.
    zel::db::Dataset risultato(zel::db::FieldDefs{{chiave, zel::db::FieldType::Integer}});
    risultato.Append();
    std::unique_ptr<TSchedaBase> f(crea());
    if (!f) return 0;
    f->ds = &risultato;
    f->idRisultato = chiave;
    f->Inserimento();
    // The text goes in after Inserimento(), which prepares the new record and could otherwise
    // overwrite it.
    if (auto* e = f->Find<TCustomEdit>(campo)) e->SetText(testo);
    f->ShowModal();
    const zel::db::Field k = risultato.FieldByName(chiave);
    return k.IsNull() ? 0 : static_cast<int>(k.AsLargeInt());
}

bool ConfermaScheda(const std::string& domanda) {
    return DialogoMessaggio("Attenzione !", domanda, 0, "OK", "Annulla") == 1;
}

TSchedaBase::TSchedaBase(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {}

TSchedaBase::~TSchedaBase() {
    if (NAV) {
        // The card below is gone: the navigator must not call back into it.
        NAV->S->OnDataChange = nullptr;
        NAV->S->OnStateChange = nullptr;
        // cds_ is destroyed right after this body, before the base class frees the navigator it
        // owns, so both references to it are dropped here.
        NAV->S->SetDataSet(nullptr);
        NAV->CDS = nullptr;
    }
}

// Table and key names become part of the SQL text as they stand, so they must be plain
// identifiers; only the key value travels as a parameter.
void TSchedaBase::Prepara(const std::string& tabella, const std::string& chiave, bool perNumero, bool conCancellati) {
    NAV = new TNAV(this);
    NAV->SetParent(this);
    NAV->SetAlign(alTop);
    NAV->SetHeight(40);
    cds_ = std::make_unique<TCdsChiave>(amb_.Connessione(), "select " + chiave + " from " + tabella + " where " +
                                                                 chiave + " = :ID",
                                        "ID");
    NAV->CDS = cds_.get();
    NAV->S->SetDataSet(&cds_->Data());
    NAV->Dati = &amb_.Connessione().Connessione();
    NAV->NAVtabella = tabella;
    NAV->NAVid = chiave;
    NAV->cancellati = conCancellati;
    NAV->Numero = perNumero;
    if (FormMain) NAV->Bmp = FormMain->ZelBmp();
    // The navigator moves by reopening the key query: the card follows it.
    auto segui = [this](TObject*) {
        // Events are ignored while Salvataggio repositions the query, during editing, and when the
        // key has not changed. mostrata_ is set before Mostra, so an event raised while loading
        // finds the same key and stops here.
        if (carica_ || stato_ != stBrowse || Chiave() == mostrata_) return;
        mostrata_ = Chiave();
        Mostra(mostrata_);
    };
    NAV->S->OnDataChange = segui;
    NAV->S->OnStateChange = segui;
    NAV->new_->OnClick = [this](TObject*) { Inserimento(); };
    NAV->Edit->OnClick = [this](TObject*) { Modifica(); };
    NAV->Salva->OnClick = [this](TObject*) { Salvataggio(); };
    NAV->cancella->OnClick = [this](TObject*) { Cancellazione(); };
    // The key query alone would not show what another workstation changed: the card reads its record again.
    NAV->refresh->OnClick = [this](TObject*) {
        if (stato_ != stBrowse) return;
        // The key is usually the same after a refresh, so the check on mostrata_ would skip the
        // reload; Mostra is therefore called directly.
        NAV->RefreshClick();
        mostrata_ = Chiave();
        Mostra(mostrata_);
    };
    // "cerca": the generic search of the table, kind 81; its choice moves the card.
    ricerca_ = zel::db::Dataset(zel::db::FieldDefs{{chiave, zel::db::FieldType::Integer}});
    // The search needs a current record to write its choice into, hence the single appended row.
    ricerca_.Append();
    ricerca_.FieldByName(chiave).SetOnChange([this](zel::db::Field f) {
        if (!f.IsNull()) VaiA(static_cast<int>(f.AsLargeInt()));
    });
    NAV->cerca->OnClick = [this, tabella](TObject*) {
        if (stato_ == stBrowse) ApriRicerca(this, tabella, 81, &ricerca_);
    };
    SetfrmStato(stBrowse);
    NAV->CaricaBmp();
    NAV->Max();
    NAV->apertura();
    mostrata_ = Chiave();
    // Unconditional, so that a table without rows is shown too, with key 0.
    Mostra(mostrata_);
}

void TSchedaBase::ImportaDalNavigatore(int tipoImportazione) {
    NAV->Imbuto->SetVisible(true);
    NAV->CaricaBmpNew();
    NAV->Imbuto->OnClick = [this, tipoImportazione](TObject*) {
        std::unique_ptr<TFImporta> f(
            CreateForm<TFImporta>(nullptr, amb_, static_cast<TTipoImportazione>(tipoImportazione)));
        f->ShowModal();
        // The card is reloaded only while browsing, so an edit in progress is not overwritten by
        // the import.
        if (stato_ == stBrowse) {
            NAV->Max();
            mostrata_ = Chiave();
            Mostra(mostrata_);
        }
    };
}

std::string TSchedaBase::CartellaImmagini() const {
    if (!amb_.BmpDir.empty()) return amb_.BmpDir;
    if (FormMain && FormMain->VarGlob()) return FormMain->VarGlob()->BmpDir();
    return {};
}

bool TSchedaBase::ContrattiAttivi() {
    if (FormMain && FormMain->VariabiliINI()) return FormMain->VariabiliINI()->Contratti();
    return TVariabiliINI(CartellaProgramma()).Contratti();
}

// The table window is created at the first click and reused later, after FiltroCambiato(). A row
// chosen there arrives through VaiA, which ignores it while the card is being edited.
void TSchedaBase::TabellaDalNavigatore(bool fornitori) {
    NAV->Tabella->SetVisible(true);
    NAV->CaricaBmpNew();
    NAV->Tabella->OnClick = [this, fornitori](TObject*) {
        // Beside the card, not over it, so that its export can be used; the card owns it.
        if (!tabella_) tabella_ = CreateForm<TFGrigliaAnagrafica>(this, amb_, fornitori, [this](int k) { VaiA(k); });
        else tabella_->FiltroCambiato();
        // A card shown modally (a quick insert) would leave a table beside it unreachable.
        if (Modal()) {
            if (!tabella_->Visible()) tabella_->ShowModal();
            return;
        }
        tabella_->Show();
        tabella_->BringToFront();
    };
}

void TSchedaBase::ImmagineDalNavigatore(const std::string& prefisso) {
    NAV->Immagine->SetVisible(true);
    NAV->CaricaBmpNew();
    NAV->Immagine->OnClick = [this, prefisso](TObject*) { ApriImmagine(Chiave(), prefisso); };
}

void TSchedaBase::StampaDalNavigatore(const std::string& area, const std::string& caption, const std::string& variabile) {
    NAV->Stampa->OnClick = [this, area, caption, variabile](TObject*) {
        std::vector<std::string> v;
        // The key is read at the click, not when the button is set up: with variabile "ID" and
        // record 12 the report gets "ID=12". An empty variabile passes nothing.
        if (!variabile.empty()) v.push_back(variabile + "=" + std::to_string(Chiave()));
        ApriStampa(area, caption, v);
    };
}

void TSchedaBase::VaiA(int k) {
    if (stato_ != stBrowse || k < 1) return;
    cds_->ApriChiave(k);
    // The key is read back from the dataset instead of trusting k: if no such record exists, the
    // card shows key 0.
    mostrata_ = Chiave();
    Mostra(mostrata_);
}

// Returns 0 for no record, which is why callers treat anything below 1 as nothing to work on.
int TSchedaBase::Chiave() const {
    // The dataset, not the query: it reports the new rows before the query calls itself open.
    if (!cds_ || !cds_->Data().Active() || cds_->Data().IsEmpty()) return 0;
    return static_cast<int>(cds_->Data().Fields(0).AsLargeInt());
}

void TSchedaBase::SetfrmStato(TStato s) {
    // Lookup lists are reloaded on entering edit or insert from a different state, before the
    // controls open; repeating the same state does not read them again.
    if ((s == stEdit || s == stInsert) && s != stato_)
        for (TLookupScheda* l : elenchi_) l->Ricarica();
    stato_ = s;
    StatoCambiato();
}

void TSchedaBase::StatoCambiato() {
    // A closed card is locked like one being browsed. The navigator and the components it owns are
    // skipped below, since their state is not the card's to set.
    const bool browse = stato_ == stBrowse || stato_ == stClose;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c == NAV || (NAV && c->Owner() == NAV)) continue;
        if (auto* e = dynamic_cast<TCustomEdit*>(c)) {
            if (e->Tag() != 1) e->SetReadOnly(browse);  // Tag 1: never typed into
        } else if (auto* cb = dynamic_cast<TComboBox*>(c)) {
            if (cb->Tag() != 1) cb->SetEnabled(!browse);  // Tag 1: a command's choice, not a field
        } else if (auto* ck = dynamic_cast<TCheckBox*>(c)) {
            ck->SetEnabled(!browse);
        }
    }
    for (TPopupScheda* p : popup_) p->SetModifica(!browse);
}

void TSchedaBase::Inserimento() {
    NAV->Modifica();
    // The state changes first, so lists are fresh and controls open when NuovoRecord() fills the
    // blank record.
    SetfrmStato(stInsert);
    NuovoRecord();
}

void TSchedaBase::Modifica() {
    const int k = Chiave();
    // With no record to change, the command becomes an insertion.
    if (k < 1) {
        Inserimento();
        return;
    }
    if (!Modificabile(k)) return;
    NAV->Modifica();
    SetfrmStato(stEdit);
}

void TSchedaBase::Salvataggio() {
    const bool ins = stato_ == stInsert;
    if (stato_ != stEdit && !ins) return;
    // The result steers the rest: negative means not saved, zero means saved with no key to return
    // to, positive is the key to show.
    const int k = SalvaRecord(ins);
    if (k < 0) return;  // the failure was shown; the card stays in edit
    NAV->Naviga();
    // Reopening the query raises navigator events; this flag holds them back until the card itself
    // calls Mostra below.
    carica_ = true;
    if (k > 0) {
        cds_->ApriChiave(k);
    } else {
        cds_->Close();
        NAV->apertura();
    }
    carica_ = false;
    SetfrmStato(stBrowse);
    // Only new records are copied to the other year, and only once the save here has succeeded; a
    // failed copy shows a warning and the card carries on.
    if (ins && k > 0) CopiaAltroAnno(k);
    mostrata_ = k > 0 ? k : 0;
    Mostra(mostrata_);
    if (ds && !idRisultato.empty()) {
        if (k > 0) {
            // A row already in edit or insert, such as the one NuovoDaTesto appends, is written as
            // it is; a browsing one must be put in edit first.
            if (ds->State() != zel::db::DataSetState::Edit && ds->State() != zel::db::DataSetState::Insert) ds->Edit();
            ds->FieldByName(idRisultato).SetValue(zel::db::Value(k));
        }
        SetModalResult(k > 0 ? mrOk : mrCancel);
        Close();
    }
}

void TSchedaBase::Cancellazione() {
    const int k = Chiave();
    // Cancellabile() is asked before the user, so no confirmation is requested for a record that
    // may not go.
    if (k < 1 || stato_ != stBrowse || !Cancellabile(k)) return;
    if (!ConfermaScheda(DomandaCancella())) return;
    CancellaRecord(k);
    // The navigator still stands on the deleted key, so it is moved off before Chiave() is read
    // for the next record to show.
    NAV->spostaCancellato(k);
    NAV->Naviga();
    mostrata_ = Chiave();
    Mostra(mostrata_);
}

// The card edits its controls, never the navigator's dataset: its own state tells editing.
void TSchedaBase::TastoGiu(Word& Key, TShiftState Shift) {
    // Keys may arrive before Prepara has built the navigator.
    if (!NAV) return;
    TastiNavigatore(*this, Key, Shift, stato_ == stEdit || stato_ == stInsert,
                    {NAV->Primo, NAV->precedente, NAV->seguente, NAV->ultimo, NAV->new_, NAV->Edit, NAV->Salva});
}
void TSchedaBase::TastoSu(Word& Key, TShiftState Shift) { NavTastoRilasciato(Key, Shift, NAV, this); }
void TSchedaBase::PuoChiudere(bool& CanClose) {
    // A card opened to return a key may close in any state, and its caller then finds the key
    // field still null; for the others the state decides.
    CanClose = (ds && !idRisultato.empty()) || FormChiudibile(stato_);
}

}  // namespace zelvora

namespace zelvora {
void Focalizza(zel::ui::TWinControl* c) {
    // Accepts null, and skips a control that cannot take the focus at the moment.
    if (c && c->CanFocus()) c->SetFocus();
}
}  // namespace zelvora
