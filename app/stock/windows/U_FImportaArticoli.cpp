/*
 * Moves item rows between three places: a sheet or price list, the vector righe_, and the
 * in-memory dataset a_ behind the grid. The readers fill a local vector and replace righe_ only
 * when reading and matching succeeded; Mostra then rewrites a_ from righe_. The grid's edits live
 * in a_ alone until LeggiGriglia copies them back, so it has to run before anything that uses
 * righe_ or calls Mostra again. The final import reads the grid, checks the defaults, makes a
 * backup, writes in one transaction, and only afterwards refreshes the statistics, copies the
 * pictures and closes.
 */
#include "app/stock/windows/U_FImportaArticoli.h"

#include <filesystem>

#include "app/core/U_StatisticheIndici.h"
#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_ListinoMetel.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FImportaArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression turns the registration into an initializer, so the class is registered when
// the program's statics are set up. The constructor mentions the constant just to mark it as used.
const bool registrata = (RegisterWindowClass(&TFImportaArticoli::Classe), true);

// One entry drives the dataset's field, the grid's column and the handler that shows a hidden
// column, so name, type and width are kept in a single place.
struct TColonnaImport {
    const char *campo, *titolo;
    zel::db::FieldType tipo;
    int larghezza;
};
// The staging fields in the grid's order; "Immagine" shows whether the row has a picture.
const std::vector<TColonnaImport>& Colonne() {
    using zel::db::FieldType;
    constexpr FieldType S = FieldType::String, N = FieldType::Numeric;
    static const std::vector<TColonnaImport> c{
        {"D", "D", S, 24}, {"Articolo", "Descrizione Articolo", S, 220}, {"CodAlfa", "Cod. alfanumerico", S, 100},
        {"CodNum", "Cod. numerico", S, 100}, {"CodFor", "Cod. fornitore", S, 90}, {"Iva", "Iva", N, 50},
        {"PzzoAcq", "Prezzo Acquisto", N, 80}, {"Lis1", "Lis1", N, 70}, {"Lis2", "Lis2", N, 70}, {"Lis3", "Lis3", N, 70},
        {"Lis4", "Lis4", N, 70}, {"Lis5", "Lis5", N, 70}, {"Um", "Um", S, 50}, {"Imballo", "Imballo", N, 60},
        {"Cat", "Cat", S, 100}, {"Sotto_Cat", "Sotto_Cat", S, 100}, {"Sconto1", "Sconto1", N, 60},
        {"Sconto2", "Sconto2", N, 60}, {"CHAR1", "CHAR1", S, 90}, {"CHAR2", "CHAR2", S, 90}, {"CHAR3", "CHAR3", S, 90},
        {"Numeric1", "Numeric1", FieldType::Integer, 60}, {"Taglia", "Taglia", S, 70}, {"Colore", "Colore", S, 70},
        {"AltraVariante", "AltraVariante", S, 70}, {"DesEstesa", "DesEstesa", S, 200}, {"MARCA", "Marca", S, 80},
        {"CodPadre", "CodPadre", S, 90}, {"PathImmagine", "PathImmagine", S, 200}, {"Immagine", "Immagine", S, 60},
        {"QtaCarico", "Q.tà Carico", N, 70}, {"Stagione", "Stagione", S, 80}, {"Peso", "Peso", N, 60}};
    return c;
}
// Builds the fields of a_ from the column list. "Immagine" is left out because it is only a second
// view of PathImmagine, and ID and Riga are added last without a grid column. That makes 32 + 2 =
// 34 fields, in the order in which Mostra must push its values. Numeric fields get 4 decimals.
zel::db::FieldDefs CampiA() {
    zel::db::FieldDefs d;
    for (const TColonnaImport& c : Colonne())
        if (std::string(c.campo) != "Immagine")
            d.push_back({c.campo, c.tipo, 0, c.tipo == zel::db::FieldType::Numeric ? 4 : 0});
    d.push_back({"ID", zel::db::FieldType::Integer});
    d.push_back({"Riga", zel::db::FieldType::Integer});
    return d;
}
// An amount that was not given becomes null, which stays distinct from a zero: LeggiGriglia gives
// back an empty optional for it.
zel::db::Value Val(const std::optional<zel::Currency>& c) { return c ? zel::db::Value(*c) : zel::db::Value(); }
// Empty text is stored as null, so a column without any text counts as unfilled when Mostra
// decides what to show.
zel::db::Value Val(const std::string& t) { return t.empty() ? zel::db::Value() : zel::db::Value(t); }
// Turns a combo's position into the database id at the same position of the parallel vector. With
// ids {4, 7}, position 1 gives 7; no selection (-1) or a position past the end gives 0, which
// callers take as "none chosen".
int Scelto(const TComboBox* c, const std::vector<int>& ids) {
    const int i = c->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < ids.size() ? ids[static_cast<std::size_t>(i)] : 0;
}
}  // namespace

