#pragma once
// The arithmetic of a document's totals: goods per VAT rate, stamp duty,
// discounts (chain and amount), expenses, collection charge, welfare fund,
// surcharge, VAT once per rate on the rate's taxable sum, the four charges or
// deductions outside the VAT base and the amount to pay. No database here: the
// caller gathers the head, the rows and the rates (rDOCMAST::CalcolaTotali) and
// stores the result.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace zelvora {

// A VAT code as the totals need it.
struct TAliquotaTotali {
    zel::Currency ALIVA;  // percent (22)
    bool Bollo = false;   // amounts at this rate are subject to stamp duty
    bool Addebito = false;  // the stamp is charged to the customer
};

struct TRigaTotali {
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPORTO, QUANTITA, RAEE, PROV;
};

struct TDatiTotali {
    int ID_TIPODOC = 0;
    bool IvaInc = false;
    int ID_CLI = 0;
    int CP = 0;
    int SCONTO_CLI_TIPO = 0;
    std::string ScontoCliente;  // the customer's tier for this goods total (see GetScontoCliente)
    std::string PAG_SCO, SCONTO;
    zel::Currency SCONTOC;
    zel::Currency SP[3], SP_PER[3];
    int SP_IVA[3] = {0, 0, 0};
    zel::Currency PAG_SP, PAG_PER;
    int PAG_IVA = 0;
    zel::Currency CASSA_T, CASSA_P, RIV_T, RIV_P;
    int CASSA_ID_IVA = 0, RIV_ID_IVA = 0;
    zel::Currency AD[4], ADT[4];
    zel::Currency SPESE_P_T;
    bool SplitPayment = false;  // the causal's VAT register is a split-payment one
    // Company stamp settings.
    zel::Currency BolloImporto, BolloSoglia;
    int BolloIdIva = 0;
    std::vector<TRigaTotali> Righe;
    // The rate of a VAT code (rate 0 and no flags when the code does not exist).
    std::function<TAliquotaTotali(int ID_IVA)> Aliquota;
    // A stored charge ADnT differs from the recomputed one: true recomputes it
    // ("OK"), false keeps the typed amount. Unset: recompute.
    std::function<bool()> ChiediRicalcoloSpesa;
    // The customer's tier for a goods total; when set it replaces ScontoCliente.
    std::function<std::string(zel::Currency TotMerce)> ScontoPerTotale;
};

struct TAccIVA {
    int ID_IVA = 0;
    zel::Currency ALIVA, MERCE, RAEE, SPESE, RIV, CASSA, SCONTO, BOLLO;
    double SCONTO_PERC = 0;
    zel::Currency MY_MERCE, MY_RAEE, MY_SPESE, MY_RIV, MY_CASSA, MY_SCONTO, MY_BOLLO;
    zel::Currency IMPONIBILE, IVA, IMPORTO;
};

struct TRisultatoTotali {
    std::vector<TAccIVA> AccIVA;
    zel::Currency TOTMERCE, TOTSCONTO, TOTSPESE, RAEE_TOT, CASSA_T, RIV_T, TOTIVA, TOTIMPONIBILE, TOTALEFATTURA,
        TOTALE_PER_RITENUTA, TOTPROV, TOTALEDAPAGARE;
    zel::Currency ADT[4];
    zel::Currency BOLLO_IMP;
    int BOLLO_ID_IVA = 0;
    bool BolloAddebitato = false;
};

// The totals debug window as the rules see it: it receives every computation's
// result and the trace of each posting. Set by the program when its debug switch
// is on; the rules never link the window itself.
class IDebugTotali {
public:
    virtual void Totali(const TRisultatoTotali& r) = 0;
    virtual void InizioScrittura() = 0;  // a posting begins: the previous trace goes
    virtual void Traccia(const std::string& riga) = 0;

protected:
    ~IDebugTotali() = default;
};
// nullptr (the default) turns the watching off.
void ImpostaDebugTotali(IDebugTotali* d);
IDebugTotali* DebugTotali();

// The stamp duty of the head: whether it is due (rows at stamp rates above the
// threshold, only for the types that carry it) and whether it is charged.
void RegolaBollo(const TDatiTotali& d, TRisultatoTotali& r);
// The VAT contained in a gross amount at a percentage rate, to cents.
zel::Currency CalcolaScorporo(zel::Currency ALIVA, zel::Currency lordo);
TRisultatoTotali CalcolaTotaliDocumento(const TDatiTotali& d);

}  // namespace zelvora
