#pragma once
// TPannelloRicerca: a generic search in its drop-down shape. Hung on a popup
// item of an edit repository or on a popup edit, it gives the drop-down its
// panel (field chooser, text box, results, settings button, status bar), its
// size from Ricerche.INI (section = the search's name, W and H) and the three
// drop-down events: the listing and the parents of the editor before it opens,
// the text box focused once open, the size kept when it closes.
#include <memory>
#include <string>

#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjRicerca.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"

namespace zelvora {

class TPannelloRicerca : public zel::ui::TPanel {
public:
    // `pop` is a TEditRepositoryItem or a TCustomPopupEdit; `fileIni` keeps the sizes.
    // The search outlives the panel.
    TPannelloRicerca(zel::ui::TComponent* AOwner, TRicerca& ricerca, zel::ui::TComponent* pop,
                     std::string fileIni);
    ~TPannelloRicerca() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RicercaPop.zfm

    zel::ui::TButton* innerBoton = nullptr;
    zel::ui::TComboBox* innerCAMPI = nullptr;
    zel::ui::TEdit* innerXXX = nullptr;
    zel::ui::TDataSource* DsRisultati = nullptr;
    zel::ui::TDBGrid* innerGrid = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;

    TRicerca& Ricerca() { return r_; }
    // A different size resizes the panel and is written to the INI file.
    void SetDimensioni(TDimensioniPop d);
    // The editor whose drop-down shows the panel now (nullptr when closed).
    zel::ui::TCustomPopupEdit* Editor() const { return editor_; }

    // The drop-down's events.
    void InitPopup(zel::ui::TObject* Sender, bool& Allow);
    void Popup(zel::ui::TObject* Sender);
    void CloseUp(zel::ui::TObject* Sender);
    // The form's handlers.
    void BotonClick();
    void CampiChange();
    void CampiKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void XXXKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void XXXKeyUp(zel::ui::Word& key, zel::ui::TShiftState shift);
    void GrigliaKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    // Enter in the grid or a click on a row: the key goes to the caller, the drop-down closes.
    void Seleziona();
    // Drops down editor `e` on a search of `testo`, the user's keys kept as its
    // starting text (a cell that takes its text before looking it up).
    void CercaTesto(zel::ui::TCustomPopupEdit* e, const std::string& testo);

    // Item mode: the search serves the cells of a grid of rows whose column has
    // this drop-down's popup item. A click opens the cell's editor at once; typing
    // in it searches after the pause, in the drop-down; the typed text, when the
    // editor writes it, is first resolved as an item code (CercaCodiceAAA) and the
    // row takes the item, otherwise the drop-down opens on the search and nothing is written.
    struct TOpzioniArticolo {
        int NcaretteriRicerca = 0;  // characters typed before a code is looked up
        int DecimaliQuantita = 3;
        bool RigheDocumento = false;  // serial numbers resolve too
    };
    void RicercaArticolo(zel::ui::TDBGrid* griglia, TOpzioniArticolo opz);
    // A search of the panel's own (freed with it), for windows that build their own.
    void Possiedi(std::unique_ptr<TRicerca> r) { propria_ = std::move(r); }

protected:
    void Notification(zel::ui::TComponent* c, zel::ui::TOperation op) override;

private:
    zel::ui::TPopupProperties* Proprieta();
    void ChiudiDropDown();
    void Scelte();
    void Colonne();
    void Stato();
    bool NostraColonna(const zel::ui::TColumn& c) const;
    void Ricorda(zel::ui::TObject* editor, const zel::ui::TColumn& c);
    void ScattoAAA();
    void CercaNelPop();
    std::unique_ptr<TRicerca> propria_;
    TRicerca& r_;
    zel::ui::TComponent* pop_;
    std::string fileIni_;
    TDimensioniPop dim_;
    zel::ui::TCustomPopupEdit* editor_ = nullptr;
    TRicerca::TNewRecord nuovo_;  // the caller's handler, wrapped while the panel lives
    bool inCreazione_ = true;
    zel::ui::TDBGrid* griglia_ = nullptr;
    zel::ui::TGridPopupEdit* innerPop_ = nullptr;
    std::string xxxAAA_;
    TOpzioniArticolo opz_;
};

}  // namespace zelvora
