/*
 * Previews the rows read from a terminal's file in an in-memory dataset and moves them into a
 * stock movement or a sales document. Importa reads the file and fills the grid. The import button
 * then reads the rows back from the dataset and hands them to the goods window or the sales
 * editor, by the page on show. The custom_ flag set at reading time picks the transfer routine, so
 * it has to match the rows in the grid. Each file's completion callback waits in importati_ and
 * runs only after a transfer has succeeded.
 */
#include "app/documents/windows/U_FImportaTerminale.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include <filesystem>

#include "app/documents/windows/U_FMappaCustom.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjFornitore.h"
#include "app/records/U_ObjNomeDoc.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FImportaTerminale)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// Runs during static initialisation: the comma operator drops the call's own result and yields
// true, which lets the registration initialise a constant.
const bool registrata = (RegisterWindowClass(&TFImportaTerminale::Classe), true);
// Names the grid's layout both when the constructor loads it and when FormClose saves it; the two
// must use the same name.
constexpr const char* kVista = "gImportaDaTerminale";

// The order of these thirteen fields is a contract: MostraRighe appends its values by position, so
// a field added or moved here must be added or moved there too.
zel::db::FieldDefs CampiIMP() {
    using zel::db::FieldType;
    return {{"ID", FieldType::Integer},           {"ID_AAA", FieldType::Integer},
            {"CODN", FieldType::String, 20},      {"CODA", FieldType::String, 20},
            {"DES", FieldType::String, 120},      {"Q", FieldType::Numeric, 0, 4},
            {"ID_LOTTO", FieldType::Integer},     {"LOTTO", FieldType::String, 30},
            {"ALTRO", FieldType::String, 30},     {"NSERIE", FieldType::String, 30},
            {"PREZZO", FieldType::Numeric, 0, 4}, {"SCONTO", FieldType::String, 8},
            {"RICARICO", FieldType::String, 8}};
}

// These three readers turn null into 0, empty text or a zero amount. A row without a lot is stored
// with a null ID_LOTTO and so comes back as 0.
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
std::string Testo(const zel::db::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
Currency Valuta(const zel::db::Field& f) { return f.IsNull() ? Currency() : f.AsCurrency(); }
}  // namespace

// Built once, on the first call, and shared by every instance. The strings pair the layout's
// events and components with the members, so a name changed in the layout must change here as
// well.
const TWindowClass& TFImportaTerminale::Classe() {
    using T = TFImportaTerminale;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaTerminale", zel::forms::U_FImportaTerminale, "TShapedForm");
        c.On("bVenditeClick", &T::bVenditeClick).On("bCaricoClick", &T::bCaricoClick)
            .On("cxImportaClick", &T::cxImportaClick).On("ClienteChange", &T::ClienteChange)
            .On("FornitoreChange", &T::FornitoreChange).On("NomeDocChange", &T::NomeDocChange)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("bVendite", &T::bVendite).Component("bCarico", &T::bCarico).Component("cxImporta", &T::cxImporta)
            .Component("Pagine", &T::Pagine).Component("PagVendite", &T::PagVendite).Component("PagCarico", &T::PagCarico)
            .Component("Cliente", &T::Cliente).Component("Fornitore", &T::Fornitore).Component("NomeDoc", &T::NomeDoc)
            .Component("TipoMovimento", &T::TipoMovimento).Component("IVAINV", &T::IVAINV).Component("Progresso", &T::Progresso)
            .Component("DsIMP", &T::DsIMP).Component("DsNomiDoc", &T::DsNomiDoc)
            .Component("gImportaDaTerminale", &T::gImportaDaTerminale);
        return c;
    }();
    return c;
}

