#pragma once
// TFCespiti "Cespiti": the asset register on the record navigator. One asset at
// a time with its category, accounts, VAT rate for its sale, depreciation type
// and rates, dates and the grid of its movements; a second page lists the
// operations a movement can carry. Opened by the main window's "Cespiti"; it
// opens the asset categories.
#include <memory>
#include <vector>

#include "app/records/windows/U_SchedaBase.h"
#include "app/vat/U_Cespiti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TLookupScheda;
class TPopupScheda;

class TFCespiti : public TSchedaBase {
public:
    TFCespiti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespiti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Cespiti.zfm

    zel::ui::TButton *btnCespiti = nullptr, *btnOperazioni = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagCespiti = nullptr, *PagOperazioni = nullptr;
    zel::ui::TDBPopupEdit *DES_CAT = nullptr, *DES_CESPITE = nullptr, *DES_PLUS = nullptr, *DES_MINUS = nullptr,
                          *DES_CONTOAMMANTICIPATO = nullptr, *DES_CONTOFONDOAMMANT = nullptr,
                          *DES_CONTOAMMORTAMENTO = nullptr, *DES_CONTOFONDOAMM = nullptr;
    zel::ui::TButton *btnPiuCategoria = nullptr, *btnO = nullptr;
    // "+" beside each account: a new sub-account for it.
    zel::ui::TButton *btnPiuCespite = nullptr, *btnPiuPlus = nullptr, *btnPiuMinus = nullptr, *btnPiuAmmAnt = nullptr,
                     *btnPiuFondoAmmAnt = nullptr, *btnPiuAmm = nullptr, *btnPiuFondoAmm = nullptr;
    zel::ui::TEdit *DESCRIZIONE = nullptr, *ALIQORDINARIA = nullptr, *ALIQACCELERATA = nullptr,
                   *ENTRATAFUNZIONE = nullptr, *DISMISSIONE = nullptr;
    zel::ui::TComboBox *ID_IVA = nullptr, *TIPOAMMORTAMENTO = nullptr;
    zel::ui::TDataSource *DsAmmortamento = nullptr, *DsOperazioni = nullptr;
    zel::ui::TDBGrid *gAmmortamento = nullptr, *gOperazioni = nullptr;
    zel::ui::TButton *btnCancellaMovimento = nullptr, *btnCategorie = nullptr;
    zel::ui::TButton *btnGeneraAmmortamento = nullptr, *btnTestScrittura = nullptr, *btnNuovoMovimento = nullptr,
                     *btnModificaMovimento = nullptr, *btnVendita = nullptr,
                     *btnCausali = nullptr, *btnSimulazione = nullptr, *btnImporta = nullptr;
    zel::ui::TImage* Immagine = nullptr;
    zel::ui::TButton *btnApriImmagine = nullptr, *btnCancellaImmagine = nullptr, *btnIncollaImmagine = nullptr,
                     *btnCopiaImmagine = nullptr;

    // The four left-hand account panels back to their width (the splitters beside them widen them).
    static constexpr int LarghezzaContiSinistra = 325;
    void btnOClick();
    void btnCespitiClick();
    void btnOperazioniClick();
    void TIPOAMMORTAMENTOChange();
    void btnCancellaMovimentoClick();
    void btnCategorieClick();
    // The depreciation run of every asset, or of the asset shown.
    void btnGeneraAmmortamentoClick();
    void btnTestScritturaClick();
    // The movement window, modal: a new movement of the asset, or the current one changed.
    void btnNuovoMovimentoClick();
    // The sale window with the purchases that can be sold.
    void btnVenditaClick();
    // The causals of the asset postings.
    void btnCausaliClick();
    void btnSimulazioneClick();
    void btnImportaClick();
    void btnModificaMovimentoClick();
    void btnPiuCategoriaClick();
    void btnPiuContoClick(zel::ui::TObject* Sender);
    // A new account's code into the asset column `campo` ("CCO_PLUS"), only while the asset is edited.
    void ImpostaConto(const std::string& campo, const std::string& cco);
    // The picture (only while editing): chosen from a file, removed, pasted, copied.
    void btnApriImmagineClick();
    void btnCancellaImmagineClick();
    void btnIncollaImmagineClick();
    void btnCopiaImmagineClick();
    void FormClose(zel::ui::TCloseAction& Action);
    void TastiGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void TastiSu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

    const TCespiteScheda& Cespite() const { return c_; }
    zel::db::Dataset& Movimenti() { return movimenti_; }
    zel::db::Dataset& Operazioni() { return operazioni_; }
    // The company's images folder, where the assets' pictures are.
    using TSchedaBase::CartellaImmagini;
    // True while the movement grid has the focus.
    bool ingrid = false;
    // The movement grid again from the database (other asset windows call it);
    // while the asset is being edited the movements alone.
    void RefreshDati();
    // The asset of key `ID_CES` shown in browse state and the register brought to the front (the search's "<<<").
    void MostraCespite(int ID_CES);

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override { return DomandaCancellaCespite(c_.DESCRIZIONE); }
    void CancellaRecord(int k) override;
    void StatoCambiato() override;

private:
    void Riempi();
    void MostraConti();
    void ApriOperazioni();
    bool InModifica() const { return frmStato() == stEdit || frmStato() == stInsert; }
    // The asset saved and back in edit, so that it has its key (false: not saved).
    bool SalvaEContinua();
    void RimuoviImmagine();
    void PrimaNotaMovimento();
    void CancellaMovimentoCorrente(const std::string& domanda);
    std::string FileGriglie() const;
    void RicalcoloAmmortamento(int ID_AMM, zel::Currency valore);
    void MostraImmagine();
    void ScriviImmagine(const std::vector<std::uint8_t>& byte, const std::string& estensione);
    TCespiteScheda c_;
    zel::db::Dataset movimenti_, operazioni_;
    std::unique_ptr<TLookupScheda> iva_;
    struct TConto {
        std::unique_ptr<TPopupScheda> box;
        std::string TCespiteScheda::*campo;
    };
    std::vector<TConto> conti_;
    bool carica_ = false;
};

// Registers the register and the categories window with the dispatcher's registry.
void RegistraFinestreCespiti();

}  // namespace zelvora
