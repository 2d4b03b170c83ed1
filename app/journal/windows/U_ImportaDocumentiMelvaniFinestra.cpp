/*
 * Reads a text file of documents into a read-only grid and imports its rows into the journal with
 * the settings shown on the form. The constructor loads the settings and the choice lists, then
 * puts them into the controls; from then on a change handler updates imp_ first and passes the
 * value to Scrivi for the ini file. cxButton1Click fills lette_ from the file and Carica copies it
 * into the grid's dataset. cxButton2Click imports lette_, not the dataset, so the grid is a view
 * and lette_ is what counts.
 */
#include "app/journal/windows/U_ImportaDocumentiMelvaniFinestra.h"

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialogs.h"

// The macro stands outside the namespace, and Classe() refers to the layout it names as
// zel::forms::U_ImportaDocumentiMelvani.
ZEL_FORM(U_ImportaDocumentiMelvani)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Registers the window class during static initialisation, before any form is built. The comma
// expression discards the call's result and gives the constant a value.
const bool registrata = (RegisterWindowClass(&TFImportaDocumentiMelvani::Classe), true);

// The code of an account edit: what comes before " - ".
std::string Codice(const std::string& testo) {
    // "0401 - Cassa" has " - " at position 4, so the result is "0401"; a text without the
    // separator, such as " 0401 ", is trimmed and taken whole. This undoes what Conto builds, so a
    // code containing " - " itself would be cut short.
    const std::string t = zel::Trim(testo);
    const std::size_t p = t.find(" - ");
    return p == std::string::npos ? t : zel::Trim(t.substr(0, p));
}
}  // namespace

const TWindowClass& TFImportaDocumentiMelvani::Classe() {
    using T = TFImportaDocumentiMelvani;
    // The lambda runs once, on the first call, and the static keeps the table alive for the
    // references handed out.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaDocumentiMelvani", zel::forms::U_ImportaDocumentiMelvani, "TShapedForm");
        // These strings tie the layout's event names to methods, so renaming a handler in the
        // layout means changing its string here too.
        c.On("cxButton1Click", &T::cxButton1Click).On("cxButton2Click", &T::cxButton2Click)
            .On("cxFILE_IMPPropertiesButtonClick", &T::cxFILE_IMPPropertiesButtonClick)
            .On("cxFILE_IMPPropertiesEditValueChanged", &T::cxFILE_IMPPropertiesEditValueChanged)
            .On("cxID_CAUSPropertiesEditValueChanged", &T::cxID_CAUSPropertiesEditValueChanged)
            .On("cxCCO_IMPONIBILEPropertiesEditValueChanged", &T::cxCCO_IMPONIBILEPropertiesEditValueChanged)
            .On("cxCCO_BOLLOPropertiesEditValueChanged", &T::cxCCO_BOLLOPropertiesEditValueChanged)
            .On("cxID_IVA_IMPONIBILEPropertiesEditValueChanged", &T::cxID_IVA_IMPONIBILEPropertiesEditValueChanged)
            .On("cxID_IVA_BOLLOPropertiesEditValueChanged", &T::cxID_IVA_BOLLOPropertiesEditValueChanged)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        // Ties the layout's components to the form's pointers, which are null until LoadForm has
        // run.
        c.Component("cxID_CAUS", &T::cxID_CAUS).Component("cxID_IVA_IMPONIBILE", &T::cxID_IVA_IMPONIBILE)
            .Component("cxID_IVA_BOLLO", &T::cxID_IVA_BOLLO).Component("cxFILE_IMP", &T::cxFILE_IMP)
            .Component("cxCCO_IMPONIBILE", &T::cxCCO_IMPONIBILE).Component("cxCCO_BOLLO", &T::cxCCO_BOLLO)
            .Component("cxFileButton", &T::cxFileButton).Component("cxButton1", &T::cxButton1)
            .Component("cxButton2", &T::cxButton2).Component("DsRighe", &T::DsRighe).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFImportaDocumentiMelvani::TFImportaDocumentiMelvani(TComponent* AOwner, const TAmbienteRecord& amb,
                                                     std::string fileIni)
    : TShapedForm(AOwner),
      amb_(amb),
      fileIni_(std::move(fileIni)),
      righe_(zel::db::FieldDefs{{"NUMERO", FieldType::String, 20},
                                {"DATA", FieldType::Date},
                                {"COGNOME", FieldType::String, 40},
                                {"NOME", FieldType::String, 40},
                                {"CFIS", FieldType::String, 20},
                                {"INDI", FieldType::String, 40},
                                {"CAP", FieldType::String, 5},
                                {"LOCALITA", FieldType::String, 50},
                                {"PROV", FieldType::String, 4},
                                {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                {"BOLLO", FieldType::Numeric, 0, 2}}) {
    (void)registrata;
    // Must come before any use of the controls below, since their pointers start as null.
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    for (const auto& [campo, titolo, larghezza] :
         std::initializer_list<std::tuple<const char*, const char*, int>>{
             {"NUMERO", "Numero", 80}, {"DATA", "Data", 80}, {"COGNOME", "Cognome", 120}, {"NOME", "Nome", 100},
             {"CFIS", "Codice fiscale", 130}, {"INDI", "Indirizzo", 140}, {"CAP", "Cap", 50},
             {"LOCALITA", "Località", 100}, {"PROV", "Prov", 40}, {"IMPONIBILE", "Imponibile", 80},
             {"BOLLO", "Bollo", 60}}) {
        TColumn& c = Griglia->AddColumn(campo, titolo, larghezza);
        c.ReadOnly = true;
        if (std::string(campo) == "IMPONIBILE" || std::string(campo) == "BOLLO") c.DisplayFormat = "#,##0.00";
    }
    // A failure in the settings or in either query is shown and the window still opens; whatever
    // was not read by then stays empty or at its default.
    try {
        imp_ = LeggiImpostazioniMelvani(fileIni_);
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_CAUS, DESCON From CAUS Where ID_CAUS > 0 Order By DESCON");
            while (st.Next()) {
                // causali_ and the box's items grow together, so an item's index is also the index
                // of its key. Sorting or filtering one without the other would select the wrong
                // key.
                causali_.push_back(st.GetInt(0));
                cxID_CAUS->Items().Add(st.IsNull(1) ? "" : st.GetString(1));
            }
            // One key list, iva_, serves both VAT boxes because they receive the same items in the
            // same order.
            zel::db::Statement iv(tr, "Select ID_IVA, IV_A From IVA Order By IV_A");
            while (iv.Next()) {
                iva_.push_back(iv.GetInt(0));
                const std::string t = iv.IsNull(1) ? "" : iv.GetString(1);
                cxID_IVA_IMPONIBILE->Items().Add(t);
                cxID_IVA_BOLLO->Items().Add(t);
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Position of a key in its list: in {12, 5, 30} the key 30 gives 2, while 7 gives -1, which
    // leaves the box with nothing selected.
    auto indice = [](const std::vector<int>& v, int k) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == k) return static_cast<int>(i);
        return -1;
    };
    // The boxes are already filled, so the indexes have items to point at. carica_ is still true
    // here, so a change handler set off by these calls writes nothing to the ini file.
    cxFILE_IMP->SetText(imp_.FILE_IMP);
    cxID_CAUS->SetItemIndex(indice(causali_, imp_.ID_CAUS));
    cxCCO_IMPONIBILE->SetText(Conto(imp_.CCO_IMPONIBILE));
    cxCCO_BOLLO->SetText(Conto(imp_.CCO_BOLLO));
    cxID_IVA_IMPONIBILE->SetItemIndex(indice(iva_, imp_.ID_IVA_IMPONIBILE));
    cxID_IVA_BOLLO->SetItemIndex(indice(iva_, imp_.ID_IVA_BOLLO));
    carica_ = false;
}

TFImportaDocumentiMelvani::~TFImportaDocumentiMelvani() {
    // righe_ is a member and is destroyed before the base class part of the form, so the data
    // source has to let go of it first.
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Gives the text for an account edit. When several rows share the code, the one with the lowest
// ID_PDC supplies the description. A failed query is swallowed on purpose: the description is a
// help to the reader, and the code alone is still a usable setting.
std::string TFImportaDocumentiMelvani::Conto(const std::string& cco) {
    if (cco.empty()) return {};
    std::string des;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select First 1 DES From PDC_IT Where CCO = :C Order By ID_PDC");
            st.Set("C", cco);
            if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
        });
    } catch (const std::exception&) {
    }
    return des.empty() ? cco : cco + " - " + des;
}

