/*
 * Supplies the data behind the send/receive window: it queries the sales, received and
 * self-invoice lists, turns states into text or urgency, and marks rows for export or courtesy
 * copies. ESPORTATO ties the export steps together: SelezionaEsportazione sets it to 0, EsportaZip
 * packs the rows at 0 and then moves them to 6, and null means not selected. COPIAC follows a
 * similar scheme for courtesy copies. The functions work in the caller's transaction and leave the
 * commit to it, while EsportaZip also writes to disk.
 */
#include "app/einvoice/S_InviaRicevi.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "libs/suite/U_CartelleFE.h"
#include "app/einvoice/ZelSvc_Utils.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace fs = std::filesystem;
using zel::TDateTime;

std::string TestoStatoSdi(int stato) {
    static const std::map<int, const char*> testi = {
        {-4, "Non inviato"}, {-3, "Non inviato"}, {-2, "Non inviato"}, {-1, "FE Importata, da inviare"},
        {0, "Non Inviato"}, {1, "Inviato"}, {2, "Approvato"}, {3, "Respinto"},
        {4, "Approvato, inviata notif. cliente"}, {5, "Approvato, notifica non recapitabile"},
        {6, "Esportazione effettuata"}, {7, "Invio in corso..."}, {8, "In elaborazione da SDI"},
        {9, "Approvato (senza recapito)"}, {10, "Invio non riuscito"}, {11, "In attesa della PA"},
        {12, "Approvato dalla PA"}, {13, "Rifiutato dalla PA"}};
    // A state outside the table gives an empty text instead of an error.
    const auto it = testi.find(stato);
    return it == testi.end() ? std::string() : it->second;
}

namespace {
// Moves a date to the last day of its month, leap years included: 10 February 2024 becomes 29
// February.
TDateTime FineMese(TDateTime d) {
    int a = 0, m = 0, g = 0;
    zel::DecodeDate(d, a, m, g);
    return zel::EncodeDate(a, m, zel::DaysInMonth(a, m));
}
// Whole days from the first date to the second, ignoring the time of day; negative while the
// second is still earlier.
int Giorni(TDateTime da, TDateTime a) { return static_cast<int>(zel::DateOf(a).Val - zel::DateOf(da).Val); }
}  // namespace

// The stored state is not a parameter, so the caller must use this only for rows not sent yet. A
// result of 0 means not late.
int StatoUrgenza(const std::string& codTd, TDateTime datDoc, TDateTime oggi) {
    if (codTd == "TD25" || codTd == "TD24") {
        // The outer FineMese is needed because adding a month keeps the day number. For a TD25 of
        // 10 February 2024 the steps are 29 February, 29 March, 31 March; on 12 April 12 days have
        // passed, which gives -3.
        const TDateTime fine = codTd == "TD25" ? FineMese(zel::IncMonth(FineMese(datDoc), 1)) : FineMese(datDoc);
        const int g = Giorni(fine, oggi);
        return g > 15 ? -4 : g > 10 ? -3 : g > 5 ? -2 : 0;
    }
    // The limits are strict: 4 days still give 0, 5 give -2, 9 give -3 and 13 give -4.
    const int g = Giorni(datDoc, oggi);
    return g > 12 ? -4 : g > 8 ? -3 : g > 4 ? -2 : 0;
}

