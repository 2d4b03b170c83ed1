#pragma once
// TOpzIva: the company's VAT-register and settlement options (the one row of
// REGISTRI_IVA_OPZIONI, created with its defaults when missing); five of them
// are changed through setters that write the row at once. Database errors reach
// the caller.
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TOpzIva {
public:
    explicit TOpzIva(const TAmbienteRecord& amb);

    std::string FREGIME_IVA, FSTAMPA_REGISTRI, FREPORT_REGISTRI, FREPORT_LIQUIDAZIONE;
    int FSTAMPA_LIQUIDAZIONE = 0;
    zel::Currency FPERC_INTERESSI_TRI, FMAX_IVA_DEBITO;
    std::int16_t FDICEMBRE_DIVISO = 0, FGIORNO_DICEMBRE = 0;

    void SetREGIME_IVA(const std::string& v);
    void SetSTAMPA_REGISTRI(const std::string& v);
    void SetSTAMPA_LIQUIDAZIONE(int v);
    void SetPERC_INTERESSI_TRI(zel::Currency v);
    void SetDICEMBRE_DIVISO(std::int16_t v);
    // One column of the options row (a program constant) set to P.
    void SalvaCampo(const std::string& colonna, const zel::db::Value& P);

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
