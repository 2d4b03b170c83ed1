/*
 * Defines the registry cards for banks, carriers, agents and VAT rates on top of the shared table
 * card. A definition lists the columns of a card, Classe binds the form's events and components to
 * the class, and the constructor assembles the card. The order there matters: key source, form,
 * contacts, lookups and additional fields come before PreparaTabella, which already shows a
 * record; the navigator's buttons follow. From then on the shared code calls the overrides, which
 * set defaults, correct or refuse values before a save, and add writes to its transaction. The
 * agents' card also recalculates, checks and corrects commissions for the whole archive.
 */
#include "app/records/windows/U_SchedeSemplici.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_RegolePagamentiIva.h"
#include "app/records/U_RegoleSchede.h"
#include "app/records/windows/U_AgentiProvvArticoli.h"
#include "app/records/windows/U_AliquoteIvaCassetto.h"
#include "app/records/windows/U_CassettoAgenti.h"
#include "app/records/windows/U_ProvvAgenti.h"
#include "platform/core/Format.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"

ZEL_FORM(U_Banche)
ZEL_FORM(U_Spedizioni)
ZEL_FORM(U_Agenti)
ZEL_FORM(U_AliquoteIva)

#include "app/records/U_Importazioni.h"

namespace zelvora {

using namespace zel::ui;
using T = TTipoColonna;

namespace {
// The comma expression runs the four registrations at program start and ends in true, a value that
// carries no meaning.
const bool registrate = (RegisterWindowClass(&TFBanche::Classe), RegisterWindowClass(&TFSpedizioni::Classe),
                         RegisterWindowClass(&TFAgenti::Classe), RegisterWindowClass(&TFAliquoteIva::Classe), true);

// Binds the events the four forms share, by the handler names the form files use. The contact
// handlers are bound for the VAT card too, where they do nothing because it never calls Contatti.
template <class F>
void Comuni(TWindowClassOf<F>& c) {
    c.On("TastoGiu", &F::TastoGiu).On("TastoSu", &F::TastoSu).On("PuoChiudere", &F::PuoChiudere)
        .On("PaginaClick", &F::PaginaClick).On("RigaEmailClick", &F::RigaEmailClick)
        .On("AggiungiEmailClick", &F::AggiungiEmailClick).On("ModificaEmailClick", &F::ModificaEmailClick)
        .On("EliminaEmailClick", &F::EliminaEmailClick).On("RigaTelefonoClick", &F::RigaTelefonoClick)
        .On("AggiungiTelefonoClick", &F::AggiungiTelefonoClick).On("ModificaTelefonoClick", &F::ModificaTelefonoClick)
        .On("EliminaTelefonoClick", &F::EliminaTelefonoClick);
}

// The pattern keeps two decimals and a leading zero and groups the thousands, so half a unit is
// shown as 0.50 and not as .5.
std::string Soldi(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }

// Column names double as control names: a control in the form must be spelled exactly like its
// column to be filled and saved. N gives the usual order of the records and D marks the deleted
// ones.
TDefinizioneScheda DefBanche() {
    return {"BAN", "ID_BAN", "ID_BAN", "BAN", "AGE",
            {{"N", T::Intero}, {"AGE", T::Testo, 80}, {"INDI", T::Testo, 40}, {"CAP", T::Testo, 5},
             {"LOCALITA", T::Testo, 50}, {"PROV", T::Testo, 2}, {"NAZIONE", T::Testo, 50}, {"PAESE", T::Testo, 2},
             {"CINEURO", T::Testo, 2}, {"CIN", T::Testo, 1}, {"ABI", T::Testo, 5}, {"CAB", T::Testo, 5},
             {"CCORR", T::Testo, 15}, {"BIC", T::Testo, 11}, {"MEMORANDUM", T::Testo}, {"D", T::Intero}}};
}
TDefinizioneScheda DefSpedizioni() {
    return {"SPED", "ID_SPE", "ID_SPE", "SPED", "RAG",
            {{"N", T::Intero}, {"RAG", T::Testo, 60}, {"INDI", T::Testo, 40}, {"CAP", T::Testo, 5},
             {"LOCALITA", T::Testo, 50}, {"PROV", T::Testo, 2}, {"NAZIONE", T::Testo, 50}, {"PIVA", T::Testo, 15},
             {"ALBO", T::Testo, 20}, {"NOTE", T::Testo}, {"D", T::Intero}}};
}
// URAG is left out on purpose: it has no control, and SalvaAncora derives it from RAG.
TDefinizioneScheda DefAgenti() {
    return {"AGENTI", "ID_AGE", "ID_AGE", "AGENTI", "RAG",
            {{"N", T::Intero}, {"RAG", T::Testo, 60}, {"INDI", T::Testo, 40},
             {"CAP", T::Testo, 5}, {"LOCALITA", T::Testo, 50}, {"PROV", T::Testo, 4}, {"NAZIONE", T::Testo, 50},
             {"CFIS", T::Testo, 20}, {"PIVA", T::Testo, 15}, {"PROVV", T::Valuta}, {"BUDGET", T::Valuta},
             {"FATTUR", T::Valuta}, {"PROVM", T::Valuta}, {"PROVL", T::Valuta}, {"MEMORAN", T::Testo},
             {"D", T::Intero}}};
}
// TIVA, SOSTITUZ1, SOSTITUZ2 and ID_PRORATA hold keys of other rows, whatever their column type;
// the constructor gives them lookups.
TDefinizioneScheda DefIva() {
    return {"IVA", "ID_IVA", "ID_IVA", "IVA", "IV_A",
            {{"N", T::Intero}, {"IV_A", T::Testo, 30}, {"ALIVA", T::Valuta}, {"IVAINDETR", T::Valuta},
             {"TIVA", T::Valuta}, {"SOSTITUZ1", T::Valuta}, {"SOSTITUZ2", T::Valuta}, {"DBI", T::Testo, 6},
             {"ESTESA", T::Testo, 100}, {"ARTICOLI", T::Intero}, {"ID_PRORATA", T::Intero}, {"REPARTO", T::Intero},
             {"BOLLO", T::Intero}, {"ADDEBITO", T::Intero}, {"CP", T::Intero}, {"D", T::Intero}}};
}
}  // namespace

// ---------------------------------------------------------------- banks

const TWindowClass& TFBanche::Classe() {
    // Built on the first call and shared by later ones. The inner `c` is a local of the lambda
    // that hides the static one while it is being filled.
    static const TWindowClassOf<TFBanche> c = [] {
        TWindowClassOf<TFBanche> c("TFBanche", zel::forms::U_Banche, "TShapedForm");
        Comuni(c);
        c.On("CodiceCambiato", &TFBanche::CodiceCambiato).On("BicUscita", &TFBanche::BicUscita);
        // These ties let the code use the card's fields in place of a search by name; the fields
        // can be used once LoadForm has run.
        c.Component("AGE", &TFBanche::AGE).Component("ABI", &TFBanche::ABI).Component("CAB", &TFBanche::CAB)
            .Component("BIC", &TFBanche::BIC);
        return c;
    }();
    return c;
}

TFBanche::TFBanche(TComponent* AOwner, const TAmbienteRecord& amb)
    : TSchedaTabella(AOwner, amb, DefBanche(), "Cancellare la banca: ") {
    (void)registrate;
    Riga().ImpostaNuovaChiave(ChiaveAnni(newID_BAN, "ID_BAN"));
    LoadForm(*this, Classe());
    // Comes before PreparaTabella, which opens the card on the last row: without the lists in
    // place that first record would appear without its contacts.
    Contatti("B");
    // Called from this constructor and not from the base's, because virtual calls made while a
    // base is under construction would not reach this class's overrides.
    PreparaTabella();
    ImportaDalNavigatore(static_cast<int>(TTipoImportazione::Banche));
    ImmagineDalNavigatore("BAN");
    StampaDalNavigatore("22", "Report banche");
}

// Serves whichever edit sent the event, and ignores a sender that is not one.
void TFBanche::CodiceCambiato(TObject* Sender) {
    auto* e = dynamic_cast<TEdit*>(Sender);
    if (!e) return;
    const std::string c = SoloCifre(e->Text(), 5);
    // Setting the text can raise the change event again. Writing only when the text differs ends
    // that loop and leaves an accepted text alone.
    if (c != e->Text()) e->SetText(c);
}

// A code that is refused is emptied and the user told; the focus is not held in the box.
void TFBanche::BicUscita() {
    if (!BicValido(BIC->Text())) {
        MessaggioAttenzione("Il codice BIC (Swift) deve essere di almeno 8 caratteri !");
        BIC->SetText("");
    }
}

// Repeats the exit check because a save started from the keyboard may find the focus still in the
// box. It corrects and does not refuse: a bad code is emptied before SalvaRecord takes the values,
// and the bank is saved without it.
bool TFBanche::Controlla() {
    BicUscita();
    return true;
}

// ---------------------------------------------------------------- carriers

const TWindowClass& TFSpedizioni::Classe() {
    static const TWindowClassOf<TFSpedizioni> c = [] {
        TWindowClassOf<TFSpedizioni> c("TFSpedizioni", zel::forms::U_Spedizioni, "TShapedForm");
        Comuni(c);
        c.Component("RAG", &TFSpedizioni::RAG);
        return c;
    }();
    return c;
}

TFSpedizioni::TFSpedizioni(TComponent* AOwner, const TAmbienteRecord& amb)
    : TSchedaTabella(AOwner, amb, DefSpedizioni(), "Cancellare il mezzo di spedizione: ") {
    Riga().ImpostaNuovaChiave(ChiaveAnni(newID_SPE, "ID_SPE"));
    LoadForm(*this, Classe());
    // Contacts are found by letter and key together: carrier 5 under "V" and bank 5 under "B" have
    // the same number but separate contacts.
    Contatti("V");
    PreparaTabella(false);  // carriers follow their keys
    ImmagineDalNavigatore("SPE");
    StampaDalNavigatore("25", "Report Spedizioni");
}

// ---------------------------------------------------------------- agents

const TWindowClass& TFAgenti::Classe() {
    static const TWindowClassOf<TFAgenti> c = [] {
        TWindowClassOf<TFAgenti> c("TFAgenti", zel::forms::U_Agenti, "TShapedForm");
        Comuni(c);
        c.On("PivaUscita", &TFAgenti::PivaUscita).On("SistemaClick", &TFAgenti::SistemaClick)
            .On("ControlloClick", &TFAgenti::ControlloClick).On("CorreggiRigheClick", &TFAgenti::CorreggiRigheClick)
            .On("CorreggiTotaliClick", &TFAgenti::CorreggiTotaliClick).On("ProvvAgentiClick", &TFAgenti::ProvvAgentiClick)
            .On("AggiungiCampiClick", &TFAgenti::AggiungiCampiClick);
        c.Component("RAG", &TFAgenti::RAG).Component("PIVA", &TFAgenti::PIVA)
            .Component("lblControllo", &TFAgenti::lblControllo).Component("lbRighe", &TFAgenti::lbRighe)
            .Component("lbTotali", &TFAgenti::lbTotali).Component("sbAggiuntivi", &TFAgenti::sbAggiuntivi);
        return c;
    }();
    return c;
}

TFAgenti::TFAgenti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TSchedaTabella(AOwner, amb, DefAgenti(), "Cancellare l'agente: ") {
    Riga().ImpostaNuovaChiave(ChiaveAnni(newID_AGE, "ID_AGE"));
    LoadForm(*this, Classe());
    // The country names are offered only when the form has this box as a combo; the card works
    // without it.
    if (auto* nazione = dynamic_cast<TComboBox*>(FindComponent("NAZIONE"))) ElencoNazioni(*nazione);
    Contatti("A");
    // Must exist before PreparaTabella, because Mostra uses it without a null test and is called
    // as soon as the first record is shown.
    aggiuntivi_ = std::make_unique<TAggiuntiviScheda>(this, sbAggiuntivi, amb.Connessione(), "AGENTI_AGG", "ID_AGENTI_AGG", "ID_AGE");
    PreparaTabella();
    // "Tabella": the agent's own commissions on items.
    NAV->Tabella->SetVisible(true);
    NAV->CaricaBmpNew();
    NAV->Tabella->OnClick = [this](TObject*) {
        // The key is read at the click, so the window follows the record then in view. An empty
        // card has key 0 and opens nothing.
        if (Chiave() < 1) return;
        std::unique_ptr<TFAgentiProvvArticoli> f(CreateForm<TFAgentiProvvArticoli>(nullptr, Ambiente()));
        f->ImpostaAgente(Chiave(), RAG->Text());
        f->ShowModal();
    };
    ImmagineDalNavigatore("AGE");
    StampaDalNavigatore("21", "Report AGENTI");
    NAV->cassetto->OnClick = [this](TObject*) {
        std::unique_ptr<TFCassettoAgenti> f(CreateForm<TFCassettoAgenti>(nullptr, Ambiente()));
        f->ShowModal();
    };
}

void TFAgenti::AggiungiCampiClick() { ApriCampiAggiuntivi("AGENTI"); }

// The agents' print window goes with the card.
TFAgenti::~TFAgenti() { ChiudiFinestra("Report AGENTI"); }

void TFAgenti::PivaUscita() {
    // Leaving the box while browsing must not rewrite the number or raise warnings about a record
    // nobody is changing.
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    const std::string n =
        ControllaPartitaIva(PIVA->Text(), [](const std::string&, const std::string& t) { MessaggioAttenzione(t); });
    // The result is written back before it is tested, so an empty result also empties the box;
    // there is then nothing to search for.
    PIVA->SetText(n);
    if (n.empty()) return;
    bool doppio = false;
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
        // Blanks and case do not count: "it 0123" matches "IT0123". The agent's own row is
        // excluded, or a saved agent would be its own duplicate, and so are rows flagged deleted.
        // One hit is enough, hence first 1.
        zel::db::Statement st(tr,
                              "select first 1 ID_AGE from AGENTI where upper(replace(PIVA, ' ', '')) = "
                              "upper(replace(:P, ' ', '')) and ID_AGE <> :ID and coalesce(D, 0) = 0");
        st.Set("P", n).Set("ID", Riga().ID());
        doppio = st.Next();
    });
    // A duplicate is only a warning, given after the read has finished, and the number stays in
    // the box.
    if (doppio)
        MessaggioAttenzione("Esistono già altri agenti con la stessa partita iva. Puoi verificarli con il pulsante ricerca.");
}