TFImportaTerminale::TFImportaTerminale(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), amb_(amb), imp_(zel::db::Dataset::CreateInMemory(CampiIMP())),
      nomiDoc_(zel::db::Dataset::CreateInMemory({{"ID_NOMEDOC", zel::db::FieldType::Integer},
                                                 {"NOMEDOC", zel::db::FieldType::String, 60},
                                                 {"NUM", zel::db::FieldType::Integer}})) {
    (void)registrata;
    // Must come before the lines below, which use the component pointers that loading the layout
    // fills in.
    LoadForm(*this, Classe());
    if (!amb_.Debug) SetFormStyle(TFormStyle::fsStayOnTop);
    DsIMP->SetDataSet(&imp_);
    TColumn& presente = gImportaDaTerminale->AddColumn("ID_AAA", "articolo presente", 90);
    // Shows the item key as a word: key 0 reads NUOVO, any other, such as 15, reads PRESENTE. The
    // field itself keeps the number.
    presente.OnGetText = [](const zel::db::Field& f) { return Intero(f) != 0 ? "PRESENTE" : "NUOVO"; };
    presente.ReadOnly = true;
    presente.Summary = skCount;
    presente.SummaryFormat = "#,##";
    gImportaDaTerminale->AddColumn("CODN", "Cod. Num.", 110);
    gImportaDaTerminale->AddColumn("CODA", "Cod. alfa.", 100);
    gImportaDaTerminale->AddColumn("DES", "Articolo", 220);
    TColumn& q = gImportaDaTerminale->AddColumn("Q", "Q.tà", 60);
    q.Summary = skSum;
    q.SummaryFormat = "#,##.00";
    gImportaDaTerminale->SetFooterVisible(true);
    gImportaDaTerminale->AddColumn("LOTTO", "Lotto", 80);
    gImportaDaTerminale->AddColumn("ALTRO", "Altro", 70);
    gImportaDaTerminale->AddColumn("NSERIE", "N°serie", 80);
    gImportaDaTerminale->AddColumn("PREZZO", "Prezzo", 70);
    gImportaDaTerminale->AddColumn("SCONTO", "Sconto", 60);
    gImportaDaTerminale->AddColumn("RICARICO", "Ricarico", 60);
    // Without sorting the rows stay in the order they were loaded, which is also ID order, so the
    // even-row test on ID below alternates from one row to the next.
    for (int i = 0; i < gImportaDaTerminale->ColumnCount(); ++i) gImportaDaTerminale->Columns(i).Sorting = false;
    // A new item's row without quantity stands out; even rows in the shared even-row look.
    gImportaDaTerminale->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn*, TCellStyle& st) {
        TFComuniForm* c = FComuni();
        if (!c) return;
        // The first test wins over the parity. Item 0 with quantity 0 takes StileVerde even when
        // its ID is 4; item 12 with ID 4 takes EditPari; item 12 with ID 5 gets no style and keeps
        // the grid's colour.
        const auto stile = Intero(r.FieldByName("ID_AAA")) == 0 && Valuta(r.FieldByName("Q")).IsZero()
                               ? c->Stile("StileVerde")
                               : Intero(r.FieldByName("ID")) % 2 == 0 ? c->Stile("EditPari") : std::nullopt;
        if (stile) st.Color = stile->Sfondo;
    };
    // Comes after the columns are added, so that the layout finds them. An empty file name means
    // no layout is loaded here or saved at closing.
    if (const std::string f = FileGriglie(); !f.empty()) ApriGriglia(*gImportaDaTerminale, kVista, f);
    std::vector<TNomeDocTerminale> nomi;
    // Both lists are read in one transaction. The names are only copied into nomiDoc_, while tipi_
    // is kept because ImportaInCarico looks up the movement code in it.
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        nomi = NomiDocTerminale(tr);
        tipi_ = TipiMovimentoTerminale(tr);
    });
    for (const TNomeDocTerminale& n : nomi) nomiDoc_.LoadRow({n.ID_NOMEDOC, n.NOMEDOC, n.NUM});
    nomiDoc_.First();
    DsNomiDoc->SetDataSet(&nomiDoc_);
    // Items are added in the order of tipi_, so the combo's index is also the index into tipi_. CM
    // is preselected when present; with nothing selected, ImportaInCarico falls back to CM as
    // well.
    for (std::size_t i = 0; i < tipi_.size(); ++i) {
        TipoMovimento->Items().Add(tipi_[i].second);
        if (tipi_[i].first == "CM") TipoMovimento->SetItemIndex(static_cast<int>(i));
    }
    popCCC_ = std::make_unique<TRicerca>(amb_.Documento.Rec, "CCC", "DOCMAST");
    popCCC_->OnRisultato = [this](const std::string&, const zel::db::Value& v) {
        if (const auto* id = v.GetIf<std::int64_t>()) SceltoCliente(static_cast<int>(*id));
    };
    // The panel works on the search held by popCCC_, which the window must keep for as long as the
    // panel exists.
    new TPannelloRicerca(this, *popCCC_, Cliente, FileRicercheIni());
    popFORN_ = std::make_unique<TRicerca>(amb_.Documento.Rec, "FORN", "CARICO");
    popFORN_->OnRisultato = [this](const std::string&, const zel::db::Value& v) {
        if (const auto* id = v.GetIf<std::int64_t>()) SceltoFornitore(static_cast<int>(*id));
    };
    new TPannelloRicerca(this, *popFORN_, Fornitore, FileRicercheIni());
    bVenditeClick();
}

