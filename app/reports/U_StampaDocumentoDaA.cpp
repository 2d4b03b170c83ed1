/*
 * Loads a filtered list of documents into an in-memory dataset, then merges the ticked ones into
 * one prepared report or mails each as a PDF. Aggiorna has to run first, because it builds the
 * working copy that the other steps read and edit: ticks, recipients and send statuses. Both
 * outputs resolve the template through ControllaTemplate and leave the filling to the report host.
 * The queries here only read; ticks, addresses and statuses are written to the working copy alone.
 */
#include "app/reports/U_StampaDocumentoDaA.h"

#include <algorithm>
#include <filesystem>

#include "app/reports/U_ModelliDocumento.h"

#include "platform/core/DateTime.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

// Strips spaces only, not tabs or line breaks; a text of nothing but spaces becomes empty.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Runs f inside the connection's open transaction when there is one, so it also sees changes not
// yet committed; otherwise in a short read-only transaction of its own. That one is committed
// before the result is handed back, so f must return data that no longer needs it.
template <class F>
auto Leggi(TSQLConnection& dati, F f) {
    if (dati.InTransaction()) return f(*dati.Transazione());
    zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    auto r = f(tr);
    tr.Commit();
    return r;
}

TSQLConnection& Dati(const TAmbienteDati& amb) {
    if (!amb.Dati) throw std::invalid_argument("TStampaDocumenti: connessione principale mancante");
    return *amb.Dati;
}

}  // namespace

TStampaDocumenti::TStampaDocumenti(TAmbienteDati amb, TRepView& host, Porte porte)
    : amb_(std::move(amb)), host_(host), porte_(std::move(porte)) {}

std::vector<std::pair<int, std::string>> TStampaDocumenti::TipiDocumento() {
    // Lists just the types that at least one document uses, sorted by name without regard to case.
    return Leggi(Dati(amb_), [](zel::db::Transaction& tr) {
        auto ds = zel::db::OpenDataset(tr,
            "SELECT N.ID_NOMEDOC, N.NOMEDOC FROM NOMEDOC N WHERE N.ID_NOMEDOC IN (SELECT DISTINCT ID_NOMEDOC FROM DOCMAST) "
            "ORDER BY UPPER(N.NOMEDOC)");
        std::vector<std::pair<int, std::string>> out;
        for (int r = 1; r <= ds.RecordCount(); ++r) {
            ds.SetRecNo(r);
            out.emplace_back(ds.Fields(0).AsInteger(), ds.Fields(1).AsString());
        }
        return out;
    });
}

