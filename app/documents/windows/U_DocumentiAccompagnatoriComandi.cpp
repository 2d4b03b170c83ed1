// The document editor's commands: numbering checks, search, save, copy and paste, orders
// and their delivery, templates, cancel, edit, delete, print, preview and sending.
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/U_StampaReport.h"
#include "app/documents/windows/S_GestioneEffetti.h"
#include "app/documents/windows/U_ControlloSconti.h"
#include "app/documents/windows/U_DocRicorsivi.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/windows/U_RicercheDocumento.h"
#include "app/documents/windows/internal/DocumentiAccompagnatori.h"
#include "app/journal/U_FaiPrimaNotaFatturaPA.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

using namespace accompagnatori;

// Carries out the editor's button commands by acting on doc_, which holds the document's head,
// rows and state, and then redrawing with Mostra. The state decides what a command may do:
// browsing refuses paste and templates, while delivering orders needs a new document. Typed head
// fields reach doc_ through LeggiTestata and the exit handlers, so these run before a save, a
// paste or a template. Extra columns of pasted or delivered rows wait in aggIncollati_ until a
// successful save writes them, and a cancel drops them. Database and service errors are mostly
// caught in the handler and told with Avvisa.
void TFDocumentiAccompagnatori::ControlloSerieClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFControlloBuchi")) f->Show();
}

void TFDocumentiAccompagnatori::NumeratoriClick() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    // A head without a document name (id below 1) opens nothing, because the window is set up by
    // that id before it is shown.
    if (nome < 1) return;
    // The cast gives null both when no window was created and when it is of another class, so the
    // one test below covers both cases.
    auto* f = dynamic_cast<TFNumeratori*>(CreaFinestraUnaVolta("TFNumeratori"));
    if (!f) return;
    f->SetID_NOMEDOC(nome);
    f->Show();
}

void TFDocumentiAccompagnatori::CercaClick() {
    auto* r = dynamic_cast<TFRicercaDocAcc*>(CreaFinestraUnaVolta("TFRicercaDocAcc"));
    if (!r) return;
    r->SetEditor(this);
    r->Show();
}

void TFDocumentiAccompagnatori::RicercaDestinazioneClick() {
    // Destinations belong to a customer, so the search needs one in the head, as well as a
    // document being edited.
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    auto* d = dynamic_cast<TFRicercaDestinazione*>(CreaFinestraUnaVolta("TFRicercaDestinazione"));
    if (!d) return;
    // The callback can run long after this click. Its test asks for the open editor first and
    // reads doc_ second: if this editor has been destroyed, the pointers differ and the short
    // circuit keeps doc_ from being touched.
    d->Prepara(doc_.Testa().ID_CLI(), [this](const TDestinazioneTrovata& t) {
        // Only into this editor while it is still open and editing.
        if (IstanzaFinestra("TFDocumentiAccompagnatori") != this || doc_.Stato() == TStatoDoc::stBrowse) return;
        doc_.ImpostaDestinazione(t.ID_DES);
        Mostra();
    });
    d->Show();
}

// Returns true only when the document was opened and is on screen. It refuses while another one is
// being edited, so unsaved changes are not replaced.
bool TFDocumentiAccompagnatori::VaiADocumento(int ID_DOC) {
    if (doc_.Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare o annullare le modifiche del documento aperto prima di aprirne un altro");
        return false;
    }
    // A failed open leaves the page and the fields as they were, and no message is given here.
    if (!doc_.Apri(ID_DOC)) return false;
    cxPageNum->SetActivePage(TabDoc);
    Mostra();
    return true;
}

