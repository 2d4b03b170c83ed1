#pragma once
// TFPagamenti: the payment-term card over rPAGAMEN, with the test page that
// lists the instalments a term gives for a date, a taxable amount and its VAT.
#include <memory>
#include <vector>

#include "app/records/recPAGAMEN.h"
#include "app/records/windows/U_LookupScheda.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPagamenti : public TSchedaBase {
public:
    TFPagamenti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Pagamenti.zfm

    zel::ui::TEdit *PAGAME = nullptr, *RATE = nullptr, *INIZ_GG = nullptr, *INIZ_MM = nullptr,
                   *INIZ_FM_GG = nullptr, *INT_GG = nullptr, *INT_MM = nullptr, *INT_FM_GG = nullptr,
                   *SC_AGO_GG = nullptr, *SC_AGO_MM = nullptr, *SC_NAT_GG = nullptr, *SC_NAT_MM = nullptr,
                   *TestData = nullptr, *TestImponibile = nullptr, *TestIva = nullptr;
    zel::ui::TCheckBox *TESTBAN = nullptr, *INIZ_FM = nullptr, *INT_FM = nullptr;
    zel::ui::TComboBox* PAGIVA = nullptr;
    // The e-invoice payment method, picked among the official codes (first item: none).
    zel::ui::TComboBox* COD_MP = nullptr;
    // The expense or discount the term brings, the causals collecting and paying it.
    zel::ui::TComboBox *LkSpese = nullptr, *LkCausaleCliente = nullptr, *LkCausaleFornitore = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TListBox* lbRate = nullptr;
    zel::ui::TLabel *lblImporto = nullptr, *lblSomma = nullptr;
    zel::ui::TButton *btnCalcola = nullptr, *btnTest = nullptr;

    rPAGAMEN& Record() { return r_; }

    void PaginaClick(zel::ui::TObject* Sender);
    void FineMeseClick();
    void GiornoFineMeseUscita(zel::ui::TObject* Sender);
    void RateUscita();
    void TestImportoCambiato();
    void CalcolaClick();

protected:
    bool CopiaNuovo(TCopiatore& c, int k) override;
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;
    void StatoCambiato() override;

private:
    void Riempi();
    // False after the warning naming a whole-number box that cannot be read.
    bool Leggibili();
    bool Raccogli();
    rPAGAMEN r_;
    std::vector<TVoceApp> modi_;
    std::vector<std::pair<std::string, std::string>> codiciMP_;  // COD_MP items after the empty one
    std::unique_ptr<TLookupScheda> lkSpese_, lkCausaleCliente_, lkCausaleFornitore_;
};

}  // namespace zelvora