// Does nothing while the constructor is filling the controls. The callers have already changed
// imp_, so if the write fails the user is warned and the new value still holds for this window,
// though it was not stored.
void TFImportaDocumentiMelvani::Scrivi(const std::string& chiave, const std::string& valore) {
    if (carica_) return;
    try {
        ScriviImpostazioneMelvani(fileIni_, chiave, valore);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFImportaDocumentiMelvani::cxFILE_IMPPropertiesEditValueChanged() {
    const std::string f = zel::Trim(cxFILE_IMP->Text());
    // Comparing with imp_ first lets this handler be called freely, as the two buttons do, without
    // rewriting an unchanged setting.
    if (f == imp_.FILE_IMP) return;
    imp_.FILE_IMP = f;
    Scrivi("FILE_IMP", f);
}

void TFImportaDocumentiMelvani::cxFILE_IMPPropertiesButtonClick() {
    TOpenDialog d(this);
    d.SetFilter("Testo (*.csv;*.txt)|*.csv;*.txt|Tutti i file|*");
    d.SetFileName(zel::Trim(cxFILE_IMP->Text()));
    // Adds to the dialog's default options instead of replacing them.
    d.SetOptions(d.Options() | ofFileMustExist);
    if (!d.Execute()) return;
    cxFILE_IMP->SetText(d.FileName());
    // Called directly so that the chosen path is stored without waiting for the edit's own event;
    // if that has already run, this call finds no difference and returns.
    cxFILE_IMPPropertiesEditValueChanged();
}

void TFImportaDocumentiMelvani::cxID_CAUSPropertiesEditValueChanged() {
    const int i = cxID_CAUS->ItemIndex();
    // No selection gives 0, a key the list cannot contain because the query asks for ID_CAUS > 0.
    // The setting can therefore be cleared, unlike the two VAT settings.
    const int k = i >= 0 && i < static_cast<int>(causali_.size()) ? causali_[static_cast<std::size_t>(i)] : 0;
    if (k == imp_.ID_CAUS) return;
    imp_.ID_CAUS = k;
    Scrivi("ID_CAUS", std::to_string(k));
}

void TFImportaDocumentiMelvani::cxCCO_IMPONIBILEPropertiesEditValueChanged() {
    const std::string c = Codice(cxCCO_IMPONIBILE->Text());
    if (c == imp_.CCO_IMPONIBILE) return;
    // imp_ is set before the text is replaced: should SetText raise the change event again, the
    // nested call extracts the same code and stops at the comparison above.
    imp_.CCO_IMPONIBILE = c;
    cxCCO_IMPONIBILE->SetText(Conto(c));
    Scrivi("CCO_IMPONIBILE", c);
}

void TFImportaDocumentiMelvani::cxCCO_BOLLOPropertiesEditValueChanged() {
    const std::string c = Codice(cxCCO_BOLLO->Text());
    if (c == imp_.CCO_BOLLO) return;
    imp_.CCO_BOLLO = c;
    cxCCO_BOLLO->SetText(Conto(c));
    Scrivi("CCO_BOLLO", c);
}

void TFImportaDocumentiMelvani::cxID_IVA_IMPONIBILEPropertiesEditValueChanged() {
    const int i = cxID_IVA_IMPONIBILE->ItemIndex();
    // An empty selection is ignored and the former VAT key stays in force. The range tests come
    // first because the lookup in iva_ relies on them.
    if (i < 0 || i >= static_cast<int>(iva_.size()) || iva_[static_cast<std::size_t>(i)] == imp_.ID_IVA_IMPONIBILE) return;
    imp_.ID_IVA_IMPONIBILE = iva_[static_cast<std::size_t>(i)];
    Scrivi("ID_IVA_IMPONIBILE", std::to_string(imp_.ID_IVA_IMPONIBILE));
}

void TFImportaDocumentiMelvani::cxID_IVA_BOLLOPropertiesEditValueChanged() {
    const int i = cxID_IVA_BOLLO->ItemIndex();
    if (i < 0 || i >= static_cast<int>(iva_.size()) || iva_[static_cast<std::size_t>(i)] == imp_.ID_IVA_BOLLO) return;
    imp_.ID_IVA_BOLLO = iva_[static_cast<std::size_t>(i)];
    Scrivi("ID_IVA_BOLLO", std::to_string(imp_.ID_IVA_BOLLO));
}

void TFImportaDocumentiMelvani::Carica() {
    // A row still being edited or inserted is dropped before the dataset is emptied.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    righe_.EmptyDataSet();
    // The values follow the order of the field definitions in the constructor, so a new field must
    // go in the same place in both. A missing date becomes a null value.
    for (const TRigaMelvani& r : lette_)
        righe_.LoadRow({r.NUMERO, r.DATA ? Value(*r.DATA) : Value(), r.COGNOME, r.NOME, r.CFIS, r.INDI, r.CAP,
                        r.LOCALITA, r.PROV, r.IMPONIBILE, r.BOLLO});
    righe_.First();
}

void TFImportaDocumentiMelvani::cxButton1Click() {
    // Picks up a path typed but not yet reported by the edit. If the file is not found, the method
    // returns with the rows read earlier still in place.
    cxFILE_IMPPropertiesEditValueChanged();
    if (imp_.FILE_IMP.empty() || !std::filesystem::is_regular_file(imp_.FILE_IMP)) {
        MessaggioAttenzione("Il file: " + imp_.FILE_IMP + " non esiste !");
        return;
    }
    try {
        lette_ = LeggiFileMelvani(imp_.FILE_IMP);
    } catch (const std::exception& e) {
        // After a failed read the old rows are dropped too, so the grid empties and cxButton2Click
        // has nothing to import.
        lette_.clear();
        MessaggioAttenzione(e.what());
    }
    Carica();
}

void TFImportaDocumentiMelvani::cxButton2Click() {
    // With no rows read, or after a successful import has cleared them, the button does nothing.
    if (lette_.empty()) return;
    // Settings still being typed count.
    cxCCO_IMPONIBILEPropertiesEditValueChanged();
    cxCCO_BOLLOPropertiesEditValueChanged();
    try {
        // The warning below tells the user that nothing was recorded, so ImportaMelvani must leave
        // no partial entries behind when it throws. The rows stay in lette_ and the import can be
        // tried again.
        ImportaMelvani(amb_, imp_, lette_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Importazione non eseguita, nulla è stato registrato:\r\n") + e.what());
        return;
    }
    // Clearing the rows keeps a second click from importing the same file twice.
    lette_.clear();
    Carica();
    MessaggioAttenzione("FATTO");
}

void TFImportaDocumentiMelvani::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// caFree has the form destroyed on closing, not just hidden, so a pointer to it must not be used
// afterwards.
void TFImportaDocumentiMelvani::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
