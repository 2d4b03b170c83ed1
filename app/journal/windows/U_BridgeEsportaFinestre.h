#pragma once
// The two journal export windows: TFBridge_TeamSystem "Esporta per TeamSystem"
// (the file "TRAF2000") and TFBridge_OSRA "Esporta per OSRA (IPSOA)" (MOVIM,
// IVAMOV, FORSISP, CLISISP). Both pick the entries by period and kind, write into
// the bridge's folder and mark what they wrote, so it is not exported again.
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_Bridge_OSRA.h"
#include "app/journal/U_Bridge_TeamSystem.h"
#include "app/journal/windows/U_PN.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// What the two windows share: the period, the kind, the folder.
class TFBridgeEsporta : public TShapedForm {
public:
    zel::ui::TComboBox *CosaEsportare = nullptr, *FiltroDate = nullptr;
    zel::ui::TEdit *Dal = nullptr, *Al = nullptr, *Cartella = nullptr;
    zel::ui::TButton *cxEsporta = nullptr, *cxImpostazioni = nullptr;

    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);
    // Fills "Dal" and "Al" for the period chosen.
    void cxDatePropertiesEditValueChanged();
    void cxImpostazioniClick();
    virtual void cxEsportaClick() = 0;

protected:
    TFBridgeEsporta(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb, TBridge ponte);
    // Fills the controls from the bridge row; call after loading the form.
    void Prepara();
    // The kind chosen as a "Cosa esportare" value.
    int Modalita() const;
    // The period typed; false (with the message shown) when a date is not valid.
    bool Periodo(zel::TDateTime& dal, zel::TDateTime& al) const;
    // Several notes of one run in one message.
    static void Mostra(const std::vector<std::string>& avvisi, const std::string& titolo = {});
    // The run's files written by `salva` into the chosen folder (false: none written,
    // nothing more), then its entries marked as exported and the folder told; a
    // failure is told.
    void SalvaEMarca(const std::function<bool(const std::string& cartella)>& salva, const std::vector<int>& ID_PN);

    TAmbientePrimaNota amb_;
    TBridge ponte_;
    TBridgeRiga riga_;
    zel::TDateTime inizio_{}, fine_{};
};

class TFBridge_TeamSystem : public TFBridgeEsporta {
public:
    TFBridge_TeamSystem(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Bridge_TeamSystem.zfm

    zel::ui::TEdit* cxLast = nullptr;
    zel::ui::TMemo* Lista = nullptr;
    void cxEsportaClick() override;
};

class TFBridge_OSRA : public TFBridgeEsporta {
public:
    TFBridge_OSRA(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Bridge_OSRA.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TMemo *MemoMOVIM = nullptr, *MemoIVAMOV = nullptr, *MemoFORSISP = nullptr, *MemoCLISISP = nullptr;
    void cxEsportaClick() override;
    const TIdentitaOSRA& Identita() const { return az_; }

private:
    TIdentitaOSRA az_;
};

// Registers the mapping window, the two export windows and the Melvani import with the window registry.
void RegistraFinestreBridge();

}  // namespace zelvora