// Rebuilds the working copy from the database, so earlier ticks, typed recipients and statuses are
// lost. A filter left unset adds no condition, and a range counts only with both ends: Da = 5
// without A does not limit the numbers.
void TStampaDocumenti::Aggiorna(const TFiltroStampaDocumenti& f) {
    // STAMPA is a constant 1, so every row starts ticked. The casts give the computed columns a
    // fixed type and width, which leaves room in SPEDITO for a status text. WHERE 1=1 lets each
    // filter be appended with a plain AND.
    std::string sql =
        "SELECT DOCMAST.ID_DOC, DOCMAST.ID_NOMEDOC, NOMEDOC.NOMEDOC, DOCMAST.NUMDOC, DOCMAST.DATDOC, CCC.RAG, "
        "CAST(1 AS INTEGER) AS STAMPA, DOCMAST.ID_CLI, CAST(DOCMAST.EMAIL_DES AS VARCHAR(256)) AS EMAIL_DES, "
        "NOMEDOC.REPORT, NOMEDOC.REPORT_MAIL, CAST(0 AS INTEGER) AS INVIATO, CAST('' AS VARCHAR(1000)) AS SPEDITO "
        "FROM DOCMAST INNER JOIN NOMEDOC ON NOMEDOC.ID_NOMEDOC = DOCMAST.ID_NOMEDOC "
        "INNER JOIN CCC ON CCC.ID_CLI = DOCMAST.ID_CLI WHERE 1=1";
    // Filter values travel as parameters and never become part of the SQL text.
    zel::db::Params p;
    if (f.ID_CLI > 0) {
        sql += " AND DOCMAST.ID_CLI = :CLI";
        p.emplace_back("CLI", f.ID_CLI);
    }
    if (f.ID_NOMEDOC > 0) {
        sql += " AND DOCMAST.ID_NOMEDOC = :TIPO";
        p.emplace_back("TIPO", f.ID_NOMEDOC);
    }
    if (f.Da && f.A) {
        sql += " AND DOCMAST.NUMDOC BETWEEN :DA AND :A";
        p.emplace_back("DA", *f.Da);
        p.emplace_back("A", *f.A);
    }
    if (f.FiltroDate && f.DaData && f.AData) {
        sql += " AND DOCMAST.DATDOC BETWEEN :DADATA AND :ADATA";
        p.emplace_back("DADATA", *f.DaData);
        p.emplace_back("ADATA", *f.AData);
    }
    sql += " ORDER BY DOCMAST.DATDOC DESC, DOCMAST.NUMDOC DESC";
    zel::db::Dataset ds = Leggi(Dati(amb_), [&](zel::db::Transaction& tr) {
        return zel::db::OpenDataset(tr, sql, p);
    });
    // A working copy the grid may edit freely (ticks, recipients, statuses).
    zel::db::FieldDefs defs = ds.GetFieldDefs();
    for (auto& d : defs) {
        d.required = false;
        d.inUpdate = false;
    }
    doc_ = zel::db::Dataset::CreateInMemory(defs);
    // Record numbers start at 1, field indexes at 0.
    for (int r = 1; r <= ds.RecordCount(); ++r) {
        std::vector<zel::db::Value> row;
        for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.RowValue(r, i));
        doc_.LoadRow(std::move(row));
    }
    doc_.First();
}

void TStampaDocumenti::Spunta(bool stato) {
    // The loop moves the current row, so its number is kept and restored at the end if there was
    // one.
    int rec = doc_.RecNo();
    for (doc_.First(); !doc_.Eof(); doc_.Next()) {
        doc_.Edit();
        doc_.FieldByName("STAMPA").SetValue(stato ? 1 : 0);
        doc_.Post();
    }
    if (rec > 0) doc_.SetRecNo(rec);
}

std::vector<int> TStampaDocumenti::Spuntati() {
    std::vector<int> id;
    if (!doc_.Active()) return id;
    // A tick still being edited is posted first, so that it counts in the list.
    if (doc_.State() == zel::db::DataSetState::Edit || doc_.State() == zel::db::DataSetState::Insert) doc_.Post();
    const int rec = doc_.RecNo();
    for (doc_.First(); !doc_.Eof(); doc_.Next())
        if (doc_.FieldByName("STAMPA").AsInteger() == 1) id.push_back(doc_.FieldByName("ID_DOC").AsInteger());
    if (rec > 0) doc_.SetRecNo(rec);
    return id;
}

// Fills in a recipient only where the row has none, so addresses already present stay. A customer
// without a stored address leaves the field empty. The first row is current afterwards.
void TStampaDocumenti::MailPredefinita() {
    if (!doc_.Active()) return;
    for (doc_.First(); !doc_.Eof(); doc_.Next()) {
        if (!Trim(doc_.FieldByName("EMAIL_DES").AsString()).empty()) continue;
        int cli = doc_.FieldByName("ID_CLI").AsInteger();
        std::string mail = Leggi(Dati(amb_), [&](zel::db::Transaction& tr) {
            auto e = zel::db::OpenDataset(
                tr, "SELECT EMAIL FROM EMAIL WHERE CHI = 'C' AND ID_CHI = :ID_CLI AND EMAIL <> '' ORDER BY PRE DESC",
                {{"ID_CLI", cli}});
            // The query sorts by PRE descending, so the first record is the address with the
            // highest PRE.
            return e.RecordCount() ? Trim(e.Fields(0).AsString()) : std::string();
        });
        doc_.Edit();
        doc_.FieldByName("EMAIL_DES").SetValue(mail);
        doc_.Post();
    }
    doc_.First();
}