const TWindowClass& TFImportaArticoli::Classe() {
    using T = TFImportaArticoli;
    // The lambda fills the table once, at the first call, and later calls return the same object.
    // Events and components are bound by the strings given here, so a new handler or control needs
    // its entry as well as its member.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaArticoli", zel::forms::U_FImportaArticoli, "TShapedForm");
        c.On("cxAttivaWizardClick", &T::cxAttivaWizardClick).On("cxSistemaDecimaliClick", &T::cxSistemaDecimaliClick)
            .On("cxDecimaliChange", &T::cxDecimaliChange)
            .On("cxFornChange", &T::cxFornChange).On("cxImportaArchiviClick", &T::cxImportaArchiviClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose)
            .On("LabIvaClick", &T::LabIvaClick).On("Metel1Click", &T::Metel1Click)
            .On("Metel_no_acqClick", &T::Metel_no_acqClick).On("TechDataClick", &T::TechDataClick).On("cxAttivaClick", &T::cxAttivaClick)
            .On("BtnNuovaRigaClick", &T::BtnNuovaRigaClick).On("BtnEliminaRigaClick", &T::BtnEliminaRigaClick);
        c.Component("NomeFile", &T::NomeFile).Component("cxForn", &T::cxForn).Component("cxDecimali", &T::cxDecimali)
            .Component("RagForn", &T::RagForn).Component("LabIva", &T::LabIva).Component("cxIva", &T::cxIva).Component("cxMagazzino", &T::cxMagazzino)
            .Component("cxChiavi", &T::cxChiavi).Component("cxModalita", &T::cxModalita)
            .Component("cxRicarico", &T::cxRicarico).Component("cxIvaInclusa", &T::cxIvaInclusa)
            .Component("cxAggListini", &T::cxAggListini).Component("ID_CAT", &T::ID_CAT).Component("ID_UM", &T::ID_UM)
            .Component("ID_VAL", &T::ID_VAL).Component("DsValori", &T::DsValori).Component("cxCampi", &T::cxCampi)
            .Component("cxAttiva", &T::cxAttiva).Component("cxCodiceFiles", &T::cxCodiceFiles)
            .Component("cxEstensione", &T::cxEstensione).Component("cxCartella", &T::cxCartella)
            .Component("cxPrefisso", &T::cxPrefisso).Component("BtnNuovaRiga", &T::BtnNuovaRiga).Component("BtnEliminaRiga", &T::BtnEliminaRiga)
            .Component("cxAttivaWizard", &T::cxAttivaWizard).Component("cxSistemaDecimali", &T::cxSistemaDecimali)
            .Component("cxImportaArchivi", &T::cxImportaArchivi).Component("DsA", &T::DsA).Component("Gimp", &T::Gimp)
            .Component("Progresso", &T::Progresso).Component("ImgImporta", &T::ImgImporta).Component("Metel1", &T::Metel1)
            .Component("Metel_no_acq", &T::Metel_no_acq).Component("TechData", &T::TechData);
        return c;
    }();
    return c;
}

