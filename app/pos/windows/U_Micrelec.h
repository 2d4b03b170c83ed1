#pragma once
// TFMicrelec: the control panel of a Micrelec Edipos register on this
// workstation's serial line: its identity, the till price list uploaded as PLUs,
// the PLUs read back and booked as a goods receipt, departments from the VAT
// codes, the daily closure (asked first: it cannot be undone) and the free
// commands of the catalogue "Micrelec.db", opened by an installation pass phrase.
// The line is read on a short timer, never waited for; the rules are TMicrelec's.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_Micrelec.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;
class TSQLConnection;

// Registers TFMicrelec by class name (the maintenance window's "Pannello di controllo").
void RegistraFinestraMicrelec();

class TFMicrelec : public TShapedForm {
public:
    TFMicrelec(zel::ui::TComponent* AOwner, TSQLConnection* dati, TVariabiliINI* ini, std::string catalogo);
    ~TFMicrelec() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Micrelec.zfm

    TMicrelec& Modello() { return m_; }

    zel::ui::TButton *BtnInfo = nullptr, *BtnInvia = nullptr, *BtnScarica = nullptr, *BtnReparti = nullptr,
                     *BtnComandi = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagInfo = nullptr, *PagInvia = nullptr, *PagScarica = nullptr, *PagReparti = nullptr,
                       *PagComandi = nullptr;
    zel::ui::TComboBox *cbPorta = nullptr, *cbVelocita = nullptr;
    zel::ui::TButton *BtnApriPorta = nullptr, *BtnChiusura = nullptr, *BtnAttiva = nullptr;
    zel::ui::TEdit* edFrase = nullptr;
    zel::ui::TMemo* MemoInfo = nullptr;
    zel::ui::TLabel* lblListino = nullptr;
    zel::ui::TEdit* edArticoliInvio = nullptr;
    zel::ui::TButton *BtnAggiungiCampi = nullptr, *BtnInviaPLU = nullptr;
    zel::ui::TListBox* ListaArticoli = nullptr;
    zel::ui::TEdit* edArticoliScarico = nullptr;
    zel::ui::TButton *BtnScaricaReg = nullptr, *BtnScaricaGest = nullptr;
    zel::ui::TLabel* lblPLU = nullptr;
    zel::ui::TListBox* ListaScarico = nullptr;
    zel::ui::TEdit* edAliquote = nullptr;
    zel::ui::TButton *BtnLeggiReparti = nullptr, *BtnScriviReparti = nullptr, *BtnLeggiIva = nullptr,
                     *BtnScriviIva = nullptr;
    zel::ui::TEdit *Iva1 = nullptr, *Iva2 = nullptr, *Iva3 = nullptr, *Iva4 = nullptr, *Iva5 = nullptr;
    zel::ui::TListBox* ListaReparti = nullptr;
    zel::ui::TListBox *ListaComandi = nullptr, *ListaParametri = nullptr, *ListaRisultati = nullptr;
    zel::ui::TMemo *MemoValori = nullptr, *MemoNote = nullptr;
    zel::ui::TButton* BtnComando = nullptr;
    zel::ui::TEdit* edCodice = nullptr;
    zel::ui::TLabel *lblDispositivo = nullptr, *lblFiscale = nullptr;
    zel::ui::TCheckListBox *clDispositivo = nullptr, *clFiscale = nullptr;
    zel::ui::TTimer* TmrLinea = nullptr;

    void BtnInfoClick();
    void BtnInviaClick();
    void BtnScaricaClick();
    void BtnRepartiClick();
    void BtnComandiClick();
    void cbPortaChange();
    void cbVelocitaChange();
    void BtnApriPortaClick();
    void BtnChiusuraClick();
    void BtnAttivaClick();
    void edArticoliInvioChange();
    void edArticoliScaricoChange();
    void BtnAggiungiCampiClick();
    void BtnInviaPLUClick();
    void BtnScaricaRegClick();
    void BtnScaricaGestClick();
    void BtnLeggiRepartiClick();
    void BtnScriviRepartiClick();
    void BtnLeggiIvaClick();
    void BtnScriviIvaClick();
    void ListaComandiClick();
    void ListaParametriClick();
    void BtnComandoClick();
    void TmrLineaTimer();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();
    void AbilitaComandi(bool si);
    void LeggiIvaDaCampi();
    bool Numero(zel::ui::TEdit* e, const std::string& campo, int& v) const;

    TSQLConnection* dati_;
    TVariabiliINI* ini_;
    TMicrelec m_;
    std::vector<TComandoCatalogo> comandi_;
    bool apertura_ = true;
};

}  // namespace zelvora