zel::db::Dataset ListaVendite(zel::db::Transaction& tr, const TEsercizioFE& e) {
    // The grouping folds an entry's REIV lines into one total, so a column added to the SELECT
    // must also go into the GROUP BY. The left joins keep entries without VAT lines, customer or
    // source document. The null test on STATOSDI is separate because BETWEEN does not match null.
    return zel::db::OpenDataset(
        tr,
        "SELECT PN.ID_PN, PN.NREG, PN.DATREG, PN.NDOCALFA, PN.DATDOC, C.RAG, C.PIVA, C.CFIS, C.NAZIONE, "
        "SUM(R.IMPORTO) AS SUM_OF_IMPORTO, PN.STATOSDI, PN.HASHSDI, PN.NOMEFILESDI, PN.IDENTIFICATIVOSDI, PN.NSOGG, "
        "PN.ID_DOC, PN.TOTOP, PN.RIVA, PN.NOMEFILEESITO, PN.COPIAC, PN.ESPORTATO, N.COD_TD, G.REGISTRO "
        "FROM PN JOIN REGISTRI_IVA G ON G.ID_REG = PN.RIVA "
        "LEFT JOIN REIV R ON R.ID_PN = PN.ID_PN LEFT JOIN CCC C ON C.ID_CLI = PN.NSOGG "
        "LEFT JOIN DOCMAST D ON D.ID_DOC = PN.ID_DOC LEFT JOIN NOMEDOC N ON N.ID_NOMEDOC = D.ID_NOMEDOC "
        "WHERE G.TIPO IN (2, 4, 5) AND PN.DATDOC BETWEEN :DAL AND :AL "
        "AND (PN.STATOSDI BETWEEN -1 AND 14 OR PN.STATOSDI IS NULL) "
        "GROUP BY PN.ID_PN, PN.NREG, PN.DATREG, PN.NDOCALFA, PN.DATDOC, C.RAG, C.PIVA, C.CFIS, C.NAZIONE, PN.STATOSDI, "
        "PN.HASHSDI, PN.NOMEFILESDI, PN.IDENTIFICATIVOSDI, PN.NSOGG, PN.ID_DOC, PN.TOTOP, PN.RIVA, PN.NOMEFILEESITO, "
        "PN.COPIAC, PN.ESPORTATO, N.COD_TD, G.REGISTRO ORDER BY PN.DATDOC, PN.NREG",
        {{"DAL", zel::DateOf(e.Dal)}, {"AL", zel::DateOf(e.Al)}});
}

zel::db::Dataset ListaRicevute(zel::db::Transaction& tr, const TEsercizioFE& e) {
    // A row qualifies by document date or by receipt time. The first range starts in 2019 whatever
    // the year, so older documents stay listed; the second adds those received within the year.
    // Its end is exclusive: for a year ending 31 December 2024 the limit is 1 January 2025, so a
    // receipt at 18:30 on the last day is included.
    return zel::db::OpenDataset(
        tr,
        "SELECT ID_SDI, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, STATOSDI, HASHSDI, NOMEFILESDI, NOMEFILENORM, "
        "IDENTIFICATIVOSDI, DATASDI, ACQUISITOPN, ESPORTATO, STAMPATO, COD_TD, REVCHARGE FROM SDI "
        "WHERE (DATDOC BETWEEN :DAL AND :AL) OR (DATASDI >= :RDAL AND DATASDI < :RAL) ORDER BY DATASDI",
        {{"DAL", zel::EncodeDate(2019, 1, 1)},
         {"AL", zel::DateOf(e.Al)},
         {"RDAL", zel::DateOf(e.Dal)},
         {"RAL", zel::IncDay(zel::DateOf(e.Al), 1)}});
}

zel::db::Dataset ListaAutofatture(zel::db::Transaction& tr) {
    return zel::db::OpenDataset(tr,
                                "SELECT ID_SDIAUTO, DATDOC, NDOC, FORNITORE, NAZIONE, TOTALE, STATOSDI, HASHSDI, "
                                "NOMEFILESDI, IDENTIFICATIVOSDI, COD_TD FROM SDIAUTO ORDER BY DATDOC");
}

