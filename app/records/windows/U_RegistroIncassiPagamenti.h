#pragma once
// TFRegistroIncassiPagamenti: the instalments of the collections or payments
// register and their exclusion, the other income components, and the printing
// of the two registers through the program's report host.
#include <string>
#include <vector>

#include "app/core/windows/U_TipiComuni.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_RegistroIncassiPagamenti.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistroIncassiPagamenti : public TShapedForm {
public:
    TFRegistroIncassiPagamenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegistroIncassiPagamenti.zfm
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet* PagRate = nullptr;
    zel::ui::TTabSheet* PagAltri = nullptr;
    zel::ui::TComboBox* rgIncassiPagamenti = nullptr;
    zel::ui::TLabel* lblSoggetto = nullptr;
    zel::ui::TListBox* lbRate = nullptr;
    // Other income components: "Attivi" (A) or "Passivi" (P), their rows and the row's editors.
    zel::ui::TComboBox* rgModalita = nullptr;
    zel::ui::TListBox* lbAltri = nullptr;
    zel::ui::TEdit* DATA = nullptr;
    zel::ui::TEdit* DESCRIZIONE = nullptr;
    zel::ui::TPopupEdit* CIFRA = nullptr;
    // The fiscal year's start ("escludi documenti anni precedenti"); the company's when known.
    zel::TDateTime InizioEsercizio;
    // The two register templates (the report folder + "39-Scadenziario/...").
    std::string FREGISTRO_INCASSI, FREGISTRO_PAGAMENTI;
    TStato frmStato() const { return stato_; }

    void TipoCambiato();
    void EscludiClick();
    void EscludiTuttoClick();
    void IncludiTuttoClick();
    void AnniPrecedentiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void PuoChiudere(bool& CanClose);
    // Toolbar: the two pages.
    void IncassiPagamentiClick();
    void AltriComponentiClick();
    // Other income components.
    void ModalitaCambiata();
    void AltroClick();
    void NuovoAltroClick();
    void SalvaAltroClick();
    void EliminaAltroClick();
    void AnnullaAltroClick();
    void AltroModificato();
    // The register of the chosen kind, previewed or printed (one copy, default printer).
    void VideoClick();
    void StampaClick();

private:
    void Carica();
    void Escludi(const std::vector<int>& ids, bool escludi);
    void CaricaAltri();
    void MostraAltro();
    std::string Modalita() const { return rgModalita->ItemIndex() == 1 ? "P" : "A"; }
    void Stampa(bool video);
    TAmbienteRecord amb_;
    std::vector<TRataRegistro> rate_;
    std::vector<TAltroComponente> altri_;
    TAltroComponente corrente_;  // the row being edited (ID_ACR 0: a new one)
    TStato stato_ = stBrowse;
    bool mostrando_ = false;
};

}  // namespace zelvora
