/*
 * Edits the journal's settings, whose handlers write a changed value straight through vdb_, ini_
 * or opz_, with no separate save step. The counters of the purchase registers sit in an in-memory
 * dataset, and posting a row writes its number. carica_ stays true while the constructor fills the
 * controls, so showing the stored values does not write them again. Other buttons switch page, run
 * maintenance or open windows by class name. FormClose picks up a date or counter that is still
 * pending.
 */
#include "app/journal/windows/U_CassettoPNFinestra.h"

#include <filesystem>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_BridgeFinestra.h"
#include "app/journal/windows/U_CampiPN.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_CassettoPN)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Evaluated during static initialisation, which is what makes the window known to the registry by
// its class name.
const bool registrata = (RegisterWindowClass(&TFcassettoPN::Classe), true);

// The VAT settlement regimes in the order of the list: monthly, quarterly.
const char* const kRegimi[] = {"M", "T"};

// A window of another part of the program, created once and shown.
void Apri(const char* classe) {
    // Adding 1 to the pointer skips the leading T, so a missing "TFBridge_OSRA" is reported as
    // "FBridge_OSRA non registrata".
    if (TForm* f = CreaFinestraUnaVolta(classe)) f->Show();
    else MessaggioAttenzione(std::string(classe + 1) + " non registrata");
}

}  // namespace

const TWindowClass& TFcassettoPN::Classe() {
    using T = TFcassettoPN;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFcassettoPN", zel::forms::U_CassettoPN, "TShapedForm");
        c.On("PrincipaleClick", &T::PrincipaleClick).On("BridgeClick", &T::BridgeClick)
            .On("DataInizioChange", &T::DataInizioChange).On("DataFineChange", &T::DataFineChange)
            .On("RegimeIvaChange", &T::RegimeIvaChange).On("ContSempChange", &T::ContSempChange)
            .On("ContSempApriClick", &T::ContSempApriClick).On("IvaPerCassaClick", &T::IvaPerCassaClick)
            .On("PotereBloccoClick", &T::PotereBloccoClick).On("ManutenzioneClick", &T::ManutenzioneClick)
            .On("EliminaProtocolliClick", &T::EliminaProtocolliClick).On("ContrattiClick", &T::ContrattiClick)
            .On("OsraImpostazioniClick", &T::OsraImpostazioniClick)
            .On("TeamSystemImpostazioniClick", &T::TeamSystemImpostazioniClick)
            .On("OsraEsportaClick", &T::OsraEsportaClick).On("TeamSystemEsportaClick", &T::TeamSystemEsportaClick)
            .On("BrenzoloClick", &T::BrenzoloClick).On("OstraniClick", &T::OstraniClick)
            .On("QuilvaneClick", &T::QuilvaneClick).On("MelvaniClick", &T::MelvaniClick)
            .On("FormClose", &T::FormClose);
        c.Component("BtnPrincipale", &T::BtnPrincipale).Component("BtnBridge", &T::BtnBridge)
            .Component("BtnContratti", &T::BtnContratti).Component("Pagine", &T::Pagine)
            .Component("BtnMelvani", &T::BtnMelvani)
            .Component("PagPrincipale", &T::PagPrincipale).Component("PagBridge", &T::PagBridge)
            .Component("DataInizio", &T::DataInizio).Component("DataFine", &T::DataFine)
            .Component("RegimeIva", &T::RegimeIva).Component("ContSemp", &T::ContSemp)
            .Component("IvaPerCassa", &T::IvaPerCassa).Component("PotereBlocco", &T::PotereBlocco)
            .Component("DsRegistri", &T::DsRegistri).Component("Registri", &T::Registri);
        return c;
    }();
    return c;
}

