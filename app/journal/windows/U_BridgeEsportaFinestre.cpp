/*
 * Exports journal entries of a chosen period to files for two external accounting programs, and
 * registers the export and import windows by name. TFBridgeEsporta holds what the two export
 * windows share: saved settings, period list, date check, saving and marking. Each derived
 * constructor loads its own layout and then calls Prepara, which needs the controls to exist. An
 * export checks the period, builds the records in a read transaction, shows warnings and a
 * preview, and finally hands a save function to SalvaEMarca. Entries are marked as exported only
 * after that function reports success.
 */
#include "app/journal/windows/U_BridgeEsportaFinestre.h"

#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/journal/windows/U_BridgeFinestra.h"
#include "app/journal/windows/U_ImportaDocumentiMelvaniFinestra.h"
#include "app/journal/windows/U_ImportaBrenzoloFinestra.h"
#include "app/journal/windows/U_importaQuilvaneFinestra.h"
#include "app/core/U_GlobaliDB.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_Bridge_TeamSystem)
ZEL_FORM(U_Bridge_OSRA)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate =
    (RegisterWindowClass(&TFBridge_TeamSystem::Classe), RegisterWindowClass(&TFBridge_OSRA::Classe), true);

const char* const kFinoAOggi = "Fino a oggi";

// The handlers and controls of the shared part, bound on the window's own class.
template <class T>
void Comuni(TWindowClassOf<T>& c) {
    // A pointer to an inherited member has the base class's type, not T's. The casts turn it into
    // a member pointer of T, which is the type the window class table is built for.
    c.On("FormKeyDown", static_cast<void (T::*)(Word&, TShiftState)>(&T::FormKeyDown))
        .On("FormClose", static_cast<void (T::*)(TCloseAction&)>(&T::FormClose))
        .On("cxDatePropertiesEditValueChanged", static_cast<void (T::*)()>(&T::cxDatePropertiesEditValueChanged))
        .On("cxImpostazioniClick", static_cast<void (T::*)()>(&T::cxImpostazioniClick))
        .On("cxEsportaClick", static_cast<void (T::*)()>(&T::cxEsportaClick));
    c.Component("CosaEsportare", static_cast<TComboBox* T::*>(&T::CosaEsportare))
        .Component("FiltroDate", static_cast<TComboBox* T::*>(&T::FiltroDate))
        .Component("Dal", static_cast<TEdit* T::*>(&T::Dal))
        .Component("Al", static_cast<TEdit* T::*>(&T::Al))
        .Component("Cartella", static_cast<TEdit* T::*>(&T::Cartella))
        .Component("cxEsporta", static_cast<TButton* T::*>(&T::cxEsporta))
        .Component("cxImpostazioni", static_cast<TButton* T::*>(&T::cxImpostazioni));
}

std::string Righe(const std::vector<std::string>& righe) {
    std::string t;
    // The records are in code page 1252 and are converted for display only; the save functions
    // receive them unconverted.
    for (const std::string& r : righe) t += zel::Cp1252ToUtf8(r) + "\r\n";
    return t;
}
}  // namespace

void RegistraFinestreBridge() {
    // The environment is fetched when a window is created, not at registration, so registering the
    // names does not depend on it.
    RegistraFinestra("TFBridge", [](TComponent* owner) -> TForm* { return new TFBridge(owner, AmbientePrimaNota().Record); });
    RegistraFinestra("TFBridge_TeamSystem",
                     [](TComponent* owner) -> TForm* { return new TFBridge_TeamSystem(owner, AmbientePrimaNota()); });
    RegistraFinestra("TFBridge_OSRA", [](TComponent* owner) -> TForm* { return new TFBridge_OSRA(owner, AmbientePrimaNota()); });
    RegistraFinestra("TFImportaDocumentiMelvani", [](TComponent* owner) -> TForm* {
        return new TFImportaDocumentiMelvani(owner, AmbientePrimaNota().Record, CartellaProgramma() + "melvani.ini");
    });
    RegistraFinestra("TFimportaQuilvane", [](TComponent* owner) -> TForm* {
        const TAmbientePrimaNota& a = AmbientePrimaNota();
        TAmbienteQuilvane q;
        q.Record = a.Record;
        // Without a company folder there is no settings file (never one in the working directory).
        q.FileScuole = [c = a.CartellaAzienda] {
            // A callback that is not set counts as an empty folder and so gives no file name
            // either.
            const std::string cartella = c ? c() : std::string();
            return cartella.empty() ? std::string() : cartella + kFileScuole;
        };
        // The callback is copied into the lambda and called on each use, so the value follows
        // whatever database variables are current; without them it is 0.
        q.RLiva = [v = a.VariabiliDB] {
            TVariabiliDB* d = v ? v() : nullptr;
            return d ? d->RLiva() : 0;
        };
        return new TFimportaQuilvane(owner, q);
    });
    RegistraFinestra("TFImportaBrenzolo",
                     [](TComponent* owner) -> TForm* { return new TFImportaBrenzolo(owner, AmbientePrimaNota().Record); });
}

