/*
 * Prints, previews, exports and opens for editing the templates of documents through a TRepView
 * host, and stores the print choices of each document name in NOMEDOC and REPORT. The printing
 * class reads the document joined to its name, turns that into a request (template, ID_DOC
 * variable, trial flag) and passes it to the host. Settings functions write in a transaction of
 * their own. Since printing reads those rows again at each call, a changed template, printer or
 * copy count applies from the next print.
 */
#include "app/documents/U_StampaReport.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_RepView.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/report/Output.h"

namespace zelvora {
namespace fs = std::filesystem;

// An unknown ID_NOMEDOC is not an error: the result carries the id with its other fields at their
// defaults.
TSceltaReport LeggiSceltaReport(const TAmbienteRecord& amb, int ID_NOMEDOC) {
    TSceltaReport r;
    r.ID_NOMEDOC = ID_NOMEDOC;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Coalesce turns null numbers into 0, so they are read without a null test; the text
        // columns keep their nulls and are tested one by one.
        zel::db::Statement s(tr, "Select NOMEDOC, REPORT, Coalesce(STAMPANTE, 0), Coalesce(NCOPIE, 0), REPORT_MAIL "
                                 "From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", ID_NOMEDOC);
        if (!s.Next()) return;
        r.NOMEDOC = s.IsNull(0) ? "" : zel::Trim(s.GetString(0));
        r.REPORT = s.IsNull(1) ? "" : zel::Trim(s.GetString(1));
        r.STAMPANTE = static_cast<int>(s.GetInt64(2));
        r.NCOPIE = static_cast<int>(s.GetInt64(3));
        r.REPORT_MAIL = s.IsNull(4) ? "" : zel::Trim(s.GetString(4));
    });
    return r;
}

// The e-mail template follows the print template while the two are the same, and is kept once they
// differ. With both at "A.zrp", choosing "B.zrp" changes both; with the e-mail one at "M.zrp", it
// stays "M.zrp". Two empty values count as the same, so a first choice fills both.
void ScegliReportNome(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT) {
    TTransazioneDati t(amb.Connessione());
    std::string prima, mail;
    {
        // The block ends the reading statement before the update runs in the same transaction.
        zel::db::Statement s(t.Tr(), "Select REPORT, REPORT_MAIL From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", ID_NOMEDOC);
        if (!s.Next()) throw std::runtime_error("nome documento " + std::to_string(ID_NOMEDOC) + " inesistente");
        prima = s.IsNull(0) ? "" : zel::Trim(s.GetString(0));
        mail = s.IsNull(1) ? "" : zel::Trim(s.GetString(1));
    }
    t.Tr().Execute("Update NOMEDOC Set REPORT = :R, REPORT_MAIL = :M Where ID_NOMEDOC = :N",
                   {{"R", REPORT}, {"M", zel::SameText(prima, mail) ? REPORT : mail}, {"N", ID_NOMEDOC}});
    t.Commit();
}

// Once this differs from REPORT, ScegliReportNome stops carrying the e-mail template along.
void ScegliReportMailNome(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT_MAIL) {
    TTransazioneDati t(amb.Connessione());
    t.Tr().Execute("Update NOMEDOC Set REPORT_MAIL = :M Where ID_NOMEDOC = :N",
                   {{"M", REPORT_MAIL}, {"N", ID_NOMEDOC}});
    t.Commit();
}

// Writes the template, printer and copies but neither the name nor REPORT_MAIL, so changes to
// those two fields of `s` are not stored. An id with no row updates nothing and raises nothing.
void SalvaSceltaReport(const TAmbienteRecord& amb, const TSceltaReport& s) {
    TTransazioneDati t(amb.Connessione());
    t.Tr().Execute("Update NOMEDOC Set REPORT = :R, STAMPANTE = :S, NCOPIE = :C Where ID_NOMEDOC = :N",
                   {{"R", s.REPORT}, {"S", s.STAMPANTE}, {"C", s.NCOPIE}, {"N", s.ID_NOMEDOC}});
    t.Commit();
}