std::uint64_t SelezionaEsportazione(zel::db::Transaction& tr, TTabellaFE t, TSelezioneExport s, TDateTime dal,
                                    TDateTime al) {
    const std::string tab = t == TTabellaFE::Vendite ? "PN" : "SDI";
    // The result is the number of rows changed. Tutte touches only null rows, so those already
    // exported keep their 6, while Nessuna clears the whole column, including the 6. Dal sets
    // every row in the range to 0, exported ones too, so they are exported again; rows selected
    // outside the range stay selected.
    switch (s) {
        case TSelezioneExport::Tutte: return tr.Execute("Update " + tab + " set ESPORTATO=0 where ESPORTATO is null");
        case TSelezioneExport::Nessuna: return tr.Execute("Update " + tab + " set ESPORTATO=null");
        case TSelezioneExport::Dal:
            if (t == TTabellaFE::Vendite)
                return tr.Execute("Update PN set ESPORTATO=0 where (DATDOC>=:pDal) and (DATDOC<=:pAl)",
                                  {{"pDal", zel::DateOf(dal)}, {"pAl", zel::DateOf(al)}});
            return tr.Execute("Update SDI set ESPORTATO=0 where (DATASDI>=:pDal) and (DATASDI<:pAl)",
                              {{"pDal", zel::DateOf(dal)}, {"pAl", zel::IncDay(zel::DateOf(al), 1)}});
    }
    return 0;
}

void EliminaRicevuta(zel::db::Transaction& tr, int ID_SDI) {
    tr.Execute("DELETE from SDI where ID_SDI=:ID", {{"ID", ID_SDI}});
}
void EliminaAutofattura(zel::db::Transaction& tr, int ID_SDIAUTO) {
    tr.Execute("DELETE from SDIAUTO where ID_SDIAUTO=:ID", {{"ID", ID_SDIAUTO}});
}
void SegnaStampata(zel::db::Transaction& tr, int ID_SDI, const std::string& come) {
    tr.Execute("Update SDI set STAMPATO=:S where ID_SDI=:ID", {{"S", come}, {"ID", ID_SDI}});
}

void SegnaCopiaCortesia(zel::db::Transaction& tr, int ID_PN, std::optional<int> stato) {
    if (stato) tr.Execute("Update PN set COPIAC=:C where ID_PN=:ID", {{"C", *stato}, {"ID", ID_PN}});
    else tr.Execute("Update PN set COPIAC=null where ID_PN=:ID", {{"ID", ID_PN}});
}
// Only copies still at 0 are dropped; those marked 4 as sent keep their mark.
void TogliCopieCortesia(zel::db::Transaction& tr) { tr.Execute("Update PN set COPIAC=null where COPIAC=0"); }

TMailCortesia MailCortesia(const std::string& NDOCALFA, const std::string& IDENTIFICATIVOSDI,
                           const std::string& visualizzatore) {
    TMailCortesia m;
    m.Oggetto = "Invio documento n° " + NDOCALFA;
    m.Corpo = "La Fattura Elettronica con ID " + IDENTIFICATIVOSDI + " è disponibile " +
              "per la sua consultazione nell'area riservata del Sistema di Interscambio del portale " +
              "Web dell'Agenzia delle Entrate. Stampa priva di valenza giuridico fiscale ai sensi " +
              "dell'art. 21 D.P.R. n.633/72";
    // The link is an HTML anchor, so the body has to be sent as HTML for it to work.
    if (!visualizzatore.empty())
        m.Corpo += "\r\nPer visualizzare in forma completa tutti i dati presenti nel file XML allegato <a href=\"" +
                   visualizzatore + "\" target=\"_blank\">fare click qui</a>.";
    return m;
}

std::vector<std::string> ListaInvioMassivo(zel::db::Transaction& tr, const TEsercizioFE& e) {
    // A null state counts as 0 here, so entries at -1 (imported, still to be sent) are not listed.
    // The order matches ListaVendite.
    zel::db::Dataset d = zel::db::OpenDataset(
        tr,
        "SELECT PN.NOMEFILESDI, PN.NDOCALFA FROM PN JOIN REGISTRI_IVA G ON G.ID_REG = PN.RIVA "
        "WHERE G.TIPO IN (2, 4, 5) AND PN.DATDOC BETWEEN :DAL AND :AL AND COALESCE(PN.STATOSDI, 0) = 0 "
        "ORDER BY PN.DATDOC, PN.NREG",
        {{"DAL", zel::DateOf(e.Dal)}, {"AL", zel::DateOf(e.Al)}});
    std::vector<std::string> righe;
    for (d.First(); !d.Eof(); d.Next())
        righe.push_back(zel::Trim(d.Fields(0).AsString()) + " - " + zel::Trim(d.Fields(1).AsString()));
    return righe;
}

