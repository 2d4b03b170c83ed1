#pragma once
// TFCausali "Causali contabili": one causal at a time on the record navigator,
// its flags bound to the kind of VAT register, and its entry template (account,
// side, VAT rate) in the grid below. A new causal is copied into the adjacent
// fiscal year with its template.
#include <map>
#include <vector>

#include "app/journal/U_CausaliContabili.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCausali : public TSchedaBase {
public:
    TFCausali(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFCausali() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CausaliContabiliFinestra.zfm

    zel::ui::TEdit* DESCON = nullptr;
    zel::ui::TComboBox *SOGG = nullptr, *REIVA = nullptr, *ID_TC = nullptr, *ID_NUM = nullptr;
    zel::ui::TCheckBox *TNUMPROCAL = nullptr, *TNUMDOC = nullptr, *TPAG = nullptr, *TINC_PAG = nullptr,
                       *ACC = nullptr, *VELOCE = nullptr;
    zel::ui::TLabel* lblN = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* G = nullptr;

    void CAUSREIVAChange();
    void FlagClick(zel::ui::TObject* Sender);
    void CAUSVELOCEChange();
    void GKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The navigator's keys, except while the template grid has the focus.
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormKeyUp(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Closing frees the window (the registry forgets it).
    void FormClose(zel::ui::TCloseAction& Action);
    // Appends a template row (the grid's insert command) and deletes the current one.
    void AggiungiRiga();
    void EliminaRiga();
    // The star: the automatisms' editor.
    void NAV1btnStellaClick();

    const TCausaleContabile& Causale() const { return c_; }
    zel::db::Dataset& Righe() { return righe_; }

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    bool Modificabile(int k) override;
    bool Cancellabile(int k) override;
    std::string DomandaCancella() override { return DomandaCancellaCausale(c_.DESCON); }
    void CancellaRecord(int k) override;
    void StatoCambiato() override;

private:
    void Riempi();
    void Raccogli();
    void ContoCambiato();
    void ApplicaCaselle(const TCaselleCausale& b);
    int TipoRegistroScelto();
    static int Chiave(const zel::ui::TComboBox* cb);
    static void Scegli(zel::ui::TComboBox* cb, int chiave);
    TAmbienteSchedeContabili amb_;
    TCausaleContabile c_;
    zel::db::Dataset righe_;
    std::map<int, int> tipiRegistro_;   // ID_REG -> TIPO
    std::map<int, std::string> iva_;    // ID_IVA -> description
    bool automatismo_ = false;          // the form itself rewrites rows: no per-row checks
};

}  // namespace zelvora
