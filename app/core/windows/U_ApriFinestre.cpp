/*
 * Opens the shared windows by class name and hands each its arguments before showing it. Most
 * openers go through Crea, which gets the form from the window registry and casts it to the
 * interface the opener needs; a null result ends the opener quietly, since the user has already
 * been warned. ConCaption finds windows that are already open, which makes the caption the key for
 * reuse and closing. The program objects set through ImpostaAmbienteFinestre must be in place
 * before the openers that read them are used.
 */
#include "app/core/windows/U_ApriFinestre.h"

#include <cstdio>
#include <stdexcept>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"

namespace zelvora {

using namespace zel::ui;

namespace {

// A function-local static is built at the first call, so it can be used during the start-up of
// other units, whatever their initialisation order.
TAmbienteFinestre& Amb() {
    static TAmbienteFinestre a;
    return a;
}
TConsegnaCap& Cap() {
    static TConsegnaCap c;
    return c;
}

template <class I>
I* Crea(std::string_view classe, bool nuova, TForm*& form) {
    form = nuova ? CreaFinestraNuova(classe) : CreaFinestraUnaVolta(classe);
    if (!form) {
        MessaggioAttenzione(std::string(classe.substr(1)) + " non registrata");
        return nullptr;
    }
    if constexpr (std::is_same_v<I, TForm>) {
        return form;
    } else {
        auto* i = dynamic_cast<I*>(form);
        // A registered window without the interface is a programming error, so it throws instead
        // of warning the user.
        if (!i) throw std::logic_error(std::string(classe) + ": la finestra registrata non ha l'interfaccia attesa");
        return i;
    }
}

// The open windows captioned `caption`, in the screen's order.
std::vector<TForm*> ConCaption(const std::string& caption) {
    // The result is a separate list, so callers can close or raise windows without walking the
    // screen's own list while it changes.
    std::vector<TForm*> r;
    for (TForm* f : Application().Screen().FormList())
        if (f->Caption() == caption) r.push_back(f);
    return r;
}

}  // namespace

void ImpostaAmbienteFinestre(const TAmbienteFinestre& a) { Amb() = a; }
const TAmbienteFinestre& AmbienteFinestre() { return Amb(); }
const TConsegnaCap& ConsegnaCap() { return Cap(); }

void ApriRicercaCap(zel::db::Dataset* ds, const std::string& cap, const std::string& provincia,
                    const std::string& localita) {
    TForm* f = nullptr;
    if (!Crea<TForm>("TFCAP", false, f)) return;
    // Must be filled before ShowModal: the lookup reads it through ConsegnaCap when the user
    // confirms, while this call is still blocked.
    Cap() = {ds, cap, provincia, localita};
    f->ShowModal();
    if (ds) ds->Edit();
}

TForm* ApriStampa(const std::string& gruppo, const std::string& caption, const std::vector<std::string>* variabili) {
    TForm* f = nullptr;
    // When several windows share the caption, each is raised and the last one is used.
    for (TForm* x : ConCaption(caption)) {
        x->BringToFront();
        f = x;
    }
    IFinestraStampaGruppo* s = nullptr;
    if (!f) {
        s = Crea<IFinestraStampaGruppo>("TFStampa", true, f);
        if (!s) return nullptr;
        s->CaricaReport(gruppo, caption);
    } else {
        // The match was by caption alone, so the window may not be a report chooser; the cast then
        // gives null and the variables are skipped.
        s = dynamic_cast<IFinestraStampaGruppo*>(f);
    }
    f->SetCaption(caption);
    if (variabili && s)
        for (const auto& v : *variabili) s->CaricaVariabili(v);
    f->Show();
    return f;
}

void ChiudiFinestra(const std::string& caption) {
    for (TForm* f : ConCaption(caption)) f->Close();
}

void ApriImportaOrdiniEsterni() {
    TForm* f = nullptr;
    if (Crea<TForm>("TFImportaOrdiniExt", false, f)) f->Show();
}

void ApriControlloSchedaContabile(const std::string& conto, zel::TDateTime dal, zel::TDateTime al) {
    if (Amb().VarDB) {
        // A zero date means "not given" and becomes the start or end of the fiscal year; without
        // VarDB the zero is passed on.
        if (dal.Val == 0) dal = Amb().VarDB->InizioEsercizio();
        if (al.Val == 0) al = Amb().VarDB->FineEsercizio();
    }
    TForm* f = nullptr;
    if (auto* s = Crea<IFinestraSchedaContabile>("TFControlloSchedaContabile", true, f)) {
        s->Imposta(conto, dal, al);
        s->Apri();
        f->Show();
    }
}

std::string FileImmagine(const std::string& bmpDir, int n, const std::string& prefisso) {
    std::string dir = bmpDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    char num[16];
    // With folder "/img", prefix "A" and n 42 the result is "/img/A000042.Jpg". Longer numbers are
    // not cut, and the buffer holds any 32-bit int.
    std::snprintf(num, sizeof num, "%06d", n);
    return dir + prefisso + num + ".Jpg";
}

void ApriImmagine(int n, const std::string& prefisso) {
    if (n <= 0) return;
    const std::string file = FileImmagine(Amb().VarGlob ? Amb().VarGlob->BmpDir() : std::string(), n, prefisso);
    // The full file name doubles as the window caption, so a picture that is already open is
    // raised instead of opened twice.
    const auto aperte = ConCaption(file);
    for (TForm* f : aperte) f->BringToFront();
    if (!aperte.empty()) return;
    TForm* f = nullptr;
    if (auto* i = Crea<IFinestraImmagine>("TFImmagini", true, f)) {
        i->SetNomeImmagine(file);
        f->SetCaption(file);
        f->Show();
    }
}

void VerificaPrimaNotaAnno(int id, int anni) {
    if (id <= 0) return;
    if (!Amb().Dati || !Amb().VarGlob) throw std::logic_error("VerificaPrimaNotaAnno: connessione principale mancante");
    // `anni` counts from the open folder, not from the newest: with folder 1 open and `anni` 2,
    // folder 3 is read. The range check comes before the window is created, so a bad year leaves
    // no window behind.
    const int cartella = anni + static_cast<int>(Amb().VarGlob->CartellaDati());
    if (cartella < 0 || cartella > 19)
        throw std::out_of_range("VerificaPrimaNotaAnno: nessun archivio " + std::to_string(cartella) + " anni fa");
    TForm* f = nullptr;
    auto* pn = Crea<IFinestraPrimaNotaSingola>("TFPrimaNotaSingola", true, f);
    if (!pn) return;
    f->SetBounds(f->Left() + 50, f->Top() + 50, 735, 437);
    f->SetCaption("Verifica Prima Nota");
    // Works on a copy of the main connection's parameters, so only the database differs and the
    // main connection stays as it is.
    zel::db::ConnectionParams p = Amb().Dati->Params();
    const std::string db = Amb().VarGlob->dbPath(static_cast<TCartellaDati>(cartella));
    p.database = Amb().Dati->Risolutore ? Amb().Dati->Risolutore(db) : db;
    bool aperta = false;
    try {
        aperta = pn->Apri(id, p);
    } catch (const std::exception&) {
        // An exception is treated like a false result: the window still appears, with the failure
        // label.
        aperta = false;
    }
    pn->SetEtichetta(aperta ? "Scrittura di prima nota relativa a: " + std::to_string(cartella) + " anni fa"
                            : "Impossibile aprire prima nota !");
    f->Show();
}

namespace {
// A window shown modally takes every input: a dialog beside it could not be used,
// so over such a window the dialog is modal too.
void MostraEsportazione(TForm& f, const TControl* da) {
    const TForm* finestra = da ? da->ParentForm() : nullptr;
    if (finestra && finestra->Modal()) {
        // The export window is a single shared instance and may still be open non-modally from an
        // earlier export; it is hidden first because a visible form cannot be shown modally.
        if (f.Visible()) f.Hide();
        f.ShowModal();
        return;
    }
    f.Show();
}
}  // namespace

void EsportaGriglia(TDBGrid* griglia, const std::string& nome) {
    TForm* f = nullptr;
    if (auto* e = Crea<IFinestraEsporta>("TFEsportaGriglia", false, f)) {
        e->SetGriglia(griglia);
        e->SetTipo("G");
        e->SetNome(nome);
        f->SetCaption("Esporta griglia");
        MostraEsportazione(*f, griglia);
    }
}

void EsportaAlbero(TTreeList* albero, const std::string& nome) {
    TForm* f = nullptr;
    if (auto* e = Crea<IFinestraEsporta>("TFEsportaGriglia", false, f)) {
        e->SetAlbero(albero);
        // Grid and tree exports share one window, so the type has to be set each time to say which
        // source applies.
        e->SetTipo("A");
        e->SetNome(nome);
        f->SetCaption("Esporta albero");
        MostraEsportazione(*f, albero);
    }
}

void ApriCampiAggiuntivi(const std::string& entita) {
    // Returning here keeps an open window on its current table instead of switching it under the
    // user.
    if (IstanzaFinestra("TFAggiungiCampo")) return;
    TForm* f = nullptr;
    if (auto* c = Crea<IFinestraCampiAggiuntivi>("TFAggiungiCampo", false, f)) {
        c->SetTabella(entita);
        f->Show();
    }
}

}  // namespace zelvora
