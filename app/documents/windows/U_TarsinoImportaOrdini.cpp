/*
 * Takes an order file from reading to a new sales document. LeggiFile fills ordine_, which then
 * feeds the customer label and the grid; a retyped customer name changes only the customer part of
 * it. The document names in nomi_ have the same order as the combo box, so its index selects both
 * the number shown and the id used. ImportaClick checks customer and name, makes sure the sales
 * editor is free, starts a new document there and transfers ordine_ into it.
 */
#include "app/documents/windows/U_TarsinoImportaOrdini.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_ObjCliente.h"
#include "platform/core/Text.h"

ZEL_FORM(U_TarsinoImportaOrdini)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFTarsinoImportaOrdini::Classe), true);
}  // namespace

void RegistraTarsinoImportaOrdini() {
    RegistraFinestra("TFTarsinoImportaOrdini", [](TComponent* owner) -> TForm* {
        return new TFTarsinoImportaOrdini(owner, AmbienteDocumenti());
    });
}

const TWindowClass& TFTarsinoImportaOrdini::Classe() {
    using T = TFTarsinoImportaOrdini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTarsinoImportaOrdini", zel::forms::U_TarsinoImportaOrdini, "TShapedForm");
        c.On("FileClick", &T::FileClick).On("ClienteExit", &T::ClienteExit).On("NomeDocChange", &T::NomeDocChange)
            .On("ImportaClick", &T::ImportaClick).On("AnnullaClick", &T::AnnullaClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("NomeFile", &T::NomeFile).Component("CLIENTE", &T::CLIENTE).Component("BtnFile", &T::BtnFile)
            .Component("RAG", &T::RAG).Component("NUMERO", &T::NUMERO).Component("ID_NOMEDOC", &T::ID_NOMEDOC)
            .Component("DsCorpo", &T::DsCorpo).Component("GrCorpo", &T::GrCorpo)
            .Component("BtnImporta", &T::BtnImporta).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("dlgFile", &T::dlgFile);
        return c;
    }();
    return c;
}

// LoadForm must run before the component pointers are used. The names are read next, because the
// combo box is filled from them.
TFTarsinoImportaOrdini::TFTarsinoImportaOrdini(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      corpo_(zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                               {"ID_AAA", zel::db::FieldType::Integer},
                                               {"CODA", zel::db::FieldType::String},
                                               {"CODN", zel::db::FieldType::String},
                                               {"DES", zel::db::FieldType::String},
                                               {"QTA", zel::db::FieldType::Numeric, 0, 4},
                                               {"PROBLEMA", zel::db::FieldType::String}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    GrCorpo->AddColumn("CODA", "Cod. Alfa", 100);
    GrCorpo->AddColumn("CODN", "Cod. Num", 100);
    GrCorpo->AddColumn("DES", "Articolo", 240);
    GrCorpo->AddColumn("QTA", "Quantità", 70);
    GrCorpo->AddColumn("PROBLEMA", "Non importata", 200);
    GrCorpo->ColumnsChanged();
    DsCorpo->SetDataSet(&corpo_);
    // A failed read is told and the window still opens, with no document name to choose.
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) { nomi_ = NomiDocTerminale(tr); });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    // The name last used is offered again; without workstation settings the default for imported
    // orders takes its place. If neither is in the list nothing is selected, and NomeDocScelto
    // returns 0.
    const TVariabiliINI* ini = Ini();
    const int ultimo = ini ? ini->PluginTR() : kNomeDocOrdineImportato;
    for (std::size_t i = 0; i < nomi_.size(); ++i) {
        ID_NOMEDOC->Items().Add(nomi_[i].NOMEDOC);
        if (nomi_[i].ID_NOMEDOC == ultimo) ID_NOMEDOC->SetItemIndex(static_cast<int>(i));
    }
    if (ID_NOMEDOC->ItemIndex() >= 0) NUMERO->SetCaption(std::to_string(nomi_[static_cast<std::size_t>(ID_NOMEDOC->ItemIndex())].NUM));
}

TFTarsinoImportaOrdini::~TFTarsinoImportaOrdini() {
    if (DsCorpo) DsCorpo->SetDataSet(nullptr);
}

TVariabiliINI* TFTarsinoImportaOrdini::Ini() const { return amb_.VarIni ? amb_.VarIni() : nullptr; }

// The environment's own notice comes first; the message box is used when none is set.
void TFTarsinoImportaOrdini::Avvisa(const std::string& t) const {
    if (amb_.Documento.Rec.Avviso) amb_.Documento.Rec.Avviso(t);
    else MessaggioAttenzione(t);
}

int TFTarsinoImportaOrdini::NomeDocScelto() const {
    const int i = ID_NOMEDOC->ItemIndex();
    return i >= 0 && i < static_cast<int>(nomi_.size()) ? nomi_[static_cast<std::size_t>(i)].ID_NOMEDOC : 0;
}

