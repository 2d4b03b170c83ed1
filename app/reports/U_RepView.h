#pragma once
// TRepView: the one report host. Every printing form loads a template through it,
// fills it with the company's data and the caller's variables and datasets, and
// previews, prints, saves as PDF or mails it. The after-print bookkeeping of the
// fiscal registers runs here, in one transaction.
//
// The small API for callers (see README.md):
//   TRichiestaReport r{"/az/Report/02-Fatture/Fattura.zrp"};
//   r.Variabili = {"ID_DOC=12"};            // NAME=value lines, values are texts
//   r.Dataset["Righe"] = &righe;            // datasets supplied by name (optional)
//   host.ReportAnteprima(r);  host.ReportStampa(r, 1, "");  host.EsportaPDF(r, "/tmp/f.pdf");
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/reports/U_MyMail.h"
#include "app/reports/U_ReportFunction.h"
#include "platform/report/Engine.h"

namespace zelvora {

class TVariabiliDB;

// The template files the program lists and loads.
inline constexpr const char* Rext = "*.zrp";
inline constexpr const char* EstensioneReport = ".ZRP";

// The company data and parameters a fill puts into the variables; read once per
// fill (LeggiDatiReport) so they follow the current company and settings.
struct TDatiReport {
    // Company record, in the order of the variables: "Ragione sociale" ... "CodiceIdentificativoCedentePA".
    std::vector<std::pair<std::string, std::string>> Azienda;
    std::string Gdpr;  // privacy.txt of the report folder
    bool StampaLogo = false, StampaSfondo = false;
    int Decimali = 2, DecimaliQuantita = 2;
    std::string InizioES, FineES;  // dd/mm/yyyy
    std::string ZelDir, BmpDir, ReportDir, DbServer, DbAzienda, DbCurrent, DbDriverName = "Firebird";
    // The installation's templates (the template company's report folder): what a
    // document prints with when the company's own folder lacks its type's template.
    std::string ModelliDir;
    int IvaPerCassa = 0;
};

// Reads them through the company record and the settings (needs amb.Dati and amb.VarGlob):
// the database settings from `vdb`, the program's loaded ones, else from a load of their own.
TDatiReport LeggiDatiReport(const TAmbienteDati& amb, TVariabiliDB* vdb = nullptr);

struct TRichiestaReport {
    std::string Report;                       // template path
    std::vector<std::string> Variabili;       // "NAME=value": the value is a text
    std::map<std::string, const zel::db::Dataset*> Dataset;
    bool Prova = false;                       // the test-print overlay ("fattura di prova")
};

// A report sent by mail as a PDF attachment.
struct TMailReport {
    int Account = 0;                   // MY_MAIL key; 0 = the first account
    std::string A, CC, CCN, Oggetto, Corpo;
    std::string NomeFile;              // attachment name; empty: the template's name + ".PDF"
    int ID_DOC = 0, ID_CLI = 0, ID_FOR = 0, ID_ORD = 0;
};

// Importing a template from outside: it must read as a template (no DTD, well
// formed); the proposed folder is the area named by the first line of its
// description, else the first area.
struct TImportaReport {
    std::vector<std::string> Cartelle;  // the area folders of the report folder, by name
    std::string Nome;                   // proposed name, without extension
    int Cartella = 0;                   // index into Cartelle
};
TImportaReport PreparaImportazione(const std::string& file, const std::string& reportDir);
// Writes the template as reportDir + cartella + "/" + nome + ".zrp", replacing one of that name.
// The name is a plain file name: path separators are refused. Raises on failure.
std::string ImportaReport(const std::string& file, const std::string& reportDir, const std::string& cartella,
                          const std::string& nome);

// The company's logo or background for every report: the chosen picture, as
// JPEG, becomes reportDir + nome ("LogoAZ.jpg", "SfondoAZ.jpg"). Raises when the
// picture cannot be read or written; the old file stays then.
std::string ImpostaImmagineReport(const std::string& immagine, const std::string& reportDir, const std::string& nome);

// How a preview opens: its title (the window's caption and the print job's name)
// and the printer and copies its print offers.
struct TOpzioniAnteprima {
    std::string Titolo;     // empty: the template's name
    std::string Stampante;  // print queue offered first; empty: the system's default
    int Copie = 1;
    // Called once after the preview window has closed (a final print asks then whether it went well).
    std::function<void()> Chiusa;
    // Called after the preview printed to a queue: what the caller printed with it
    // (said after the print's own message; empty: nothing).
    std::function<std::string(const std::string& coda, int copie)> Stampata;
};

class TRepView {
public:
    struct Porte {
        CAvviso Avviso;                                       // warning box
        std::function<bool(const std::string& domanda)> Domanda;  // "OK"/"Annulla" question
        // Shows a prepared report (the preview window, with print); empty: nothing is shown.
        std::function<void(std::shared_ptr<zel::report::PreparedReport>, const TOpzioniAnteprima&)> Anteprima;
        // Sends a PDF to a print queue; empty: the system's `lp`.
        std::function<void(const std::string& pdf, const std::string& coda, int copie)> Stampa;
        // Opens the designer on a loaded, filled template; empty: nothing opens.
        std::function<void(std::shared_ptr<zel::report::Template>, const std::string& path)> Designer;
    };

