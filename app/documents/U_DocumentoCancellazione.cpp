// Deleting the document: its journal entries, its number, its rows.
#include "app/documents/U_Documento.h"

#include <optional>

#include "app/documents/internal/Documento.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace documento;

namespace {
// Why the document's journal entries must stay: printed in the journal book or in the
// VAT register, or locked (each reason once, on its line). Empty when they may go.
std::string ScritturaIntoccabile(zel::db::Transaction& tr, int ID_DOC) {
    // The flags add up over all the document's PN rows, so one printed or locked entry is enough
    // to hold back the whole delete. A null column counts as 0.
    bool libro = false, registro = false, bloccata = false;
    zel::db::Statement s(tr, "Select Coalesce(STAMPATO, 0), Coalesce(STAMIVA, 0), Coalesce(BLOCCO, 0) From PN "
                             "Where ID_DOC = :D");
    s.Set("D", ID_DOC);
    while (s.Next()) {
        libro = libro || s.GetInt64(0) == 1;
        registro = registro || s.GetInt64(1) == 1;
        bloccata = bloccata || s.GetInt64(2) == 1;
    }
    const std::string prefisso = "Impossibile cancellare il documento perché la sua scrittura di prima nota ";
    std::string r;
    // The line break goes in only from the second reason on, so each reason is a full sentence on
    // its own line.
    auto aggiungi = [&](const char* t) { r += (r.empty() ? "" : "\n") + prefisso + t; };
    if (libro) aggiungi("è già stata stampata sul libro giornale");
    if (registro) aggiungi("è già stata stampata sul registro iva");
    if (bloccata) aggiungi("è bloccata");
    return r;
}
}  // namespace

// Every check comes before the first write: a refusal or an unsaved document returns false with
// nothing changed, and EliminaDocumento then stops before Conferma.
bool TDocumento::CancellaPrimaNota(zel::db::Transaction& tr, zel::db::Transaction* seguente) {
    if (doc_.FID_DOC < 1) return false;
    // The books already printed and a locked entry are never rewritten by a delete.
    if (const std::string motivo = ScritturaIntoccabile(tr, doc_.FID_DOC); !motivo.empty()) {
        Attenzione(motivo);
        return false;
    }
    std::vector<int> scritture;
    {
        zel::db::Statement s(tr, "Select ID_PN From PN Where ID_DOC = :D");
        s.Set("D", doc_.FID_DOC);
        while (s.Next()) scritture.push_back(s.GetInt(0));
    }
    // Paid here or, working on the previous year, paid in the following one.
    TAnnoSeguente anni(tr, seguente);
    // All entries are checked before the next loop removes anything, so a payment found on the
    // last one cannot leave the earlier ones half undone.
    for (int id : scritture)
        if (anni.ControllaScadenzaPagataAnnoSeguente(id)) {
            Attenzione("Esistono scadenze legate a questo documento che risultano pagate.\nCancellare le scritture relative a "
                       "questi pagamenti  prima di cancellare questo documento");
            return false;
        }
    for (int id : scritture) anni.CancellaScadenzeScrittura(id);
    zel::db::Statement d(tr, " Delete from PN where ID_DOC=:ID_DOC");
    d.Set("ID_DOC", doc_.FID_DOC);
    d.Execute();
    return true;
}

// Sets the series' counter to the highest number left in that year plus one. With 1 to 12 issued,
// deleting 12 brings it back to 12, while deleting 5 leaves it at 13 and the gap stays.
void TDocumento::RiallineaNumerazione(zel::db::Transaction& tr, int ID_NUM, int anno) {
    if (ID_NUM < 1 || anno < 1) return;
    // The document excludes itself because EliminaDocumento calls this while its DOCMAST row still
    // exists.
    zel::db::Statement m(tr,
                         "Select Max(D.NUMDOC) From DOCMAST D Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC "
                         "Where N.ID_NUM = :S And D.ID_DOC <> :D And Extract(Year From D.DATDOC) = :A");
    m.Set("S", ID_NUM);
    m.Set("D", doc_.FID_DOC);
    m.Set("A", anno);
    // Max gives one row holding null when no other document is left; that counts as 0, so the next
    // number is 1.
    const int massimo = m.Next() && !m.IsNull(0) ? static_cast<int>(m.GetInt64(0)) : 0;
    zel::db::Statement u(tr, "Update NUMERAZIONE Set NUM = :N Where ID_NUM = :S And Coalesce(NUM, 1) <> :N");
    u.Set("N", massimo + 1);
    u.Set("S", ID_NUM);
    u.Execute();
}

