/*
 * Two windows that tie image files to items. The import window lists the files of a folder, pairs
 * each with an item through a chosen code field and copies them to the image folder; its vector
 * righe_ holds the real state, Mostra mirrors it into the grid's dataset, and BeforePost carries
 * edits back. The maintenance window shows the items with their three images, completes captions
 * and searches the image folder for files. Both work through shared functions that do the file and
 * database work, and handle here only display, progress and error notices.
 */
#include "app/stock/windows/U_FImmaginiArticoli.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FImportaImmagini)
ZEL_FORM(U_FArticoliImmagini)

namespace zelvora {

using namespace zel::ui;

namespace {

// The comma chain registers both window classes during static initialisation and ends in true to
// give the constant its value.
const bool registrate =
    (RegisterWindowClass(&TFImportaImmagini::Classe), RegisterWindowClass(&TFArticoliImmagini::Classe), true);

// Avviso is an optional callback; when it is not set the text is dropped and the caller carries
// on.
void Avvisa(const TAmbienteMagazzino& a, const std::string& t) {
    if (a.Record.Avviso) a.Record.Avviso(t);
}


}  // namespace

// ---- Import ------------------------------------------------------------------------------

const TWindowClass& TFImportaImmagini::Classe() {
    using T = TFImportaImmagini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaImmagini", zel::forms::U_FImportaImmagini, "TShapedForm");
        c.On("ImportaClick", &T::ImportaClick).On("CopiaClick", &T::CopiaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose).On("FormResize", &T::FormResize);
        c.Component("cxCampo", &T::cxCampo).Component("cxSlot", &T::cxSlot).Component("Cartella", &T::Cartella)
            .Component("Prefisso", &T::Prefisso).Component("Postfisso", &T::Postfisso)
            .Component("Sostituisci", &T::Sostituisci).Component("Con", &T::Con).Component("BtnImporta", &T::BtnImporta)
            .Component("BtnCopia", &T::BtnCopia).Component("DsLista", &T::DsLista).Component("Griglia", &T::Griglia)
            .Component("Sfondo", &T::Sfondo);
        return c;
    }();
    return c;
}

