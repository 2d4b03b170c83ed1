/*
 * Builds FatturaPA files through the builder window and creates self-invoices without it.
 * ImpostaGeneratoreFatturaPA must first supply the writer; without one the build stops with a
 * message or an exception. CreaFatturaPA opens the window and calls its FatturaPA method, which
 * checks the schema, prepares the options and the questions, runs the writer and fills the memos
 * with the outcome. The two self-invoice functions share the same writer and schema check, then
 * refresh the send/receive window when it is open.
 */
#include "app/einvoice/windows/U_FFatturaPA.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/einvoice/U_FatturaDocumento.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/einvoice/S_SchemaFatturaPA.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/einvoice/windows/U_MsgDlgTD21.h"
#include "app/reports/windows/U_NumScontrino.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FFatturaPA)

namespace zelvora {

using namespace zel::ui;

TFFatturaPA* FFatturaPA = nullptr;

namespace {

const bool registrata = (RegisterWindowClass(&TFFatturaPA::Classe), true);

// One set for the whole program, replaced as a unit by ImpostaGeneratoreFatturaPA.
struct Impostazioni {
    // May be empty, and may also return null. Callers test both, since calling an empty
    // std::function throws.
    TGeneratoreFatturaPA generatore;
    // Where Zelvora.ini and Intermediario.xml are looked for. When empty, neither path is built.
    std::string cartellaProgramma;
    // Makes CreaFatturaPA leave the window on screen after a build instead of closing it.
    bool debug = false;
};
// A function static exists from its first use, whatever the order in which the program's other
// statics are initialised.
Impostazioni& Imp() {
    static Impostazioni i;
    return i;
}

// A file that cannot be opened reads as empty text, so without Intermediario.xml the second memo
// is simply blank.
std::string LeggiTesto(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// FatturaPA picks the IBAN warnings out of the outcome by this beginning. It has to match the
// writer's wording exactly, or the message box no longer appears.
const char* const AvvisoIban = "Attenzione l'IBAN";

// The official schema where the check reads it: fetched, with the user's consent,
// when missing. False with the reason and what to do by hand when it is not there.
bool SchemaPronto(const std::string& schema, std::string& motivo) {
    const std::string res = std::filesystem::path(schema).parent_path().string();
    const std::string ini =
        Imp().cartellaProgramma.empty() ? std::string()
                                        : (std::filesystem::path(Imp().cartellaProgramma) / "Zelvora.ini").string();
    const auto file = FileSchemaFatturaPA(ini);
    // Nothing missing: the user is not asked and the network is not touched.
    if (SchemiFatturaPAMancanti(res, file).empty()) return true;
    const std::string istruzioni = IstruzioniSchemaFatturaPA(res, file);
    motivo = "Lo schema ufficiale della fattura elettronica non è installato: senza, la fattura non può essere "
             "controllata e inviata.\n";
    // Tested before the question, so the user is not offered a download that cannot start.
    if (!ConnessoAInternet()) {
        motivo += "Il computer non è collegato a Internet. " + istruzioni;
        return false;
    }
    // 1 is the first button, "Sì"; any other answer counts as a refusal and returns the
    // instructions for doing it by hand.
    if (DialogoMessaggio("Attenzione !",
                         "Lo schema ufficiale della fattura elettronica non è installato in " + res +
                             ".\nScaricarlo ora dai siti che lo pubblicano?",
                         0, "Sì", "No") != 1) {
        motivo += istruzioni;
        return false;
    }
    try {
        // A failed download becomes part of the reason instead of an exception, so callers have
        // just the false result to handle.
        ScaricaSchemiFatturaPA(res, file);
    } catch (const std::exception& e) {
        motivo += std::string("Scaricamento non riuscito: ") + e.what() + ".\n" + istruzioni;
        return false;
    }
    return true;
}

}  // namespace

const TWindowClass& TFFatturaPA::Classe() {
    using T = TFFatturaPA;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFatturaPA", zel::forms::U_FFatturaPA, "TShapedForm");
        c.On("Button1Click", &T::Button1Click).On("FormClose", &T::FormClose);
        c.Component("Barra", &T::Barra).Component("Label1", &T::Label1).Component("Edit1", &T::Edit1)
            .Component("Button1", &T::Button1).Component("Memo1", &T::Memo1).Component("Memo2", &T::Memo2)
            .Component("Memo3", &T::Memo3);
        return c;
    }();
    return c;
}

TFFatturaPA::TFFatturaPA(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The most recently created window is the one the global refers to; the destructor clears it
    // if it still points here.
    FFatturaPA = this;
}

TFFatturaPA::~TFFatturaPA() {
    if (FFatturaPA == this) FFatturaPA = nullptr;
}

// The window is destroyed after closing, so CreaFatturaPA keeps the outcome in its own variable.
void TFFatturaPA::FormClose(TCloseAction& Action) { Action = caFree; }

// A path in the result means the file was written. Without one, the message, the warnings and the
// two error lists explain the stop, and they go to the first memo.
TEsitoFE TFFatturaPA::FatturaPA(int idDoc, const std::vector<std::string>& allegati) {
    TEsitoFE esito;
    Memo1->Lines().Clear();
    // A fresh writer for this build, freed on return.
    std::unique_ptr<TFatturaPA> f = Imp().generatore ? Imp().generatore() : nullptr;
    if (!f) {
        esito.messaggio = "generatore della fattura elettronica non disponibile";
        return esito;
    }
    // Checked before the receipt and TD21 questions, so the user does not answer them for a build
    // that cannot go on.
    if (std::string motivo; !SchemaPronto(f->Percorsi().schema, motivo)) {
        esito.messaggio = motivo;
        Memo1->Lines().Add(motivo);
        return esito;
    }
    TOpzioniFE op;
    op.allegati = allegati;
    if (!Imp().cartellaProgramma.empty())
        op.intermediario = (std::filesystem::path(Imp().cartellaProgramma) / "Intermediario.xml").string();
    Memo2->Lines().SetText(op.intermediario.empty() ? std::string() : LeggiTesto(op.intermediario));
    Memo3->Lines().SetText(f->Azienda().Fe_Causale);
    // A callback the writer can call during the build. It holds `this`, which is valid because the
    // options do not outlive this method.
    op.DialogoTD21 = [this] { return ChiediDatiTD21(this); };
    if (f->Azienda().FatturaConScontrino) {
        // Asked before the build starts, and just for companies with this setting; the number and
        // date are passed on in the options.
        const TScontrino s = ChiediScontrino();
        op.scontrino = TScontrinoFE{s.Numero, s.Data};
    }
    // Lets the user keep a file the schema rejects. The box lists ten errors at most: with 14, the
    // first ten appear. Just "Sì", answer 1, accepts the file.
    op.ScriviSeNonValido = [](const std::vector<std::string>& errori) {
        std::string t = "La fattura elettronica non è conforme allo schema:";
        for (std::size_t i = 0; i < errori.size() && i < 10; ++i) t += "\n" + errori[i];
        t += "\n\nScrivere comunque il file?";
        return DialogoMessaggio("Attenzione !", t, 0, "Sì", "No") == 1;
    };
    esito = f->FatturaPA(idDoc, op);
    if (!esito.percorso.empty()) {
        Memo1->Lines().SetText(esito.xml);
    } else {
        for (const auto& a : esito.avvisi) Memo1->Lines().Add(a);
        if (!esito.messaggio.empty()) Memo1->Lines().Add(esito.messaggio);
        for (const auto& e : esito.erroriSdI) Memo1->Lines().Add(e);
        for (const auto& e : esito.erroriSchema) Memo1->Lines().Add(e);
    }
    // Exchanging through an intermediary, the user keeps a copy where they choose; the
    // file to send stays the one in the outgoing folder.
    if (!esito.percorso.empty() && f->Azienda().TipoConnessioneB2B != 0) {
        TSaveDialog d(this);
        d.SetTitle("Salva la fattura Elettronica");
        d.SetFilter("XML|*.xml");
        d.SetFileName(std::filesystem::path(esito.percorso).filename().string());
        if (d.Execute()) {
            std::string dest = d.FileName();
            // A name typed without an extension gets one: "fattura" becomes "fattura.xml".
            if (std::filesystem::path(dest).extension().empty()) dest += ".xml";
            std::error_code ec;
            std::filesystem::copy_file(esito.percorso, dest, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) MessaggioAttenzione("Impossibile salvare il file:\r\n\r\n" + ec.message());
        } else {
            MessaggioAttenzione("Il file non è stato salvato");
        }
    }
    // The build goes on without a wrong IBAN: the user is told at once.
    for (const auto& a : esito.avvisi)
        if (a.rfind(AvvisoIban, 0) == 0) MessaggioAttenzione(a);
    return esito;
}

void TFFatturaPA::Button1Click() {
    const auto letto = InteroDigitato(Edit1->Text());
    // An empty box is refused just like text that is not a whole number, before any build starts.
    if (zel::Trim(Edit1->Text()).empty() || !letto) {
        MessaggioAttenzione(ValoreNonValido("ID documento", Edit1->Text()));
        return;
    }
    const int id = *letto;
    const TEsitoFE e = FatturaPA(id, {});
    // A box appears when no file was written and there is a reason to give. After a success the
    // text in the memo is the answer.
    if (e.percorso.empty() && !e.messaggio.empty()) MessaggioAttenzione(MessaggioEsitoFE(e));
}

void ImpostaGeneratoreFatturaPA(TGeneratoreFatturaPA generatore, std::string cartellaProgramma, bool debug) {
    Imp() = {std::move(generatore), std::move(cartellaProgramma), debug};
}

// Errors end here as messages to the user, so the caller has no standard exception to handle from
// a failed self-invoice.
void CreaAutofatturaOrdine(const TOrdineAutofattura& ordine) {
    try {
        std::unique_ptr<TFatturaPA> f = Imp().generatore ? Imp().generatore() : nullptr;
        if (!f) throw std::runtime_error("generatore della fattura elettronica non disponibile");
        if (std::string motivo; !SchemaPronto(f->Percorsi().schema, motivo)) {
            MessaggioAttenzione(motivo);
            return;
        }
        // The question about attachments is handed over as a function, so it is asked when the
        // creation calls for it, after the schema check.
        const std::string m = CreaAutofatturaAgr(f->Connessione(), *f, ordine, [] {
            return DialogoTrascinaFile(nullptr, "Aggiunta allegati a fattura elettronica",
                                       "Creo l'autofattura da inviare a SDI?\r\n\r\nSi consiglia di allegare il PDF "
                                       "della fattura originale trascinandolo qui.");
        });
        // Refreshed before the message, so the list is up to date behind the box. An empty `m`
        // means there is nothing to tell.
        if (TFInviaRicevi* ir = FInviaRicevi()) ir->GridRefreshAutof();
        if (!m.empty()) MessaggioAttenzione(m);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Autofattura non creata: ") + e.what());
    }
}

// Unlike CreaAutofatturaOrdine, it shows no outcome itself: a missing schema or a result comes
// back as text, and exceptions pass to the caller.
std::string CreaAutofatturaScrittureMultiple(const TAutofatturaSalvata& a) {
    std::unique_ptr<TFatturaPA> f = Imp().generatore ? Imp().generatore() : nullptr;
    if (!f) throw std::runtime_error("generatore della fattura elettronica non disponibile");
    if (std::string motivo; !SchemaPronto(f->Percorsi().schema, motivo)) return motivo;
    const std::string m = CreaAutofatturaAutomatismo(f->Connessione(), *f, a, [] {
        return DialogoTrascinaFile(nullptr, "Aggiunta allegati a fattura elettronica",
                                   "Creo le scritture in Prima Nota e il file XML da inviare a SDI?\r\n\r\nSi consiglia "
                                   "di allegare il PDF della fattura originale trascinandolo qui.");
    });
    if (TFInviaRicevi* ir = FInviaRicevi()) ir->GridRefreshAutof();
    return m;
}

TEsitoFE CreaFatturaPA(int idDoc, const std::vector<std::string>& allegati) {
    // Registers the window on demand, so a build works even if start-up did not do it.
    if (!FinestraRegistrata("TFFatturaPA")) RegistraFinestraFatturaPA();
    auto* f = dynamic_cast<TFFatturaPA*>(CreaFinestraUnaVolta("TFFatturaPA"));
    if (!f) throw std::runtime_error("finestra della fattura elettronica non disponibile");
    const bool debug = Imp().debug;
    TEsitoFE e;
    try {
        // On an exception the window is closed, unless in debug mode, and the same exception goes
        // on to the caller.
        e = f->FatturaPA(idDoc, allegati);
    } catch (...) {
        if (!debug) f->Close();
        throw;
    }
    if (debug) f->Show();
    else f->Close();
    return e;
}

// Adapts CreaFatturaPA to the interface the document editor expects, so its builds take the same
// path through the window.
ICostruttoreFatturaPtr CostruttoreFatturaPAFinestra() {
    return CostruttoreFatturaPA(
        [](int ID_DOC, const std::vector<std::string>& allegati) { return CreaFatturaPA(ID_DOC, allegati); });
}

void RegistraFinestraFatturaPA() {
    RegistraFinestra("TFFatturaPA", [](TComponent* o) -> TForm* { return new TFFatturaPA(o); });
}

}  // namespace zelvora