// Runs the exit check again for a save made from within the box. It returns true even for a
// duplicate number, so the agent can still be saved.
bool TFAgenti::Controlla() {
    PivaUscita();
    return true;
}

void TFAgenti::SalvaAncora(zel::db::Transaction& tr, int id) {
    // The duplicate-name search reads the upper-case name.
    zel::db::Statement st(tr, "update AGENTI set URAG = upper(trim(RAG)) where ID_AGE = :ID");
    // The statement runs after the row is written and so reads the RAG just saved: " Rossi " gives
    // "ROSSI".
    st.Set("ID", id);
    st.Execute();
    // The additional fields use the same transaction, so they are never kept for an agent whose
    // own row was undone.
    aggiuntivi_->Salva(tr, id);
}

// The additional fields follow the row to the same key; without this they would still show the
// previous agent's values.
void TFAgenti::Mostra(int k) {
    TSchedaTabella::Mostra(k);
    aggiuntivi_->Mostra(k);
}

void TFAgenti::ProvvAgentiClick() {
    std::unique_ptr<TFProvvAgenti> f(CreateForm<TFProvvAgenti>(nullptr, Ambiente()));
    f->ShowModal();
}

// Works on the whole archive: the routine gets the connection and no agent key, whichever agent is
// shown.
void TFAgenti::SistemaClick() {
    if (!ConfermaScheda("Questa operazione ricalcolerà le provvigioni ")) return;
    try {
        SistemaProvvigioni(Ambiente().Connessione());
    } catch (const std::exception& e) {
        // The failure is reported here and the return skips the closing message, which would
        // otherwise announce totals that were not calculated.
        MessaggioAttenzione(std::string("Provvigioni non ricalcolate:\n") + e.what());
        return;
    }
    MessaggioAttenzione("Calcolati i totali !");
}

