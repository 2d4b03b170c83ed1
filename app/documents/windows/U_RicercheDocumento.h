#pragma once
// The editor's searches: TFRicercaDocAcc ("Ricerca documenti di vendita": documents
// by head and row criteria, the chosen one into the editor) and
// TFRicercaDestinazione ("Ricerca Destinazione": a customer's goods destinations,
// the chosen one into the editor's head or into the document search's filter).
#include <functional>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_RicercaDocumenti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDocumentiAccompagnatori;

// Registers both searches with the window registry.
void RegistraRicercheDocumento();

class TFRicercaDestinazione : public TShapedForm {
public:
    TFRicercaDestinazione(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRicercaDestinazione() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RicercaDestinazione.zfm

    zel::ui::TComboBox* Campo = nullptr;
    zel::ui::TEdit* Testo = nullptr;
    zel::ui::TDataSource* DsDestinazioni = nullptr;
    zel::ui::TDBGrid* Lista = nullptr;
    ZelBitBtn *BtnInserisci = nullptr, *BtnAnnulla = nullptr;
    // Typing restarts it; the search runs when it fires.
    zel::ui::TTimer* TimerCerca = nullptr;

    // The customer whose destinations are listed (searched at once with no text)
    // and what a choice does.
    void Prepara(int ID_CLI, std::function<void(const TDestinazioneTrovata&)> scelta);
    void TestoChange();
    void TimerCercaTimer(zel::ui::TObject* Sender);
    void InserisciClick();
    void AnnullaClick();
    void FormClose(zel::ui::TCloseAction& Action);
    zel::db::Dataset& Destinazioni() { return dest_; }

private:
    void Cerca();
    TAmbienteRecord amb_;
    int cliente_ = 0;
    std::function<void(const TDestinazioneTrovata&)> scelta_;
    std::vector<TDestinazioneTrovata> trovate_;
    zel::db::Dataset dest_;
};

class TFRicercaDocAcc : public TShapedForm {
public:
    TFRicercaDocAcc(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRicercaDocAcc() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RicercaDocAcc.zfm

    zel::ui::TDBPopupEdit *CLIENTE = nullptr, *AGENTE = nullptr, *ARTICOLO = nullptr;
    zel::ui::TLabel *RAGCLIENTE = nullptr, *TOTALE = nullptr;
    zel::ui::TEdit *LOTTO = nullptr, *NUMDOC = nullptr, *ALFADOC = nullptr, *DATDOC = nullptr, *NUMORD = nullptr,
                   *ALFAORD = nullptr, *DATORD = nullptr, *COMM = nullptr;
    zel::ui::TComboBox *TIPODOC = nullptr, *NOMEDOC = nullptr, *SERIE = nullptr;
    zel::ui::TMemo* DESTINAZIONE = nullptr;
    ZelBitBtn *BtnDestinazione = nullptr, *BtnCancellaDestinazione = nullptr, *BtnEsporta = nullptr;
    zel::ui::TCheckBox* chkRimani = nullptr;
    zel::ui::TDataSource *DsFiltro = nullptr, *DsRisultato = nullptr;
    zel::ui::TDBGrid* Risultato = nullptr;

    // The editor the chosen document goes into.
    void SetEditor(TFDocumentiAccompagnatori* e) { editor_ = e; }
    void CriterioChange();
    void DestinazioneClick();
    void CancellaDestinazioneClick();
    // The result grid to a file ("Ricerca documenti").
    void EsportaClick();
    // "<<<" (or Enter) on a result row.
    void VaiClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Filtro() { return filtro_; }
    // Documents read per page; the next page comes when the cursor reaches the last row.
    static constexpr int kPagina = 50;

private:
    void Cerca();
    // The next page of the current search (after the date window's documents, the older ones).
    void AltraPagina();
    void ClienteScelto();
    TAmbienteRecord amb_;
    TFDocumentiAccompagnatori* editor_ = nullptr;
    zel::db::Dataset filtro_, trovati_;
    std::vector<int> tipi_, nomi_, serie_;
    int idDes_ = 0;
    bool carica_ = false;
    TFiltroDocumenti cercato_;  // the current search (with the date window while it lasts)
    int letti_ = 0;             // documents of the current search read so far
    bool finiti_ = true;        // the current search has no more documents
    bool inPagina_ = false;     // a page is being read
    zel::Currency totale_;
};

}  // namespace zelvora