TFImportaTerminale::~TFImportaTerminale() {
    if (DsNomiDoc) DsNomiDoc->SetDataSet(nullptr);
}

// Uses the program's own warning callback when one is set, otherwise the standard message box.
void TFImportaTerminale::Avvisa(const std::string& t) const {
    if (amb_.Documento.Rec.Avviso) amb_.Documento.Rec.Avviso(t);
    else MessaggioAttenzione(t);
}

// Reads one file into the preview and keeps `importato` for when its rows have been transferred.
// If the user cancels the column mapping, the rows, flag and callbacks of the earlier reading stay
// untouched. On a reading error the rows obtained are still shown, but the callback is not kept.
void TFImportaTerminale::Importa(TTerminale tipo, const std::string& file, std::function<void()> importato) {
    TLetturaTerminale l;
    if (tipo == TTerminale::Custom) {
        if (!LeggiCustomConModello(file, l)) return;  // the columns were not given: the file stays
    } else {
        l = LeggiFileTerminale(amb_.Documento.Rec.Connessione(), tipo, file);
    }
    // The custom transfers (new items) are for the rows of the file just read only.
    custom_ = tipo == TTerminale::Custom;
    // Formula files add up: one of 3 rows and then one of 2 leave 5 rows and two callbacks. Any
    // other type replaces what was there.
    const bool aggiungi = tipo == TTerminale::Formula;
    // Callbacks go together with the rows they belong to; otherwise a later import would report as
    // done a file whose rows are no longer in the grid.
    if (!aggiungi) importati_.clear();
    MostraRighe(l.Righe, aggiungi);
    // A file that could not be read whole stays in its folder.
    if (l.Errore.empty()) importati_[file] = std::move(importato);
    else Avvisa("Lettura del file " + file + " interrotta:\n" + l.Errore);
}

// Returns false only when the user cancels the mapping window. A failure returns true with its
// reason in l.Errore, which Importa then shows.
bool TFImportaTerminale::LeggiCustomConModello(const std::string& file, TLetturaTerminale& l) {
    TVariabiliINI* ini = amb_.VarIni ? amb_.VarIni() : nullptr;
    const std::string formato = FormatoCustom(file, ini ? ini->CustomFile() : std::string());
    const std::filesystem::path modello(amb_.ImpCustom);
    TSQLConnection& dati = amb_.Documento.Rec.Connessione();
    try {
        // A template not to keep is asked again for every file.
        std::error_code ec;
        // No settings object counts as a template not to keep. The error_code form stops a failed
        // removal from throwing, which the catch below would report as a reading error.
        if (!modello.empty() && !(ini && ini->CustomSalva())) std::filesystem::remove(modello, ec);
        if (!modello.empty() && LeggiModelloCustom(modello, formato)) {
            l = LeggiFileCustom(dati, file, modello, ini ? ini->CustomFile() : std::string());
            return true;
        }
        // No template: the user maps the file's columns.
        const TFoglio foglio = LeggiFoglioCustom(file, formato, nullptr);
        char separatore = ',';
        if (formato == ".CSV") {
            const std::string testo = LeggiFileTesto(file);
            const std::string prima = testo.substr(0, testo.find('\n'));
            // Judged on the first line alone, and the semicolon wins: "A;B,C" gives ';', "A,B"
            // gives ',', and a single column with neither gives ';'.
            separatore = prima.find(';') != std::string::npos || prima.find(',') == std::string::npos ? ';' : ',';
        }
        // The unique_ptr frees the window on cancel, on success and when a later step throws.
        std::unique_ptr<TFMappaCustom> mappa(new TFMappaCustom(this));
        mappa->Imposta(foglio, formato, separatore);
        if (mappa->ShowModal() != mrOk) return false;
        const TModelloCustom m = mappa->Modello();
        // Written before the file is read with it, so the mapping is kept even if that reading
        // then fails.
        if (!modello.empty() && ini && ini->CustomSalva()) ScriviModelloCustom(modello, formato, m);
        l = LeggiFileCustom(dati, file, formato, m);
    } catch (const std::exception& e) {
        l.Errore = e.what();
    }
    return true;
}