// The ID_REPORT order is also the order in which Stampa prints the marked ones.
std::vector<TReportAggiuntivo> LeggiReportAggiuntivi(const TAmbienteRecord& amb, int ID_NOMEDOC) {
    std::vector<TReportAggiuntivo> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select ID_REPORT, REPORT, Coalesce(STAMPA, 0) From REPORT Where ID_NOMEDOC = :N "
                                 "Order By ID_REPORT");
        s.Set("N", ID_NOMEDOC);
        while (s.Next())
            r.push_back({static_cast<int>(s.GetInt64(0)), s.IsNull(1) ? "" : zel::Trim(s.GetString(1)),
                         static_cast<int>(s.GetInt64(2))});
    });
    return r;
}

// The new report starts with STAMPA 0, so it is not printed along with the document until
// ImpostaStampaReportAggiuntivo sets it to 1. The key is drawn in the transaction that inserts the
// row.
int AggiungiReportAggiuntivo(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT) {
    TTransazioneDati t(amb.Connessione());
    const int id = Pk(t.Tr(), "ID_REPORT");
    t.Tr().Execute("Insert Into REPORT (ID_REPORT, ID_NOMEDOC, REPORT, STAMPA) Values (:I, :N, :R, 0)",
                   {{"I", id}, {"N", ID_NOMEDOC}, {"R", REPORT}});
    t.Commit();
    return id;
}

// Stores exactly 1 or 0; Stampa prints a report just when the value is 1.
void ImpostaStampaReportAggiuntivo(const TAmbienteRecord& amb, int ID_REPORT, bool stampa) {
    TTransazioneDati t(amb.Connessione());
    t.Tr().Execute("Update REPORT Set STAMPA = :S Where ID_REPORT = :I", {{"S", stampa ? 1 : 0}, {"I", ID_REPORT}});
    t.Commit();
}

// Removes the row that ties the template to the name; the template file stays on disk.
void CancellaReportAggiuntivo(const TAmbienteRecord& amb, int ID_REPORT) {
    TTransazioneDati t(amb.Connessione());
    t.Tr().Execute("Delete From REPORT Where ID_REPORT = :I", {{"I", ID_REPORT}});
    t.Commit();
}

// STAMPANTE is a position in the list of queues, so its meaning depends on the order of that list.
// With queues {"A", "B"}, 1 gives "B", while 2 or -1 gives an empty string, which the print
// message words as the default printer. A null column is read as 0 and therefore picks the first
// queue.
std::string CodaStampante(int STAMPANTE, const std::vector<std::string>& code) {
    return STAMPANTE >= 0 && STAMPANTE < static_cast<int>(code.size()) ? code[static_cast<std::size_t>(STAMPANTE)]
                                                                        : std::string();
}

namespace {

// What a document needs to find and title its template.
struct TDatiStampa {
    int ID_TIPODOC = 0, NUMDOC = 0, STAMPANTE = 0, NCOPIE = 0, PROVA = 0, ID_NOMEDOC = 0;
    std::string ALFADOC, NOMEDOC, REPORT, REPORT_MAIL;
    zel::TDateTime DATDOC{};
};

// The left join keeps documents that have no name: they come back with ID_NOMEDOC 0, or an id
// without a row, and an empty REPORT. A missing document raises.
TDatiStampa LeggiDatiStampa(const TAmbienteRecord& amb, int ID_DOC) {
    TDatiStampa d;
    bool trovato = false;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select d.ID_TIPODOC, d.NUMDOC, d.ALFADOC, d.DATDOC, n.NOMEDOC, n.REPORT, "
                                 "n.REPORT_MAIL, Coalesce(n.STAMPANTE, 0), Coalesce(n.NCOPIE, 0), Coalesce(d.PROVA, 0), "
                                 "Coalesce(d.ID_NOMEDOC, 0) From DOCMAST d "
                                 "Left Join NOMEDOC n On n.ID_NOMEDOC = d.ID_NOMEDOC Where d.ID_DOC = :D");
        s.Set("D", ID_DOC);
        // The assignment inside the test is intended: it carries the outcome out of the lambda,
        // where the missing document is raised once the read is over.
        if (!(trovato = s.Next())) return;
        d.ID_TIPODOC = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
        d.NUMDOC = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
        d.ALFADOC = s.IsNull(2) ? "" : zel::Trim(s.GetString(2));
        d.DATDOC = s.IsNull(3) ? zel::TDateTime{} : s.GetDateTime(3);
        d.NOMEDOC = s.IsNull(4) ? "" : zel::Trim(s.GetString(4));
        d.REPORT = s.IsNull(5) ? "" : s.GetString(5);
        d.REPORT_MAIL = s.IsNull(6) ? "" : s.GetString(6);
        d.STAMPANTE = static_cast<int>(s.GetInt64(7));
        d.NCOPIE = static_cast<int>(s.GetInt64(8));
        d.PROVA = static_cast<int>(s.GetInt64(9));
        d.ID_NOMEDOC = static_cast<int>(s.GetInt64(10));
    });
    if (!trovato) throw std::runtime_error("documento " + std::to_string(ID_DOC) + " inesistente");
    return d;
}