// ---------------------------------------------------------------- shared part

TFBridgeEsporta::TFBridgeEsporta(TComponent* AOwner, const TAmbientePrimaNota& amb, TBridge ponte)
    : TShapedForm(AOwner), amb_(amb), ponte_(ponte) {
    (void)registrate;
}

// Called by the derived constructors after LoadForm and not by the base constructor, which runs
// before any control exists.
void TFBridgeEsporta::Prepara() {
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // If no settings row is found, or the read fails with a warning, riga_ keeps its
            // defaults and the window still opens.
            if (auto r = LeggiBridge(tr, ponte_)) riga_ = *r;
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    const TImpostazioniPN imp = amb_.Impostazioni ? amb_.Impostazioni() : TImpostazioniPN{};
    const zel::TDateTime oggi = zel::Date();
    // Without a configured fiscal year, the current calendar year stands in, from 1 January to 31
    // December.
    inizio_ = imp.InizioEsercizio.value_or(zel::EncodeDate(zel::YearOf(oggi), 1, 1));
    fine_ = imp.FineEsercizio.value_or(zel::EncodeDate(zel::YearOf(oggi), 12, 31));
    CosaEsportare->SetItemIndex(VoceCosaEsportare(riga_.MODALITA));
    Cartella->SetText(riga_.DIR_SALVATAGGIO);
    FiltroDate->Items().Add(kFinoAOggi);
    for (const TPeriodo& p : EsercizioMesiCorrente().Righe)
        if (p.TIPO != 'S') FiltroDate->Items().Add(p.ETICHETTA);
    FiltroDate->SetItemIndex(0);
    cxDatePropertiesEditValueChanged();
}

int TFBridgeEsporta::Modalita() const {
    const int i = CosaEsportare->ItemIndex();
    // The position is an index into a table of five values; no selection or a position beyond them
    // gives 0.
    return i >= 0 && i < 5 ? kValoriCosaEsportare[i] : 0;
}

bool TFBridgeEsporta::Periodo(zel::TDateTime& dal, zel::TDateTime& al) const {
    // The second date is not parsed when the first fails, so the outputs may be used only after a
    // true result.
    if (zel::TryStrToDate(zel::Trim(Dal->Text()), dal) && zel::TryStrToDate(zel::Trim(Al->Text()), al)) return true;
    MessaggioAttenzione("Date non valide: " + Dal->Text() + " - " + Al->Text());
    return false;
}

void TFBridgeEsporta::Mostra(const std::vector<std::string>& avvisi, const std::string& titolo) {
    if (avvisi.empty()) return;
    std::string t = titolo;
    for (const std::string& a : avvisi) t += a + "\r\n";
    MessaggioAttenzione(t);
}

void TFBridgeEsporta::SalvaEMarca(const std::function<bool(const std::string&)>& salva, const std::vector<int>& ID_PN) {
    std::string cartella = Cartella->Text();
    try {
        // A false result ends the export without marking any entry and without a message from
        // here.
        if (!salva(cartella)) return;
    } catch (const std::exception& ex) {
        MessaggioAttenzione(std::string("Errore nel salvataggio dei Files:\r\n") + ex.what());
        return;
    }
    try {
        // Marking comes after saving, so a failed save leaves the entries unmarked. If the marking
        // itself fails, the files are already written, hence the message about them still follows.
        MarcaEsportate(amb_.Record, ID_PN);
    } catch (const std::exception& ex) {
        MessaggioAttenzione(ex.what());
    }
    // The slash is added for the message only; the save function was given the folder as typed.
    if (!cartella.empty() && cartella.back() != '/') cartella += '/';
    ShowMessage("Files salvati in: \r\n" + cartella);
}

void TFBridgeEsporta::cxDatePropertiesEditValueChanged() {
    const int i = FiltroDate->ItemIndex();
    // The first item, or no selection, runs from the start of the fiscal year to today.
    if (i <= 0) {
        Dal->SetText(zel::DateToStr(inizio_));
        Al->SetText(zel::DateToStr(zel::Date()));
        return;
    }
    int k = 0;
    for (const TPeriodo& p : EsercizioMesiCorrente().Righe) {
        if (p.TIPO == 'S') continue;
        // Counts only the rows that were listed. With an 'S' row first and two others after it,
        // item 2 is the third row of the period table. If the count never reaches the item, the
        // dates stay as they are.
        if (++k == i) {
            Dal->SetText(zel::DateToStr(p.DAL));
            Al->SetText(zel::DateToStr(p.AL));
            return;
        }
    }
}

void TFBridgeEsporta::cxImpostazioniClick() { ApriMappeBridge(static_cast<int>(ponte_)); }