TFImportaImmagini::TFImportaImmagini(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      lista_(zel::db::FieldDefs{{"ID_AAA", zel::db::FieldType::Integer},
                                {"NomeFile", zel::db::FieldType::String, 256},
                                {"Codice", zel::db::FieldType::String, 100},
                                {"CODA", zel::db::FieldType::String, 20},
                                {"CODN", zel::db::FieldType::String, 20},
                                {"DES", zel::db::FieldType::String, 80},
                                {"N", zel::db::FieldType::Integer},
                                {"importa", zel::db::FieldType::SmallInt},
                                {"importato", zel::db::FieldType::SmallInt}}) {
    (void)registrate;
    // Binds the controls, which are used unchecked from here on, so it has to come first.
    LoadForm(*this, Classe());
    cxCampo->SetItemIndex(0);
    cxSlot->SetItemIndex(0);
    DsLista->SetDataSet(&lista_);
    TColumn& vai = Griglia->AddColumn("ID_AAA", "Vai", 40);
    vai.ReadOnly = true;
    vai.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
    Griglia->AddColumn("NomeFile", "File", 180).ReadOnly = true;
    Griglia->AddColumn("Codice", "Codice", 110).ReadOnly = true;
    Griglia->AddColumn("CODA", "Cod. Alfa", 90).ReadOnly = true;
    Griglia->AddColumn("CODN", "Cod. Num", 90).ReadOnly = true;
    Griglia->AddColumn("DES", "Descrizione", 180).ReadOnly = true;
    Griglia->AddColumn("N", "Immagine", 50);
    Griglia->AddColumn("importa", "Importa", 50);
    Griglia->AddColumn("importato", "Importato", 55).ReadOnly = true;
    // A second column on the field importato, serving as a button: the value is never shown,
    // because OnGetText replaces it with a fixed text.
    TColumn& copia = Griglia->AddColumn("importato", "<- Copia <-", 70);
    copia.ReadOnly = true;
    copia.OnGetText = [](const zel::db::Field&) { return std::string("<- Copia <-"); };
    Griglia->ColumnsChanged();
    Griglia->OnCellClick = [this](TColumn& col) {
        if (lista_.IsEmpty()) return;
        // RecNo counts from 1 and righe_ from 0, so record 3 is righe_[2]. This holds because
        // Mostra loads the records in vector order and the hooks below refuse insertions and
        // deletions.
        const std::size_t i = static_cast<std::size_t>(lista_.RecNo() - 1);
        // Columns are told apart by title, since "Importato" and "<- Copia <-" share one field.
        // Changing a caption above means changing it here too.
        if (col.Title == "Vai") {
            // A key below 1 marks a file with no item paired to it, so there is nothing to open.
            if (righe_.at(i).ID_AAA >= 1)
                if (auto* ed = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) {
                    ed->Mostra(righe_[i].ID_AAA);
                    ed->Show();
                }
        } else if (col.Title == "<- Copia <-") {
            Copia(i);
            // Copia changes only righe_; the reload is what makes the new state of the row
            // visible.
            Mostra();
        }
    };
    // Keeping the user from adding or removing records preserves the one-to-one match between
    // lista_ and righe_ by position.
    lista_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    lista_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    // The slot and the import mark typed in the grid go to the row.
    lista_.BeforePost = [this](zel::db::Dataset& d) {
        // Set while Mostra refills the dataset: those values come from righe_ already and must not
        // be treated as typed input.
        if (mostra_) return;
        TRigaImportaImmagine& r = righe_.at(static_cast<std::size_t>(d.RecNo() - 1));
        // A cleared cell counts as 0 and so fails the range test below; EAbort then stops the post
        // before the row is touched.
        const int n = d.FieldByName("N").IsNull() ? 0 : d.FieldByName("N").AsInteger();
        if (n < 1 || n > 3) {
            Avvisa(amb_, "Indicare l'immagine 1, 2 o 3");
            throw zel::SysUtils::EAbort();
        }
        // Gets the row by reference and runs before the mark is stored, so the mark typed by the
        // user is the one that remains.
        CambiaSlot(CartellaImmagini(amb_), r, n);
        // The mark needs a paired item: typing 1 on a row whose ID_AAA is 0 gives false, and the
        // next line puts 0 back in the cell.
        r.importa = r.ID_AAA >= 1 && !d.FieldByName("importa").IsNull() && d.FieldByName("importa").AsInteger() == 1;
        d.FieldByName("importa").SetValue(r.importa ? 1 : 0);
    };
}

TFImportaImmagini::~TFImportaImmagini() {
    // The hooks capture this and the dataset is destroyed before the base form, so both links are
    // cut here.
    lista_.BeforeInsert = lista_.BeforeDelete = lista_.BeforePost = nullptr;
    if (DsLista) DsLista->SetDataSet(nullptr);
}

// Rebuilds the whole dataset from righe_ and puts the cursor back near where it was. Call it after
// any change to righe_, or the record numbers used by the click and post handlers no longer match
// the vector.
void TFImportaImmagini::Mostra() {
    mostra_ = true;
    // Must be read before the dataset is emptied, which loses the current position.
    const int pos = lista_.IsEmpty() ? 1 : lista_.RecNo();
    lista_.EmptyDataSet();
    for (const TRigaImportaImmagine& r : righe_)
        lista_.LoadRow({r.ID_AAA, r.NomeFile, r.Codice, r.CODA, r.CODN, r.DES, r.N, r.importa ? 1 : 0,
                        r.importato ? 1 : 0});
    lista_.First();
    // First already stands on record 1, so position 4 takes three steps; the Eof test ends the
    // walk early when the new list is shorter.
    for (int k = 1; k < pos && !lista_.Eof(); ++k) lista_.Next();
    mostra_ = false;
}

void TFImportaImmagini::ImportaClick() {
    righe_.clear();
    // Shows the empty list before the field is checked, so a refused import does not leave the
    // previous files on screen.
    Mostra();
    const int campo = cxCampo->ItemIndex();
    if (campo < 0) {
        Avvisa(amb_, "scegliere il campo per collegare i files esterni");
        SetActiveControl(cxCampo);
        return;
    }
    try {
        // The combo index runs from 0 while slots are numbered from 1: the first entry, index 0,
        // gives slot 1.
        righe_ = FileDaImportare(zel::Trim(Cartella->Text()), cxSlot->ItemIndex() + 1, Prefisso->Text(),
                                 Postfisso->Text(), Sostituisci->Text(), Con->Text());
        // All files are paired inside one read transaction. An error ends the loop, but the files
        // already listed stay in righe_ and are shown by the final Mostra, the later ones
        // unpaired.
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (TRigaImportaImmagine& r : righe_)
                AbbinaArticolo(tr, CampiCodiceImmagine().at(static_cast<std::size_t>(campo)), CartellaImmagini(amb_), r,
                               [this](const std::string& t) { Avvisa(amb_, t); });
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    Mostra();
}

// Copies one row and turns a failure into a notice naming the file. Since the exception stops
// here, one bad file does not end the loop in CopiaClick. The caller refreshes the grid.
void TFImportaImmagini::Copia(std::size_t i) {
    try {
        CopiaImmagineImportata(CartellaImmagini(amb_), righe_.at(i));
    } catch (const std::exception& e) {
        righe_[i].importato = false;
        Avvisa(amb_, righe_[i].NomeFile + ": " + e.what());
    }
}

void TFImportaImmagini::CopiaClick() {
    // Posts a cell still being edited, so that BeforePost brings its slot and mark into righe_
    // before copying. If the slot is refused, the exception leaves the method and no file is
    // copied.
    if (lista_.State() == zel::db::DataSetState::Edit) lista_.Post();
    // Each row is handed over whatever its mark; importa travels inside the row to
    // CopiaImmagineImportata.
    for (std::size_t i = 0; i < righe_.size(); ++i) Copia(i);
    Mostra();
}

void TFImportaImmagini::FormKeyDown(Word& Key, TShiftState Shift) { TastiFinestra(*this, Griglia, Key, Shift); }

void TFImportaImmagini::FormClose(TCloseAction& Action) { Action = caFree; }

void TFImportaImmagini::FormResize() {
    // The background keeps its corner and follows the window's size: at a width of 800 it becomes
    // 780 wide. The null test covers a resize arriving before the layout is bound.
    if (Sfondo) Sfondo->SetBounds(Sfondo->Left(), Sfondo->Top(), Width() - 20, Height() - 44);
}

// ---- Maintenance ------------------------------------------------------------------------

const TWindowClass& TFArticoliImmagini::Classe() {
    using T = TFArticoliImmagini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoliImmagini", zel::forms::U_FArticoliImmagini, "TShapedForm");
        c.On("ManutenzioneClick", &T::ManutenzioneClick).On("CercaClick", &T::CercaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("BtnManutenzione", &T::BtnManutenzione).Component("BtnCerca", &T::BtnCerca)
            .Component("Avanzamento", &T::Avanzamento).Component("DsArticoli", &T::DsArticoli)
            .Component("DsFile", &T::DsFile).Component("GrigliaArticoli", &T::GrigliaArticoli)
            .Component("GrigliaFile", &T::GrigliaFile);
        return c;
    }();
    return c;
}

TFArticoliImmagini::TFArticoliImmagini(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      vista_(zel::db::FieldDefs{{"ID_AAA", zel::db::FieldType::Integer},
                                {"DES", zel::db::FieldType::String, 80},
                                {"CODN", zel::db::FieldType::String, 20},
                                {"CODA", zel::db::FieldType::String, 20},
                                {"IMG1", zel::db::FieldType::String, 200},
                                {"IMG2", zel::db::FieldType::String, 200},
                                {"IMG3", zel::db::FieldType::String, 200}}),
      file_(zel::db::FieldDefs{{"file", zel::db::FieldType::String, 260},
                               {"ID_AAA", zel::db::FieldType::Integer},
                               {"IMG1", zel::db::FieldType::String, 260},
                               {"IMG2", zel::db::FieldType::String, 260},
                               {"IMG3", zel::db::FieldType::String, 260}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsArticoli->SetDataSet(&vista_);
    DsFile->SetDataSet(&file_);
    for (const auto& [campo, titolo, w] : std::vector<std::tuple<const char*, const char*, int>>{
             {"ID_AAA", "ID", 50}, {"DES", "Descrizione", 240}, {"CODN", "Cod. num", 100}, {"CODA", "Cod. alfa", 100},
             {"IMG1", "Immagine 1", 120}, {"IMG2", "Immagine 2", 120}, {"IMG3", "Immagine 3", 120}})
        GrigliaArticoli->AddColumn(campo, titolo, w);
    for (const auto& [campo, titolo, w] : std::vector<std::tuple<const char*, const char*, int>>{
             {"file", "File", 240}, {"ID_AAA", "ID", 60}, {"IMG1", "Immagine 1", 150}, {"IMG2", "Immagine 2", 150},
             {"IMG3", "Immagine 3", 150}})
        GrigliaFile->AddColumn(campo, titolo, w);
    // Fills articoli_, the vector that the grid and both buttons work from; it has to be read
    // before MostraArticoli can show anything.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { articoli_ = ArticoliImmagini(tr); });
    MostraArticoli();
}

TFArticoliImmagini::~TFArticoliImmagini() {
    // Both datasets are members and go before the base form, so the sources let go of them first.
    if (DsArticoli) DsArticoli->SetDataSet(nullptr);
    if (DsFile) DsFile->SetDataSet(nullptr);
}

// Copies articoli_ into the grid's dataset, IMG[0] to IMG[2] becoming IMG1 to IMG3. The cursor
// returns to the first item after each refresh.
void TFArticoliImmagini::MostraArticoli() {
    vista_.EmptyDataSet();
    for (const TImmaginiArticolo& a : articoli_) vista_.LoadRow({a.ID_AAA, a.DES, a.CODN, a.CODA, a.IMG[0], a.IMG[1], a.IMG[2]});
    vista_.First();
}

void TFArticoliImmagini::ManutenzioneClick() {
    // The bar's end is the number of items and the callback sets it to the count done, so 10 of 40
    // items shows a quarter.
    Avanzamento->SetRange(0, static_cast<int>(articoli_.size()));
    CompletaDidascalie(CartellaImmagini(amb_), articoli_,
                       [this](std::size_t fatti, std::size_t) { Avanzamento->SetPosition(static_cast<int>(fatti)); });
    // Reloads the view from articoli_, which was passed to the caption run, so the grid shows the
    // vector as that run left it.
    MostraArticoli();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto");
}

void TFArticoliImmagini::CercaClick() {
    std::vector<TFileImmagine> v;
    try {
        // Search and reread share one unit of work, and the reread comes second so that the item
        // list reflects what the search did. On an error the method returns before either grid is
        // refilled.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            v = CercaImmagini(tr, CartellaImmagini(amb_));
            articoli_ = ArticoliImmagini(tr);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    file_.EmptyDataSet();
    // A file with no item gets a null ID, not 0. Its name appears under the slot it fills: with
    // slot 2 it stands in IMG2, and IMG1 and IMG3 stay blank.
    for (const TFileImmagine& f : v)
        file_.LoadRow({f.file, f.ID_AAA > 0 ? zel::db::Value(f.ID_AAA) : zel::db::Value(), f.slot == 1 ? f.file : "",
                       f.slot == 2 ? f.file : "", f.slot == 3 ? f.file : ""});
    file_.First();
    MostraArticoli();
}

// Passes no grid to the shared key handler, unlike the import window, which hands over its single
// one.
void TFArticoliImmagini::FormKeyDown(Word& Key, TShiftState Shift) { TastiFinestra(*this, nullptr, Key, Shift); }

// With caFree the form is destroyed once closed, so a pointer to it must not be kept past that
// point.
void TFArticoliImmagini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
