/*
 * Turns report templates into finished documents and delivers them to a preview, a PDF, a mail or
 * a printer. A request normally has its file checked, then Prepara loads the template, sets the
 * company variables, lays the caller's variables over them and has the datasets filled in.
 * Delivery goes through optional ports supplied by the host program, and what happens without a
 * port depends on the operation. After a single report is printed, the tags in its template can
 * lead to database updates and an INI entry. Importing and saving templates share one convention:
 * the first line of a description names the template's folder.
 */
#include "app/reports/U_RepView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/reports/U_MyMail.h"
#include "platform/core/DateTime.h"
#include "platform/db/OpenDataset.h"
#include "platform/ini/IniFile.h"
#include "platform/report/Output.h"

namespace zelvora {

namespace fs = std::filesystem;
using zel::report::RValue;
using zel::report::Template;

namespace {

// Works byte by byte; the cast to unsigned char is needed because toupper is undefined for
// negative char values, which accented letters can produce.
std::string Maiuscolo(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Gathers in one structure what the templates need: company record, financial year, decimals,
// print switches and folders. With a null caricate it loads the database variables itself. Without
// amb.VarGlob the folders stay empty, and privacy.txt is then looked for in the working directory.
TDatiReport LeggiDatiReport(const TAmbienteDati& amb, TVariabiliDB* caricate) {
    TDatiReport d;
    TDatiAzienda az(amb, cdCorrente);
    d.Azienda = {{"Ragione sociale", az.RAG_SOC()}, {"Indirizzo", az.INDIRIZZO()}, {"Cap", az.CAP()},
                 {"Provincia", az.PROV()}, {"Stato", az.STATO()}, {"Telefono 1", az.TEL1()},
                 {"Telefono 2", az.TEL2()}, {"Fax", az.FAX()}, {"Sito web", az.WEB()}, {"Email", az.EMAIL()},
                 {"PIva", az.PIVA()}, {"Cciaa", az.CCIAA()}, {"CFisc", az.COD_FISC()}};
    d.Azienda.push_back({"Persona", az.Persona()});
    for (auto [n, v] : std::vector<std::pair<const char*, std::string>>{
             {"Nome", az.Nome()}, {"Cognome", az.Cognome()}, {"Titolo", az.Titolo()}, {"CodEORI", az.CodEORI()},
             {"AlboProf", az.AlboProf()}, {"AlboProv", az.AlboProv()},
             {"AlboNumIscrizione", az.AlboNumIscrizione()}, {"AlboDataIscrizione", az.AlboDataIscrizione()},
             {"RegimeFiscale", az.RegimeFiscale()}, {"REAUfficio", az.REAUfficio()}, {"REANumero", az.REANumero()},
             {"REACapitaleSociale", az.REACapitaleSociale()}, {"REASocioUnico", az.REASocioUnico()},
             {"REAStatoLiquidazione", az.REAStatoLiquidazione()},
             {"CodiceIdentificativoCedentePA", az.CodiceIdentificativoCedentePA()}})
        d.Azienda.push_back({n, v});
    d.InizioES = az.IEs();
    d.FineES = az.FEs();
    // A load of their own repeats the load's warnings at every print: the program's are loaded already.
    std::optional<TVariabiliDB> propria;
    if (!caricate) {
        propria.emplace(amb);
        propria->CaricaValori();
    }
    // The optional is declared outside the if so that this reference stays valid for the rest of
    // the function.
    TVariabiliDB& vdb = caricate ? *caricate : *propria;
    d.Decimali = vdb.Decimali();
    d.DecimaliQuantita = vdb.DecimaliQuantita();
    d.StampaLogo = vdb.StampaLogo() == 1;
    d.StampaSfondo = vdb.StampaSfondo() == 1;
    d.IvaPerCassa = vdb.IVA_PER_CASSA();
    if (amb.VarGlob) {
        const TVarGlob& g = *amb.VarGlob;
        d.ZelDir = g.ZelDir();
        d.BmpDir = g.BmpDir();
        d.ReportDir = g.ReportDir();
        // A data root of "/srv/zel" gives "/srv/zel/Az0/Report/". With no data root ModelliDir
        // stays empty instead of becoming a relative path.
        if (!g.DataRoot().empty()) d.ModelliDir = (fs::path(g.DataRoot()) / "Az0" / "Report").string() + "/";
        d.DbServer = g.FBServerName();
        std::string a = g.Azienda();
        // Drops a single trailing slash: "Az3/" becomes "Az3".
        if (!a.empty() && a.back() == '/') a.pop_back();
        d.DbAzienda = a;
        d.DbCurrent = CartellaAnnoToStr(g.CartellaDati());
    }
    // ReportDir is joined by plain concatenation, so it must end with a separator. A file that
    // cannot be opened leaves Gdpr empty.
    std::ifstream in(d.ReportDir + "privacy.txt", std::ios::binary);
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        // Line breaks are removed and nothing takes their place: "uno\r\ndue" becomes "unodue", so
        // the text needs its own spaces at the line ends.
        for (char c : ss.str())
            if (c != '\r' && c != '\n') d.Gdpr += c;
    }
    return d;
}

// Proposes a name and a target folder for a template about to be imported, without writing
// anything. The name is the file's stem; the folder is looked up from the first line of the
// template's description, where SalvaTemplate puts it. With no match r.Cartella keeps its initial
// value.
TImportaReport PreparaImportazione(const std::string& file, const std::string& reportDir) {
    Template t = zel::report::LoadTemplateFile(file);
    TImportaReport r;
    // With the error code, a reportDir that cannot be opened yields an empty folder list rather
    // than an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(reportDir, ec))
        if (e.is_directory(ec)) r.Cartelle.push_back(e.path().filename().string());
    // The sort has to come before the search below, because r.Cartella is an index into the sorted
    // list.
    std::sort(r.Cartelle.begin(), r.Cartelle.end());
    r.Nome = fs::path(file).stem().string();
    // Without a line break find returns npos and substr takes the whole description. The blanks
    // around the name are then cut: "  Fatture " becomes "Fatture", and a line of blanks only
    // becomes empty and matches no folder.
    std::string prima = t.description.substr(0, t.description.find('\n'));
    prima.erase(0, prima.find_first_not_of(' '));
    prima.erase(prima.find_last_not_of(' ') + 1);
    // The comparison ignores case. Where two folders differ only in case, the later one in the
    // list wins.
    for (std::size_t i = 0; i < r.Cartelle.size(); ++i)
        if (!prima.empty() && Maiuscolo(r.Cartelle[i]) == Maiuscolo(prima)) r.Cartella = static_cast<int>(i);
    return r;
}

// Copies a template into reportDir/cartella/nome.zrp and returns that path. Both names are checked
// before the source is read, so a refused name leaves the disk untouched. Saving through
// SalvaTemplate also rewrites the description's first line with the new folder.
std::string ImportaReport(const std::string& file, const std::string& reportDir, const std::string& cartella,
                          const std::string& nome) {
    // A name must be a single path component: separators, "." and ".." are refused, so "Fatture"
    // passes and "../Fatture" raises the error.
    auto semplice = [](const std::string& n) {
        return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\:*?\"<>|") == std::string::npos;
    };
    if (!semplice(nome) || !semplice(cartella))
        throw zel::report::ReportError("i nomi di files non possono contenere i seguenti caratteri:  \\ / : * ? \" < > |");
    Template t = zel::report::LoadTemplateFile(file);
    std::string dest = (fs::path(reportDir) / cartella / (nome + ".zrp")).string();
    TRepView::SalvaTemplate(t, dest);
    return dest;
}

// Converts the picture to JPEG under the given name and returns its path. The templates see it
// only under the names that CaricaDatiAz uses, LogoAZ.jpg and SfondoAZ.jpg.
std::string ImpostaImmagineReport(const std::string& immagine, const std::string& reportDir, const std::string& nome) {
    const std::string dest = (fs::path(reportDir) / nome).string();
    zel::report::SaveAsJpeg(immagine, dest);
    return dest;
}

// The company data are held as a function, not a value: it is called again for each preparation,
// so a change in the data reaches the next report. An empty function means default data.
TRepView::TRepView(TAmbienteDati amb, std::function<TDatiReport()> dati, Porte porte)
    : amb_(std::move(amb)), dati_(std::move(dati)), porte_(std::move(porte)) {}

// Decides whether a report can be opened. A wrong extension is passed over in silence unless
// avvisaEstensione is set: for "nota.txt" a preview does nothing, while a print shows the message.
// A missing file with the right extension gives the message in both cases. The letter case of the
// extension does not matter.
bool TRepView::ControllaFile(const std::string& R, bool avvisaEstensione) {
    bool estensione = Maiuscolo(fs::path(R).extension().string()) == EstensioneReport;
    std::error_code ec;
    if (!estensione && !avvisaEstensione) return false;
    if (!estensione || !fs::is_regular_file(R, ec)) {
        if (porte_.Avviso) porte_.Avviso("Il report selezionato non esiste !");
        return false;
    }
    return true;
}

// Sets the variables that templates refer to by these exact names, so renaming one breaks the
// templates that use it. A variable holds an expression, which is why text goes through
// QuotedLiteral. It must run before CaricaVariabili, or it would overwrite the caller's values.
void TRepView::CaricaDatiAz(Template& t, const std::string& reportFile) const {
    const TDatiReport d = dati_ ? dati_() : TDatiReport{};
    using zel::report::QuotedLiteral;
    t.SetVariable(" Dati Azienda", "");
    // Every company variable exists, empty when the record has no value for it.
    static const char* const nomi[] = {"Ragione sociale", "Indirizzo", "Cap", "Provincia", "Stato", "Telefono 1",
                                       "Telefono 2", "Fax", "Sito web", "Email", "PIva", "Cciaa", "CFisc", "Persona",
                                       "Nome", "Cognome", "Titolo", "CodEORI", "AlboProf", "AlboProv",
                                       "AlboNumIscrizione", "AlboDataIscrizione", "RegimeFiscale", "REAUfficio",
                                       "REANumero", "REACapitaleSociale", "REASocioUnico", "REAStatoLiquidazione",
                                       "CodiceIdentificativoCedentePA"};
    for (const char* n : nomi) {
        std::string v;
        // The loop does not stop at the first match: if a name occurs twice in d.Azienda, the last
        // value is used.
        for (const auto& [k, x] : d.Azienda)
            if (k == n) v = x;
        t.SetVariable(n, QuotedLiteral(v));
    }
    t.SetVariable("Gdpr", QuotedLiteral(d.Gdpr));
    // The switch selects one of two file names, so the variable is never empty; a template cannot
    // detect a disabled logo by testing for an empty text. SfondoImg works the same way.
    t.SetVariable("Logo", QuotedLiteral(d.ReportDir + (d.StampaLogo ? "LogoAZ.jpg" : "N-o-L-o-g-o.jpg")));
    t.SetVariable("SfondoImg", QuotedLiteral(d.ReportDir + (d.StampaSfondo ? "SfondoAZ.jpg" : "N-o-S-f-o-n-d-o.jpg")));
    t.SetVariable(" Parametri", "");
    t.SetVariable("frmEN", QuotedLiteral(MascheraDecimali(d.Decimali)));
    t.SetVariable("frmQ", QuotedLiteral(MascheraDecimali(d.DecimaliQuantita)));
    t.SetVariable("CLF", "'$FAE1C9'");
    t.SetVariable("ReportFileName", QuotedLiteral(reportFile));
    t.SetVariable("InizioES", QuotedLiteral(d.InizioES));
    t.SetVariable("FineES", QuotedLiteral(d.FineES));
    t.SetVariable("Zeldir", QuotedLiteral(d.ZelDir));
    t.SetVariable("BmpDir", QuotedLiteral(d.BmpDir));
    // The connection parameters carried the database password: templates get none.
    t.SetVariable("DbParam", "''");
    t.SetVariable("DbDriverName", QuotedLiteral(d.DbDriverName));
    t.SetVariable("DbServer", QuotedLiteral(d.DbServer));
    t.SetVariable("DbAzienda", QuotedLiteral(d.DbAzienda));
    t.SetVariable("DbCurrent", QuotedLiteral(d.DbCurrent));
    t.SetVariable("IvaPerCassa", QuotedLiteral(std::to_string(d.IvaPerCassa)));
}

// Each line is "name=value", split at the first equals sign: "Titolo=a=b" sets Titolo to "a=b".
// Lines without one are skipped, blanks are kept, and the value always becomes a text literal,
// even when it looks like a number.
void TRepView::CaricaVariabili(Template& t, const std::vector<std::string>& Variabili) {
    for (const std::string& riga : Variabili) {
        auto eq = riga.find('=');
        if (eq == std::string::npos) continue;
        t.SetVariable(riga.substr(0, eq), zel::report::QuotedLiteral(riga.substr(eq + 1)));
    }
}

// Adds a slanted grey text and two grey lines as an overlay band. Positions derive from the page
// size less the margins and 14 more: a width of 210 with margins of 10 gives W = 176. It changes
// the template in memory, so it must run before the fill.
void TRepView::FatturaDiProva(Template& t) {
    const double W = t.pageWidth - t.marginLeft - t.marginRight - 14;
    const double H = t.pageHeight - t.marginTop - t.marginBottom - 14;
    zel::report::Band& b = t.AddPageBand(zel::report::Band::Kind::Overlay);
    zel::report::ReportObject m;
    m.kind = zel::report::ReportObject::Kind::Text;
    m.name = "FatturaDiProva";
    m.x = W / 6;
    m.y = H / 2;
    m.w = W;
    m.h = 12;
    m.rotation = 30;
    m.text = " fattura di prova    fattura di prova    fattura di prova    fattura di prova";
    m.fontSize = 24;
    m.color = "#C8C8C8";
    m.wrap = false;
    b.objects.push_back(m);
    // The height comes from the tangent of 30 degrees, so the lines slope at the same angle as the
    // text; tan wants radians, hence the conversion. With W = 176, lw is 68 and lh about 39.3, and
    // the two lines start at x = 74 and x = 108.
    const double lw = W / 2 - 20, lh = lw * std::tan(30.0 * M_PI / 180.0);
    for (double x : {W / 2 - 54 + 40, W / 2 + 20}) {
        zel::report::ReportObject l;
        l.kind = zel::report::ReportObject::Kind::Line;
        l.x = x;
        l.y = 0;
        l.w = lw;
        l.h = lh;
        l.color = "#C8C8C8";
        b.objects.push_back(l);
    }
}

// Changes the caller's template as well as the file: it blanks DbParam and replaces the
// description's first line with the folder name. Saved to "Fatture/x.zrp", a description
// "Vecchia\nnota" becomes "Fatture\nnota". PreparaImportazione relies on this line to find the
// folder again.
void TRepView::SalvaTemplate(Template& t, const std::string& path) {
    t.SetVariable("DbParam", "''");
    std::string cartella = fs::path(path).parent_path().filename().string();
    auto a_capo = t.description.find('\n');
    t.description = cartella + (a_capo == std::string::npos ? std::string() : t.description.substr(a_capo));
    zel::report::SaveTemplateFile(t, path);
}

// Opens a template in the designer with its variables already set, so that expressions using them
// have values there. Errors end as a message and do not reach the caller.
void TRepView::ReportModifica(const TRichiestaReport& r) {
    if (!ControllaFile(r.Report, false)) return;
    try {
        auto t = std::make_shared<Template>(zel::report::LoadTemplateFile(r.Report));
        CaricaDatiAz(*t, r.Report);
        CaricaVariabili(*t, r.Variabili);
        // The author field selects the warning by exact match. It is only a warning: the designer
        // opens afterwards in either case.
        if (t->author == "Zelvora srl" && porte_.Avviso)
            porte_.Avviso("State cercando di modificare una stampa fiscale che prevede l'indicazione di dati obbligatori "
                          "pertanto se verranno apportate modifiche a questo report rispetto all'originale il documento "
                          "risultante potrebbe essere fiscalmente sanzionabile !");
        else if (t->author == "Zelvora" && porte_.Avviso)
            porte_.Avviso("Questa è una stampa fiscale che prevede l'indicazione di dati obbligatori modificandola potreste "
                          "essere fiscalmente sanzionabili. E' consigliabile quindi attenersi solo a modifiche di carattere "
                          "grafico (colori, allineamenti, caratteri, immagini).");
        // The template is shared, so the designer can keep it after this method has returned.
        if (porte_.Designer) porte_.Designer(t, r.Report);
    } catch (const std::exception& e) {
        if (porte_.Avviso) porte_.Avviso(e.what());
    }
}

// Runs the fill on a template whose variables are already set. Queries inside the template work
// only when there is a database connection; otherwise in.query stays unset and only the datasets
// passed in are available.
zel::report::PreparedReport TRepView::PreparaTemplate(std::shared_ptr<Template> t,
                                                      const std::map<std::string, const zel::db::Dataset*>& dataset) {
    const TDatiReport d = dati_ ? dati_() : TDatiReport{};
    zel::report::FillInput in;
    in.report = std::move(t);
    in.datasets = dataset;
    in.functions = TFunctions::Tabella({d.Decimali, d.DecimaliQuantita, d.ReportDir, d.BmpDir});
    if (amb_.Dati) {
        TSQLConnection* dati = amb_.Dati;
        in.query = [dati](const std::string& sql, const zel::db::Params& p) {
            // Inside an open transaction the query joins it and so sees changes not yet committed.
            // Otherwise it gets a short read-only transaction of its own, and the rows must
            // already be in the dataset when that is committed, because the fill uses it
            // afterwards.
            if (dati->InTransaction()) return zel::db::OpenDataset(*dati->Transazione(), sql, p);
            zel::db::Transaction tr(dati->Connessione(), zel::db::TransactionAccess::ReadOnly);
            zel::db::Dataset ds = zel::db::OpenDataset(tr, sql, p);
            tr.Commit();
            return ds;
        };
    }
    return zel::report::Fill(in);
}

// The common path of preview, export, mail and print. It neither checks the file nor catches
// exceptions; both are left to the callers. The order of the calls decides which value of a
// variable survives.
zel::report::PreparedReport TRepView::Prepara(const TRichiestaReport& r, bool stampa,
                                              std::shared_ptr<Template>* caricato) {
    auto t = std::make_shared<Template>(zel::report::LoadTemplateFile(r.Report));
    CaricaDatiAz(*t, r.Report);
    // A preview lets the caller's list override "Stampa"; a print always says '1'.
    if (!stampa) t->SetVariable("Stampa", "'0'");
    CaricaVariabili(*t, r.Variabili);
    if (stampa) t->SetVariable("Stampa", "'1'");
    // The overlay has to be in the template before the fill below, which produces the pages.
    if (r.Prova) FatturaDiProva(*t);
    auto out = PreparaTemplate(t, r.Dataset);
    // Hands back the very template that was filled; ReportStampa needs it to read the afterPrint
    // tags.
    if (caricato) *caricato = t;
    return out;
}

void TRepView::ReportAnteprima(const TRichiestaReport& r) {
    if (!ControllaFile(r.Report, false)) return;
    try {
        Anteprima(r, {});
    } catch (const std::exception& e) {
        if (porte_.Avviso) porte_.Avviso(e.what());
    }
}

// Prepares the report before looking at the port, so a template that fails raises even when there
// is no preview. False means only that no preview port is set. An empty title becomes the file's
// stem.
bool TRepView::Anteprima(const TRichiestaReport& r, const TOpzioniAnteprima& opzioni) {
    auto p = std::make_shared<zel::report::PreparedReport>(Prepara(r, false));
    if (!porte_.Anteprima) return false;
    TOpzioniAnteprima o = opzioni;
    if (o.Titolo.empty()) o.Titolo = fs::path(r.Report).stem().string();
    porte_.Anteprima(std::move(p), o);
    return true;
}

// The old file is removed first, so that a failed preparation does not leave an earlier PDF to be
// taken for the new one. The report is prepared as a preview, with "Stampa" at '0' unless the
// caller's list changes it.
std::string TRepView::EsportaPDF(const TRichiestaReport& r, const std::string& pdfFile, bool soloProprietario) {
    std::error_code ec;
    fs::remove(pdfFile, ec);
    zel::report::WritePdf(Prepara(r, false), pdfFile, soloProprietario);
    return pdfFile;
}

// Exports the report to a PDF in cartella, sends it as the only attachment and returns MandaMail's
// result, 1 or 0. Errors in the preparation, or an attachment that cannot be read, reach the
// caller as exceptions.
int TRepView::ReportMail(const TRichiestaReport& r, const TMailReport& m, const TOpzioniMail& opzioni,
                         const std::string& cartella) {
    std::string nome = m.NomeFile.empty() ? fs::path(r.Report).stem().string() + ".PDF" : m.NomeFile;
    // The attachment's name comes from data: it stays a plain name inside the folder.
    nome = fs::path(nome).filename().string();
    if (nome.empty() || nome == "." || nome == "..") nome = "Documento.PDF";
    fs::path pdf = fs::path(cartella) / nome;
    EsportaPDF(r, pdf.string());
    // Deletes the PDF on every way out from here on, including the exception just below. Being
    // declared before mail, it is destroyed after it, so the file outlasts the mail object.
    struct Rimuovi {
        fs::path p;
        ~Rimuovi() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } rimuovi{pdf};
    if (!amb_.Dati) throw std::invalid_argument("TRepView.ReportMail: connessione principale mancante");
    TMyMail mail(*amb_.Dati, m.Account, opzioni);
    mail.A = m.A;
    mail.CC = m.CC;
    // The blind copy set on the account applies only when the request names none; the two are not
    // combined.
    mail.CCN = m.CCN.empty() ? mail.AccountMail().BCC : m.CCN;
    mail.OGGETTO = m.Oggetto;
    mail.ID_DOC = m.ID_DOC;
    mail.ID_CLI = m.ID_CLI;
    mail.ID_FOR = m.ID_FOR;
    mail.ID_ORD = m.ID_ORD;
    int esito = mail.MandaMail(m.Corpo, {pdf.string()});
    mail.Close();
    return esito;
}

// Unlike the preview, lets exceptions from preparation and printing reach the caller. Without a
// print port the report goes straight to PrintReport.
void TRepView::ReportStampa(const TRichiestaReport& r, int NCOPIE, const std::string& stampante,
                            const std::string& titolo) {
    if (!ControllaFile(r.Report, true)) return;
    std::shared_ptr<Template> t;
    auto p = Prepara(r, true, &t);
    if (porte_.Stampa) {
        zel::report::PrivatePdf pdf(p);
        porte_.Stampa(pdf.Path(), stampante, NCOPIE);
    } else {
        zel::report::PrintReport(p, stampante, NCOPIE, titolo.empty() ? fs::path(r.Report).stem().string() : titolo);
    }
    // Comes after the print call, so an exception while printing leaves the database unmarked. The
    // values come from the results of the fill.
    if (!t->afterPrint.empty()) DopoStampa(*t, p.results, r.Report);
}

namespace {
// Joins several requests into one document, each prepared with its own template and variables.
// parti must not be empty, because front() is taken unconditionally; both callers check this.
zel::report::PreparedReport Unisci(TRepView& host, const std::vector<TRichiestaReport>& parti, bool stampa) {
    zel::report::PreparedReport p = host.Prepara(parti.front(), stampa);
    for (std::size_t i = 1; i < parti.size(); ++i) zel::report::Append(p, host.Prepara(parti[i], stampa));
    return p;
}
}  // namespace

void TRepView::ReportAnteprima(const std::vector<TRichiestaReport>& parti) {
    if (parti.empty()) return;
    // All the parts are checked before the first is prepared, so one missing file stops the whole
    // document rather than shortening it.
    for (const TRichiestaReport& r : parti)
        if (!ControllaFile(r.Report, false)) return;
    try {
        auto p = std::make_shared<zel::report::PreparedReport>(Unisci(*this, parti, false));
        if (porte_.Anteprima) porte_.Anteprima(std::move(p), {fs::path(parti.front().Report).stem().string()});
    } catch (const std::exception& e) {
        if (porte_.Avviso) porte_.Avviso(e.what());
    }
}

// Prints the joined parts as one job. The afterPrint tags of the single templates are not acted on
// here; only the single-report print calls DopoStampa.
void TRepView::ReportStampa(const std::vector<TRichiestaReport>& parti, int NCOPIE, const std::string& stampante) {
    if (parti.empty()) return;
    for (const TRichiestaReport& r : parti)
        if (!ControllaFile(r.Report, true)) return;
    auto p = Unisci(*this, parti, true);
    if (porte_.Stampa) {
        zel::report::PrivatePdf pdf(p);
        porte_.Stampa(pdf.Path(), stampante, NCOPIE);
    } else {
        zel::report::PrintReport(p, stampante, NCOPIE, fs::path(parti.front().Report).stem().string());
    }
}

// Prepares a report, shows or prints it, and returns it so that the caller can read its results.
// It does not check the file or act on afterPrint. When printing, chiusa is not called from here.
std::shared_ptr<zel::report::PreparedReport> TRepView::StampaPreparata(
    const TRichiestaReport& r, bool stampa, const TOpzioniAnteprima& opzioni,
    std::function<void(const zel::report::PreparedReport&)> chiusa, int NCOPIE, const std::string& stampante) {
    auto p = std::make_shared<zel::report::PreparedReport>(Prepara(r, stampa));
    TOpzioniAnteprima o = opzioni;
    if (chiusa)
        o.Chiusa = [p, chiusa, prima = o.Chiusa] {
            if (prima) prima();
            chiusa(*p);
        };
    if (o.Titolo.empty()) o.Titolo = fs::path(r.Report).stem().string();
    if (stampa) {
        if (porte_.Stampa) {
            zel::report::PrivatePdf pdf(*p);
            porte_.Stampa(pdf.Path(), stampante, NCOPIE);
        } else {
            zel::report::PrintReport(*p, stampante, NCOPIE, o.Titolo);
        }
    } else if (porte_.Anteprima) {
        porte_.Anteprima(p, o);
    }
    return p;
}

// Records a successful print according to the template's tags LIQ, IVA and PN. The questions come
// first, then all updates in one transaction, and last the INI entry, so no transaction stays open
// while the user is deciding.
void TRepView::DopoStampa(const Template& t, const std::map<std::string, RValue>& ris, const std::string& reportFile) {
    // Only the template's tag is upper-cased, so k must be given in capitals.
    auto has = [&](const char* k) {
        for (const std::string& a : t.afterPrint)
            if (Maiuscolo(a) == k) return true;
        return false;
    };
    auto val = [&](const char* n) {
        auto it = ris.find(n);
        return it == ris.end() ? RValue{} : it->second;
    };
    // Without a question port the answer counts as no, and nothing is recorded.
    auto chiedi = [&] { return porte_.Domanda && porte_.Domanda("La stampa è andata a buon fine ?"); };
    const bool ok = val("StampaOK").ToText() == "1";
    // The order of the conditions matters: the question appears only for a tag that is present
    // and, for LIQ and IVA, only when the report set StampaOK to 1. PN does not depend on
    // StampaOK. A template with several tags asks once for each.
    const bool liq = has("LIQ") && ok && chiedi();
    const bool iva = has("IVA") && ok && chiedi();
    const bool pn = has("PN") && chiedi();
    if (!liq && !iva && !pn) return;

    if (!amb_.Dati) throw std::invalid_argument("TRepView.DopoStampa: connessione principale mancante");
    TTransazioneDati tr(*amb_.Dati);
    auto& x = tr.Tr();
    int iniMese = 0;
    std::string iniSezione;
    if (liq) {
        zel::Currency tot = val("TotGen").ToNum();
        // Whole cents without sign. A total of -12.34 is stored as credit 1234 and debit 0; 10.00
        // as debit 1000 and credit 0; from 25.82 upwards both are 0.
        std::int64_t cent = std::llabs((tot * 100).Raw() / zel::Currency::Scale);
        std::int64_t debito = 0, credito = 0;
        if (tot < zel::Currency()) credito = cent;
        else if (tot < zel::Currency::Parse("25.82")) debito = cent;
        x.Execute("UPDATE APP SET VARIE = :V WHERE ID = 55", {{"V", std::to_string(val("Per").ToInt())}});
        x.Execute("UPDATE APP SET VARIE = :V WHERE ID = 56", {{"V", std::to_string(debito)}});
        x.Execute("UPDATE APP SET VARIE = :V WHERE ID = 57", {{"V", std::to_string(credito)}});
        // STAMIVA goes from 0 to 1 in the IVA branch and from 1 to 2 here, for all rows at 1
        // whatever their date or register. This runs before the IVA branch, so rows marked there
        // in the same call stay at 1.
        x.Execute("UPDATE PN SET STAMIVA = 2 WHERE PN.STAMIVA = 1");
        x.Execute("UPDATE REGISTRI_IVA SET PAGINA = :P WHERE ID_REG = :R",
                  {{"P", val("VNRiga").ToInt()}, {"R", val("IDRIva").ToInt()}});
    }
    if (iva) {
        zel::TDateTime dal = val("Dal").ToDate(), al = val("Al").ToDate();
        x.Execute("UPDATE REGISTRI_IVA SET PAGINA = :P WHERE ID_REG = :R",
                  {{"P", val("VNRiga").ToInt()}, {"R", val("IDRIva").ToInt()}});
        // Both ends of the period are included. The condition on 0 keeps a reprint from taking
        // rows already at 2 back to 1.
        x.Execute("UPDATE PN SET STAMIVA = 1 WHERE PN.DATREG >= :P1 AND PN.DATREG <= :P2 AND PN.RIVA = :R AND PN.STAMIVA = 0",
                  {{"P1", dal}, {"P2", al}, {"R", val("IDRIva").ToInt()}});
        // The period ends with a month when the following day falls in another one: 31 March is
        // followed by 1 April.
        bool fineMese = zel::MonthOf(zel::IncDay(al, 1)) != zel::MonthOf(al);
        // From 1 to 31 March, the section is the report's file name and the value 3. From 1
        // January to 31 March, the section is "General" and the value 1, the quarter. A period
        // ending on 30 April that began in an earlier month writes nothing, since 4 is not a
        // multiple of 3.
        if (fineMese && zel::MonthOf(dal) == zel::MonthOf(al)) {
            iniSezione = fs::path(reportFile).filename().string();
            iniMese = zel::MonthOf(al);
        } else if (fineMese && zel::MonthOf(al) % 3 == 0) {
            iniSezione = "General";
            iniMese = zel::MonthOf(al) / 3;
        }
    }
    if (pn) {
        x.Execute("UPDATE APP SET VARIE = :V WHERE ID = 53", {{"V", std::to_string(val("VNRiga").ToInt())}});
        x.Execute("UPDATE APP SET VARIE = :V WHERE ID = 54", {{"V", std::to_string(val("VNPagina").ToInt())}});
        // Only rows still at 0 are touched, so printing the same period again changes no further
        // rows.
        x.Execute("UPDATE PN SET STAMPATO = 1 WHERE PN.DATREG >= :P1 AND PN.DATREG <= :P2 AND PN.STAMPATO = 0",
                  {{"P1", val("Dal").ToDate()}, {"P2", val("Al").ToDate()}});
    }
    tr.Commit();
    // Written only after the commit, so a failed update leaves the INI as it was. Zero means that
    // no period was completed.
    if (iniMese > 0) {
        const TDatiReport d = dati_ ? dati_() : TDatiReport{};
        zel::ini::TIniFile ini((fs::path(d.ZelDir) / "Report.INI").string());
        ini.WriteInteger(iniSezione, "PeriodoM", iniMese);
        ini.UpdateFile();
    }
}

}  // namespace zelvora
