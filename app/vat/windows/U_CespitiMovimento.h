#pragma once
// TFCespitiMovimento "Movimento cespite": a movement of one asset entered or
// changed. A new movement shows the page of its operation: the units of a
// purchase, the unsold purchases to sell (handed to the sale preview), or a
// single row; a movement being changed always the single row. Opened modally by
// the asset register; one at a time, freed when closed.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiMovimento.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCespitiMovimento : public TShapedForm {
public:
    TFCespitiMovimento(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiMovimento() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiMovimento.zfm

    zel::ui::TDataSource *DsAcquisto = nullptr, *DsVendita = nullptr;
    zel::ui::TLabel *lblSoggetto = nullptr, *lblDescrizione = nullptr;
    zel::ui::TComboBox *ID_OP = nullptr, *MATRICOLA = nullptr;
    zel::ui::TEdit *DATA = nullptr, *SOGGETTO = nullptr, *NUMDOC = nullptr, *DATADOC = nullptr, *DESCRIZIONE = nullptr,
                   *PERC = nullptr, *VARIAZIONE_IMPORTO = nullptr, *ACC_ESERCIZIO = nullptr, *UTILIZZAZIONE = nullptr,
                   *IMP_NON_AMM = nullptr, *VARIAZIONE_IMPORTO_LIRE = nullptr, *ACC_ESERCIZIO_LIRE = nullptr,
                   *UTILIZZAZIONE_LIRE = nullptr, *IMP_NON_AMM_LIRE = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TButton *btnLireVariazione = nullptr, *btnLireQuota = nullptr, *btnLireUtilizzazione = nullptr,
                     *btnLireNonAmm = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagLibera = nullptr, *PagAcquisto = nullptr, *PagVendita = nullptr;
    zel::ui::TDBGrid *gAcquisto = nullptr, *gVendita = nullptr;
    zel::ui::TButton *btnSalva = nullptr, *btnSalvaAggiungi = nullptr, *btnAnnulla = nullptr;

    // The register prepares the window in this order: mode, asset, movement (below 1: a new one).
    // Setting the mode starts the window afresh: the single page, no close allowed yet.
    void SetModalita(const std::string& m);
    void SetID_CES(int ID_CES);
    void SetID_AMM(int ID_AMM);
    // A new movement of an asset without movements starts as its purchase.
    void ImpostaOperazione(int op, std::optional<zel::TDateTime> data);

    void ID_OPChange();
    void DATAChange();
    void DATAKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void btnLireVariazioneClick();
    void btnLireQuotaClick();
    void btnLireUtilizzazioneClick();
    void btnLireNonAmmClick();
    void btnSalvaClick();
    void btnSalvaAggiungiClick();
    void btnAnnullaClick();
    void PuoChiudere(bool& CanClose);
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Acquisto() { return acquisto_; }
    zel::db::Dataset& Vendita() { return vendita_; }
    const TMovimentoCespite& Movimento() const { return m_; }

    int FID_AMM = -1, FID_CES = 0;
    std::string FModalita;
    bool ChiusuraAutorizzata = false;
    bool memoEnter = false;

private:
    bool Nuovo() const { return FModalita == "NUOVO"; }
    int OperazioneScelta() const;
    void MostraPagina(zel::ui::TTabSheet* p);
    void Riempi();
    // The header (and on the single page the row) from the controls; false with a message on bad input.
    bool Leggi(bool riga);
    bool Salva();
    void NuovaRiga();
    void ApriVendita();
    void AggiornaRegistro();
    void Lire(zel::ui::TEdit* lire, zel::ui::TEdit* euro);
    TAmbienteRecord amb_;
    TMovimentoCespite m_;
    int opSalvata_ = 0;  // the stored operation of the row being changed
    std::vector<int> operazioni_;
    std::vector<TAcquistoVendibile> vendibili_;
    zel::db::Dataset acquisto_, vendita_;
    bool carica_ = false;
};

void RegistraFinestraCespitiMovimento();

}  // namespace zelvora
