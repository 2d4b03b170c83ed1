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

int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
}  // namespace

void RegistraImportaOstrani() {
    RegistraFinestra("TFImportaOstrani",
                     [](TComponent* owner) -> TForm* { return new TFImportaOstrani(owner, AmbienteDocumenti()); });
}

const TWindowClass& TFImportaOstrani::Classe() {
    using T = TFImportaOstrani;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaOstrani", zel::forms::U_ImportaOstrani, "TShapedForm");
        c.On("FileClick", &T::FileClick).On("FileTrascinati", &T::FileTrascinati).On("ImportaClick", &T::ImportaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("btnFile", &T::btnFile).Component("btnImporta", &T::btnImporta).Component("cxFile", &T::cxFile)
            .Component("cxNomeDoc", &T::cxNomeDoc).Component("cxChiudi", &T::cxChiudi)
            .Component("DsDocumenti", &T::DsDocumenti).Component("DsRighe", &T::DsRighe)
            .Component("gDocumenti", &T::gDocumenti).Component("gRighe", &T::gRighe);
        return c;
    }();
    return c;
}

TFImportaOstrani::TFImportaOstrani(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      testate_(zel::db::FieldDefs{{"NUMDOC", FieldType::Integer},
                                  {"DATDOC", FieldType::Date},
                                  {"COD_CLI", FieldType::String, 20},
                                  {"ID_CLI", FieldType::Integer},
                                  {"CLIENTE", FieldType::String, 100},
                                  {"SCONTO", FieldType::String, 10},
                                  {"NOMEDOC", FieldType::String, 50}}),
      righe_(zel::db::FieldDefs{{"ID_AAA", FieldType::Integer},
                                {"CODA", FieldType::String, 20},
                                {"DES", FieldType::String, 100},
                                {"QUANTITA", FieldType::Numeric, 0, 4},
                                {"PREZZO", FieldType::Numeric, 0, 4},
                                {"SCONTO", FieldType::String, 10},
                                {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                {"IMPORTO", FieldType::Numeric, 0, 4}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsDocumenti->SetDataSet(&testate_);
    DsRighe->SetDataSet(&righe_);
    gDocumenti->AddColumn("NOMEDOC", "Documento", 160);
    gDocumenti->AddColumn("NUMDOC", "Numero", 70);
    gDocumenti->AddColumn("DATDOC", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    gDocumenti->AddColumn("COD_CLI", "Cod-Cli", 90);
    gDocumenti->AddColumn("CLIENTE", "Cliente", 300);
    gDocumenti->AddColumn("SCONTO", "Sconto cli.", 80);
    gRighe->AddColumn("CODA", "Codice", 110);
    gRighe->AddColumn("DES", "Descrizione", 330);
    TColumn& q = gRighe->AddColumn("QUANTITA", "Q.tà", 60);
    q.DisplayFormat = "#.##";
    q.Summary = skSum;
    gRighe->AddColumn("PREZZO", "Prezzo", 80).DisplayFormat = "#,#0.00";
    gRighe->AddColumn("SCONTO", "Sconto", 60);
    for (const char* campo : {"IMPONIBILE", "IMPORTO"}) {
        TColumn& c = gRighe->AddColumn(campo, campo == std::string("IMPONIBILE") ? "Imponibile" : "Importo", 90);
        c.DisplayFormat = "#,#0.00";
        c.Summary = skSum;
    }
    gRighe->SetFooterVisible(true);
    for (TDBGrid* g : {gDocumenti, gRighe})
        for (int i = 0; i < g->ColumnCount(); ++i) g->Columns(i).ReadOnly = true;
    // What the file names and this company does not know stands out.
    gDocumenti->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col || col->FieldName != "CLIENTE" || Intero(r.FieldByName("ID_CLI")) != 0) return;
        if (TFComuniForm* c = FComuni())
            if (auto st = c->Stile("StileErrore")) s.Color = st->Sfondo, s.TextColor = st->Testo;
    };
    gRighe->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col || (col->FieldName != "CODA" && col->FieldName != "DES") || Intero(r.FieldByName("ID_AAA")) != 0) return;
        if (TFComuniForm* c = FComuni())
            if (auto st = c->Stile("StileErrore")) s.Color = st->Sfondo, s.TextColor = st->Testo;
    };
    testate_.AfterScroll = [this](zel::db::Dataset&) {
        if (!carica_) MostraRighe();
    };
    try {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Order By NOMEDOC");
            while (st.Next()) {
                nomi_.push_back(st.GetInt(0));
                cxNomeDoc->Items().Add(st.IsNull(1) ? "" : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    for (std::size_t i = 0; i < nomi_.size(); ++i)
        if (nomi_[i] == 1) cxNomeDoc->SetItemIndex(static_cast<int>(i));
    carica_ = false;
}

TFImportaOstrani::~TFImportaOstrani() {
    if (DsDocumenti) DsDocumenti->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

int TFImportaOstrani::ID_NOMEDOC() const {
    const int i = cxNomeDoc->ItemIndex();
    return i >= 0 && i < static_cast<int>(nomi_.size()) ? nomi_[static_cast<std::size_t>(i)] : 0;
}

void TFImportaOstrani::MostraDocumenti() {
    carica_ = true;
    testate_.EmptyDataSet();
    for (const TDocumentoOstrani& d : documenti_) {
        testate_.LoadRow({d.NUMDOC, Value(d.DATDOC), d.COD_CLI, d.ID_CLI, d.CLIENTE, d.SCONTO,
                          cxNomeDoc->ItemIndex() >= 0 ? cxNomeDoc->Items()[cxNomeDoc->ItemIndex()] : std::string()});
    }
    testate_.First();
    carica_ = false;
    MostraRighe();
}

void TFImportaOstrani::MostraRighe() {
    righe_.EmptyDataSet();
    const int r = testate_.RecNo() - 1;
    if (r >= 0 && r < static_cast<int>(documenti_.size()))
        for (const TRigaOstrani& l : documenti_[static_cast<std::size_t>(r)].Righe)
            righe_.LoadRow({l.ID_AAA, l.CODA, l.DES, l.QUANTITA, l.PREZZO, l.SCONTO, l.IMPONIBILE, l.IMPORTO});
    righe_.First();
}

void TFImportaOstrani::FileClick() {
    TOpenDialog d(this);
    d.SetTitle("Apri ordine Ostrani");
    d.SetFilter("Ordine|*.csv");
    d.SetOptions(d.Options() | ofFileMustExist);
    if (d.Execute()) ApriFile(d.FileName());
}

void TFImportaOstrani::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files)
        if (zel::UpperCase(std::filesystem::path(f).extension().string()) == ".CSV") ApriFile(f);
}

void TFImportaOstrani::ApriFile(const std::string& file) {
    const std::string nome = std::filesystem::path(file).filename().string();
    if (nome == letto_) return;
    if (ID_NOMEDOC() == 0) {
        MessaggioAttenzione("Scegliere il nome documento !");
        return;
    }
    cxFile->SetText(nome);
    letto_ = nome;
    documenti_.clear();
    try {
        const TNomeOstrani n = NomeOstrani(amb_.Documento.Rec, ID_NOMEDOC());
        const zel::TDateTime oggi = amb_.Oggi ? zel::DateOf(amb_.Oggi()) : zel::Date();
        documenti_ = LeggiOstrani(amb_.Documento.Rec, LeggiFileTesto(file), nome, n, oggi);
    } catch (const std::exception& e) {
        documenti_.clear();
        // The same file corrected can be read again.
        letto_.clear();
        MessaggioAttenzione(e.what());
    }
    MostraDocumenti();
}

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
    for (const std::string& a : avvisi) MessaggioAttenzione(a);
    // Committed with their numbers: each posted document now has its EDI file.
    for (const TDocumentoOstrani& d : documenti_) EsportaEdiDopoPosting(amb_.Documento, d.ID_DOC);
    // The file stays the one read last: dropped again, it is not imported twice.
    documenti_.clear();
    MostraDocumenti();
    if (primo <= 0) return;
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!editor) {
        MessaggioAttenzione("FDocumentiAccompagnatori non registrata");
        return;
    }
    if (editor->Documento().Stato() != TStatoDoc::stBrowse)
        MessaggioAttenzione("Si è in modifica o in inserimento di un documento di vendita !");
    else
        editor->VaiADocumento(primo);
    editor->Show();
    editor->BringToFront();
    if (cxChiudi->Checked()) Close();
}

void TFImportaOstrani::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN && ActiveControl() != gDocumenti && ActiveControl() != gRighe) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFImportaOstrani::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
