#pragma once
// The rules of the send/receive window: the three lists (sent sales documents,
// invoices received from the SdI, self-invoices) of the open fiscal year, the
// exchange state as the user reads it (with the urgency of an invoice not sent
// yet), the export selection and the ZIP export.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The text of an exchange state (STATOSDI) as the lists show it.
std::string TestoStatoSdi(int stato);
// The state a sales row shows: the stored one, or for a row not sent yet the
// urgency -2 (yellow), -3 (orange), -4 (red) by how late it is today:
// TD25 from the end of the month after the document's, TD24 from the end of the
// document's month (more than 5, 10, 15 days), any other from its date (more than 4, 8, 12).
int StatoUrgenza(const std::string& codTd, zel::TDateTime datDoc, zel::TDateTime oggi);

struct TEsercizioFE {
    zel::TDateTime Dal, Al;  // the fiscal year's first and last day
};

// The lists, on the main connection.
zel::db::Dataset ListaVendite(zel::db::Transaction& tr, const TEsercizioFE& e);
zel::db::Dataset ListaRicevute(zel::db::Transaction& tr, const TEsercizioFE& e);
zel::db::Dataset ListaAutofatture(zel::db::Transaction& tr);

// The export selection of the sales (PN) or received (SDI) list.
enum class TTabellaFE { Vendite, Ricevute };
enum class TSelezioneExport { Tutte, Dal, Nessuna };
// Received invoices are chosen by their receipt time: the last day counts whole.
std::uint64_t SelezionaEsportazione(zel::db::Transaction& tr, TTabellaFE t, TSelezioneExport s, zel::TDateTime dal,
                                    zel::TDateTime al);

// A received invoice imported by mistake (its file stays: a rescan of the mailbox
// brings it back), a self-invoice created by mistake.
void EliminaRicevuta(zel::db::Transaction& tr, int ID_SDI);
void EliminaAutofattura(zel::db::Transaction& tr, int ID_SDIAUTO);
// How a received invoice left the desk: "Pdf" or "Stampato".
void SegnaStampata(zel::db::Transaction& tr, int ID_SDI, const std::string& come);

// The courtesy copy of a sales entry: 0 selected, 4 sent, null not selected.
void SegnaCopiaCortesia(zel::db::Transaction& tr, int ID_PN, std::optional<int> stato);
// Every selected courtesy copy dropped.
void TogliCopieCortesia(zel::db::Transaction& tr);
// The mail of a courtesy copy: subject and body (`visualizzatore`: the online
// viewer the body links to, empty: no link).
struct TMailCortesia {
    std::string Oggetto, Corpo;
};
TMailCortesia MailCortesia(const std::string& NDOCALFA, const std::string& IDENTIFICATIVOSDI,
                           const std::string& visualizzatore);

// The fiscal year's sales entries never handed over (no state, or the column's
// default 0), one line each:
// NOMEFILESDI + " - " + NDOCALFA.
std::vector<std::string> ListaInvioMassivo(zel::db::Transaction& tr, const TEsercizioFE& e);

// Exports the rows selected (ESPORTATO 0) of a list into a ZIP archive, each file
// under its bare name: for sales the file sent from the Out folder (and its last
// notice with `metadati`), for received invoices the file as received from its
// folder of In (and its metadata file). `primi`: files put first (the report).
// The rows are marked exported (6) only once the archive is complete; returns
// the number of invoices written. Raises when the archive cannot be written.
int EsportaZip(zel::db::Transaction& tr, TTabellaFE t, const std::string& cartellaImg, const std::string& zip,
               bool metadati, const std::vector<std::string>& primi = {});

}  // namespace zelvora