// A blank address changes nothing; any other replaces the recipient on every row, ticked or not.
void TStampaDocumenti::UnicoDestinatario(const std::string& indirizzo) {
    if (Trim(indirizzo).empty()) return;
    for (doc_.First(); !doc_.Eof(); doc_.Next()) {
        doc_.Edit();
        doc_.FieldByName("EMAIL_DES").SetValue(Trim(indirizzo));
        doc_.Post();
    }
    doc_.First();
}

// Finds the print and mail templates of the chosen type; one pair serves the whole batch, which is
// why a type is required. The two paths are meant for use only when the result is true.
bool TStampaDocumenti::ControllaTemplate(const TFiltroStampaDocumenti& f, std::string& report, std::string& reportMail) {
    if (f.ID_NOMEDOC <= 0) {
        if (porte_.Avviso) porte_.Avviso("Scegliere un tipo di documento");
        return false;
    }
    auto tipo = Leggi(Dati(amb_), [&](zel::db::Transaction& tr) {
        return zel::db::OpenDataset(tr, "SELECT ID_TIPODOC, REPORT, REPORT_MAIL FROM NOMEDOC WHERE ID_NOMEDOC = :ID",
                                    {{"ID", f.ID_NOMEDOC}});
    });
    const std::string nome = tipo.RecordCount() ? tipo.FieldByName("REPORT").AsString() : std::string();
    const std::string nomeMail = tipo.RecordCount() ? tipo.FieldByName("REPORT_MAIL").AsString() : std::string();
    const int ID_TIPODOC = tipo.RecordCount() ? tipo.FieldByName("ID_TIPODOC").AsInteger() : 0;
    // A runtime_error from either lookup becomes a warning and a false result; other exceptions
    // reach the caller.
    try {
        report = TemplateDocumento(host_.ReportDir(), host_.ModelliDir(), ID_TIPODOC, nome);
        reportMail = TemplateMailDocumento(host_.ReportDir(), host_.ModelliDir(), ID_TIPODOC, nome, nomeMail);
    } catch (const std::runtime_error&) {
        if (porte_.Avviso) porte_.Avviso(" il report selezionato: " + nome + " non esiste!");
        return false;
    }
    return true;
}

// Gives nullopt when no list is loaded or the template is not found. Rows are read by number, so
// the current row does not move, and the pages follow the order of the list.
std::optional<zel::report::PreparedReport> TStampaDocumenti::Unisci(const TFiltroStampaDocumenti& f) {
    if (!doc_.Active()) return std::nullopt;
    std::string report, reportMail;
    if (!ControllaTemplate(f, report, reportMail)) return std::nullopt;
    zel::report::PreparedReport tutto;
    std::vector<int> ids;
    for (int r = 1; r <= doc_.RecordCount(); ++r)
        if (doc_.RowValue(r, "STAMPA") == zel::db::Value(1)) ids.push_back(static_cast<int>(*doc_.RowValue(r, "ID_DOC").GetIf<std::int64_t>()));
    // With nothing ticked the template is still prepared once, with ID_DOC=0.
    if (ids.empty()) ids.push_back(0);
    for (int id : ids) {
        // A document that fails is left out and goes to Debug with its id, while the others are
        // still merged; the result can therefore hold fewer documents than were ticked.
        try {
            zel::report::Append(tutto, host_.Prepara({report, {"ID_DOC=" + std::to_string(id)}, {}, false}, false));
        } catch (const std::exception& e) {
            if (porte_.Debug) porte_.Debug(std::to_string(id) + ": " + e.what());
        }
    }
    return tutto;
}

