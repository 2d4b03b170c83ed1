#include "app/documents/windows/U_FinestreDocumento.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_FEPA_TABELLE.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FrmControliPA)
ZEL_FORM(U_NuovaDestinazioneMerce)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate =
    (RegisterWindowClass(&TFFrmControliPA::Classe), RegisterWindowClass(&TFNuovaDestinazioneMerce::Classe), true);
}

const TWindowClass& TFFrmControliPA::Classe() {
    using T = TFFrmControliPA;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFrmControliPA", zel::forms::U_FrmControliPA, "TShapedForm");
        c.Component("mErrori", &T::mErrori);
        return c;
    }();
    return c;
}

TFFrmControliPA::TFFrmControliPA(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
}

const TWindowClass& TFNuovaDestinazioneMerce::Classe() {
    using T = TFNuovaDestinazioneMerce;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNuovaDestinazioneMerce", zel::forms::U_NuovaDestinazioneMerce, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("RAG", &T::RAG).Component("INDI", &T::INDI).Component("CAP", &T::CAP).Component("PROV", &T::PROV)
            .Component("LOCALITA", &T::LOCALITA).Component("NAZIONE", &T::NAZIONE)
            .Component("COD_CLIENTE", &T::COD_CLIENTE).Component("COD_COOP", &T::COD_COOP)
            .Component("COD_SOCIO", &T::COD_SOCIO).Component("CUP", &T::CUP).Component("CIG", &T::CIG)
            .Component("CODICE_UNIVOCO_UFFICIO", &T::CODICE_UNIVOCO_UFFICIO).Component("NUMDOC", &T::NUMDOC)
            .Component("DATADOC", &T::DATADOC).Component("TIPO_ORDINE", &T::TIPO_ORDINE)
            .Component("EDI_UNB", &T::EDI_UNB).Component("EDI_GLN_SOCIETA", &T::EDI_GLN_SOCIETA)
            .Component("EDI_COD_NEG_GLOBALE", &T::EDI_COD_NEG_GLOBALE).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFNuovaDestinazioneMerce::TFNuovaDestinazioneMerce(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), dest_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    for (const TVoce& v : TFEPA_TABELLE::TipoOrdinePA()) TIPO_ORDINE->Items().Add(v.Descrizione);
}

void TFNuovaDestinazioneMerce::Prepara(int ID_CLI) {
    dest_.Prepara(ID_CLI);
    salvata_ = 0;
    Mostra();
}

void TFNuovaDestinazioneMerce::Mostra() {
    rDESTINAS& r = dest_.Riga();
    RAG->SetText(r.RAG());
    INDI->SetText(r.INDI());
    CAP->SetText(r.CAP());
    PROV->SetText(r.PROV());
    LOCALITA->SetText(r.LOCALITA());
    NAZIONE->SetText(r.NAZIONE());
    COD_CLIENTE->SetText(r.COD_CLIENTE());
    COD_COOP->SetText(r.COD_COOP());
    COD_SOCIO->SetText(r.COD_SOCIO());
    CUP->SetText(r.CUP());
    CIG->SetText(r.CIG());
    CODICE_UNIVOCO_UFFICIO->SetText(r.CODICE_UNIVOCO_UFFICIO());
    NUMDOC->SetText(r.NUMDOC());
    DATADOC->SetText(r.DATADOC() ? zel::FormatDateTime("dd/mm/yyyy", *r.DATADOC()) : "");
    TIPO_ORDINE->SetItemIndex(-1);
    const auto& tipi = TFEPA_TABELLE::TipoOrdinePA();
    for (std::size_t i = 0; i < tipi.size(); ++i)
        if (r.TIPO_ORDINE() == tipi[i].Valore && r.TIPO_ORDINE() != 0) TIPO_ORDINE->SetItemIndex(static_cast<int>(i));
    EDI_UNB->SetText(r.EDI_UNB());
    EDI_GLN_SOCIETA->SetText(r.EDI_GLN_SOCIETA());
    EDI_COD_NEG_GLOBALE->SetText(r.EDI_COD_NEG_GLOBALE());
}

void TFNuovaDestinazioneMerce::OkClick() {
    if (dest_.Pronta()) {
        rDESTINAS& r = dest_.Riga();
        zel::TDateTime data;
        const std::string testoData = zel::Trim(DATADOC->Text());
        if (!testoData.empty() && !zel::TryStrToDate(testoData, data)) {
            MessaggioAttenzione("Data non valida: " + DATADOC->Text());
            return;
        }
        r.SetRAG(RAG->Text());
        r.SetINDI(INDI->Text());
        r.SetCAP(CAP->Text());
        r.SetPROV(PROV->Text());
        r.SetLOCALITA(LOCALITA->Text());
        r.SetNAZIONE(NAZIONE->Text());
        r.SetCOD_CLIENTE(COD_CLIENTE->Text());
        r.SetCOD_COOP(COD_COOP->Text());
        r.SetCOD_SOCIO(COD_SOCIO->Text());
        r.SetCUP(CUP->Text());
        r.SetCIG(CIG->Text());
        r.SetCODICE_UNIVOCO_UFFICIO(CODICE_UNIVOCO_UFFICIO->Text());
        r.SetNUMDOC(NUMDOC->Text());
        if (testoData.empty()) r.SetDATADOC(std::nullopt); else r.SetDATADOC(data);
        const int i = TIPO_ORDINE->ItemIndex();
        const auto& tipi = TFEPA_TABELLE::TipoOrdinePA();
        r.SetTIPO_ORDINE(i >= 0 && i < static_cast<int>(tipi.size()) ? tipi[static_cast<std::size_t>(i)].Valore : 0);
        r.SetEDI_UNB(EDI_UNB->Text());
        r.SetEDI_GLN_SOCIETA(EDI_GLN_SOCIETA->Text());
        r.SetEDI_COD_NEG_GLOBALE(EDI_COD_NEG_GLOBALE->Text());
        try {
            salvata_ = dest_.Salva();
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Destinazione non salvata:\n") + e.what());
            return;
        }
    }
    SetModalResult(salvata_ > 0 ? mrOk : mrCancel);
    Close();
}

void TFNuovaDestinazioneMerce::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

}  // namespace zelvora