// Takes its own copy of the environment and creates both datasets in memory, so nothing edited in
// this window reaches the database before the import. valori_ holds one row with the chosen
// defaults and exists so that the lookup controls have fields to bind to.
TFImportaArticoli::TFImportaArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      a_(CampiA()),
      valori_(zel::db::Dataset::CreateInMemory({{"ID_CAT", zel::db::FieldType::Integer},
                                                {"ID_UM", zel::db::FieldType::Integer},
                                                {"ID_VAL", zel::db::FieldType::Integer},
                                                {"ID_FOR", zel::db::FieldType::Integer}})) {
    (void)registrata;
    // Has to come before the rest of the body: the control pointers are null until the layout is
    // loaded, and the lines below use them without testing.
    LoadForm(*this, Classe());
    // Only a picture: a missing or unreadable one leaves the place empty.
    std::error_code ec;
    // With the error_code argument a path that cannot be examined gives false instead of an
    // exception, so the window still opens.
    if (const std::string img = CartellaRisorse() + "ImpAAA.bmp"; std::filesystem::is_regular_file(img, ec)) {
        try {
            ImgImporta->Picture().LoadFromFile(img);
        } catch (const std::exception&) {
            ImgImporta->Picture().Clear();
        }
    }
    int ivaDefault = 0, magDefault = 0, ricarico = 0, cat = 0, um = 0, val = 0;
    // The defaults and both lists are read in a single read transaction. The ids go into iva_ and
    // magazzini_ in step with the combo entries, since Scelto relies on equal positions in the
    // two.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const TDefaultArticoli d(tr);
        ivaDefault = d.ID_IVA();
        magDefault = d.ID_M();
        ricarico = d.RIC_SCO();
        cat = d.ID_CAT();
        um = d.ID_UM();
        val = d.ID_VAL();
        zel::db::Statement iva(tr, "Select ID_IVA, IV_A From IVA Where ARTICOLI = 1 And Coalesce(D, 0) = 0 Order By N, ID_IVA");
        while (iva.Next()) {
            iva_.push_back(iva.GetInt(0));
            // A null name still adds an entry, though an empty one; skipping it would shift the
            // later names against their ids.
            cxIva->Items().Add(iva.IsNull(1) ? std::string() : iva.GetString(1));
        }
        zel::db::Statement m(tr, "Select ID_M, MAGAZZINO From MAGAZZINO Order By ID_M");
        while (m.Next()) {
            magazzini_.push_back(m.GetInt(0));
            cxMagazzino->Items().Add(m.IsNull(1) ? std::string() : m.GetString(1));
        }
    });
    // A default VAT id that the query did not return selects nothing here. If the user picks none
    // either, the import stops and asks for it.
    for (std::size_t i = 0; i < iva_.size(); ++i)
        if (iva_[i] == ivaDefault) cxIva->SetItemIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < magazzini_.size(); ++i)
        if (magazzini_[i] == magDefault) cxMagazzino->SetItemIndex(static_cast<int>(i));
    // Only the value 1 selects the second entry and anything else the first; the import reads the
    // choice back by the same rule.
    cxRicarico->SetItemIndex(ricarico == 1 ? 1 : 0);
    cxChiavi->SetItemIndex(0);
    cxModalita->SetItemIndex(0);
    // The row stays in insert state: the lists drop down only over a row being edited.
    valori_.Append();
    DsValori->SetDataSet(&valori_);
    // An id of 0 or less is stored as null, which leaves the lookup empty; Valore turns that null
    // back into 0.
    for (auto [campo, id] : {std::pair{"ID_CAT", cat}, {"ID_UM", um}, {"ID_VAL", val}})
        valori_.FieldByName(campo).SetValue(id > 0 ? zel::db::Value(id) : zel::db::Value());
    // The shared form may not exist. The window then opens all the same, but these controls get no
    // list from it.
    if (TFComuniForm* c = FComuni()) {
        ID_CAT->SetRepositoryItem(c->Lookup("LkCategorie"));
        ID_UM->SetRepositoryItem(c->Lookup("LkUM"));
        ID_VAL->SetRepositoryItem(c->Lookup("LkValute"));
        cxForn->SetRepositoryItem(c->Item("cxPopFORN"));
    }
    // A supplier picked in the search shows its name as a typed key does.
    valori_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field) { MostraFornitore(); });
    for (const std::string& campo : CampiImportArticoli()) cxCampi->Items().Add(campo);
    for (int i = 0; i < cxCampi->Items().Count(); ++i) cxCampi->SetChecked(i, true);
    DsA->SetDataSet(&a_);
    // The "Immagine" column is bound to PathImmagine, so two columns share that field and Mostra
    // shows or hides them together. It prints "X" for a path that is not blank, and is read-only
    // because typing there would overwrite the path.
    for (const TColonnaImport& k : Colonne()) {
        const std::string campo = k.campo;
        TColumn& c = Gimp->AddColumn(campo == "Immagine" ? "PathImmagine" : campo, k.titolo, k.larghezza);
        if (campo == "Articolo") c.Summary = skCount;
        if (campo == "D" || campo == "Immagine") c.ReadOnly = true;
        if (campo == "Immagine") c.OnGetText = [](const zel::db::Field& f) {
            return f.IsNull() || zel::Trim(f.AsString()).empty() ? std::string() : std::string("X");
        };
    }
    // A field typed in shows its column.
    for (const TColonnaImport& k : Colonne()) {
        const std::string campo = k.campo;
        // "Immagine" has no field in a_ to attach a handler to, and "D" is read-only and kept
        // visible by Mostra.
        if (campo == "Immagine" || campo == "D") continue;
        // The name is captured by value because the handler outlives the loop. All columns are
        // searched rather than stopping at the first, since a typed path must show both columns
        // bound to PathImmagine. The grid is told once, and only if a column really appeared.
        a_.FieldByName(campo).SetOnChange([this, campo](zel::db::Field) {
            bool cambiata = false;
            for (int i = 0; i < Gimp->ColumnCount(); ++i)
                if (Gimp->Columns(i).FieldName == campo && !Gimp->Columns(i).Visible) cambiata = Gimp->Columns(i).Visible = true;
            if (cambiata) Gimp->ColumnsChanged();
        });
    }
    Gimp->SetFooterVisible(true);
}