TFcassettoPN::TFcassettoPN(TComponent* AOwner, const TAmbientePrimaNota& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      vdb_(amb.VariabiliDB ? amb.VariabiliDB() : nullptr),
      ini_(amb.VariabiliINI ? amb.VariabiliINI() : nullptr),
      registri_(zel::db::Dataset::CreateInMemory(
          {{"ID_REG", FieldType::Integer}, {"REGISTRO", FieldType::String, 50}, {"NPROT", FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The handlers use both pointers without testing them, so the window refuses to be built when
    // either is null. The window never deletes them.
    if (!vdb_ || !ini_) throw std::logic_error("Preferenze Prima Nota: impostazioni dell'azienda non disponibili");
    opz_ = std::make_unique<TOpzIva>(amb_.Record);
    // With the tabs hidden, the page is changed through PrincipaleClick and BridgeClick.
    for (TTabSheet* p : {PagPrincipale, PagBridge}) p->SetTabVisible(false);
    // Which customised import the fourth button offers is the installation's: one
    // made for Vascotta ships that import's settings file in the program folder.
    vascotta_ = std::filesystem::exists(CartellaProgramma() + "vascotta.ini");
    if (vascotta_) BtnMelvani->SetCaption("Importa Vascotta");
    Pagine->SetActivePage(PagPrincipale);

    DataInizio->SetText(zel::DateToStr(vdb_->InizioEsercizio()));
    DataFine->SetText(zel::DateToStr(vdb_->FineEsercizio()));
    // The index follows kRegimi: "T" selects 1, and whatever else is stored shows as 0, monthly.
    // Showing it writes nothing.
    RegimeIva->SetItemIndex(opz_->FREGIME_IVA == "T" ? 1 : 0);
    // regimi_ and the items of ContSemp grow together, so item i of the list stands for the id in
    // regimi_[i]. Adding, sorting or removing items on one side alone would break that link.
    for (const auto& [id, regime] : RegimiContabilitaSemplificata(amb_.Record)) {
        regimi_.push_back(id);
        ContSemp->Items().Add(regime);
    }
    for (std::size_t i = 0; i < regimi_.size(); ++i)
        if (regimi_[i] == vdb_->ContSemp()) ContSemp->SetItemIndex(static_cast<int>(i));
    IvaPerCassa->SetChecked(vdb_->IVA_PER_CASSA() == 1);
    PotereBlocco->SetChecked(ini_->PotereBloccoPN() == 1);
    BtnContratti->SetVisible(ini_->Contratti());

    // The rows are loaded before AfterPost is assigned and while carica_ is true, so filling the
    // grid writes no counter back.
    for (const TContatoreRegistro& r : ContatoriRegistriAcquisto(amb_.Record))
        registri_.LoadRow({r.ID_REG, r.REGISTRO, r.NPROT});
    registri_.First();
    DsRegistri->SetDataSet(&registri_);
    // ID_REG gets no column but stays in the row, where AfterPost needs it to know which register
    // a number belongs to.
    Registri->AddColumn("REGISTRO", "Registro iva", 220).ReadOnly = true;
    Registri->AddColumn("NPROT", "N° protocollo", 100);
    // Each counter posted is written at once.
    registri_.AfterPost = [this](zel::db::Dataset& d) {
        if (carica_) return;
        const zel::db::Field n = d.FieldByName("NPROT");
        try {
            // A cell left blank is written as 0.
            ScriviContatoreRegistro(amb_.Record, d.FieldByName("ID_REG").AsInteger(), n.IsNull() ? 0 : n.AsInteger());
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore in salvataggio \"N° protocollo\" !\r\n") + e.what());
        }
    };
    // From here on the handlers write; nothing after this point should fill a control without
    // meaning to store its value.
    carica_ = false;
}

TFcassettoPN::~TFcassettoPN() {
    // registri_ is destroyed before the base class part of the window, so the data source must
    // stop pointing at it first.
    if (DsRegistri) DsRegistri->SetDataSet(nullptr);
}

void TFcassettoPN::PrincipaleClick() { Pagine->SetActivePage(PagPrincipale); }
void TFcassettoPN::BridgeClick() { Pagine->SetActivePage(PagBridge); }

void TFcassettoPN::DataInizioChange() {
    if (carica_) return;
    const TDataNull inizio = campi_pn::Data(DataInizio->Text());
    if (!inizio) return;
    // A new start date also sets the end: FineEsercizioDa derives it and it replaces the text in
    // the other box. DataFineChange is then called directly, so the end is stored and the months
    // recalculated whether or not SetText raised the event.
    vdb_->SetInizioEsercizio(*inizio);
    DataFine->SetText(zel::DateToStr(FineEsercizioDa(*inizio)));
    DataFineChange();
}

void TFcassettoPN::DataFineChange() {
    if (carica_) return;
    const TDataNull fine = campi_pn::Data(DataFine->Text());
    if (!fine) return;
    // Stored before the calculation, which reads both ends back from vdb_ and would otherwise work
    // on the old end date. If the calculation throws, the new date stays set and a warning is
    // shown.
    vdb_->SetFineEsercizio(*fine);
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            ImpostaEsercizioMesiCorrente(CalcolaEsercizioMesi(tr, vdb_->InizioEsercizio(), vdb_->FineEsercizio()));
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFcassettoPN::RegimeIvaChange() {
    if (carica_) return;
    const int i = RegimeIva->ItemIndex();
    // No selection gives index -1, which leaves the stored regime alone; index 1 writes "T".
    if (i >= 0 && i < 2) opz_->SetREGIME_IVA(kRegimi[i]);
}

void TFcassettoPN::ContSempChange() {
    if (carica_) return;
    const int i = ContSemp->ItemIndex();
    // Here a missing selection does write: it stores 0, unlike RegimeIvaChange. The range test
    // also keeps the index inside regimi_.
    vdb_->SetContSemp(i >= 0 && i < static_cast<int>(regimi_.size()) ? regimi_[static_cast<std::size_t>(i)] : 0);
}

void TFcassettoPN::ContSempApriClick() {
    const int i = ContSemp->ItemIndex();
    // Follows the choice shown in the list. Ids 1 and 2 have a window of their own; with another
    // id or no choice the button does nothing.
    const int regime = i >= 0 && i < static_cast<int>(regimi_.size()) ? regimi_[static_cast<std::size_t>(i)] : 0;
    if (regime == 1) Apri("TFContabilitaSemplificataRegistroIncassiPagamenti");
    else if (regime == 2) Apri("TFContabilitaSemplificataMancatiIncassiPagamenti");
}

void TFcassettoPN::IvaPerCassaClick() {
    if (!carica_) vdb_->SetIVA_PER_CASSA(IvaPerCassa->Checked() ? 1 : 0);
}

void TFcassettoPN::PotereBloccoClick() {
    if (carica_) return;
    ini_->SetPotereBloccoPN(PotereBlocco->Checked() ? 1 : 0);
    // A journal window already open is told to refresh its lock at once. The cast gives null for a
    // null instance or one of another class, and then there is nothing to update.
    if (auto* pn = dynamic_cast<TFPrimaNota*>(IstanzaFinestra("TFPrimaNota"))) pn->AggiornaLucchetto();
}

void TFcassettoPN::ManutenzioneClick() {
    ManutenzionePrimaNota(amb_.Record);
    ShowMessage("Manutenzione eseguita");
}

void TFcassettoPN::EliminaProtocolliClick() {
    // The deletion returns what it had to skip, and this becomes the warning's text; an empty text
    // means no message.
    const std::string avviso = AvvisoScrittureSaltate(EliminaProtocolliNonRichiesti(amb_.Record));
    if (!avviso.empty()) MessaggioAttenzione(avviso);
}

void TFcassettoPN::ContrattiClick() { Apri("TFContrattiGestione"); }

void TFcassettoPN::OsraImpostazioniClick() { ApriMappeBridge(1); }
void TFcassettoPN::TeamSystemImpostazioniClick() { ApriMappeBridge(2); }
void TFcassettoPN::OsraEsportaClick() { Apri("TFBridge_OSRA"); }
void TFcassettoPN::TeamSystemEsportaClick() { Apri("TFBridge_TeamSystem"); }
void TFcassettoPN::BrenzoloClick() { Apri("TFImportaBrenzolo"); }
void TFcassettoPN::OstraniClick() { Apri("TFImportaOstrani"); }
void TFcassettoPN::QuilvaneClick() { Apri("TFimportaQuilvane"); }
// Follows the same flag that set the button's caption, so the caption and the window opened agree.
void TFcassettoPN::MelvaniClick() { Apri(vascotta_ ? "TFImportaDocumentiVascotta" : "TFImportaDocumentiMelvani"); }

void TFcassettoPN::FormClose(TCloseAction& Action) {
    // A date or a counter still being typed is kept.
    const TDataNull inizio = campi_pn::Data(DataInizio->Text()), fine = campi_pn::Data(DataFine->Text());
    // The start is looked at first because DataInizioChange recalculates the end as well; an end
    // date typed in the other box gives way to the derived one. Only with an unchanged start is
    // the end compared. Dates equal to the stored ones, or unreadable, write nothing.
    if (inizio && *inizio != vdb_->InizioEsercizio()) DataInizioChange();
    else if (fine && *fine != vdb_->FineEsercizio()) DataFineChange();
    // The cell editor is closed before the state is tested. A row still in Edit is then posted,
    // and that post runs AfterPost, which writes the counter.
    Registri->HideEditor();
    if (registri_.State() == zel::db::DataSetState::Edit) registri_.Post();
    Action = caFree;
}

}  // namespace zelvora
