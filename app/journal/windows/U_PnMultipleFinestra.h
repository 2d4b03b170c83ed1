#pragma once
// TFPnMultiple ("Scritture multiple"): the values of an automatism typed once,
// the linked entries they give reviewed one by one, then saved all together.
#include <memory>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_PnMultiple.h"
#include "app/journal/windows/U_PN.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zel::ui { class TEditRepositoryItem; }

namespace zelvora {

class TPannelloRicerca;

class TFPnMultiple : public TShapedForm {
public:
    TFPnMultiple(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    ~TFPnMultiple() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_PnMultiple.zfm

    zel::ui::TDataSource *DsDati = nullptr, *DsValori = nullptr, *DsPNCONT = nullptr, *DsREIV = nullptr,
                        *DsSCADFA = nullptr, *DsAUTOFATTURA = nullptr, *DsMarcatori = nullptr;
    zel::ui::TDBGrid *GrDati = nullptr, *GrValori = nullptr, *GrPNCONT = nullptr, *GrREIV = nullptr,
                     *GrSCADFA = nullptr, *GrAUTOFATTURA = nullptr, *GrMarcatori = nullptr;
    zel::ui::TLabel *LabMarcatori = nullptr, *LabDATAREG = nullptr, *Testata = nullptr, *Posizione = nullptr, *FORMA_PAGAMENTO = nullptr,
                    *SCADENZE_SU = nullptr;
    zel::ui::TEdit *DATAREG = nullptr, *CAUSALE = nullptr;
    zel::ui::TCheckBox *StampaAutofattura = nullptr, *cxCheckCompetenze = nullptr;
    zel::ui::TPageControl* Dettagli = nullptr;
    zel::ui::TTabSheet *TabSottoconti = nullptr, *TabRegistroIva = nullptr, *TabScadenzario = nullptr,
                       *TabAutofattura = nullptr;
    ZelBitBtn *cxGeneraScritture = nullptr, *cxSalvaScritture = nullptr, *btnPrimo = nullptr,
              *btnPrecedente = nullptr, *btnSeguente = nullptr, *btnUltimo = nullptr, *cxBack = nullptr;

    // The automatism to book (its id); loading it clears what was generated.
    void SetID_CAUS(int id);
    // Trial from the automatism editor: nothing can be saved.
    void SetOnTest(bool v);
    TPnMultiple& Multipla() { return multipla_; }
    // The search a subject row's "Valore" cell drops down (0 customers, 1 suppliers).
    TPannelloRicerca* RicercaSoggetti(int tsogg) const;

    void DATAREGExit();
    void cxGeneraScrittureClick();
    void cxSalvaScrittureClick();
    void btnPrimoClick();
    void btnPrecedenteClick();
    void btnSeguenteClick();
    void btnUltimoClick();
    void cxBackClick();
    void cxCheckCompetenzeClick();
    void CAUSALEExit();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraDati();
    void MostraValori();
    // The markers with their current values, shown in debug mode only.
    void MostraMarcatori();
    void MostraScrittura();
    void Avviso(const std::string& t) const;
    void StampaDocumento(int idDoc);
    void ColonnaValore();
    void MostraSchede();
    void Vai(int i);
    void GeneraDaTastiera(zel::ui::Word& key);
    void RigaConto();
    void ValoreDigitato(zel::ui::TObject* editor, zel::ui::TColumn& colonna, bool& accetta);
    void SoggettoScelto(const zel::db::Value& chiave);

    TAmbientePrimaNota amb_;
    TPnMultiple multipla_;
    zel::db::Dataset dati_, val_, pnc_, reiv_, scad_, auto_, mar_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);  // for work posted to the application
    int id_ = 0, corrente_ = 0;
    bool carica_ = false, onTest_ = false;
    bool altreRighe_ = false;  // a value typed filled another row too
    zel::ui::TEditRepositoryItem *itemCCC_ = nullptr, *itemFORN_ = nullptr, *itemData_ = nullptr;
    TPannelloRicerca *popCCC_ = nullptr, *popFORN_ = nullptr;
};

}  // namespace zelvora