// Members are destroyed after this body and before the base class, so the data sources are
// detached here, while a_ and valori_ still exist; otherwise they would be left pointing at
// destroyed datasets.
TFImportaArticoli::~TFImportaArticoli() {
    if (DsA) DsA->SetDataSet(nullptr);
    if (DsValori) DsValori->SetDataSet(nullptr);
}

// Reads a default from the single row of valori_, with 0 standing for an empty lookup.
int TFImportaArticoli::Valore(const char* campo) const {
    const zel::db::Field f = valori_.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}

// Replaces the whole content of a_ with righe_. Grid edits not yet collected by LeggiGriglia are
// lost here.
void TFImportaArticoli::Mostra() {
    a_.EmptyDataSet();
    for (const TRigaImportArticolo& r : righe_) {
        // LoadRow receives the values by position, so this sequence must follow CampiA exactly,
        // ending with ID and Riga. A new column needs its push at the same place here and its read
        // in LeggiGriglia, or the values after it land in the wrong fields.
        std::vector<zel::db::Value> v{Val(r.D ? std::string("X") : std::string()), Val(r.Articolo), Val(r.CodAlfa),
                                      Val(r.CodNum), Val(r.CodFor), Val(r.Iva), Val(r.PzzoAcq)};
        for (const zel::Currency& l : r.Lis) v.push_back(l);
        v.push_back(Val(r.Um));
        v.push_back(r.Imballo);
        v.push_back(Val(r.Cat));
        v.push_back(Val(r.Sotto_Cat));
        v.push_back(Val(r.Sconto1));
        v.push_back(Val(r.Sconto2));
        for (const std::string* t : {&r.CHAR1, &r.CHAR2, &r.CHAR3}) v.push_back(Val(*t));
        v.push_back(r.Numeric1 ? zel::db::Value(*r.Numeric1) : zel::db::Value());
        for (const std::string* t : {&r.Taglia, &r.Colore, &r.AltraVariante, &r.DesEstesa, &r.MARCA, &r.CodPadre,
                                     &r.PathImmagine})
            v.push_back(Val(*t));
        v.push_back(r.QtaCarico);
        v.push_back(Val(r.Stagione));
        v.push_back(r.Peso);
        v.push_back(r.ID);
        v.push_back(r.Riga);
        a_.LoadRow(std::move(v));
    }
    a_.First();
    // The columns the file filled, and the match flag; every column while the grid is empty.
    for (int i = 0; i < Gimp->ColumnCount(); ++i) {
        TColumn& c = Gimp->Columns(i);
        // Rows count from 1, and the scan of a column stops at its first filled value.
        bool piena = righe_.empty() || c.FieldName == "D";
        for (int k = 1; !piena && k <= a_.RecordCount(); ++k) {
            const zel::db::Value& v = a_.RowValue(k, c.FieldName);
            // A zero amount counts as unfilled because prices, quantity and weight are pushed as 0
            // when the file lacks them. With only Lis1 given, Lis2 holds 0 in each row and its
            // column is hidden. The test covers Currency values alone, so a 0 in the integer
            // Numeric1 still shows its column.
            piena = !v.IsNull() && !(v.GetIf<zel::Currency>() && *v.GetIf<zel::Currency>() == zel::Currency{});
        }
        c.Visible = piena;
    }
    Gimp->ColumnsChanged();
}

