#pragma once
// Bills of materials on screen: the item card's page (TDistBase: rows written at
// once, the item's purchase price following their cost, the tree, the copy from
// another item), the copy picker TFArticoloDistinta, the list of every bill
// TFArticoliDistintaBase and the component-shortage window TFAllarmeDistinta.
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_DistintaBase.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFArticoli;
class TPannelloRicerca;

// The "Distinta base" page of the item card; its controls are the form's, found by name.
class TDistBase {
public:
    TDistBase(TFArticoli& form, const TAmbienteMagazzino& amb);
    // The item shown changed: its kind, flags and rows.
    void Mostra();
    // Appends rows read from another item's bill; the price follows. Returns how many.
    int AccodaDistinta(int sorgente);
    // The table view's rows, for the windows around it.
    const std::vector<TRigaDistinta>& Righe() const { return righe_; }
    zel::db::Dataset& Dataset() { return ds_; }
    // The item search of the rows' item cell (none without the shared searches).
    TPannelloRicerca* RicercaComponenti() const { return ricerca_; }

    void AggiungiClick();
    void CancellaClick();
    void CopiaClick();
    void VistaTabellareClick();
    void VistaAlberoClick();
    // The "Figli" cell's drop-down: the row's component as a tree (false: no row).
    bool FigliPopup();

private:
    int Articolo() const;
    void Carica();           // rows from the database into the grid
    void CostoNellArticolo();  // the item's ACQ takes the rows' cost when it differs
    void CambiaComponenteRiga(int componente);  // the current row's component, written at once
    void MostraAlbero(int ID_AAA);
    void RiempiAlbero(zel::ui::TTreeList& albero, int ID_AAA);
    bool Scrivi(const std::function<void(zel::db::Transaction&)>& f);
    void Avvisa(const std::string& t) const;
    TFArticoli& form_;
    TAmbienteMagazzino amb_;
    zel::db::Dataset ds_, scelta_;
    std::vector<TRigaDistinta> righe_;
    bool carica_ = false;
    zel::ui::TComboBox* tipo_ = nullptr;
    zel::ui::TCheckBox *dettagl_ = nullptr, *pDettagl_ = nullptr;
    zel::ui::TEdit* quan_ = nullptr;
    zel::ui::TDBGrid* griglia_ = nullptr;
    zel::ui::TTreeList *albero_ = nullptr, *alberoFigli_ = nullptr;
    zel::ui::TLabel *totQuan_ = nullptr, *totCosto_ = nullptr;
    zel::ui::TSpeedButton *vistaTabellare_ = nullptr, *vistaAlbero_ = nullptr;
    TPannelloRicerca* ricerca_ = nullptr;  // the item search of the rows' item cell, owned by the form
};

// The bill-of-materials picker: "Articoli" copies a bill into the item card;
// "Produzione" fills the older production window with the bill's leaves for a quantity.
class TFArticoloDistinta : public TShapedForm {
public:
    TFArticoloDistinta(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoloDistinta.zfm

    zel::ui::TLabel *Messaggio = nullptr, *LabQuantita = nullptr;
    zel::ui::TComboBox* Articolo = nullptr;
    zel::ui::TEdit* Quantita = nullptr;
    zel::ui::TTreeList* Albero = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    bool Bloccante = true;  // "Produzione": a short component keeps the picker open

    // "Articoli" or "Produzione": what OK does.
    void Formatta(const std::string& chiamante);
    // "Produzione": the item and quantity to fill in.
    void Prepara(int ID_AAA, zel::Currency quantita);
    // The leaves for the quantity into the production window; false when nothing was done.
    bool OkProduzione();
    void ArticoloChange();
    void OkClick();
    void AnnullaClick();
    void OkArticolo();
    int Scelto() const;

private:
    TAmbienteMagazzino amb_;
    std::string chiamante_;
    std::vector<TPadreDistinta> padri_;
};

// "Articoli con distinta base": every bill as a tree; "<<<" shows the row's item in the card.
class TFArticoliDistintaBase : public TShapedForm {
public:
    TFArticoliDistintaBase(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoliDistintaBase.zfm

    zel::ui::TTreeList* Albero = nullptr;
    void Carica();
    void MostraArticolo(zel::ui::TTreeListNode* n);

private:
    TAmbienteMagazzino amb_;
    std::vector<TVoceDistinte> voci_;
};

// The component-shortage window the sales editor calls for an item heading a bill.
class TFAllarmeDistinta : public TShapedForm {
public:
    TFAllarmeDistinta(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAllarmeDistinta.zfm

    zel::ui::TLabel* Messaggio = nullptr;
    zel::ui::TTreeList* Albero = nullptr;
    ZelBitBtn* BtnChiudi = nullptr;

    // Shown modally when a component is short; closed otherwise.
    void VerificaGiacenza(int ID_AAA, long double quantita);
    const std::vector<TNodoDistinta>& Nodi() const { return nodi_; }
    bool Allarme() const { return allarme_; }
    void ChiudiClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

private:
    TAmbienteMagazzino amb_;
    std::vector<TNodoDistinta> nodi_;
    bool allarme_ = false;
};

}  // namespace zelvora
