#pragma once
// TFManutenzione ("Manutenzione ed impostazioni"): the workstation's settings and
// maintenance: compaction through the backup and restore windows, the feature
// switches, the installation type, the users of the server, the user service's
// restart, the companies, the cash register and its tests, the privacy check
// switch; a script file dropped on it opens the script runner. Thin over
// S_Manutenzione and U_RegCassaManutenzione of the rules.
#include <memory>

#include "app/admin/manutenzione/U_RegCassaManutenzione.h"
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_Ecr.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFManutenzione : public TShapedForm {
public:
    TFManutenzione(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    ~TFManutenzione() override;
    static const zel::ui::TWindowClass& Classe();  // layout: S_Manutenzione.zfm

    // Page buttons.
    void botManutenzioneclick();
    void botLinguaReteclick();
    void botAziendeclick();
    void botRegCassaclick();
    void botGdprclick();
    // Page "Manutenzione".
    void cbBetaClick();
    void cbGraficaRegCassaClick();
    void cbNuovaProduzioneClick();
    void cbNewMainClick();
    void cbContrattiClick();
    void cbRegCassaTouchClick();
    void botResetGriglieClick();
    void botTestClick();
    // The compaction of OK: false when other attachments kept it from running.
    bool Compatta();
    // Page "Lingua - Rete".
    void CambiaTipoLan();
    void AggiornaRete(TTipoLan tipo);
    void botUtentiClick();
    void botPuntiniClick();
    void botAvanzateClick();
    void botCartellaCondivisioniClick();
    void botRiavvioSvcClick();
    // Page "Aziende".
    void CaricaAziende();
    void botModificaNomeClick();
    void botAggiungiAziendaClick();
    // Page "Reg. Cassa".
    void tabRegCassaShow();
    void EcrListBoxClick();
    void testaperturaClick();
    void test1Click();
    void test2Click();
    void test3Click();
    void testchiusuraClick();
    void TxTimerTimer();
    void RxTimerTimer();
    void Timer1Timer();
    void cxMicrelecClick();
    void ImportaScarichiNcr();
    void EsportaArticoliNcr();
    // Page "Gdpr".
    void botGdprClientiClick();
    void botGdprFornitoriClick();
    void botGdprAgentiClick();
    void cbGdprClick();

    void BtnOkClick();
    void BtnAnnullaClick();
    void FormDropFiles(zel::ui::TObject* Sender, const std::vector<std::string>& files);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    ZelBitBtn *botManutenzione = nullptr, *botLinguaRete = nullptr, *botAziende = nullptr, *botRegCassa = nullptr,
              *botGdpr = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagManutenzione = nullptr, *PagLinguaRete = nullptr, *PagAziende = nullptr,
                       *PagRegCassa = nullptr, *PagGdpr = nullptr;
    zel::ui::TCheckBox *cxCompattazione = nullptr, *cbBeta = nullptr, *cbGraficaRegCassa = nullptr,
                       *cbNuovaProduzione = nullptr, *cbNewMain = nullptr, *cbContratti = nullptr,
                       *cbRegCassaTouch = nullptr, *cbGdpr = nullptr;
    ZelBitBtn *botResetGriglie = nullptr, *botTest = nullptr;
    zel::ui::TComboBox* cxTipoLan = nullptr;
    ZelBitBtn *botUtenti = nullptr, *botPuntini = nullptr, *botRiavvioSvc = nullptr, *botAvanzate = nullptr;
    zel::ui::TEdit* edCartellaCondivisioni = nullptr;
    ZelBitBtn* botCartellaCondivisioni = nullptr;
    zel::ui::TLabel *labServerCap = nullptr, *labServer = nullptr, *labClientCap = nullptr, *labClient = nullptr;
    zel::db::Dataset Aziende;  // Numero, Azienda
    zel::ui::TDataSource* dsAziende = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *botModificaNome = nullptr, *botAggiungiAzienda = nullptr;
    ZelBitBtn *botGdprClienti = nullptr, *botGdprFornitori = nullptr, *botGdprAgenti = nullptr;
    zel::ui::TComboBox* EcrListBox = nullptr;  // the models
    zel::ui::TComboBox *cxPorta = nullptr, *cxVelocita = nullptr;
    zel::ui::TGroupBox* gbTest = nullptr;
    zel::ui::TCheckBox *testapertura = nullptr, *test1 = nullptr, *test2 = nullptr, *test3 = nullptr,
                       *testchiusura = nullptr;
    ZelBitBtn* cxMicrelec = nullptr;
    zel::ui::TMemo* Memo1 = nullptr;
    zel::ui::TTimer *TxTimer = nullptr, *RxTimer = nullptr, *Timer1 = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

private:
    // The cash-register page.
    std::array<zel::ui::TCheckBox*, 5> Test() const;
    int TipoEcr() const;
    int NPorta() const;
    // A test box acts only when it becomes ticked, and (but for the port opening)
    // not while a command is still going to the register.
    bool Agisce(zel::ui::TCheckBox& box, bool ancheInCorso = false);
    void SalvaPorta(bool conTipo = true);
    void Fatto(zel::ui::TCheckBox& box, const std::string& esito = " - OK");
    void Accoda(const std::string& comando);
    void PreparaEcr();
    std::string CartellaRegCassa() const;
    TPaginaModello pagina_;
    TComPort porta_;
    TTimerEcr tx_, rx_;
    std::unique_ptr<TLibreriaSl> sl_;
    std::string comando_, risposta_;

    TVarGlob& G() const;
    TVariabiliINI* Ini() const;
    void Interruttore(zel::ui::TCheckBox& box, void (TVariabiliINI::*setter)(const bool&));
    void DialogoAzienda(int numero);
    TAmbienteManutenzione amb_;
    bool apertura = true;
    bool automatismo = false;
};

}  // namespace zelvora
