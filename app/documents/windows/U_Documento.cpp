/*
 * Carries the behaviour that the sales-document editors share: it builds the document model,
 * checks typed numbers, previews and prints, passes head choices to the model and colours the
 * controls. Construction copies the environment and fills its missing callbacks before the model
 * is made from it. After that, methods work through the model and report problems through the
 * environment's warning callback. The colouring keeps two flags taken from the model's state, so
 * it has to be run again after each change of that state.
 */
#include "app/documents/windows/U_Documento.h"

#include <cstdint>
#include <memory>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_PivaPop.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "platform/core/Currency.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

// amb_ is declared before doc_ and so is ready when the lambda runs. The defaults go into the copy
// d given to doc_; amb_.Documento keeps the callbacks it came with, empty ones included.
TFDocumento::TFDocumento(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      doc_([this] {
          TAmbienteDocumento d = amb_.Documento;
          // A customer without VAT number or fiscal code is asked for them.
          if (!d.ChiediPiva && d.Rec.Dati) {
              // Only the pointer is captured, so the connection must still exist when the document
              // asks for the VAT number.
              TSQLConnection* dati = d.Rec.Dati;
              d.ChiediPiva = [dati](int id) { EsistePiva(dati->Connessione(), id, ApriPivaPop); };
          }
          if (!d.NotaCliente) d.NotaCliente = [](int id) { ApriNotaCliente(id); };
          // Short stock opens the item alarm window of the stock, when the program has it.
          if (!d.AllarmeArticolo) {
              d.AllarmeArticolo = [this](int ID_AAA, int ID_M, const std::string& caption) {
                  // An unregistered window and one of another type both end as null here, and the
                  // shortage is then told with a plain warning.
                  auto* w = dynamic_cast<TFAllarmeArticoli*>(
                      FinestraRegistrata("TFAllarmeArticoli") ? CreaFinestraUnaVolta("TFAllarmeArticoli") : nullptr);
                  if (!w) {
                      Avvisa(caption);
                      return;
                  }
                  w->ID_AAA = ID_AAA;
                  w->ID_M = ID_M;
                  w->Messaggio->SetCaption(caption);
                  w->Carica();
                  w->ShowModal();
              };
          }
          // An item heading a bill: the component-shortage window of the stock.
          if (!d.AllarmeDistinta && FinestraRegistrata("TFAllarmeDistinta")) {
              // Registration is tested once, at construction. Without the window the callback
              // stays empty, with no warning in its place.
              d.AllarmeDistinta = [](int ID_AAA, zel::Currency q) {
                  if (auto* w = dynamic_cast<TFAllarmeDistinta*>(CreaFinestraUnaVolta("TFAllarmeDistinta")))
                      w->VerificaGiacenza(ID_AAA, static_cast<long double>(q.ToDouble()));
              };
          }
          if (!d.CondizioniCliente) {
              // The callback outlives d, so it keeps its own copy of the record environment.
              const TAmbienteRecord rec = d.Rec;
              d.CondizioniCliente = [rec](int id, std::vector<TCondizioneCliente> c) {
                  ApriCondizioniCliente(rec, id, std::move(c));
              };
          }
          return d;
      }()) {}

// Without an Attenzione callback the text is dropped; callers still signal the refusal through
// their return value.
void TFDocumento::Avvisa(const std::string& t) {
    if (amb_.Documento.Attenzione) amb_.Documento.Attenzione(t);
}

// True with an empty valore means the field was blank, which is not the same as a typed zero.
// False always leaves valore empty. Sign and range are not checked here.
bool TFDocumento::Numero(TEdit* e, const std::string& nome, bool intero, std::optional<zel::Currency>& valore) {
    valore.reset();
    const std::string testo = zel::Trim(e->Text());
    if (testo.empty()) return true;
    valore = zel::ParseTypedAmount(testo);
    // Raw() counts in units of 1/Scale: 3 leaves no remainder, while 2.5 leaves half of Scale and
    // is refused for a whole-number field.
    if (valore && (!intero || valore->Raw() % zel::Currency::Scale == 0)) return true;
    valore.reset();
    Avvisa("Valore non valido per " + nome + ": " + testo);
    FocalizzaCampo(e);
    return false;
}

// sconto receives the trimmed text even when it is refused, so the result must be tested before
// using it.
bool TFDocumento::ScontoTestata(TEdit* e, std::string& sconto) {
    sconto = zel::Trim(e->Text());
    if (ScontoLeggibile(sconto)) return true;
    Avvisa("Valore non valido per Sconto incondizionato: " + sconto);
    FocalizzaCampo(e);
    return false;
}

void TFDocumento::FocalizzaCampo(TWinControl* e) { Focalizza(e); }

// The choice of another template depends on the wording of the failure message: if that text
// changes where it is produced, the failure is only reported.
void TFDocumento::Anteprima(bool stampa) {
    TEsitoOperazione e = AnteprimaDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), stampa);
    // A name whose template is missing: the user picks another, and it prints with it.
    if (!e.Fatto && amb_.Stampa && e.Messaggio.find("Il report selezionato non esiste") != std::string::npos &&
        doc_.Testa().ID_NOMEDOC() > 0) {
        Avvisa(e.Messaggio);
        std::unique_ptr<TFSceltaReport> d(new TFSceltaReport(this, amb_.Documento.Rec));
        for (const std::string& r : amb_.Stampa->ReportDisponibili(doc_.Testa().ID_TIPODOC())) d->Lista->Items().Add(r);
        d->ID_NOMEDOC = doc_.Testa().ID_NOMEDOC();
        d->PreparaForm();
        // Cancelling ends quietly, since the reason has already been shown.
        if (d->ShowModal() != mrOk) return;
        // Same arguments as the first attempt: the pick is not passed here, so the dialog itself
        // has to record it. There is one retry only, and its failure is reported below.
        e = AnteprimaDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), stampa);
    }
    // The preview says what happens next: the print, where it went; only a failure is said here.
    if (!e.Fatto) Avvisa(e.Messaggio);
}

