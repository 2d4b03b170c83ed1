#pragma once
// TFRegCassaArticoli ("Articoli per registratore di cassa"): the touch till's item
// buttons (AAA_CASSA), the size of its button grid and the buttons' look with a
// sample. An open touch till rebuilds its buttons when the window closes.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_ArticoliCassa.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;
class TVariabiliDB;

class TFRegCassaArticoli : public TShapedForm {
public:
    // `resDir`: the resource folder (the sample picture "sampleCassa.bmp").
    TFRegCassaArticoli(zel::ui::TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini, TVariabiliDB* vdb,
                       const std::string& resDir);
    ~TFRegCassaArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaArticoli.zfm

    zel::ui::TDataSource* DsArticoli = nullptr;
    zel::ui::TSpeedButton *btnArticoli = nullptr, *btnGrafica = nullptr;
    zel::ui::TPanel *PagArticoli = nullptr, *PagGrafica = nullptr, *Campione = nullptr, *CampionePiede = nullptr;
    zel::ui::TEdit *Righe = nullptr, *Colonne = nullptr, *Codice = nullptr, *FontDimensioni = nullptr;
    zel::ui::TLabel *Celle = nullptr, *CampioneTesto = nullptr;
    zel::ui::TDBGrid* Lista = nullptr;
    zel::ui::TButton *btnAggiungi = nullptr, *btnCambia = nullptr, *btnElimina = nullptr;
    zel::ui::TComboBox *FondoColore = nullptr, *PiedeColore = nullptr, *PiedeColoreBordo = nullptr,
                       *FontColore = nullptr, *FontNome = nullptr;
    zel::ui::TCheckBox* ImmagineTrasparente = nullptr;
    zel::ui::TImage* CampioneImmagine = nullptr;

    const std::vector<TArticoloCassa>& Articoli() const { return articoli_; }

    void PaginaClick();
    void RigheColonneChange();
    void btnAggiungiClick();
    void btnCambiaClick();
    void btnEliminaClick();
    void GraficaChange();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica(int riga = -1);
    int ArticoloDelCodice();
    void Campionario();

    TSQLConnection& dati_;
    TVariabiliINI* ini_;
    TVariabiliDB* vdb_;
    zel::db::Dataset lista_;
    std::vector<TArticoloCassa> articoli_;
    bool Apertura = true;
};

// The HTML 4 colour names of the choosers, with their colours.
const std::vector<std::pair<std::string, zel::ui::TColor>>& ColoriHtml();
// The chooser's text for a colour: its name, or "$BBGGRR" for a custom one.
std::string NomeColore(zel::ui::TColor c);
// The colour of a chooser's text: a name or "$BBGGRR"; nullopt when unreadable.
std::optional<zel::ui::TColor> ColoreDaNome(const std::string& nome);

}  // namespace zelvora