// True means that no ticked document failed. A ticked row without an address is marked NON SPEDITO
// and does not count as a failure. An empty list, a refused question or an unresolved template
// returns false before anything is sent.
bool TStampaDocumenti::InviaEmail(const TFiltroStampaDocumenti& f, int account, const TOpzioniMail& opzioni,
                                  const std::string& scambioDir, bool chiediSenzaIndirizzo) {
    if (!doc_.Active() || doc_.RecordCount() == 0) return false;
    if (chiediSenzaIndirizzo) {
        int senza = 0;
        for (int r = 1; r <= doc_.RecordCount(); ++r) {
            auto* s = doc_.RowValue(r, "EMAIL_DES").GetIf<std::string>();
            // A null value counts as a missing address, just like a blank one.
            if (!s || Trim(*s).empty()) ++senza;
        }
        // Without a Domanda port the answer is taken as no, and nothing is sent.
        if (senza > 0 && !(porte_.Domanda && porte_.Domanda("Ci sono n°" + std::to_string(senza) +
                                                            " documenti senza indirizzo E-mail,\r\n spedire lo stesso gli altri documenti?")))
            return false;
    }
    std::string report, reportMail;
    if (!ControllaTemplate(f, report, reportMail)) return false;
    std::error_code ec;
    TMyMail mail(Dati(amb_), account, opzioni);
    bool tuttoBene = true;
    for (int r = 1; r <= doc_.RecordCount(); ++r) {
        // Makes the row current before anything else, because stato writes to the current row.
        doc_.SetRecNo(r);
        if (doc_.FieldByName("STAMPA").AsInteger() != 1) continue;
        auto stato = [&](const std::string& s) {
            doc_.Edit();
            doc_.FieldByName("SPEDITO").SetValue(s);
            doc_.Post();
        };
        std::string a = Trim(doc_.FieldByName("EMAIL_DES").AsString());
        if (a.empty()) {
            stato("NON SPEDITO");
            continue;
        }
        std::string tipo = doc_.FieldByName("NOMEDOC").AsString();
        std::string numero = std::to_string(doc_.FieldByName("NUMDOC").AsInteger());
        std::string oggetto = tipo + " n° " + numero + " del: " + zel::DateToStr(doc_.FieldByName("DATDOC").AsDateTime());
        // The type's name comes from data: a separator in it must not lead out of the folder.
        std::string file = tipo + " " + numero + ".PDF";
        // A type "DDT/Vendita" with number 12 gives "DDT-Vendita 12.PDF".
        std::replace(file.begin(), file.end(), '/', '-');
        std::replace(file.begin(), file.end(), '\\', '-');
        fs::path pdf = fs::path(scambioDir) / file;
        int id = doc_.FieldByName("ID_DOC").AsInteger();
        // A failed export is shown, noted on the row and passed over; the rest of the batch goes
        // on.
        try {
            host_.EsportaPDF({reportMail, {"ID_DOC=" + std::to_string(id)}, {}, false}, pdf.string());
        } catch (const std::exception& e) {
            if (porte_.Messaggio) porte_.Messaggio(std::string("Errore nel generare il report:\r\n") + e.what());
            stato(e.what());
            tuttoBene = false;
            continue;
        }
        // The same mail object serves all documents, so recipients and references are set again
        // for each one, or those of the previous document would remain.
        mail.ID_DOC = id;
        mail.ID_CLI = doc_.FieldByName("ID_CLI").AsInteger();
        mail.A = a;
        mail.CC.clear();
        mail.CCN = mail.AccountMail().BCC;
        mail.OGGETTO = oggetto;
        try {
            // Only 1 means sent; for any other result the reason is taken from UltimoErrore.
            if (mail.MandaMail(oggetto, {pdf.string()}) == 1) {
                stato("Spedito");
            } else {
                stato(mail.UltimoErrore());
                tuttoBene = false;
            }
        } catch (const std::exception& e) {
            stato(e.what());
            tuttoBene = false;
        }
        // The PDF is removed whether or not the mail went out; a failed removal lands in ec and
        // does not stop the batch.
        fs::remove(pdf, ec);
    }
    mail.Close();
    doc_.First();
    return tuttoBene;
}

}  // namespace zelvora