// True also covers having nothing to store: no posted entry (a number below 1) or no callback.
// errore is written only on failure.
bool TFDocumento::PdfPrimaNota(std::string& errore) {
    if (doc_.ScritturaPostata() < 1 || !amb_.PdfPrimaNota) return true;
    try {
        amb_.PdfPrimaNota(doc_.Testa().ID_DOC(), doc_.ScritturaPostata());
        return true;
    } catch (const std::exception& e) {
        errore = e.what();
        return false;
    }
}

// A label keeps its caption when there is no connection or its expense name is blank. A failed
// read warns and lets the editor go on.
void TFDocumento::EtichetteSpese(TLabel* sp1, TLabel* sp2, TLabel* sp3) {
    if (!amb_.Documento.Rec.Dati) return;
    try {
        const TdbSpeseFattura spese(amb_.Documento.Rec);
        TLabel* etichette[] = {sp1, sp2, sp3};
        for (int k = 0; k < 3; ++k)
            if (!zel::Trim(spese.Spesa[k].SPESE).empty()) etichette[k]->SetCaption(zel::Trim(spese.Spesa[k].SPESE));
    } catch (const std::exception& e) {
        Avvisa(std::string("Spese della fattura non lette\n") + e.what());
    }
}

void TFDocumento::Cassetto() {
    TForm* f = CreaFinestraUnaVolta("TFCassettoDocAcc");
    if (!f) return;
    // With the editor at 100 and 1000 wide, a drawer 400 wide goes to 100 + 300 = 400. A wider
    // drawer gives a negative half and starts left of the editor.
    f->SetLeft(Left() + (Width() - f->Width()) / 2);
    f->SetTop(Top() + (Height() - f->Height()) / 2);
    f->Show();
}

void TFDocumento::ImpostaTestata(const std::string& campo, int v) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    rDOCMAST& t = doc_.Testa();
    if (campo == "ID_NOMEDOC") {
        // Document name, price list, VAT and payment skip an unchanged value, so picking the
        // current entry again does not rerun what follows from it.
        if (v != t.ID_NOMEDOC()) doc_.ImpostaNomeDoc(v);
    } else if (campo == "ID_LISTINO") {
        if (v != t.ID_LISTINO()) doc_.CambioListino(v);
    } else if (campo == "ID_IVA") {
        if (v != t.ID_IVA()) doc_.ImpostaIva(v);
    } else if (campo == "ID_PAG") {
        if (v != t.ID_PAG()) {
            doc_.ImpostaPagamento(v);
            // Totals come last, so that they are worked out with the new payment.
            doc_.RicalcolaTotali();
        }
    } else if (campo == "ID_PAG30") {
        t.SetID_PAG30(v);
    } else if (campo == "ID_CAUS") {
        t.SetID_CAUS(v);
    } else if (campo == "ID_CT") {
        t.SetID_CT(v);
    } else if (campo == "PORTO") {
        // Stored in 16 bits, as is TRASP below: v must fit that range.
        t.SetPORTO(static_cast<std::int16_t>(v));
    } else if (campo == "TRASP") {
        t.SetTRASP(static_cast<std::int16_t>(v));
    } else if (campo == "ID_AGE") {
        t.SetID_AGE(v);
    } else if (campo == "ID_BAN") {
        t.SetID_BAN(v);
    } else if (campo == "ID_VAL") {
        t.SetID_VAL(v);
    } else if (campo == "ID_SPE") {
        doc_.ImpostaVettore(v);
    } else if (campo.size() == 6 && campo.compare(0, 5, "ID_AD") == 0) {  // ID_AD1 .. ID_AD4
        // The last character is the charge number: "ID_AD3" gives 3.
        doc_.ImpostaAddebito(campo[5] - '0', v);
    } else if (campo == "ID_RIV" || campo == "ID_CASSA") {
        if (campo == "ID_RIV") doc_.ImpostaRivalsa(v);
        else doc_.ImpostaCassa(v);
        doc_.RicalcolaTotali();
    } else if (campo == "ID_SPESE_P" || campo == "RIV_ID_IVA" || campo == "CASSA_ID_IVA" || campo == "SPESE_P_ID_IVA") {
        if (campo == "ID_SPESE_P") t.SetID_SPESE_P(v);
        else if (campo == "RIV_ID_IVA") t.SetRIV_ID_IVA(v);
        else if (campo == "CASSA_ID_IVA") t.SetCASSA_ID_IVA(v);
        else t.SetSPESE_P_ID_IVA(v);
        doc_.RicalcolaTotali();
    } else if (campo.size() == 7 && campo.compare(0, 2, "SP") == 0 && campo.compare(3, 4, "_IVA") == 0) {
        // The third character is the expense number: "SP2_IVA" gives 2.
        doc_.ImpostaIvaSpesa(campo[2] - '0', v);  // SP1_IVA .. SP3_IVA
    }
}

