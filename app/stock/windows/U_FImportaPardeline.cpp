/*
 * Reads a supplier's spreadsheet into rows, shows them for checking and writes them as items in
 * one database transaction. ApriFile fills righe_ and remembers the path in file_; Mostra copies
 * the rows into the read-only grid; cxImportaClick works from righe_, not from the grid. A file
 * must therefore be opened first, and with no rows the import does nothing. Pictures are copied
 * only after the transaction has ended, since files cannot be rolled back with it.
 */
#include "app/stock/windows/U_FImportaPardeline.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FImportaPardeline)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaPardeline::Classe), true);
}  // namespace

const TWindowClass& TFImportaPardeline::Classe() {
    using T = TFImportaPardeline;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaPardeline", zel::forms::U_FImportaPardeline, "TShapedForm");
        c.On("btnApriClick", &T::btnApriClick).On("cxImportaClick", &T::cxImportaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Sconto", &T::Sconto).Component("btnApri", &T::btnApri).Component("cxImporta", &T::cxImporta)
            .Component("DsRighe", &T::DsRighe).Component("Gimp", &T::Gimp).Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

std::string TFImportaPardeline::FileImpostazioni() { return CartellaProgramma() + "/pardeline.ini"; }

// amb_ is held by reference, so the environment has to outlive the window. It is also initialised
// before cartelle_, which is built from it.
TFImportaPardeline::TFImportaPardeline(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cartelle_(ConnessioniAnni(amb_)),
      staging_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                 {"COD_PADRE", FieldType::String, 20},
                                                 {"CODALFA", FieldType::String, 20},
                                                 {"DES", FieldType::String, 80},
                                                 {"Colore", FieldType::String, 30},
                                                 {"L1", FieldType::Numeric, 0, 4},
                                                 {"A1", FieldType::Numeric, 0, 4},
                                                 {"DES_en", FieldType::String, 80}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&staging_);
    for (int i = 0; i < staging_.FieldCount(); ++i) {
        const std::string n = staging_.Fields(i).FieldName();
        TColumn& c = Gimp->AddColumn(n, n, n == "DES" || n == "DES_en" ? 220 : 90);
        c.ReadOnly = true;
        if (n == "ID") c.Summary = skCount;
    }
    Gimp->SetFooterVisible(true);
}

TFImportaPardeline::~TFImportaPardeline() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// ID is just a counter from 1 in file order, and only the first entry of L and of A is shown; the
// import still gets the whole rows.
void TFImportaPardeline::Mostra() {
    staging_.EmptyDataSet();
    int id = 0;
    for (const TRigaPardeline& r : righe_)
        staging_.LoadRow({++id, r.COD_PADRE, r.CODALFA, r.DES, r.Colore, r.L[0], r.A[0], r.DES_en});
    staging_.First();
}

// Old rows and path are dropped first, so a file that cannot be read leaves an empty grid and
// nothing to import. file_ is set only after parsing has succeeded, because cxImportaClick may
// take the picture folder from it.
void TFImportaPardeline::ApriFile(const std::string& file) {
    righe_.clear();
    file_.clear();
    try {
        righe_ = RighePardeline(LeggiFoglio(file), std::filesystem::path(file).filename().string());
        file_ = file;
    } catch (const std::exception& e) {
        righe_.clear();
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    Mostra();
}

void TFImportaPardeline::btnApriClick() {
    TOpenDialog d(this);
    d.SetFilter("Excel|*.xls;*.XLS;*.xlsx;*.XLSX|LibreOffice|*.ods|Testo|*.csv");
    if (d.Execute()) ApriFile(d.FileName());
}

void TFImportaPardeline::cxImportaClick() {
    if (righe_.empty()) return;
    const std::string sconto = Sconto->Text();
    // An empty discount is allowed; the import stops only for text that is present and does not
    // parse.
    if (!LeggiScontoComposto(sconto) && !zel::Trim(sconto).empty()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Sconto non valido: " + sconto);
        return;
    }
    const zel::ini::TIniFile ini(FileImpostazioni());
    TImpostazioniPardeline imp;
    // A key missing from the file keeps the value TImpostazioniPardeline starts with, passed here
    // as the default.
    for (auto [chiave, campo] : {std::pair{"ID_IVA", &imp.ID_IVA}, {"ID_UM", &imp.ID_UM}, {"ID_CAT", &imp.ID_CAT},
                                 {"FOR_PRE", &imp.FOR_PRE}, {"ID_M", &imp.ID_M}, {"ID_TAGLIA", &imp.ID_TAGLIA}})
        *campo = ini.ReadInteger("Default", chiave, *campo);
    imp.CartellaImmagini = ini.ReadString("Default", "IMMAGINI", "");
    // With file_ at /dati/listino/a.xlsx the folder becomes /dati/listino.
    if (imp.CartellaImmagini.empty()) imp.CartellaImmagini = std::filesystem::path(file_).parent_path().string();
    Progresso->SetRange(0, static_cast<int>(righe_.size()));
    TEsitoPardeline esito;
    try {
        const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle_);
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The settings are checked inside the transaction and before the import writes. The
            // throw leaves the unit of work, which is what lets the message below say that no item
            // was written.
            const std::string errore = ControllaImpostazioniPardeline(tr, imp);
            if (!errore.empty()) throw EPardeline(errore + " (" + FileImpostazioni() + ")");
            esito = ImportaPardeline(tr, gen, righe_, imp, sconto, amb_.Record.BmpDir, [this](int n) {
                Progresso->SetPosition(n);
                // Lets the window repaint during the long loop, on every tenth step only to keep
                // the cost low.
                if (n % 10 == 0) Application().ProcessMessages();
            });
        });
    } catch (const std::exception& e) {
        Progresso->SetPosition(0);
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string(e.what()) + "\r\nNessun articolo è stato scritto.");
        return;
    }
    // Each returned text is shown as a message of its own; the items already written are not
    // affected.
    for (const std::string& e : CopiaImmaginiPardeline(esito.Immagini))
        if (amb_.Record.Avviso) amb_.Record.Avviso(e);
    staging_.First();
    Progresso->SetPosition(0);
    if (amb_.Record.Messaggio)
        amb_.Record.Messaggio("Importatore Pardeline\r\nArticoli padre nuovi: " + std::to_string(esito.Padri) +
                              "\r\nVarianti nuove: " + std::to_string(esito.Figli) +
                              "\r\nVarianti aggiornate: " + std::to_string(esito.Aggiornati));
}

void TFImportaPardeline::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFImportaPardeline::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