// Keeps the function that finds the host rather than the host itself, and asks it again at each
// operation. Errors leave as exceptions; StampaGuardata turns them into messages for the editor.
class TStampaReport final : public IStampaDocumento {
public:
    TStampaReport(TAmbienteRecord amb, std::function<TRepView*()> host) : amb_(std::move(amb)), host_(std::move(host)) {}

    // Both public previews go to the private overload, where a null template pointer means the one
    // of the document's name.
    void Anteprima(int ID_DOC, bool stampa) override { Anteprima(ID_DOC, stampa, nullptr); }
    void AnteprimaReport(int ID_DOC, const std::string& REPORT) override { Anteprima(ID_DOC, false, &REPORT); }

    // The document's own template prints first and its failure ends the whole call, so no
    // additional report prints without it. The returned text gains one line per marked report,
    // printed or failed.
    std::string Stampa(int ID_DOC) override {
        TRepView& host = Host();
        const TDatiStampa d = LeggiDatiStampa(amb_, ID_DOC);
        const std::string coda = CodaStampante(d.STAMPANTE, zel::report::PrintQueues());
        // A count of 0, which a null NCOPIE also gives, still prints one copy. Queue and copies
        // are worked out once and shared by the additional reports.
        const int copie = std::max(1, d.NCOPIE);
        std::string esito = Stampa(host, d, ID_DOC, nullptr, coda, copie);
        // Then the name's additional reports marked to print with it; one that fails
        // is said and the others still print.
        if (d.ID_NOMEDOC > 0)
            for (const TReportAggiuntivo& r : LeggiReportAggiuntivi(amb_, d.ID_NOMEDOC)) {
                if (r.STAMPA != 1) continue;
                try {
                    Stampa(host, d, ID_DOC, &r.REPORT, coda, copie);
                    esito += "\nStampato anche: " + r.REPORT;
                } catch (const std::exception& e) {
                    esito += "\nerrore nello stampare il report: " + r.REPORT + " (" + e.what() + ")";
                }
            }
        return esito;
    }

    // Here a failure is raised to the caller, unlike the same report printed by Stampa, where it
    // becomes a line of the message.
    std::string StampaReport(int ID_DOC, const std::string& REPORT) override {
        TRepView& host = Host();
        const TDatiStampa d = LeggiDatiStampa(amb_, ID_DOC);
        return Stampa(host, d, ID_DOC, &REPORT, CodaStampante(d.STAMPANTE, zel::report::PrintQueues()),
                      std::max(1, d.NCOPIE));
    }

    // Works from the type and template name it is given without reading the document, so ID_DOC 0
    // is accepted and passed on as "ID_DOC=0".
    void Modifica(int ID_TIPODOC, const std::string& REPORT, int ID_DOC) override {
        TRepView& host = Host();
        TRichiestaReport r;
        r.Report = TemplateDocumento(host.ReportDir(), host.ModelliDir(), ID_TIPODOC, REPORT);
        r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
        host.ReportModifica(r);
    }

    std::string StampaPdfMail(int ID_DOC, const std::string& pdf) override {
        TRepView& host = Host();
        const TDatiStampa d = LeggiDatiStampa(amb_, ID_DOC);
        TRichiestaReport r;
        r.Report = TemplateMailDocumento(host.ReportDir(), host.ModelliDir(), d.ID_TIPODOC, d.REPORT, d.REPORT_MAIL);
        r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
        // A bare file name has an empty parent, so there is no folder to create; for other paths
        // missing folders are made, and existing ones are no error.
        if (const fs::path dir = fs::path(pdf).parent_path(); !dir.empty()) fs::create_directories(dir);
        return host.EsportaPDF(r, pdf);
    }