// The steps depend on each other: the head is read, the document saved, and only a successful save
// lets the journal PDF, the electronic invoice and the extra data follow. Those later steps report
// their own failures and do not undo the save.
void TFDocumentiAccompagnatori::SalvaClick() {
    // The fields typed in the head count even without leaving them; one that cannot
    // be read stops the save.
    if (!LeggiTestata()) return;
    DataDocExit();
    ClienteExit();
    doc_.AggiornaCodiceUnivoco(DES_CODICE_UNIVOCO_UFFICIO->Text());
    // When this fails, the entry line and the pending extra columns stay in place for another
    // attempt, and only Mostra still runs.
    const bool salvato = doc_.Salvataggio();
    // The short circuit keeps PdfPrimaNota from running on a document that was not saved.
    if (std::string errore; salvato && !PdfPrimaNota(errore))
        Avvisa("Pdf del documento non associato alla scrittura di prima nota\n" + errore);
    // A quote for a public office becomes its electronic invoice when saved.
    if (salvato && doc_.Testa().ID_TIPODOC() == 7 && doc_.Testa().ID_DOC() > 0 && amb_.Fattura) {
        try {
            // B2BAttivo may be unset, so it is tested before it is called; unset counts as not
            // active.
            FatturaElettronica(amb_.Documento.Rec, doc_.Testa().ID_DOC(), amb_.B2BAttivo && amb_.B2BAttivo(),
                               [this](int id) { amb_.Fattura->Costruisci(id); });
        } catch (const std::exception& e) {
            Avvisa(std::string("Fattura elettronica non creata\n") + e.what());
        }
    }
    if (salvato) {
        PulisciLinea();
        ScriviAggiuntiviIncollati();
        if (aggTesta_ && !aggTesta_->Colonne().empty() && doc_.Testa().ID_DOC() > 0) {
            try {
                // The head's extra fields have a transaction of their own, after the document's
                // save. If Salva throws, Commit is not reached and the catch marks the typed
                // values to be kept.
                TTransazioneDati t(*amb_.Documento.Rec.Dati);
                aggTesta_->Salva(t.Tr(), doc_.Testa().ID_DOC());
                t.Commit();
            } catch (const std::exception& e) {
                // The boxes keep what was typed, to be corrected and saved again.
                aggMostrati_ = {doc_.Testa().ID_DOC(), true};
                Avvisa(std::string("Dati aggiuntivi del documento non salvati\n") + e.what());
            }
        }
    }
    Mostra();
}

// Needs the rows as the save left them, so SalvaClick calls it only after Salvataggio has
// succeeded. An error here is told to the user and the document stays saved.
void TFDocumentiAccompagnatori::ScriviAggiuntiviIncollati() {
    if (aggIncollati_.empty()) return;
    try {
        ScriviAggiuntiviInSospeso(*amb_.Documento.Rec.Dati, doc_.Righe(), agg_, aggIncollati_);
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi delle righe incollate non salvati\n") + e.what());
    }
}

// The copy is made from the id through a read transaction, not from doc_, so changes typed but not
// yet saved are not handed to it.
void TFDocumentiAccompagnatori::CopiaClick() {
    if (doc_.Testa().ID_TIPODOC() == 10) {
        Avvisa("Non si può copiare una fattura differita !");
        return;
    }
    const int id = doc_.Testa().ID_DOC();
    // A document still being inserted, or one without an id, has no stored copy to read.
    if (id < 1 || doc_.Stato() == TStatoDoc::stInsert) return;
    std::string testo;
    try {
        Lettura(amb_.Documento.Rec.Connessione(),
                [&](zel::db::Transaction& tr) { testo = CopiaDocumento(tr, id, agg_); });
    } catch (const std::exception& e) {
        Avvisa(std::string("Documento non copiato\n") + e.what());
        // Leaving here keeps the clipboard's earlier content, since it is written only after a
        // complete read.
        return;
    }
    MyClip().StreamToClipBoard(testo, TTipoAppunti::Documento);
}