void TFImportaTerminale::MostraRighe(const std::vector<TRigaTerminale>& righe, bool aggiungi) {
    if (!aggiungi) imp_.EmptyDataSet();
    // Numbering goes on from the rows already there: with 5 rows the next ID is 6, and after
    // emptying it starts from 1.
    int n = imp_.RecordCount();
    for (const TRigaTerminale& r : righe)
        imp_.AppendRecord({++n, r.ID_AAA, r.CODN, r.CODA, r.DES, r.Q, r.ID_LOTTO > 0 ? zel::db::Value(r.ID_LOTTO) : zel::db::Value(),
                           r.LOTTO, r.ALTRO, r.NSERIE, r.PREZZO, r.SCONTO, r.RICARICO});
    imp_.First();
    // A custom file shows the columns its rows fill; the others every column.
    for (int c = 1; c < gImportaDaTerminale->ColumnCount(); ++c) {
        TColumn& col = gImportaDaTerminale->Columns(c);
        // Starts true for the other file types, so the scan changes nothing. For a custom file one
        // filled value is enough: a single row with a discount shows the discount column for all
        // rows.
        bool piena = !custom_;
        for (const TRigaTerminale& r : righe) {
            const std::string& n = col.FieldName;
            piena = piena || (n == "CODN" && !r.CODN.empty()) || (n == "CODA" && !r.CODA.empty()) ||
                    (n == "DES" && !r.DES.empty()) || (n == "Q" && !r.Q.IsZero()) || (n == "LOTTO" && !r.LOTTO.empty()) ||
                    (n == "ALTRO" && !r.ALTRO.empty()) || (n == "NSERIE" && !r.NSERIE.empty()) ||
                    (n == "PREZZO" && !r.PREZZO.IsZero()) || (n == "SCONTO" && !r.SCONTO.empty()) ||
                    (n == "RICARICO" && !r.RICARICO.empty());
        }
        col.Visible = piena;
    }
}

// Reads the rows from the dataset, not from the file, and leaves the cursor on the first row.
std::vector<TRigaTerminale> TFImportaTerminale::RigheAnteprima() {
    // Posts a row still being edited, so that its pending values are part of what is transferred.
    if (imp_.State() != zel::db::DataSetState::Browse) imp_.Post();
    std::vector<TRigaTerminale> righe;
    for (imp_.First(); !imp_.Eof(); imp_.Next()) {
        TRigaTerminale r;
        r.ID_AAA = Intero(imp_.FieldByName("ID_AAA"));
        // Only the two codes are trimmed; the other texts pass as they are.
        r.CODN = zel::Trim(Testo(imp_.FieldByName("CODN")));
        r.CODA = zel::Trim(Testo(imp_.FieldByName("CODA")));
        r.DES = Testo(imp_.FieldByName("DES"));
        r.Q = Valuta(imp_.FieldByName("Q"));
        r.ID_LOTTO = Intero(imp_.FieldByName("ID_LOTTO"));
        r.LOTTO = Testo(imp_.FieldByName("LOTTO"));
        r.ALTRO = Testo(imp_.FieldByName("ALTRO"));
        r.NSERIE = Testo(imp_.FieldByName("NSERIE"));
        r.PREZZO = Valuta(imp_.FieldByName("PREZZO"));
        r.SCONTO = Testo(imp_.FieldByName("SCONTO"));
        r.RICARICO = Testo(imp_.FieldByName("RICARICO"));
        r.Custom = custom_;
        righe.push_back(std::move(r));
    }
    imp_.First();
    return righe;
}

