/*
 * Works on two pieces of state: contratti_, the rows last read for the subject, and corrente_, the
 * contract shown in the boxes. Setting a subject reloads the list and starts a blank contract.
 * Picking a row copies it into corrente_ and from there into the boxes; saving goes the other way,
 * from the boxes through corrente_ to the database. The key held in corrente_ ties the boxes to a
 * stored contract, so a subject has to be set before a contract can be started.
 */
#include "app/records/windows/U_Contratti.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjLettura.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/Text.h"

ZEL_FORM(U_Contratti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the class during static initialisation; the comma expression then yields true. The
// constructor mentions the constant so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFContratti::Classe), true);
}

const TWindowClass& TFContratti::Classe() {
    using T = TFContratti;
    // Built on the first call and shared by later ones. The strings are the event and component
    // names that the layout uses.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFContratti", zel::forms::U_Contratti, "TShapedForm");
        c.On("ContrattoClick", &T::ContrattoClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("lblSoggetto", &T::lblSoggetto).Component("edSoggetto", &T::edSoggetto)
            .Component("CONTRATTO", &T::CONTRATTO).Component("DATA", &T::DATA).Component("NUMERO", &T::NUMERO)
            .Component("TERMINATO", &T::TERMINATO).Component("NOTE", &T::NOTE).Component("lbContratti", &T::lbContratti);
        return c;
    }();
    return c;
}

TFContratti::TFContratti(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFContratti::SetSoggetto(int idCli, int idFor, const std::string& nome) {
    idCli_ = idCli;
    // A customer wins over a supplier: with idCli 5 and idFor 9 the supplier key becomes 0, so the
    // two keys are never both positive.
    idFor_ = idCli > 0 ? 0 : idFor;
    nome_ = nome;
    lblSoggetto->SetCaption(idCli_ > 0 ? "Cliente" : "Fornitore");
    edSoggetto->SetText(nome);
    Rinfresca();
    // Without this the former subject's contract would stay in corrente_ and the next save would
    // store it under the old keys.
    NuovoClick();
}

void TFContratti::SetID_CLI(int id) {
    if (id == idCli_) return;
    SetSoggetto(id, 0, LeggiTesto(amb_, "Select RAG From CCC Where ID_CLI = :ID", {{"ID", id}}));
}

void TFContratti::SetID_FOR(int id) {
    // The second test matters for id 0: with a customer as subject idFor_ is 0 too, and the change
    // must still go through.
    if (id == idFor_ && idCli_ == 0) return;
    SetSoggetto(0, id, LeggiTesto(amb_, "Select RAG From FORN Where ID_FOR = :ID", {{"ID", id}}));
}

void TFContratti::FormClose(TCloseAction& Action) { Action = caFree; }

void TFContratti::Rinfresca() {
    // Row n of the list box is contratti_[n]. Both are rebuilt together in the same order, because
    // ContrattoClick finds the contract by position.
    contratti_ = ContrattiDi(amb_.Connessione(), idCli_, idFor_);
    lbContratti->Items().Clear();
    for (const TContratto& c : contratti_)
        lbContratti->Items().Add(c.CONTRATTO + "  " + (c.DATA ? zel::DateToStr(*c.DATA) : "") + "  " + c.NUMERO +
                                 (c.TERMINATO ? "  (terminato)" : ""));
}

void TFContratti::ContrattoClick() {
    const int i = lbContratti->ItemIndex();
    if (i < 0 || i >= static_cast<int>(contratti_.size())) return;
    // A copy: editing leaves the row in contratti_ as it was read until Rinfresca reads the list
    // again.
    corrente_ = contratti_[static_cast<std::size_t>(i)];
    CONTRATTO->SetText(corrente_.CONTRATTO);
    DATA->SetText(corrente_.DATA ? zel::DateToStr(*corrente_.DATA) : "");
    NUMERO->SetText(corrente_.NUMERO);
    NOTE->SetText(corrente_.NOTE);
    TERMINATO->SetChecked(corrente_.TERMINATO == 1);
}

void TFContratti::NuovoClick() {
    if (idCli_ < 1 && idFor_ < 1) {
        MessaggioAttenzione("Nessun cliente o fornitore scelto ?");
        return;
    }
    // Starting from a fresh value also drops the key of the contract shown before, which the next
    // save would otherwise carry.
    corrente_ = TContratto{};
    corrente_.ID_CLI = idCli_;
    corrente_.ID_FOR = idFor_;
    for (TEdit* e : {CONTRATTO, DATA, NUMERO}) e->SetText("");
    NOTE->SetText("");
    TERMINATO->SetChecked(false);
}

void TFContratti::SalvaClick() {
    if (zel::Trim(CONTRATTO->Text()).empty()) return;
    corrente_.CONTRATTO = zel::Trim(CONTRATTO->Text());
    corrente_.NUMERO = zel::Trim(NUMERO->Text());
    corrente_.NOTE = NOTE->Text();
    corrente_.TERMINATO = TERMINATO->Checked() ? 1 : 0;
    // A blank box means no date, so the old one goes first. Text that TryStrToDate refuses ends
    // the save before the database is reached.
    corrente_.DATA.reset();
    if (zel::TDateTime d; !zel::Trim(DATA->Text()).empty()) {
        if (!zel::TryStrToDate(zel::Trim(DATA->Text()), d)) {
            MessaggioAttenzione("Data non valida: " + DATA->Text());
            return;
        }
        corrente_.DATA = d;
    }
    try {
        // Keeping the returned key lets a second save carry the same contract and gives
        // CancellaClick something to delete.
        corrente_.ID_CONTRATTI = SalvaContratto(amb_.Connessione(), corrente_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Contratto non salvato:\n") + e.what());
        return;
    }
    // The journal entries pick contracts from the shared list: the new one at once.
    if (TModuliCondivisi* m = ModuliCondivisi()) m->DatiComuni().CaricaContratti();
    Rinfresca();
}

void TFContratti::CancellaClick() {
    if (corrente_.ID_CONTRATTI < 1) return;
    if (!ConfermaScheda("Cancellare il contratto: " + corrente_.CONTRATTO + "\r\nper il " +
                        (idCli_ > 0 ? "Cliente: " : "Fornitore: ") + nome_ + "?"))
        return;
    if (!CancellaContratto(amb_.Connessione(), corrente_.ID_CONTRATTI)) {
        MessaggioAttenzione("Impossibile cancellare il contratto perchè assegnato a documenti");
        return;
    }
    // After the list is reread, NuovoClick takes the deleted contract out of the boxes and its key
    // out of corrente_.
    Rinfresca();
    NuovoClick();
}

void TFContratti::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
