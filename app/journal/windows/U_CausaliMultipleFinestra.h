#pragma once
// TFCausaliMultiple ("Causali multiple"): the automatisms one at a time, their
// markers and their steps, each step in a TFCausaleMultiplaFram stacked in the
// scroll box. The head is written at "Salva"; the markers' labels and default
// values, the steps and their rows as the user changes them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_CausaliMultiple.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The choice lists the editor keeps for itself and for its step frames: value, text.
struct TListeAutomatismo {
    using Lista = std::vector<std::pair<std::string, std::string>>;
    Lista Marcatori[7];  // by kind 1..6: MARCATORE, "<" ALIAS ">"
    Lista NomiDoc, Causali, CausaliIncasso, CausaliPagamento, AliquoteIva;
    // "<label>" of a marker name of any kind (the name itself when unknown).
    std::string Etichetta(const std::string& marcatore) const;
};

enum class TStatoAutomatismo { stBrowse, stEdit, stInsert };

class TFCausaleMultiplaFram : public zel::ui::TPanel {
public:
    TFCausaleMultiplaFram(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, const TListeAutomatismo& liste);
    ~TFCausaleMultiplaFram() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CausaleMultiplaFram.zfm

    zel::ui::TLabel *lblCausale = nullptr, *lblTipoSogg = nullptr, *lblRegistro = nullptr, *lblScadPagato = nullptr,
                    *lblScadCaus = nullptr, *lblNomeDoc = nullptr, *lblBasiVuote = nullptr;
    zel::ui::TCheckBox *AUTOFATTURA = nullptr, *SCAD_PAGATO = nullptr;
    zel::ui::TComboBox *ID_NOMEDOC = nullptr, *SOGGETTO = nullptr, *NPROT = nullptr, *NDOC = nullptr, *DATDOC = nullptr,
                       *SCAD_ID_CAUS = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsBasi = nullptr;
    zel::ui::TDBGrid *grRighe = nullptr, *grBasi = nullptr;
    ZelBitBtn *btnRicarica = nullptr, *btnCancella = nullptr;

    // Loads step `idCausM` (its causal decides which editors show).
    void CaricaCausale(int idCausM);
    int ID_CAUSM() const { return passo_.ID_CAUSM; }
    const TPassoAutomatismo& Passo() const { return passo_; }
    // The host's state: in browse nothing can be changed.
    void ImpostaModifica(bool modifica);
    // The host's lists changed: the editors show them again.
    void AggiornaListe();
    // Writes the step's editors (every change runs it).
    void Salva();
    // Set by the host: the frame asks before deleting its step and then tells.
    std::function<bool(const std::string&)> Chiedi;
    std::function<void(TFCausaleMultiplaFram*)> OnCancellato;

    void CampoCambiato();
    void RicaricaSottocontiClick();
    void CancellaCausaleClick();
    zel::db::Dataset& Righe() { return righe_; }
    zel::db::Dataset& Basi() { return basi_; }

private:
    void CaricaRighe();
    void CaricaBasi();
    void RigaCambiata(const std::string& campo);
    void Avviso(const std::string& t) const;
    TAmbienteRecord amb_;
    const TListeAutomatismo& liste_;
    zel::ui::TEditRepositoryItem* marcatori_ = nullptr;  // marker name = "<label>", for the cells
    zel::ui::TEditRepositoryItem* aliquote_ = nullptr;   // VAT key = its code
    TPassoAutomatismo passo_;
    zel::db::Dataset righe_, basi_;
    bool apertura_ = false, modifica_ = false;
};

class TFCausaliMultiple : public TShapedForm {
public:
    TFCausaliMultiple(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFCausaliMultiple() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CausaliMultiple.zfm

    ZelBitBtn *NAV1Primo = nullptr, *NAV1precedente = nullptr, *NAV1seguente = nullptr, *NAV1ultimo = nullptr,
              *NAV1new = nullptr, *NAV1Edit = nullptr, *NAV1Salva = nullptr, *NAV1cancella = nullptr,
              *NAV1Ingranaggio = nullptr, *NAV1btnStella = nullptr, *btnColori = nullptr, *btnAddMarcatore = nullptr,
              *cxAggiungiCausale = nullptr;
    zel::ui::TEdit* CAUS_W = nullptr;
    zel::ui::TMemo* DESCRIZIONE = nullptr;
    zel::ui::TCheckBox* ABILITA = nullptr;
    zel::ui::TComboBox *DATA_REGISTRAZIONE = nullptr, *cxCausale = nullptr;
    zel::ui::TPanel *panAggiungiCausale = nullptr, *panNewMrk = nullptr;
    zel::ui::TDataSource* DsMarcatori = nullptr;
    zel::ui::TDBGrid* grdMarcatori = nullptr;
    zel::ui::TScrollBox* sbPassi = nullptr;

    TStatoAutomatismo frmStato() const { return stato_; }
    void SetfrmStato(TStatoAutomatismo s);
    int ID_CAUS_W() const { return testa_.ID_CAUS_W; }
    const std::vector<TFCausaleMultiplaFram*>& ListaCausali() const { return frames_; }
    const TListeAutomatismo& Liste() const { return liste_; }
    zel::db::Dataset& Marcatori() { return marcatori_; }
    // Adds causal `id` as the last step of automatism `idP`; the new ID_CAUSM.
    int AggiungiCausale(int id, int idP);
    // Loads the automatism (nothing when it is the one loaded).
    void CaricaAutomatismo(int id);
    // Reads the heads again and shows automatism `id` (one the wizard made).
    void MostraAutomatismo(int id);

    void NAV1PrimoClick();
    void NAV1precedenteClick();
    void NAV1seguenteClick();
    void NAV1ultimoClick();
    void NAV1newClick();
    void NAV1EditClick();
    void NAV1SalvaClick();
    void NAV1cancellaClick();
    void NAV1IngranaggioClick();
    void NAV1btnStellaClick();
    void btnColoriClick();
    void btnAddMarcatoreClick();
    void cxAggiungiCausaleClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void LeggiTeste();
    void Vai(int indice);
    void MostraTesta();
    void RaccogliTesta();
    void AggiornaPulsanti();
    void CaricaMarcatori();
    void AggiornaListeMarcatori();
    void AggiungiFrame(int idCausM);
    void SvuotaFrame();
    void ImpostaFrame(TFCausaleMultiplaFram* f);
    void Avviso(const std::string& t) const;
    bool InModifica() const { return stato_ != TStatoAutomatismo::stBrowse; }

    TAmbienteSchedeContabili amb_;
    TListeAutomatismo liste_;
    std::vector<TAutomatismo> teste_;
    int indice_ = -1;
    TAutomatismo testa_;
    int FID_CAUS = 0;
    TStatoAutomatismo stato_ = TStatoAutomatismo::stBrowse;
    std::vector<TFCausaleMultiplaFram*> frames_;
    std::vector<int> causali_;  // the keys behind cxCausale
    zel::db::Dataset marcatori_;
    bool carica_ = false;
};

}  // namespace zelvora