// Gives 0 when the key is not an integer or matches no name in the list; callers take anything
// below 1 as no choice.
int TFImportaTerminale::ID_NOMEDOC() const {
    const auto* id = NomeDoc->KeyValue().GetIf<std::int64_t>();
    return id && NomeDoc->ItemIndex() >= 0 ? static_cast<int>(*id) : 0;
}

void TFImportaTerminale::bVenditeClick() {
    Pagine->SetActivePage(PagVendite);
    // The constructor calls this too, before the window is shown, hence the test before moving the
    // focus.
    if (Cliente->CanFocus()) Cliente->SetFocus();
}

void TFImportaTerminale::bCaricoClick() {
    Pagine->SetActivePage(PagCarico);
    if (TipoMovimento->CanFocus()) TipoMovimento->SetFocus();
}

void TFImportaTerminale::SceltoCliente(int id) {
    idCli_ = id;
    if (id < 1) return;
    const TdbCliente c(amb_.Documento.Rec, id);
    // Setting the text can fire ClienteChange, which would drop the customer just chosen if its
    // name were blank; carica_ suppresses that.
    carica_ = true;
    Cliente->SetText(c.RAG());
    carica_ = false;
    const zel::db::Value prima = NomeDoc->KeyValue();
    NomeDoc->SetKeyValue(c.ID_NOMEDOC());
    // Calls the change handler directly so that the VAT box follows the customer's document name.
    if (NomeDoc->ItemIndex() >= 0) NomeDocChange();
    else NomeDoc->SetKeyValue(prima);  // a name not offered here leaves the choice as it was
}

void TFImportaTerminale::SceltoFornitore(int id) {
    idFor_ = id;
    if (id < 1) return;
    const TdbFornitore f(amb_.Documento.Rec, id);
    carica_ = true;
    Fornitore->SetText(f.RAG());
    carica_ = false;
}

void TFImportaTerminale::ClienteChange() {
    // Only emptied text drops the customer; a partial edit keeps the key chosen last.
    if (!carica_ && zel::Trim(Cliente->Text()).empty()) idCli_ = 0;
}

void TFImportaTerminale::FornitoreChange() {
    if (!carica_ && zel::Trim(Fornitore->Text()).empty()) idFor_ = 0;
}

void TFImportaTerminale::NomeDocChange() {
    if (const int id = ID_NOMEDOC(); id >= 1) IVAINV->SetChecked(TDbNomeDoc(amb_.Documento.Rec, id).IVA() != 0);
}

// True only once the rows are in the goods window's movement. On false the import window stays
// open with its rows and callbacks, so the user can try again.
bool TFImportaTerminale::ImportaInCarico() {
    auto* f = dynamic_cast<TFCaricoMerci*>(IstanzaFinestra("TFCaricoMerci"));
    // A movement being entered is the user's: nothing is written over it.
    const auto inCorso = [](TCaricoMerci& c) {
        // A row with key 0 has not been saved yet. The second test below catches a new movement
        // that has a supplier but no rows.
        for (const TRigaCarico& r : c.Righe())
            if (r.ID_CARICO_DET == 0) return true;
        return c.IsNuovo() && c.Testata().ID_FOR > 0;
    };
    if (f && inCorso(f->Carico())) {
        Avvisa("Salvare il movimento di carico/scarico prima di importare");
        return false;
    }
    if (!f) f = dynamic_cast<TFCaricoMerci*>(CreaFinestraUnaVolta("TFCaricoMerci"));
    if (!f) {
        Avvisa("FCaricoMerci non registrata");
        return false;
    }
    f->Show();
    const int i = TipoMovimento->ItemIndex();
    // The index is checked against tipi_ because it is negative when nothing is selected.
    const std::string cs = i >= 0 && i < static_cast<int>(tipi_.size()) ? tipi_[static_cast<std::size_t>(i)].first : "CM";
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Now();
    if (custom_)
        TrasferisciInCaricoCustom(amb_.Documento.Rec, f->Carico(), RigheAnteprima(), idFor_, cs, oggi,
                                  AmbienteMagazzino().Decimali);
    else
        TrasferisciInCarico(f->Carico(), RigheAnteprima(), idFor_, cs, oggi);
    // The transfer worked on the model, so the window has to be told to show it.
    f->MostraModello();
    return true;
}

