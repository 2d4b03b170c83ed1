#pragma once
// TFClienti: the customer card over TSchedaCliente. The main window opens it as
// "TFClienti"; a quick insert from a search opens a card of its own in insert
// state and gets the new key back (ApriSchedaAnagrafica).
#include <memory>
#include <vector>

#include "app/records/U_Comuni.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/U_ListinoCliente.h"
#include "app/records/U_SchedaCliente.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFClienti : public TSchedaBase {
public:
    TFClienti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Clienti.zfm

    zel::ui::TComboBox *cbGruppo = nullptr, *NAZIONE = nullptr;
    zel::ui::TEdit *CodiceCliente = nullptr, *RAG = nullptr, *INDI = nullptr, *LOCALITA = nullptr, *CAP = nullptr,
                   *PROV = nullptr, *CFIS = nullptr, *PIVA = nullptr, *SCONTO = nullptr, *MAFAT = nullptr,
                   *CODC = nullptr, *DATES = nullptr, *NUMES = nullptr, *PROTES = nullptr, *ESENZIONE_DATA = nullptr,
                   *ESENZIONE_PROTOCOLLO = nullptr, *PW_EMAIL = nullptr, *DestRag = nullptr, *DestSdi = nullptr;
    zel::ui::TCheckBox *RAGGB = nullptr, *ALARM = nullptr, *ALARMPN = nullptr;
    zel::ui::TMemo* MEMORAN = nullptr;
    zel::ui::TListBox *lbEmail = nullptr, *lbTelefoni = nullptr, *lbDestinazioni = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TScrollBox* sbAggiuntivi = nullptr;
    zel::ui::TImage* imgFoto = nullptr;
    zel::ui::TListBox* lbListino = nullptr;
    zel::ui::TEdit *edRS = nullptr, *edPrezzo = nullptr, *edIvato = nullptr;
    zel::ui::TButton *btnCreaListino = nullptr, *btnCancellaListino = nullptr, *btnTuttiArticoli = nullptr;

    TSchedaCliente& Regole() { return regole_; }

    void GruppoCambiato();
    void PivaUscita();
    void RagUscita();
    void NumesUscita();
    void PaginaClick(zel::ui::TObject* Sender);
    // The subject's contracts.
    void ContrattiClick();
    // "Utility cliente": the items bought, the customer's due dates.
    void UtilityClick();
    // Every extra-data row of the customer.
    void UnoAMoltiClick();
    // The captions of the user fields from the database settings.
    void EtichetteAggiuntive();
    zel::ui::TEdit *CHAR1 = nullptr, *CHAR2 = nullptr, *CHAR3 = nullptr, *NUMERIC1 = nullptr, *DATA1 = nullptr,
                   *DATA2 = nullptr;
    zel::ui::TCheckBox *LOGIC1 = nullptr, *LOGIC2 = nullptr;
    zel::ui::TMemo *MEM1 = nullptr, *MEM2 = nullptr;
    // A new e-mail or telephone row, written with the customer.
    void AggiungiEmailClick();
    void AggiungiTelefonoClick();
    zel::ui::TEdit *edEmail = nullptr, *edEmailDes = nullptr, *edTelTipo = nullptr, *edTelNum = nullptr;
    zel::ui::TComboBox* cbUtility = nullptr;
    void NuovaDestinazione();
    void EmailDoppioClick();
    // The page "Listino cliente".
    void CreaListinoClick();
    void CancellaListinoClick();
    void TuttiArticoliClick();
    void RigaListinoClick();
    void PrezzoListinoUscita(zel::ui::TObject* Sender);
    void CaricaListino();
    // "Codice EAN cliente": the code ranges; the photo page's "Apri" and "Cancella".
    void CodiciClick();
    void ApriFotoClick();
    void CancellaFotoClick();
    zel::ui::TEdit* edFotoFile = nullptr;

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;

private:
    void Riempi();
    void Raccogli();
    void Testata();
    void CostruisciAggiuntivi();
    TSchedaCliente regole_;
    std::vector<TGruppoConto> gruppi_;
    std::vector<TColonnaAggiuntiva> aggiuntivi_;
    std::vector<zel::ui::TEdit*> editAggiuntivi_;
    std::vector<TRigaListinoCliente> listino_;
    bool riempie_ = false;
};

// The quick insert of a search that found nothing: the card of that kind in insert
// state with the typed text, modal; the new key goes into the request's dataset.
void ApriSchedaAnagrafica(const TRichiestaScheda& r);

}  // namespace zelvora