void TFBridgeEsporta::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFBridgeEsporta::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- TeamSystem

const TWindowClass& TFBridge_TeamSystem::Classe() {
    using T = TFBridge_TeamSystem;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBridge_TeamSystem", zel::forms::U_Bridge_TeamSystem, "TShapedForm");
        Comuni(c);
        c.Component("cxLast", &T::cxLast).Component("Lista", &T::Lista);
        return c;
    }();
    return c;
}

TFBridge_TeamSystem::TFBridge_TeamSystem(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : TFBridgeEsporta(AOwner, amb, brTeamSystem) {
    LoadForm(*this, Classe());
    // Shown only when a debug callback is set and returns true.
    cxLast->SetVisible(amb_.Debug && amb_.Debug());
    Prepara();
}

void TFBridge_TeamSystem::cxEsportaClick() {
    // Every code must be there and be a number before anything is built.
    const std::string mancano = PreControlloTeamSystem(amb_.Record, [](const std::string& t) { MessaggioAttenzione(t); });
    if (!mancano.empty()) {
        MessaggioAttenzione(mancano);
        auto* m = dynamic_cast<TFBridge*>(IstanzaFinestra("TFBridge"));
        // An open settings window is brought up again only if it belongs to this bridge; otherwise
        // one is opened for it.
        if (m && m->ID_BRIDGE() == static_cast<int>(brTeamSystem)) m->Show();
        else ApriMappeBridge(static_cast<int>(brTeamSystem));
        return;
    }
    zel::TDateTime dal, al;
    if (!Periodo(dal, al)) return;
    // The preview is emptied before building, so after an error it does not show the records of an
    // earlier run.
    Lista->Lines().Clear();
    TEsitoTeamSystem e;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            e = CostruisciTeamSystem(tr, riga_.DITTA, dal, al, Modalita());
        });
    } catch (const std::exception& ex) {
        MessaggioAttenzione(ex.what());
        return;
    }
    Mostra(e.Avvisi);
    // Rejected entries do not stop the export; they are reported and the remaining records go on
    // to be saved.
    Mostra(e.Rifiutate, "Scritture non esportate, non entrano nel tracciato:\r\n");
    Lista->SetText(Righe(e.Record));
    // Shows the ID of the last entry in the export, and keeps the earlier text when nothing was
    // exported.
    if (!e.ID_PN.empty()) cxLast->SetText(std::to_string(e.ID_PN.back()));
    // An empty result from the save counts as not saved, so the entries in e.ID_PN are not marked.
    SalvaEMarca([&](const std::string& cartella) { return !SalvaTRAF2000(cartella, dal, al, e.Record).empty(); },
                e.ID_PN);
}

// ---------------------------------------------------------------- OSRA

const TWindowClass& TFBridge_OSRA::Classe() {
    using T = TFBridge_OSRA;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBridge_OSRA", zel::forms::U_Bridge_OSRA, "TShapedForm");
        Comuni(c);
        c.Component("Pagine", &T::Pagine).Component("MemoMOVIM", &T::MemoMOVIM).Component("MemoIVAMOV", &T::MemoIVAMOV)
            .Component("MemoFORSISP", &T::MemoFORSISP).Component("MemoCLISISP", &T::MemoCLISISP);
        return c;
    }();
    return c;
}

TFBridge_OSRA::TFBridge_OSRA(TComponent* AOwner, const TAmbientePrimaNota& amb) : TFBridgeEsporta(AOwner, amb, brOSRA) {
    LoadForm(*this, Classe());
    try {
        // The company's identity is read once at opening and used by each export. If reading it
        // fails, a warning appears and az_ keeps its defaults.
        if (amb_.IdentitaAzienda) az_ = amb_.IdentitaAzienda();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Prepara();
}

void TFBridge_OSRA::cxEsportaClick() {
    zel::TDateTime dal, al;
    if (!Periodo(dal, al)) return;
    // The four previews are emptied first, so a failed build leaves them blank.
    for (TMemo* m : {MemoMOVIM, MemoIVAMOV, MemoFORSISP, MemoCLISISP}) m->Lines().Clear();
    TEsitoOSRA e;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The fiscal year's bounds go in beside the chosen period, because dal and al may
            // cover just a part of it.
            e = CostruisciOSRA(tr, az_, inizio_, fine_, dal, al, Modalita());
        });
    } catch (const std::exception& ex) {
        MessaggioAttenzione(ex.what());
        return;
    }
    Mostra(e.Avvisi);
    MemoMOVIM->SetText(Righe(e.MOVIM));
    MemoIVAMOV->SetText(Righe(e.IVAMOV));
    MemoFORSISP->SetText(Righe(e.FORSISP));
    MemoCLISISP->SetText(Righe(e.CLISISP));
    SalvaEMarca([&](const std::string& cartella) { return SalvaOSRA(cartella, e); }, e.ID_PN);
}

}  // namespace zelvora
