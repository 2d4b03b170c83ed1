#pragma once
// The item card's lookup windows, thin over U_RicercheArticolo: the search by
// storage location and the experimental search (both show the chosen item in the
// item card) and what an item was bought from suppliers. Read-only.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_RicercheArticolo.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFUbicazRicerca : public TShapedForm {
public:
    TFUbicazRicerca(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFUbicazRicerca() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FUbicazRicerca.zfm

    zel::ui::TEdit* Serch = nullptr;
    zel::ui::TTimer* T = nullptr;
    zel::ui::TDataSource* DsD = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    void SerchKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void SerchKeyUp(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void TTimer();
    void GrigliaKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);
    // Runs the search for the typed text.
    void Cerca();
    // The focused row's item in the item card (when open); this window stays open.
    void MostraArticolo();

private:
    TAmbienteMagazzino amb_;
    zel::db::Dataset d_;
};

class TFAcquistatoDaFornitori : public TShapedForm {
public:
    TFAcquistatoDaFornitori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFAcquistatoDaFornitori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAcquistatoDaFornitori.zfm

    zel::ui::TLabel* Articolo = nullptr;
    zel::ui::TDataSource* DsCarichi = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    int FID_AAA = 0;

    // Keeps the item and reloads its loads.
    void Apri(int ID_AAA);
    void FormShow();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteMagazzino amb_;
    bool connesso_ = false;
    zel::db::Dataset carichi_;
};

class TFRicercaArticoliElabolata : public TShapedForm {
public:
    TFRicercaArticoliElabolata(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRicercaArticoliElabolata() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRicercaArticoliElabolata.zfm

    zel::ui::TEdit* cxXXX = nullptr;
    zel::ui::TComboBox *cxMARCA = nullptr, *cxFornitore = nullptr;
    zel::ui::TCheckBox* cxAttiva = nullptr;
    zel::ui::TTreeList* Categorie = nullptr;
    zel::ui::TEdit* cxNumero = nullptr;  // rows read per packet once changed; 0: every row
    zel::ui::TTimer* TD = nullptr;
    zel::ui::TDataSource* DsRisultato = nullptr;
    zel::ui::TDBGrid* cxGRisultato = nullptr;
    ZelBitBtn *cxOk = nullptr, *cxAnnulla = nullptr;

    void cxXXXKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxXXXKeyUp(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void TDTimer();
    void cxMARCAChange();
    void cxAttivaClick();
    void cxNumeroChange();
    void cxGRisultatoKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxOkClick();
    void cxAnnullaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);
    // Runs the search with the text and the filters set.
    void Cerca();
    int nRisultato() const { return nRisultato_; }

private:
    // Appends up to `quante` rows (0: all) of the search set by Cerca; how many came.
    int Leggi(int quante);
    TAmbienteMagazzino amb_;
    zel::db::Dataset risultato_;
    std::vector<int> marche_, fornitori_;  // keys of the lists' entries after "(tutti)"
    TFiltroArticoli filtro_;
    int letti_ = 0;
    // Until the user changes the packet size every row is read at once.
    int nRisultato_ = 100;
    bool aPacchetti_ = false;
};

}  // namespace zelvora
