#pragma once
// TFPianoDeiConti "Piano dei Conti": the chart as a tree (customer and supplier
// sub-accounts left out) with the detail of the focused account; new, edit, save
// and delete under the chart's checks, a new account copied into the adjacent
// year. TFSistemaPDC "Conti mancanti": the ancestors of a code, the missing ones
// created. TFPianoDeiContiManutenzione: duplicated codes reduced to one row.
#include <string>
#include <vector>

#include "app/core/U_Tipi.h"
#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_TipiComuni.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_PianoDeiConti.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPianoDeiConti : public TShapedForm {
public:
    TFPianoDeiConti(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PianoDeiContiFinestra.zfm

    // The record navigator; the moves go through the tree. The Btn* are its buttons.
    TNAV* NAV = nullptr;
    ZelBitBtn *BtnPrimo = nullptr, *BtnPrecedente = nullptr, *BtnSeguente = nullptr, *BtnUltimo = nullptr,
              *BtnAggiorna = nullptr, *BtnNuovo = nullptr, *BtnModifica = nullptr, *BtnSalva = nullptr,
              *BtnCancella = nullptr, *BtnCassetto = nullptr, *BtnIngranaggio = nullptr, *BtnStampa = nullptr, *BtnCerca = nullptr;
    zel::ui::TTreeList* cxAlbero = nullptr;
    zel::ui::TLabel *lblCCO = nullptr, *TipoConto = nullptr;
    zel::ui::TEdit *CCO = nullptr, *INDEDUCIBILITA = nullptr, *INDEDUCIBILITA_FISSA = nullptr,
                   *STUD_SETT_PRO = nullptr, *STUD_SETT_PRO2 = nullptr;
    zel::ui::TMemo* DES = nullptr;
    zel::ui::TComboBox *RICLD = nullptr, *RICL1 = nullptr, *RICL2 = nullptr, *RICL3 = nullptr,
                       *STUD_SETT_AZ = nullptr, *STUD_SETT_AZ2 = nullptr;
    zel::ui::TCheckBox* ARTICOLI = nullptr;

    void PrimoClick();
    void PrecedenteClick();
    void SeguenteClick();
    void UltimoClick();
    void AggiornaClick();
    void NAV1newClick();
    void NAV1EditClick();
    void NAV1SalvaClick();
    void NAV1cancellaClick();
    void NAV1cassettoClick();
    void NAV1IngranaggioClick();
    void NAV1StampaClick();
    // The generic search of the chart: the chosen code gets the focus.
    void NAV1cercaClick();
    // Closing frees the window (the registry forgets it).
    void FormClose(zel::ui::TCloseAction& Action);
    // The navigator's keys, except while the tree has the focus.
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void PDCCCOChange();
    void PDCARTICOLIChange();

    TStato Stato() const { return stato_; }
    const TConto& Corrente() const { return corrente_; }
    // Puts the focus on the node of a code (false when the tree has none).
    bool VaiA(const std::string& codice);
    void Carica();

private:
    void Mostra(const TConto& c);
    // False when a typed number cannot be read (the user was told).
    bool Raccogli();
    void ImpostaStato(TStato s);
    void Navigatore();
    void NodoCambiato();
    std::vector<zel::ui::TTreeListNode*> Nodi();
    TAmbienteSchedeContabili amb_;
    std::vector<TConto> conti_;
    zel::db::Dataset ricerca_;
    TConto corrente_;
    TStato stato_ = stBrowse;
    bool carica_ = false;
};

class TFSistemaPDC : public TShapedForm {
public:
    TFSistemaPDC(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFSistemaPDC() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SistemaPDC.zfm

    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TDataSource* DsConti = nullptr;
    zel::ui::TButton* cxAggiungiSottoconto = nullptr;
    std::string Codice;

    void Genera();
    void cxAggiungiSottocontoClick();
    zel::db::Dataset& Righe() { return righe_; }
    // Keys created by the last "Aggiungi sottoconto mancante".
    const std::vector<int>& Inseriti() const { return inseriti_; }

private:
    TAmbienteSchedeContabili amb_;
    zel::db::Dataset righe_;
    std::vector<int> inseriti_;
};

class TFPianoDeiContiManutenzione : public TShapedForm {
public:
    TFPianoDeiContiManutenzione(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFPianoDeiContiManutenzione() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_PianoDeiContiManutenzione.zfm

    zel::ui::TDBGrid *Codici = nullptr, *Righe = nullptr;
    zel::ui::TDataSource *DsCodici = nullptr, *DsRighe = nullptr;
    zel::ui::TButton *BtnCancella = nullptr, *BtnRicarica = nullptr;

    void CaricaCodici();
    void CaricaRighe();
    // "Cancella" on the chosen row: only while its code keeps another row.
    void CancellaClick();

private:
    TAmbienteSchedeContabili amb_;
    zel::db::Dataset codici_, righe_;
};

}  // namespace zelvora