// The shared editors are asked each time. The colours kept in colori_ serve only without them and,
// once read, stay for the life of this window.
std::optional<TStile> TFDocumento::Stile(const std::string& nome) const {
    if (const TFComuniForm* c = FComuni()) return c->Stile(nome);
    if (!colori_) {
        // Without the shared editors: the workstation's colours, read once.
        std::optional<TVariabiliINI> proprio;
        const TVariabiliINI* ini = amb_.VarIni ? amb_.VarIni() : nullptr;
        // proprio is declared outside this line because ini points into it until the colours have
        // been copied.
        if (!ini) ini = &proprio.emplace(amb_.ProgramDir);
        colori_ = TColoriGriglia{ini->ClrEdit(), ini->ClrEditFocus(), ini->ClrBrowse(), ini->ClrBrowseFocus()};
    }
    return StileComune(nome, *colori_);
}

void TFDocumento::StiliStato(std::initializer_list<TWinControl*> editori, TDBGrid* griglia) {
    // Kept in members because the handlers installed below run long after this call and must see
    // the latest state.
    stiliModifica_ = doc_.Stato() != TStatoDoc::stBrowse;
    bloccato_ = !stiliModifica_ && doc_.Bloccato();
    const auto colora = [this](TWinControl* e, bool fuoco) {
        const char* nome = stiliModifica_ ? "StileEdit" : bloccato_ ? "StileDisabilitato" : "StileBrowse";
        // An unknown style leaves the colour alone, and a style without a focus colour uses its
        // normal background for both cases.
        if (const std::optional<TStile> s = Stile(nome))
            e->SetColor(fuoco && s->SfondoAttivo != clNone ? s->SfondoAttivo : s->Sfondo);
    };
    for (TWinControl* e : editori) {
        colora(e, ActiveControl() == e);
        // A second wrapping would chain the handler onto itself at every state change. An editor
        // must assign its own OnEnter and OnExit before the first call, or it replaces the
        // colouring.
        if (!stilati_.insert(e).second) continue;
        // Once per editor: the focus colour follows the state of the moment.
        e->OnEnter = [colora, e, prima = e->OnEnter](TObject* s) {
            if (prima) prima(s);
            colora(e, true);
        };
        e->OnExit = [colora, e, prima = e->OnExit](TObject* s) {
            if (prima) prima(s);
            colora(e, false);
        };
    }
    if (!griglia || !stilati_.insert(griglia).second) return;
    griglia->OnGetContentStyle = [this, griglia, prima = griglia->OnGetContentStyle](
                                     const zel::db::Dataset& r, const TColumn* col, TCellStyle& st) {
        if (prima) prima(r, col, st);
        if (!col || st.Color != clNone) return;
        // A negative painting row is never the current one, even if Row() is negative too.
        const bool attiva = griglia->PaintingRow() >= 0 && griglia->PaintingRow() == griglia->Row();
        // Gives EditAttivo, EditPari, BrowseAttivo or BrowsePari. The disabled style is not used
        // for rows, so a blocked document's grid keeps the browse colours.
        const std::string nome = std::string(stiliModifica_ ? "Edit" : "Browse") + (attiva ? "Attivo" : "Pari");
        if (const std::optional<TStile> s = Stile(nome)) st.Color = s->Sfondo;
    };
}

bool TFDocumento::EliminaRigaConfermata(std::size_t i) {
    if (i >= doc_.Righe().size()) return false;
    const CDomanda& chiedi = amb_.Documento.Domanda;
    // With no Domanda callback nobody can confirm, so an ordinary row stays.
    if (!doc_.RigaDiDdt(i) && (!chiedi || !chiedi("Attenzione", "Cancellare la riga selezionata?"))) return false;
    return doc_.EliminaRiga(i);
}

}  // namespace zelvora