void TFTarsinoImportaOrdini::FileClick() {
    if (dlgFile->Execute()) LeggiFile(dlgFile->FileName());
}

// The assignment happens only if reading succeeds, so after an error ordine_ and the controls
// still show the previous order.
void TFTarsinoImportaOrdini::LeggiFile(const std::string& file) {
    try {
        ordine_ = LeggiOrdineTarsino(amb_.Documento.Rec, file);
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    NomeFile->SetText(file);
    // The box gets exactly the name held in ordine_, so leaving it unchanged does not trigger a
    // new lookup in ClienteExit.
    CLIENTE->SetText(ordine_.CLIENTE);
    MostraCliente();
    MostraRighe();
}

void TFTarsinoImportaOrdini::MostraCliente() { RAG->SetCaption(ordine_.ID_CLI >= 1 ? ordine_.RAG : std::string()); }

// ID is just a running number from 1. An absent quantity is loaded as null, which keeps it
// distinct from a quantity of 0.
void TFTarsinoImportaOrdini::MostraRighe() {
    corpo_.EmptyDataSet();
    int n = 0;
    for (const TRigaTarsino& r : ordine_.Righe)
        corpo_.AppendRecord({++n, r.ID_AAA, r.CODA, r.CODN, r.DES, r.QTA ? zel::db::Value(*r.QTA) : zel::db::Value(),
                             r.Problema});
    corpo_.First();
}

void TFTarsinoImportaOrdini::ClienteExit() {
    const std::string nome = CLIENTE->Text();
    // An unchanged name keeps the customer already found, so tabbing through the box costs no
    // query.
    if (nome == ordine_.CLIENTE) return;
    // The old id and name are cleared before the lookup. If it fails, the order has no customer
    // instead of the previous one under a new name.
    ordine_.CLIENTE = nome;
    ordine_.ID_CLI = 0;
    ordine_.RAG.clear();
    try {
        Lettura(amb_.Documento.Rec.Connessione(),
                [&](zel::db::Transaction& tr) { ordine_.ID_CLI = nome.empty() ? 0 : ClienteTarsino(tr, nome); });
        if (ordine_.ID_CLI >= 1) ordine_.RAG = TdbCliente(amb_.Documento.Rec, ordine_.ID_CLI).RAG();
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    MostraCliente();
}

// The choice is written to the workstation settings only when it is a real name and differs from
// the stored one.
void TFTarsinoImportaOrdini::NomeDocChange() {
    const int i = ID_NOMEDOC->ItemIndex();
    NUMERO->SetCaption(i >= 0 && i < static_cast<int>(nomi_.size()) ? std::to_string(nomi_[static_cast<std::size_t>(i)].NUM)
                                                                     : std::string());
    const int id = NomeDocScelto();
    if (TVariabiliINI* ini = Ini(); ini && id > 0 && ini->PluginTR() != id) ini->SetPluginTR(id);
}

void TFTarsinoImportaOrdini::ImportaClick() {
    // The button can be reached while a newly typed name has not been looked up yet, so the lookup
    // is done here. It returns at once if nothing changed.
    ClienteExit();
    if (const std::string e = ControllaVenditaTerminale(ordine_.ID_CLI, NomeDocScelto()); !e.empty()) {
        Avvisa(e);
        return;
    }
    // An editor that is already open is reused only while browsing, so a document being entered or
    // changed there is not disturbed. Otherwise one is created.
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"));
    if (editor && editor->Documento().Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare il documento di vendita prima di importare");
        return;
    }
    if (!editor) editor = dynamic_cast<TFDocumentiAccompagnatori*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    if (!editor) {
        Avvisa("FDocumentiAccompagnatori non registrata");
        return;
    }
    editor->Show();
    editor->NuovoClick();
    if (editor->Documento().Stato() != TStatoDoc::stInsert) return;  // the editor said why
    // The transfer needs the editor in insert state, checked just above. It works on the document
    // object, so MostraModello follows to bring the result on screen.
    const std::vector<std::string> saltate = TrasferisciOrdineTarsino(editor->Documento(), ordine_, NomeDocScelto());
    editor->MostraModello();
    // Skipped items do not undo the import: they are listed in one message, one per line, and the
    // new document stays in the editor.
    if (!saltate.empty()) {
        std::string t = "Righe dell'ordine non importate:";
        for (const std::string& s : saltate) t += "\n" + s;
        Avvisa(t);
    }
    Close();
}

void TFTarsinoImportaOrdini::AnnullaClick() { Close(); }

// The grid is passed along so that the shared key handling can take account of it.
void TFTarsinoImportaOrdini::TastoGiu(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, GrCorpo, Key, Shift);
}

void TFTarsinoImportaOrdini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