// Checks the state, the clipboard and the customer, asks the user, builds the rows inside one read
// transaction, and only then adds them to the document. An error while building leaves the
// document's rows unchanged.
void TFDocumentiAccompagnatori::IncollaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (doc_.Testa().ID_TIPODOC() == 10) {
        Avvisa("Non si può incollare in una fattura differita !");
        return;
    }
    TFMyClip& clip = MyClip();
    if (!clip.DocumentoDaIncollare([this](const std::string& t) { Avvisa(t); })) return;
    // The customer may have been typed without leaving the field. Reading the head and running
    // ClienteExit first lets the test below, and DestinazioneIncolla later, see the current one.
    if (!LeggiTestata()) return;
    ClienteExit();
    if (doc_.Testa().ID_CLI() < 1) {
        Avvisa("Inserire un cliente prima di incollare !");
        return;
    }
    clip.MessaggioIncolla();
    // FIncolla is read only after MessaggioIncolla has run; false ends the paste before anything
    // is built.
    if (!clip.FIncolla) return;
    const TTipoAppunti tipo = clip.TipoPresente();
    const std::string testo = clip.ClipBoardToStream(tipo);
    TIncollaDocumento esito;
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            TDestinazioneIncolla d = DestinazioneIncolla(tr, doc_.Testa().ID_NOMEDOC(), doc_.Testa().ID_CLI());
            d.CS = doc_.Testa().CS();
            // The highest ORD in use is passed on for numbering the pasted rows: with rows at 1, 2
            // and 5 it becomes at least 5, and without rows it keeps its starting value.
            for (const rDOCDET& r : doc_.Righe()) d.OrdMassimo = std::max(d.OrdMassimo, r.ORD());
            esito = RigheDocumentoDaAppunti(amb_.Documento.Rec, tr, testo, d, agg_);
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Righe non incollate\n") + e.what());
        return;
    }
    std::vector<rDOCDET> righe;
    for (TRigaIncollata& r : esito.Righe) {
        // The extra columns are kept under the row's ORD, because the new row is not saved yet.
        // ORD must be read before the row is moved away on the next line.
        if (!r.Aggiuntivi.empty()) aggIncollati_.PerRiga[r.Riga.ORD()] = r.Aggiuntivi;
        righe.push_back(std::move(r.Riga));
    }
    doc_.IncollaRighe(std::move(righe));
    PulisciLinea();
    Mostra();
    // A paste can succeed in part: the rows that could be built are already in the document and
    // shown, and the others are listed in a single message.
    if (!esito.Errori.empty()) {
        std::string t = "Righe non incollate:";
        for (const std::string& e : esito.Errori) t += "\n" + e;
        Avvisa(t);
    }
}

void TFDocumentiAccompagnatori::OrdineClick() {
    auto* f = dynamic_cast<TFOrdiniClienti*>(CreaFinestraUnaVolta("TFOrdiniClienti"));
    if (!f) {
        Avvisa("FOrdiniClienti non registrata");
        return;
    }
    f->SetDocumento(this);
    f->Show();
}

void TFDocumentiAccompagnatori::ImportaOrdineClick() {
    TForm* f = CreaFinestraUnaVolta("TFTarsinoImportaOrdini");
    if (!f) {
        Avvisa("FTarsinoImportaOrdini non registrata");
        return;
    }
    f->Show();
    f->BringToFront();
}

void TFDocumentiAccompagnatori::OrdineEcomClick() {
    // External orders are imported only into a document being inserted; in the other states the
    // click does nothing.
    if (doc_.Stato() == TStatoDoc::stInsert) ApriImportaOrdiniEsterni();
}