// Returns false when the journal entries must stay; a database error leaves as an exception, which
// Cancellazione reports. The document in memory is emptied only after Conferma, so after a failure
// it is still there.
bool TDocumento::EliminaDocumento() {
    const int id = doc_.FID_DOC;
    // A trial invoice goes inside its run, which undoes it: its number is not the
    // series', it has no entries and nothing of the following year.
    const bool prova = FatturaDiProva(doc_);
    // The connection is declared before the transaction that runs on it, so it is destroyed after
    // it.
    std::unique_ptr<TSQLConnection> seguente = amb_.AnnoSeguente && !prova ? amb_.AnnoSeguente() : nullptr;
    std::optional<zel::db::Transaction> trSeguente;
    if (seguente) trSeguente.emplace(seguente->Connessione());
    TTransazioneDati t(amb_.Rec.Connessione(), 0, prova);
    if (!CancellaPrimaNota(t.Tr(), trSeguente ? &*trSeguente : nullptr)) return false;
    if (!prova) RiallineaNumerazione(t.Tr(), SerieDi(t.Tr(), doc_.FID_NOMEDOC), AnnoDi(doc_.FDATDOC));
    // Rows carrying this document's id in their flag go back to 0. Cancellazione refuses type 0
    // documents with a flag of 1 or more, so this makes them deletable again.
    if (doc_.FID_TIPODOC == 10) {
        zel::db::Statement f(t.Tr(), "update docmast set flag=0 where flag=:P");
        f.Set("P", id);
        f.Execute();
    }
    for (const char* sql : {"Delete From DOCMAST_NUMERI Where ID_DOC = :D", "Delete From DOCMAST_SCONTI Where ID_DOC = :D"}) {
        zel::db::Statement n(t.Tr(), sql);
        n.Set("D", id);
        n.Execute();
    }
    zel::db::Statement d(t.Tr(), "Delete from Docmast where ID_DOC=:ID_DOC");
    d.Set("ID_DOC", id);
    d.Execute();
    Conferma(t, trSeguente ? &*trSeguente : nullptr);
    doc_ = rDOCMAST();
    stato_ = TStatoDoc::stBrowse;
    sessione_.reset();
    return true;
}

// Returns -1 when the question is declined or no Domanda is set, otherwise the id taken at the
// start, since EliminaDocumento replaces doc_.
int TDocumento::Cancellazione() {
    const int id = doc_.FID_DOC;
    if (id <= 0) return id;
    if (doc_.FID_TIPODOC == 0 && doc_.FFLAG >= 1) {
        Attenzione("Impossibile cancellare il DDT perchè già fatturato, per cancellarlo prima cancellare la fattura "
                   "differita");
        return id;
    }
    // Stays 0 when the document has no PN row or the state is null.
    int statosdi = 0;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement p(tr, "Select STATOSDI From PN Where ID_DOC = :D");
        p.Set("D", id);
        if (p.Next() && !p.IsNull(0)) statosdi = static_cast<int>(p.GetInt64(0));
    });
    if (StatoSdiBloccante(statosdi)) {
        Attenzione("Impossibile cancellare il documento perchè già inviato a SDI");
        return id;
    }
    // Said before the question; the delete's own transaction checks again.
    std::string intoccabile;
    Lettura(amb_.Rec.Connessione(), [&](zel::db::Transaction& tr) { intoccabile = ScritturaIntoccabile(tr, id); });
    if (!intoccabile.empty()) {
        Attenzione(intoccabile);
        return id;
    }
    std::string data;
    if (doc_.FDATDOC) data = zel::FormatDateTime("dd/mm/yyyy", *doc_.FDATDOC);
    if (!amb_.Domanda || !amb_.Domanda("Attenzione !", "Cancellare il documento: n° " + std::to_string(doc_.FNUMDOC) +
                                                           " " + zel::Trim(doc_.FALFADOC) + " del " + data + " ?"))
        return -1;
    try {
        if (!EliminaDocumento()) return id;
    } catch (const std::exception& e) {
        Attenzione(std::string("il documento non è stato cancellato ?\n") + e.what());
        return id;
    }
    return id;
}

}  // namespace zelvora
