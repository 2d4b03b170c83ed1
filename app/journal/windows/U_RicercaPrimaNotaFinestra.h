#pragma once
// TFRicercaPrimaNota ("Ricerca Prima Nota"): journal entries by thirteen filters
// through the database's search procedure; "Vai" shows the chosen one in the
// journal-entry window. Every filter change searches again.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_RicercaPrimaNota.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRicercaPrimaNota : public TShapedForm {
public:
    TFRicercaPrimaNota(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRicercaPrimaNota() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RicercaPrimaNota.zfm

    zel::ui::TEdit *NREG = nullptr, *DATAR = nullptr, *NDOC = nullptr, *DATAD = nullptr, *NPROT = nullptr,
                   *Descrizione = nullptr;
    // The shared searches write the key they find into the filter record.
    zel::ui::TDBPopupEdit *Cliente = nullptr, *Fornitore = nullptr, *Causale = nullptr, *Sottoconto = nullptr;
    zel::ui::TLabel *NomeCliente = nullptr, *NomeFornitore = nullptr, *NomeCausale = nullptr, *NomeSottoconto = nullptr;
    zel::ui::TComboBox *Pagamento = nullptr, *RegistroIva = nullptr, *Contratto = nullptr;
    zel::ui::TCheckBox *chkRimani = nullptr, *chkTutti = nullptr;
    zel::ui::TDataSource *DsFiltri = nullptr, *DsRisultato = nullptr;
    zel::ui::TDBGrid* Risultato = nullptr;

    void FiltroChange();
    void TuttiClick();
    void VaiClick();
    void EsportaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // The filters as shown now.
    TFiltriRicercaPN Filtri() const;
    void Cerca();

private:
    int Chiave(const char* campo) const;
    // Delete on a filter empties it; false for any other control.
    bool Svuota(zel::ui::TWinControl* c);
    TAmbienteRecord amb_;
    zel::db::Dataset filtri_, righe_;
    std::vector<int> pagamenti_, registri_, contratti_;
    bool carica_ = true;
};

}  // namespace zelvora
