#pragma once
// TFCassettoArticoli ("Opzioni articoli"): the defaults of new items, each
// written at once to its column of AAA_DEFAULT (an unchanged value writes nothing).
#include <functional>
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoArticoli : public TShapedForm {
public:
    TFCassettoArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCassettoArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCassettoArticoli.zfm

    // The pages, chosen with the latching buttons (the tabs are hidden).
    zel::ui::TSpeedButton *BtnCampi = nullptr, *BtnValori = nullptr, *BtnMagazzini = nullptr, *BtnListini = nullptr,
                          *BtnVarianti = nullptr, *BtnUM = nullptr, *BtnMarca = nullptr, *BtnVarie = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagCampi = nullptr, *PagValori = nullptr, *PagMagazzini = nullptr, *PagListini = nullptr,
                       *PagVarianti = nullptr, *PagUM = nullptr, *PagMarca = nullptr, *PagVarie = nullptr;
    void MostraPagina(zel::ui::TTabSheet* p);
    void BtnCampiClick() { MostraPagina(PagCampi); }
    void BtnValoriClick() { MostraPagina(PagValori); }
    void BtnMagazziniClick() { MostraPagina(PagMagazzini); }
    void BtnListiniClick() { MostraPagina(PagListini); }
    void BtnVariantiClick() { MostraPagina(PagVarianti); }
    void BtnUMClick() { MostraPagina(PagUM); }
    void BtnMarcaClick() { MostraPagina(PagMarca); }
    void BtnVarieClick() { MostraPagina(PagVarie); }

    // VAT rate, unit, currency and warehouse picked by name from the shared lists.
    zel::ui::TDataSource* DsValori = nullptr;
    zel::ui::TLookupEdit *ID_IVA = nullptr, *ID_UM = nullptr, *ID_VAL = nullptr, *ID_M = nullptr;
    zel::ui::TEdit* PREFISSO_EAN = nullptr;
    zel::ui::TComboBox* RIC_SCO = nullptr;
    zel::ui::TCheckBox* CODICE_AUTOMATICO = nullptr;

    // Captions of the item card's extra fields, kept in the company's settings.
    zel::ui::TEdit *AAA_CHAR1 = nullptr, *AAA_CHAR2 = nullptr, *AAA_CHAR3 = nullptr, *AAA_LOGIC1 = nullptr,
                   *AAA_LOGIC2 = nullptr, *AAA_NUMERIC = nullptr, *AAA_DATA1 = nullptr, *AAA_DATA2 = nullptr;
    // A caption changed: stored, and the open item card shows it at once.
    void CampoExit();

    // Any default changed: the setters write the values that differ.
    void ValoreExit();

    // "Nome listini": the lists, each row written when posted (a flag CASSA, ECOM
    // or ACQ set is cleared on the others), deleted with "X", and rows for many
    // items at once.
    zel::ui::TCheckBox* VisualizzaClienti = nullptr;
    zel::ui::TLabel* LabAttendere = nullptr;
    zel::ui::TDataSource* DsListini = nullptr;
    zel::ui::TDBGrid* GrigliaListini = nullptr;
    zel::ui::TButton *BtnNuovoListino = nullptr, *BtnCancellaListino = nullptr, *BtnNewCassa = nullptr,
                     *BtnTuttiArticoli = nullptr, *BtnPerCategoria = nullptr, *BtnPerFornitore = nullptr;
    void CaricaListini();
    void VisualizzaClientiClick();
    void NuovoListinoClick();
    void CancellaListinoClick();
    void NewCassaClick();
    void TuttiArticoliClick();
    void PerCategoriaClick();
    void PerFornitoreClick();
    // "Avvia utility provvigioni articoli": commissions by category.
    zel::ui::TButton* BtnProvvigioni = nullptr;
    void ProvvigioniClick();
    // The one-shot tools: item numbers renumbered; every item's EAN-13 built from
    // the prefix and its key, or the 12-digit codes completed (each asked first and
    // run after the unattended backup). Each runs in one transaction.
    zel::ui::TButton *BtnNumerazioneOld = nullptr, *BtnNumerazioneSenzaBuchi = nullptr, *BtnCreaEan13 = nullptr,
                     *BtnCalcolaEan13 = nullptr;
    void NumerazioneOldClick();
    void NumerazioneSenzaBuchiClick();
    void CreaEan13Click();
    void CalcolaEan13Click();

    // "Varianti": size types, the sizes of the current type, colours and other
    // values; each row stored when posted and deleted with "X" unless in use.
    zel::ui::TDataSource *DsTipiTaglia = nullptr, *DsTaglie = nullptr, *DsColori = nullptr, *DsAltro = nullptr;
    zel::ui::TDBGrid *GrigliaTipiTaglia = nullptr, *GrigliaTaglie = nullptr, *GrigliaColori = nullptr,
                     *GrigliaAltro = nullptr;
    zel::ui::TButton *BtnNuovoTipoTaglia = nullptr, *BtnCancellaTipoTaglia = nullptr, *BtnNuovaTaglia = nullptr,
                     *BtnCancellaTaglia = nullptr, *BtnNuovoColore = nullptr, *BtnCancellaColore = nullptr,
                     *BtnNuovoAltro = nullptr, *BtnCancellaAltro = nullptr;
    void CaricaVarianti();
    // The current colour's background picture: loaded from a picture file or
    // cleared, stored at once.
    zel::ui::TImage* ImgSfondo = nullptr;
    zel::ui::TButton *BtnSfondo = nullptr, *BtnCancellaSfondo = nullptr;
    void SfondoClick();
    void CancellaSfondoClick();
    void NuovoTipoTagliaClick() { NuovaVariante(0); }
    void CancellaTipoTagliaClick() { CancellaVariante(0); }
    void NuovaTagliaClick() { NuovaVariante(1); }
    void CancellaTagliaClick() { CancellaVariante(1); }
    void NuovoColoreClick() { NuovaVariante(2); }
    void CancellaColoreClick() { CancellaVariante(2); }
    void NuovoAltroClick() { NuovaVariante(3); }
    void CancellaAltroClick() { CancellaVariante(3); }

    // "Unità di misura": the units, each row stored when posted; the base unit is
    // picked among the units, one still in use is never deleted.
    zel::ui::TDataSource* DsUM = nullptr;
    zel::ui::TDBGrid* GrigliaUM = nullptr;
    zel::ui::TButton *BtnNuovaUM = nullptr, *BtnCancellaUM = nullptr;
    void CaricaUM();
    void NuovaUMClick();
    void CancellaUMClick();

    // Closing stores what is still typed and lets the other windows see the
    // changed lists; the drawer is freed.
    void FormClose(zel::ui::TCloseAction& Action);

    // "Marca/stagione": brands and seasons, stored as the variant tables are.
    zel::ui::TDataSource *DsMarche = nullptr, *DsStagioni = nullptr;
    zel::ui::TDBGrid *GrigliaMarche = nullptr, *GrigliaStagioni = nullptr;
    zel::ui::TButton *BtnNuovaMarca = nullptr, *BtnCancellaMarca = nullptr, *BtnNuovaStagione = nullptr,
                     *BtnCancellaStagione = nullptr;
    void CaricaMarche();
    void NuovaMarcaClick();
    void CancellaMarcaClick();
    void NuovaStagioneClick();
    void CancellaStagioneClick();

    // "Magazzini": the warehouses, each row stored when posted; one still in use
    // is never deleted.
    zel::ui::TDataSource* DsMagazzini = nullptr;
    zel::ui::TDBGrid* GrigliaMagazzini = nullptr;
    zel::ui::TButton *BtnNuovoMagazzino = nullptr, *BtnCancellaMagazzino = nullptr;
    void CaricaMagazzini();
    void NuovoMagazzinoClick();
    void CancellaMagazzinoClick();

private:
    void SalvaUMRiga(zel::db::Dataset& d);
    zel::db::Dataset um_;
    zel::ui::TEditRepositoryImageComboBoxItem* basiUM_ = nullptr;  // the units, as base units
    void SalvaMagazzinoRiga(zel::db::Dataset& d);
    zel::db::Dataset magazzini_;
    void SalvaMarcaStagione(bool marca, zel::db::Dataset& d);
    zel::db::Dataset marche_, stagioni_;
    void NuovaVariante(int tabella);
    void CancellaVariante(int tabella);
    void SalvaVariante(int tabella, zel::db::Dataset& d);
    void CaricaTabellaVariante(int tabella);
    void MostraSfondo();
    zel::db::Dataset varianti_[4];  // size types, sizes, colours, other values
    bool caricaVarianti_ = false;
    void Numerazione(bool senzaBuchi);
    void StrumentoEan13(const std::string& domanda, const std::function<void(zel::db::Transaction&)>& lavoro);
    void SalvaListino(zel::db::Dataset& d);
    zel::db::Dataset listini_;
    bool caricaListini_ = false;
    TAmbienteMagazzino amb_;
    std::unique_ptr<TDefaultArticoli> default_;
    zel::db::Dataset valori_;  // ID_IVA, ID_UM, ID_VAL, ID_M as picked
    bool apertura_ = true;
};

}  // namespace zelvora