// The reverse of Mostra. The pending edit is posted first so that the row being typed is included,
// and the rows are collected in a local vector, so an exception on the way leaves righe_ as it
// was. A value not copied both here and in Mostra would be lost on the round trip.
void TFImportaArticoli::LeggiGriglia() {
    if (a_.State() == zel::db::DataSetState::Edit || a_.State() == zel::db::DataSetState::Insert) a_.Post();
    std::vector<TRigaImportArticolo> righe;
    for (int k = 1; k <= a_.RecordCount(); ++k)
        a_.ReadRow(k, [&](const zel::db::Dataset& d) {
            auto testo = [&](const char* c) {
                const zel::db::Field f = d.FieldByName(c);
                return f.IsNull() ? std::string() : f.AsString();
            };
            // Keeps null apart from zero for Iva, purchase price and discounts; importo below
            // merges the two for fields that have no "not given" state.
            auto numero = [&](const char* c) -> std::optional<zel::Currency> {
                const zel::db::Field f = d.FieldByName(c);
                if (f.IsNull()) return std::nullopt;
                return f.AsCurrency();
            };
            auto importo = [&](const char* c) { return numero(c).value_or(zel::Currency{}); };
            TRigaImportArticolo r;
            r.D = testo("D") == "X";
            r.Articolo = testo("Articolo");
            r.CodAlfa = testo("CodAlfa");
            r.CodNum = testo("CodNum");
            r.CodFor = testo("CodFor");
            r.Iva = numero("Iva");
            r.PzzoAcq = numero("PzzoAcq");
            // Index 0 to 4 maps to Lis1 to Lis5. The temporary string lives until the end of the
            // full expression, so its pointer is valid during the call.
            for (std::size_t i = 0; i < 5; ++i) r.Lis[i] = importo(("Lis" + std::to_string(i + 1)).c_str());
            r.Um = testo("Um");
            r.Imballo = importo("Imballo");
            r.Cat = testo("Cat");
            r.Sotto_Cat = testo("Sotto_Cat");
            r.Sconto1 = numero("Sconto1");
            r.Sconto2 = numero("Sconto2");
            r.CHAR1 = testo("CHAR1");
            r.CHAR2 = testo("CHAR2");
            r.CHAR3 = testo("CHAR3");
            if (!d.FieldByName("Numeric1").IsNull()) r.Numeric1 = d.FieldByName("Numeric1").AsInteger();
            r.Taglia = testo("Taglia");
            r.Colore = testo("Colore");
            r.AltraVariante = testo("AltraVariante");
            r.DesEstesa = testo("DesEstesa");
            r.MARCA = testo("MARCA");
            r.CodPadre = testo("CodPadre");
            r.PathImmagine = testo("PathImmagine");
            r.QtaCarico = importo("QtaCarico");
            r.Stagione = testo("Stagione");
            r.Peso = importo("Peso");
            // A row added in the grid has had no ID set, so it comes back with 0.
            r.ID = d.FieldByName("ID").IsNull() ? 0 : d.FieldByName("ID").AsInteger();
            r.Riga = d.FieldByName("Riga").IsNull() ? 0 : d.FieldByName("Riga").AsInteger();
            righe.push_back(std::move(r));
        });
    righe_ = std::move(righe);
}