// Compares stored commissions with calculated ones, per line and per document total, and lists the
// differences as stored -> calculated, for example "12.00 -> 10.50". Both results are kept in the
// card because the two correction buttons work from them.
void TFAgenti::ControlloClick() {
    righe_ = RigheProvvErrate(Ambiente().Connessione());
    totali_ = TotaliProvvErrati(Ambiente().Connessione());
    lbRighe->Items().Clear();
    for (const TRigaProvvErrata& r : righe_)
        lbRighe->Items().Add(r.Documento + "  " + r.Articolo + "  " + Soldi(r.Prov) + " -> " + Soldi(r.ProvCalc));
    lbTotali->Items().Clear();
    for (const TTotaleProvvErrato& t : totali_)
        lbTotali->Items().Add(t.Documento + "  " + Soldi(t.TotProv) + " -> " + Soldi(t.CalcProv));
    lblControllo->SetCaption(righe_.empty() && totali_.empty() ? "Non ci sono errori" : "Ci sono errori !");
}

// Corrects the lines found by the last check; before a first check the list is empty. The new
// check shows what is left and also reads the totals again, so correcting the totals afterwards
// starts from the corrected lines.
void TFAgenti::CorreggiRigheClick() {
    CorreggiRigheProvv(Ambiente().Connessione(), righe_);
    ControlloClick();
}

