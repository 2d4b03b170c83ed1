/*
 * Declares two windows that keep their rows in in-memory datasets of their own and reach the
 * database only through the connection passed to them. The public control pointers are filled when
 * the constructor loads the layout, the public methods are its event handlers, and the private
 * ones load, empty or synchronise the datasets.
 */
#pragma once
// The retail network's receipt checks, from the document settings' buttons:
// TFVerdaliaDoppi ("Documenti doppi Verdalia": a day's receipts that look entered
// twice, one of each pair marked and deleted) and TFVerdaliaControlli ("Verdalia
// Controlli": the day's receipts against the registers' closures and by
// category, the fiscal closures, the registers' codes at the loyalty service).
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_ShoppingPlus.h"
#include "app/pos/U_VerdaliaControlli.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TSQLConnection;

// Registers both windows by class name.
void RegistraFinestreVerdalia();

class TFVerdaliaDoppi : public TShapedForm {
public:
    // The window keeps a reference to dati, so the connection must outlive it. Of oggi only the
    // day is used, as the initial date.
    TFVerdaliaDoppi(zel::ui::TComponent* AOwner, TSQLConnection& dati, zel::TDateTime oggi);
    ~TFVerdaliaDoppi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_VerdaliaDoppi.zfm

    // Null until LoadForm has run in the constructor.
    zel::ui::TDataSource *DsDoppi = nullptr, *DsRighe = nullptr;
    zel::ui::TDateTimePicker* Giorno = nullptr;
    zel::ui::TButton *cxApri = nullptr, *cxCancella = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TLabel* lblStato = nullptr;
    zel::ui::TDBGrid *GrigliaDoppi = nullptr, *GrigliaRighe = nullptr;

    zel::db::Dataset& Doppi() { return doppi_; }
    zel::db::Dataset& Righe() { return righe_; }
    const TSceltaDoppi& Scelta() const { return scelta_; }
    // Counts the marks in coppie_, not in the grid's dataset.
    int Segnati() const;

    void GiornoChange();
    void cxApriClick();
    void cxCancellaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraDoppi();
    void CaricaRighe();
    void DelCambiato(zel::db::Field f);
    void ApriDocumento();

    TSQLConnection& dati_;
    // The search result; RIGA in doppi_ is the index here plus one.
    std::vector<TDoppioVerdalia> coppie_;
    // Must be reset whenever coppie_ is cleared or its marked rows are deleted.
    TSceltaDoppi scelta_;
    // True while code changes doppi_; DelCambiato then ignores the change.
    bool carica_ = false;
    zel::db::Dataset doppi_, righe_;
};

class TFVerdaliaControlli : public TShapedForm {
public:
    TFVerdaliaControlli(zel::ui::TComponent* AOwner, TSQLConnection& dati, zel::TDateTime oggi);
    ~TFVerdaliaControlli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_VerdaliaControlli.zfm

    zel::ui::TDataSource *DsImporti = nullptr, *DsCategorie = nullptr, *DsChiusure = nullptr, *DsCasse = nullptr;
    // Their Down state decides which panel PaginaClick shows.
    zel::ui::TSpeedButton *btnConfronto = nullptr, *btnChiusure = nullptr, *btnCodici = nullptr;
    zel::ui::TPanel *PagConfronto = nullptr, *PagChiusure = nullptr, *PagCodici = nullptr;
    zel::ui::TDateTimePicker* Giorno = nullptr;
    zel::ui::TButton *btnRicerca = nullptr, *btnRicercaCategorie = nullptr, *btnAggiungi = nullptr,
                     *btnModifica = nullptr, *btnCancella = nullptr;
    zel::ui::TDBGrid *GrigliaImporti = nullptr, *GrigliaCategorie = nullptr, *GrigliaChiusure = nullptr,
                     *GrigliaCasse = nullptr;

    zel::db::Dataset& Importi() { return importi_; }
    zel::db::Dataset& Categorie() { return categorie_; }
    zel::db::Dataset& Chiusure() { return chiusure_; }
    zel::db::Dataset& Casse() { return casse_; }

    void PaginaClick();
    void btnRicercaClick();
    void btnRicercaCategorieClick();
    void btnAggiungiClick();
    void btnModificaClick();
    void btnCancellaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void ApriChiusure();
    void ApriCasse();
    // Saves a pending code before emptying the dataset.
    void ChiudiCasse();
    // Takes -1 for a new closure.
    void ApriChiusura(int ID);

    TSQLConnection& dati_;
    // True while casse_ is filled or emptied by code, so AfterPost writes nothing.
    bool carica_ = false;
    // Only casse_ has a handler that writes its rows back.
    zel::db::Dataset importi_, categorie_, chiusure_, casse_;
};

}  // namespace zelvora