    TRepView(TAmbienteDati amb, std::function<TDatiReport()> dati, Porte porte);

    // ---- for callers
    // Preview; a missing template or a fill error is a warning.
    void ReportAnteprima(const TRichiestaReport& r);
    // Prepares and shows the preview; errors reach the caller. False when this
    // program shows no preview (nothing was shown).
    bool Anteprima(const TRichiestaReport& r, const TOpzioniAnteprima& opzioni);
    // Prints without dialog; `stampante` is a print queue ("" = the default).
    // `titolo`: the print job's title (empty: the template's name).
    void ReportStampa(const TRichiestaReport& r, int NCOPIE, const std::string& stampante,
                      const std::string& titolo = "");
    // One document made of several templates, their pages in order (a book printed in parts):
    // previewed or printed as the single-template calls do.
    void ReportAnteprima(const std::vector<TRichiestaReport>& parti);
    void ReportStampa(const std::vector<TRichiestaReport>& parti, int NCOPIE, const std::string& stampante);
    // A print whose pages the caller numbers (the final VAT registers): prepared once,
    // printed (`stampa`) or previewed, and handed back; `chiusa` gets the pages when
    // the preview closes. Errors reach the caller.
    std::shared_ptr<zel::report::PreparedReport> StampaPreparata(
        const TRichiestaReport& r, bool stampa, const TOpzioniAnteprima& opzioni,
        std::function<void(const zel::report::PreparedReport&)> chiusa = {}, int NCOPIE = 1,
        const std::string& stampante = "");
    // Opens the template in the designer, after the fiscal-print warning for the program's own templates.
    void ReportModifica(const TRichiestaReport& r);
    // Fills an already loaded template (the designer's live preview).
    zel::report::PreparedReport PreparaTemplate(std::shared_ptr<zel::report::Template> t,
                                                const std::map<std::string, const zel::db::Dataset*>& dataset = {});
    // Saves a template from the designer: the connection parameters never reach the file, and the
    // description's first line names the template's folder (the import proposes it back).
    static void SalvaTemplate(zel::report::Template& t, const std::string& path);
    // Writes the PDF (an existing file of that name is replaced) and returns its path;
    // `soloProprietario`: readable by this user only. Errors reach the caller.
    std::string EsportaPDF(const TRichiestaReport& r, const std::string& pdfFile, bool soloProprietario = false);
    // Mails the report as a PDF written in `cartella` and removed afterwards; 1 sent,
    // 0 not sent (reported and logged by the mail). Report errors reach the caller.
    int ReportMail(const TRichiestaReport& r, const TMailReport& mail, const TOpzioniMail& opzioni,
                   const std::string& cartella);
    // Loads and fills; Stampa is '1' for a print. Raises zel::report::ReportError.
    zel::report::PreparedReport Prepara(const TRichiestaReport& r, bool stampa,
                                        std::shared_ptr<zel::report::Template>* caricato = nullptr);

    // ---- steps, public for the catalogue and the designer
    void CaricaDatiAz(zel::report::Template& t, const std::string& reportFile) const;
    static void CaricaVariabili(zel::report::Template& t, const std::vector<std::string>& Variabili);
    static void FatturaDiProva(zel::report::Template& t);

    // The after-print bookkeeping of the journal, the VAT registers and the periodic
    // settlement, from the template's results; all of it in one transaction.
    void DopoStampa(const zel::report::Template& t, const std::map<std::string, zel::report::RValue>& risultati,
                    const std::string& reportFile);

    // The company's report folder (with a trailing '/').
    std::string ReportDir() const { return dati_ ? dati_().ReportDir : std::string(); }
    // The installation's report folder of the template company (with a trailing '/'; empty: none).
    std::string ModelliDir() const { return dati_ ? dati_().ModelliDir : std::string(); }

private:
    bool ControllaFile(const std::string& R, bool avvisaEstensione);

    TAmbienteDati amb_;
    std::function<TDatiReport()> dati_;
    Porte porte_;
};

}  // namespace zelvora
