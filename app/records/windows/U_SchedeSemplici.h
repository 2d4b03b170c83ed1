#pragma once
// The plain registry cards: banks, carriers, agents (with the commission
// recomputation and check), VAT rates. Each is a TSchedaTabella over its table.
#include "app/records/U_Provvigioni.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_SchedaTabella.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFBanche : public TSchedaTabella {
public:
    TFBanche(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Banche.zfm
    zel::ui::TEdit *AGE = nullptr, *ABI = nullptr, *CAB = nullptr, *BIC = nullptr;
    void CodiceCambiato(zel::ui::TObject* Sender);
    void BicUscita();

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    bool Controlla() override;
};

class TFSpedizioni : public TSchedaTabella {
public:
    TFSpedizioni(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Spedizioni.zfm
    zel::ui::TEdit* RAG = nullptr;

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
};

class TFAgenti : public TSchedaTabella {
public:
    TFAgenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFAgenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Agenti.zfm
    zel::ui::TEdit *RAG = nullptr, *PIVA = nullptr;
    zel::ui::TLabel* lblControllo = nullptr;
    zel::ui::TListBox *lbRighe = nullptr, *lbTotali = nullptr;
    // The user-defined extra fields (AGENTI_AGG) on the page "Dati Aggiuntivi".
    zel::ui::TScrollBox* sbAggiuntivi = nullptr;
    void PivaUscita();
    void SistemaClick();
    void ControlloClick();
    void CorreggiRigheClick();
    void CorreggiTotaliClick();
    // The commissions of the invoicing documents of a period ("Provvigioni agenti").
    void ProvvAgentiClick();
    // The user's own fields of the agents (unless that window is open already).
    void AggiungiCampiClick();

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    bool Controlla() override;
    void SalvaAncora(zel::db::Transaction& tr, int id) override;

    void Mostra(int k) override;

private:
    std::unique_ptr<TAggiuntiviScheda> aggiuntivi_;
    std::vector<TRigaProvvErrata> righe_;
    std::vector<TTotaleProvvErrato> totali_;
};

class TFAliquoteIva : public TSchedaTabella {
public:
    TFAliquoteIva(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AliquoteIva.zfm
    zel::ui::TEdit *IV_A = nullptr, *ALIVA = nullptr, *IVAINDETR = nullptr;
    void PercentualeUscita(zel::ui::TObject* Sender);

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    bool Modificabile(int k) override;
    bool Cancellabile(int k) override;
    void Predefiniti() override;
    bool Controlla() override;

private:
    // A typed percentage kept within the VAT limits; false when it cannot be read.
    bool Percentuale(zel::ui::TEdit* e);
};

}  // namespace zelvora