namespace {

// Owns the libarchive handle and frees it on every way out of the scope, exceptions included.
struct TArchivio {
    archive* a = archive_write_new();
    ~TArchivio() {
        if (a) archive_write_free(a);
    }
};

void Aggiungi(archive* a, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere " + file);
    // The file is read whole because the entry header, written before the data, must state its
    // size.
    const std::string dati{std::istreambuf_iterator<char>(in), {}};
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, fs::path(file).filename().string().c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(dati.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The outcome is kept in a variable so that the entry is freed before a failure is thrown.
    const bool ok = archive_write_header(a, e) == ARCHIVE_OK &&
                    archive_write_data(a, dati.data(), dati.size()) == static_cast<la_ssize_t>(dati.size());
    archive_entry_free(e);
    if (!ok) throw std::runtime_error(std::string("Errore di scrittura dell'archivio: ") + archive_error_string(a));
}

}  // namespace

int EsportaZip(zel::db::Transaction& tr, TTabellaFE t, const std::string& cartellaImg, const std::string& zip,
               bool metadati, const std::vector<std::string>& primi) {
    const bool vendite = t == TTabellaFE::Vendite;
    // No separator is added between the image folder and the subfolder name, so one of the two has
    // to supply it.
    const std::string cartella =
        cartellaImg + std::string(vendite ? CartellaFeInviate : CartellaFeRicevute) + "/";
    std::vector<std::string> file = primi;
    int n = 0;
    {
        // Comparing with '' leaves out both empty and null file names.
        zel::db::Dataset righe = zel::db::OpenDataset(
            tr, vendite ? "SELECT NOMEFILESDI, NOMEFILEESITO FROM PN WHERE ESPORTATO = 0 AND NOMEFILESDI > ''"
                        : "SELECT NOMEFILESDI, NOMEFILENORM FROM SDI WHERE ESPORTATO = 0 AND NOMEFILESDI > ''");
        for (righe.First(); !righe.Eof(); righe.Next()) {
            const std::string nome = righe.Fields(0).AsString(), altro = righe.Fields(1).AsString();
            TRZelSdiXmlPath set;
            if (vendite)
                set = TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, cartella + nome,
                                              altro.empty() ? std::string() : cartella + altro);
            else
                set = TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, cartella + (altro.empty() ? nome : altro), "");
            file.push_back(set._origFile);
            if (metadati && !set._origMeta.empty()) file.push_back(set._origMeta);
            // Counts invoices, not files: three invoices with their notices and one report put
            // seven files in the archive but return 3.
            ++n;
        }
    }
    // The archive grows under a temporary name beside the target, so a failure while adding files
    // leaves an earlier ZIP of that name untouched.
    const std::string parziale = zip + ".parziale";
    {
        TArchivio arc;
        archive_write_set_format_zip(arc.a);
        if (archive_write_open_filename(arc.a, parziale.c_str()) != ARCHIVE_OK)
            throw std::runtime_error("Impossibile creare " + zip + ": " + archive_error_string(arc.a));
        try {
            for (const std::string& f : file) Aggiungi(arc.a, f);
            // Closing writes the ZIP's final directory, so it can fail even when each file was
            // added, and is checked inside the try.
            if (archive_write_close(arc.a) != ARCHIVE_OK)
                throw std::runtime_error(std::string("Errore di scrittura dell'archivio: ") + archive_error_string(arc.a));
        } catch (...) {
            std::error_code ec;
            fs::remove(parziale, ec);
            throw;
        }
    }
    // The inner scope has ended, so the archive handle is already released when the file takes its
    // final name.
    fs::rename(parziale, zip);
    // Must stay after the rename: an exception before this point leaves the rows at 0, ready for
    // another attempt.
    tr.Execute(vendite ? "Update PN set ESPORTATO=6 where ESPORTATO=0" : "Update SDI set ESPORTATO=6 where ESPORTATO=0");
    return n;
}

}  // namespace zelvora