// Uses the totals of the last check and then checks again, so a second press does not work from
// differences already corrected.
void TFAgenti::CorreggiTotaliClick() {
    CorreggiTotaliProvv(Ambiente().Connessione(), totali_);
    ControlloClick();
}

// ---------------------------------------------------------------- VAT rates

const TWindowClass& TFAliquoteIva::Classe() {
    static const TWindowClassOf<TFAliquoteIva> c = [] {
        TWindowClassOf<TFAliquoteIva> c("TFAliquoteIva", zel::forms::U_AliquoteIva, "TShapedForm");
        Comuni(c);
        // One handler serves both percentage boxes and tells them apart by the sender.
        c.On("PercentualeUscita", &TFAliquoteIva::PercentualeUscita);
        c.Component("IV_A", &TFAliquoteIva::IV_A).Component("ALIVA", &TFAliquoteIva::ALIVA)
            .Component("IVAINDETR", &TFAliquoteIva::IVAINDETR);
        return c;
    }();
    return c;
}

TFAliquoteIva::TFAliquoteIva(TComponent* AOwner, const TAmbienteRecord& amb)
    : TSchedaTabella(AOwner, amb, DefIva(), "Cancellare l'aliquota iva: ") {
    Riga().ImpostaNuovaChiave(ChiaveAnni(newID_IVA, "ID_IVA"));
    LoadForm(*this, Classe());
    // The lookups must be known before PreparaTabella shows the first record, or their boxes would
    // be filled with bare keys. This card calls no Contatti, so its contact lists stay null.
    Lookup("TIVA", TElenco::NatureIva);
    Lookup("SOSTITUZ1", TElenco::IvaArticoli);
    Lookup("SOSTITUZ2", TElenco::Iva);
    // The shared pro-rata list is read again each time a card opens.
    Lookup("ID_PRORATA", [] {
        std::vector<TVoceElenco> voci;
        // The modules are looked up at each reading and not captured, so the list is simply empty
        // while they are not there.
        if (TModuliCondivisi* m = ModuliCondivisi()) {
            m->DatiComuni().CaricaProRata();
            for (const TVoce& v : m->DatiComuni().LkProRata) voci.push_back({v.Valore, v.Descrizione});
        }
        return voci;
    });
    PreparaTabella();
    StampaDalNavigatore("36", "Report Aliquote iva");
    NAV->cassetto->OnClick = [this](TObject*) {
        std::unique_ptr<TFAliquoteIvaCassetto> f(CreateForm<TFAliquoteIvaCassetto>(nullptr, Ambiente()));
        f->ShowModal();
    };
}

