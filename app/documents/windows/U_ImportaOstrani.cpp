/*
 * Reads a .csv order into documents with their rows, previews them and saves them under the
 * document name picked in the combo. ApriFile fills documenti_, MostraDocumenti copies it into the
 * two datasets behind the master and detail levels of the grid, and ImportaClick saves documenti_
 * itself. Reading and saving both need a name selected. letto_ holds the last file name read,
 * which stops a repeated drop from importing twice. After saving, the sales editor is brought up
 * on the first new document if it is not busy with another.
 */
#include "app/documents/windows/U_ImportaOstrani.h"

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_FoglioDati.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_ImportaOstrani)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaOstrani::Classe), true);

// Null reads as 0, so the grid treats a missing ID and a zero ID alike, as unknown.
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
}  // namespace

void RegistraImportaOstrani() {
    RegistraFinestra("TFImportaOstrani",
                     [](TComponent* owner) -> TForm* { return new TFImportaOstrani(owner, AmbienteDocumenti()); });
}

const TWindowClass& TFImportaOstrani::Classe() {
    using T = TFImportaOstrani;
    // Made once and shared by every window of this class; a name here that differs from the
    // layout's would leave a member or an event unconnected.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaOstrani", zel::forms::U_ImportaOstrani, "TShapedForm");
        c.On("FileClick", &T::FileClick).On("FileTrascinati", &T::FileTrascinati).On("ImportaClick", &T::ImportaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("btnFile", &T::btnFile).Component("btnImporta", &T::btnImporta).Component("cxFile", &T::cxFile)
            .Component("cxNomeDoc", &T::cxNomeDoc).Component("cxChiudi", &T::cxChiudi)
            .Component("DsDocumenti", &T::DsDocumenti).Component("DsRighe", &T::DsRighe)
            .Component("gDocumenti", &T::gDocumenti);
        return c;
    }();
    return c;
}

