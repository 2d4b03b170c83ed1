#pragma once
// TFCaricoTampone ("Carico memoria tampone"): the rows of a saved goods receipt that
// the database did not keep, shown as the receipt showed them. "Salva i record"
// writes each again with its own key; the window closes only through that button
// once every row is in, so no row is lost without the user knowing.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCaricoTampone : public TShapedForm {
public:
    TFCaricoTampone(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCaricoTampone() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCaricoTampone.zfm

    zel::ui::TLabel* LabAttenzione = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TDataSource* DsTampone = nullptr;
    ZelBitBtn* BtnSalva = nullptr;

    // Appends the current row of the receipt's rows (every field by name, the grid's
    // columns as the receipt's) with the row it stands for, of receipt ID_CARICO.
    void CopiaRecord(const zel::db::Dataset& righe, const zel::ui::TDBGrid& griglia, int ID_CARICO,
                     const TRigaCarico& riga);
    std::size_t Righe() const { return righe_.size(); }

    void SalvaClick();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    struct TRigaTampone {
        int ID_CARICO = 0;
        TRigaCarico riga;
    };
    TAmbienteMagazzino amb_;
    zel::db::Dataset tampone_;
    std::vector<TRigaTampone> righe_;
    bool finito_ = false;
};

}  // namespace zelvora