void TFImportaArticoli::BtnNuovaRigaClick() {
    // Closes the edit in progress before the scan, so that a row just typed and already numbered
    // is counted.
    if (a_.State() != zel::db::DataSetState::Browse) a_.Post();
    // A row added here is numbered after the others, for the messages of the run.
    int ultima = 0;
    for (int k = 1; k <= a_.RecordCount(); ++k) {
        // Takes the highest number rather than the row count, because rows may have been deleted:
        // with 2, 3 and 5 left, the new row gets 6. In an empty grid it gets 1.
        if (const auto* v = a_.RowValue(k, "Riga").GetIf<std::int64_t>()) ultima = std::max(ultima, static_cast<int>(*v));
    }
    a_.Append();
    a_.FieldByName("Riga").SetValue(ultima + 1);
    SetActiveControl(Gimp);
}

void TFImportaArticoli::BtnEliminaRigaClick() {
    // A row still being inserted is not in the dataset yet, so it is cancelled; deleting is for
    // stored rows, and an empty grid is left alone.
    if (a_.State() == zel::db::DataSetState::Insert) a_.Cancel();
    else if (!a_.IsEmpty()) a_.Delete();
}

// Accepts one or two digits after trimming, so 0 to 99, which also keeps stoi within range: " 3 "
// gives 3, while "", "-1" and "2,5" are refused with a warning. Callers must test ok, since the 0
// returned on failure is also a valid answer.
int TFImportaArticoli::Decimali(bool& ok) {
    const std::string t = zel::Trim(cxDecimali->Text());
    ok = !t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos;
    if (!ok && amb_.Record.Avviso) amb_.Record.Avviso("N°cifre decimali non valido: " + t);
    return ok ? std::stoi(t) : 0;
}

// The decimals are checked before the file is opened, and everything that may throw works on the
// local vector, so a failed read leaves the grid and righe_ untouched.
void TFImportaArticoli::cxAttivaWizardClick() {
    bool ok = false;
    const int n = Decimali(ok);
    if (!ok) return;
    std::vector<TRigaImportArticolo> righe;
    try {
        righe = RigheImportArticoli(LeggiFoglio(zel::Trim(NomeFile->Text())));
        const TChiaviImport chiavi = cxChiavi->ItemIndex() == 1 ? TChiaviImport::CodAlfaMarca : TChiaviImport::Default;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            CercaArticoli(tr, righe, chiavi);
        });
        if (cxAttiva->Checked()) {
            TImpostazioniFileEsterni e;
            // Any position but 1, no selection included, means the numeric code. The folder is
            // trimmed, while prefix and extension are used exactly as typed.
            e.CodiceNumerico = cxCodiceFiles->ItemIndex() != 1;
            e.Cartella = zel::Trim(cxCartella->Text());
            e.Prefisso = cxPrefisso->Text();
            e.Estensione = cxEstensione->Text();
            const TFileEsterni file(e);
            for (TRigaImportArticolo& r : righe) file.Leggi(r);
        }
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Non riesco ad importare !\n") + e.what());
        return;
    }
    // The decimals asked when reading apply to each row read; "Sistema Decimali" counts from 0 again.
    if (n > 0) SistemaDecimali(righe, 0, n);
    righe_ = std::move(righe);
    FnDecimali = 0;
    Mostra();
    // The file's columns at the width of what they hold.
    Gimp->ApplyBestFit();
}

void TFImportaArticoli::cxDecimaliChange() { cxSistemaDecimali->SetEnabled(true); }

void TFImportaArticoli::cxSistemaDecimaliClick() {
    bool ok = false;
    const int n = Decimali(ok);
    if (!ok) return;
    // Collects the grid's edits first, because Mostra below would overwrite them.
    LeggiGriglia();
    SetCaption("Attendere mentre sistemo i decimali");
    // Passes the number of decimals applied so far together with the new one, so a second change
    // starts from the first: choosing 2 and then 3 calls it with (0, 2) and then (2, 3).
    SistemaDecimali(righe_, FnDecimali, n);
    FnDecimali = n;
    Mostra();
    SetCaption("Importa articoli");
}

