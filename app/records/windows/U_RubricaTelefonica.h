#pragma once
// TFRubrica ("Rubrica telefonica"): every number of every live subject by name,
// a group of initials at a time; the book's own entries (green) are added,
// changed and deleted here through the entry window, the other subjects in
// their registries.
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRub2;

class TFRubrica : public TShapedForm {
public:
    TFRubrica(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRubrica() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RubricaTelefonica.zfm

    zel::ui::TDataSource* DsRubrica = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton *BtnPrecedente = nullptr, *BtnSuccessivo = nullptr, *BtnAggiorna = nullptr, *BtnNuovo = nullptr,
                     *BtnModifica = nullptr, *BtnCancella = nullptr, *BtnStampa = nullptr;

    const zel::db::Dataset& Righe() const { return righe_; }
    // The entry window while open (nullptr otherwise).
    TFRub2* Voce() const { return voce_; }

    // A group button (its Tag: the group's index): the rows of its initials.
    void GruppoClick(zel::ui::TObject* Sender);
    void Carica(const std::string& iniziali);
    void PrecedenteClick();
    void SuccessivoClick();
    void AggiornaClick();
    void NuovoClick();
    void ModificaClick();
    void CancellaClick();
    void StampaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TFRub2* ApriVoce();
    TAmbienteRecord amb_;
    zel::db::Dataset righe_;
    std::string iniziali_;
    TFRub2* voce_ = nullptr;
};

}  // namespace zelvora