// The key alone decides whether a rate is locked. Cancellabile asks the same question, so a rate
// that cannot be changed cannot be deleted either.
bool TFAliquoteIva::Modificabile(int k) {
    if (!AliquotaBloccata(k)) return true;
    MessaggioAttenzione("Impossibile modificare questa aliquota iva!");
    return false;
}

bool TFAliquoteIva::Cancellabile(int k) {
    if (!AliquotaBloccata(k)) return true;
    MessaggioAttenzione("Impossibile cancellare questa aliquota iva!");
    return false;
}

// Runs between the loading of the empty row and Riempi, so the values set here are what the user
// first sees.
void TFAliquoteIva::Predefiniti() {
    TRigaScheda& r = Riga();
    // These columns start at an explicit 0 and not at null.
    for (const char* c : {"IVAINDETR", "TIVA", "ALIVA", "CP", "REPARTO", "ID_PRORATA", "BOLLO"})
        r.Set(c, zel::db::Value(0));
    r.Set("ARTICOLI", zel::db::Value(1));
    // Relies on N being set already when the defaults are applied: a new rate with N 12 gets "ES
    // 12".
    r.SetTesto("DBI", "ES " + r.Testo("N"));
}

// Returns false only for a text that cannot be read as an amount; a missing or blank box is
// accepted as it is. A readable value is brought within the limits and written back in the
// column's format, so the box shows what the save will take.
bool TFAliquoteIva::Percentuale(TEdit* e) {
    if (!e || zel::Trim(e->Text()).empty()) return true;
    zel::Currency v;
    if (!ImportoDaCasella(*e, v)) return false;
    e->SetText(TestoValore(zel::db::Value(LimitaPercentualeIva(v)), TTipoColonna::Valuta));
    return true;
}

// The result is ignored here: leaving the box does not hold the user back, and an unreadable value
// is refused at the save.
void TFAliquoteIva::PercentualeUscita(TObject* Sender) { Percentuale(dynamic_cast<TEdit*>(Sender)); }

// An unreadable value in either box stops the save. When ALIVA fails, IVAINDETR is not looked at
// until the next try.
bool TFAliquoteIva::Controlla() { return Percentuale(ALIVA) && Percentuale(IVAINDETR); }

}  // namespace zelvora

namespace zelvora {
// The cards differ only in the copier routine for their table; its result goes back to the shared
// code unchanged.
bool TFBanche::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaBanca(k); }
bool TFSpedizioni::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaVettore(k); }
bool TFAgenti::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaAgente(k); }
bool TFAliquoteIva::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaAliquotaIva(k); }
}  // namespace zelvora
