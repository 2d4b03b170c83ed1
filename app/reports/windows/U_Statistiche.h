#pragma once
// TFStatistiche ("Statistiche"): the templates of the statistics area, previewed,
// printed or designed through the report host, the statistics stored in the
// database, each shown by a results window (TFStatisticheGrafici), and the page of
// the multi-year statistics, still being developed (TFStatistichePluriannuali).
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFStatistiche : public TShapedForm {
public:
    explicit TFStatistiche(zel::ui::TComponent* AOwner);
    ~TFStatistiche() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Statistiche.zfm

    // Finds the area's folder, lists its templates sorted by name, selects the first.
    void CaricaReport(const std::string& R, const std::string& Titolo);
    void CaricaVariabili(const std::string& str) { variabili_.push_back(str); }

    zel::ui::TSpeedButton *BtnStampe = nullptr, *BtnArchivio = nullptr, *BtnPluriannuali = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TListBox* ListaReport = nullptr;
    zel::ui::TButton *BtnDesigner = nullptr, *BtnVideo = nullptr, *BtnStampa = nullptr, *BtnApriStatistica = nullptr,
                     *BtnStatistichePluriannuali = nullptr;
    zel::ui::TDataSource* DsStatistiche = nullptr;
    zel::ui::TDBGrid* GrStatistiche = nullptr;

    void btnStampeclick();
    void ArchivioClick();
    void PluriannualiClick();
    // Debug only: the multi-year window.
    void StatistichePluriannualiClick();
    void BtnVideoClick();
    void BtnStampaClick();
    void BtnDesignerClick();
    // The chosen stored statistic in a new results window.
    void ApriStatisticaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Without the database the window closes as soon as it is shown.
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Statistiche() { return statistiche_; }

private:
    std::string Scelto() const;
    std::string subDir_;
    std::vector<std::string> variabili_;
    zel::db::Dataset statistiche_;
    bool connesso_ = false;
};

// "Statistiche grafici": one stored statistic run and shown in a grid whose
// columns are the statement's; "Esporta" hands the grid to the grid export.
class TFStatisticheGrafici : public TShapedForm {
public:
    explicit TFStatisticheGrafici(zel::ui::TComponent* AOwner);
    ~TFStatisticheGrafici() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_StatisticheGrafici.zfm

    // Loads the row and runs its statement; a failing statement shows its text.
    void Carica(int id);

    zel::ui::TLabel* lblDescrizione = nullptr;
    zel::ui::TDataSource* DsRisultato = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton* BtnEsporta = nullptr;

    void EsportaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Below the classic main window; nowhere in particular with the other one.
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Risultato() { return risultato_; }

private:
    std::string descrizione_;
    zel::db::Dataset risultato_;
};

// "Statistiche pluriannuali": an empty window for now; it needs the database and
// closes on Esc.
class TFStatistichePluriannuali : public TShapedForm {
public:
    explicit TFStatistichePluriannuali(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_StatistichePluriannuali.zfm

    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Without the database the window closes as soon as it is shown.
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    bool connesso_ = false;
};

// A new results window for the stored statistic `id` (1 or more), shown.
TFStatisticheGrafici* ApriStatisticheGrafici(int id);

}  // namespace zelvora