// Fills a new document from customer orders: head first, then rows, then destination and totals.
// False means that a document is being edited, that no new one could be started, or that the rows
// could not be read; in the last case the head values already set remain and no row is added.
bool TFDocumentiAccompagnatori::ConsegnaOrdini(const TConsegnaOrdini& c) {
    if (doc_.Stato() == TStatoDoc::stEdit) {
        Avvisa("Salvare o annullare il documento in modifica prima di consegnare gli ordini !");
        return false;
    }
    if (doc_.Stato() == TStatoDoc::stBrowse) NuovoClick();
    // NuovoClick may end without a new document, so the state is tested again before the head is
    // touched.
    if (doc_.Stato() != TStatoDoc::stInsert) return false;
    // An id of 0 or less keeps the document name already in the head.
    if (c.ID_NOMEDOC > 0 && doc_.Testa().ID_NOMEDOC() != c.ID_NOMEDOC) doc_.ImpostaNomeDoc(c.ID_NOMEDOC);
    // Skipped for the same customer, because CaricaContatti(true) would replace a phone number and
    // e-mail address the user has already chosen.
    if (doc_.Testa().ID_CLI() != c.ID_CLI) {
        doc_.ImpostaCliente(c.ID_CLI);
        CaricaContatti(true);
    }
    rDOCMAST& t = doc_.Testa();
    t.SetNUMORD(0);
    t.SetALFAORD("");
    t.SetDATORD(std::nullopt);
    t.SetCIG("");
    // Expenses are numbered from 1 and the arrays from 0. A percentage wins over an amount: with
    // SP_PER[1] at 5, expense 2 is set to 5 percent and SP[1] is ignored; with SP_PER[1] at zero,
    // SP[1] is used.
    for (int k = 1; k <= 3; ++k) {
        doc_.ImpostaPercentualeSpesa(k, c.SP_PER[static_cast<std::size_t>(k - 1)]);
        if (c.SP_PER[static_cast<std::size_t>(k - 1)].IsZero()) doc_.ImpostaSpesa(k, c.SP[static_cast<std::size_t>(k - 1)]);
    }
    doc_.ImpostaSconto(c.SCONTO);
    doc_.ImpostaScontoCifra(c.SCONTOC);
    // Delivered rows are numbered after the existing ones: rows at 1, 2 and 4 give 5, and an empty
    // document gives 1.
    int ord = 1;
    for (const rDOCDET& r : doc_.Righe()) ord = std::max(ord, r.ORD() + 1);
    std::vector<rDOCDET> righe;
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            righe = RigheDiConsegna(tr, c.Righe, doc_.Testa().ID_NOMEDOC(), 0, ord);
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Righe degli ordini non lette\n") + e.what());
        return false;
    }
    // The order lines' own columns go with their delivery rows, written by the save.
    const std::vector<std::string> erroriAgg =
        AggiuntiviDelleConsegne(amb_.Documento.Rec.Connessione(), righe, agg_, aggIncollati_);
    // The rows are moved out here, so AggiuntiviDelleConsegne, which still reads them, has to come
    // first.
    doc_.IncollaRighe(std::move(righe));  // the head's packages follow the rows
    for (const std::string& e : erroriAgg) Avvisa("Dati aggiuntivi della riga non copiati\n" + e);
    if (const auto d = DestinazioneComune(c.Righe)) {
        doc_.ImpostaDestinazione(*d);
        // Cleared a second time so that these fields end up empty whatever ImpostaDestinazione has
        // put in them.
        t.SetNUMORD(0);
        t.SetALFAORD("");
        t.SetDATORD(std::nullopt);
        t.SetCIG("");
    } else {
        // Without a common destination the delivery still goes through and returns true; the user
        // is left to choose one.
        Avvisa("Scegliere la destinazione merci");
    }
    // Totals come last, once the rows, expenses, discounts and destination are all in place.
    doc_.RicalcolaTotali();
    PulisciLinea();
    Mostra();
    return true;
}

void TFDocumentiAccompagnatori::TemplateDocClick() {
    // Available only with the Debug setting on, and only while a document is being edited or
    // inserted.
    if (!amb_.Debug || doc_.Stato() == TStatoDoc::stBrowse) return;
    if (!LeggiTestata()) return;
    ClienteExit();
    auto* p = dynamic_cast<TFTemplateDocPreview*>(CreaFinestraUnaVolta("TFTemplateDocPreview"));
    if (!p) return;
    p->DaDocumento(doc_.Testa().ID_CLI(), [this](TAnteprimaModello& a) {
        // Insertion can be partial: the refused rows come back as texts and are listed after the
        // accepted ones are on screen.
        const std::vector<std::string> rifiutate = InserisciNelDocumento(doc_, a);
        PulisciLinea();
        Mostra();
        if (!righe_.IsEmpty()) righe_.First();
        if (!rifiutate.empty()) {
            std::string t = "Righe del modello non inserite:";
            for (const std::string& r : rifiutate) t += "\n" + r;
            Avvisa(t);
        }
    });
    p->Show();
}