TFImportaOstrani::TFImportaOstrani(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      testate_(zel::db::FieldDefs{{"ID_DOC", FieldType::Integer},
                                  {"NUMDOC", FieldType::Integer},
                                  {"DATDOC", FieldType::Date},
                                  {"COD_CLI", FieldType::String, 20},
                                  {"ID_CLI", FieldType::Integer},
                                  {"CLIENTE", FieldType::String, 100},
                                  {"SCONTO", FieldType::String, 10},
                                  {"NOMEDOC", FieldType::String, 50}}),
      righe_(zel::db::FieldDefs{{"ID_DOC", FieldType::Integer},
                                {"ID_AAA", FieldType::Integer},
                                {"CODA", FieldType::String, 20},
                                {"DES", FieldType::String, 100},
                                {"QUANTITA", FieldType::Numeric, 0, 4},
                                {"PREZZO", FieldType::Numeric, 0, 4},
                                {"SCONTO", FieldType::String, 10},
                                {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                {"IMPORTO", FieldType::Numeric, 0, 4}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The datasets are members and the sources come from the layout, so they can be joined only
    // once LoadForm has run.
    DsDocumenti->SetDataSet(&testate_);
    DsRighe->SetDataSet(&righe_);
    // What the file names and this company does not know stands out.
    gDocumenti->OnGetContentStyle = [](TGridLevelKind livello, const zel::db::Dataset& r, const TColumn& col,
                                       TCellStyle& s) {
        // The level decides which ID counts. A document with ID_CLI 0 has just its CLIENTE cell
        // marked; a row with ID_AAA 0 has both CODA and DES marked, and its other cells stay
        // plain.
        const bool ignoto = livello == glMaster ? col.FieldName == "CLIENTE" && Intero(r.FieldByName("ID_CLI")) == 0
                                                : (col.FieldName == "CODA" || col.FieldName == "DES") &&
                                                      Intero(r.FieldByName("ID_AAA")) == 0;
        if (!ignoto) return;
        // Without the shared form or its error style the cell keeps its normal colours.
        if (TFComuniForm* c = FComuni())
            if (auto st = c->Stile("StileErrore")) s.Color = st->Sfondo, s.TextColor = st->Testo;
    };
    try {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Order By NOMEDOC");
            while (st.Next()) {
                // nomi_ and the combo's items grow together, one entry each per record, so an
                // item's index is also the index of its ID. A null name still adds an empty item
                // to keep them aligned.
                nomi_.push_back(st.GetInt(0));
                cxNomeDoc->Items().Add(st.IsNull(1) ? "" : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Preselects the name whose ID is 1. If there is none nothing is selected here, and ApriFile
    // asks for a choice.
    for (std::size_t i = 0; i < nomi_.size(); ++i)
        if (nomi_[i] == 1) cxNomeDoc->SetItemIndex(static_cast<int>(i));
}

// The datasets die before the base class that still holds the sources, so the link is cut here.
TFImportaOstrani::~TFImportaOstrani() {
    if (DsDocumenti) DsDocumenti->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Turns the combo's index into an ID; 0 means no choice, also when the list could not be loaded.
// With nomi_ holding 4, 1, 7, index 2 gives 7 and index -1 gives 0.
int TFImportaOstrani::ID_NOMEDOC() const {
    const int i = cxNomeDoc->ItemIndex();
    return i >= 0 && i < static_cast<int>(nomi_.size()) ? nomi_[static_cast<std::size_t>(i)] : 0;
}

// Rebuilds the preview from documenti_, and with an empty list simply clears it. LoadRow takes
// values by position, in the order of the constructor's field lists.
void TFImportaOstrani::MostraDocumenti() {
    testate_.EmptyDataSet();
    righe_.EmptyDataSet();
    const std::string nome = cxNomeDoc->ItemIndex() >= 0 ? cxNomeDoc->Items()[cxNomeDoc->ItemIndex()] : std::string();
    // Each document's rows by its place in the file: the preview's own key.
    int k = 0;
    // Two documents with three and two rows give masters 1 and 2, three rows keyed 1 and two keyed
    // 2.
    for (const TDocumentoOstrani& d : documenti_) {
        ++k;
        testate_.LoadRow({k, d.NUMDOC, Value(d.DATDOC), d.COD_CLI, d.ID_CLI, d.CLIENTE, d.SCONTO, nome});
        for (const TRigaOstrani& l : d.Righe)
            righe_.LoadRow({k, l.ID_AAA, l.CODA, l.DES, l.QUANTITA, l.PREZZO, l.SCONTO, l.IMPONIBILE, l.IMPORTO});
    }
    testate_.First();
    righe_.First();
    // The sources stay attached during the reload, so they are told afterwards that the content
    // changed; the expansion comes last, when the master rows exist.
    if (DsDocumenti) DsDocumenti->DataSetChanged();
    if (DsRighe) DsRighe->DataSetChanged();
    gDocumenti->FullExpand();
}

void TFImportaOstrani::FileClick() {
    TOpenDialog d(this);
    d.SetTitle("Apri ordine Ostrani");
    d.SetFilter("Ordine|*.csv");
    d.SetOptions(d.Options() | ofFileMustExist);
    if (d.Execute()) ApriFile(d.FileName());
}

// The extension is compared in upper case, so ordine.Csv is accepted; files of other types are
// passed over silently.
void TFImportaOstrani::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files)
        if (zel::UpperCase(std::filesystem::path(f).extension().string()) == ".CSV") ApriFile(f);
}

void TFImportaOstrani::ApriFile(const std::string& file) {
    const std::string nome = std::filesystem::path(file).filename().string();
    // Compares the bare name, without the folder. This comes before the other checks, so repeating
    // the last file read does nothing and gives no message.
    if (nome == letto_) return;
    // Checked before letto_ is set, so after choosing a name the user can open the same file
    // again.
    if (ID_NOMEDOC() == 0) {
        MessaggioAttenzione("Scegliere il nome documento !");
        return;
    }
    cxFile->SetText(nome);
    letto_ = nome;
    documenti_.clear();
    try {
        const TNomeOstrani n = NomeOstrani(amb_.Documento.Rec, ID_NOMEDOC());
        // Uses the environment's own clock if one is set, cut to the date, and the system date
        // otherwise.
        const zel::TDateTime oggi = amb_.Oggi ? zel::DateOf(amb_.Oggi()) : zel::Date();
        documenti_ = LeggiOstrani(amb_.Documento.Rec, LeggiFileTesto(file), nome, n, oggi);
    } catch (const std::exception& e) {
        documenti_.clear();
        // The same file corrected can be read again.
        letto_.clear();
        MessaggioAttenzione(e.what());
    }
    // Runs after a failure too, with documenti_ empty, so the previous file's preview does not
    // remain on screen.
    MostraDocumenti();
}

// Saves the previewed documents, then shows the first. If saving throws, documenti_ and the
// preview stay for another attempt.
void TFImportaOstrani::ImportaClick() {
    if (documenti_.empty()) return;
    if (ID_NOMEDOC() == 0) {
        MessaggioAttenzione("Scegliere il nome documento !");
        return;
    }
    std::vector<std::string> avvisi;
    int primo = 0;
    try {
        primo = SalvaOstrani(amb_.Documento.Rec, ID_NOMEDOC(), documenti_, avvisi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The steps after saving have a fixed order: the EDI export reads ID_DOC from documenti_, so
    // the list can be emptied only after it.
    for (const std::string& a : avvisi) MessaggioAttenzione(a);
    // Committed with their numbers: each posted document now has its EDI file.
    for (const TDocumentoOstrani& d : documenti_) EsportaEdiDopoPosting(amb_.Documento, d.ID_DOC);
    // The file stays the one read last: dropped again, it is not imported twice.
    documenti_.clear();
    MostraDocumenti();
    // No first document to show: the window stays open, even with cxChiudi ticked.
    if (primo <= 0) return;
    // The cast gives null both when no window is created and when it is of another class; the
    // documents are already saved by then, so only showing them is given up.
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!editor) {
        MessaggioAttenzione("FDocumentiAccompagnatori non registrata");
        return;
    }
    // An editor in the middle of a change is not moved to another document, which would disturb
    // the user's work. It still comes to the front, and the imported documents are unaffected.
    if (editor->Documento().Stato() != TStatoDoc::stBrowse)
        MessaggioAttenzione("Si è in modifica o in inserimento di un documento di vendita !");
    else
        editor->VaiADocumento(primo);
    editor->Show();
    editor->BringToFront();
    if (cxChiudi->Checked()) Close();
}

// Enter walks the controls, backwards with Shift, except in gDocumenti, which receives the key
// itself. Escape closes the window.
void TFImportaOstrani::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN && ActiveControl() != gDocumenti) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// caFree has the form destroyed once closed, so a later opening starts with letto_ empty and
// accepts any file name again.
void TFImportaOstrani::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