    std::vector<std::string> ReportDisponibili(int ID_TIPODOC) override {
        // Asks for the host directly instead of through Host(), which would raise: without a
        // report engine the list is simply empty.
        TRepView* host = host_ ? host_() : nullptr;
        return host ? ElencoReport(host->ReportDir(), host->ModelliDir(), ID_TIPODOC) : std::vector<std::string>{};
    }

private:
    // The document's template: its name's, or `aggiuntivo`, one of the type's folder
    // that must be there (a missing one is never replaced by the shipped template).
    TRichiestaReport Richiesta(TRepView& host, const TDatiStampa& d, int ID_DOC, const std::string* aggiuntivo) {
        TRichiestaReport r;
        if (aggiuntivo) {
            const std::string nome = zel::Trim(*aggiuntivo);
            // Refused before any lookup: "Etichetta.zrp" passes, while "Etichetta", having no
            // extension, does not.
            if (nome.empty() || !zel::SameText(fs::path(nome).extension().string(), ".zrp"))
                throw std::runtime_error("Il report selezionato non esiste !\n" + nome + "\nSelezionane un altro");
            r.Report = TemplateDocumento(host.ReportDir(), host.ModelliDir(), d.ID_TIPODOC, nome);
        } else {
            r.Report = TemplateDocumento(host.ReportDir(), host.ModelliDir(), d.ID_TIPODOC, d.REPORT);
        }
        r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
        // A trial deferred invoice prints as one; its additional reports carry no stamp.
        r.Prova = !aggiuntivo && d.PROVA == 1 && d.ID_TIPODOC == 10;
        return r;
    }
    // "Fattura n. 15/A del 10/03/2026": the preview's caption and the print job's title.
    static std::string Titolo(const TDatiStampa& d, const TRichiestaReport& r) {
        return (d.NOMEDOC.empty() ? fs::path(r.Report).stem().string() : d.NOMEDOC) + " n. " +
               std::to_string(d.NUMDOC) + d.ALFADOC + (d.DATDOC.Val != 0 ? " del " + zel::DateToStr(d.DATDOC) : "");
    }

    void Anteprima(int ID_DOC, bool stampa, const std::string* aggiuntivo) {
        TRepView& host = Host();
        const TDatiStampa d = LeggiDatiStampa(amb_, ID_DOC);
        const TRichiestaReport r = Richiesta(host, d, ID_DOC, aggiuntivo);
        TOpzioniAnteprima o;
        o.Titolo = Titolo(d, r);
        // Printer and copies are set just when the preview is opened to print; otherwise the
        // options keep their defaults.
        if (stampa) {
            o.Stampante = CodaStampante(d.STAMPANTE, zel::report::PrintQueues());
            o.Copie = std::max(1, d.NCOPIE);
        }
        // A host that answers false becomes an exception, so the caller cannot report a preview
        // that did not open.
        if (!host.Anteprima(r, o)) throw std::runtime_error("l'anteprima non è disponibile in questo programma");
    }

    // Shared by the main print and the additional reports. An empty `coda` reaches the host as it
    // is and is worded as the default: one copy gives "Inviato alla stampante predefinita: 1
    // copia".
    std::string Stampa(TRepView& host, const TDatiStampa& d, int ID_DOC, const std::string* aggiuntivo,
                       const std::string& coda, int copie) {
        const TRichiestaReport r = Richiesta(host, d, ID_DOC, aggiuntivo);
        // The host's print, so a template's after-print script runs as in every print;
        // an additional report's job says which it is ("Fattura n. 15/A del … - Etichetta").
        host.ReportStampa(r, copie, coda,
                          Titolo(d, r) + (aggiuntivo ? " - " + fs::path(r.Report).stem().string() : std::string()));
        return "Inviato alla stampante " + (coda.empty() ? std::string("predefinita") : coda) + ": " +
               std::to_string(copie) + (copie == 1 ? " copia" : " copie");
    }

    // Covers both an empty function and one that returns null. The operations that need the engine
    // call it first, before reading the database.
    TRepView& Host() {
        TRepView* host = host_ ? host_() : nullptr;
        if (!host) throw std::runtime_error("il motore dei report non è presente in questo programma");
        return *host;
    }

    TAmbienteRecord amb_;
    std::function<TRepView*()> host_;
};

}  // namespace

// The provider may be empty or return null when this is called: the host is looked up at the first
// operation, not here.
IStampaDocumentoPtr StampaDocumentoReport(TAmbienteRecord amb, std::function<TRepView*()> host) {
    return std::make_shared<TStampaReport>(std::move(amb), std::move(host));
}

}  // namespace zelvora