void TFDocumentiAccompagnatori::AnnullaClick() {
    // The pending columns are keyed by ORD. Left behind, they could be written to rows of another
    // document that carry the same numbers.
    aggIncollati_.clear();
    doc_.Annulla();
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::ModificaClick() {
    // The transport card is opened only when the document really entered editing, since the first
    // test short-circuits the others.
    if (doc_.ModificaDocumento() && SchedaInUso()) doc_.ApriSchedaTrasporto();
    PulisciLinea();
    Mostra();
}

void TFDocumentiAccompagnatori::CancellaClick() {
    doc_.Cancellazione();
    Mostra();
}

void TFDocumentiAccompagnatori::StampaClick() {
    // True prints and false previews, through the same method.
    Anteprima(true);
}

void TFDocumentiAccompagnatori::AnteprimaClick() {
    Anteprima(false);
}

// Sends by the electronic channel or by e-mail. InvioElettronico chooses from the document type,
// the recipient's code and the B2B setting; the electronic way asks for confirmation and
// attachments first.
void TFDocumentiAccompagnatori::InviaClick() {
    if (const std::string motivo = doc_.MotivoNonInvio(); !motivo.empty()) {
        Avvisa(motivo);
        return;
    }
    if (doc_.Testa().ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    const std::string codice = CodiceDestinatario();
    if (!InvioElettronico(doc_.Testa().ID_TIPODOC(), codice, amb_.B2BAttivo && amb_.B2BAttivo())) {
        InviaPerMail();
        return;
    }
    TOpzioniInvio opz;
    opz.CartellaInvio = amb_.CartellaInvio;
    opz.ProgrammaFirma = FileInstallato("ZelSign");
    // An unset PecRicezione counts as having a mailbox; false results only when the function is
    // there and returns blank text.
    opz.CasellaRicezione = !amb_.PecRicezione || !zel::Trim(amb_.PecRicezione()).empty();
    const std::string trascina = "\r\n\r\nTrascina qui sopra eventuali file da allegare.";
    std::optional<std::vector<std::string>> risposta;
    // The order of the tests sets the priority: a connection type other than 0 wins even for a
    // document marked "_TS", and the last branch keeps the default channel of TOpzioniInvio.
    if (amb_.TipoConnessioneB2B && amb_.TipoConnessioneB2B() != 0) {
        opz.Canale = TCanaleInvio::AltroCanale;
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    } else if (zel::Trim(doc_.Testa().ALFADOC()) == "_TS") {
        opz.Canale = TCanaleInvio::TesseraSanitaria;
        risposta = DialogoTrascinaFile(this, "Tessera sanitaria!",
                                       "Il documento dovrà essere inviato tramite il sistema TS " + trascina);
    } else {
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    }
    // No value means the dialog was not confirmed. An empty list is a valid answer and sends
    // without attachments.
    if (!risposta) return;
    opz.Allegati = *risposta;
    TEsitoOperazione e;
    try {
        e = InviaDocumentoSdi(amb_.Documento.Rec, amb_.Fattura, amb_.Sdi, amb_.CartellaAzienda, doc_.Testa().ID_DOC(),
                              doc_.Testa().NUMDOC(), codice, opz);
    } catch (const std::exception& x) {
        // An exception takes the same form as an ordinary failed result, so one line below reports
        // both.
        e = {false, std::string("Errore: ") + x.what()};
    }
    if (!e.Messaggio.empty()) Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::InviaPerMail() {
    const rDOCMAST& t = doc_.Testa();
    if (t.ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    std::string nome;
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        // The name stays empty if the row is missing or null. With "Fattura" and number 12 the
        // subject is "Fattura 12"; without a name it is " 12".
        zel::db::Statement s(tr, "Select NOMEDOC From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", t.ID_NOMEDOC());
        if (s.Next() && !s.IsNull(0)) nome = zel::Trim(s.GetString(0));
    });
    const std::string oggetto = nome + " " + std::to_string(t.NUMDOC());
    std::string pdf;
    if (amb_.Stampa && t.ID_NOMEDOC() > 0) {
        // A separator in the name would send the file to another folder.
        std::string file = oggetto;
        // Only the file name is changed: "DDT/A 5" is saved as "DDT-A 5", while the mail's subject
        // keeps the slash.
        for (char& c : file)
            if (c == '/' || c == '\\') c = '-';
        // Folder and file name are simply joined as text, so ScambioDir must already end with a
        // separator; the temporary folder gets its own here.
        const std::string cartella = amb_.ScambioDir.empty()
                                         ? (std::filesystem::temp_directory_path() / "zelvora-scambio").string() + "/"
                                         : amb_.ScambioDir;
        // without its PDF the mail still opens: the user may attach the file by hand
        try {
            // pdf is assigned only if printing succeeds, so further down an empty pdf means that
            // there is nothing to attach.
            pdf = amb_.Stampa->StampaPdfMail(t.ID_DOC(), cartella + file + ".pdf");
        } catch (const std::exception& e) {
            Avvisa(std::string("Errore nella stampa del documento: ") + e.what());
        }
    }
    try {
        TFIndyMail* m = ApriComposizione();
        m->SetID_CLI_indy(t.ID_CLI());
        m->SetID_DOC_indy(t.ID_DOC());
        m->cxOggetto->SetText(oggetto);
        m->cxTesto->SetText(oggetto);
        if (!pdf.empty()) m->AllegaFileCancella(pdf);
        m->Show();
    } catch (const std::exception& e) {
        Avvisa(std::string("Invio per e-mail non disponibile: ") + e.what());
    }
}

}  // namespace zelvora
