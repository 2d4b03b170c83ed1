#pragma once
// TFAggiungiCampo: the user's own fields of one kind of record, listed from the
// extension table's schema; new ones added and labels changed with "Applica
// cambiamenti", a field deleted at once.
#include <string>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_CampiAggiuntivi.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAggiungiCampo : public TShapedForm, public IFinestraCampiAggiuntivi {
public:
    TFAggiungiCampo(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFAggiungiCampo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_AggiungiCampo.zfm

    zel::ui::TDataSource* DsCampi = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TComboBox* cxTipo = nullptr;
    zel::ui::TButton *BtnNuovo = nullptr, *BtnCancella = nullptr, *BtnApplica = nullptr;

    // An entity of the extension tables: caption and list follow; an unknown one changes nothing.
    void SetTabella(const std::string& tabella) override;
    const std::string& Tabella() const { return entita_; }
    zel::db::Dataset& Campi() { return campi_; }

    void NuovoClick();
    // The type picked for the current row (VARCHAR sets the length to 10).
    void TipoChange();
    void CancellaClick();
    void ApplicaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica();
    TAmbienteRecord amb_;
    std::string entita_;
    const TTabellaAggiuntiva* tab_ = nullptr;
    zel::db::Dataset campi_;
    bool carica_ = false;
};

}  // namespace zelvora
