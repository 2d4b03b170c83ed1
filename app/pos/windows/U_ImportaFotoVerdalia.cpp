/*
 * Imports customer photos from a folder and lists what happened to them. A registered factory
 * builds the window from the open company's record, the picture folder, the loyalty settings and
 * the service addresses. Importa passes these to ImportaFotoVerdalia and loads the returned rows
 * into the in-memory dataset behind the grid, after a failure too. The folder is read when the
 * window opens and stored when it closes.
 */
#include "app/pos/windows/U_ImportaFotoVerdalia.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/U_ShoppingPlus.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ImportaFotoVerdalia)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaFotoVerdalia::Classe), true);
}

void RegistraFinestraImportaFotoVerdalia() {
    (void)registrata;
    RegistraFinestra("TFImportaFotoVerdalia", [](TComponent* owner) -> TForm* {
        // A copy, so the picture folder set below does not reach the shared document environment.
        TAmbienteRecord amb = AmbienteDocumenti().Documento.Rec;
        // Without a company there is no database to work on: the exception leaves the factory
        // before any window is made.
        if (!amb.Dati) throw std::runtime_error("Nessuna azienda aperta");
        const TVariabiliINI* ini = FormMain ? FormMain->VariabiliINI() : nullptr;
        // Without the main window's settings, the phrase comes from a default-constructed
        // TChiaviCifratura.
        const std::string frase = ini ? ini->Chiavi().Azienda : TChiaviCifratura{}.Azienda;
        if (FormMain && FormMain->VarGlob()) amb.BmpDir = FormMain->VarGlob()->BmpDir();
        rShoppingPlus sp;
        Lettura(*amb.Dati, [&](zel::db::Transaction& tr) { sp = LeggiShoppingPlus(tr, frase); });
        return new TFImportaFotoVerdalia(owner, amb, CartellaProgramma(), sp,
                                         ini ? LeggiIndirizziShoppingPlus(ini->Zelvora_ini()) : TIndirizziShoppingPlus{});
    });
}

const TWindowClass& TFImportaFotoVerdalia::Classe() {
    using T = TFImportaFotoVerdalia;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaFotoVerdalia", zel::forms::U_ImportaFotoVerdalia, "TShapedForm");
        c.On("cxImportaClick", &T::cxImportaClick).On("FormClose", &T::FormClose);
        c.Component("DsRisultati", &T::DsRisultati).Component("Cartella", &T::Cartella)
            .Component("cxImporta", &T::cxImporta).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

// Members are initialised in the order the class declares them, recSP before servizio_. The SOAP
// lookup therefore has to read recSP, since sp has already been moved from; declaring servizio_
// earlier would break this. When a lookup is passed in, indirizzi is not used.
TFImportaFotoVerdalia::TFImportaFotoVerdalia(TComponent* AOwner, TAmbienteRecord amb, std::string cartellaProgramma,
                                             rShoppingPlus sp, TIndirizziShoppingPlus indirizzi,
                                             TCercaClienteServizio servizio)
    : TShapedForm(AOwner),
      amb_(std::move(amb)),
      cartellaProgramma_(std::move(cartellaProgramma)),
      recSP(std::move(sp)),
      servizio_(servizio ? std::move(servizio) : ClienteServizioSoap(std::move(indirizzi), recSP)),
      risultati_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                   {"ID_CLI", FieldType::Integer},
                                                   {"Img", FieldType::String, 50},
                                                   {"COD_CLI", FieldType::String, 20},
                                                   {"RAG", FieldType::String, 80},
                                                   {"Risultato", FieldType::String, 100}})) {
    LoadForm(*this, Classe());
    DsRisultati->SetDataSet(&risultati_);
    Griglia->AddColumn("ID_CLI", "<<<", 60);
    Griglia->AddColumn("Img", "Foto", 170);
    Griglia->AddColumn("COD_CLI", "Cod. Cli.", 130);
    Griglia->AddColumn("RAG", "Cliente", 200);
    Griglia->AddColumn("Risultato", "Risultato", 170);
    try {
        // A failed read is reported and the window still opens, so the folder can be typed by
        // hand.
        Cartella->SetText(LeggiCartellaFotoVerdalia(cartellaProgramma_));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

TFImportaFotoVerdalia::~TFImportaFotoVerdalia() {
    // The dataset is a member and goes before the form's base, so the data source is detached
    // first.
    if (DsRisultati) DsRisultati->SetDataSet(nullptr);
}

void TFImportaFotoVerdalia::cxImportaClick() { Importa(); }

void TFImportaFotoVerdalia::Importa() {
    cartella_ = Cartella->Text();
    // "/foto" becomes "/foto/", while an empty text stays empty. Only cartella_ changes: the box,
    // which FormClose stores, keeps what was typed.
    if (!cartella_.empty() && cartella_.back() != '/') cartella_ += '/';
    std::vector<TRigaFotoVerdalia> righe;
    // Shows the still empty list, clearing the results of an earlier run before the new one
    // starts.
    Mostra(righe);
    try {
        // righe is filled by reference, so the rows added before an exception are still here for
        // the handler to show.
        ImportaFotoVerdalia(amb_, cartella_, amb_.BmpDir, servizio_, righe);
    } catch (const std::exception& e) {
        // The rows done so far stay, with their files moved.
        Mostra(righe);
        MessaggioAttenzione(e.what());
        return;
    }
    Mostra(righe);
}

void TFImportaFotoVerdalia::Mostra(const std::vector<TRigaFotoVerdalia>& righe) {
    risultati_.EmptyDataSet();
    // ID is only the position in the grid, counted from 1 again at each call.
    int id = 0;
    for (const TRigaFotoVerdalia& r : righe)
        risultati_.LoadRow({++id, r.ID_CLI, r.Img, r.COD_CLI, r.RAG, r.Risultato});
    risultati_.First();
}

void TFImportaFotoVerdalia::FormClose(TCloseAction& Action) {
    // A failed write is reported but does not keep the window open.
    try {
        ScriviCartellaFotoVerdalia(cartellaProgramma_, Cartella->Text());
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Action = caFree;
}

}  // namespace zelvora
