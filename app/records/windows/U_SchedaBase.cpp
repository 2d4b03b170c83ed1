#include "app/records/windows/U_SchedaBase.h"

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

bool ConfermaScheda(const std::string& domanda) {
    return DialogoMessaggio("Attenzione !", domanda, 0, "OK", "Annulla") == 1;
}

TSchedaBase::TSchedaBase(TComponent* AOwner) : TShapedForm(AOwner) {}

TSchedaBase::~TSchedaBase() {
    if (NAV) {
        NAV->S->SetDataSet(nullptr);
        NAV->CDS = nullptr;
    }
}

void TSchedaBase::Prepara(const TAmbienteRecord& amb, const std::string& tabella, const std::string& chiave) {
    amb_ = amb;
    NAV = new TNAV(this);
    NAV->SetParent(this);
    NAV->SetAlign(alTop);
    NAV->SetHeight(40);
    cds_ = std::make_unique<TCdsChiave>(amb_.Connessione(), "select " + chiave + " from " + tabella + " where " +
                                                                 chiave + " = :ID",
                                        "ID");
    NAV->CDS = cds_.get();
    NAV->S->SetDataSet(&cds_->Data());
    NAV->Dati = &amb_.Connessione().Connessione();
    NAV->NAVtabella = tabella;
    NAV->NAVid = chiave;
    NAV->cancellati = true;
    NAV->Numero = true;
    if (FormMain) NAV->Bmp = FormMain->ZelBmp();
    // The navigator moves by reopening the key query: the card follows it.
    NAV->S->OnDataChange = [this](TObject*) {
        if (!carica_ && stato_ == stBrowse) Mostra(Chiave());
    };
    NAV->new_->OnClick = [this](TObject*) { Inserimento(); };
    NAV->Edit->OnClick = [this](TObject*) { Modifica(); };
    NAV->Salva->OnClick = [this](TObject*) { Salvataggio(); };
    NAV->cancella->OnClick = [this](TObject*) { Cancellazione(); };
    SetfrmStato(stBrowse);
    NAV->CaricaBmp();
    NAV->Max();
    NAV->apertura();
    Mostra(Chiave());
}

int TSchedaBase::Chiave() const {
    if (!cds_ || !cds_->Active() || cds_->Data().IsEmpty()) return 0;
    return static_cast<int>(cds_->Data().Fields(0).AsLargeInt());
}

void TSchedaBase::SetfrmStato(TStato s) {
    stato_ = s;
    StatoCambiato();
}

void TSchedaBase::StatoCambiato() {
    const bool browse = stato_ == stBrowse || stato_ == stClose;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c == NAV || (NAV && c->Owner() == NAV)) continue;
        if (auto* e = dynamic_cast<TCustomEdit*>(c)) {
            if (e->Tag() != 1) e->SetReadOnly(browse);  // Tag 1: never typed into
        } else if (auto* cb = dynamic_cast<TComboBox*>(c)) {
            cb->SetEnabled(!browse);
        } else if (auto* ck = dynamic_cast<TCheckBox*>(c)) {
            ck->SetEnabled(!browse);
        }
    }
}

void TSchedaBase::Inserimento() {
    NAV->Modifica();
    SetfrmStato(stInsert);
    NuovoRecord();
}

void TSchedaBase::Modifica() {
    const int k = Chiave();
    if (k < 1) {
        Inserimento();
        return;
    }
    if (!Modificabile(k)) return;
    NAV->Modifica();
    SetfrmStato(stEdit);
}

void TSchedaBase::Salvataggio() {
    const bool ins = stato_ == stInsert;
    if (stato_ != stEdit && !ins) return;
    const int k = SalvaRecord(ins);
    if (k < 0) return;  // the failure was shown; the card stays in edit
    NAV->Naviga();
    carica_ = true;
    if (k > 0) {
        cds_->ApriChiave(k);
    } else {
        cds_->Close();
        NAV->apertura();
    }
    carica_ = false;
    SetfrmStato(stBrowse);
    Mostra(k > 0 ? k : 0);
    if (ds && !idRisultato.empty()) {
        if (k > 0) {
            if (ds->State() != zel::db::DataSetState::Edit && ds->State() != zel::db::DataSetState::Insert) ds->Edit();
            ds->FieldByName(idRisultato).SetValue(zel::db::Value(k));
        }
        SetModalResult(k > 0 ? mrOk : mrCancel);
        Close();
    }
}

void TSchedaBase::Cancellazione() {
    const int k = Chiave();
    if (k < 1 || stato_ != stBrowse || !Cancellabile(k)) return;
    if (!ConfermaScheda(DomandaCancella())) return;
    CancellaRecord(k);
    NAV->spostaCancellato(k);
    NAV->Naviga();
    Mostra(Chiave());
}

void TSchedaBase::TastoGiu(Word& Key, TShiftState Shift) { NavTastoPremuto(Key, Shift, NAV, this); }
void TSchedaBase::TastoSu(Word& Key, TShiftState Shift) { NavTastoRilasciato(Key, Shift, NAV, this); }
void TSchedaBase::PuoChiudere(bool& CanClose) {
    CanClose = (ds && !idRisultato.empty()) || FormChiudibile(stato_);
}

}  // namespace zelvora
