/*
 * Turns a spreadsheet order into rows of a sales document in two stages. LeggiOrdineTarsino reads
 * the file and matches customer and items by query; a row that cannot be used stays in the order
 * with its reason in Problema, so one bad row does not stop the rest. TrasferisciOrdineTarsino
 * then carries over the usable rows and returns a message for each of the others.
 */
#include "app/documents/U_TarsinoImportaOrdini.h"

#include "app/documents/U_Documento.h"
#include "app/documents/U_ImportaTerminale.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Rows can differ in length, so a cell past the end of its row or of the sheet reads as empty
// text.
std::string Cella(const TFoglio& f, std::size_t riga, std::size_t colonna) {
    return riga < f.size() && colonna < f[riga].size() ? f[riga][colonna] : std::string();
}

// The row from the sheet's row `r` (from 0); false for a blank row.
bool LeggiRiga(zel::db::Statement& articolo, const TFoglio& f, std::size_t r, TRigaTarsino& riga) {
    riga.Riga = r + 1;
    riga.CODA = zel::Trim(Cella(f, r, 0));
    const std::string quantita = zel::Trim(Cella(f, r, 1));
    riga.CODN = zel::Trim(Cella(f, r, 2));
    riga.DES = zel::Trim(Cella(f, r, 3));
    if (riga.CODA.empty() && quantita.empty() && riga.CODN.empty() && riga.DES.empty()) return false;
    const std::string nome = riga.CODN.empty() ? riga.CODA + " " + riga.DES : riga.CODN;
    // A blank quantity is accepted: QTA stays without a value and the item is still looked up.
    // Text that gives no quantity ends the row here, before the lookup, so ID_AAA stays 0.
    if (!quantita.empty()) {
        riga.QTA = QuantitaTerminale(quantita);
        if (!riga.QTA) {
            riga.Problema = "quantità non valida: '" + quantita + "'";
            return true;
        }
    }
    if (riga.CODN.empty()) {
        riga.Problema = "manca il codice numerico dell'articolo";
        return true;
    }
    articolo.Set("C", riga.CODN);
    if (articolo.Next()) riga.ID_AAA = articolo.GetInt(0);
    // One prepared statement serves the whole sheet; its cursor is closed before the next row sets
    // another code.
    articolo.CloseCursor();
    if (riga.ID_AAA < 1) riga.Problema = "nessun articolo con codice numerico " + riga.CODN;
    return true;
}

}  // namespace

int ClienteTarsino(zel::db::Transaction& tr, const std::string& CLIENTE) {
    zel::db::Statement st(tr, "Select First 1 ID_CLI From CCC Where RAG = :RAG Order By ID_CLI");
    st.Set("RAG", CLIENTE);
    return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
}

TOrdineTarsino OrdineTarsino(zel::db::Transaction& tr, const TFoglio& foglio) {
    TOrdineTarsino o;
    // The name as written: a blank more or less is another name.
    o.CLIENTE = Cella(foglio, 0, 0);
    o.ID_CLI = o.CLIENTE.empty() ? 0 : ClienteTarsino(tr, o.CLIENTE);
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement articolo(tr, "Select First 1 ID_AAA From AAA Where CODN = :C And D = 0 Order By ID_AAA + 0");
    // Index 2 is the sheet's third row, reported as Riga 3.
    for (std::size_t r = 2; r < foglio.size(); ++r) {
        TRigaTarsino riga;
        if (LeggiRiga(articolo, foglio, r, riga)) o.Righe.push_back(std::move(riga));
    }
    return o;
}

TOrdineTarsino LeggiOrdineTarsino(const TAmbienteRecord& amb, const std::filesystem::path& file) {
    // Read before the transaction opens, so an unreadable file raises its error without one.
    const TFoglio foglio = LeggiFoglio(file);
    TOrdineTarsino o;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) { o = OrdineTarsino(tr, foglio); });
    if (o.ID_CLI >= 1) o.RAG = TdbCliente(amb, o.ID_CLI).RAG();
    return o;
}

std::vector<std::string> TrasferisciOrdineTarsino(TDocumento& doc, const TOrdineTarsino& ordine, int ID_NOMEDOC) {
    // The customer first, then the name: the name's defaults are the last word.
    doc.ImpostaCliente(ordine.ID_CLI);
    doc.ImpostaNomeDoc(ID_NOMEDOC);
    std::vector<std::string> saltate;
    for (const TRigaTarsino& r : ordine.Righe) {
        if (r.ID_AAA >= 1 && r.Problema.empty()) doc.AggiungiArticolo(r.ID_AAA, r.QTA);
        else saltate.push_back("Riga " + std::to_string(r.Riga) + ": " + r.Problema);
    }
    return saltate;
}

}  // namespace zelvora