void TFImportaArticoli::Metel1Click() { ImportaMetel(false); }

void TFImportaArticoli::Metel_no_acqClick() { ImportaMetel(true); }

void TFImportaArticoli::cxAttivaClick() {
    const bool on = cxAttiva->Checked();
    for (TControl* c : std::initializer_list<TControl*>{cxCodiceFiles, cxCartella, cxPrefisso, cxEstensione}) c->SetEnabled(on);
    // Ticking the box sets the code choice back to its first entry, the numeric code, even if
    // another had been chosen before.
    if (on) cxCodiceFiles->SetItemIndex(0);
}

void TFImportaArticoli::TechDataClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFImportaTechData")) f->Show();
}

// Reads a fixed-column list, matches it and converts it into staging rows. Cancelling the dialog
// or an exception leaves the present rows in place, whereas unreadable lines are collected and do
// not stop the others.
void TFImportaArticoli::ImportaMetel(bool noAcquisto) {
    TOpenDialog d(nullptr);
    d.SetTitle("Apri listino Metel");
    d.SetFilter("Listino Metel|*.txt;*.TXT|Tutti i file|*");
    if (!d.Execute()) return;
    TListinoMetel l;
    try {
        // No event processing while reading: a click meanwhile ("Importa Archivi") would act
        // on a grid not yet filled; the list is read in moments.
        l = LeggiFileMetel(d.FileName(), noAcquisto, amb_.Decimali, [this](int n, int totale) {
            // The total is known only inside the callback, so the range is set again at each step.
            Progresso->SetRange(0, totale);
            Progresso->SetPosition(n);
        });
        // Matching takes the list's own row type, so it has to run before the conversion below.
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CercaArticoliMetel(tr, l.Righe); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    std::vector<TRigaImportArticolo> righe;
    righe.reserve(l.Righe.size());
    for (const TRigaMetel& m : l.Righe) righe.push_back(RigaImportMetel(m));
    righe_ = std::move(righe);
    // "Sistema Decimali" has not touched these new rows, so its count starts again from 0.
    FnDecimali = 0;
    Mostra();
    // The unreadable lines together, once the others are staged.
    if (!l.Errori.empty() && amb_.Record.Avviso) {
        std::string t = "Righe non lette:";
        for (const std::string& e : l.Errori) t += "\n" + e;
        amb_.Record.Avviso(t);
    }
}

// The promotional-articles spreadsheet has its own importer, reached from here.
void TFImportaArticoli::LabIvaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFImportaPardeline")) f->Show();
}

void TFImportaArticoli::cxFornChange() { MostraFornitore(); }

// Looks up the name for the typed supplier key and leaves the caption empty when there is none.
// The import relies on that empty caption to recognise an unknown supplier.
void TFImportaArticoli::MostraFornitore() {
    std::string rag;
    const std::string t = zel::Trim(cxForn->Text());
    // At most nine digits are accepted, so the largest key is 999999999 and stoi cannot overflow
    // an int. Longer or non-numeric text clears the name without a query.
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 10)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select RAG From FORN Where ID_FOR = :F");
            st.Set("F", std::stoi(t));
            if (st.Next() && !st.IsNull(0)) rag = st.GetString(0);
        });
    RagForn->SetCaption(rag);
}

