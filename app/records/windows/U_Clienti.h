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
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_ContattiScheda.h"
#include "app/records/windows/U_LookupScheda.h"
#include "app/records/windows/U_PopupScheda.h"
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
    // The keys picked from the registries: VAT rate, currency, payment terms (and for
    // 30 days), price list and alternative.
    zel::ui::TComboBox *LkIva = nullptr, *LkValuta = nullptr, *LkPagamento = nullptr, *LkPagamento30 = nullptr,
                       *LkListino = nullptr, *LkListino2 = nullptr;
    // Bank, agent and carrier: their names, picked in the shared searches.
    zel::ui::TDBPopupEdit *BANCA = nullptr, *AGENTE = nullptr, *VETTORE = nullptr;

    TSchedaCliente& Regole() { return regole_; }

    void GruppoCambiato();
    void PivaUscita();
    void RagUscita();
    void NumesUscita();
    void PaginaClick(zel::ui::TObject* Sender);
    // The customer's contracts (the utility's "Contratti").
    void ContrattiClick();
    // "Utility cliente": the items sold to the customer, the customer's due dates, the
    // account card of its sub-account over the fiscal year and, when the workstation
    // keeps contracts, its contracts.
    void UtilityClick();
    // "Articoli acquistati dal cliente" (price-list page): the items bought, to add to its own list.
    void ArticoliAcquistatiClick();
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
    // Destinations, e-mails and phones: a row picked fills the boxes below its list;
    // "Modifica" writes the boxes back into that row, "Elimina" takes it away. All
    // of it is written, or deleted, by the customer's save.
    void NuovaDestinazione();
    void RigaDestinazioneClick();
    void ModificaDestinazione();
    void EliminaDestinazione();
    zel::ui::TEdit *DestIndi = nullptr, *DestLocalita = nullptr, *DestCap = nullptr, *DestProv = nullptr,
                   *DestNazione = nullptr, *DestCup = nullptr, *DestCig = nullptr, *DestNumDoc = nullptr,
                   *DestDataDoc = nullptr, *DestCodCoop = nullptr, *DestCodCliente = nullptr, *DestCodSocio = nullptr;
    zel::ui::TComboBox* DestTipoOrdine = nullptr;
    void RigaEmailClick();
    void ModificaEmailClick();
    void EliminaEmailClick();
    void RigaTelefonoClick();
    void ModificaTelefonoClick();
    void EliminaTelefonoClick();
    void EmailDoppioClick();
    // "+" ("Altri sconti"): shows or hides the customer's additional discount steps;
    // a step added or deleted is written at once.
    void AltriScontiClick();
    void AggiungiScontoClick();
    void EliminaScontoClick();
    zel::ui::TPanel* pnlSconti = nullptr;
    zel::ui::TListBox* lbSconti = nullptr;
    zel::ui::TEdit *edScontoSoglia = nullptr, *edSoglia = nullptr;
    // The credit light beside the name: 0 green, 1 yellow, 2 red, 255 no credit check.
    zel::ui::TImage* imgSemaforo = nullptr;
    // The page "Listino cliente".
    void CreaListinoClick();
    void CancellaListinoClick();
    void TuttiArticoliClick();
    // "Aggiungi articoli da categorie ": the category window over the customer's
    // own lists; the page reloads after its run.
    void ListiniCategorieClick();
    zel::ui::TButton* btnListiniCategorie = nullptr;
    void RigaListinoClick();
    void PrezzoListinoUscita(zel::ui::TObject* Sender);
    void CaricaListino();
    // "Codice EAN cliente": the code ranges; the photo page's "Apri" (the picture
    // dialog) and "Cancella".
    void CodiciClick();
    void ApriFotoClick();
    void CancellaFotoClick();
    // "Copia": the photo onto the clipboard; "Incolla": the clipboard's picture as the photo.
    void CopiaFotoClick();
    void IncollaFotoClick();
    zel::ui::TEdit* edFotoFile = nullptr;  // the photo's file name, shown

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;

private:
    void Riempi();
    // False when a typed number cannot be read (the user was told).
    bool Raccogli();
    void Testata();
    bool InModifica() const { return frmStato() == stEdit || frmStato() == stInsert; }
    void MostraDestinazioni();
    // The destination boxes from a row, and back.
    void CaselleDestinazione(const rDESTINAS& d);
    void MostraSconti();
    void MostraSemaforo(int k);
    std::unique_ptr<TEmailScheda> email_;
    std::unique_ptr<TTelefoniScheda> telefoni_;
    std::vector<TScontoSoglia> sconti_;
    int semaforo_ = 255;
    void DaCaselleDestinazione(rDESTINAS& d);
    TSchedaCliente regole_;
    std::vector<TGruppoConto> gruppi_;
    std::unique_ptr<TAggiuntiviScheda> aggiuntivi_;
    std::vector<TRigaListinoCliente> listino_;
    bool riempie_ = false;
    std::unique_ptr<TLookupScheda> lkIva_, lkValuta_, lkPagamento_, lkPagamento30_, lkListino_, lkListino2_;
    std::unique_ptr<TPopupScheda> popBanca_, popAgente_, popVettore_;
};

// A payment term or VAT rate typed in a card's drop-down that no row has: asks the
// shared lookups' question and on OK opens its card in insert state with the text
// as description, modal. The new key; 0 when nothing was saved.
int NuovoPagamento(const std::string& testo);
int NuovaAliquotaIva(const std::string& testo);
// A currency typed on the customer card that no row has: asks, then the currency
// card in insert state with the text as its name, modal. The new key; 0 when none.
int NuovaValuta(const std::string& testo);

// The quick insert of a search that found nothing: the card of that kind in insert
// state with the typed text, modal; the new key goes into the request's dataset.
void ApriSchedaAnagrafica(const TRichiestaScheda& r);

}  // namespace zelvora