// Customer and document name are checked first, before any window or document is created. False
// leaves this window open, as in ImportaInCarico.
bool TFImportaTerminale::ImportaInVendita() {
    if (const std::string e = ControllaVenditaTerminale(idCli_, ID_NOMEDOC()); !e.empty()) {
        Avvisa(e);
        return false;
    }
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Now();
    if (custom_) {
        // Saved here, then shown in the editor.
        TDocumento d(amb_.Documento);
        Progresso->SetRange(0, 100);
        Progresso->SetPosition(0);
        // The window repaints as rows are done: "Importa" waits meanwhile.
        Progresso->SetVisible(true);
        cxImporta->SetEnabled(false);
        // Needed on both ways out, exception included; otherwise the bar would stay visible and
        // the button disabled.
        const auto fine = [this] {
            Progresso->SetVisible(false);
            cxImporta->SetEnabled(true);
        };
        bool salvato = false;
        try {
            salvato = TrasferisciInVenditaCustom(
                amb_.Documento.Rec, d, RigheAnteprima(), idCli_, ID_NOMEDOC(), IVAINV->Checked(), oggi,
                AmbienteMagazzino().Decimali, [this](int fatti, int totale) {
                    // Integer percentage: 3 rows of 8 give 37, and a total of 0 gives 0 instead of
                    // dividing by it.
                    const int p = totale > 0 ? fatti * 100 / totale : 0;
                    // Messages are processed only when the percentage changes; with 1000 rows that
                    // is about once every 10.
                    if (p == Progresso->Position()) return;
                    Progresso->SetPosition(p);
                    Application().ProcessMessages();
                });
        } catch (...) {
            fine();
            throw;
        }
        fine();
        if (!salvato) return false;
        // The document is already saved at this point, so the import counts as done even if the
        // editor cannot be created.
        if (auto* e = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"))) {
            e->Show();
            e->VaiADocumento(d.Testa().ID_DOC());
        }
        return true;
    }
    auto* f = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"));
    // Any state but browsing means the open editor holds a document being worked on, which the
    // transfer would write over.
    if (f && f->Documento().Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare il documento di vendita prima di importare");
        return false;
    }
    if (!f) f = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!f) {
        Avvisa("FDocumentiAccompagnatori non registrata");
        return false;
    }
    f->Show();
    TrasferisciInVendita(f->Documento(), RigheAnteprima(), idCli_, ID_NOMEDOC(), oggi);
    f->MostraModello();
    return true;
}

void TFImportaTerminale::cxImportaClick() {
    const bool fatto = Pagine->ActivePage() == PagCarico ? ImportaInCarico() : ImportaInVendita();
    if (!fatto) return;
    // Moved to a local and the member cleared before any callback runs, so a callback that reads
    // another file cannot alter the map being walked, and none can run twice.
    auto importati = std::move(importati_);
    importati_.clear();
    // Here `fatto` is the file's callback, hiding the bool above; an empty one is skipped.
    for (auto& [file, fatto] : importati)
        if (fatto) fatto();
    Close();
}

void TFImportaTerminale::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, gImportaDaTerminale, Key, Shift);  // the grid's keys are the grid's
}

// Empty when there is no settings object; both callers then leave the layout alone.
std::string TFImportaTerminale::FileGriglie() const {
    TVariabiliINI* ini = amb_.VarIni ? amb_.VarIni() : nullptr;
    return ini ? ini->Griglia_Ini() : std::string();
}

void TFImportaTerminale::FormClose(TCloseAction& Action) {
    if (const std::string f = FileGriglie(); !f.empty()) SalvaGriglia(*gImportaDaTerminale, kVista, f);
    // Closing frees the window, and rows not transferred go with it; their files' callbacks are
    // never run.
    Action = caFree;
}

}  // namespace zelvora