void TFImportaArticoli::cxImportaArchiviClick() {
    try {
        // Posting the row being edited may throw; the import then stops with a warning, before
        // anything is written.
        LeggiGriglia();
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    if (righe_.empty()) return;
    TImpostazioniImport imp;
    const std::string forn = zel::Trim(cxForn->Text());
    // The supplier is optional: with an empty box ID_FOR keeps its initial value.
    if (!forn.empty()) {
        if (RagForn->Caption().empty()) {
            if (amb_.Record.Avviso) amb_.Record.Avviso("Fornitore non trovato: " + forn);
            return;
        }
        // The caption is filled only for an all-digit key of up to nine digits, so this conversion
        // relies on MostraFornitore having run for the text now in the box.
        imp.ID_FOR = std::stoi(forn);
    }
    imp.ID_IVA = Scelto(cxIva, iva_);
    if (imp.ID_IVA <= 0) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Inserire l'iva di default");
        return;
    }
    // Unlike the VAT rate, the warehouse is not required here: 0 is passed on when none is chosen.
    imp.ID_M = Scelto(cxMagazzino, magazzini_);
    imp.ID_CAT = Valore("ID_CAT");
    imp.ID_UM = Valore("ID_UM");
    imp.ID_VAL = Valore("ID_VAL");
    imp.Ricarico = cxRicarico->ItemIndex() == 1 ? 1 : 0;
    imp.IvaInclusa = cxIvaInclusa->Checked();
    imp.AggiornaListini = cxAggListini->Checked();
    // Of the fields listed only the description may be kept: the others follow the file.
    imp.AggiornaDescrizione = cxCampi->Checked(cxCampi->Items().IndexOf("Articolo"));
    // The combo's entries must stand in the order of the enum's values, as the position is cast
    // directly. No selection (-1) is raised to 0, the first mode.
    imp.Modalita = static_cast<TModalitaImport>(std::max(0, cxModalita->ItemIndex()));
    imp.DecimaliImporti = amb_.Decimali;
    // The way back from a wrong file: nothing is written without it.
    std::string errore;
    try {
        if (!BackupAutomatico()) errore = "Backup non eseguito: importazione annullata";
    } catch (const std::exception& e) {
        errore = std::string("Backup non eseguito: importazione annullata\n") + e.what();
    }
    if (!errore.empty()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(errore);
        return;
    }
    Progresso->SetRange(0, 100);
    Progresso->SetPosition(0);
    // The import works on a copy, so if the transaction fails righe_ still holds the rows as they
    // were before the run.
    std::vector<TRigaImportArticolo> righe = righe_;
    TEsitoImport esito;
    try {
        // The items and the rebuilt category filter share one unit of work, so an exception from
        // either one undoes both.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            esito = ImportaArchivi(tr, righe, imp, [this](int p) {
                Progresso->SetPosition(p);
                Application().ProcessMessages();
            });
            RicostruisciFiltroCategorie(tr, amb_.Record.Avviso);
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Importazione annullata, nessun articolo scritto: ") + e.what());
        Progresso->SetPosition(0);
        return;
    }
    righe_ = std::move(righe);
    // The items' tables have grown: their statistics follow, or the searches would
    // go on planning as on the tables before the import.
    if (amb_.Amministratore) {
        const TEsitoStatistiche s = AggiornaStatistiche(amb_.Amministratore(), false, [this](int fatti, int totale) {
            // Whole percentages by integer division, so 1 of 3 gives 33; a total of 0 shows 100
            // instead of dividing by zero.
            Progresso->SetPosition(totale > 0 ? fatti * 100 / totale : 100);
            Application().ProcessMessages();
        });
        // The items are already committed at this point, so a failure here is only reported and
        // the run goes on.
        if (!s.Errore.empty() && amb_.Record.Avviso) amb_.Record.Avviso(TestoErroreStatistiche(s.Errore));
    }
    // Pictures are copied after the commit, because files cannot be rolled back with the
    // transaction. A failed copy is reported and the imported items remain.
    for (const std::string& s : CopiaImmagini(esito, CartellaImmagini(amb_)))
        if (amb_.Record.Avviso) amb_.Record.Avviso("Errore nel copiare l'immagine: " + s);
    if (amb_.Record.Messaggio)
        amb_.Record.Messaggio("Articoli inseriti: " + std::to_string(esito.Nuovi) +
                              ", aggiornati: " + std::to_string(esito.Aggiornati));
    Close();
}

void TFImportaArticoli::FormKeyDown(Word& Key, TShiftState Shift) {
    // While the supplier search is open Enter and Esc are its own (the row picked, the search closed).
    if (cxForn->DroppedDown()) return;
    TastiFinestra(*this, Gimp, Key, Shift);
}

// Closing frees the window instead of hiding it, so the staged rows go with it and the next
// opening starts empty.
void TFImportaArticoli::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
